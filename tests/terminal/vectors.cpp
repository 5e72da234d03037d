#include "vectors.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zarviko::test {
namespace {

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    return fields;
}

std::ifstream open(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    return in;
}

} // namespace

std::vector<GlyphVector> load_glyph_vectors(const std::string& path) {
    auto in = open(path);
    std::vector<GlyphVector> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto f = split_tabs(line);
        if (f.size() < 5 || f[1].rfind("U+", 0) != 0) throw std::runtime_error("bad glyph line: " + line);
        GlyphVector g;
        g.code = std::stoi(f[0]);
        g.unicode = static_cast<char32_t>(std::stoul(f[1].substr(2), nullptr, 16));
        g.glyph = f[2];
        g.source = f[3];
        g.name = f[4];
        out.push_back(g);
    }
    return out;
}

KeyVectors load_key_vectors(const std::string& path) {
    auto in = open(path);
    KeyVectors out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("# key\t", 0) == 0) {
            const auto f = split_tabs(line);
            out.terminals.assign(f.begin() + 3, f.end());
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        const auto f = split_tabs(line);
        if (out.terminals.empty() || f.size() != out.terminals.size() + 3)
            throw std::runtime_error("bad key line: " + line);
        KeyVector k;
        k.key = f[0];
        if (f[1] != "none") k.code = std::stoi(f[1]);
        k.cap = f[2];
        for (std::size_t i = 0; i < out.terminals.size(); ++i)
            if (f[i + 3] != "-") k.sequences[out.terminals[i]] = unescape_terminfo(f[i + 3]);
        out.keys.push_back(k);
    }
    if (out.keys.empty()) throw std::runtime_error("no keys in " + path);
    return out;
}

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
        if (c == '^' && i + 1 < text.size()) {
            const char n = text[++i];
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
        const auto c = static_cast<unsigned char>(ch);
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
