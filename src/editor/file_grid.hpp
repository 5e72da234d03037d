#pragma once
// The browse grid over the file: an offset column, 16 byte columns and a character column.

#include "runtime/tbrowse/tbrowse.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace zarviko {

// The separators of a row, chosen so that a row of `offset_digits` digits fits in 80 columns.
struct RowLayout {
    std::string offset_sep;        // between the offset and byte 0
    std::string in_pair_sep;       // between the two bytes of a pair (bytes 0 and 1, 2 and 3 of a group)
    std::string between_pairs_sep; // between the two pairs of a group of four
    std::string group_sep;         // between two groups of four bytes
    std::string text_sep;          // between byte 15 and the characters
};

// The offset column's width for a file whose last complete row is final_row: as many hexadecimal digits as
// the largest offset shown needs, 8 at least, so that no offset is ever cut.
int offset_digits(std::int64_t final_row);
// Up to 9 digits (files up to 64 GiB) the row is ": ", " ", "  ", " \xB3 "; longer offsets take the room
// from the separators, the widest first, so that every row still fits the screen. The offset always stands
// apart from byte 0. 16 digits (files beyond 2^60 bytes) leave no room for a blank between every two bytes:
// the bytes then go in pairs, "0011 2233  4455 6677", with the usual gaps around the offset and the
// characters.
RowLayout row_layout(int offset_digits);

// The grid over screen rows 1 to 23, with its 18 columns, their separators and the bindings to the row
// model, the cursor on byte 0. Nothing of the file is touched until it is first stabilized.
std::shared_ptr<TBrowse> build_file_grid(int offset_digits);

} // namespace zarviko
