/*
 * Builds the text a test expects on the screen from raw bytes, by way of a glyph table read from a
 * vector file. shown_row() writes the offset and the hex digits itself and leaves the right-hand
 * text to glyphs_of().
 */
#include "shown_rows.hpp"

#include "runtime/terminal/cp850.hpp"
#include "vectors.hpp"

#include <cstdio>
#include <map>

namespace zarviko::test {

std::string glyphs_of(std::string_view codes) {
    static const auto table = [] {
        std::map<int, char32_t> t;
        for (const auto& g : load_glyph_vectors(ZARVIKO_VECTORS_DIR "/cp850-glyphs.tsv"))
            t[g.code] = g.unicode;
        return t;
    }();
    std::string out;
    for (const unsigned char c : codes) append_utf8(out, table.at(c));
    return out;
}

std::string shown_row(std::uint64_t offset, std::string_view bytes16) {
    char text[24];
    std::snprintf(text, sizeof text, "%08llX: ", static_cast<unsigned long long>(offset));
    std::string row = text;
    // Needs 16 bytes in bytes16. A gap is two blanks after bytes 3, 7 and 11 and one elsewhere,
    // which agrees with byte_column(): byte 4 starts at 10 + 12 + 1 = 23.
    for (std::size_t i = 0; i < 16; ++i) {
        std::snprintf(text, sizeof text, "%02X", static_cast<unsigned char>(bytes16[i]));
        row += text;
        if (i < 15) row += i % 4 == 3 ? "  " : " ";
    }
    row += " \xE2\x94\x82 ";
    row += glyphs_of(bytes16);
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

} // namespace zarviko::test
