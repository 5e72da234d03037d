/*
 * Checks a linker script against the map of a link by joining the two on text. The script, with
 * its comments taken out, is cut into patterns, each keyed by its output section and text. The map
 * is then walked line by line, keeping the output section and pattern last seen, and each input
 * section of some size is credited to that pattern. The join holds because both sides go through
 * the same spacing rules, so a change to those must suit script and map alike.
 */
#include "link_map.hpp"

#include <cctype>
#include <fnmatch.h>
#include <map>
#include <stdexcept>
#include <utility>

namespace zarviko::layout {
namespace {

// The result is a view into the caller's text, which must outlive it. The cast is needed because
// isspace is undefined for a negative char, which a byte above 0x7F can be.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Runs of blanks as one space, none just inside the parentheses: the form the map prints.
std::string normalised(std::string_view s) {
    std::string out;
    for (const char c : trimmed(s)) {
        const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
        // A blank is dropped at the start, after another blank and after '('; the next line takes
        // back one that turns out to stand before ')'. Thus "*( .text   .data )" becomes "*(.text
        // .data)", and a pattern spread over several lines becomes one line.
        if (blank && (out.empty() || out.back() == ' ' || out.back() == '(')) continue;
        if (c == ')' && !out.empty() && out.back() == ' ') out.pop_back();
        out += blank ? ' ' : c;
    }
    return out;
}

// A comment becomes one blank, so the words on its two sides stay apart; an unclosed one drops the
// rest of the script.
std::string without_comments(std::string_view script) {
    std::string out;
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script.compare(i, 2, "/*") == 0) {
            const auto end = script.find("*/", i + 2);
            if (end == std::string_view::npos) break;
            i = end + 1;
            out += ' ';
            continue;
        }
        out += script[i];
    }
    return out;
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool hex_number(std::string_view word) {
    if (word.size() < 3 || word.substr(0, 2) != "0x") return false;
    for (const char c : word.substr(2))
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return false;
    return true;
}

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    for (;;) {
        line = trimmed(line);
        if (line.empty()) return out;
        std::size_t end = 0;
        while (end < line.size() && std::isspace(static_cast<unsigned char>(line[end])) == 0) ++end;
        out.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
}

// The size of an input section from the words of its address ("0xADDRESS 0xSIZE FILE"), or -1 when they
// are not one (a symbol's line has a name after one number: "0xADDRESS NAME").
long placed_size(const std::vector<std::string_view>& w, std::size_t from) {
    if (w.size() < from + 3 || !hex_number(w[from]) || !hex_number(w[from + 1])) return -1;
    // With the words ".text", "0x401000", "0x2a", "a.o" and from 1, this reads "2a" and gives 42.
    return std::stol(std::string(w[from + 1].substr(2)), nullptr, 16);
}

// The archive a pattern's file part names ("*libstdc++.a" of "*libstdc++.a:eh_*.o(...)"), if any.
std::string archive_of(std::string_view pattern) {
    const auto open = pattern.find('(');
    const auto colon = pattern.substr(0, open).find(':');
    return colon == std::string_view::npos ? std::string() : std::string(pattern.substr(0, colon));
}

} // namespace

std::vector<ScriptPattern> script_patterns(std::string_view script_text) {
    const std::string script = without_comments(script_text);
    std::vector<ScriptPattern> out;
    // Inside SECTIONS { NAME [ALIGN(...)] : { PATTERN ... } ... }: depth 1 is the SECTIONS block, depth 2
    // an output section's.
    int depth = 0;
    std::string heading, statement;
    std::string output_section;
    for (const char c : script) {
        if (c == '{') {
            if (++depth == 2) {
                const auto name = words(heading);
                output_section = name.empty() ? "" : std::string(name.front());
            }
            heading.clear();
            statement.clear();
            continue;
        }
        if (c == '}') {
            if (depth-- == 2) output_section.clear();
            heading.clear();
            continue;
        }
        if (depth == 1) heading += c;
        if (depth != 2) continue;
        statement += c;
        if (c == ')' || c == '\n') {
            // A pattern ends at the parenthesis closing its section list.
            int open = 0;
            // Counting over the whole statement lets nested and multi-line patterns grow: in
            // "KEEP(*(.init))" the first ')' leaves one open and the second none, which ends the
            // pattern.
            for (const char s : statement) open += s == '(' ? 1 : s == ')' ? -1 : 0;
            const std::string pattern = normalised(statement);
            if (open == 0 && pattern.find('(') != std::string::npos) {
                out.push_back({output_section, pattern});
                statement.clear();
            } else if (open == 0 && pattern.empty()) {
                statement.clear();
            }
        }
    }
    return out;
}

std::vector<PatternUse> pattern_uses(std::string_view script, std::string_view map) {
    constexpr std::string_view memory_map = "Linker script and memory map";
    const auto at = map.find(memory_map);
    if (at == std::string_view::npos) throw std::runtime_error("not a GNU ld link map");

    std::vector<PatternUse> uses;
    std::map<std::pair<std::string, std::string>, std::size_t> index;
    for (auto& pattern : script_patterns(script)) {
        // The key copies the pattern's texts before the next line moves them away, and uses.size()
        // is the position that entry is about to take.
        index.emplace(std::pair{pattern.output_section, pattern.text}, uses.size());
        uses.push_back({std::move(pattern)});
    }

    std::vector<std::string> loaded; // every file the link read
    std::string output_section;
    // Points into uses, which must not grow from here on.
    PatternUse* current = nullptr;
    bool section_named = false; // an input section's name was on the line before its address line
    for (const std::string_view line : lines_of(map.substr(at + memory_map.size()))) {
        if (line.starts_with("LOAD ")) {
            loaded.emplace_back(trimmed(line.substr(5)));
            continue;
        }
        if (!line.empty() && line.front() != ' ') { // an output section
            output_section = std::string(words(line).front());
            // Both are cleared so that what follows, such as an address line of the output section
            // itself, is not counted for the pattern before.
            current = nullptr;
            section_named = false;
            continue;
        }
        const std::string_view body = trimmed(line);
        // Padding lines start with " *" too; taken for a pattern, they would clear current and
        // lose the sections that follow under the same pattern.
        if (body.starts_with("*fill*")) continue;
        if (line.starts_with(" *") || line.starts_with(" KEEP") || line.starts_with(" SORT")) {
            const auto found = index.find({output_section, normalised(body)});
            // An unknown pattern sets current to null, so its sections are not credited to the one
            // above.
            current = found == index.end() ? nullptr : &uses[found->second];
            if (current != nullptr) current->in_map = true;
            section_named = false;
            continue;
        }
        const auto w = words(body);
        long size = -1;
        if (line.starts_with(" .")) { // an input section: its address on this line or the next
            // A long name stands alone on its line; placed_size then gives -1 and the next line is
            // read from word 0.
            section_named = w.size() == 1;
            size = placed_size(w, 1);
        } else if (section_named) {
            section_named = false;
            size = placed_size(w, 0);
        }
        if (size > 0 && current != nullptr) ++current->placed_sections;
    }

    // Waits for the end of the walk, when the LOAD lines have all been collected. With no flags,
    // fnmatch lets '*' match '/' as well, so "*libstdc++.a" fits "/usr/lib/libstdc++.a".
    for (PatternUse& use : uses) {
        const std::string archive = archive_of(use.pattern.text);
        if (archive.empty()) continue;
        use.applies = false;
        for (const std::string& file : loaded)
            if (::fnmatch(archive.c_str(), file.c_str(), 0) == 0) use.applies = true;
    }
    return uses;
}

std::vector<std::string> patterns_laying_out_nothing(std::string_view script, std::string_view map) {
    std::vector<std::string> out;
    for (const PatternUse& use : pattern_uses(script, map)) {
        const std::string where = use.pattern.output_section + ": " + use.pattern.text;
        if (!use.in_map)
            out.push_back(where + " (not in the map: the script was not part of the link)");
        else if (use.applies && use.placed_sections == 0)
            out.push_back(where + " (nothing placed)");
    }
    return out;
}

} // namespace zarviko::layout
