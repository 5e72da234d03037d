// The parameter language against libtinfo's own tiparm (linked into this test only), on every
// parameterised string of the entries in tests/data/terminfo and on strings made to reach each operator.
#include "runtime/terminal/terminfo_params.hpp"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include <term.h>

#include "runtime/terminal/terminfo.hpp"

namespace zarviko::terminfo {
namespace {

const std::string data_dir = std::string(ZARVIKO_VECTORS_DIR) + "/terminfo";

using Params = std::array<int, 9>;

// tiparm is variadic, so the nine values go along whatever the pattern uses. Its result lies in
// storage the library uses again, hence the copy into a string before the next call. A null result
// becomes the text "(null)", since a std::string must not be built from a null pointer.
std::string theirs(const std::string& pattern, const Params& p) {
    // The run's static variables on both sides: tiparm's own, with no terminal set up.
    const char* s = tiparm(pattern.c_str(), p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
    return s == nullptr ? "(null)" : s;
}

// No StaticVariables are passed, so a value stored by one pattern cannot reach the next
// comparison.
std::string ours(const std::string& pattern, const Params& p) {
    return expand(pattern, {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]});
}

// The sets reach different branches: zeros for false conditions and division by zero, negatives
// for the signed operators, and first values on both sides of 8 and 16, where colour strings
// change form. 100000 gives more digits than the narrow field widths ask for.
const std::vector<Params> parameter_sets = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0},     {1, 1, 1, 1, 1, 1, 1, 1, 1},      {23, 79, 0, 0, 0, 0, 0, 0, 0},
    {7, 0, 1, 0, 1, 0, 1, 0, 1},     {9, 15, 200, 255, 3, 2, 1, 0, 1}, {-1, -5, 2, 0, 0, 0, 0, 0, 0},
    {255, 16, 88, 7, 0, 1, 0, 1, 0}, {100000, 3, 0, 0, 0, 0, 0, 0, 0}};

const std::vector<std::string> pattern_names = {"cup", "hpa", "vpa",  "csr", "setaf", "setab", "setf", "setb",
                                                "sgr", "ich", "dch",  "il",  "dl",    "ech",   "cub",  "cuf",
                                                "cuu", "cud", "indn", "rin", "Ss",    "u6",    "u7",   "Cs",
                                                "Ms",  "XM",  "xm",   "tsl", "initc", "ka1",   "cvvis"};

std::vector<std::pair<std::string, std::string>> patterns_of(const std::string& term) {
    SearchPlaces p;
    p.terminfo = data_dir;
    p.system_dirs.clear();
    const auto d = Description::load(term, p);
    std::vector<std::pair<std::string, std::string>> out;
    if (!d) return out;
    for (const auto& name : pattern_names)
        if (const char* s = d->string(name)) out.emplace_back(name, s);
    return out;
}

TEST(TerminfoParams, EveryRealPatternExpandsAsTiparm) {
    int compared = 0;
    std::set<std::string> found;
    for (const char* term : {"xterm-256color", "xterm", "screen", "tmux-256color", "linux", "vt100", "ansi",
                             "vt52", "wy50", "sun", "cons25", "rxvt"}) {
        for (const auto& [name, pattern] : patterns_of(term)) {
            found.insert(name);
            // String parameters are none of the program's: tiparm would take these numbers for pointers.
            if (pattern.find("%s") != std::string::npos || pattern.find("%l") != std::string::npos) continue;
            for (const auto& p : parameter_sets) {
                EXPECT_EQ(ours(pattern, p), theirs(pattern, p)) << term << " " << pattern << " p1=" << p[0];
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 100); // the entries were read
    // Each name is a pattern of one of them at least: no name is passed over in silence.
    for (const auto& name : pattern_names) EXPECT_EQ(found.count(name), 1u) << name;
}

TEST(TerminfoParams, EachOperatorExpandsAsTiparm) {
    // The colour pattern shows the else-if chain: 7 gives "37", 9 gives "91" (9 - 8 after the
    // '9'), 255 gives "38;5;255". The later patterns are malformed or pop an empty stack, and
    // there whatever tiparm answers is the wanted result.
    std::vector<std::string> patterns = {
        "plain",
        "%%",
        "100%%%p1%d",
        "%p1%c",
        "%p1%{64}%+%c",
        "%'A'%c%' '%p1%+%c",
        "%{65}%{1}%+%c",
        "%p1%d %p1%2d %p1%02d %p1%.3d %p1%:-5d| %p1% d",
        "%p1%x %p1%X %p1%o %p1%#x %p1%#o %p1%4X",
        "%p1%p2%+%d %p1%p2%-%d %p1%p2%*%d %p1%p2%/%d %p1%p2%m%d",
        "%p1%p2%&%d %p1%p2%|%d %p1%p2%^%d %p1%~%d %p1%!%d",
        "%p1%p2%=%d %p1%p2%>%d %p1%p2%<%d %p1%p2%A%d %p1%p2%O%d",
        "%i%p1%d;%p2%d",
        "%i%i%p1%d;%p2%d",
        "%p9%p8%p7%p6%p5%p4%p3%p2%p1%d%d%d%d%d%d%d%d%d",
        "%p1%Pa%p2%Pb%gb%ga%-%d",
        "%p1%PZ%gZ%gZ%+%d",
        "%ga%d",
        "%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;",
        "%?%p1%t%?%p2%tboth%eone%;%eneither%;.",
        "%?%p1%p2%>%tgt%;",
        "%?%p1%tyes%e%'%'%;",
        "%?%p1%{1}%=%t1%e%p1%{2}%=%t2%e%p1%{3}%=%t3%eother%;",
        "$<5>x%p1%d$<2/>",
        "%d%d%c",
        "%+%-%d",
        "%p1%{0}%/%d %p1%{0}%m%d",
        "%{}%d %{12a}%d",
        "%p0%d",
        "trailing %",
        "%z%p1%d",
        "%p1%{2147483647}%+%d",
        "%?%t%;x",
        "%e%;x%;",
    };
    // Thirty pushes against thirty-five %d: at least five of the pops find nothing left.
    std::string deep; // more than the stack holds, then more taken than were pushed
    for (int i = 0; i < 30; ++i) deep += "%p1";
    for (int i = 0; i < 35; ++i) deep += "%d";
    patterns.push_back(deep);
    for (const auto& pattern : patterns)
        for (const auto& p : parameter_sets)
            EXPECT_EQ(ours(pattern, p), theirs(pattern, p)) << pattern << " p1=" << p[0];
}

// The colon keeps '+' and '-' from being read as operators. Width 4 with '-' pads "+5" on the
// right to "+5  ", and %x is unsigned, so its plus sign shows nothing. The expected text is
// written out here instead of taken from theirs().
TEST(TerminfoParams, AColonLetsAFormatTakeThePlusFlag) {
    // term(5): %:+d is printf's %+d (libtinfo 6.4 drops the flag and shows the 'd').
    EXPECT_EQ(expand("%p1%:+d|%p1%:-+4d|%p1%:+x", {5}), "+5|+5  |5");
}

TEST(TerminfoParams, StaticVariablesLastForTheRunAndDynamicOnesForOneExpansion) {
    // The caller's own set, as each libtinfo terminal has its own.
    StaticVariables kept{};
    EXPECT_EQ(expand("%p1%PA", {42}, &kept), "");
    EXPECT_EQ(expand("%gA%d", {}, &kept), "42");
    StaticVariables other{};
    EXPECT_EQ(expand("%gA%d", {}, &other), "0");
    // Without one, the run's: what one expansion put there the next finds, as tiparm's do.
    EXPECT_EQ(expand("%p1%PQ", {7}), theirs("%p1%PQ", {7}));
    EXPECT_EQ(expand("%gQ%d", {}), "7");
    EXPECT_EQ(theirs("%gQ%d", {}), "7");
    // ctrm's setb sends again the foreground that its setf kept in static variables (U, V, W).
    const std::string setf =
        "\\E&bn%?%gA%t\\E&dA%;%?%gB%t\\E&dB%;%?%gH%t\\E&dH%;%?%gX%t\\E&br%;%?%gY%t\\E&bg%;%?%gZ%t"
        "\\E&bb%;%?%p1%{1}%&%t\\E&bB%{1}%e%{0}%;%PW%?%p1%{2}%&%t\\E&bG%{1}%e%{0}%;%PV%?%p1%{4}%&%t"
        "\\E&bR%{1}%e%{0}%;%PU";
    const std::string setb =
        "\\E&bn%?%gA%t\\E&dA%;%?%gB%t\\E&dB%;%?%gH%t\\E&dH%;%?%gU%t\\E&bR%;%?%gV%t\\E&bG%;%?%gW%t"
        "\\E&bB%;%?%p1%{1}%&%t\\E&bb%{1}%e%{0}%;%PZ%?%p1%{2}%&%t\\E&bg%{1}%e%{0}%;%PY%?%p1%{4}%&%t"
        "\\E&br%{1}%e%{0}%;%PX";
    StaticVariables ctrm{};
    EXPECT_EQ(expand(setf, {4}, &ctrm), "\\E&bn\\E&bR");
    EXPECT_EQ(expand(setb, {2}, &ctrm), "\\E&bn\\E&bR\\E&bg");
    // Dynamic ones start at zero in each expansion.
    EXPECT_EQ(expand("%p1%Pa%ga%d", {7}, &kept), "7");
    EXPECT_EQ(expand("%ga%d", {}, &kept), "0");
    EXPECT_EQ(theirs("%p1%Pa%ga%d", {7}), "7");
    EXPECT_EQ(theirs("%ga%d", {}), "0");
}

TEST(TerminfoParams, ACharacterOfZeroIsSentAs0200AndOneOf256EndsTheSequence) {
    // tiparm's string ends at the NUL that 256 makes: what a curses program sends.
    for (const int v : {0, 1, 65, 255, 256, 257, 512, -1, -256})
        EXPECT_EQ(ours("a%p1%cb", {v}), theirs("a%p1%cb", {v})) << v;
    EXPECT_EQ(expand("a%p1%cb", {0}), "a\x80"
                                      "b");
    EXPECT_EQ(expand("a%p1%cb", {256}), "a");
    EXPECT_EQ(expand("a%p1%cb", {321}), "aAb");
}

TEST(TerminfoParams, TermcapStylePatternsFindTheirValuesAsTiparmPutsThem) {
    // Without %p, as many values as the pattern takes (two at most) are on the stack; %i writes the
    // two it adds one to into the stack's first places.
    for (const char* pattern :
         {"%d",           "%d%d",         "%d%d%d",         "%i%d",          "%i%d;%d",
          "%i%i%d;%d",    "%d%i%d;%d",    "%d;%d%i",        "%i%c%c",        "%i%+%d",
          "%i%!%d%d",     "%i%?%t%d%;",   "%i%?%d%t%;",     "%i%Pa%d",       "%i%{1}%d%d",
          "%i%d%e%d",     "%i%%%d",       "%i%:-2d%d",      "\x1b[25;%i%dH", "%+%d",
          "%d%+%d",       "%2d%2d%2d",    "%i%ga%d%d",      "%i%'x'%d%d",    "%i%{1}%{2}%d%d%d",
          "%i%{1}%+%d%d", "%d%{1}%d%d%d", "%i%{5}%t%d%;%d", "%i%{5}%Pa%d%d"})
        for (const auto& p : parameter_sets)
            EXPECT_EQ(ours(pattern, p), theirs(pattern, p)) << pattern << " p1=" << p[0];
}

// The limits are upper bounds, not exact sizes: a field width taken from the pattern is held down,
// and so is the total length of plain text.
TEST(TerminfoParams, NoPatternMakesItGrowWithoutBound) {
    EXPECT_LE(expand("%p1%999999999d", {1}).size(), 1024u);
    EXPECT_LE(expand(std::string(20000, 'x'), {}).size(), 8192u);
    // Unbalanced conditions end.
    EXPECT_EQ(expand("%?%?%?%?%p1%tx", {0}), "");
}

} // namespace
} // namespace zarviko::terminfo
