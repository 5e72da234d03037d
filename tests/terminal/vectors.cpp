/*
 * Loads two tab-separated reference tables, one of 256 glyph codes and one of key sequences per
 * terminal, and turns control bytes to and from visible text. Both loaders pull lines through
 * TableReader, which tracks the position for error messages, and then split and check each row.
 * The first bad row throws std::runtime_error, so a caller gets a complete table or none. In the
 * key table the heading must come before the keys, because it sets the terminal columns that later
 * rows are matched against.
 */
#include "vectors.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zarviko::test {
namespace {

// Empty fields between tabs are kept, but getline yields nothing after a final tab: "a\t\tb" gives
// three fields and "a\tb\t" gives two. A row whose last column is empty therefore fails the
// callers' field counts.
std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    return fields;
}

// The lines of a table with their numbers; a file that cannot be read is an error naming it.
class TableReader {
public:
    explicit TableReader(const std::string& path) : m_path(path), m_in(path) {
        if (!m_in) throw std::runtime_error("cannot read the reference table " + path);
    }
    bool next(std::string& line) {
        if (!std::getline(m_in, line)) return false;
        // Counts blank and comment lines too, so fail() reports the real position in the file of
        // the line last returned.
        ++m_number;
        return true;
    }
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error(m_path + ":" + std::to_string(m_number) + ": " + what);
    }
    // A whole decimal or hexadecimal number, or a failure naming the field.
    long number(const std::string& text, int base, const char* field) const {
        std::size_t used = 0;
        long value = 0;
        try {
            value = std::stol(text, &used, base);
        } catch (const std::logic_error&) {
            used = 0;
        }
        if (text.empty() || used != text.size()) fail(std::string("bad ") + field + " \"" + text + "\"");
        return value;
    }
    // For faults seen only after the last row, where a line number would point at the wrong place.
    [[noreturn]] void fail_table(const std::string& what) const {
        throw std::runtime_error(m_path + ": " + what);
    }

private:
    std::string m_path;
    std::ifstream m_in;
    int m_number = 0;
};

} // namespace

std::vector<GlyphVector> load_glyph_vectors(const std::string& path) {
    TableReader in(path);
    std::vector<GlyphVector> out;
    std::string line;
    while (in.next(line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto f = split_tabs(line);
        if (f.size() != 5) in.fail("expected 5 tab-separated fields, found " + std::to_string(f.size()));
        // The prefix check also guarantees that substr(2) below stays in range.
        if (f[1].rfind("U+", 0) != 0) in.fail("bad unicode \"" + f[1] + "\"");
        GlyphVector g;
        g.code = static_cast<int>(in.number(f[0], 10, "code"));
        // Each code must equal the number of rows already stored, so gaps and duplicates fail at
        // their own row. With the final count of 256, this makes the vector index equal to the
        // code.
        if (g.code != static_cast<int>(out.size())) in.fail("code " + f[0] + " out of order");
        g.unicode = static_cast<char32_t>(in.number(f[1].substr(2), 16, "unicode"));
        g.glyph = f[2];
        g.source = f[3];
        g.name = f[4];
        out.push_back(g);
    }
    if (out.size() != 256) in.fail_table("expected codes 0 to 255, found " + std::to_string(out.size()));
    return out;
}

KeyVectors load_key_vectors(const std::string& path) {
    TableReader in(path);
    KeyVectors out;
    std::string line;
    while (in.next(line)) {
        // Tested before the comment check, which would otherwise skip the heading because it also
        // starts with '#'.
        if (line.rfind("# key\t", 0) == 0) {
            const auto f = split_tabs(line);
            if (f.size() < 4) in.fail("the heading names no terminal");
            // Terminal names start at the fourth column, after key, code and capability; column i
            // + 3 of a key row belongs to terminals[i].
            out.terminals.assign(f.begin() + 3, f.end());
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        const auto f = split_tabs(line);
        if (out.terminals.empty()) in.fail("a key before the heading line (\"# key<TAB>...\")");
        if (f.size() != out.terminals.size() + 3)
            in.fail("expected " + std::to_string(out.terminals.size() + 3) + " tab-separated fields, found " +
                    std::to_string(f.size()));
        KeyVector k;
        k.key = f[0];
        // "none" leaves the code as KeyVector initialises it.
        if (f[1] != "none") k.code = static_cast<int>(in.number(f[1], 10, "key code"));
        k.cap = f[2];
        // A "-" stores no entry, so sequence() can tell an absent sequence from an empty one.
        for (std::size_t i = 0; i < out.terminals.size(); ++i)
            if (f[i + 3] != "-") k.sequences[out.terminals[i]] = unescape_terminfo(f[i + 3]);
        out.keys.push_back(k);
    }
    if (out.keys.empty()) in.fail_table("no keys");
    return out;
}

std::vector<std::string> terminals_or_placeholder(const std::string& path) {
    try {
        return load_key_vectors(path).terminals;
    } catch (const std::exception&) {
        return {"unreadable table"};
    }
}

// Returns nullopt for an unknown key or a terminal without an entry. If a key is listed twice, the
// first row with an entry for this terminal wins.
std::optional<std::string> KeyVectors::sequence(const std::string& terminal, const std::string& key) const {
    for (const auto& k : keys)
        if (k.key == key) {
            const auto it = k.sequences.find(terminal);
            if (it != k.sequences.end()) return it->second;
        }
    return std::nullopt;
}

std::string unescape_terminfo(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A '^' or '\' at the very end has nothing to escape and is copied literally.
        if (c == '^' && i + 1 < text.size()) {
            const char n = text[++i];
            // Keeping the low five bits gives the control code: '[' is 0x5b, so "^[" becomes 0x1b.
            // '?' needs its own case because the mask would give 0x1f instead of DEL.
            out.push_back(n == '?' ? '\x7f' : static_cast<char>(n & 0x1f));
        } else if (c == '\\' && i + 1 < text.size()) {
            const char n = text[++i];
            switch (n) {
            case 'E':
            case 'e':
                out.push_back('\x1b');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 's':
                out.push_back(' ');
                break;
            case '0':
                out.push_back('\x80');
                break; // terminfo's \0 is a NUL that survives C strings
            default:
                out.push_back(n);
                break; // \^ \\ \, \:
            }
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string printable(std::string_view bytes) {
    std::string out;
    for (const char ch : bytes) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could be negative and
        // fall into the control range below.
        const auto c = static_cast<unsigned char>(ch);
        // Must precede the control range, which would print ESC as "^[". Other controls add '@',
        // so 0x01 becomes "^A".
        if (c == 0x1b)
            out += "\\E";
        else if (c < 0x20)
            out += std::string("^") + static_cast<char>(c + '@');
        else if (c == 0x7f)
            out += "^?";
        else if (c >= 0x80) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else
            out.push_back(static_cast<char>(c));
    }
    return out;
}

} // namespace zarviko::test
