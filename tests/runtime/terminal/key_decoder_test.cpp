#include "runtime/terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "runtime/terminal/cp850.hpp"
#include "vectors.hpp"

namespace zarviko {

// Readable events in failure messages: "key 5", "mouse 3@4,9".
void PrintTo(const InputEvent& e, std::ostream* os) {
    if (e.kind == InputEvent::Kind::key)
        *os << "key " << e.key;
    else if (e.kind == InputEvent::Kind::mouse)
        *os << "mouse " << e.mouse.buttons << "@" << e.mouse.row << "," << e.mouse.col;
    else
        *os << "event " << static_cast<int>(e.kind);
}
bool operator==(const InputEvent& a, const InputEvent& b) {
    return a.kind == b.kind && a.key == b.key && a.mouse == b.mouse;
}

namespace {

using test::printable;
using Events = std::vector<InputEvent>;

InputEvent key_of(int code) {
    InputEvent e;
    e.key = code;
    return e;
}
Events keys(std::initializer_list<int> codes) {
    Events out;
    for (const int c : codes) out.push_back(key_of(c));
    return out;
}
InputEvent mouse_at(int buttons, int row, int col) {
    InputEvent e;
    e.kind = InputEvent::Kind::mouse;
    e.mouse = {buttons, row, col};
    return e;
}

// Everything the bytes give, the Esc delay included.
Events decode(std::string_view bytes, KeyDecoderOptions options = {}) {
    KeyDecoder d(options);
    Events out = d.feed(bytes);
    const Events rest = d.flush();
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

const test::KeyVectors& key_vectors() {
    static const auto v = test::load_key_vectors(ZARVIKO_VECTORS_DIR "/terminal-keys.tsv");
    return v;
}

// The decoder options for a terminal of the table: its Backspace key sends what its row says.
KeyDecoderOptions options_for(const std::string& terminal) {
    KeyDecoderOptions o;
    o.backspace_sends_bs = key_vectors().sequence(terminal, "Backspace") == std::string("\x08");
    return o;
}

// The key code a row stands for: its code, or the function key it names.
int expected_code(const test::KeyVector& k) {
    if (k.code) return *k.code;
    if (k.key.size() > 1 && k.key[0] == 'F') return key::function_key(std::stoi(k.key.substr(1)));
    ADD_FAILURE() << "no code for " << k.key;
    return 0;
}

TEST(KeyDecoder, EveryTerminalSequenceGivesItsKeyAtOnce) {
    ASSERT_FALSE(key_vectors().terminals.empty());
    for (const auto& k : key_vectors().keys)
        for (const auto& [terminal, bytes] : k.sequences) {
            KeyDecoder d(options_for(terminal));
            EXPECT_EQ(d.feed(bytes), keys({expected_code(k)}))
                << terminal << " " << k.key << " " << printable(bytes);
            EXPECT_EQ(d.pending(), KeyDecoder::Pending::nothing) << terminal << " " << k.key;
        }
}

TEST(KeyDecoder, EverySequenceSplitAnywhereGivesItsKey) {
    for (const auto& k : key_vectors().keys)
        for (const auto& [terminal, bytes] : k.sequences)
            for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
                KeyDecoder d(options_for(terminal));
                EXPECT_EQ(d.feed(bytes.substr(0, cut)), Events{})
                    << terminal << " " << k.key << " cut " << cut;
                EXPECT_NE(d.pending(), KeyDecoder::Pending::nothing);
                EXPECT_EQ(d.feed(bytes.substr(cut)), keys({expected_code(k)}))
                    << terminal << " " << k.key << " cut " << cut;
            }
}

TEST(KeyDecoder, NormalAndApplicationCursorFormsBothDecode) {
    // Each cursor sequence of the table in its other form: ESC O x <-> ESC [ x.
    int checked = 0;
    for (const auto& k : key_vectors().keys)
        for (const auto& [terminal, bytes] : k.sequences) {
            if (bytes.size() != 3 || bytes[0] != '\x1b' || (bytes[1] != '[' && bytes[1] != 'O')) continue;
            if (std::string_view("ABCDHF").find(bytes[2]) == std::string_view::npos) continue;
            const std::string other = std::string("\x1b") + (bytes[1] == '[' ? 'O' : '[') + bytes[2];
            EXPECT_EQ(decode(other), keys({expected_code(k)})) << k.key << " " << printable(other);
            ++checked;
        }
    EXPECT_GT(checked, 0);
    const struct {
        const char* bytes;
        int code;
    } forms[] = {
        {"\x1b[H", key::home},
        {"\x1bOH", key::home},
        {"\x1b[F", key::end},
        {"\x1bOF", key::end},
        {"\x1b[1~", key::home},
        {"\x1b[7~", key::home},
        {"\x1b[4~", key::end},
        {"\x1b[8~", key::end},
        {"\x1b[1;5H", 29},
        {"\x1b[7^", 29},
        {"\x1b[1;5F", 23},
        {"\x1b[8^", 23},
        {"\x1b[1;5C", 2},
        {"\x1b[1;5D", 26},
        {"\x1bOc", 2},
        {"\x1bOd", 26},
        {"\x1b[5C", 2},
        {"\x1bO5D", 26},
        {"\x1b[5;5~", 31},
        {"\x1b[6;5~", 30},
        {"\x1b[5^", 31},
        {"\x1b[6^", 30},
        {"\x1b[1;6C", 2},
        {"\x1b[1;2A", key::up},
        {"\x1b[a", key::up},
        {"\x1b[d", key::left},
        {"\x1b[5$", key::page_up},
        {"\x1b[3;2~", key::del},
        {"\x1b[Z", key::shift_tab},
        {"\x1b\t", key::shift_tab},
    };
    for (const auto& f : forms) EXPECT_EQ(decode(f.bytes), keys({f.code})) << printable(f.bytes);
}

TEST(KeyDecoder, FunctionKeysGiveTheirCodesAndNeverText) {
    const struct {
        const char* bytes;
        int code;
    } cases[] = {
        {"\x1bOP", 28},    {"\x1bOQ", -1},    {"\x1bOR", -2},   {"\x1bOS", -3},   {"\x1b[15~", -4},
        {"\x1b[17~", -5},  {"\x1b[18~", -6},  {"\x1b[19~", -7}, {"\x1b[20~", -8}, {"\x1b[21~", -9},
        {"\x1b[23~", -40}, {"\x1b[24~", -41}, {"\x1b[[A", 28},  {"\x1b[[B", -1},  {"\x1b[[E", -4},
        {"\x1b[11~", 28},  {"\x1b[12~", -1},  {"\x1b[14~", -3}, {"\x1b[P", 28},   {"\x1b[1P", 28},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), keys({c.code})) << printable(c.bytes);
}

TEST(KeyDecoder, OtherSequencesAreConsumedWholeAndDropped) {
    const char* const cases[] = {
        "\x1b[222z",                      // sun's PgDn, on a terminal not described as a sun
        "\x1b[G",                         // cons25's PgDn
        "\x1b[1;5X",                      // a final byte no key has
        "\x1b[0 q",                       // an intermediate byte before the final one
        "\x1bO~",                         // SS3 takes one byte, whatever it is
        "\x1bO ",                         //
        "\x1b[1;2P",                      // Shift+F1
        "\x1b[15;5~",                     // Ctrl+F5
        "\x1b[1;5A",                      // Ctrl+Up has no code
        "\x1b[1;3C",                      // Alt+Right
        "\x1b[3;5~",                      // Ctrl+Del
        "\x1b[25~",                       // F13
        "\x1b[200~",                      // bracketed paste start
        "\x1b[27;5;13~",                  // xterm modifyOtherKeys
        "\x1b[97;5u",                     // CSI u keys
        "\x1b[?1;2c",                     // device attributes report
        "\x1b[>0;276;0c",                 // secondary device attributes
        "\x1b[?1000;1$y",                 // mode report
        "\x1b[I",                         // focus in
        "\x1b]11;rgb:0000/0000/0000\x07", // OSC colour report ended by BEL
        "\x1b]0;title\x1b\\",             // OSC ended by ST
        "\x1bP1$r0m\x1b\\",               // DCS report
        "\x1b_apc\x1b\\",                 // APC string
        "\x1b[12345678901234567890;1234567890123456789012345678901234567890~", // overlong
    };
    for (const char* c : cases) {
        const std::string bytes = std::string(c) + "z";
        EXPECT_EQ(decode(bytes), keys({'z'})) << printable(bytes);
    }
}

TEST(KeyDecoder, CutOffSequencesLeaveTheNextInputIntact) {
    const struct {
        std::string bytes;
        Events want;
    } cases[] = {
        {"\x1b[1;\x1b[A", keys({key::up})}, // ESC starts a new sequence
        {"\x1b[12\x18"
         "a",
         keys({'a'})},                  // CAN cancels
        {"\x1b[1\ra", keys({13, 'a'})}, // a control byte ends it and counts on its own
        {"\x1b]0;never ends\x1b[B", keys({key::down})},
        {"\x1bO\x7f", keys({key::backspace})},
        {"\x1b[<0;1", keys({})}, // cut short by the Esc delay
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.want) << printable(c.bytes);
}

TEST(KeyDecoder, LoneEscIsToldApartFromSequencesByTheDelay) {
    KeyDecoder d;
    EXPECT_EQ(d.feed("\x1b"), Events{});
    EXPECT_EQ(d.pending(), KeyDecoder::Pending::escape);
    EXPECT_EQ(d.flush(), keys({key::esc}));
    EXPECT_EQ(d.pending(), KeyDecoder::Pending::nothing);
    EXPECT_EQ(d.flush(), Events{});
    // Esc, the delay, then Up: two keys.
    EXPECT_EQ(d.feed("\x1b"), Events{});
    EXPECT_EQ(d.flush(), keys({key::esc}));
    EXPECT_EQ(d.feed("\x1b[A"), keys({key::up}));
    // A sequence started but not ended waits as a sequence; the delay drops it.
    EXPECT_EQ(d.feed("\x1b["), Events{});
    EXPECT_EQ(d.pending(), KeyDecoder::Pending::sequence);
    EXPECT_EQ(d.flush(), Events{});
    EXPECT_EQ(d.feed("A"), keys({'A'}));
}

// ESC with one more byte is a sequence of a terminal not described (vt52's ESC C is Right) or Alt with a
// key; the program has no Alt keys, so neither is a key: never Esc (which would end the program) nor a
// character typed into a field. Only a control byte behind ESC is a key of its own, after Esc.
TEST(KeyDecoder, EscWithAByteBehindItIsDroppedWhole) {
    const struct {
        std::string bytes;
        Events want;
    } cases[] = {
        {"\x1b"
         "a"
         "b",
         keys({'b'})},
        {"\x1b"
         "4",
         keys({})},
        {"\x1b"
         "C"
         "\x1b"
         "K",
         keys({})}, // vt52's Right, wy50's PgDn
        {"\x1b"
         "\xC3\xA3"
         "b",
         keys({'b'})}, // Alt with a character of two bytes
        {"\x1b\x7f"
         "b",
         keys({'b'})},
        {"\x1b\r", keys({key::esc, key::enter})},
        {"\x1b\x1b[A"
         "b",
         keys({key::esc, key::up, 'b'})},
        {"\x1b\x1bOA", keys({key::esc, key::up})},
        {"\x1b\x1b", keys({key::esc, key::esc})}, // two Esc presses read together
        {"\x1b\x1b"
         "a",
         keys({key::esc})},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.want) << printable(c.bytes);
}

TEST(KeyDecoder, ControlBytes) {
    const struct {
        std::string bytes;
        bool vt220;
        Events want;
    } cases[] = {
        {"\x7f", false, keys({key::backspace})},
        {"\x08", false, keys({key::ctrl_backspace})},
        {"\x08", true, keys({key::backspace})},
        {"\x7f", true, keys({key::backspace})},
        {"\r", false, keys({13})},
        {"\t", false, keys({9})},
        {"\n", false, keys({10})},
        {"\x03\x13\x11\x1a", false, keys({3, 19, 17, 26})}, // Ctrl+C, S, Q, Z are keys
        {"\x01\x02\x05\x17", false, keys({1, 2, 5, 23})},
        {std::string("\x00", 1), false, keys({})},
        {"\x1c\x1d\x1e\x1f", false, keys({})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode(c.bytes, {c.vt220, {}}), c.want) << printable(c.bytes) << (c.vt220 ? " vt220" : "");
}

TEST(KeyDecoder, Utf8CharactersGiveTheirCodePage850Code) {
    EXPECT_EQ(decode("ã"), keys({198}));
    EXPECT_EQ(decode("aãb Ç█"), keys({'a', 198, 'b', ' ', 128, 219}));
    // Every typed character of the code page, from the reference table.
    for (const auto& g : test::load_glyph_vectors(ZARVIKO_VECTORS_DIR "/cp850-glyphs.tsv")) {
        if (g.code < 32 || g.code == 127) continue;
        std::string utf8;
        append_utf8(utf8, g.unicode);
        EXPECT_EQ(decode(utf8), keys({g.code})) << g.name;
    }
    // Split between reads.
    KeyDecoder d;
    EXPECT_EQ(d.feed("\xC3"), Events{});
    EXPECT_EQ(d.feed("\xA3"), keys({198}));
    EXPECT_EQ(d.feed("\xE2\x96"), Events{});
    EXPECT_EQ(d.feed("\x88"), keys({219}));
}

TEST(KeyDecoder, CharactersWithoutACodeAndBrokenUtf8AreDropped) {
    const struct {
        std::string bytes;
        Events want;
    } cases[] = {
        {"€x", keys({'x'})}, // not in code page 850
        {"☺x", keys({'x'})}, // a screen glyph, not a typed character
        {"😀x", keys({'x'})},
        {"\xC2\x9B"
         "x",
         keys({'x'})},                      // C1 control
        {"\xC3x", keys({'x'})},             // lead byte without its continuation
        {"\xA3x", keys({'x'})},             // stray continuation
        {"\xC0\x80x", keys({'x'})},         // overlong NUL
        {"\xE0\x80\xAFx", keys({'x'})},     // overlong '/'
        {"\xED\xA0\x80x", keys({'x'})},     // UTF-16 surrogate
        {"\xF4\x90\x80\x80x", keys({'x'})}, // past U+10FFFF
        {"\xFF\xFEx", keys({'x'})},
        {"\xE2\x96\x1b[A", keys({key::up})}, // a cut character does not swallow the next key
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.want) << printable(c.bytes);
}

TEST(KeyDecoder, SgrMouseReportsTrackTheButtonsHeld) {
    KeyDecoder d;
    const struct {
        const char* bytes;
        Events want;
    } steps[] = {
        {"\x1b[<0;10;5M", {mouse_at(1, 4, 9)}},   // left press at column 10, row 5 (1-based)
        {"\x1b[<32;11;5M", {mouse_at(1, 4, 10)}}, // drag
        {"\x1b[<2;11;5M", {mouse_at(3, 4, 10)}},  // right press too
        {"\x1b[<0;11;6m", {mouse_at(2, 5, 10)}},  // left released
        {"\x1b[<1;1;1M", {mouse_at(6, 0, 0)}},    // middle press
        {"\x1b[<64;1;1M", {}},                    // wheel: no event
        {"\x1b[<2;1;1m", {mouse_at(4, 0, 0)}},
        {"\x1b[<1;80;25m", {mouse_at(0, 24, 79)}},
        {"\x1b[<35;3;3M", {mouse_at(0, 2, 2)}},         // motion, nothing held
        {"\x1b[<16;200;300M", {mouse_at(1, 299, 199)}}, // Ctrl+click; a big terminal
        {"\x1b[<48;1;1M", {mouse_at(1, 0, 0)}},
        {"\x1b[<3;1;1M", {mouse_at(1, 0, 0)}}, // no button named: the held ones stay
        {"\x1b[<0;1;1m", {mouse_at(0, 0, 0)}},
    };
    for (const auto& s : steps) EXPECT_EQ(d.feed(s.bytes), s.want) << printable(s.bytes);
    EXPECT_EQ(d.feed("\x1b[<0;7"), Events{});
    EXPECT_EQ(d.feed(";8M"), Events{mouse_at(1, 7, 6)});
}

TEST(KeyDecoder, X10MouseReportsAreDecodedNotTyped) {
    KeyDecoder d;
    EXPECT_EQ(d.feed("\x1b[M !!"), Events{mouse_at(1, 0, 0)});
    EXPECT_EQ(d.feed("\x1b[M\"+&"), Events{mouse_at(3, 5, 10)});
    EXPECT_EQ(d.feed("\x1b[M#+&"), Events{mouse_at(0, 5, 10)});
    EXPECT_EQ(d.feed("\x1b[M"), Events{});
    EXPECT_EQ(d.feed("`!!x"), (Events{key_of('x')})); // wheel
}

} // namespace
} // namespace zarviko
