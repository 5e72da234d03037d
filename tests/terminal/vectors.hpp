#pragma once
// Reads the reference tables of tests/data: the code page 850 glyphs and the keys terminals send. A table
// that cannot be read or does not parse throws std::runtime_error naming the file and line, so that each
// test that needs it fails with that message; nothing reads a table before a test runs.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarviko::test {

struct GlyphVector {
    int code = 0;
    char32_t unicode = 0;
    std::string glyph; // the glyph as UTF-8, as the file writes it ("(nbsp)" for 255)
    std::string source;
    std::string name;
};

// cp850-glyphs.tsv: codes 0 to 255, each once, in order.
std::vector<GlyphVector> load_glyph_vectors(const std::string& path);

struct KeyVector {
    std::string key;         // "Up", "Ctrl+PgUp", "F1", ...
    std::optional<int> code; // the run-time's key code; nothing where the file says "none"
    std::string cap;         // terminfo capability name
    // terminal name -> the bytes it sends for the key; terminals without the key are absent
    std::map<std::string, std::string> sequences;
};

struct KeyVectors {
    std::vector<std::string> terminals; // in column order
    std::vector<KeyVector> keys;
    // The bytes a terminal sends for a key, if it has it.
    std::optional<std::string> sequence(const std::string& terminal, const std::string& key) const;
};

// terminal-keys.tsv.
KeyVectors load_key_vectors(const std::string& path);

// The terminal names of the key table, for a list of test parameters made before any test runs; one
// placeholder where the table cannot be read, whose test then fails on load_key_vectors' message.
std::vector<std::string> terminals_or_placeholder(const std::string& path);

// Bytes of a string written as infocmp -1 -x prints it: \E, ^X, ^?, \^, \\ and the other escapes.
std::string unescape_terminfo(std::string_view text);

// A readable form of bytes for failure messages: "\E[1;5C", "^H", "\xC3".
std::string printable(std::string_view bytes);

} // namespace zarviko::test
