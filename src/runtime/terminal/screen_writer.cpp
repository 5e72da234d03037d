#include "runtime/terminal/screen_writer.hpp"

#include "runtime/terminal/terminfo_params.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <utility>

namespace zarviko {
namespace {

// ESC [ row ; column H and ESC [ column G, the forms nearly every terminal's cup and hpa take, written
// straight out: the parameter language is interpreted anew at every call, and a screen takes a move a row.
constexpr std::string_view ansi_address = "\x1b[%i%p1%d;%p2%dH";
constexpr std::string_view ansi_column = "\x1b[%i%p1%dG";

void append_number(std::string& out, int n) {
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

std::string formatted(const std::string& pattern, int a, int b = 0) {
    if (pattern.empty()) return {};
    if (pattern == ansi_address || pattern == ansi_column) {
        std::string out = "\x1b[";
        append_number(out, a + 1);
        if (pattern == ansi_address) {
            out += ';';
            append_number(out, b + 1);
        }
        out += pattern.back();
        return out;
    }
    return unpadded(terminfo::expand(pattern, {a, b}));
}

// An ECMA-48 select-graphic-rendition sequence, ESC [ parameters m, whose parameters can join another's.
bool plain_sgr(std::string_view s) {
    if (s.size() < 4 || s.substr(0, 2) != "\x1b[" || s.back() != 'm') return false;
    return std::all_of(s.begin() + 2, s.end() - 1, [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
}

// Whether two cells of the writer's arrays are alike, by one load of each: the arrays have room for one
// cell more than the screen's, so that the last cell's load stays inside.
static_assert(sizeof(Cell) == 3);
inline bool same_cell(const Cell* a, const Cell* b) {
    constexpr std::uint32_t cell_bits =
        std::endian::native == std::endian::little ? 0x00ffffffu : 0xffffff00u;
    std::uint32_t x;
    std::uint32_t y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return ((x ^ y) & cell_bits) == 0;
}

inline std::uint16_t colour_bits(const Cell& cell) {
    std::uint16_t bits;
    std::memcpy(&bits, &cell.colour, sizeof bits);
    return bits;
}

// How far a rewrite of unchanged cells may reach to stand in for a cursor movement.
constexpr int rewrite_reach = 8;

// Whether the cells of a row that go out anyway cover more than half of its `width`: the changed ones
// (those `same` is false for), and the short runs between them that are written again rather than skipped.
// They are counted a stretch at a time: from a changed cell to the last changed one before more than
// rewrite_reach cells that stayed.
template <class Same> bool stretches_cover_half(int width, const Same& same) {
    int covered = 0;
    int col = 0;
    while (col < width) {
        while (col < width && same(col)) ++col;
        if (col == width) break;
        const int start = col;
        int last_changed = col;
        for (++col; col < width; ++col) {
            if (!same(col)) {
                last_changed = col;
                if ((covered + col - start + 1) * 2 > width) return true;
            } else if (col - last_changed > rewrite_reach) {
                break;
            }
        }
        covered += last_changed - start + 1;
        if (covered * 2 > width) return true;
    }
    return false;
}

} // namespace

std::string unpadded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
            const auto end = s.find('>', i);
            if (end != std::string_view::npos) {
                i = end;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

ScreenWriter::ScreenWriter(ScreenCapabilities caps, Glyphs glyphs, Pens pens,
                           std::optional<OneColumn> one_column, const Reversed& reversed)
    : m_caps(std::move(caps)), m_pens(pens), m_reversed(reversed) {
    for (std::size_t i = 0; i < pens.size(); ++i) {
        m_reversed_pens[i] = pens[i];
        m_reversed_pens[i].reverse = !pens[i].reverse;
    }
    m_any_reversed = std::find(reversed.begin(), reversed.end(), true) != reversed.end();
    for (std::size_t code = 0; code < 256; ++code) {
        auto& bytes = m_glyph_bytes[code];
        m_glyph_sizes[code] = static_cast<std::uint8_t>(std::min(glyphs[code].size(), bytes.size()));
        std::copy_n(glyphs[code].begin(), m_glyph_sizes[code], bytes.begin());
        const std::string& g = glyphs[code];
        const bool printable_ascii = g.size() == 1 && g[0] >= 0x20 && g[0] < 0x7F;
        m_one_column[code] = one_column ? (*one_column)[code] : printable_ascii;
    }
    m_every_glyph_one_column = m_one_column.all();
    m_caps.exit_attributes = unpadded(m_caps.exit_attributes);
    m_caps.bold = unpadded(m_caps.bold);
    m_caps.reverse = unpadded(m_caps.reverse);
    m_caps.clear = unpadded(m_caps.clear);
    m_caps.backspace = unpadded(m_caps.backspace);
    m_caps.carriage_return = unpadded(m_caps.carriage_return);
    m_caps.down = unpadded(m_caps.down);
    m_caps.margins_off = unpadded(m_caps.margins_off);
    m_caps.margins_on = unpadded(m_caps.margins_on);
    m_caps.insert_one = unpadded(m_caps.insert_one);
    m_caps.insert_mode_on = unpadded(m_caps.insert_mode_on);
    m_caps.insert_mode_off = unpadded(m_caps.insert_mode_off);
    m_caps.scroll_up = unpadded(m_caps.scroll_up);
    m_caps.scroll_down = unpadded(m_caps.scroll_down);
    m_caps.delete_row = unpadded(m_caps.delete_row);
    m_caps.insert_row = unpadded(m_caps.insert_row);
}

void ScreenWriter::set_region_reset() {
    // The entry's csr; where it is the ANSI form, with its parameters left out (ESC [ r), which the terminal
    // takes for its whole screen whatever its size when the bytes arrive. Rows given could name a size the
    // terminal no longer has (a resize on its way), be refused, and leave the old region set.
    if (m_caps.scroll_region.empty())
        m_region_reset.clear();
    else if (m_caps.scroll_region == "\x1b[%i%p1%d;%p2%dr")
        m_region_reset = "\x1b[r";
    else
        m_region_reset = formatted(m_caps.scroll_region, 0, m_rows - 1);
}

void ScreenWriter::drop_region(std::string& out) {
    if (!m_region && !m_region_unknown) return;
    out += m_region_reset;
    m_region.reset();
    m_region_unknown = false;
    m_at.reset(); // many terminals home the cursor when the region is set
}

void ScreenWriter::keep_from_wrapping(std::string& out, int row, int end, bool known) {
    if (!m_region || row != m_region->second || !m_caps.wraps) return;
    // A glyph in the last column wraps at once where the wrap does not wait; one of another width may
    // reach past the edge.
    if ((end >= m_cols && !m_caps.wrap_delayed) || (!known && end >= m_cols - 1)) drop_region(out);
}

void ScreenWriter::resize(int rows, int cols) {
    // The region was set for the old size: the next frame, which clears, sets it back.
    m_region_unknown = m_region_unknown || m_region.has_value();
    m_region.reset();
    m_rows = std::max(rows, 0);
    m_cols = std::max(cols, 0);
    const auto cells = static_cast<std::size_t>(m_rows) * static_cast<std::size_t>(m_cols);
    // One cell more than the display has, for same_cell's loads.
    m_wanted.assign(cells + 1, Cell{});
    m_shown.assign(cells + 1, Cell{});
    m_known.assign(cells, 0);
    m_widths.assign(static_cast<std::size_t>(m_rows), 0);
    m_across.assign(static_cast<std::size_t>(m_cols), std::string());
    m_row_changed.assign(static_cast<std::size_t>(m_rows), false);
    m_row_whole.assign(static_cast<std::size_t>(m_rows), false);
    m_came_in_blank.assign(static_cast<std::size_t>(m_rows), false);
    set_region_reset();
    m_clear_first = true;
    m_at.reset();
}

void ScreenWriter::cleared() {
    std::fill(m_known.begin(), m_known.end(), std::uint8_t{0});
    m_clear_first = false;
    m_at.reset();
    m_pen = Pen{};
}

void ScreenWriter::redraw() {
    // What went out may have been cut short in the middle of a scroll.
    m_region_unknown = m_region_unknown || m_region.has_value();
    m_region.reset();
    m_clear_first = true;
    m_at.reset();
    m_pen.reset();
}

void ScreenWriter::put_row(int row, std::span<const Cell> cells) {
    if (row < 0 || row >= m_rows) return;
    const int n = std::min(static_cast<int>(cells.size()), m_cols);
    std::copy_n(cells.begin(), n, m_wanted.begin() + static_cast<std::ptrdiff_t>(row) * m_cols);
    m_widths[static_cast<std::size_t>(row)] = n;
    m_row_changed[static_cast<std::size_t>(row)] = true;
}

void ScreenWriter::reset_pen(std::string& out) {
    if (m_pen && *m_pen == Pen{}) return;
    out += m_caps.exit_attributes;
    if (m_caps.exit_attributes.empty())
        m_pen.reset();
    else
        m_pen = Pen{};
}

const std::string& ScreenWriter::ColourSequences::of(const std::string& pattern, int colour) {
    for (const auto& [c, text] : made)
        if (c == colour) return text;
    return made.emplace_back(colour, formatted(pattern, colour)).second;
}

void ScreenWriter::set_pen(std::string& out, const Pen& pen) {
    if (m_pen && *m_pen == pen) return;
    // Attributes and the terminal's own colours are only reached through the reset of everything.
    const bool reset = !m_pen || (m_pen->bold && !pen.bold) || (m_pen->reverse && !pen.reverse) ||
                       (pen.foreground < 0 && m_pen->foreground >= 0) ||
                       (pen.background < 0 && m_pen->background >= 0);
    Pen now = reset ? Pen{} : *m_pen;
    if (reset) out += m_caps.exit_attributes;
    const std::string empty;
    const std::string* parts[] = {
        pen.bold && !now.bold ? &m_caps.bold : &empty,
        pen.reverse && !now.reverse ? &m_caps.reverse : &empty,
        pen.foreground >= 0 && pen.foreground != now.foreground
            ? &m_foreground.of(m_caps.foreground, pen.foreground)
            : &empty,
        pen.background >= 0 && pen.background != now.background
            ? &m_background.of(m_caps.background, pen.background)
            : &empty,
    };
    // ESC [ 1 m ESC [ 97 m ESC [ 44 m as ESC [ 1 ; 97 ; 44 m, where each is of that form.
    bool joined = false;
    for (const std::string* part : parts) {
        if (part->empty()) continue;
        if (joined && plain_sgr(*part)) {
            out.back() = ';';
            out.append(*part, 2);
        } else {
            out += *part;
        }
        joined = plain_sgr(*part);
    }
    m_pen = pen;
}

bool ScreenWriter::along(std::string& out, int row, int from, int col) {
    if (from == col) return true;
    if (col == 0 && m_caps.carriage_return.size() == 1) {
        out += m_caps.carriage_return;
        return true;
    }
    if (m_caps.address_column.empty()) return false;
    // A column address, or what is shorter than it.
    auto& across = m_across[static_cast<std::size_t>(col)];
    if (across.empty()) across = formatted(m_caps.address_column, col);
    const std::string* best = &across;
    std::string again;
    if (col > from && col - from <= rewrite_reach && m_pen) {
        // The cells in between, written again as they are shown.
        bool same = true;
        for (int c = from; c < col && same; ++c) {
            const auto index = static_cast<std::size_t>(row * m_cols + c);
            const Cell& s = m_shown[index];
            same = m_known[index] != 0 && m_one_column[s.code] && pen_of(s) == *m_pen;
            if (same) again.append(m_glyph_bytes[s.code].data(), m_glyph_sizes[s.code]);
        }
        if (same && again.size() < best->size()) best = &again;
    }
    if (col < from && !m_caps.backspace.empty() &&
        static_cast<std::size_t>(from - col) * m_caps.backspace.size() < best->size()) {
        for (int c = col; c < from; ++c) again += m_caps.backspace;
        best = &again;
    }
    out += *best;
    return true;
}

void ScreenWriter::move_to(std::string& out, int row, int col, bool glyph_next) {
    if (m_at && m_at->first == row && m_at->second == col) return;
    if (m_at && m_at->second == m_cols) {
        // Just past the last column of a terminal that wraps: the next glyph goes to the start of the next
        // row, on terminals that wrap at once and on those that wait for it alike. Any other place is
        // reached by an address: where the cursor stands meanwhile differs (still on its row, or already
        // on the next one where a line feed is then ignored).
        if (glyph_next && row == m_at->first + 1 && col == 0 && !at_region_bottom(m_at->first)) {
            m_at = {row, col};
            return;
        }
        m_at.reset();
    }
    if (m_at && m_at->first == row && along(out, row, m_at->second, col)) {
        m_at = {row, col};
        return;
    }
    std::string address = formatted(m_caps.address, row, col);
    // To the next row: down (a line feed, which scrolls nothing above the last row), then along it.
    if (m_at && row == m_at->first + 1 && !m_caps.down.empty() && !at_region_bottom(m_at->first)) {
        std::string way = m_caps.down;
        if (along(way, row, m_at->second, col) && way.size() < address.size()) address = std::move(way);
    }
    out += address;
    m_at = {row, col};
}

void ScreenWriter::write_cell(std::string& out, int row, int col) {
    const auto index = static_cast<std::size_t>(row * m_cols + col);
    const Cell& cell = m_wanted[index];
    const bool last_column = col == m_cols - 1;
    const bool last_row = row == m_rows - 1;
    // The bottom right cell on a terminal that moves to the next line at once would scroll the screen.
    // So would, on any terminal that wraps, a glyph that may be wider than the room left on the last row:
    // it goes out with the margins off, or not at all where they cannot be. In the last cell it is never
    // written in place (some terminals move a wide glyph to the next line whatever the margins).
    const bool may_overflow = last_row && col >= m_cols - 2 && !m_one_column[cell.code] && m_caps.wraps;
    const bool corner = may_overflow || (last_column && last_row && m_caps.wraps && !m_caps.wrap_delayed);
    const bool has_margins = !m_caps.margins_off.empty() && !m_caps.margins_on.empty();
    if (corner && (!has_margins || (may_overflow && last_column))) {
        // Such a glyph in the last cell goes in the cell to its left, where even two columns fit, and is
        // pushed right by an insert; that is safe where its wrap waits or the margins can be switched off.
        if (may_overflow && !(last_column && (m_caps.wrap_delayed || has_margins)))
            mark_shown(index, cell);
        else
            write_corner_by_insert(out, row, col);
        return;
    }
    keep_from_wrapping(out, row, col + 1, m_one_column[cell.code]);
    move_to(out, row, col, true);
    set_pen(out, pen_of(cell));
    if (corner) out += m_caps.margins_off;
    put_glyph(out, cell.code);
    if (corner) out += m_caps.margins_on;
    mark_shown(index, cell);
    after_glyph(row, col + 1, cell.code);
}

bool ScreenWriter::columns_known(int row, int end) const {
    if (m_every_glyph_one_column) return true;
    const Cell* const cells = m_wanted.data() + static_cast<std::ptrdiff_t>(row) * m_cols;
    return std::all_of(cells, cells + end, [&](const Cell& c) { return m_one_column[c.code]; });
}

void ScreenWriter::after_glyphs(int row, int col) {
    if (col < m_cols)
        m_at = {row, col};
    else if (m_caps.wraps && row + 1 < m_rows)
        m_at = {row, m_cols};
    else
        m_at.reset();
}

// As write_cell for each cell from column 0 to `width`, one move and then only the glyphs, the pen set
// where the colour changes.
void ScreenWriter::write_whole_row(std::string& out, int row, int width) {
    const auto first = static_cast<std::size_t>(row * m_cols);
    const bool has_corner = width == m_cols && row == m_rows - 1;
    if (row == m_rows - 1 && !columns_known(row, width)) {
        // On the last row a glyph pushed past the edge would scroll the screen: each cell goes on its own,
        // the one after a glyph of unknown width from an address.
        for (int col = 0; col < width; ++col) write_cell(out, row, col);
        return;
    }
    const int end = has_corner ? width - 1 : width;
    if (end > 0) {
        keep_from_wrapping(out, row, end, columns_known(row, end));
        move_to(out, row, 0, true);
        // The glyphs of a run of one colour gather here and go into `out` at once. A run is cut where the
        // room could not take one more glyph of the largest size, so that no glyph needs a check of its own
        // (the pen is then set again to what it is: nothing is written for it).
        constexpr std::size_t glyph_room = sizeof(m_glyph_bytes[0]);
        std::array<char, 2048> run;
        constexpr std::size_t run_cells = run.size() / glyph_room;
        const Cell* const wanted = m_wanted.data() + first;
        const auto count = static_cast<std::size_t>(end);
        for (std::size_t i = 0; i < count;) {
            set_pen(out, pen_of(wanted[i]));
            std::size_t stop = std::min(count, i + run_cells);
            // A code drawn in reverse video takes another pen than its colour's: the run ends there too.
            if (m_any_reversed) {
                const bool reversed = m_reversed[wanted[i].code];
                for (std::size_t k = i + 1; k < stop; ++k)
                    if (m_reversed[wanted[k].code] != reversed) {
                        stop = k;
                        break;
                    }
            }
            char* to = run.data();
            const auto put = [&](std::size_t k) {
                const std::uint8_t code = wanted[k].code;
                // The whole of the glyph's room is copied, a fixed size, and only its own bytes counted.
                std::memcpy(to, m_glyph_bytes[code].data(), glyph_room);
                to += m_glyph_sizes[code];
            };
            // Two cells a step; the colours compared as one number each.
            const std::uint16_t run_colour = colour_bits(wanted[i]);
            for (; i + 2 <= stop && colour_bits(wanted[i]) == run_colour &&
                   colour_bits(wanted[i + 1]) == run_colour;
                 i += 2) {
                put(i);
                put(i + 1);
            }
            if (i < stop && colour_bits(wanted[i]) == run_colour) put(i++);
            out.append(run.data(), static_cast<std::size_t>(to - run.data()));
        }
        std::copy(wanted, wanted + count, m_shown.begin() + static_cast<std::ptrdiff_t>(first));
        std::fill_n(m_known.begin() + static_cast<std::ptrdiff_t>(first), end, std::uint8_t{1});
        // Where a glyph may have taken more or fewer columns than one, the next row is not where the wrap
        // would put it: it is addressed.
        if (columns_known(row, end))
            after_glyphs(row, end);
        else
            m_at.reset();
    }
    if (has_corner) write_cell(out, row, width - 1);
}

// The corner's glyph goes in the cell to its left, which is then written again in front of it in insert
// mode: the corner's glyph moves into the last column and the cursor never passes it, so nothing scrolls.
// A terminal that can do neither keeps its corner blank.
void ScreenWriter::write_corner_by_insert(std::string& out, int row, int col) {
    const bool can_insert =
        !m_caps.insert_one.empty() || (!m_caps.insert_mode_on.empty() && !m_caps.insert_mode_off.empty());
    if (!can_insert || col == 0) return;
    // An insert outside the scrolling region does nothing on some terminals.
    drop_region(out);
    const auto index = static_cast<std::size_t>(row * m_cols + col);
    const Cell& corner = m_wanted[index];
    const Cell& left = m_wanted[index - 1];
    // A glyph not known to take one column could reach the last column and wrap at once: the margins are
    // off around it where the wrap does not wait. Where they cannot be, the cell to the left is left as
    // the insert makes it rather than risk that.
    const bool guard = !m_caps.wrap_delayed && !m_caps.margins_off.empty() && !m_caps.margins_on.empty();
    const auto put_guarded = [&](std::uint8_t code) {
        const bool around = guard && !m_one_column[code];
        if (around) out += m_caps.margins_off;
        put_glyph(out, code);
        if (around) out += m_caps.margins_on;
    };
    const bool left_fits = m_caps.wrap_delayed || m_one_column[left.code] || guard;
    move_to(out, row, col - 1, true);
    set_pen(out, pen_of(corner));
    put_guarded(corner.code);
    after_glyph(row, col, corner.code);
    move_to(out, row, col - 1, true);
    set_pen(out, pen_of(left));
    if (!m_caps.insert_one.empty()) {
        out += m_caps.insert_one;
        if (left_fits) put_guarded(left.code);
    } else if (left_fits) {
        out += m_caps.insert_mode_on;
        put_guarded(left.code);
        out += m_caps.insert_mode_off;
    } else {
        // An insert mode writes nothing without a glyph: a blank goes in front of the corner's.
        out += m_caps.insert_mode_on;
        out += ' ';
        out += m_caps.insert_mode_off;
    }
    mark_shown(index, corner);
    mark_shown(index - 1, left);
    if (m_one_column[corner.code] && m_one_column[left.code])
        m_at = {row, col};
    else
        m_at.reset();
}

// Where the cells that go out anyway make most of the row, the row is written whole, the cells that stayed
// too, so that what another program wrote over it (a backup job's line, a warning) is gone after the next
// page. A row of which only a few cells changed is not.
bool ScreenWriter::goes_whole(int row) const {
    const int width = m_widths[static_cast<std::size_t>(row)];
    if (width <= 0) return false;
    const auto first = static_cast<std::size_t>(row * m_cols);
    const Cell* const wanted = m_wanted.data() + first;
    const Cell* const shown = m_shown.data() + first;
    const std::uint8_t* const known = m_known.data() + first;
    // Nearly always every cell of the row is known: then the check for it is left out of the loop.
    if (std::memchr(known, 0, static_cast<std::size_t>(width)) == nullptr)
        return stretches_cover_half(width, [&](int col) { return same_cell(wanted + col, shown + col); });
    return stretches_cover_half(
        width, [&](int col) { return known[col] != 0 && same_cell(wanted + col, shown + col); });
}

namespace {

// A row's cells as one number, eight bytes at a time; rows of the same cells give the same number.
std::uint64_t hash_cells(const Cell* cells, int count) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(cells);
    const std::size_t size = static_cast<std::size_t>(count) * sizeof(Cell);
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ size;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    for (; i < size; ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
    return h;
}

// Stands for a row that matches no other: one not wanted whole, or not known whole on the terminal.
constexpr std::uint64_t no_row = 0;

// `times` copies of `one`, or `several` given the count where that is shorter; empty when neither exists.
std::string repeated(const std::string& one, const std::string& several, int times) {
    std::string by_count = several.empty() ? std::string() : formatted(several, times);
    if (one.empty()) return by_count;
    std::string copies;
    for (int i = 0; i < times; ++i) copies += one;
    return by_count.empty() || copies.size() <= by_count.size() ? copies : by_count;
}

} // namespace

std::uint64_t ScreenWriter::wanted_hash(int row) const {
    if (m_widths[static_cast<std::size_t>(row)] != m_cols) return no_row;
    const std::uint64_t h = hash_cells(m_wanted.data() + static_cast<std::ptrdiff_t>(row) * m_cols, m_cols);
    return h == no_row ? 1 : h;
}

std::uint64_t ScreenWriter::shown_hash(int row) const {
    const auto first = static_cast<std::ptrdiff_t>(row) * m_cols;
    if (std::memchr(m_known.data() + first, 0, static_cast<std::size_t>(m_cols)) != nullptr) return no_row;
    const std::uint64_t h = hash_cells(m_shown.data() + first, m_cols);
    return h == no_row ? 1 : h;
}

bool ScreenWriter::wanted_is_shown(int row, int shown_row) const {
    return std::memcmp(m_wanted.data() + static_cast<std::ptrdiff_t>(row) * m_cols,
                       m_shown.data() + static_cast<std::ptrdiff_t>(shown_row) * m_cols,
                       static_cast<std::size_t>(m_cols) * sizeof(Cell)) == 0;
}

int ScreenWriter::cost_against(int row, int shown_row) const {
    const auto wanted = static_cast<std::size_t>(row) * static_cast<std::size_t>(m_cols);
    const auto shown = static_cast<std::size_t>(shown_row) * static_cast<std::size_t>(m_cols);
    const int width = m_widths[static_cast<std::size_t>(row)];
    // A changed cell costs its glyph, and each stretch of them a movement to it.
    constexpr int move = 3;
    int cost = 0;
    bool in_stretch = false;
    for (int col = 0; col < width; ++col) {
        const auto c = static_cast<std::size_t>(col);
        const bool changed = !m_known[shown + c] || !same_cell(&m_wanted[wanted + c], &m_shown[shown + c]);
        if (changed) cost += in_stretch ? 1 : 1 + move;
        in_stretch = changed;
    }
    return cost;
}

ScreenWriter::Scrolling ScreenWriter::scrolling(int top, int bottom, int by) const {
    const int n = by > 0 ? by : -by;
    const int first_blank = by > 0 ? bottom - n + 1 : top;
    // The row that comes in at the edge the lines moved from, where the cursor stands once they moved.
    const int edge = by > 0 ? bottom : top;
    Scrolling best;
    std::size_t best_cost = 0;
    // Inside a region of the band, at its bottom row a line up or at its top a line down. The row that
    // comes in at that edge can be written while the region stands, from where the cursor is. The region
    // stays set for the next scroll of the same band, which then needs no region of its own; it is set back
    // to the whole screen where a frame needs that, and before the terminal is given back.
    const std::string& one = by > 0 ? m_caps.scroll_up : m_caps.scroll_down;
    const std::string& several = by > 0 ? m_caps.scroll_up_by : m_caps.scroll_down_by;
    const bool region_set = m_region && *m_region == std::pair{top, bottom} && !m_region_unknown;
    if (!m_caps.scroll_region.empty()) {
        const std::string lines = repeated(one, several, n);
        if (!lines.empty()) {
            best.bytes = region_set ? std::string() : formatted(m_caps.scroll_region, top, bottom);
            best.bytes += formatted(m_caps.address, edge, 0) + lines;
            best.in_region = true;
            best.cursor_row = edge;
            if (region_set) best.lines = lines;
            best_cost = best.bytes.size() + (region_set ? 0 : m_region_reset.size());
        }
    }
    // Rows deleted at one end of the band and as many inserted at the other: what lies below the band
    // moves up and back down again. The rows that came in are reached by an address.
    const std::string deleted = repeated(m_caps.delete_row, m_caps.delete_rows, n);
    const std::string inserted = repeated(m_caps.insert_row, m_caps.insert_rows, n);
    if (!deleted.empty() && !inserted.empty()) {
        const bool below = bottom < m_rows - 1; // rows under the band that must come back
        std::string way;
        if (by > 0) {
            way = formatted(m_caps.address, top, 0) + deleted;
            if (below) way += formatted(m_caps.address, bottom - n + 1, 0) + inserted;
        } else {
            if (below) way = formatted(m_caps.address, bottom - n + 1, 0) + deleted;
            way += formatted(m_caps.address, top, 0) + inserted;
        }
        // Rows deleted and inserted inside a region stay in it: a region left set goes first.
        if (m_region || m_region_unknown) way.insert(0, m_region_reset);
        const std::size_t cost = way.size() + formatted(m_caps.address, first_blank, 0).size();
        if (best.bytes.empty() || cost < best_cost) best = {std::move(way), false, -1, {}};
    }
    return best;
}

bool ScreenWriter::repairs_outside(int top, int bottom) const {
    for (int row = 0; row < m_rows; ++row)
        if ((row < top || row > bottom) && m_row_changed[static_cast<std::size_t>(row)] && goes_whole(row))
            return true;
    return false;
}

void ScreenWriter::write_at_cursor(std::string& out, int row, int shown_row) {
    const int width = m_widths[static_cast<std::size_t>(row)];
    // Short of the last column, where a glyph could wrap.
    for (int col = m_at->second; col < std::min(width, m_cols - 1); ++col) {
        const auto index = static_cast<std::size_t>(shown_row * m_cols + col);
        const Cell& cell = m_wanted[static_cast<std::size_t>(row * m_cols + col)];
        if ((m_known[index] && same_cell(&cell, &m_shown[index])) || !m_one_column[cell.code] ||
            m_reversed[cell.code])
            break;
        set_pen(out, pen_of(cell));
        put_glyph(out, cell.code);
        mark_shown(index, cell);
        m_at = {shown_row, col + 1};
    }
}

void ScreenWriter::scroll_shifted_rows(std::string& out) {
    if (m_rows < 3 || m_cols <= 0) return;
    const auto rows = static_cast<std::size_t>(m_rows);
    std::vector<std::uint64_t> wanted(rows), shown(rows);
    for (int r = 0; r < m_rows; ++r) {
        wanted[static_cast<std::size_t>(r)] = wanted_hash(r);
        shown[static_cast<std::size_t>(r)] = shown_hash(r);
    }
    // What writing each row where it is would cost, worked out where a move is weighed.
    std::vector<int> in_place(rows, -1);
    const auto cost_at = [&](int r) {
        auto& c = in_place[static_cast<std::size_t>(r)];
        if (c < 0)
            c = wanted[static_cast<std::size_t>(r)] != no_row &&
                        wanted[static_cast<std::size_t>(r)] == shown[static_cast<std::size_t>(r)] &&
                        wanted_is_shown(r, r)
                    ? 0
                    : cost_against(r, r);
        return c;
    };
    struct Move {
        int top = 0, bottom = 0, by = 0;
        long gain = 0;
        Scrolling way;
    } best;
    // Each shift, each run of rows that the shift makes what is wanted: wanted row r is shown at r + by.
    for (int by = -(m_rows - 2); by <= m_rows - 2; ++by) {
        if (by == 0) continue;
        int r = std::max(0, -by);
        const int end = std::min(m_rows, m_rows - by); // r + by < m_rows
        while (r < end) {
            const auto matches = [&](int row) {
                const auto w = wanted[static_cast<std::size_t>(row)];
                return w != no_row && w == shown[static_cast<std::size_t>(row + by)] &&
                       wanted_is_shown(row, row + by);
            };
            if (!matches(r)) {
                ++r;
                continue;
            }
            int first = r;
            while (r < end && matches(r)) ++r;
            int last = r - 1;
            // Rows beside the run that the shift brings close to what is wanted (a cursor's cells apart)
            // move with it.
            const auto close = [&](int row) {
                const int moved = cost_against(row, row + by);
                return moved <= m_cols / 4 && moved < cost_at(row);
            };
            while (r < end && close(r)) last = r++;
            while (first - 1 >= std::max(0, -by) && close(first - 1)) --first;
            // The band: the rows of the run and those that come in blank beside them.
            const int top = by > 0 ? first : first + by;
            const int bottom = by > 0 ? last + by : last;
            long gain = 0;
            for (int row = first; row <= last; ++row) gain += cost_at(row) - cost_against(row, row + by);
            const int n = by > 0 ? by : -by;
            const int blank_from = by > 0 ? bottom - n + 1 : top;
            for (int row = blank_from; row < blank_from + n; ++row)
                gain -= m_cols + 4 - cost_at(row); // written whole where it may have cost less
            if (gain <= best.gain) continue;
            Scrolling way = scrolling(top, bottom, by);
            gain -= static_cast<long>(way.bytes.size());
            if (!way.bytes.empty() && gain > best.gain) best = {top, bottom, by, gain, std::move(way)};
        }
    }
    if (best.way.bytes.empty()) return;
    // The cells the cursor stands on that differ once their row moved (a cursor's look taken off them)
    // go out first, from where it stands, with no movement to them. Not in a frame that repairs rows,
    // whose first movement is an address.
    const int n_moved = best.by > 0 ? best.by : -best.by;
    const int moved_from = best.by > 0 ? best.top + n_moved : best.top; // the rows that move, as shown
    const int moved_to = best.by > 0 ? best.bottom : best.bottom - n_moved;
    if (repairs_outside(best.top, best.bottom)) {
        // Another program may have had the terminal since the last frame: neither the cursor, the pen
        // nor a region left set is counted on.
        m_at.reset();
        m_pen.reset();
        if (m_region) {
            m_region_unknown = true;
            best.way = scrolling(best.top, best.bottom, best.by);
        }
    }
    if (m_at && m_at->second < m_cols && m_at->first >= moved_from && m_at->first <= moved_to)
        write_at_cursor(out, m_at->first - best.by, m_at->first);
    if (!best.way.lines.empty() && m_at && m_at->first == best.way.cursor_row && m_at->second < m_cols &&
        m_caps.carriage_return.size() == 1) {
        // The cursor already on the edge row of the region already set: the lines there (they leave it on
        // that row), then back to its start.
        out += best.way.lines;
        out += m_caps.carriage_return;
    } else {
        out += best.way.bytes;
    }
    m_at.reset();
    if (best.way.in_region) {
        m_region = std::pair{best.top, best.bottom};
    } else {
        m_region.reset();
    }
    m_region_unknown = false;
    // What the terminal shows now: the band's rows moved, those that came in not known (blank in the
    // terminal's own colours or the pen's background, which differs from one terminal to another).
    const int n = best.by > 0 ? best.by : -best.by;
    const auto row_at = [&](auto& cells, int row) {
        return cells.begin() + static_cast<std::ptrdiff_t>(row) * m_cols;
    };
    const int kept = best.bottom - best.top + 1 - n;
    const int from = best.by > 0 ? best.top + n : best.top;
    const int to = best.by > 0 ? best.top : best.top + n;
    // Up front to back, down back to front, so that no row is overwritten before it is copied.
    if (best.by > 0) {
        std::copy(row_at(m_shown, from), row_at(m_shown, from + kept), row_at(m_shown, to));
        std::copy(row_at(m_known, from), row_at(m_known, from + kept), row_at(m_known, to));
    } else {
        std::copy_backward(row_at(m_shown, from), row_at(m_shown, from + kept), row_at(m_shown, to + kept));
        std::copy_backward(row_at(m_known, from), row_at(m_known, from + kept), row_at(m_known, to + kept));
    }
    const int blank_from = best.by > 0 ? best.bottom - n + 1 : best.top;
    std::fill(row_at(m_known, blank_from), row_at(m_known, blank_from + n), std::uint8_t{0});
    for (int row = best.top; row <= best.bottom; ++row) m_row_changed[static_cast<std::size_t>(row)] = true;
    for (int row = blank_from; row < blank_from + n; ++row)
        m_came_in_blank[static_cast<std::size_t>(row)] = true;
    if (best.way.in_region) {
        // The row at the region's edge, from the cursor, before the region is set back. Not where its
        // last glyph could wrap at once (the region would scroll) or a glyph could be of another width.
        const int row = best.way.cursor_row;
        const int width = m_widths[static_cast<std::size_t>(row)];
        if ((!m_caps.wraps || m_caps.wrap_delayed) && row < m_rows - 1 && width > 0 &&
            columns_known(row, width)) {
            m_at = {row, 0};
            write_whole_row(out, row, width);
            m_row_changed[static_cast<std::size_t>(row)] = false;
        }
    }
}

void ScreenWriter::update(std::string& out, std::optional<std::pair<int, int>> cursor) {
    // A whole screen is some thousands of bytes: room for them at once rather than doubling up to it.
    const auto changed = std::count(m_row_changed.begin(), m_row_changed.end(), true);
    if (m_clear_first || changed > 4) out.reserve(out.size() + static_cast<std::size_t>(m_rows * m_cols) * 2);
    const bool clearing = m_clear_first;
    if (clearing) {
        drop_region(out);
        reset_pen(out); // a clear fills with the pen's background on some terminals
        const auto pen = m_pen;
        out += m_caps.clear;
        cleared();
        m_pen = pen;
        for (int row = 0; row < m_rows; ++row) m_row_changed[static_cast<std::size_t>(row)] = true;
    }
    if (!clearing && changed >= 2) scroll_shifted_rows(out);
    bool repairs = false;
    for (int row = 0; row < m_rows; ++row) {
        const bool whole = m_row_changed[static_cast<std::size_t>(row)] && goes_whole(row);
        m_row_whole[static_cast<std::size_t>(row)] = whole;
        // A row that a scroll brought in blank is written whole because it is new, not to repair it.
        repairs = repairs || (whole && !m_came_in_blank[static_cast<std::size_t>(row)]);
    }
    std::fill(m_came_in_blank.begin(), m_came_in_blank.end(), false);
    // A frame that writes rows whole repairs what another program may have written since the last one, and
    // that program may also have moved the cursor and set its pen: the frame's first movement is to an
    // address, never relative to where the cursor was left, and its first pen is set from the terminal's
    // own. A frame of a few cells (a cursor step) goes on from where the last one left the terminal.
    if (repairs && !clearing) {
        m_at.reset();
        m_pen.reset();
    }
    for (int row = 0; row < m_rows; ++row) {
        if (!m_row_changed[static_cast<std::size_t>(row)]) continue;
        m_row_changed[static_cast<std::size_t>(row)] = false;
        const int width = m_widths[static_cast<std::size_t>(row)];
        const auto first = static_cast<std::size_t>(row * m_cols);
        // Glyphs wider than one column may have pushed the row's last ones onto the start of the next row
        // (a wide glyph that no longer fits goes there whole: two columns for each, at most): those cells
        // are written again.
        int spilled = 0;
        if (m_row_whole[static_cast<std::size_t>(row)]) {
            write_whole_row(out, row, width);
            if (!m_every_glyph_one_column)
                for (int col = 0; col < width; ++col)
                    spilled += m_one_column[m_wanted[first + static_cast<std::size_t>(col)].code] ? 0 : 2;
        } else {
            for (int col = 0; col < width; ++col)
                if (differs(first + static_cast<std::size_t>(col))) {
                    write_cell(out, row, col);
                    if (col == m_cols - 1 &&
                        !m_one_column[m_wanted[first + static_cast<std::size_t>(col)].code])
                        spilled = 2;
                }
        }
        if (spilled > 0 && m_caps.wraps && row + 1 < m_rows) {
            std::fill_n(m_known.begin() + static_cast<std::ptrdiff_t>(first) + m_cols,
                        std::min(spilled, m_cols), std::uint8_t{0});
            m_row_changed[static_cast<std::size_t>(row) + 1] = true;
        }
    }
    if (cursor && cursor->first >= 0 && cursor->first < m_rows && cursor->second >= 0 &&
        cursor->second < m_cols)
        move_to(out, cursor->first, cursor->second, false);
    // What goes out after the frame (the cursor's look, a bell) is no glyph: a wrap still to come is not
    // counted on in the next frame.
    if (m_at && m_at->second == m_cols) m_at.reset();
}

} // namespace zarviko
