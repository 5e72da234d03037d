#include "editor/file_grid.hpp"

#include "editor/row_model.hpp"
#include "runtime/text_ops.hpp"

#include <algorithm>

namespace zarviko {

namespace {

constexpr int byte_columns = 16;
constexpr int screen_cols = 80;

// How wide a row is: the offset, 16 bytes of two digits and 16 characters, and the separators between.
int row_width(int digits, const RowLayout& l) {
    const auto w = [](const std::string& s) { return static_cast<int>(s.size()); };
    return digits + w(l.offset_sep) + byte_columns * 2 + 8 * w(l.in_pair_sep) + 4 * w(l.between_pairs_sep) +
           3 * w(l.group_sep) + w(l.text_sep) + byte_columns;
}

// From the roomiest layout to the tightest; the first that fits is used. The last one fits 16 digits.
const RowLayout layouts[] = {
    {": ", " ", " ", "  ", " \xB3 "}, {":", " ", " ", "  ", " \xB3 "}, {":", " ", " ", "  ", "\xB3"},
    {":", " ", " ", " ", "\xB3"},     {": ", "", " ", "  ", " \xB3 "},
};

} // namespace

int offset_digits(std::int64_t final_row) {
    // Unsigned, because the offset of a very late row could overflow a signed product; a negative
    // row counts as 0.
    auto offset = static_cast<std::uint64_t>(std::max<std::int64_t>(final_row, 0)) * bytes_per_row;
    int digits = 0;
    for (; offset != 0; offset >>= 4) ++digits;
    return std::max(digits, 8);
}

RowLayout row_layout(int digits) {
    // With 8 digits the first layout takes 8+2+32+8+4+6+3+16 = 79 columns; with 10 it would take
    // 81, so the second is used.
    for (const RowLayout& layout : layouts)
        if (row_width(digits, layout) <= screen_cols) return layout;
    return layouts[std::size(layouts) - 1];
}

std::shared_ptr<TBrowse> build_file_grid(int digits) {
    const RowLayout layout = row_layout(digits);
    auto grid = TBROWSEDB(1, 0, 23, 79);
    grid->headSep("");
    grid->footSep("");
    grid->addColumn(TBCOLUMNNE("", offset_block(digits)));
    for (int i = 0; i < byte_columns; ++i) grid->addColumn(TBCOLUMNNE("", byte_block()));
    grid->addColumn(TBCOLUMNNE("", characters_block()));
    for (int n = 1; n <= grid->colCount(); ++n) {
        const auto coluna = grid->getColumn(n);
        if (n == 1)
            coluna->colSep("");
        else if (n == 2)
            coluna->colSep(layout.offset_sep);
        else if (n == byte_columns + 2)
            coluna->colSep(layout.text_sep);
        else if ((n - 2) % 4 == 0)
            coluna->colSep(layout.group_sep);
        else
            coluna->colSep((n - 2) % 2 == 0 ? layout.between_pairs_sep : layout.in_pair_sep);
    }
    grid->goTopBlock(go_top_block());
    grid->goBottomBlock(go_bottom_block());
    grid->skipBlock(skip_block());
    grid->right();
    return grid;
}

} // namespace zarviko
