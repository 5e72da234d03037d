#pragma once
// The programs measured side by side, and how each shows where it is in the file: which screen rows hold
// data, where a row's offset is written, how far a PgDn moves and what Right moves.

#include "pty_run.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarviko::bench {

struct Peer {
    std::string name;              // as the table heads it
    std::string program;           // a path
    std::string package;           // the Debian package that has it; empty for our own program
    std::vector<std::string> args; // before the file
    std::string quit_keys;         // what ends it
    std::string no_save;           // the answer when it asks whether to save changes
    int presses_per_byte;          // Right presses that move the cursor one byte on
    int first_data_row;
    int last_data_row;
    int offset_col; // where a data row's offset begins, in hexadecimal digits
    int page_rows;  // data rows a PgDn moves on

    std::vector<std::string> command(const std::string& file) const;
};

// ZARVIKO (at the path given) first, then the peers: hexedit, to which every figure is compared, and
// hexcurse.
std::vector<Peer> peers(const std::string& zarviko);

// The offset a data row shows, or nothing while it is not drawn yet.
std::optional<std::uint64_t> row_offset(const PtyRun& run, const Peer& peer, int row);

// Whether the screen shows page `page` whole: the first data row at page x (a page's bytes) and every
// data row down to the last one offset a row's bytes from the one above. Row width is read off the
// screen, since a peer may show fewer bytes a row when offsets need more digits.
bool page_shown(const PtyRun& run, const Peer& peer, std::uint64_t page);

// Whether a data row's bytes, after its offset, begin with the bytes `hex` gives (case aside).
bool row_shows(const PtyRun& run, const Peer& peer, int row, std::string_view hex);

} // namespace zarviko::bench
