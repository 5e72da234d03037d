/*
 * Runs whole editor sessions on temporary files and checks what they leave: the screen cells, the
 * console lines, the end report and the number of reads. Keys are queued in the session before it
 * runs. No test here sends Esc, so the last screen drawn is still in the memory terminal when the
 * checks read it. Screen row 0 is the title, rows 1 to 23 are data and row 24 is the bar, so file
 * row n of an unscrolled view is on screen row n + 1.
 */
#include "editor/file_grid.hpp"
#include "editor_session.hpp"
#include "runtime/colour.hpp"
#include "runtime/console.hpp"
#include "runtime/memvars.hpp"
#include "runtime/settings.hpp"
#include "temp_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace zarviko {
namespace {

using namespace zarviko::testing;

// Foreground first, then background, in the PC numbering where blue is 1; the pseudo-terminal
// tests see the same blue as palette index 4.
const ColourPair black_on_white{0, 7};
const ColourPair bright_white_on_blue{15, 1};

// Bytes that look like nothing in particular, the same on every run.
std::string scrambled_bytes(std::size_t n) {
    std::string s(n, '\0');
    // The start must not be 0: the shifts and exclusive-ors below would then give 0 for ever, and
    // every row would look alike.
    std::uint32_t x = 2463534242u;
    for (auto& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// A file of `size` bytes, all zero but for `bytes` written at `offset`; sparse where nothing is written.
class SparseFile {
public:
    // The empty file is first stretched to its full size, which leaves a hole. The stream needs
    // the `in` flag as well: opened with `out` alone it would cut the file back to nothing. It is
    // flushed and closed as the constructor ends, so a session started afterwards finds the bytes
    // in place.
    SparseFile(std::uint64_t size, std::uint64_t offset, std::string_view bytes) : m_file("") {
        std::filesystem::resize_file(m_file.path(), size);
        std::fstream out(m_file.path(), std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(static_cast<std::streamoff>(offset));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string& path() const { return m_file.path(); }

private:
    TempFile m_file;
};

// The index of the last complete row, counted from 0, or -1 when the file has none. The variable
// is dereferenced unchecked, so call this only after a session has opened a file.
double final_row() { return find_variable("FINAL")->number(); }

TEST(StartUp, WithoutAFileNameSaysSoOnAConsoleLineAndTouchesNoScreen) {
    EditorSession session;
    // A refused start returns true, while a session that got as far as the screen returns false.
    EXPECT_TRUE(session.run(std::nullopt));
    EXPECT_EQ(session.lines(), "\nNecessita nome do arquivo\a");
    EXPECT_FALSE(console().screen_in_use());
    EXPECT_EQ(session.term().flushes, 0);
}

TEST(StartUp, AFileThatCannotBeOpenedForReadingAndWritingIsRefused) {
    // Mode 0444 still allows reading; it is the writing half of the open that is refused.
    TempFile read_only("0123456789abcdef", "read-only.bin");
    ::chmod(read_only.path().c_str(), 0444);
    const std::string folder = std::filesystem::path(read_only.path()).parent_path().string();
    const struct {
        std::string name;
        std::string reason; // told at the end, after the refusal's own line
    } cases[] = {
        {folder + "/missing.bin", "No such file or directory"},
        {read_only.path(), "Permission denied (it is opened for reading and writing)"},
        {folder, "Is a directory"},
        {"", "No such file or directory"},
        {"/dev/zero", "not a regular file or block device"},
    };
    for (const auto& c : cases) {
        EditorSession session;
        EXPECT_TRUE(session.run(c.name));
        // The text is in code page 850, where 0xC6 is the a with a tilde.
        EXPECT_EQ(session.lines(), "\nArquivo n\xC6o existente ou n\xC6o encontrado\a") << c.name;
        EXPECT_EQ(session.end_report(), std::vector<std::string>{c.name + ": " + c.reason});
        EXPECT_FALSE(console().screen_in_use()) << c.name;
    }
    EXPECT_EQ(read_only.contents(), "0123456789abcdef");
}

TEST(StartUp, DrawsTheTitleTheRowsAndTheBarInTheirColours) {
    // Row 3 holds 0x00 to 0x0F: the row of the example.
    std::string bytes = scrambled_bytes(0x60);
    for (int i = 0; i < 16; ++i) bytes[0x30 + static_cast<std::size_t>(i)] = static_cast<char>(i);
    TempFile file(bytes, "frame.bin");
    EditorSession session;
    EXPECT_FALSE(session.run(file.path()));
    const MemoryTerminal& term = session.term();

    // The label takes 10 columns, so 70 less the path's length fills the 80. The path may not be
    // longer than 70, because the unsigned subtraction would wrap.
    EXPECT_EQ(term.row_text(0), ("Arquivo.: " + file.path()).append(70 - file.path().size(), ' '));
    // The glyph part begins with a zero byte, so its length is given: 16 codes and the blank in
    // column 79. Without it the string would end up empty.
    EXPECT_EQ(term.row_text(4),
              std::string("00000030: 00 01 02 03  04 05 06 07  08 09 0A 0B  0C 0D 0E 0F \xB3 ") +
                  std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F ", 17));
    EXPECT_EQ(term.row_text(24), std::string(80, '\xDB'));
    for (int col = 0; col < 80; ++col) {
        EXPECT_EQ(term.cell(0, col).colour, black_on_white) << col;
        EXPECT_EQ(term.cell(24, col).colour, bright_white_on_blue) << col;
        // The cursor covers both hex digits of byte 0, and the glyph column is not highlighted.
        const bool cursor_cell = col == 10 || col == 11;
        EXPECT_EQ(term.cell(1, col).colour, cursor_cell ? black_on_white : bright_white_on_blue) << col;
        EXPECT_EQ(term.cell(4, col).colour, bright_white_on_blue) << col;
    }
    EXPECT_EQ(term.cursor_row, 1);
    EXPECT_EQ(term.cursor_col, 10);
    EXPECT_EQ(find_variable("RECNO")->number(), 0);
    EXPECT_FALSE(SET(SET_SCOREBOARD).logical());
}

TEST(StartUp, TheTitleIsCutOrPaddedToEightyColumnsAndShowsTheNameInCodePage850) {
    const std::string long_name(100, 'n');
    TempFile long_file(std::string(16, 'x'), long_name);
    EditorSession long_session;
    long_session.run(long_file.path());
    EXPECT_EQ(long_session.term().row_text(0), ("Arquivo.: " + long_file.path()).substr(0, 80));

    TempFile accented(std::string(16, 'x'), "Relat\xC3\xB3rio \xE2\x82\xAC.bin");
    EditorSession session;
    session.run(accented.path());
    const std::string folder = std::filesystem::path(accented.path()).parent_path().string();
    // The accented o becomes the single code 0xA2, and the euro sign, which the code page lacks,
    // becomes a question mark. Padding therefore counts one column for each, not their UTF-8
    // bytes.
    const std::string shown = "Arquivo.: " + folder + "/Relat\xA2rio ?.bin";
    EXPECT_EQ(session.term().row_text(0), shown + std::string(80 - shown.size(), ' '));
}

TEST(StartUp, TheFirstScreenShowsTheFirstRowsOfTheFile) {
    const std::string bytes = scrambled_bytes(16 * 60 + 5);
    TempFile file(bytes);
    EditorSession session;
    session.run(file.path());
    // 965 bytes make 60 complete rows, 0 to 59; the 5 bytes left over make no row.
    EXPECT_EQ(final_row(), 59);
    for (int row = 0; row < 23; ++row)
        EXPECT_EQ(session.term().row_text(row + 1),
                  expected_row(16u * row, std::string_view(bytes).substr(16u * row, 16)))
            << "row " << row;
}

TEST(StartUp, OnlyCompleteRowsAreShownAndNothingIsReadPastTheEnd) {
    const struct {
        std::size_t size;
        int final_row;
    } cases[] = {{96, 5}, {100, 5}, {16, 0}, {31, 0}, {15, -1}, {0, -1}};
    for (const auto& c : cases) {
        const std::string bytes = scrambled_bytes(c.size);
        TempFile file(bytes);
        {
            // The first screen reads the rows it shows and nothing else.
            EditorSession session;
            CountingReader reader;
            session.run(file.path());
            // Sixteen reads for each row shown and sixteen more. For 96 bytes the last row is 5,
            // so 16 * 7 = 112; the cap of 22 is the last of the 23 rows that fit.
            EXPECT_EQ(reader.reads, c.final_row < 0 ? 0 : 16 * (2 + std::min(c.final_row, 22))) << c.size;
            EXPECT_EQ(reader.reads_at_end, 0) << c.size;
        }
        EditorSession session;
        CountingReader reader;
        // Every key that moves.
        session.keys({key::down, key::right, key::page_down, key::ctrl_page_down, key::up, key::left,
                      key::page_up, key::ctrl_page_up, key::ctrl_page_down, key::right});
        session.run(file.path());
        EXPECT_EQ(final_row(), c.final_row) << c.size;
        const MemoryTerminal& term = session.term();
        // No case has more than 6 rows, so after all those keys the view must still start at row
        // 0.
        for (int row = 0; row < 23; ++row) {
            const std::string text = term.row_text(row + 1);
            if (row <= c.final_row)
                EXPECT_EQ(text, expected_row(16u * row, std::string_view(bytes).substr(16u * row, 16)))
                    << c.size;
            else
                EXPECT_EQ(text, std::string(80, ' ')) << c.size << " row " << row;
            // Column 70 lies among the glyphs, out of the cursor's reach, and rows without data
            // must have the blue background too.
            EXPECT_EQ(term.cell(row + 1, 70).colour, bright_white_on_blue) << c.size << " row " << row;
        }
        if (c.final_row < 0) {
            EXPECT_EQ(reader.reads, 0) << c.size;
            EXPECT_EQ(file.contents(), bytes);
        }
        EXPECT_EQ(term.row_text(24), std::string(80, '\xDB')) << c.size;
    }
}

TEST(StartUp, OffsetsAreTrueBeyondSevenDigitsAndBeyondFourGibibytes) {
    const std::string marker = "0123456789ABCDEF";
    const struct {
        std::uint64_t last_row;
        const char* offset_text; // of the last row, as the screen shows it
        // Offset and tail together fill 80 columns: 8 + 72, 9 + 71 with the final blank dropped,
        // or 10 + 70.
        std::string row_tail;    // the rest of that row
    } cases[] = {
        {0xABCDE, "00ABCDE0", expected_row(0, marker).substr(8)},
        {0xFFFFFFF, "FFFFFFF0", expected_row(0, marker).substr(8)},
        // Nine digits still fit with the usual separators: the row ends in column 79.
        {0x10000001, "100000010", expected_row(0, marker).substr(8, 71)},
        {0xFFFFFFFF, "FFFFFFFF0", expected_row(0, marker).substr(8, 71)},
        // Ten digits take the blank after the colon.
        {0x18FFFFFFF, "18FFFFFFF0", ":" + expected_row(0, marker).substr(10, 69)},
    };
    for (const auto& c : cases) {
        // The marker fills exactly the last row. The largest case is 100 GiB long, which is
        // practical only because the file is sparse.
        SparseFile file(16 * (c.last_row + 1), 16 * c.last_row, marker);
        EditorSession session;
        session.keys({key::ctrl_page_down});
        session.run(file.path());
        EXPECT_EQ(final_row(), static_cast<double>(c.last_row));
        EXPECT_EQ(session.term().row_text(23), c.offset_text + c.row_tail) << c.offset_text;
        // The row above is all zeros, with its own offset.
        const std::string above = session.term().row_text(22);
        EXPECT_EQ(above.substr(0, std::string(c.offset_text).size()),
                  expected_row(16 * (c.last_row - 1), std::string(16, '\0'),
                               static_cast<int>(std::string(c.offset_text).size()))
                      .substr(0, std::string(c.offset_text).size()));
        // The first row keeps the same width of offset.
        EXPECT_EQ(session.term().row_text(1).substr(0, std::string(c.offset_text).size() + 1).back(),
                  c.row_tail[0]);
    }
}

TEST(StartUp, EveryOffsetWidthGivesARowThatFitsWithTheOffsetApartFromByteZero) {
    for (int digits = 8; digits <= 16; ++digits) {
        // Digits, bytes and glyphs alone take 8 + 32 + 16 = 56 columns at 8 digits and 64 at 16,
        // so the separators must shrink from at most 24 columns to at most 16.
        const RowLayout l = row_layout(digits);
        const auto w = [](const std::string& s) { return static_cast<int>(s.size()); };
        // Between bytes: 8 inside pairs, 4 between the pairs of a group, 3 between groups.
        const int width = digits + w(l.offset_sep) + 32 + 8 * w(l.in_pair_sep) + 4 * w(l.between_pairs_sep) +
                          3 * w(l.group_sep) + w(l.text_sep) + 16;
        EXPECT_LE(width, 80) << digits << " digits";
        EXPECT_FALSE(l.offset_sep.empty()) << digits << " digits";
        EXPECT_FALSE(l.text_sep.empty()) << digits << " digits";
    }
    EXPECT_EQ(row_layout(16).offset_sep, ": ") << "the bytes go in pairs, the offset keeps its blank";
    EXPECT_EQ(row_layout(16).in_pair_sep, "");
    // The argument is the last row's index. A file of 2^63 - 1 bytes has 2^59 - 1 complete rows,
    // so the last is 2^59 - 2, at offset 0x7FFFFFFFFFFFFFE0.
    EXPECT_EQ(offset_digits((std::int64_t{1} << 59) - 2), 16);
    // The last row that still needs only 15 digits: its offset is 2^60 - 16, and the next row's is
    // 2^60, which takes 16.
    EXPECT_EQ(offset_digits((std::int64_t{1} << 56) - 1), 15);
}

} // namespace
} // namespace zarviko
