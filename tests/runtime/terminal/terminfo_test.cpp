// The terminfo reader against infocmp's listing of the same compiled entries (tests/data/terminfo,
// copied from the Debian database, and the edge cases compiled from terminfo-infocmp/zarviko-edge.src).
#include "runtime/terminal/terminfo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <sys/stat.h>

#include "runtime/terminal/terminfo_names.hpp"
#include "temp_file.hpp"

namespace zarviko::terminfo {
namespace {

const std::string data_dir = std::string(ZARVIKO_VECTORS_DIR) + "/terminfo";
// One text listing for each entry, named after the terminal with ".info" added; the compiled
// entries sit in subdirectories instead.
const std::string listing_dir = std::string(ZARVIKO_VECTORS_DIR) + "/terminfo-infocmp";

std::string file_bytes(const std::string& path) { return zarviko::testing::contents_of(path); }

// A string value as infocmp writes it (terminfo(5), "Strings"), made back into its bytes.
std::string unescaped(std::string_view v) {
    // A '^' or '\' at the very end of the value has nothing to escape and falls through to the
    // last branch, which keeps it as it stands.
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        if (c == '^' && i + 1 < v.size()) {
            const char n = v[++i];
            // '^[' is 0x5b & 0x1f = 0x1b, the Esc byte. '^?' needs its own case, because the mask
            // would make it 0x1f instead of 0x7f.
            out += n == '?' ? '\x7f' : static_cast<char>(n & 0x1f);
        } else if (c == '\\' && i + 1 < v.size()) {
            const char n = v[++i];
            if (n >= '0' && n <= '7') {
                int code = 0;
                // Takes at most three octal digits, so "\0337" is byte 27 followed by the
                // character '7'.
                for (int k = 0; k < 3 && i < v.size() && v[i] >= '0' && v[i] <= '7'; ++k, ++i)
                    code = code * 8 + (v[i] - '0');
                // The digit loop has stopped one past the last digit and the outer loop is about
                // to step again; without this the character after the escape would be lost.
                --i;
                // A zero byte would end a C string, so terminfo stores 0200 (128) in its place,
                // and "\0" has to compare equal to that.
                out += static_cast<char>(code == 0 ? 0200 : code);
                // Goes on with the outer loop, because the switch below would add the digit itself
                // as a character.
                continue;
            }
            switch (n) {
            case 'E':
            case 'e':
                out += '\x1b';
                break;
            case 'n':
            case 'l':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 's':
                out += ' ';
                break;
            default:
                out += n;
                break; // \\ \, \^ \:
            }
        } else {
            out += c;
        }
    }
    return out;
}

// What infocmp -1 -x listed for one entry: its names line and each capability's value as written.
struct Listing {
    std::string names;
    // The names from the listing's first line. They carry no kind there; the test finds it by
    // looking for each name in the containers below.
    std::vector<std::string> extended;
    std::map<std::string, std::string> strings;
    std::map<std::string, long> numbers;
    std::map<std::string, bool> flags; // false: cancelled
    // Names listed with '@'. The listing does not say whether a cancelled name was a flag, a
    // number or a string.
    std::vector<std::string> cancelled;
};

Listing listing_of(const std::string& term) {
    Listing l;
    std::istringstream in(file_bytes(listing_dir + "/" + term + ".info"));
    std::string line;
    std::getline(in, line);
    // What follows the first colon is a list of names parted by blanks. With no colon, npos + 1
    // wraps to 0 and the whole line would be taken as names.
    std::istringstream ext(line.substr(line.find(':') + 1));
    for (std::string n; ext >> n;) l.extended.push_back(n);
    std::getline(in, line);
    // Drops the comma that ends the names line, which names() does not return.
    l.names = line.substr(0, line.size() - 1);
    while (std::getline(in, line)) {
        // A capability line is a tab, at least one character and a comma, hence the least length
        // of 3. Other lines are passed over.
        if (line.size() < 3 || line[0] != '\t' || line.back() != ',') continue;
        const auto item = line.substr(1, line.size() - 2);
        // The first of the three marks decides the kind, so a string value may itself contain '=',
        // '#' or '@'. "it#8" is the number 8, and a name with no mark is a flag. Numbers are read
        // with base 0, so that 0x100 is taken as 256.
        const auto split = item.find_first_of("=#@");
        const auto name = item.substr(0, split);
        if (split == std::string::npos)
            l.flags[name] = true;
        else if (item[split] == '=')
            l.strings[name] = unescaped(item.substr(split + 1));
        else if (item[split] == '#')
            l.numbers[name] = std::stol(item.substr(split + 1), nullptr, 0);
        else
            l.cancelled.push_back(name);
    }
    return l;
}

// Limits a load to one directory. If system_dirs kept its entries, a test that expects a refusal
// could be answered by an entry installed on the machine.
SearchPlaces only(std::string dir) {
    SearchPlaces p;
    p.terminfo = std::move(dir);
    p.system_dirs.clear();
    return p;
}

// Every standard capability, by kind, besides the extended ones each listing names.
const std::vector<std::string> asked_flags(flag_names.begin(), flag_names.end());
const std::vector<std::string> asked_numbers(number_names.begin(), number_names.end());
const std::vector<std::string> asked_strings(string_names.begin(), string_names.end());

// The parameter is the terminal name, which picks both the compiled entry and its listing.
class EveryEntry : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryEntry, AnswersAsInfocmpListsIt) {
    const auto term = GetParam();
    const auto l = listing_of(term);
    const auto d = Description::load(term, only(data_dir));
    ASSERT_TRUE(d.has_value()) << term;
    EXPECT_EQ(d->names(), l.names);
    const auto cancelled = [&](const std::string& n) {
        return std::find(l.cancelled.begin(), l.cancelled.end(), n) != l.cancelled.end();
    };
    auto strings = asked_strings, numbers = asked_numbers, flags = asked_flags;
    for (const auto& n : l.extended) {
        if (l.strings.count(n))
            strings.push_back(n);
        else if (l.numbers.count(n))
            numbers.push_back(n);
        else if (l.flags.count(n))
            flags.push_back(n);
        else if (cancelled(n))
            strings.push_back(n); // the edge cases cancel only an extended string
    }
    for (const auto& n : strings) {
        const char* got = d->string(n);
        const auto want = l.strings.find(n);
        if (want == l.strings.end())
            EXPECT_EQ(got, nullptr) << term << " " << n;
        else
            EXPECT_EQ(got == nullptr ? "(none)" : std::string(got), want->second) << term << " " << n;
    }
    for (const auto& n : numbers) {
        const auto want = l.numbers.find(n);
        // Cancelled answers as absent, as tigetnum answers.
        EXPECT_EQ(d->number(n), want != l.numbers.end() ? want->second : -1) << term << " " << n;
    }
    for (const auto& n : flags) EXPECT_EQ(d->flag(n), l.flags.count(n) == 1) << term << " " << n;
    // Names that are no capability of the entry, of either section.
    for (const char* n : {"", "nosuch", "Sss", "S", "kUP8"}) {
        EXPECT_EQ(d->string(n), nullptr) << n;
        EXPECT_EQ(d->number(n), -1) << n;
        EXPECT_FALSE(d->flag(n)) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Terminfo, EveryEntry,
                         ::testing::Values("xterm-256color", "xterm", "screen", "tmux-256color", "linux",
                                           "vt100", "ansi", "vt52", "wy50", "sun", "cons25", "rxvt",
                                           "zarviko-base", "zarviko-edge", "zarviko-wide",
                                           "zarviko-long-exit"));

TEST(Terminfo, TheRealEntriesComeInBothForms) {
    // xterm-256color is written with 32-bit numbers (magic 01036), xterm with 16-bit ones (0432).
    EXPECT_EQ(file_bytes(data_dir + "/x/xterm-256color").substr(0, 2), std::string("\x1e\x02", 2));
    // The magic number is stored low byte first: 0x1a + 256 * 0x01 = 282, which is 0432 in octal.
    // In the same way 0x1e + 256 * 0x02 = 542 is 01036.
    EXPECT_EQ(file_bytes(data_dir + "/x/xterm").substr(0, 2), std::string("\x1a\x01", 2));
    const auto wide = Description::load("zarviko-wide", only(data_dir));
    ASSERT_TRUE(wide);
    // 2^24 colours and 2^16 pairs do not fit a signed 16-bit number, whose largest value is 32767,
    // so these come out right just when the wide form is read as such.
    EXPECT_EQ(wide->number("colors"), 16777216);
    EXPECT_EQ(wide->number("pairs"), 65536);
}

// The order `strace -e openat infocmp` shows libtinfo 6.4 trying on Debian.
TEST(TerminfoSearch, PlacesAreTriedInLibtinfosOrder) {
    SearchPlaces p;
    p.terminfo = "/t";
    p.home = "/h";
    p.terminfo_dirs = "/d1::/d2";
    p.system_dirs = {"/s", "/etc/terminfo"};
    EXPECT_EQ(candidate_files("xterm", p),
              (std::vector<std::string>{"/t/x/xterm", "/h/.terminfo/x/xterm", "/d1/x/xterm",
                                        "/etc/terminfo/x/xterm", "/d2/x/xterm", "/s/x/xterm"}));
    const struct {
        std::optional<std::string> terminfo, home, dirs;
        std::vector<std::string> want;
    } cases[] = {
        // Unset: only the system's places.
        {std::nullopt, std::nullopt, std::nullopt, {"/s/A/A"}},
        // An empty $TERMINFO is none; an empty $HOME is the root's .terminfo; a relative one is taken
        // from the working directory, as libtinfo takes them.
        {"", "", std::nullopt, {"/.terminfo/A/A", "/s/A/A"}},
        {std::nullopt, "relative", std::nullopt, {"relative/.terminfo/A/A", "/s/A/A"}},
        // An empty element of $TERMINFO_DIRS, first, last or alone, is the compiled-in default; an empty
        // list is none; each directory is tried once.
        {std::nullopt, std::nullopt, ":/d", {"/etc/terminfo/A/A", "/d/A/A", "/s/A/A"}},
        {std::nullopt, std::nullopt, "/d:", {"/d/A/A", "/etc/terminfo/A/A", "/s/A/A"}},
        {std::nullopt, std::nullopt, "", {"/s/A/A"}},
        {"/s", std::nullopt, "/s:/s", {"/s/A/A"}},
    };
    for (const auto& c : cases) {
        SearchPlaces q;
        q.terminfo = c.terminfo;
        q.home = c.home;
        q.terminfo_dirs = c.dirs;
        q.system_dirs = {"/s"};
        EXPECT_EQ(candidate_files("A", q), c.want)
            << c.terminfo.value_or("(unset)") << " " << c.home.value_or("(unset)") << " "
            << c.dirs.value_or("(unset)");
    }
}

TEST(TerminfoSearch, ANameThatCouldLeaveTheDirectoryIsRefused) {
    // The names are std::string rather than const char* so that the one with a NUL inside keeps
    // all six of its characters; as a C string it would end at "xt".
    for (const std::string& term :
         std::vector<std::string>{"", ".", "..", "../x/xterm", "x/../xterm", "/lib/terminfo/x/xterm",
                                  "xterm/", ".hidden", std::string("xt\0erm", 6), std::string(300, 'x')}) {
        EXPECT_FALSE(safe_terminal_name(term)) << term;
        // The refusal is checked at each level: the name test, the list of files, and the load
        // itself, so that none of them relies on its caller having checked.
        EXPECT_TRUE(candidate_files(term, only(data_dir)).empty()) << term;
        EXPECT_FALSE(Description::load(term, only(data_dir))) << term;
    }
    // Dots are fine inside a name; it is a leading dot or a slash that makes the names above
    // unacceptable.
    for (const char* term : {"xterm", "xterm-256color", "screen.xterm-256color", "a..b", "x+y"})
        EXPECT_TRUE(safe_terminal_name(term)) << term;
}

// Gives each test an empty directory of its own, removed afterwards with whatever place() put
// there.
class Scratch : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/zarviko-terminfo-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void place(const std::string& sub, const std::string& term, const std::string& bytes) {
        std::filesystem::create_directories(dir / sub);
        // The stream is a temporary: it is closed at the end of the statement, so the bytes are in
        // the file before a test loads it.
        std::ofstream(dir / sub / term, std::ios::binary) << bytes;
    }
};

TEST_F(Scratch, TheFirstPlaceThatHasTheEntryWins) {
    place("first/x", "xterm", file_bytes(data_dir + "/v/vt100"));
    place("second/x", "xterm", file_bytes(data_dir + "/a/ansi"));
    place("hex/78", "screen", file_bytes(data_dir + "/a/ansi")); // a layout libtinfo does not read on Linux
    SearchPlaces p = only((dir / "first").string());
    p.terminfo_dirs = (dir / "second").string();
    p.system_dirs = {data_dir};
    EXPECT_EQ(Description::load("xterm", p)->names(), listing_of("vt100").names);
    p.terminfo = (dir / "nothing-here").string();
    EXPECT_EQ(Description::load("xterm", p)->names(), listing_of("ansi").names);
    p.terminfo_dirs.reset();
    EXPECT_EQ(Description::load("xterm", p)->names(), listing_of("xterm").names);
    // Where the name is no regular file, the next place is looked at.
    std::filesystem::create_directories(dir / "odd/x/xterm");
    p.terminfo = (dir / "odd").string();
    EXPECT_EQ(Description::load("xterm", p)->names(), listing_of("xterm").names);
    ASSERT_EQ(::mkfifo((dir / "odd/x/screen").c_str(), 0600), 0);
    p.system_dirs = {(dir / "hex").string(), data_dir};
    EXPECT_EQ(Description::load("screen", p)->names(), listing_of("screen").names);
}

TEST_F(Scratch, AnEntryLongerThanTheFirstReadIsReadWholeAndOneLongerThanAnyIsRefused) {
    const auto large = Description::load("zarviko-large", only(data_dir));
    ASSERT_TRUE(large);
    // Checks the test data itself: were the file ever to shrink to 8192 bytes or less, the test
    // would no longer reach past the first read.
    EXPECT_GT(file_bytes(data_dir + "/z/zarviko-large").size(), 8192u);
    EXPECT_EQ(large->number("colors"), 16777216);
    EXPECT_STREQ(large->string("XL00"), ("\x1b[0;" + std::string(480, 'x')).c_str());
    // Each value is compared to its last character, so a string cut at the edge of a read would
    // show.
    EXPECT_STREQ(large->string("XL19"), ("\x1b[19;" + std::string(480, 'x')).c_str());
    EXPECT_STREQ(large->string("cup"), "\x1b[%i%p1%d;%p2%dH");
    // Past the largest size a description can have, the file is no description, whatever it starts with.
    place("big/z", "zarviko-large", file_bytes(data_dir + "/z/zarviko-large") + std::string(70000, '\0'));
    // The file begins with a complete, valid entry followed by 70000 zero bytes, so its size is
    // the reason for the refusal.
    EXPECT_FALSE(Description::load("zarviko-large", only((dir / "big").string())));
}

// As curses programs do: a damaged entry earlier in the search is passed over for the next place.
TEST_F(Scratch, ADamagedEntryFoundFirstIsPassedOver) {
    place("first/x", "xterm", "not a terminal description at all");
    place("second/x", "xterm", file_bytes(data_dir + "/x/xterm").substr(0, 100));
    SearchPlaces p = only((dir / "first").string());
    p.home = (dir / "nothing").string();
    p.terminfo_dirs = (dir / "second").string();
    p.system_dirs = {data_dir};
    const auto d = Description::load("xterm", p);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->names(), listing_of("xterm").names);
    p.system_dirs.clear();
    EXPECT_FALSE(Description::load("xterm", p));
}

// Every cut of a real entry, as libtinfo takes it (terminfo_libtinfo_test compares them): a cut inside
// the standard part is no description; one inside the extended part's header leaves the standard part
// whole; one after it is none either; none reads beyond the bytes (the sanitizer build checks that).
TEST(TerminfoParse, ATruncatedEntryIsReadAsLibtinfoReadsIt) {
    const struct {
        const char* path;
        const char* extended_string; // one capability of each entry's extended part
    } entries[] = {{"/x/xterm-256color", "Ss"}, {"/l/linux", "E3"}, {"/z/zarviko-edge", "smxx"}};
    for (const auto& e : entries) {
        const auto whole = file_bytes(data_dir + e.path);
        const auto full = Description::parse(whole);
        ASSERT_TRUE(full) << e.path;
        ASSERT_NE(full->string(e.extended_string), nullptr) << e.path;
        std::size_t standard_only = 0;
        for (std::size_t n = 0; n < whole.size(); ++n) {
            const auto d = Description::parse(whole.substr(0, n));
            if (!d) continue;
            ++standard_only;
            EXPECT_STREQ(d->string("cup"), full->string("cup")) << e.path << " at " << n;
            EXPECT_EQ(d->string(e.extended_string), nullptr) << e.path << " at " << n;
        }
        // Just after the standard part, and within the ten bytes of the extended part's header.
        EXPECT_GE(standard_only, 10u) << e.path;
        EXPECT_LE(standard_only, 11u) << e.path;
    }
}

TEST(TerminfoParse, CountsBeyondTheFileAreRefusedAndStringsBeyondTheTableAbsent) {
    const auto whole = file_bytes(data_dir + "/v/vt100");
    const auto with = [&](std::size_t at, std::uint16_t v) {
        auto b = whole;
        b[at] = static_cast<char>(v & 0xff);
        b[at + 1] = static_cast<char>(v >> 8);
        return b;
    };
    EXPECT_FALSE(Description::parse(with(0, 0x1234))) << "magic";
    EXPECT_FALSE(Description::parse(with(2, 0x7fff))) << "names size";
    EXPECT_FALSE(Description::parse(with(2, 0xffff))) << "negative names size";
    EXPECT_FALSE(Description::parse(with(4, 0x7fff))) << "flag count";
    EXPECT_FALSE(Description::parse(with(6, 0x7fff))) << "number count";
    EXPECT_FALSE(Description::parse(with(8, 0x7fff))) << "string count";
    EXPECT_FALSE(Description::parse(with(10, 0x7fff))) << "string table size";
    // The first string offset (cbt) pointing past the table: that capability is absent, the rest stands.
    const auto names = static_cast<std::size_t>(static_cast<unsigned char>(whole[2]) |
                                                (static_cast<unsigned char>(whole[3]) << 8));
    const auto flag_count = static_cast<std::size_t>(static_cast<unsigned char>(whole[4]));
    const auto number_count = static_cast<std::size_t>(static_cast<unsigned char>(whole[6]));
    std::size_t strings_at = 12 + names + flag_count;
    strings_at += strings_at % 2 + number_count * 2;
    const auto vt100 = listing_of("vt100");
    ASSERT_EQ(vt100.strings.count("cbt"), 0u);
    // bel is the string offset at index 1; an offset far past the table makes it absent alone.
    const auto far = Description::parse(with(strings_at + 2, 0x7000));
    ASSERT_TRUE(far);
    EXPECT_EQ(far->string("bel"), nullptr);
    EXPECT_EQ(far->string("cup"), vt100.strings.at("cup"));
    // The table's last string without its NUL: that one is absent.
    auto unterminated = whole;
    unterminated.back() = 'x';
    const auto open = Description::parse(unterminated);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->string("cup"), vt100.strings.at("cup"));
    // The names line without its NUL: its last byte ends it, as libtinfo ends it.
    auto names_open = whole;
    names_open[12 + names - 1] = 'x';
    const auto named = Description::parse(names_open);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->names(), vt100.names.substr(0, names - 1));
}

TEST(TerminfoParse, FlippedBytesNeverReadOutside) {
    const auto whole = file_bytes(data_dir + "/x/xterm-256color");
    for (std::size_t at = 0; at < whole.size(); ++at) {
        // The values lie at the edges of a signed byte. 0xff and 0xfe are also the low bytes of -1
        // and -2, the marks for absent and cancelled.
        for (const unsigned char v : {0x00, 0x7f, 0x80, 0xfe, 0xff}) {
            auto b = whole;
            b[at] = static_cast<char>(v);
            // Either outcome is accepted, since many changed bytes still leave a valid entry. What
            // counts is that the lookups on an accepted one stay inside its bytes.
            if (const auto d = Description::parse(b)) {
                for (const char* n : {"cup", "Ss", "Se", "smxx", "kUP7", "xm"})
                    if (const char* s = d->string(n)) {
                        // A string found in the entry cannot be longer than the entry; a greater
                        // length would mean that no NUL was met before the end.
                        EXPECT_LE(std::char_traits<char>::length(s), whole.size());
                    }
                (void)d->number("colors");
                (void)d->flag("XT");
            }
        }
    }
}

} // namespace
} // namespace zarviko::terminfo
