// The key decoder with the keys a terminal's own entry names (tests/data/terminfo, copied from the
// database), beside the common forms it knows of itself.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "runtime/key_codes.hpp"
#include "runtime/terminal/key_decoder.hpp"
#include "runtime/terminal/terminfo.hpp"
#include "runtime/terminal/terminfo_names.hpp"
#include "vectors.hpp"

namespace zarviko {
namespace {

using test::printable;

const std::string data_dir = std::string(ZARVIKO_VECTORS_DIR) + "/terminfo";

// The key codes the bytes give, the Esc delay included; -1000 stands for a mouse report.
std::vector<int> codes(KeyDecoder& d, std::string_view bytes) {
    std::vector<int> out;
    auto events = d.feed(bytes);
    const auto rest = d.flush();
    events.insert(events.end(), rest.begin(), rest.end());
    for (const auto& e : events) out.push_back(e.kind == InputEvent::Kind::key ? e.key : -1000);
    return out;
}

// The same bytes fed one at a time.
std::vector<int> codes_bytewise(KeyDecoder& d, std::string_view bytes) {
    std::vector<int> out;
    for (const char c : bytes)
        for (const auto& e : d.feed(std::string_view(&c, 1))) out.push_back(e.key);
    for (const auto& e : d.flush()) out.push_back(e.key);
    return out;
}

std::optional<terminfo::Description> entry(const std::string& term) {
    terminfo::SearchPlaces p;
    p.terminfo = data_dir;
    p.system_dirs.clear();
    return terminfo::Description::load(term, p);
}

KeyDecoderOptions options_of(const terminfo::Description& d) {
    KeyDecoderOptions o;
    const char* kbs = d.string("kbs");
    o.backspace_sends_bs = kbs != nullptr && std::string(kbs) == "\b";
    o.entry_keys = entry_keys([&](std::string_view name) { return d.string(name); });
    return o;
}

// What each key capability means to the user of the program.
const struct {
    const char* name;
    int code;
} meanings[] = {
    {"kcuu1", key::up},
    {"kcud1", key::down},
    {"kcuf1", key::right},
    {"kcub1", key::left},
    {"kpp", key::page_up},
    {"knp", key::page_down},
    {"khome", key::home},
    {"kend", key::end},
    {"kich1", key::ins},
    {"kdch1", key::del},
    {"kent", key::enter},
    {"kbs", key::backspace},
    {"kcbt", key::shift_tab},
    {"kf1", key::f1},
    {"kf2", -1},
    {"kf5", -4},
    {"kf10", -9},
    {"kf11", -40},
    {"kf12", -41},
    {"kPRV5", key::ctrl_page_up},
    {"kNXT5", key::ctrl_page_down},
    {"kLFT5", key::ctrl_left},
    {"kRIT5", key::ctrl_right},
    {"kHOM5", key::ctrl_home},
    {"kEND5", key::ctrl_end},
};

// Where one sequence names two keys, the first of curses' order wins: on wy50 Left and Backspace both
// send ^H, and ^H is Left (curses' keypad gives KEY_LEFT there).
int expected(std::string_view term, std::string_view name, int code) {
    if (term == "wy50" && name == "kbs") return key::left;
    return code;
}

TEST(EntryKeys, EachKeyOfARealEntryGivesItsKeyWholeOrByteByByte) {
    int tried = 0;
    for (const char* term : {"vt52", "wy50", "sun", "cons25", "xterm", "linux", "rxvt"}) {
        const auto d = entry(term);
        ASSERT_TRUE(d) << term;
        KeyDecoder decoder(options_of(*d));
        for (const auto& m : meanings) {
            const char* bytes = d->string(m.name);
            if (bytes == nullptr) continue;
            const int want = expected(term, m.name, m.code);
            const std::string then_z = std::string(bytes) + "z";
            EXPECT_EQ(codes(decoder, then_z), (std::vector<int>{want, 'z'}))
                << term << " " << m.name << " " << printable(bytes);
            EXPECT_EQ(codes_bytewise(decoder, then_z), (std::vector<int>{want, 'z'}))
                << term << " " << m.name << " " << printable(bytes) << " byte by byte";
            ++tried;
        }
    }
    EXPECT_GT(tried, 80); // the entries were read and their keys found
}

// The keys that went wrong when only the common forms were known, as those terminals send them.
TEST(EntryKeys, TheKeysTheCommonFormsMissedAreRead) {
    const struct {
        const char* term;
        std::string bytes;
        int code;
    } cases[] = {
        {"vt52",
         "\x1b"
         "C",
         key::right},
        {"vt52",
         "\x1b"
         "A",
         key::up},
        {"vt52", "\x1bP", key::f1}, // no DCS string swallowing what follows
        {"wy50", "\x0c", key::right},
        {"wy50", "\n", key::down},
        {"wy50", "\x0b", key::up},
        {"wy50", "\x08", key::left},
        {"wy50", "\x1e", key::home},
        {"wy50",
         "\x1b"
         "K",
         key::page_down},
        {"wy50",
         "\x1b"
         "J",
         key::page_up},
        {"wy50", "\x01@\r", key::f1},
        {"sun", "\x1b[222z", key::page_down},
        {"sun", "\x1b[216z", key::page_up},
        {"sun", "\x1b[214z", key::home},
        {"cons25", "\x1b[G", key::page_down},
        {"cons25", "\x1b[I", key::page_up},
        {"cons25", "\x1b[M", key::f1}, // not the start of a mouse report there
        {"xterm", "\x1b[5;5~", key::ctrl_page_up},
        {"rxvt", "\x1b[7~", key::home},
    };
    for (const auto& c : cases) {
        const auto d = entry(c.term);
        ASSERT_TRUE(d) << c.term;
        KeyDecoder decoder(options_of(*d));
        EXPECT_EQ(codes(decoder, c.bytes + "z"), (std::vector<int>{c.code, 'z'}))
            << c.term << " " << printable(c.bytes);
    }
}

// A control byte the entry names as a key is that key, as curses' keypad reads it, even where the program
// gives the byte a meaning of its own: the terminal's key sends it, and Ctrl with the letter cannot be told
// from it. The program's Ctrl keys the entry does not name stay as they are.
TEST(EntryKeys, AControlByteTheEntryNamesIsItsKeyAndTheOthersStay) {
    const auto wy50 = entry("wy50");
    ASSERT_TRUE(wy50);
    KeyDecoder d(options_of(*wy50));
    EXPECT_EQ(codes(d, "\x05\x18\x13\x04\x12\x03"),
              (std::vector<int>{key::up, key::down, key::left, key::right, key::page_up, key::page_down}));
    EXPECT_EQ(codes(d, "\x7f"), (std::vector<int>{key::backspace}));
    // A terminal whose Right sends ^X (6053) and whose Home sends ^H: Right and Home.
    KeyDecoderOptions o;
    o.entry_keys = {{"\x18", key::right}, {"\x08", key::home}};
    KeyDecoder right_is_x(o);
    EXPECT_EQ(codes(right_is_x, "\x18\x08\x05"), (std::vector<int>{key::right, key::home, key::up}));
    // Tab, Enter, Esc and the characters: an entry cannot take them from typing.
    o.entry_keys = {{"\x1b", key::f1}, {"a", key::up}, {"5", key::down}, {"\xC3\xA9", key::left}};
    KeyDecoder typing(o);
    EXPECT_EQ(codes(typing, "a5\xC3\xA9"), (std::vector<int>{'a', '5', 130}));
    EXPECT_EQ(codes(typing, "\x1b"), (std::vector<int>{key::esc}));
}

TEST(EntryKeys, TheLongestKeyWinsAndAShorterOneWaitsForTheDelay) {
    KeyDecoderOptions o;
    o.entry_keys = {{"\x1b"
                     "A",
                     key::up},
                    {"\x1b"
                     "AB",
                     key::down},
                    {"\x01@\r", key::f1}};
    KeyDecoder d(o);
    EXPECT_EQ(codes(d, "\x1b"
                       "AB"),
              (std::vector<int>{key::down}));
    EXPECT_EQ(codes(d, "\x1b"
                       "Ax"),
              (std::vector<int>{key::up, 'x'}));
    // Held while a longer key may follow; the delay makes it the shorter one.
    EXPECT_TRUE(d.feed("\x1b"
                       "A")
                    .empty());
    EXPECT_EQ(d.pending(), KeyDecoder::Pending::sequence);
    EXPECT_EQ(d.flush().size(), 1u);
    // ^A alone is Ctrl+A (Home) once nothing follows; ^A then another key gives both.
    EXPECT_EQ(codes(d, "\x01"), (std::vector<int>{key::home}));
    EXPECT_EQ(codes(d, "\x01x"), (std::vector<int>{key::home, 'x'}));
    EXPECT_EQ(codes(d, "\x01@x"), (std::vector<int>{key::home, '@', 'x'}));
    // A lone Esc is still Esc after the delay, and the common forms still decode.
    EXPECT_TRUE(d.feed("\x1b").empty());
    EXPECT_EQ(d.pending(), KeyDecoder::Pending::escape);
    EXPECT_EQ(codes(d, ""), (std::vector<int>{key::esc}));
    EXPECT_EQ(codes(d, "\x1b[A\x1b[6~\x1bOB"), (std::vector<int>{key::up, key::page_down, key::down}));
}

TEST(EntryKeys, EveryNameAskedForIsAStandardOneOrXtermsExtendedOne) {
    // A misspelt name would answer "absent" in silence on every terminal.
    const auto xterm = entry("xterm");
    ASSERT_TRUE(xterm);
    for (const auto& k : key_capabilities)
        EXPECT_TRUE(terminfo::string_index(k.name) >= 0 || xterm->string(k.name) != nullptr) << k.name;
}

} // namespace
} // namespace zarviko
