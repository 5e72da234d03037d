/*
 * Checks the editor's row arithmetic against real temporary files: how RECNO and the position of
 * the open handle move together. A test opens a fixture of a chosen size, sets RECNO or skips to a
 * row, calls the row functions and compares the results. What they share is the open handle and
 * the public variables HANDLE, RECNO and FINAL, so open() has to run before set_row() or a row
 * function.
 */
#include "editor/row_model.hpp"
#include "runtime/files.hpp"
#include "runtime/memvars.hpp"
#include "runtime/runtime_reset.hpp"
#include "temp_file.hpp"

#include <gtest/gtest.h>

namespace zarviko {
namespace {

using testing::counting_bytes;
using testing::TempFile;

// The row model over an open fixture file, with HANDLE, RECNO and FINAL as start-up leaves them.
class RowModel : public ::testing::Test {
protected:
    void open(std::size_t size) {
        reset_runtime();
        file = std::make_unique<TempFile>(counting_bytes(size));
        handle = FOPEN(file->path(), FO_READWRITE);
        ASSERT_GE(handle, 0);
        declare_public("HANDLE") = Value(handle);
        declare_public("RECNO") = Value(0);
        // The integer division drops an incomplete last row before the 1 is taken off: 100 bytes
        // give 6 - 1 = 5, and 16 to 31 bytes give 0.
        declare_public("FINAL") = Value(static_cast<double>(size / 16) - 1);
    }
    void TearDown() override {
        if (handle >= 0) FCLOSE(handle);
    }
    void set_row(std::int64_t row) { assign_variable("RECNO", Value(row)); }
    // A relative seek of 0 moves nothing and returns the present offset.
    std::int64_t position() const { return FSEEK(handle, 0, FS_RELATIVE); }

    std::unique_ptr<TempFile> file;
    int handle = -1;
};

// A skip is clamped to the rows 0 to FINAL, and the return value is the signed distance really
// covered. From row 2 of 96 bytes, -5 stops at row 0 and returns -2.
TEST_F(RowModel, SkipsAreHeldToTheRowsThatExistAndTellHowFarTheyWent) {
    const struct {
        std::size_t size;
        std::int64_t from;
        std::int64_t n;
        std::int64_t moved;
        std::int64_t row;
    } cases[] = {
        {96, 2, -5, -2, 0}, {96, 0, 30, 5, 5}, {96, 5, 1, 0, 5}, {96, 3, 0, 0, 3},  {96, 1, 3, 3, 4},
        {96, 5, -5, -5, 0}, {100, 0, 9, 5, 5}, {16, 0, 1, 0, 0}, {16, 0, -1, 0, 0}, {31, 0, 1, 0, 0},
        {31, 0, -1, 0, 0},  {32, 0, 1, 1, 1},  {32, 1, 1, 0, 1},
    };
    for (const auto& c : cases) {
        open(c.size);
        set_row(c.from);
        FSEEK(handle, 7, FS_SET); // wherever earlier work left it
        EXPECT_EQ(X_POSITION(c.n), c.moved) << "size " << c.size << " from " << c.from << " by " << c.n;
        EXPECT_EQ(current_row(), c.row) << "size " << c.size << " from " << c.from << " by " << c.n;
        EXPECT_EQ(position(), 16 * c.row) << "size " << c.size << " from " << c.from << " by " << c.n;
        FCLOSE(handle);
        // Marks the handle as closed, so that TearDown does not close it again.
        handle = -1;
    }
}

TEST_F(RowModel, GoTopAndGoBottom) {
    open(100);
    set_row(3);
    EXPECT_TRUE(X_GOBOTTOM().is_nil());
    EXPECT_EQ(current_row(), 5);
    EXPECT_EQ(position(), 100) << "the end of the file, not the start of the last row";
    EXPECT_TRUE(X_GOTOP().is_nil());
    EXPECT_EQ(current_row(), 0);
    EXPECT_EQ(position(), 0);
}

// The order of calls matters, because byte_cell() takes no argument and goes by the handle:
// sixteen calls from offset 32 give 0x20 to 0x2F. After the whole fill the handle is back at 32.
TEST_F(RowModel, ARowFillReadsItsSixteenBytesAndEndsWhereItBegan) {
    open(96);
    X_POSITION(2);
    EXPECT_EQ(offset_cell(8), "00000020");
    std::string bytes;
    for (int i = 0; i < 16; ++i) bytes += byte_cell();
    EXPECT_EQ(bytes, "202122232425262728292A2B2C2D2E2F");
    EXPECT_EQ(V_CPO16(), counting_bytes(48).substr(32));
    EXPECT_EQ(position(), 32);
    EXPECT_EQ(current_row(), 2);
}

// Most of these rows lie far past the 16-byte file, so the text has to come from the row number
// and not from what the file holds: 0x1234 * 16 is 0x12340, padded to eight digits.
TEST_F(RowModel, OffsetTextsAreTheRowsTrueOffset) {
    open(16);
    const struct {
        std::int64_t row;
        int digits;
        const char* text;
    } cases[] = {
        {0, 8, "00000000"},
        {0x1234, 8, "00012340"},
        {0xABCDE, 8, "00ABCDE0"},
        {0xFFFFFFF, 8, "FFFFFFF0"},
        {0x10000000, 9, "100000000"},
        {0x10000000, 10, "0100000000"},
        {0x18FFFFFFF, 10, "18FFFFFFF0"},
        {0x7FFFFFFFFFFF, 13, "7FFFFFFFFFFF0"},
        // Past 2^53 rows no double holds the row number: every row still has its own offset.
        {0x20000000000001, 15, "200000000000010"},
        {0x7FFFFFFFFFFFFFE, 16, "7FFFFFFFFFFFFFE0"},
    };
    for (const auto& c : cases) {
        set_row(c.row);
        EXPECT_EQ(offset_cell(c.digits), c.text) << c.row;
    }
    set_row(0x1234);
    EXPECT_EQ(POSITION(), "1234");
}

} // namespace
} // namespace zarviko
