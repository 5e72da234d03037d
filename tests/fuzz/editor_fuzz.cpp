// libFuzzer target: the whole editor on an in-memory terminal and an in-memory file, under random keys,
// terminal resizes, mouse reports and, in one mode, file calls that fail or move nothing and another program
// that shortens or lengthens the file while the editor waits.
//
// The oracle is the target's own model, built from the keys alone and from no part of the editor: which
// byte is highlighted (the cursor rules of the key loop: wrap at row edges but not past the file's last
// byte, pages of 23 rows, Ctrl+PgUp and Ctrl+PgDn, an edit moves on to the next byte) and what each entry
// field holds and confirms. Without faults the model is exact: whenever the editor waits for a key the screen
// must highlight the byte the model says, and at the end the file must hold exactly the model's bytes. With
// faults a failed call may change what is shown and what the editor does next, so the model follows the
// screen instead (the user's view: the highlighted cell and the entry field's text); at the end the file has
// the length the other program left it (the editor never extends it) and every byte that differs from what
// that program left lies at an offset where a value was confirmed, and holds one of the values confirmed
// there.
//
// Input: byte 0 the mode, bytes 1 and 2 the file's size and byte 3 its contents, then per step one byte
// that chooses the key (and whether it comes before the editor has come to rest), and in the fault mode
// one more that may arm a fault of one file call or change the length of the file.
#include "browse_cursor.hpp"
#include "editor/zarviko.hpp"
#include "fake_file_system.hpp"
#include "memory_console.hpp"
#include "memory_terminal.hpp"
#include "runtime/console.hpp"
#include "runtime/key_codes.hpp"
#include "runtime/memvars.hpp"
#include "runtime/program_end.hpp"
#include "runtime/runtime_reset.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace {

using namespace zarviko;
using testing::FakeFileSystem;
using testing::FileOp;

constexpr int grid_rows = 23;
constexpr const char* file_name = "fuzz.bin";

// What the editor's screen shows the user: the key loop's terminal plus a hook on every read of input.
class ScriptedTerminal final : public MemoryTerminal {
public:
    std::function<void(bool at_rest)> before_read;
    std::optional<InputEvent> read_event(int timeout_ms) override {
        if (before_read) before_read(timeout_ms < 0);
        return MemoryTerminal::read_event(timeout_ms);
    }
};

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    bool empty() const { return size == 0; }
    std::uint8_t next() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
};

// The offset a data row of the screen shows in its offset column.
std::optional<std::int64_t> row_offset(const ScriptedTerminal& term, int row) {
    if (row < 1 || row > grid_rows) return std::nullopt;
    const std::string text = term.row_text(row);
    std::int64_t offset = 0;
    for (int i = 0; i < 8; ++i) {
        const char c = text[static_cast<std::size_t>(i)];
        if (!std::isxdigit(static_cast<unsigned char>(c)) || std::islower(static_cast<unsigned char>(c)))
            return std::nullopt;
        offset = offset * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'A' + 10);
    }
    if (text.substr(8, 2) != ": ") return std::nullopt;
    return offset;
}

// Where the cell of a byte of the row starts: groups of four cells "XX " with one more blank between.
int cell_col(int byte) { return 10 + 3 * byte + byte / 4; }

bool whole_screen(const ScriptedTerminal& term) { return term.rows() >= 25 && term.cols() >= 80; }

// The byte the screen highlights: the cursor on the first character of a byte cell drawn black on white,
// in a data row whose offset column gives the row's offset.
std::optional<std::int64_t> highlighted_offset(const ScriptedTerminal& term) {
    if (!whole_screen(term)) return std::nullopt; // part of the grid is not shown
    const int row = term.cursor_row, col = term.cursor_col;
    int byte = 0;
    while (byte < 15 && cell_col(byte) < col) ++byte;
    if (cell_col(byte) != col || !(term.cell(row, col).colour == ColourPair{0, 7})) return std::nullopt;
    const auto offset = row_offset(term, row);
    if (!offset) return std::nullopt;
    return *offset + byte;
}

// The byte an entry field's text stands for: one or two hexadecimal digits once the blanks around them are
// gone, or nothing (the field refuses it and stays open).
std::optional<std::uint8_t> hex_byte(std::string text) {
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.empty() || text.size() > 2) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value =
            value * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10);
    }
    return static_cast<std::uint8_t>(value);
}

std::string two_hex(std::uint8_t b) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", b);
    return text;
}

// The characters typed: hexadecimal digits in both cases, and what is not one.
constexpr std::string_view typed = "0123456789abcdefABCDEF0F9a gz-;.G";
constexpr int browse_moves[] = {key::up,      key::down,      key::left,         key::right,
                                key::page_up, key::page_down, key::ctrl_page_up, key::ctrl_page_down,
                                key::enter,   key::home,      key::end,          key::tab,
                                key::del,     key::ins,       key::backspace,    key::f1};

class Session {
public:
    Session(Input in) : m_in(in) {
        const std::uint8_t mode = m_in.next();
        m_faults = (mode & 1) != 0;
        m_fail_open = mode == 0xFF;
        const std::size_t size = (m_in.next() | m_in.next() << 8) % 700;
        const std::uint8_t seed = m_in.next();
        for (std::size_t i = 0; i < size; ++i) m_bytes += static_cast<char>(i * (seed | 1) + seed);
        m_model = m_bytes;
        m_base = m_bytes;
        m_final = static_cast<std::int64_t>(size / 16) - 1;
        m_cursor = testing::BrowseCursor(m_final);
    }

    void run() {
        m_fs.add(file_name, m_bytes);
        if (m_fail_open) m_fs.fail_next(FileOp::open);
        testing::FileSystemScope scope(m_fs);
        reset_runtime();
        auto terminal = std::make_unique<ScriptedTerminal>();
        m_term = terminal.get();
        m_term->before_read = [this](bool at_rest) { before_read(at_rest); };
        console().attach(std::move(terminal));
        declare_public("GETLIST") = Value::empty_array();
        try {
            ZARVIKO(std::string(file_name));
        } catch (const ProgramEnd&) {
        }
        console().reset(); // the terminal goes before this session does
        check_file();
    }

private:
    [[noreturn]] void fail(const std::string& why) const {
        std::fprintf(stderr, "editor_fuzz: %s (file of %zu bytes, %s, cursor on row %lld byte %d)\n",
                     why.c_str(), m_bytes.size(), m_faults ? "with faults" : "without faults",
                     static_cast<long long>(m_cursor.row()), m_cursor.byte());
        std::abort();
    }

    std::int64_t offset() const { return m_cursor.offset(); }

    void before_read(bool at_rest) {
        if (m_term->pending_input() > 0 || m_ended) return;
        if (!at_rest && !m_early) return;
        if (at_rest) look_at_screen();
        if (m_trace && at_rest)
            std::fprintf(stderr,
                         "rest: model row %lld byte %d%s; screen cursor %d,%d shape %d bells %d: %s\n",
                         static_cast<long long>(m_cursor.row()), m_cursor.byte(), m_editing ? " editing" : "",
                         m_term->cursor_row, m_term->cursor_col, m_term->cursor_shape, m_term->bells,
                         m_term->row_text(std::clamp(m_term->cursor_row, 0, m_term->rows() - 1))
                             .substr(0, 60)
                             .c_str());
        if (m_in.empty()) {
            // Out of keys: Esc in the browse (closing the file), or no more input at all.
            if (!m_editing && (m_bytes.size() % 2 == 0)) m_term->push_key(key::esc);
            m_ended = true;
            return;
        }
        const std::uint8_t choice = m_in.next();
        if (m_trace) std::fprintf(stderr, "choice %02X%s\n", choice, at_rest ? "" : " (before rest)");
        m_early = !m_faults && (choice & 0x80) != 0; // the next key comes before the editor is at rest
        if (m_faults) arm_fault(m_in.next());
        if ((choice & 0x7F) >= 0x7C) {
            // A resize: to a smaller or larger terminal, mostly back again at once.
            const int rows = 5 + choice % 30, cols = 20 + m_in.next() % 100;
            m_term->push_resize(rows, cols);
            if (choice & 1) m_term->push_resize(25, 80);
            return;
        }
        if ((choice & 0x7F) >= 0x78) {
            // A click or a move of the mouse: nothing switches the mouse on, so it does nothing.
            const std::uint8_t where = m_in.next();
            m_term->push_mouse(MouseReport{choice & 7, where % 25, where % 80});
            return;
        }
        if (m_editing)
            field_key(choice & 0x7F);
        else
            browse_key(choice & 0x7F);
    }

    // At rest the screen shows the user what the model must have: the highlighted byte, and the field's
    // text and cursor while an entry is open.
    void look_at_screen() {
        if (m_final < 0 || m_fail_open) return;
        // An open entry field shows the block cursor (insert is off); the browse keeps the underline.
        const bool field_shown = m_term->cursor_shape == cursor_block;
        if (m_faults) {
            // A failed call may close an edit early or refuse it: the screen says which.
            if (field_shown && !m_editing) m_synced = false;
            m_editing = field_shown;
        } else if (field_shown != m_editing) {
            fail(m_editing ? "no entry field is open where the model has one" : "an entry field is open");
        }
        if (!m_editing) {
            const auto shown = highlighted_offset(*m_term);
            if (!m_faults) {
                if (!shown && whole_screen(*m_term))
                    fail("the screen highlights no byte while the editor waits");
                if (shown && *shown != offset())
                    fail("the screen highlights offset " + std::to_string(*shown) + ", the model " +
                         std::to_string(offset()));
                return;
            }
            m_synced = shown.has_value();
            if (shown) m_cursor.place(*shown);
            return;
        }
        if (!whole_screen(*m_term)) return;
        const int row = m_term->cursor_row;
        if (m_faults && !m_synced) {
            // A field the model did not expect: its cell is the one the cursor is in.
            const auto row_start = row_offset(*m_term, row);
            int byte = 15;
            while (byte > 0 && cell_col(byte) > m_term->cursor_col) --byte;
            if (!row_start) return;
            m_target = *row_start + byte;
            m_cursor.place(m_target);
            m_synced = true;
        }
        const int col = cell_col(static_cast<int>(m_target % 16));
        const int pos = m_term->cursor_col - col;
        if (row_offset(*m_term, row) != m_target - m_target % 16 || pos < 0 || pos > 1)
            fail("the entry field's cursor is not in the cell of offset " + std::to_string(m_target));
        const std::string shown = m_term->row_text(row).substr(static_cast<std::size_t>(col), 2);
        if (m_faults) {
            m_field = shown, m_pos = pos;
            m_field_seen = true;
        } else if (shown != m_field || pos != m_pos) {
            fail("the entry field shows \"" + shown + "\" with the cursor on " + std::to_string(pos) +
                 ", the model \"" + m_field + "\" on " + std::to_string(m_pos));
        }
    }

    void arm_fault(std::uint8_t f) {
        if (f >= 0xA0 && f < 0xB0) {
            // Another program shortens the file, or makes it longer with zero bytes, while the editor waits.
            const std::size_t size = m_base.size();
            const std::size_t now =
                f < 0xA8 ? size * (f - 0xA0) / 8 : size + 16 * static_cast<std::size_t>(f - 0xA7);
            m_fs.resize(file_name, now);
            m_base.resize(now, '\0');
            return;
        }
        if (f < 0xB0) return;
        static constexpr FileOp ops[] = {FileOp::read,   FileOp::write, FileOp::seek,
                                         FileOp::status, FileOp::sync,  FileOp::close};
        const FileOp op = ops[f % std::size(ops)];
        if (f & 0x08 && (op == FileOp::read || op == FileOp::write))
            m_fs.shorten_next(op, 0);
        else
            m_fs.fail_next(op, f & 0x10 ? ENOSPC : EIO);
    }

    void browse_key(std::uint8_t choice) {
        if (choice < 2 * std::size(browse_moves)) {
            const int key = browse_moves[choice % std::size(browse_moves)];
            m_term->push_key(key);
            if (m_final < 0) return; // no complete row: only Esc acts
            if (key == key::enter)
                open_field();
            else
                move(key);
            return;
        }
        const char c = typed[choice % typed.size()];
        m_term->push_key(static_cast<unsigned char>(c));
        if (m_final < 0) return;
        open_field();
        // The key loop queues Enter and the key; the queue turns a ";" into another Enter.
        if (c == ';')
            confirm();
        else
            type(c);
    }

    void field_key(std::uint8_t choice) {
        if (choice % 8 == 0) {
            m_term->push_key(key::enter);
            confirm();
        } else if (choice % 8 == 1) {
            m_term->push_key(key::esc); // abandoned: nothing written, the cursor stays
            m_editing = false;
        } else {
            const char c = typed[choice % typed.size()];
            m_term->push_key(static_cast<unsigned char>(c));
            type(c);
        }
    }

    void move(int key) {
        // Right on the file's last byte rings and drops the keys typed ahead: none is, the next waits for
        // rest.
        if (key == key::right && m_cursor.at_end()) m_early = false;
        m_cursor.key(key);
    }

    void open_field() {
        m_editing = true;
        m_pos = 0;
        m_field = two_hex(static_cast<std::uint8_t>(m_model[static_cast<std::size_t>(offset())]));
        m_target = offset();
        m_field_seen = false;
    }

    // A character overstrikes the field's position (letters as capitals); typed full, the field is left.
    void type(char c) {
        m_field[static_cast<std::size_t>(m_pos)] =
            static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (++m_pos == 2) confirm();
    }

    // Leaving the field: a hexadecimal text is written and the cursor moves on; any other text keeps the
    // field open with the cursor on its first position.
    void confirm() {
        m_pos = 0;
        const auto value = hex_byte(m_field);
        if (!value) return;
        m_editing = false;
        if (m_faults && !m_synced) {
            m_unknown = true; // the screen did not show where: nothing can be said of this write
            return;
        }
        if (m_faults && !m_field_seen) {
            // Confirmed before the field was on the screen: its text came from the editor's read, which may
            // have failed. The place is still known.
            m_any_value.insert(m_target);
            move(key::right);
            return;
        }
        m_confirmed[m_target].insert(*value);
        m_model[static_cast<std::size_t>(m_target)] = static_cast<char>(*value);
        move(key::right);
    }

    void check_file() const {
        const std::string now = m_fs.contents(file_name);
        // Whoever else changes the file's length, the editor never does.
        if (now.size() != m_base.size())
            fail("the file's length changed from " + std::to_string(m_base.size()) + " to " +
                 std::to_string(now.size()));
        if (!m_faults) {
            for (std::size_t i = 0; i < now.size(); ++i)
                if (now[i] != m_model[i])
                    fail("byte " + std::to_string(i) + " is " + two_hex(static_cast<std::uint8_t>(now[i])) +
                         ", the model says " + two_hex(static_cast<std::uint8_t>(m_model[i])));
            return;
        }
        if (m_unknown) return;
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (now[i] == m_base[i]) continue;
            const auto it = m_confirmed.find(static_cast<std::int64_t>(i));
            if (it == m_confirmed.end() && !m_any_value.count(static_cast<std::int64_t>(i)))
                fail("byte " + std::to_string(i) + " changed, where no value was confirmed");
            if (m_any_value.count(static_cast<std::int64_t>(i))) continue;
            if (!it->second.count(static_cast<std::uint8_t>(now[i])))
                fail("byte " + std::to_string(i) + " holds " + two_hex(static_cast<std::uint8_t>(now[i])) +
                     ", a value never confirmed there");
        }
    }

    Input m_in;
    bool m_faults = false;
    bool m_fail_open = false;
    std::string m_bytes; // the file at the start
    std::string m_model; // what it must hold now
    std::string m_base;  // with faults: the file as the other program left it, before any edit
    std::int64_t m_final = -1;
    FakeFileSystem m_fs;
    ScriptedTerminal* m_term = nullptr;

    testing::BrowseCursor m_cursor{-1}; // the highlighted byte
    bool m_synced = true;               // with faults: the screen showed the highlighted byte last
    bool m_editing = false;             // an entry field is open
    std::string m_field;                // its text
    int m_pos = 0;                      // its cursor
    std::int64_t m_target = 0;          // the offset it edits
    bool m_field_seen = false;          // with faults: its text was read from the screen
    std::map<std::int64_t, std::set<std::uint8_t>> m_confirmed;
    std::set<std::int64_t> m_any_value; // with faults: offsets confirmed with a text not seen
    bool m_unknown = false;
    bool m_early = false;
    bool m_ended = false;
    bool m_trace = std::getenv("EDITOR_FUZZ_TRACE") != nullptr; // each key and rest on standard error
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Session(Input{data, size}).run();
    return 0;
}
