#include "peers.hpp"

namespace zarviko::bench {

std::vector<std::string> Peer::command(const std::string& file) const {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(file);
    return argv;
}

std::vector<Peer> peers(const std::string& zarviko) {
    // Layouts as each shows an 80 x 25 screen: ZARVIKO a heading row, 23 data rows from row 1 ("0000: ")
    // and PgDn by 23 rows; hexedit 24 data rows from row 0 ("00000000   "), a status row, PgDn by 24;
    // hexcurse a framed window, 22 data rows from row 1 after the frame's edge, PgDn by 21.
    // Right moves ZARVIKO a byte, the peers a hexadecimal digit. Quit: Esc (ZARVIKO has written each
    // byte already), Ctrl+X and Ctrl+Q, which ask whether to save once something changed.
    return {
        {"ZARVIKO", zarviko, "", {}, "\x1b", "", 1, 1, 23, 0, 23},
        {"hexedit", "/usr/bin/hexedit", "hexedit", {}, "\x18", "n", 2, 0, 23, 0, 24},
        {"hexcurse", "/usr/bin/hexcurse", "hexcurse", {}, "\x11", "n", 2, 1, 22, 1, 21},
    };
}

namespace {

int hex_digit(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
    return -1;
}

// The column after a data row's offset, or -1 while it is not drawn yet.
int after_offset(const PtyRun& run, const Peer& peer, int row, std::uint64_t* value) {
    std::uint64_t v = 0;
    int col = peer.offset_col;
    for (int digit; col < screen_cols && (digit = hex_digit(run.cell(row, col))) >= 0; ++col)
        v = v * 16 + static_cast<std::uint64_t>(digit);
    if (col - peer.offset_col < 4) return -1;
    if (value != nullptr) *value = v;
    return col;
}

} // namespace

std::optional<std::uint64_t> row_offset(const PtyRun& run, const Peer& peer, int row) {
    std::uint64_t value = 0;
    if (after_offset(run, peer, row, &value) < 0) return std::nullopt;
    return value;
}

bool row_shows(const PtyRun& run, const Peer& peer, int row, std::string_view hex) {
    int col = after_offset(run, peer, row, nullptr);
    if (col < 0) return false;
    // Hex cells are set apart by blanks (and ZARVIKO's offset ends with a colon).
    std::size_t matched = 0;
    for (; col < screen_cols && matched < hex.size(); ++col) {
        const char32_t c = run.cell(row, col);
        if (c == U' ' || c == U':') continue;
        if (hex_digit(c) < 0 || hex_digit(c) != hex_digit(static_cast<unsigned char>(hex[matched])))
            return false;
        ++matched;
    }
    return matched == hex.size();
}

bool page_shown(const PtyRun& run, const Peer& peer, std::uint64_t page) {
    const auto first = row_offset(run, peer, peer.first_data_row);
    const auto second = row_offset(run, peer, peer.first_data_row + 1);
    if (!first || !second || *second <= *first) return false;
    const std::uint64_t row_bytes = *second - *first;
    if (*first != page * static_cast<std::uint64_t>(peer.page_rows) * row_bytes) return false;
    for (int row = peer.first_data_row + 2; row <= peer.last_data_row; ++row) {
        const auto offset = row_offset(run, peer, row);
        if (!offset || *offset != *first + static_cast<std::uint64_t>(row - peer.first_data_row) * row_bytes)
            return false;
    }
    return true;
}

} // namespace zarviko::bench
