// The terminfo reader and the parameter language against libtinfo itself (linked into this test only):
// the name tables, damaged entries as libtinfo reads them, and every entry of the installed database.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "runtime/terminal/key_decoder.hpp"
#include "runtime/terminal/terminfo.hpp"
#include "runtime/terminal/terminfo_names.hpp"
#include "runtime/terminal/terminfo_params.hpp"
#include "temp_file.hpp"

// Last: its capability macros (lines, tab, ...) would rename the program's own names.
#include <curses.h>
#include <term.h>

namespace zarviko::terminfo {
namespace {

const std::string data_dir = std::string(ZARVIKO_VECTORS_DIR) + "/terminfo";

// The extended names the program asks for, besides the standard ones and the key capabilities.
const std::vector<std::string> program_extended = {"Ss", "Se", "RGB", "Tc", "XM", "AX", "XT", "smxx", "rmxx"};

// An environment variable set for the life of the object, then put back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        set(value);
    }
    ~ScopedEnv() { set(m_old); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<std::string>& v) {
        if (v)
            ::setenv(m_name, v->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    const char* m_name;
    std::optional<std::string> m_old;
};

// libtinfo's reading of one entry, found in the given directory alone: a terminal of its own, dropped at
// the end, the one that was current before made current again.
class TheirEntry {
public:
    TheirEntry(const std::string& term, const std::string& dir) {
        const ScopedEnv terminfo("TERMINFO", dir);
        const ScopedEnv dirs("TERMINFO_DIRS", std::nullopt);
        const ScopedEnv home("HOME", dir + "/no-home");
        m_before = cur_term;
        use_env(FALSE); // the entry's size, not the environment's
        int err = 0;
        m_loaded = setupterm(term.c_str(), -1, &err) == OK;
        // A terminal it refuses (hardcopy, generic) may be made current all the same: dropped as well.
        m_mine = cur_term != m_before ? cur_term : nullptr;
        if (!m_loaded && m_mine != nullptr) {
            set_curterm(m_before);
            del_curterm(m_mine);
            m_mine = nullptr;
        }
    }
    ~TheirEntry() {
        if (m_mine != nullptr) {
            set_curterm(m_before);
            del_curterm(m_mine);
        }
    }
    TheirEntry(const TheirEntry&) = delete;
    TheirEntry& operator=(const TheirEntry&) = delete;
    bool loaded() const { return m_loaded; }

private:
    TERMINAL* m_before = nullptr;
    TERMINAL* m_mine = nullptr;
    bool m_loaded = false;
};

SearchPlaces only(const std::string& dir) {
    SearchPlaces p;
    p.terminfo = dir;
    p.system_dirs.clear();
    return p;
}

// A pattern that takes a string parameter: tiparm would read the numbers given as pointers.
bool takes_a_string(std::string_view pattern) {
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        std::size_t j = i + 1;
        if (pattern[j] == '%') {
            i = j;
            continue;
        }
        while (j < pattern.size() &&
               std::string_view(":-+# .0123456789").find(pattern[j]) != std::string_view::npos)
            ++j;
        if (j < pattern.size() && (pattern[j] == 's' || pattern[j] == 'l')) return true;
    }
    return false;
}

using Params = std::array<int, 9>;
const std::vector<Params> parameter_sets = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0},      {23, 79, 0, 0, 0, 0, 0, 0, 0},   {7, 0, 1, 0, 1, 0, 1, 0, 1},
    {9, 15, 200, 255, 3, 2, 1, 0, 1}, {255, 16, 88, 7, 0, 1, 0, 1, 0}, {-1, 256, 1000, 0, 0, 0, 0, 0, 0}};

// The differences between what the current libtinfo terminal answers and what the description does, for
// every standard name and the extended names given; each parameterised string expanded by both.
struct Counts {
    std::size_t values = 0, expansions = 0;
};

std::vector<std::string> differences(const std::string& term, const Description& d,
                                     const std::vector<std::string>& extended, bool expand_strings,
                                     Counts* counts = nullptr) {
    std::vector<std::string> out;
    Counts ignored;
    Counts& c = counts != nullptr ? *counts : ignored;
    const auto differ = [&](std::string_view name, const std::string& theirs, const std::string& ours) {
        if (theirs != ours)
            out.push_back(term + " " + std::string(name) + ": libtinfo '" + theirs + "', ours '" + ours +
                          "'");
    };
    const auto text = [](const char* s) { return s == nullptr ? std::string("(none)") : std::string(s); };
    std::vector<std::string> strings(string_names.begin(), string_names.end());
    std::vector<std::string> numbers(number_names.begin(), number_names.end());
    std::vector<std::string> flags(flag_names.begin(), flag_names.end());
    for (const auto& k : key_capabilities) strings.emplace_back(k.name);
    for (const auto& n : extended) {
        strings.push_back(n);
        numbers.push_back(n);
        flags.push_back(n);
    }
    StaticVariables statics{}; // a fresh terminal's, as libtinfo's for this entry
    for (const auto& n : strings) {
        char* s = tigetstr(n.c_str());
        const char* theirs = s == reinterpret_cast<char*>(-1) ? nullptr : s;
        const char* ours = d.string(n);
        differ(n, text(theirs), text(ours));
        ++c.values;
        if (!expand_strings || theirs == nullptr || ours == nullptr ||
            std::string_view(theirs).find('%') == std::string_view::npos || takes_a_string(theirs))
            continue;
        for (const auto& p : parameter_sets) {
            const char* t = tiparm(theirs, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
            ++c.expansions;
            differ(n + " expanded", text(t),
                   expand(ours, {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]}, &statics));
        }
    }
    for (const auto& n : numbers) {
        const int theirs = tigetnum(n.c_str());
        ++c.values;
        // Where the entry gives no size, setupterm puts in 80 x 24: not what the entry says.
        if (d.number(n) == -1 && ((n == "cols" && theirs == 80) || (n == "lines" && theirs == 24))) continue;
        differ(n, std::to_string(theirs == -2 ? -1 : theirs), std::to_string(d.number(n)));
    }
    for (const auto& n : flags) {
        const int theirs = tigetflag(n.c_str());
        ++c.values;
        differ(n, std::to_string(theirs == 1), std::to_string(d.flag(n)));
    }
    return out;
}

TEST(TerminfoNames, AreLibtinfosInTheCompiledOrder) {
    const auto same = [](const auto& ours, NCURSES_CONST char* const* theirs, const char* kind) {
        std::size_t n = 0;
        for (; theirs[n] != nullptr; ++n) {
            ASSERT_LT(n, ours.size()) << kind << ": libtinfo names more, " << theirs[n] << " first";
            EXPECT_EQ(ours[n], theirs[n]) << kind << " at " << n;
        }
        EXPECT_EQ(n, ours.size()) << kind;
    };
    same(flag_names, boolnames, "flags");
    same(number_names, numnames, "numbers");
    same(string_names, strnames, "strings");
    for (std::size_t i = 0; i < string_names.size(); ++i)
        EXPECT_EQ(string_index(string_names[i]), static_cast<int>(i)) << string_names[i];
    EXPECT_EQ(string_index("nosuch"), -1);
    EXPECT_EQ(number_index("colors"), 13);
    EXPECT_EQ(flag_index("bce"), 28);
}

// Whether the installed ncurses refuses a whole entry for a string offset past its table (6.5 and later).
bool refuses_bad_string_offsets() {
    int major = 0, minor = 0;
    return std::sscanf(curses_version(), "ncurses %d.%d", &major, &minor) == 2 &&
           (major > 6 || (major == 6 && minor >= 5));
}

class Scratch : public ::testing::Test {
protected:
    std::filesystem::path dir;
    int made = 0;
    void SetUp() override {
        char name[] = "/tmp/zarviko-libtinfo-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The bytes as an entry of a name of its own (libtinfo keeps what it has read under a name).
    std::string place(const std::string& bytes) {
        const std::string term = "zarviko-damaged-" + std::to_string(made++);
        std::filesystem::create_directories(dir / "z");
        std::ofstream(dir / "z" / term, std::ios::binary) << bytes;
        return term;
    }

    // Both readers on the bytes: the same entry or none. `bad_string`, where the damage is a standard
    // string's offset past the table: ncurses 6.4 keeps the entry without that string, and so does the
    // program; ncurses 6.5 refuses the whole entry ("corrupt data found in convert_strings"), so there
    // the program's reading is only checked to lack that string.
    void read_alike(const std::string& bytes, const std::string& what, int bad_string = -1) {
        const auto term = place(bytes);
        const TheirEntry theirs(term, dir.string());
        const auto ours = Description::load(term, only(dir.string()));
        if (bad_string >= 0 && !theirs.loaded() && refuses_bad_string_offsets()) {
            ASSERT_TRUE(ours.has_value()) << what;
            EXPECT_EQ(ours->string(string_names[static_cast<std::size_t>(bad_string)]), nullptr) << what;
            return;
        }
        ASSERT_EQ(ours.has_value(), theirs.loaded())
            << what << (theirs.loaded() ? ": libtinfo reads it" : ": libtinfo refuses it");
        if (!ours) return;
        const auto extended =
            std::vector<std::string>{"Ss", "Se", "smxx", "kUP7", "XM", "xm", "Tc", "AX", "XT"};
        for (const auto& diff : differences(term, *ours, extended, false))
            ADD_FAILURE() << what << ": " << diff;
    }
};

int u16_at(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

TEST_F(Scratch, EveryCutOfAnEntryReadsAsLibtinfoReadsIt) {
    for (const char* path : {"/x/xterm-256color", "/l/linux", "/z/zarviko-edge", "/w/wy50"}) {
        const auto whole = zarviko::testing::contents_of(data_dir + path);
        for (std::size_t n = 0; n <= whole.size(); ++n)
            read_alike(whole.substr(0, n), std::string(path) + " cut at " + std::to_string(n));
    }
}

TEST_F(Scratch, DamagedCountsAndOffsetsReadAsLibtinfoReadsThem) {
    for (const char* path : {"/x/xterm-256color", "/v/vt100", "/z/zarviko-edge"}) {
        const auto whole = zarviko::testing::contents_of(data_dir + path);
        const bool wide = u16_at(whole, 0) == 01036;
        const auto field = [&](std::size_t at) { return static_cast<std::size_t>(u16_at(whole, at)); };
        const std::size_t names = field(2), flags = field(4), numbers = field(6), strings = field(8),
                          table = field(10);
        std::size_t strings_at = 12 + names + flags;
        strings_at += strings_at % 2 + numbers * (wide ? 4 : 2);
        const std::size_t table_at = strings_at + strings * 2;
        std::size_t ext_at = table_at + table;
        ext_at += ext_at % 2;
        const auto with = [&](std::size_t at, int v) {
            auto b = whole;
            if (at + 1 < b.size()) {
                b[at] = static_cast<char>(v & 0xff);
                b[at + 1] = static_cast<char>(v >> 8);
            }
            return b;
        };
        const std::string p = path;
        // Each header field, each standard string offset, and each extended header field, made too large
        // or negative. (A count off by one shifts all that follows it: what each reader makes of the
        // garbage after it is not compared.)
        for (std::size_t at = 0; at < 12; at += 2)
            for (const int v : {0x7fff, 0xffff, 0xfffe})
                read_alike(with(at, v), p + " header at " + std::to_string(at) + " = " + std::to_string(v));
        for (std::size_t i = 0; i < strings; ++i)
            for (const int v : {static_cast<int>(table), static_cast<int>(table) - 1, 0x7000, 0xfffd})
                read_alike(with(strings_at + 2 * i, v),
                           p + " string " + std::to_string(i) + " = " + std::to_string(v),
                           static_cast<int>(i));
        if (ext_at < whole.size())
            for (std::size_t at = ext_at; at < ext_at + 10; at += 2)
                for (const int v : {0x7fff, 0xffff, 0xfffe})
                    // libtinfo's taking of a count of offsets too large depends on what follows: not
                    // compared.
                    if (!(at == ext_at + 6 && v == 0x7fff))
                        read_alike(with(at, v), p + " extended header at " + std::to_string(at) + " = " +
                                                    std::to_string(v));
        auto names_open = whole;
        names_open[12 + names - 1] = 'x';
        read_alike(names_open, p + " names without their NUL");
        auto table_open = whole;
        table_open[table_at + table - 1] = 'x';
        read_alike(table_open, p + " table without its last NUL");
    }
}

// Every entry ncurses-term installs, every capability the program can ask for, every parameterised one
// expanded with a set of parameters.
TEST(TerminfoDatabase, EveryInstalledEntryAnswersAsLibtinfo) {
    const std::filesystem::path db = "/usr/share/terminfo";
    if (!std::filesystem::exists(db / "w" / "wy50"))
        GTEST_SKIP() << "ncurses-term is not installed (no /usr/share/terminfo/w/wy50)";
    std::vector<std::string> terms;
    for (const auto& letter : std::filesystem::directory_iterator(db))
        if (letter.is_directory())
            for (const auto& f : std::filesystem::directory_iterator(letter.path()))
                if (f.is_regular_file()) terms.push_back(f.path().filename().string());
    std::sort(terms.begin(), terms.end());
    std::size_t compared = 0, failures = 0;
    Counts counts;
    for (const auto& term : terms) {
        const TheirEntry theirs(term, db.string());
        const auto ours = Description::load(term, only(db.string()));
        ASSERT_TRUE(ours.has_value()) << term;
        if (!theirs.loaded()) continue; // setupterm refuses hardcopy and generic terminals, read or not
        ++compared;
        for (const auto& diff : differences(term, *ours, program_extended, true, &counts))
            if (++failures <= 50) ADD_FAILURE() << diff;
    }
    EXPECT_EQ(failures, 0u);
    EXPECT_GT(compared, terms.size() / 2) << "most entries were read by both";
    EXPECT_GT(counts.expansions, 100000u) << "the parameterised strings were expanded";
    std::printf("%zu of %zu entries compared: %zu values, %zu expansions\n", compared, terms.size(),
                counts.values, counts.expansions);
}

// Each key of every installed entry, fed alone and then followed by a typed character, gives its key (or,
// where the entry names the same bytes for two keys, the first of curses' order) and the character.
TEST(TerminfoDatabase, EveryInstalledEntrysKeysDecodeAsTheyAreNamed) {
    const std::filesystem::path db = "/usr/share/terminfo";
    if (!std::filesystem::exists(db / "w" / "wy50"))
        GTEST_SKIP() << "ncurses-term is not installed (no /usr/share/terminfo/w/wy50)";
    std::size_t keys = 0, failures = 0;
    for (const auto& letter : std::filesystem::directory_iterator(db)) {
        if (!letter.is_directory()) continue;
        for (const auto& f : std::filesystem::directory_iterator(letter.path())) {
            const auto term = f.path().filename().string();
            const auto d = Description::load(term, only(db.string()));
            if (!d) continue;
            KeyDecoderOptions options;
            options.entry_keys = entry_keys([&](std::string_view name) { return d->string(name); });
            KeyDecoder decoder(options);
            for (const auto& k : options.entry_keys) {
                int want = k.code;
                for (const auto& earlier : options.entry_keys)
                    if (earlier.bytes == k.bytes) {
                        want = earlier.code;
                        break;
                    }
                std::vector<int> got;
                for (const auto& e : decoder.feed(k.bytes + "z")) got.push_back(e.key);
                for (const auto& e : decoder.flush()) got.push_back(e.key);
                ++keys;
                if (got != std::vector<int>{want, 'z'} && ++failures <= 20)
                    ADD_FAILURE() << term << ": " << k.bytes.size() << " bytes for key " << want << " gave "
                                  << got.size() << " events, the first " << (got.empty() ? 0 : got[0]);
            }
        }
    }
    EXPECT_EQ(failures, 0u);
    EXPECT_GT(keys, 10000u);
}

} // namespace
} // namespace zarviko::terminfo
