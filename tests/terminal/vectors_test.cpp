/*
 * Checks the table readers first on the tables under ZARVIKO_VECTORS_DIR, then on a missing path
 * and on small malformed tables written to temporary files. load_error turns a reader's exception
 * into its text, and the malformed cases compare that text whole, path included. Both
 * malformed-table tests first assert that a well-formed table gives no error, so a broken base
 * text stops them before their cases run.
 */
#include "vectors.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "temp_file.hpp"

namespace zarviko::test {
namespace {

using zarviko::testing::TempFile;

// The message a table's reader gives for these contents, or "" when it reads them.
template <typename Load> std::string load_error(Load load, const std::string& contents, std::string& path) {
    const TempFile file(contents, "table.tsv");
    // Set before the load, which may throw: the caller builds the expected message from this path.
    path = file.path();
    try {
        load(file.path());
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

std::string all_glyphs() {
    std::string text = "# code\tunicode\tglyph\tsource\tname\n";
    // Only the code differs between rows; the reader accepts the repeated glyph.
    for (int code = 0; code < 256; ++code)
        text += std::to_string(code) + "\tU+0041\tA\tcp850-codec\tLATIN CAPITAL LETTER A\n";
    return text;
}

TEST(ReferenceTables, TheTablesOfTheRepositoryRead) {
    EXPECT_EQ(load_glyph_vectors(ZARVIKO_VECTORS_DIR "/cp850-glyphs.tsv").size(), 256u);
    const KeyVectors keys = load_key_vectors(ZARVIKO_VECTORS_DIR "/terminal-keys.tsv");
    EXPECT_FALSE(keys.terminals.empty());
    // The hex escape ends at O, which is no hex digit, so this is three bytes: ESC, O, A.
    EXPECT_EQ(keys.sequence("xterm-256color", "Up"), std::string("\x1bOA"));
    EXPECT_EQ(terminals_or_placeholder(ZARVIKO_VECTORS_DIR "/terminal-keys.tsv"), keys.terminals);
}

TEST(ReferenceTables, AMissingTableIsAnErrorNamingIt) {
    const std::string path = ZARVIKO_VECTORS_DIR "/no-such-table.tsv";
    EXPECT_THROW(
        {
            try {
                load_glyph_vectors(path);
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "cannot read the reference table " + path);
                // Rethrown so that EXPECT_THROW still sees the exception after its text is
                // checked.
                throw;
            }
        },
        std::runtime_error);
    EXPECT_THROW(load_key_vectors(path), std::runtime_error);
    // The parameters of the per-terminal tests are listed before any test runs: no exception there.
    EXPECT_EQ(terminals_or_placeholder(path), std::vector<std::string>{"unreadable table"});
}

TEST(ReferenceTables, AMalformedGlyphTableIsAnErrorNamingTheLine) {
    std::string good = all_glyphs();
    std::string path;
    ASSERT_EQ(load_error(load_glyph_vectors, good, path), "");
    const struct {
        std::string contents;
        std::string error; // after "PATH"
    } cases[] = {
        {"# heading\n0\tU+0020\t \tpc-screen-glyph\n", ":2: expected 5 tab-separated fields, found 4"},
        {"0\t0020\t \tpc-screen-glyph\tSPACE\n", ":1: bad unicode \"0020\""},
        {"0\tU+00G0\t \tpc-screen-glyph\tSPACE\n", ":1: bad unicode \"00G0\""},
        {"x\tU+0020\t \tpc-screen-glyph\tSPACE\n", ":1: bad code \"x\""},
        {"1\tU+0020\t \tpc-screen-glyph\tSPACE\n", ":1: code 1 out of order"},
        {"0\tU+0020\t \tpc-screen-glyph\tSPACE\n", ": expected codes 0 to 255, found 1"},
        {good + "256\tU+0041\tA\tcp850-codec\tA\n", ": expected codes 0 to 255, found 257"},
        {"", ": expected codes 0 to 255, found 0"},
    };
    for (const auto& c : cases) {
        // Kept as a separate statement because this call fills path, which the comparison then
        // reads.
        const std::string error = load_error(load_glyph_vectors, c.contents, path);
        EXPECT_EQ(error, path + c.error) << c.contents.substr(0, 60);
    }
}

TEST(ReferenceTables, AMalformedKeyTableIsAnErrorNamingTheLine) {
    // Three fixed columns and two terminals, hence the 5 fields expected below.
    const std::string heading = "# key\tkey code\tterminfo cap\txterm\tlinux\n";
    std::string path;
    ASSERT_EQ(load_error(load_key_vectors, heading + "Up\t5\tkcuu1\t\\EOA\t\\E[A\n", path), "");
    const struct {
        std::string contents;
        std::string error;
    } cases[] = {
        {"Up\t5\tkcuu1\t\\EOA\t\\E[A\n", ":1: a key before the heading line (\"# key<TAB>...\")"},
        {heading + "Up\t5\tkcuu1\t\\EOA\n", ":2: expected 5 tab-separated fields, found 4"},
        {heading + "Up\tfive\tkcuu1\t\\EOA\t\\E[A\n", ":2: bad key code \"five\""},
        {"# key\tkey code\tterminfo cap\n", ":1: the heading names no terminal"},
        {heading, ": no keys"},
    };
    for (const auto& c : cases) {
        const std::string error = load_error(load_key_vectors, c.contents, path);
        EXPECT_EQ(error, path + c.error) << c.contents;
    }
}

} // namespace
} // namespace zarviko::test
