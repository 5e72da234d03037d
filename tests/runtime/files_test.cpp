#include "runtime/files.hpp"

#include "temp_file.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarviko {
namespace {

using testing::TempFile;

class Files : public ::testing::Test {
protected:
    TempFile file{"ABCDEFGHIJKLMNOPQRSTUVWXYZ"};
    int handle = FOPEN(file.path(), FO_READWRITE);
    void TearDown() override { FCLOSE(handle); }
};

TEST_F(Files, SeekGivesTheNewPositionFromEachOrigin) {
    ASSERT_GE(handle, 0);
    EXPECT_EQ(FSEEK(handle, 0, FS_END), 26);
    EXPECT_EQ(FSEEK(handle, 5, FS_SET), 5);
    EXPECT_EQ(FSEEK(handle, 3, FS_RELATIVE), 8);
    EXPECT_EQ(FSEEK(handle, -16, FS_END), 10);
    EXPECT_EQ(FSEEK(handle, 7), 7) << "origin defaults to the start";
    EXPECT_EQ(FSEEK(handle, 100, FS_SET), 100) << "past the end is allowed; nothing is read there";
}

TEST_F(Files, ASeekBeforeByteZeroDoesNotMove) {
    ASSERT_GE(handle, 0);
    FSEEK(handle, 4, FS_SET);
    EXPECT_EQ(FSEEK(handle, -16, FS_RELATIVE), 4);
    EXPECT_EQ(FSEEK(handle, -16, FS_SET), 4);
    EXPECT_EQ(FSEEK(handle, -27, FS_END), 4);
    EXPECT_EQ(::lseek(handle, 0, SEEK_CUR), 4);
}

TEST_F(Files, SeeksBeyondFourGibibytes) {
    ASSERT_GE(handle, 0);
    const std::int64_t far = (std::int64_t{1} << 32) + 16 * 3;
    EXPECT_EQ(FSEEK(handle, far, FS_SET), far);
}

TEST_F(Files, ReadReplacesTheFirstCharactersOfAVariablePassedByReference) {
    ASSERT_GE(handle, 0);
    Value buffer("................");
    FSEEK(handle, 20, FS_SET);
    EXPECT_EQ(FREAD(handle, Argument::by_reference(buffer), 16), 6) << "only six bytes are left";
    EXPECT_EQ(buffer.text(), "UVWXYZ..........");
    EXPECT_EQ(FSEEK(handle, 0, FS_RELATIVE), 26);
}

TEST_F(Files, ReadRefusesAVariableByValueOrShorterThanTheCount) {
    ASSERT_GE(handle, 0);
    Value short_buffer("   ");
    EXPECT_EQ(FREAD(handle, Argument::by_reference(short_buffer), 4), 0);
    EXPECT_EQ(short_buffer.text(), "   ");
    EXPECT_EQ(FREAD(handle, Argument(Value("    ")), 4), 0);
    EXPECT_EQ(FSEEK(handle, 0, FS_RELATIVE), 0) << "nothing was read";
}

TEST_F(Files, WriteGoesToTheFileAtOnceInPlace) {
    ASSERT_GE(handle, 0);
    FSEEK(handle, 2, FS_SET);
    EXPECT_EQ(FWRITE(handle, "xyz", 1), 1);
    EXPECT_EQ(file.contents(), "ABxDEFGHIJKLMNOPQRSTUVWXYZ") << "visible before the close";
    EXPECT_EQ(FWRITE(handle, "12", 5), 2);
    EXPECT_EQ(file.contents().size(), 26u);
}

TEST_F(Files, WritingToAHandleOpenOnlyForReadingWritesNothing) {
    const int reader = FOPEN(file.path(), FO_READ);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(FWRITE(reader, "!", 1), 0);
    EXPECT_EQ(file.contents()[0], 'A');
    FCLOSE(reader);
}

TEST(FileOpen, RefusesWhatCannotBeOpenedForReadingAndWriting) {
    TempFile read_only{"data", "locked.bin"};
    ::chmod(read_only.path().c_str(), 0444);
    const std::string folder = std::filesystem::path(read_only.path()).parent_path().string();
    const struct {
        std::string name;
        const char* why;
    } cases[] = {{folder + "/missing.bin", "missing"},
                 {folder, "a directory"},
                 {read_only.path(), "marked read-only"},
                 {folder + "/missing/x.bin", "path not found"},
                 {"", "empty name"}};
    for (const auto& c : cases) EXPECT_EQ(FOPEN(c.name, FO_READWRITE), -1) << c.why;
    const int reader = FOPEN(read_only.path(), FO_READ);
    EXPECT_GE(reader, 0) << "a read-only file can still be read";
    FCLOSE(reader);
}

TEST(FileOpen, OpensTheNameExactlyAsGiven) {
    TempFile spaced{"x", " name with spaces "};
    const int handle = FOPEN(spaced.path(), FO_READWRITE);
    EXPECT_GE(handle, 0);
    EXPECT_TRUE(FCLOSE(handle));
    EXPECT_FALSE(FCLOSE(-1));
}

} // namespace
} // namespace zarviko
