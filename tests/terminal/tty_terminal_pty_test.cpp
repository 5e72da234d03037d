// TtyTerminal in a real pseudo-terminal, seen through libvterm: what is shown, what keys arrive,
// and what is left behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

#include "latin1_locale.hpp"
#include "pty_session.hpp"
#include "runtime/terminal/cp850.hpp"
#include "runtime/terminal/tty_signals.hpp"
#include "runtime/terminal/tty_terminal.hpp"
#include "vectors.hpp"

namespace zarviko {
namespace {

using test::PtyOptions;
using test::PtySession;

constexpr VTermKey function_key(int n) { return static_cast<VTermKey>(VTERM_KEY_FUNCTION_0 + n); }

const test::KeyVectors& key_vectors() {
    static const auto v = test::load_key_vectors(ZARVIKO_VECTORS_DIR "/terminal-keys.tsv");
    return v;
}

std::unique_ptr<PtySession> start_probe(const std::vector<std::string>& args, PtyOptions options = {}) {
    return std::make_unique<PtySession>(TERMINAL_PROBE, args, options);
}

// The compiled entries copied into the tests' data: the tests that name them need no ncurses-term.
std::string data_terminfo() { return std::string(ZARVIKO_VECTORS_DIR) + "/terminfo"; }

PtyOptions on_data_entry(const std::string& term) {
    PtyOptions options;
    options.term = term;
    options.env = {"TERMINFO=" + data_terminfo()};
    return options;
}

std::string describe_exit(std::optional<int> status) {
    if (!status) return "still running";
    if (WIFEXITED(*status)) return "exit " + std::to_string(WEXITSTATUS(*status));
    if (WIFSIGNALED(*status)) return "signal " + std::to_string(WTERMSIG(*status));
    return "status " + std::to_string(*status);
}

// Every byte outside escape sequences decodes as UTF-8 to a printable character or to one of the
// controls the writer moves the cursor and switches character sets with. The first offending byte's
// offset, or nothing.
std::optional<std::size_t> stray_control(const std::string& out) {
    std::size_t i = 0;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(out[k]); };
    while (i < out.size()) {
        const unsigned char c = byte(i);
        if (c == 0x1b) {
            if (i + 1 >= out.size()) return i;
            const unsigned char n = byte(i + 1);
            i += 2;
            if (n == '[') { // CSI: parameters and intermediates, then a final byte
                while (i < out.size() && byte(i) >= 0x20 && byte(i) <= 0x3f) ++i;
                if (i >= out.size() || byte(i) < 0x40 || byte(i) > 0x7e) return i;
                ++i;
            } else if (n == ']' || n == 'P') { // strings: ended by BEL or ST
                while (i < out.size() && byte(i) != 0x07 &&
                       !(byte(i) == 0x1b && i + 1 < out.size() && out[i + 1] == '\\'))
                    ++i;
                i += i < out.size() && byte(i) == 0x07 ? 1 : 2;
            } else if (n >= 0x20 && n <= 0x2f) { // ESC ( B and the like
                while (i < out.size() && byte(i) >= 0x20 && byte(i) <= 0x2f) ++i;
                ++i;
            }
            continue;
        }
        if (c < 0x20) {
            if (c != '\r' && c != '\n' && c != '\b' && c != '\a' && c != '\t' && c != 0x0e && c != 0x0f)
                return i;
            ++i;
            continue;
        }
        if (c == 0x7f) return i;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // A UTF-8 character: well formed, and no C1 control.
        const int need = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc2 ? 1 : -1;
        if (need < 0 || i + static_cast<std::size_t>(need) >= out.size() + 0) return i;
        std::uint32_t cp = c & (0x3f >> need);
        for (int k = 1; k <= need; ++k) {
            if ((byte(i + static_cast<std::size_t>(k)) & 0xc0) != 0x80) return i;
            cp = cp << 6 | (byte(i + static_cast<std::size_t>(k)) & 0x3f);
        }
        if (cp >= 0x80 && cp <= 0x9f) return i;
        i += static_cast<std::size_t>(need) + 1;
    }
    return std::nullopt;
}

TEST(TtyTerminalPty, EveryCodeShowsItsReferenceGlyphAndNoControlByteGoesOut) {
    auto p = start_probe({"glyphs"});
    ASSERT_TRUE(p->wait_for_row(19, "glyphs ready")) << p->screen_text();
    EXPECT_FALSE(p->cursor().visible);
    for (const auto& g : test::load_glyph_vectors(ZARVIKO_VECTORS_DIR "/cp850-glyphs.tsv"))
        EXPECT_EQ(static_cast<std::uint32_t>(p->cell_char(g.code / 16, g.code % 16)),
                  static_cast<std::uint32_t>(g.unicode))
            << "code " << g.code << " (" << g.name << ")";
    // Row 17 holds the bytes of a title-setting OSC sequence as cells: shown, never obeyed.
    EXPECT_EQ(p->row_text(17), "←]2;owned•");
    EXPECT_EQ(p->title(), "");
    const auto stray = stray_control(p->raw_output());
    EXPECT_FALSE(stray) << "at " << *stray << ": "
                        << test::printable(p->raw_output().substr(*stray > 20 ? *stray - 20 : 0, 40));
    p->signal(SIGTERM);
    EXPECT_EQ(describe_exit(p->wait_exit()), "exit 0");
    // The cursor was only hidden, its shape never changed: the exit sends no shape either.
    EXPECT_EQ(p->raw_output().find(" q"), std::string::npos);
}

// The code page's glyphs that a locale without them shows through xterm's line-drawing set, as the
// terminal shows them: the double lines as the single ones of the same shape.
const std::map<int, char32_t>& line_drawn_on_xterm() {
    static const std::map<int, char32_t> drawn = {
        {0xB3, U'│'}, {0xBA, U'│'}, {0xC4, U'─'}, {0xCD, U'─'}, {0xB4, U'┤'}, {0xB9, U'┤'}, {0xBF, U'┐'},
        {0xBB, U'┐'}, {0xC0, U'└'}, {0xC8, U'└'}, {0xC1, U'┴'}, {0xCA, U'┴'}, {0xC2, U'┬'}, {0xCB, U'┬'},
        {0xC3, U'├'}, {0xCC, U'├'}, {0xC5, U'┼'}, {0xCE, U'┼'}, {0xD9, U'┘'}, {0xBC, U'┘'}, {0xDA, U'┌'},
        {0xC9, U'┌'}, {0xB1, U'▒'}, {0xF8, U'°'}, {0xF1, U'±'}, {0xFA, U'·'}, {0x9C, U'£'},
    };
    return drawn;
}

// A cursor that cannot be hidden (vt100 has no civis) stands on the bottom right cell, not inside the
// data where the last write ended.
TEST(TtyTerminalPty, ACursorThatCannotBeHiddenIsParkedAndItsShapeLeftAlone) {
    PtyOptions options;
    options.term = "vt100";
    auto p = start_probe({"glyphs"}, options);
    ASSERT_TRUE(p->wait_for([&] { return p->row_text(19) == "glyphs ready" && p->cursor().row == 24; }))
        << p->screen_text();
    EXPECT_EQ(p->cursor().col, 79);
    p->signal(SIGTERM);
    EXPECT_EQ(describe_exit(p->wait_exit()), "exit 0");
}

// The full block, which xterm's line-drawing set lacks: a blank in reverse video, and only it.
constexpr int full_block = 0xDB;

TEST(TtyTerminalPty, WithoutAUtf8LocaleLinesComeFromTheLineDrawingSetTheRestAsciiOrQuestionMarks) {
    PtyOptions options;
    options.lang = "C";
    auto p = start_probe({"glyphs"}, options);
    ASSERT_TRUE(p->wait_for_row(19, "glyphs ready")) << p->screen_text();
    const auto& drawn = line_drawn_on_xterm();
    for (int code = 0; code < 256; ++code) {
        const char32_t shown = p->cell_char(code / 16, code % 16);
        const auto line = drawn.find(code);
        const char32_t want = code >= 32 && code < 127 ? static_cast<char32_t>(code)
                              : code == 0              ? U' '
                              : code == full_block     ? U' '
                              : line != drawn.end()    ? line->second
                                                       : U'?';
        EXPECT_EQ(static_cast<std::uint32_t>(shown), static_cast<std::uint32_t>(want)) << "code " << code;
        EXPECT_EQ(p->reverse(code / 16, code % 16), code == full_block) << "code " << code;
    }
    EXPECT_FALSE(stray_control(p->raw_output()));
    // The set is left at every glyph: the text after a line is plain again.
    EXPECT_EQ(p->row_text(19), "glyphs ready");
}

TEST(TtyTerminalPty, InALatin1LocaleEveryGlyphTheEncodingHasIsShown) {
    const test::Latin1Locale locale;
    const auto& folder = locale.folder;
    if (!folder) GTEST_SKIP() << "localedef cannot build pt_BR.ISO-8859-1 here (no localedef or no sources)";
    PtyOptions options;
    options.lang = "pt_BR.ISO-8859-1";
    options.env = {"LOCPATH=" + *folder};
    options.latin1 = true;
    auto p = start_probe({"glyphs"}, options);
    ASSERT_TRUE(p->wait_for_row(19, "glyphs ready")) << p->screen_text();
    int latin1_letters = 0;
    for (int code = 0; code < 256; ++code) {
        const char32_t glyph = cp850_glyph(static_cast<std::uint8_t>(code));
        // ISO 8859-1 holds U+0000 to U+00FF; U+0080 to U+009F are controls, never a glyph.
        const bool in_latin1 = glyph < 0x7F || (glyph >= 0xA0 && glyph <= 0xFF);
        const auto line = line_drawn_on_xterm().find(code);
        const char32_t want = in_latin1                             ? glyph
                              : code == full_block                  ? U' '
                              : line != line_drawn_on_xterm().end() ? line->second
                                                                    : U'?';
        if (in_latin1 && glyph >= 0xA0) ++latin1_letters;
        EXPECT_EQ(static_cast<std::uint32_t>(p->cell_char(code / 16, code % 16)),
                  static_cast<std::uint32_t>(want))
            << "code " << code;
        EXPECT_EQ(p->reverse(code / 16, code % 16), code == full_block) << "code " << code;
    }
    EXPECT_GT(latin1_letters, 90); // most of the code page's letters: é, Ç, ß, ...
    // No byte goes out as a C1 control of that encoding.
    for (const char c : p->raw_output()) {
        const auto b = static_cast<unsigned char>(c);
        ASSERT_FALSE(b >= 0x80 && b <= 0x9F) << "byte " << static_cast<int>(b);
    }
}

// Under the C locale on the consoles' entries: cons25's set has no switch, its bytes go out as they are
// (the emulator reads them as Latin-1 here); ansi's has one. Neither sends the control bytes their acsc
// maps the arrows to (\020 \021 \030 \031), nor ansi's C1 byte for the pound sign: each of those is a
// '?' in its own cell, and no cell after it moves.
TEST(TtyTerminalPty, OnConsoleEntriesTheSetGoesOutWithoutItsControlBytes) {
    const struct {
        const char* term;
        int code;
        char32_t shown;
    } cases[] = {
        {"cons25", 0xC4, U'\u00C4'}, {"cons25", 0xDB, U'\u00DB'}, {"cons25", 0xB3, U'\u00B3'},
        {"cons25", 0x18, U'?'},      {"cons25", 0x19, U'?'},      {"cons25", 0x1A, U'?'},
        {"cons25", 0x9C, U'?'},      {"ansi", 0xC4, U'\u00C4'},   {"ansi", 0xDB, U'\u00DB'},
        {"ansi", 0x10, U'?'},        {"ansi", 0x1A, U'?'},        {"ansi", 0x1B, U'?'},
        {"ansi", 0x18, U'?'},        {"ansi", 0x9C, U'?'},        {"ansi", 'A', U'A'},
    };
    for (const char* term : {"cons25", "ansi"}) {
        SCOPED_TRACE(term);
        auto options = on_data_entry(term);
        options.lang = "C";
        options.latin1 = true;
        auto p = start_probe({"glyphs"}, options);
        ASSERT_TRUE(p->wait_for_row(19, "glyphs ready")) << p->screen_text();
        for (const auto& c : cases) {
            if (c.term != std::string_view(term)) continue;
            EXPECT_EQ(static_cast<std::uint32_t>(p->cell_char(c.code / 16, c.code % 16)),
                      static_cast<std::uint32_t>(c.shown))
                << "code " << c.code;
        }
        // Every row of the grid ends where it should: its last code's cell, then nothing.
        for (int row = 0; row < 16; ++row) {
            EXPECT_NE(p->cell_char(row, 15), U' ') << "row " << row;
            EXPECT_EQ(p->cell_char(row, 16), U' ') << "row " << row;
        }
        for (const char c : p->raw_output()) {
            const auto b = static_cast<unsigned char>(c);
            ASSERT_FALSE(b == 0x10 || b == 0x11 || b == 0x18 || b == 0x19 || (b >= 0x80 && b <= 0x9F))
                << "byte " << static_cast<int>(b);
        }
    }
}

// The full block where no set has one: vt100 (no colours) draws it as a reverse-video blank too.
TEST(TtyTerminalPty, WithoutABlockGlyphTheBlockIsAReverseVideoBlank) {
    PtyOptions options;
    options.term = "vt100";
    options.lang = "C";
    auto p = start_probe({"glyphs"}, options);
    ASSERT_TRUE(p->wait_for_row(19, "glyphs ready")) << p->screen_text();
    EXPECT_EQ(p->cell_char(full_block / 16, full_block % 16), U' ');
    EXPECT_TRUE(p->reverse(full_block / 16, full_block % 16));
    // Its neighbours, a line on either side, are not reversed: the pen goes back after it.
    EXPECT_EQ(p->cell_char(full_block / 16, full_block % 16 - 1), U'┌');
    EXPECT_FALSE(p->reverse(full_block / 16, full_block % 16 - 1));
    EXPECT_FALSE(p->reverse(full_block / 16, full_block % 16 + 1));
    EXPECT_EQ(p->row_text(19), "glyphs ready");
    EXPECT_FALSE(p->reverse(19, 0));
}

// The probe's keys mode: "begin <n>", "prev <event> last <event>", "end <n>" on rows 1-3.
class KeyProbe {
public:
    explicit KeyProbe(PtyOptions options = {}, bool mouse = false)
        : m_session(start_probe(mouse ? std::vector<std::string>{"keys", "--mouse"}
                                      : std::vector<std::string>{"keys"},
                                options)) {}
    PtySession& session() { return *m_session; }
    bool started() {
        return m_session->wait_for([&] { return m_session->row_text(0).rfind("keys ready", 0) == 0; });
    }
    bool unknown_terminal() {
        m_session->wait_exit();
        return m_session->raw_output().find("unknown terminal type") != std::string::npos;
    }
    // Sends the bytes, then a '.' as a marker, and gives the one event the bytes gave; or what went
    // wrong: "events: n" when they gave n events other than one.
    std::string event_of(std::string_view bytes) {
        m_session->send(bytes);
        return after_marker();
    }
    std::string event_of_key(VTermKey key, VTermModifier mod = VTERM_MOD_NONE) {
        m_session->send_key(key, mod);
        return after_marker();
    }
    // Waits for the next event alone.
    std::string next_event() {
        const long want = m_count + 1;
        if (!wait_count([&](long n) { return n == want; })) return "nothing shown: " + m_session->row_text(2);
        m_count = want;
        return field("last ");
    }

private:
    // The count of the events shown, once the rows show one whole update.
    std::optional<long> count() const {
        const std::string begin = m_session->row_text(1);
        const std::string end = m_session->row_text(3);
        if (begin.rfind("begin ", 0) != 0 || end != "end " + begin.substr(6)) return std::nullopt;
        return std::stol(begin.substr(6));
    }
    std::string field(const std::string& name) const {
        const std::string row = m_session->row_text(2);
        const auto at = row.find(" last ");
        if (at == std::string::npos) return "";
        return name == "prev " ? row.substr(5, at - 5) : row.substr(at + 6);
    }
    bool wait_count(const std::function<bool(long)>& ok) {
        return m_session->wait_for([&] {
            const auto n = count();
            return n && ok(*n);
        });
    }
    std::string after_marker() {
        m_session->send(".");
        const long before = m_count;
        if (!wait_count([&](long n) { return n > before && field("last ") == "key 46"; }))
            return "no marker: " + m_session->screen_text();
        m_count = *count();
        if (m_count != before + 2) return "events: " + std::to_string(m_count - before - 1);
        return field("prev ");
    }
    std::unique_ptr<PtySession> m_session;
    long m_count = 0;
};

std::string key_text(int code) { return "key " + std::to_string(code); }

int expected_code(const test::KeyVector& k) {
    if (k.code) return *k.code;
    return k.key == "F1" ? 28 : 0;
}

class KeysOfTerminal : public ::testing::TestWithParam<std::string> {};

TEST_P(KeysOfTerminal, EverySequenceGivesItsKeyInNormalAndApplicationForm) {
    const std::string& terminal = GetParam();
    const auto& table = key_vectors();
    PtyOptions options;
    options.term = terminal;
    KeyProbe probe(options);
    if (!probe.started()) {
        if (probe.unknown_terminal()) GTEST_SKIP() << "no terminfo entry for " << terminal;
        FAIL() << probe.session().screen_text();
    }
    for (const auto& k : table.keys) {
        const auto it = k.sequences.find(terminal);
        if (it == k.sequences.end()) continue;
        const std::string& bytes = it->second;
        EXPECT_EQ(probe.event_of(bytes), key_text(expected_code(k)))
            << k.key << " " << test::printable(bytes);
        // The other cursor-key form: ESC O x for ESC [ x and back.
        if (bytes.size() == 3 && bytes[0] == '\x1b' && (bytes[1] == '[' || bytes[1] == 'O') &&
            std::string_view("ABCDHF").find(bytes[2]) != std::string_view::npos) {
            const std::string other = std::string("\x1b") + (bytes[1] == '[' ? 'O' : '[') + bytes[2];
            EXPECT_EQ(probe.event_of(other), key_text(expected_code(k)))
                << k.key << " " << test::printable(other);
        }
    }
}

std::vector<std::string> terminal_names() {
    return test::terminals_or_placeholder(ZARVIKO_VECTORS_DIR "/terminal-keys.tsv");
}

INSTANTIATE_TEST_SUITE_P(Vectors, KeysOfTerminal, ::testing::ValuesIn(terminal_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(TtyTerminalPty, KeysAsTheEmulatorSendsThemInBothCursorModes) {
    KeyProbe probe;
    ASSERT_TRUE(probe.started()) << probe.session().screen_text();
    const struct {
        VTermKey key;
        VTermModifier mod;
        int code;
    } keys[] = {
        {VTERM_KEY_UP, VTERM_MOD_NONE, 5},      {VTERM_KEY_DOWN, VTERM_MOD_NONE, 24},
        {VTERM_KEY_LEFT, VTERM_MOD_NONE, 19},   {VTERM_KEY_RIGHT, VTERM_MOD_NONE, 4},
        {VTERM_KEY_HOME, VTERM_MOD_NONE, 1},    {VTERM_KEY_END, VTERM_MOD_NONE, 6},
        {VTERM_KEY_PAGEUP, VTERM_MOD_NONE, 18}, {VTERM_KEY_PAGEDOWN, VTERM_MOD_NONE, 3},
        {VTERM_KEY_INS, VTERM_MOD_NONE, 22},    {VTERM_KEY_DEL, VTERM_MOD_NONE, 7},
        {VTERM_KEY_LEFT, VTERM_MOD_CTRL, 26},   {VTERM_KEY_RIGHT, VTERM_MOD_CTRL, 2},
        {VTERM_KEY_HOME, VTERM_MOD_CTRL, 29},   {VTERM_KEY_END, VTERM_MOD_CTRL, 23},
        {VTERM_KEY_PAGEUP, VTERM_MOD_CTRL, 31}, {VTERM_KEY_PAGEDOWN, VTERM_MOD_CTRL, 30},
        {VTERM_KEY_TAB, VTERM_MOD_NONE, 9},     {VTERM_KEY_TAB, VTERM_MOD_SHIFT, 271},
        {VTERM_KEY_ENTER, VTERM_MOD_NONE, 13},  {VTERM_KEY_BACKSPACE, VTERM_MOD_NONE, 8},
        {function_key(1), VTERM_MOD_NONE, 28},  {function_key(2), VTERM_MOD_NONE, -1},
        {function_key(10), VTERM_MOD_NONE, -9}, {function_key(12), VTERM_MOD_NONE, -41},
    };
    for (const bool application : {false, true}) {
        probe.session().set_application_cursor_keys(application);
        for (const auto& k : keys)
            EXPECT_EQ(probe.event_of_key(k.key, k.mod), key_text(k.code))
                << "key " << k.key << " mod " << k.mod << (application ? " application" : " normal");
    }
}

TEST(TtyTerminalPty, ControlKeysEscAndCharacters) {
    KeyProbe probe;
    ASSERT_TRUE(probe.started()) << probe.session().screen_text();
    // The probe asks for an underline cursor; its shape goes out after the screen.
    EXPECT_TRUE(probe.session().wait_for([&] {
        const auto c = probe.session().cursor();
        return c.visible && c.shape == VTERM_PROP_CURSORSHAPE_UNDERLINE && c.row == 5 && c.col == 0;
    }));
    // Esc alone, told from a sequence by the delay.
    probe.session().send("\x1b");
    EXPECT_EQ(probe.next_event(), key_text(27));
    const struct {
        std::string bytes;
        int code;
    } cases[] = {
        {"ã", 198},   {"Ç", 128},  {"█", 219},    {"\x03", 3}, {"\x13", 19},      {"\x11", 17},
        {"\x1a", 26}, {"\x7f", 8}, {"\x08", 127}, {"\r", 13},  {"\x1b[23~", -40}, {"a", 97},
    };
    for (const auto& c : cases)
        EXPECT_EQ(probe.event_of(c.bytes), key_text(c.code)) << test::printable(c.bytes);
    // Ctrl+C, Ctrl+Z, Ctrl+\ neither ended nor stopped it; Ctrl+S did not stop its output (the markers
    // above were shown after it).
    EXPECT_TRUE(probe.session().running());
    // Nothing of these reaches the program as characters.
    // Nor an escape sequence the terminal's entry does not name (ESC x: Alt+x, or vt52's keys elsewhere).
    const std::string esc_x = "\x1bx", esc_c = "\x1b"
                                               "C";
    for (const std::string& bytes : {std::string("€"), std::string("\x1b[1;5A"), std::string("\x1b]0;x\x07"),
                                    std::string("\x1c"), std::string("\x1b[?1;2c"), esc_x, esc_c})
        EXPECT_EQ(probe.event_of(bytes), "events: 0") << test::printable(bytes);
    // Esc with a control key right behind it gives both.
    EXPECT_EQ(probe.event_of("\x1b\r"), "events: 2");
}

TEST(TtyTerminalPty, MouseReportsArriveAsMouseEvents) {
    KeyProbe probe({}, true);
    ASSERT_TRUE(probe.started()) << probe.session().screen_text();
    ASSERT_EQ(probe.session().row_text(0), "keys ready 25x80 mouse on");
    EXPECT_NE(probe.session().mouse_mode(), VTERM_PROP_MOUSE_NONE);
    auto& s = probe.session();
    s.mouse_move(4, 9);
    s.mouse_button(1, true);
    EXPECT_EQ(probe.next_event(), "mouse 1 4 9");
    s.mouse_button(3, true);
    EXPECT_EQ(probe.next_event(), "mouse 3 4 9");
    s.mouse_button(1, false);
    EXPECT_EQ(probe.next_event(), "mouse 2 4 9");
    s.mouse_move(20, 70);
    EXPECT_EQ(probe.next_event(), "mouse 2 20 70");
    s.mouse_button(3, false);
    EXPECT_EQ(probe.next_event(), "mouse 0 20 70");
}

TEST(TtyTerminalPty, NoMouseWhereTheTerminalHasNone) {
    PtyOptions options;
    options.term = "vt220";
    KeyProbe probe(options, true);
    ASSERT_TRUE(probe.started()) << probe.session().screen_text();
    EXPECT_EQ(probe.session().row_text(0), "keys ready 25x80 mouse off");
    EXPECT_EQ(probe.session().mouse_mode(), VTERM_PROP_MOUSE_NONE);
}

// PC colour bits (1 blue, 2 green, 4 red) of a colour as libvterm's palette shows it.
int pc_bits(const test::CellColour& c) {
    return (c.blue > 150 ? 1 : 0) | (c.green > 150 ? 2 : 0) | (c.red > 150 ? 4 : 0);
}

void expect_colours(PtySession& p, bool sixteen) {
    for (int bg = 0; bg < 16; ++bg)
        for (int fg = 0; fg < 16; ++fg) {
            SCOPED_TRACE("foreground " + std::to_string(fg) + " on background " + std::to_string(bg));
            const auto f = p.foreground(bg, fg);
            const auto b = p.background(bg, fg);
            if (fg == 7 && bg == 0) {
                // The PC's own pair is the terminal's own colours.
                EXPECT_TRUE(f.is_default);
                EXPECT_TRUE(b.is_default);
                continue;
            }
            ASSERT_GE(f.index, 0);
            ASSERT_GE(b.index, 0);
            EXPECT_EQ(pc_bits(f), fg & 7);
            EXPECT_EQ(pc_bits(b), bg & 7);
            if (sixteen) {
                EXPECT_EQ(f.index >= 8, (fg & 8) != 0);
                EXPECT_EQ(b.index >= 8, (bg & 8) != 0);
                EXPECT_FALSE(p.bold(bg, fg));
            } else {
                EXPECT_LT(f.index, 8);
                EXPECT_LT(b.index, 8);
                EXPECT_EQ(p.bold(bg, fg), (fg & 8) != 0);
            }
        }
}

TEST(TtyTerminalPty, ColoursOnA256ColourTerminal) {
    auto p = start_probe({"colours"});
    ASSERT_TRUE(p->wait_for([&] { return p->row_text(21).rfind("colours ready", 0) == 0; }))
        << p->screen_text();
    EXPECT_EQ(p->row_text(21), "colours ready 256");
    expect_colours(*p, true);
    // w+/b, n/w, w/n
    EXPECT_EQ(p->foreground(17, 0).index, 15);
    EXPECT_EQ(p->background(17, 0).index, 4);
    EXPECT_EQ(p->foreground(18, 0).index, 0);
    EXPECT_EQ(p->background(18, 0).index, 7);
    EXPECT_TRUE(p->foreground(19, 0).is_default);
    EXPECT_TRUE(p->background(19, 0).is_default);
}

TEST(TtyTerminalPty, ColoursOnAnEightColourTerminal) {
    PtyOptions options;
    options.term = "xterm";
    auto p = start_probe({"colours"}, options);
    ASSERT_TRUE(p->wait_for([&] { return p->row_text(21).rfind("colours ready", 0) == 0; }))
        << p->screen_text();
    EXPECT_EQ(p->row_text(21), "colours ready 8");
    expect_colours(*p, false);
    EXPECT_EQ(p->foreground(17, 0).index, 7); // bright white: white in bold
    EXPECT_TRUE(p->bold(17, 0));
    EXPECT_EQ(p->background(17, 0).index, 4);
    EXPECT_EQ(p->foreground(18, 0).index, 0);
    EXPECT_EQ(p->background(18, 0).index, 7);
    EXPECT_FALSE(p->bold(18, 0));
    EXPECT_TRUE(p->foreground(19, 0).is_default);
    EXPECT_TRUE(p->background(19, 0).is_default);
    EXPECT_FALSE(p->bold(19, 0));
}

// Each colour's red, green and blue within a step of the colour graphics adapter's.
bool near_cga(const test::CellColour& c, int pc_colour) {
    static constexpr std::uint32_t cga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                              0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                              0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    const std::uint32_t want = cga[pc_colour];
    const int got[3] = {c.red, c.green, c.blue};
    for (int i = 0; i < 3; ++i) {
        const int w = static_cast<int>((want >> (16 - 8 * i)) & 255);
        if (got[i] - w > 1 || w - got[i] > 1) return false;
    }
    return true;
}

// vte-direct (colors#0x1000000, setaf taking 0-7 as palette colours): every colour as its RGB, bright ones
// without bold; the PC's own pair stays the terminal's own colours.
TEST(TtyTerminalPty, ColoursOnADirectColourTerminal) {
    auto p = start_probe({"colours"}, on_data_entry("vte-direct"));
    ASSERT_TRUE(p->wait_for([&] { return p->row_text(21).rfind("colours ready", 0) == 0; }))
        << p->screen_text();
    EXPECT_EQ(p->row_text(21), "colours ready 16777216");
    for (int bg = 0; bg < 16; ++bg)
        for (int fg = 0; fg < 16; ++fg) {
            SCOPED_TRACE("foreground " + std::to_string(fg) + " on background " + std::to_string(bg));
            const auto f = p->foreground(bg, fg);
            const auto b = p->background(bg, fg);
            if (fg == 7 && bg == 0) {
                EXPECT_TRUE(f.is_default);
                EXPECT_TRUE(b.is_default);
                continue;
            }
            EXPECT_EQ(f.index, -1); // no palette colour
            EXPECT_EQ(b.index, -1);
            EXPECT_TRUE(near_cga(f, fg)) << int(f.red) << " " << int(f.green) << " " << int(f.blue);
            EXPECT_TRUE(near_cga(b, bg)) << int(b.red) << " " << int(b.green) << " " << int(b.blue);
            EXPECT_FALSE(p->bold(bg, fg));
        }
    // Bright white on blue, the rows' pair, is readable: 0xFFFFFF on 0x0000AA.
    EXPECT_EQ(p->foreground(17, 0), (test::CellColour{false, -1, 255, 255, 255}));
    EXPECT_EQ(p->background(17, 0), (test::CellColour{false, -1, 0, 0, 170}));
}

TEST(TtyTerminalPty, WithoutColoursTheCursorCellStillStandsOut) {
    PtyOptions options;
    options.term = "vt220";
    auto p = start_probe({"colours"}, options);
    ASSERT_TRUE(p->wait_for_row(21, "colours ready 0")) << p->screen_text();
    EXPECT_TRUE(p->bold(17, 0)); // w+/b
    EXPECT_FALSE(p->reverse(17, 0));
    EXPECT_TRUE(p->reverse(18, 0));  // n/w
    EXPECT_FALSE(p->reverse(19, 0)); // w/n
    EXPECT_FALSE(p->bold(19, 0));
}

// A 0 x 0 tty on TERM=linux (no lines#/cols#) is taken for 24 x 80, and all of it is drawn; with LINES and
// COLUMNS set, for their size. The tty is made so at its start, or by `stty rows 0 cols 0` in a shell that
// then runs the program.
TEST(TtyTerminalPty, OnATtyOfSizeZeroTheWholeScreenIsDrawn) {
    const struct {
        bool by_stty;
        std::vector<std::string> env;
        int rows;
    } cases[] = {
        {false, {}, 24},
        {true, {}, 24},
        {true, {"LINES=25", "COLUMNS=80"}, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.by_stty ? "stty" : "opened so") + (c.env.empty() ? "" : ", LINES=25"));
        PtyOptions options;
        options.term = "linux";
        options.env = c.env;
        if (!c.by_stty) options.tty_size = std::pair{0, 0};
        const std::string command = std::string("stty rows 0 cols 0 && exec ") + TERMINAL_PROBE + " size";
        auto p = c.by_stty ? std::make_unique<PtySession>("/bin/sh", std::vector<std::string>{"-c", command},
                                                          options)
                           : start_probe({"size"}, options);
        const int last = c.rows - 1;
        ASSERT_TRUE(p->wait_for([&] { return p->row_text(last).rfind("end 0", 0) == 0; }))
            << p->screen_text();
        EXPECT_EQ(p->row_text(0), "size " + std::to_string(c.rows) + "x80 resizes 0 ready");
        for (int row = 1; row < last; ++row) {
            std::string want;
            for (int col = 0; col < 80; ++col) want.push_back(static_cast<char>('a' + (row + col) % 26));
            EXPECT_EQ(p->row_text(row), want) << row;
        }
        p->signal(SIGTERM);
        EXPECT_EQ(describe_exit(p->wait_exit()), "exit 0");
    }
}

std::string pattern_row(int row, int width) {
    std::string s;
    for (int col = 0; col < width; ++col) s.push_back(static_cast<char>('a' + (row + col) % 26));
    return s;
}

// Waits for the size probe's whole screen after its n-th resize: row 0 and the last row it draws.
bool size_probe_ready(PtySession& p, int rows, int cols, int resizes) {
    const std::string head = "size " + std::to_string(rows) + "x" + std::to_string(cols) + " resizes " +
                             std::to_string(resizes) + " ready";
    const int last = std::min(rows, 25) - 1;
    const std::string end = "end " + std::to_string(resizes);
    const std::string last_row = end + pattern_row(last, std::min(cols, 80)).substr(end.size());
    return p.wait_for([&] {
        return p.row_text(0) == head.substr(0, static_cast<std::size_t>(cols)) &&
               p.row_text(last) == last_row;
    });
}

void expect_pattern(PtySession& p, int rows, int cols) {
    const int shown_rows = std::min(rows, 25), shown_cols = std::min(cols, 80);
    for (int row = 1; row < shown_rows - 1; ++row)
        EXPECT_EQ(p.row_text(row), pattern_row(row, shown_cols)) << row;
    for (int row = shown_rows; row < rows; ++row) EXPECT_EQ(p.row_text(row), "") << row;
}

TEST(TtyTerminalPty, ASmallerTerminalShowsWhatFitsALargerOneTheTopLeft) {
    for (const auto& [rows, cols] : {std::pair{20, 40}, std::pair{30, 100}, std::pair{25, 80}}) {
        SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols));
        PtyOptions options;
        options.rows = rows;
        options.cols = cols;
        auto p = start_probe({"size"}, options);
        ASSERT_TRUE(size_probe_ready(*p, rows, cols, 0)) << p->screen_text();
        expect_pattern(*p, rows, cols);
        // The cursor's cell, 24/79, is shown only where it exists.
        const bool fits = rows >= 25 && cols >= 80;
        EXPECT_EQ(p->cursor().visible, fits);
        if (fits) {
            EXPECT_EQ(p->cursor().row, 24);
            EXPECT_EQ(p->cursor().col, 79);
        }
    }
}

TEST(TtyTerminalPty, AResizeIsReportedAndTheScreenRedrawn) {
    auto p = start_probe({"size"});
    ASSERT_TRUE(size_probe_ready(*p, 25, 80, 0)) << p->screen_text();
    p->resize(30, 100);
    ASSERT_TRUE(size_probe_ready(*p, 30, 100, 1)) << p->screen_text();
    expect_pattern(*p, 30, 100);
    p->resize(12, 50);
    ASSERT_TRUE(size_probe_ready(*p, 12, 50, 2)) << p->screen_text();
    expect_pattern(*p, 12, 50);
    p->resize(25, 80);
    ASSERT_TRUE(size_probe_ready(*p, 25, 80, 3)) << p->screen_text();
    expect_pattern(*p, 25, 80);
    p->signal(SIGTERM);
    EXPECT_EQ(describe_exit(p->wait_exit()), "exit 0");
}

// The flags a cooked terminal has and the probe takes away.
constexpr tcflag_t cooked_local = ECHO | ICANON | ISIG | IEXTEN;
constexpr tcflag_t cooked_input = ICRNL | IXON;

struct Ending {
    const char* name;
    char key;   // typed, or 0
    int signal; // sent, or 0
    const char* status;
};

void check_restore(const Ending& how) {
    SCOPED_TRACE(how.name);
    // Under the sanitizer build the faults take their default course too, not the sanitizer's report.
    PtyOptions options;
    options.env = {
        "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0:handle_sigill=0:"
        "handle_sigtrap=0"};
    auto p = start_probe({"restore"}, options);
    // While it runs: the alternate screen, raw modes, mouse reporting, a block cursor at 5/5 (the
    // shape goes out after the rest, so it is waited for too).
    ASSERT_TRUE(p->wait_for([&] {
        const auto c = p->cursor();
        return p->row_text(1) == "bright white on blue" && c.row == 5 && c.col == 5 && c.visible &&
               c.shape == VTERM_PROP_CURSORSHAPE_BLOCK && !c.blink;
    })) << p->screen_text();
    EXPECT_EQ(p->row_text(0), "restore ready mouse on");
    EXPECT_TRUE(p->alternate_screen());
    EXPECT_NE(p->mouse_mode(), VTERM_PROP_MOUSE_NONE);
    EXPECT_EQ(p->tty_modes().c_lflag & cooked_local, 0u);
    EXPECT_EQ(p->tty_modes().c_iflag & cooked_input, 0u);

    if (how.key) p->send(std::string(1, how.key));
    if (how.signal) p->signal(how.signal);
    EXPECT_EQ(describe_exit(p->wait_exit()), how.status);

    EXPECT_FALSE(p->alternate_screen());
    EXPECT_EQ(p->row_text(0), "text before the probe") << p->screen_text();
    EXPECT_EQ(p->mouse_mode(), VTERM_PROP_MOUSE_NONE);
    EXPECT_TRUE(p->cursor().visible);
    // DECSCUSR 0: the shape the user set the terminal to (libvterm's: a blinking block), not a steady one.
    EXPECT_EQ(p->cursor().shape, VTERM_PROP_CURSORSHAPE_BLOCK);
    EXPECT_TRUE(p->cursor().blink);
    EXPECT_TRUE(p->pen_is_plain());
    EXPECT_EQ(p->tty_modes().c_lflag & cooked_local, cooked_local);
    EXPECT_EQ(p->tty_modes().c_iflag & cooked_input, cooked_input);
}

// An entry whose pen reset and exit from the alternate screen are long: the give-back goes out whole, its
// last bytes (those that leave the alternate screen) included.
TEST(TtyTerminalPty, ALongGiveBackArrivesWhole) {
    PtyOptions options;
    options.term = "zarviko-long-exit";
    options.env = {"TERMINFO=" ZARVIKO_VECTORS_DIR "/terminfo"};
    for (const auto& [key, signal, status] :
         {std::tuple{'q', 0, std::string("exit 0")},
          std::tuple{'\0', SIGUSR1, "signal " + std::to_string(SIGUSR1)}}) {
        SCOPED_TRACE(status);
        auto p = start_probe({"restore"}, options);
        ASSERT_TRUE(p->wait_for_row(1, "bright white on blue")) << p->screen_text();
        ASSERT_TRUE(p->alternate_screen());
        if (key) p->send(std::string(1, key));
        if (signal) p->signal(signal);
        EXPECT_EQ(describe_exit(p->wait_exit()), status);
        EXPECT_FALSE(p->alternate_screen());
        EXPECT_EQ(p->row_text(0), "text before the probe") << p->screen_text();
        EXPECT_TRUE(p->cursor().visible);
        EXPECT_TRUE(p->pen_is_plain());
        EXPECT_EQ(p->tty_modes().c_lflag & cooked_local, cooked_local);
    }
}

// Whether the bytes hold a DECSCUSR sequence (ESC [ n SP q), the cursor's shape.
bool sets_cursor_shape(const std::string& out) {
    for (auto at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
        std::size_t i = at + 2;
        while (i < out.size() && out[i] >= '0' && out[i] <= '9') ++i;
        if (out.compare(i, 2, " q") == 0) return true;
    }
    return false;
}

// Only what the entry describes and what the run switched on: xterm-mono has no Ss, so no cursor shape
// goes out at the start or the exit though a block is asked for; a run that never switched the mouse
// reports on sends no mouse-off, whether it ends by a key or a signal; one that did, sends it.
TEST(TtyTerminalPty, TheCursorShapeOnlyWithSsAndTheMouseOffOnlyAfterTheMouseOn) {
    const struct {
        const char* term;
        const char* mode; // size: a block cursor, no mouse; restore: the mouse on
        char key;         // ends it, or 0 for SIGTERM
        bool shape, mouse_off;
    } cases[] = {
        {"xterm-mono", "size", 0, false, false},      {"xterm-mono", "restore", 'q', false, true},
        {"xterm-256color", "size", 0, true, false},   {"xterm-256color", "restore", 'q', true, true},
        {"xterm-256color", "restore", 0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + c.mode + (c.key ? " key" : " SIGTERM"));
        auto p = start_probe({c.mode}, on_data_entry(c.term));
        const bool ready = c.mode == std::string_view("size") ? size_probe_ready(*p, 25, 80, 0)
                                                              : p->wait_for_row(1, "bright white on blue");
        ASSERT_TRUE(ready) << p->screen_text();
        if (c.key)
            p->send(std::string(1, c.key));
        else
            p->signal(SIGTERM);
        ASSERT_EQ(describe_exit(p->wait_exit()), "exit 0");
        const std::string& out = p->raw_output();
        EXPECT_EQ(sets_cursor_shape(out), c.shape) << test::printable(out.substr(out.size() - 120));
        const auto on = out.find("\x1b[?1000h");
        const auto off = out.find("\x1b[?1000l");
        const bool any_off = off != std::string::npos || out.find("\x1b[?1002l") != std::string::npos ||
                             out.find("\x1b[?1006l") != std::string::npos;
        EXPECT_EQ(on != std::string::npos, c.mouse_off);
        EXPECT_EQ(any_off, c.mouse_off);
        if (c.mouse_off && on != std::string::npos) {
            EXPECT_GT(off, on);
        }
        EXPECT_EQ(p->mouse_mode(), VTERM_PROP_MOUSE_NONE);
    }
}

// No core file is written while it lives (SIGQUIT would leave one where they are enabled).
struct NoCoreFiles {
    struct rlimit saved {};
    NoCoreFiles() {
        ::getrlimit(RLIMIT_CORE, &saved);
        struct rlimit none = saved;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_CORE, &none);
    }
    ~NoCoreFiles() { ::setrlimit(RLIMIT_CORE, &saved); }
};

std::string signal_status(int sig) { return "signal " + std::to_string(sig); }

TEST(TtyTerminalPty, TheTerminalIsRestoredOnEveryWayOut) {
    const NoCoreFiles no_core;
    const std::vector<Ending> endings = {
        {"normal end", 'q', 0, "exit 0"},
        {"SIGTERM", 0, SIGTERM, "exit 0"},
        {"SIGHUP", 0, SIGHUP, "exit 0"},
        {"SIGINT", 0, SIGINT, "exit 0"},
    };
    for (const auto& how : endings) {
        check_restore(how);
        if (HasFatalFailure()) return;
    }
}

// Every signal whose default ends the program: the terminal is given back first, then the program ends
// by that very signal (a core dump where one is enabled). SIGXFSZ is not among them: the file layer
// ignores it and reports the failed write.
TEST(TtyTerminalPty, EverySignalThatEndsTheProgramGivesTheTerminalBackFirst) {
    const NoCoreFiles no_core;
    struct Named {
        const char* name;
        int sig;
    };
    const std::vector<Named> signals = {
        {"SIGQUIT", SIGQUIT},     {"SIGSEGV", SIGSEGV},     {"SIGBUS", SIGBUS},     {"SIGFPE", SIGFPE},
        {"SIGILL", SIGILL},       {"SIGTRAP", SIGTRAP},     {"SIGSYS", SIGSYS},     {"SIGABRT", SIGABRT},
        {"SIGPIPE", SIGPIPE},     {"SIGUSR1", SIGUSR1},     {"SIGUSR2", SIGUSR2},   {"SIGALRM", SIGALRM},
        {"SIGXCPU", SIGXCPU},     {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF},   {"SIGIO", SIGIO},
        {"SIGSTKFLT", SIGSTKFLT}, {"SIGPWR", SIGPWR},       {"SIGRTMIN", SIGRTMIN}, {"SIGRTMAX", SIGRTMAX},
    };
    for (const auto& s : signals) {
        const std::string status = signal_status(s.sig);
        check_restore({s.name, 0, s.sig, status.c_str()});
        if (HasFatalFailure()) return;
    }
}

// SIGTSTP from another program (Ctrl+Z is a key): the terminal is given back while the program is
// stopped, and taken again and drawn anew once it continues. The probe's process group has no parent in
// its session, so the kernel does not stop it here: it goes straight on, which is the half that can be
// seen (under a shell it stops until fg, as tried by hand).
TEST(TtyTerminalPty, AfterAStopTheTerminalIsTakenAgainAndRedrawn) {
    auto p = start_probe({"size"});
    ASSERT_TRUE(size_probe_ready(*p, 25, 80, 0)) << p->screen_text();
    p->signal(SIGTSTP);
    ASSERT_TRUE(size_probe_ready(*p, 25, 80, 1)) << p->screen_text();
    EXPECT_TRUE(p->alternate_screen());
    EXPECT_EQ(p->tty_modes().c_lflag & cooked_local, 0u);
    EXPECT_EQ(p->tty_modes().c_iflag & cooked_input, 0u);
    expect_pattern(*p, 25, 80);
    p->signal(SIGTERM);
    EXPECT_EQ(describe_exit(p->wait_exit()), "exit 0");
}

TEST(TtyTerminalPty, ASigquitIgnoredWhenTheProgramStartedStaysIgnored) {
    // As a shell starts a job in the background: the child inherits SIGQUIT ignored.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGQUIT, &ignore, &old);
    auto p = start_probe({"restore"});
    ::sigaction(SIGQUIT, &old, nullptr);
    ASSERT_TRUE(p->wait_for_row(1, "bright white on blue")) << p->screen_text();
    p->signal(SIGQUIT);
    p->send("b"); // still running: it rings and says so
    ASSERT_TRUE(p->wait_for_row(2, "rang")) << p->screen_text();
    EXPECT_TRUE(p->running());
    p->send("q");
    EXPECT_EQ(describe_exit(p->wait_exit()), "exit 0");
}

TEST(TtyTerminalPty, TheBellRings) {
    auto p = start_probe({"restore"});
    ASSERT_TRUE(p->wait_for_row(1, "bright white on blue")) << p->screen_text();
    EXPECT_EQ(p->bells(), 0);
    p->send("b");
    ASSERT_TRUE(p->wait_for_row(2, "rang")) << p->screen_text();
    EXPECT_EQ(p->bells(), 1);
}

TEST(TtyTerminalPty, TheTerminalIsRestoredWhenTheProgramFaults) {
    // A fault, an abort, a trap instruction, and a stack overflow, whose handler needs a stack of its own.
    for (const auto& [key, sig] : {std::pair{'s', SIGSEGV}, std::pair{'a', SIGABRT}, std::pair{'i', SIGILL},
                                   std::pair{'o', SIGSEGV}}) {
        SCOPED_TRACE(std::string("key ") + key);
        // Under the sanitizer build its own fault report would be written into the terminal after the
        // restore and could scroll the screen being checked; here the fault takes its default course.
        PtyOptions options;
        options.env = {"ASAN_OPTIONS=handle_segv=0:handle_abort=0:handle_sigill=0"};
        auto p = start_probe({"restore"}, options);
        ASSERT_TRUE(p->wait_for_row(1, "bright white on blue")) << p->screen_text();
        p->send(std::string(1, key));
        const auto status = p->wait_exit();
        ASSERT_TRUE(status.has_value());
        // It dies of the fault; under a sanitizer that reports the fault, with a failing status.
        const bool died = WIFSIGNALED(*status) ? WTERMSIG(*status) == sig : WEXITSTATUS(*status) != 0;
        EXPECT_TRUE(died) << describe_exit(status);
        EXPECT_FALSE(p->alternate_screen());
        EXPECT_EQ(p->row_text(0), "text before the probe") << p->screen_text();
        EXPECT_EQ(p->screen_text().find("probe ended"), std::string::npos);
        EXPECT_EQ(p->mouse_mode(), VTERM_PROP_MOUSE_NONE);
        EXPECT_TRUE(p->cursor().visible);
        EXPECT_EQ(p->tty_modes().c_lflag & cooked_local, cooked_local);
        EXPECT_EQ(p->tty_modes().c_iflag & cooked_input, cooked_input);
    }
}

TEST(TtyTerminalPty, AnUnusableTerminalIsAFailureNotACrash) {
    const struct {
        const char* term;
        const char* message;
    } cases[] = {
        {"no-such-terminal", "probe: unknown terminal type 'no-such-terminal'"},
        {"dumb", "probe: terminal type 'dumb' cannot place the cursor"},
    };
    for (const auto& c : cases) {
        PtyOptions options;
        options.term = c.term;
        auto p = start_probe({"keys"}, options);
        EXPECT_EQ(describe_exit(p->wait_exit()), "exit 2") << c.term;
        EXPECT_NE(p->raw_output().find(c.message), std::string::npos) << test::printable(p->raw_output());
        EXPECT_EQ(p->tty_modes().c_lflag & cooked_local, cooked_local) << c.term;
    }
}

TEST(TtyTerminal, OpenFailsOnWhatIsNotATerminal) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    TtyTerminalOptions options;
    options.input_fd = fds[0];
    options.output_fd = fds[1];
    const auto opened = TtyTerminal::open(options);
    EXPECT_EQ(opened.terminal, nullptr);
    EXPECT_EQ(opened.error, "not a terminal");
    ::close(fds[0]);
    ::close(fds[1]);
}

// A pseudo-terminal whose slave side a TtyTerminal of this process runs on.
struct InProcessTty {
    int master = -1;
    int slave = -1;
    TtyTerminalOptions options;
    InProcessTty() {
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        ::setenv("TERM", "xterm-256color", 1);
        options.input_fd = slave;
        options.output_fd = slave;
    }
    ~InProcessTty() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
};

// Environment variables set (or, given no value, removed) for its life, and put back after.
class EnvironmentScope {
public:
    explicit EnvironmentScope(std::vector<std::pair<std::string, const char*>> values) {
        for (const auto& [name, value] : values) {
            const char* was = std::getenv(name.c_str());
            m_saved.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
            if (value)
                ::setenv(name.c_str(), value, 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    ~EnvironmentScope() {
        for (const auto& [name, was] : m_saved) {
            if (was)
                ::setenv(name.c_str(), was->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// A direction the tty gives as 0 (as `stty rows 0 cols 0` sets it): LINES or COLUMNS, then the entry's
// lines# or cols# (cons25 has 25 x 80, linux none), then 24 x 80. A size the tty gives is never overridden.
TEST(TtyTerminal, AZeroSizeTakesTheEnvironmentsThenTheEntrysThen24By80) {
    const struct {
        const char* term;
        unsigned short tty_rows, tty_cols;
        const char* lines;
        const char* columns;
        int rows, cols;
    } cases[] = {
        {"linux", 0, 0, nullptr, nullptr, 24, 80},    {"cons25", 0, 0, nullptr, nullptr, 25, 80},
        {"cons25", 0, 0, "50", "132", 50, 132},       {"linux", 0, 0, "40", nullptr, 40, 80},
        {"linux", 0, 100, nullptr, nullptr, 24, 100}, {"cons25", 30, 0, nullptr, "90", 30, 90},
        {"cons25", 40, 120, "10", "20", 40, 120},     {"cons25", 0, 0, "0", "-5", 25, 80},
        {"linux", 0, 0, "abc", "70000", 24, 80},      {"linux", 0, 0, "12x", "", 24, 80},
        {"linux", 0, 0, " 30", "+90", 24, 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + std::to_string(c.tty_rows) + "x" +
                     std::to_string(c.tty_cols) + " LINES=" + (c.lines ? c.lines : "(unset)") +
                     " COLUMNS=" + (c.columns ? c.columns : "(unset)"));
        InProcessTty tty;
        ASSERT_GE(tty.master, 0);
        struct winsize ws {};
        ws.ws_row = c.tty_rows;
        ws.ws_col = c.tty_cols;
        ASSERT_EQ(::ioctl(tty.slave, TIOCSWINSZ, &ws), 0);
        const EnvironmentScope env({{"TERM", c.term},
                                    {"TERMINFO", data_terminfo().c_str()},
                                    {"LINES", c.lines},
                                    {"COLUMNS", c.columns}});
        auto opened = TtyTerminal::open(tty.options);
        ASSERT_NE(opened.terminal, nullptr) << opened.error;
        EXPECT_EQ(opened.terminal->rows(), c.rows);
        EXPECT_EQ(opened.terminal->cols(), c.cols);
    }
}

TEST(TtyTerminal, ATerminalThatGoesAwayEndsTheRun) {
    InProcessTty tty;
    ASSERT_GE(tty.master, 0);
    auto opened = TtyTerminal::open(tty.options);
    ASSERT_NE(opened.terminal, nullptr) << opened.error;
    ::close(tty.master); // the window is closed
    tty.master = -1;
    for (int i = 0; i < 2; ++i) {
        const auto e = opened.terminal->read_event(10000);
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->kind, InputEvent::Kind::terminate);
    }
}

// A non-blocking terminal that takes nothing for a while: the write waits for it and every byte arrives,
// in order, however many times the terminal's buffer fills.
TEST(TtySignals, AWriteTheTerminalCannotTakeAtOnceWaitsAndLosesNothing) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    struct termios raw {};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    ::fcntl(slave, F_SETFL, ::fcntl(slave, F_GETFL) | O_NONBLOCK);
    std::string sent(300000, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>('a' + i % 26);
    std::string received;
    std::thread terminal([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // paused
        char buffer[4096];
        while (received.size() < sent.size()) {
            const auto n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            received.append(buffer, static_cast<std::size_t>(n));
        }
    });
    const auto result = tty_signals::write_all(slave, sent.data(), sent.size());
    terminal.join();
    EXPECT_EQ(result, tty_signals::WriteResult::sent);
    EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size() << " bytes";
    // A terminal that is gone is a failure, not a wait.
    ::close(master);
    EXPECT_EQ(tty_signals::write_all(slave, "x", 1), tty_signals::WriteResult::failed);
    ::close(slave);
}

// A look without waiting just after a read that emptied the input may answer from that read; what is typed
// meanwhile is never lost: the next wait asks the terminal, and so does a look once a millisecond passed.
TEST(TtyTerminal, AKeyTypedRightAfterAReadIsTakenAtTheNextWaitOrALaterLook) {
    InProcessTty tty;
    ASSERT_GE(tty.master, 0);
    auto opened = TtyTerminal::open(tty.options);
    ASSERT_NE(opened.terminal, nullptr) << opened.error;
    Terminal& t = *opened.terminal;
    const auto key_of = [](const std::optional<InputEvent>& e) {
        return e && e->kind == InputEvent::Kind::key ? e->key : -1;
    };
    ASSERT_EQ(::write(tty.master, "a", 1), 1);
    EXPECT_EQ(key_of(t.read_event(10000)), 'a');
    ASSERT_EQ(::write(tty.master, "bc", 2), 2);
    std::optional<InputEvent> e = t.read_event(0);
    if (!e) e = t.read_event(10000);
    EXPECT_EQ(key_of(e), 'b');
    EXPECT_EQ(key_of(t.read_event(0)), 'c'); // taken in with b
    ASSERT_EQ(::write(tty.master, "d", 1), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(key_of(t.read_event(0)), 'd');
    EXPECT_FALSE(t.read_event(0).has_value());
}

volatile std::sig_atomic_t g_found_handler_calls = 0;
extern "C" void count_found_handler(int) { g_found_handler_calls = g_found_handler_calls + 1; }

// Once the terminal is let go, each handler passes its signal on to the one it replaced and puts that one
// back; installing again arms the handlers still in place. In a child, whose signals these are.
TEST(TtySignals, OnceDisarmedEachSignalTakesTheCourseOfTheHandlerItReplaced) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct sigaction counting {
        }, ignore{}, now{};
        counting.sa_handler = count_found_handler;
        sigemptyset(&counting.sa_mask);
        ::sigaction(SIGUSR1, &counting, nullptr);
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGHUP, &ignore, nullptr);
        tty_signals::Setup setup;
        setup.input_fd = setup.output_fd = -1;
        tty_signals::install(setup);
        ::sigaction(SIGHUP, nullptr, &now);
        if (now.sa_handler != SIG_IGN) ::_exit(10); // ignored at start, ignored still
        tty_signals::disarm();
        ::raise(SIGUSR1);
        if (g_found_handler_calls != 1) ::_exit(11);
        ::sigaction(SIGUSR1, nullptr, &now);
        if (now.sa_handler != count_found_handler) ::_exit(12);
        tty_signals::install(setup); // armed again: SIGTERM asks for the end, as the first time
        ::raise(SIGTERM);
        if (!tty_signals::terminate_asked()) ::_exit(13);
        tty_signals::disarm();
        ::raise(SIGTERM); // the default's course: the end by SIGTERM
        ::_exit(14);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
        << (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status)) : "another signal");
}

#if defined(__SANITIZE_ADDRESS__)
#define ZARVIKO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZARVIKO_ADDRESS_SANITIZER 1
#endif
#endif

// What the handlers write is held whole or not at all: room that cannot be had refuses the install, and
// no handler is armed. In a child, whose signals these are.
TEST(TtySignals, AGiveBackThatCannotBeHeldInstallsNothing) {
#ifdef ZARVIKO_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer reports an allocation this large instead of refusing it";
#else
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        static const char some[] = "\x1b[?1049l";
        tty_signals::Setup setup;
        setup.input_fd = setup.output_fd = -1;
        // Far more than any address space: only its size is looked at before the room is taken.
        setup.give_back = std::string_view(some, std::size_t{1} << 62);
        if (tty_signals::install(setup)) ::_exit(10);
        ::raise(SIGTERM); // no handler of ours: its default ends the child
        ::_exit(11);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
        << (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status)) : "another signal");
#endif
}

TEST(TtyTerminal, OpeningChangesNoLocale) {
    // Numbers keep the point whatever the user's number locale: only the program sets a locale (the
    // character type, before it opens the terminal).
    ::setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C");
    InProcessTty tty;
    ASSERT_GE(tty.master, 0);
    auto opened = TtyTerminal::open(tty.options);
    ASSERT_NE(opened.terminal, nullptr) << opened.error;
    for (const int category : {LC_NUMERIC, LC_CTYPE, LC_TIME, LC_COLLATE, LC_MESSAGES})
        EXPECT_STREQ(std::setlocale(category, nullptr), "C") << "category " << category;
    opened.terminal.reset();
    ::unsetenv("LC_ALL");
}

TEST(TtyTerminal, OnlyOneTerminalAtATime) {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::setenv("TERM", "xterm-256color", 1);
    TtyTerminalOptions options;
    options.input_fd = slave;
    options.output_fd = slave;
    {
        auto first = TtyTerminal::open(options);
        ASSERT_NE(first.terminal, nullptr) << first.error;
        const auto second = TtyTerminal::open(options);
        EXPECT_EQ(second.terminal, nullptr);
        EXPECT_EQ(second.error, "the terminal is already in use");
        // Keys typed on the terminal reach the first one.
        ASSERT_EQ(::write(master, "\x1b[A", 3), 3);
        const auto e = first.terminal->read_event(10000);
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->kind, InputEvent::Kind::key);
        EXPECT_EQ(e->key, 5);
        EXPECT_FALSE(first.terminal->read_event(0).has_value());
    }
    // Closed, it can be opened again.
    auto again = TtyTerminal::open(options);
    EXPECT_NE(again.terminal, nullptr) << again.error;
    again.terminal.reset();
    ::close(slave);
    ::close(master);
}

} // namespace
} // namespace zarviko
