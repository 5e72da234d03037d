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
    // Right moves ZARVIKO a byte, the peers a hexadecimal digit. Quit: Esc, Ctrl+X, Ctrl+Q.
    return {
        {"ZARVIKO", zarviko, "", {}, "\x1b", 1, 1, 23, 0, 23},
        {"hexedit", "/usr/bin/hexedit", "hexedit", {}, "\x18", 2, 0, 23, 0, 24},
        {"hexcurse", "/usr/bin/hexcurse", "hexcurse", {}, "\x11", 2, 1, 22, 1, 21},
    };
}

std::optional<std::uint64_t> row_offset(const PtyRun& run, const Peer& peer, int row) {
    std::uint64_t value = 0;
    int digits = 0;
    for (int col = peer.offset_col; col < screen_cols; ++col, ++digits) {
        const char32_t c = run.cell(row, col);
        int digit;
        if (c >= U'0' && c <= U'9')
            digit = static_cast<int>(c - U'0');
        else if (c >= U'A' && c <= U'F')
            digit = static_cast<int>(c - U'A') + 10;
        else if (c >= U'a' && c <= U'f')
            digit = static_cast<int>(c - U'a') + 10;
        else
            break;
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    if (digits < 4) return std::nullopt;
    return value;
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
