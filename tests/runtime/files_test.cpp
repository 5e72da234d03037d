/*
 * Runs the file services against real files, a pipe, FIFOs and a full disk, then against a fake
 * file system that can fail or shorten a chosen call. A handle carries a position that FSEEK sets
 * and that reads and writes advance by what they really moved, so most tests end by asking for it
 * with a relative seek of zero. FREAD fills a variable passed by reference, and file_error() tells
 * why a call gave less than it was asked for. Reads go through a read-ahead window that outlives a
 * single call, so a test that changes a file from outside calls drop_read_ahead() before it
 * expects to see the change.
 */
#include "runtime/files.hpp"

#include "fake_file_system.hpp"
#include "full_filesystem.hpp"
#include "temp_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zarviko {
namespace {

using testing::FakeFileSystem;
using testing::FileOp;
using testing::FileSystemScope;
using testing::TempFile;

// The file holds 26 letters, so an offset tells the letter: 0 is A, 20 is U and 26 is the end. The
// handle is opened while the fixture is being built, where a fatal assertion has no use, so the
// tests check it themselves before they go on.
class Files : public ::testing::Test {
protected:
    TempFile file{"ABCDEFGHIJKLMNOPQRSTUVWXYZ"};
    // This member must stay below the file: members are initialised in the order they are
    // declared, and the path has to exist before FOPEN gets it.
    int handle = FOPEN(file.path(), FO_READWRITE);
    void TearDown() override { FCLOSE(handle); }
};

TEST_F(Files, SeekGivesTheNewPositionFromEachOrigin) {
    ASSERT_GE(handle, 0);
    EXPECT_EQ(FSEEK(handle, 0, FS_END), 26);
    EXPECT_EQ(FSEEK(handle, 5, FS_SET), 5);
    EXPECT_EQ(FSEEK(handle, 3, FS_RELATIVE), 8);
    // An offset from the end is added to the size: 26 - 16 gives 10.
    EXPECT_EQ(FSEEK(handle, -16, FS_END), 10);
    EXPECT_EQ(FSEEK(handle, 7), 7) << "origin defaults to the start";
    EXPECT_EQ(FSEEK(handle, 100, FS_SET), 100) << "past the end is allowed; nothing is read there";
}

TEST_F(Files, ASeekBeforeByteZeroDoesNotMove) {
    ASSERT_GE(handle, 0);
    FSEEK(handle, 4, FS_SET);
    // The target would be 4 - 16 = -12, so the call answers with the position it had. The next two
    // aim at -16 and at 26 - 27 = -1, one byte too far, and the last relative seek confirms that
    // the handle still stands at 4.
    EXPECT_EQ(FSEEK(handle, -16, FS_RELATIVE), 4);
    EXPECT_EQ(FSEEK(handle, -16, FS_SET), 4);
    EXPECT_EQ(FSEEK(handle, -27, FS_END), 4);
    EXPECT_EQ(FSEEK(handle, 0, FS_RELATIVE), 4);
}

TEST_F(Files, SeeksBeyondFourGibibytes) {
    ASSERT_GE(handle, 0);
    // This is 4294967296 + 48. An offset cut to 32 bits anywhere on the way would come back as 48,
    // so the comparison shows that the whole 64-bit value is kept.
    const std::int64_t far = (std::int64_t{1} << 32) + 16 * 3;
    EXPECT_EQ(FSEEK(handle, far, FS_SET), far);
}

TEST_F(Files, ReadReplacesTheFirstCharactersOfAVariablePassedByReference) {
    ASSERT_GE(handle, 0);
    Value buffer("................");
    // From offset 20 the letters U to Z remain. They replace the first six dots, the other ten
    // stay, and the position advances by the six delivered, not by the sixteen asked for.
    FSEEK(handle, 20, FS_SET);
    EXPECT_EQ(FREAD(handle, Argument::by_reference(buffer), 16), 6) << "only six bytes are left";
    EXPECT_EQ(buffer.text(), "UVWXYZ..........");
    EXPECT_EQ(FSEEK(handle, 0, FS_RELATIVE), 26);
}

TEST_F(Files, ReadRefusesAVariableByValueOrShorterThanTheCount) {
    ASSERT_GE(handle, 0);
    Value short_buffer("   ");
    // Three characters cannot take four bytes, and the buffer is not made longer to fit them.
    EXPECT_EQ(FREAD(handle, Argument::by_reference(short_buffer), 4), 0);
    EXPECT_EQ(short_buffer.text(), "   ");
    // This text is long enough for the count, so being passed by value is the one reason left for
    // the refusal.
    EXPECT_EQ(FREAD(handle, Argument(Value("    ")), 4), 0);
    EXPECT_EQ(FSEEK(handle, 0, FS_RELATIVE), 0) << "nothing was read";
}

TEST_F(Files, WriteGoesToTheFileAtOnceInPlace) {
    ASSERT_GE(handle, 0);
    FSEEK(handle, 2, FS_SET);
    // The count is smaller than the text, so one letter goes out and the position moves from 2 to
    // 3.
    EXPECT_EQ(FWRITE(handle, "xyz", 1), 1);
    EXPECT_EQ(file.contents(), "ABxDEFGHIJKLMNOPQRSTUVWXYZ") << "visible before the close";
    // A count larger than the text is cut to the text's length: two characters replace D and E at
    // offsets 3 and 4. Nothing is padded, and the file keeps its 26 bytes.
    EXPECT_EQ(FWRITE(handle, "12", 5), 2);
    EXPECT_EQ(file.contents().size(), 26u);
}

TEST_F(Files, WritingToAHandleOpenOnlyForReadingWritesNothing) {
    // This is a second handle on a file the fixture already holds open for writing, so the refusal
    // has to come from the mode of the handle used and not from the file.
    const int reader = FOPEN(file.path(), FO_READ);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(FWRITE(reader, "!", 1), 0);
    EXPECT_EQ(file.contents()[0], 'A');
    FCLOSE(reader);
}

TEST(FileOpen, RefusesWhatCannotBeOpenedForReadingAndWriting) {
    TempFile read_only{"data", "locked.bin"};
    ::chmod(read_only.path().c_str(), 0444);
    // The names are built from a folder that exists, so that a missing file and a missing folder
    // on the path are two separate cases.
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
    // The name begins and ends with a blank. If FOPEN trimmed it, the path would name another file
    // and the open would fail.
    TempFile spaced{"x", " name with spaces "};
    const int handle = FOPEN(spaced.path(), FO_READWRITE);
    EXPECT_GE(handle, 0);
    EXPECT_TRUE(FCLOSE(handle));
    EXPECT_FALSE(FCLOSE(-1));
}

TEST_F(Files, CountsOfZeroAndBelowMoveNothing) {
    ASSERT_GE(handle, 0);
    FSEEK(handle, 3, FS_SET);
    // Zero is a count like the others here and does not mean that the count was left out; the call
    // without a count further down writes its whole text. The position is asked for after each
    // pair of calls, so neither the read nor the write may move it from 3.
    for (const std::int64_t count : {0, -1, -16}) {
        Value buffer("....");
        EXPECT_EQ(FREAD(handle, Argument::by_reference(buffer), count), 0) << count;
        EXPECT_EQ(buffer.text(), "....") << count;
        EXPECT_EQ(FWRITE(handle, "!!!!", count), 0) << count;
        EXPECT_EQ(FSEEK(handle, 0, FS_RELATIVE), 3) << count;
    }
    EXPECT_EQ(file.contents(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(FWRITE(handle, "xy"), 2) << "without a count the whole text";
    EXPECT_EQ(file.contents(), "ABCxyFGHIJKLMNOPQRSTUVWXYZ");
}

TEST_F(Files, ReadIntoAVariableThatIsNotTextReadsNothing) {
    ASSERT_GE(handle, 0);
    const Value not_text[] = {Value(1234), Value::nil(), Value::logical(true)};
    for (const Value& v : not_text) {
        // FREAD gets a copy, so that the untouched original is there to compare type and value
        // with afterwards.
        Value variable = v;
        EXPECT_EQ(FREAD(handle, Argument::by_reference(variable), 1), 0) << v.type();
        EXPECT_TRUE(exactly_equal(variable, v)) << v.type();
    }
    EXPECT_EQ(FSEEK(handle, 0, FS_RELATIVE), 0);
}

TEST_F(Files, AFileThatShrinksBetweenTwoReadsGivesOnlyWhatItStillHolds) {
    ASSERT_GE(handle, 0);
    Value buffer("................");
    EXPECT_EQ(FREAD(handle, Argument::by_reference(buffer), 16), 16);
    // The first read left the position at 16, so with 20 bytes in the file four remain, Q to T.
    // Without dropping the window, the next read could be served from bytes fetched before the
    // cut.
    ASSERT_EQ(::truncate(file.path().c_str(), 20), 0); // another program shortens it
    drop_read_ahead();                                 // as the program's next wait for a key does
    buffer = Value("................");
    EXPECT_EQ(FREAD(handle, Argument::by_reference(buffer), 16), 4);
    EXPECT_EQ(buffer.text(), "QRST............");
    // Now the position, 20, lies beyond the end at 10. The read gives zero and leaves the position
    // there instead of pulling it back to the new size.
    ASSERT_EQ(::truncate(file.path().c_str(), 10), 0);
    drop_read_ahead();
    EXPECT_EQ(FREAD(handle, Argument::by_reference(buffer), 16), 0);
    EXPECT_EQ(buffer.text(), "QRST............") << "nothing delivered, nothing replaced";
    EXPECT_EQ(FSEEK(handle, 0, FS_RELATIVE), 20);
    EXPECT_EQ(handle_size(handle), 10);
}

TEST(FileHandles, AnInvalidOrClosedHandleMovesNothing) {
    TempFile file{"data"};
    const int closed = FOPEN(file.path(), FO_READWRITE);
    ASSERT_GE(closed, 0);
    ASSERT_TRUE(FCLOSE(closed));
    // Three ways of being invalid: a negative number, a number not expected to be open, and one
    // that was good until it was closed. Nothing may be opened inside this loop, since the system
    // could give the closed number out again.
    for (const int handle : {-1, 30000, closed}) {
        Value buffer("xx");
        EXPECT_EQ(FREAD(handle, Argument::by_reference(buffer), 2), 0) << handle;
        EXPECT_EQ(file_error(), EBADF) << handle;
        EXPECT_EQ(buffer.text(), "xx") << handle;
        EXPECT_EQ(FWRITE(handle, "yy", 2), 0) << handle;
        EXPECT_EQ(file_error(), EBADF) << handle;
        EXPECT_EQ(FSEEK(handle, 1, FS_SET), -1) << handle;
        EXPECT_FALSE(FCLOSE(handle)) << handle;
    }
    EXPECT_EQ(file.contents(), "data");
}

TEST(FileHandles, AShortReadFromAPipeGivesWhatCameWithoutWaitingForMore) {
    int ends[2];
    // The descriptors come straight from the system and not from FOPEN, so the services must
    // accept a handle they did not open themselves.
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "abc", 3), 3);
    Value buffer("..........");
    // The writer is still open: waiting for the rest would never end.
    EXPECT_EQ(FREAD(ends[0], Argument::by_reference(buffer), 10), 3);
    EXPECT_EQ(buffer.text(), "abc.......");
    ::close(ends[1]);
    // With three bytes delivered and the write end closed, the system reports the end of the pipe,
    // which FREAD gives as zero just as at the end of a file.
    EXPECT_EQ(FREAD(ends[0], Argument::by_reference(buffer), 10), 0) << "the writer is gone: the end";
    EXPECT_EQ(FSEEK(ends[0], 0, FS_SET), -1) << "a pipe has no position";
    ::close(ends[0]);
}

TEST(FileHandles, TellWhatAHandleIsOpenOn) {
    TempFile file{"data"};
    const std::string fifo = std::filesystem::path(file.path()).parent_path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string name;
        FileKind kind;
    } cases[] = {
        {file.path(), FileKind::regular}, {fifo, FileKind::fifo}, {"/dev/null", FileKind::character_device}};
    for (const auto& c : cases) {
        // Opening a FIFO that has no writer must not wait for one.
        const int handle = FOPEN(c.name, FO_READWRITE);
        ASSERT_GE(handle, 0) << c.name;
        EXPECT_EQ(handle_kind(handle), c.kind) << c.name;
        EXPECT_TRUE(FCLOSE(handle)) << c.name;
    }
    // The loop has closed its handle on the FIFO, so nobody holds the write end now. A plain
    // blocking open for reading would hang here.
    const int reader = FOPEN(fifo, FO_READ);
    ASSERT_GE(reader, 0) << "a FIFO opened only for reading does not wait for a writer either";
    FCLOSE(reader);
    EXPECT_EQ(handle_kind(-1), FileKind::other);
}

// Each fault of the file system, and what the services above it give.
class FileFaults : public ::testing::Test {
protected:
    // The fake is declared before the scope that refers to it, so it is destroyed after it.
    FakeFileSystem fs;
    FileSystemScope scope{fs};
    int handle = -1;
    void SetUp() override {
        fs.add("f", "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        handle = FOPEN("f", FO_READWRITE);
        ASSERT_GE(handle, 0);
        // The tests start at offset 4, on the letter E, so that a failed call that wrongly went
        // back to the start would show.
        FSEEK(handle, 4, FS_SET);
    }
    void TearDown() override {
        FCLOSE(handle);
        // A test that opens further handles must close them itself, or this count is not zero.
        EXPECT_EQ(fs.open_descriptors(), 0u) << "every handle is closed, even after a failed close";
    }
};

TEST_F(FileFaults, AFailedReadDeliversNothingAndSaysWhy) {
    fs.fail_next(FileOp::read, EIO);
    Value buffer("....");
    EXPECT_EQ(FREAD(handle, Argument::by_reference(buffer), 4), 0);
    EXPECT_EQ(file_error(), EIO);
    EXPECT_EQ(buffer.text(), "....");
    EXPECT_EQ(FSEEK(handle, 0, FS_RELATIVE), 4);
    // The fault was for one call. Since the failed read left the position at 4, the same request
    // now gives the four letters that the first one missed, and its success also sets file_error()
    // back to zero.
    EXPECT_EQ(FREAD(handle, Argument::by_reference(buffer), 4), 4) << "the next read works again";
    EXPECT_EQ(file_error(), 0);
    EXPECT_EQ(buffer.text(), "EFGH");
}

TEST_F(FileFaults, AShortReadOfAFileIsCarriedOnUntilTheCountOrTheEnd) {
    // A regular file is treated differently from a pipe: a read that gives fewer bytes is followed
    // by another until the count is filled. The caller sees one full read of E to H.
    fs.shorten_next(FileOp::read, 1, 2);
    Value buffer("....");
    EXPECT_EQ(FREAD(handle, Argument::by_reference(buffer), 4), 4);
    EXPECT_EQ(buffer.text(), "EFGH");
    // The window may already hold the bytes from offset 8 on. Dropping it makes the next FREAD
    // reach the file system, where the prepared empty read is waiting.
    drop_read_ahead();
    fs.shorten_next(FileOp::read, 0); // nothing and no error: the end of the file
    EXPECT_EQ(FREAD(handle, Argument::by_reference(buffer), 4), 0);
    EXPECT_EQ(FSEEK(handle, 0, FS_RELATIVE), 8);
}

TEST_F(FileFaults, AWriteThatFailsOrStopsShortGivesWhatReallyWasWritten) {
    const struct {
        const char* name;
        // Lambdas that capture nothing convert to this plain function pointer, so a case can carry
        // its own fault. The counter of the last case lives in the inner lambda, which the fake
        // keeps.
        void (*fault)(FakeFileSystem&);
        std::int64_t written;
        int error;
        std::string contents;
    } cases[] = {
        {"fails", [](FakeFileSystem& f) { f.fail_next(FileOp::write, ENOSPC); }, 0, ENOSPC,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {"takes nothing", [](FakeFileSystem& f) { f.shorten_next(FileOp::write, 0); }, 0, 0,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {"short, then carried on", [](FakeFileSystem& f) { f.shorten_next(FileOp::write, 1); }, 3, 0,
         "ABCDxyzHIJKLMNOPQRSTUVWXYZ"},
        {"short, then fails",
         [](FakeFileSystem& f) {
             // The count is captured by value and the lambda is mutable, so it lasts from one call
             // to the next. The first write takes one byte without an error and the second fails:
             // x lands at offset 4, FWRITE gives 1, and the error is that of the second attempt.
             int call = 0;
             f.set_fault_rule([call](FileOp op) mutable -> std::optional<testing::Fault> {
                 if (op != FileOp::write) return std::nullopt;
                 return ++call == 1 ? testing::Fault{0, 1} : testing::Fault{EIO};
             });
         },
         1, EIO, "ABCDxFGHIJKLMNOPQRSTUVWXYZ"},
    };
    for (const auto& c : cases) {
        fs.add("f", "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        // The rule of the case before is removed first, so that each case meets only its own
        // fault. The handle stays open while the contents under it are put back.
        fs.set_fault_rule(nullptr);
        FSEEK(handle, 4, FS_SET);
        c.fault(fs);
        EXPECT_EQ(FWRITE(handle, "xyz", 3), c.written) << c.name;
        EXPECT_EQ(file_error(), c.error) << c.name;
        EXPECT_EQ(fs.contents("f"), c.contents) << c.name;
        // The position follows the bytes written even when the call ends in an error: after one
        // byte of three it is 5.
        EXPECT_EQ(FSEEK(handle, 0, FS_RELATIVE), 4 + c.written) << c.name;
    }
    fs.set_fault_rule(nullptr);
}

TEST_F(FileFaults, ASeekFromTheEndWithoutTheSizeDoesNotMove) {
    drop_read_ahead(); // as a wait for a key does: the size is asked of the file system again
    fs.fail_next(FileOp::status, EIO);
    EXPECT_EQ(FSEEK(handle, -1, FS_END), 4);
    EXPECT_EQ(file_error(), EIO);
    // The fault is used up, so the size is known again and the seek goes to 26 - 1 = 25.
    EXPECT_EQ(FSEEK(handle, -1, FS_END), 25);
    EXPECT_EQ(FSEEK(handle, 10, FS_SET), 10);
    EXPECT_EQ(fs.calls(FileOp::seek), 0) << "a handle's position is kept by the run-time";
}

TEST_F(FileFaults, AFailedSyncOrCloseIsReported) {
    for (const FileOp op : {FileOp::sync, FileOp::close}) {
        const int written = FOPEN("f", FO_READWRITE);
        ASSERT_GE(written, 0);
        // The write is needed for the sync case: a handle that wrote nothing is closed without a
        // sync, and the fault would not be met.
        ASSERT_EQ(FWRITE(written, "x", 1), 1);
        fs.fail_next(op, EIO);
        EXPECT_FALSE(FCLOSE(written));
        EXPECT_EQ(file_error(), EIO);
    }
}

TEST_F(FileFaults, OnlyAFileWrittenThroughTheHandleIsSyncedOnClose) {
    // The handle is open for writing too, whatever the variable's name says. It shows that an
    // actual write, and not the mode, is what leads to a sync.
    const int read_only = FOPEN("f", FO_READWRITE);
    Value buffer(" ");
    FREAD(read_only, Argument::by_reference(buffer), 1);
    EXPECT_TRUE(FCLOSE(read_only));
    EXPECT_EQ(fs.calls(FileOp::sync), 0);
    const int written = FOPEN("f", FO_READWRITE);
    FWRITE(written, "x", 1);
    EXPECT_TRUE(FCLOSE(written));
    EXPECT_EQ(fs.calls(FileOp::sync), 1);
}

TEST_F(FileFaults, ReadsAreServedFromOneBlockUntilAWaitOrAWrite) {
    fs.add("big", testing::counting_bytes(3 * 4096));
    const int big = FOPEN("big", FO_READWRITE);
    ASSERT_GE(big, 0);
    // The count is taken after the open, so only the reads made by the loop are compared.
    const int reads = fs.calls(FileOp::read);
    Value row(std::string(16, ' '));
    for (int i = 0; i < 8; ++i) {
        // The rows start at 4096, 4112 and so on to 4208, and the last one ends before 4224, well
        // inside the second block of 4096 bytes.
        FSEEK(big, 4096 + 16 * i, FS_SET);
        ASSERT_EQ(FREAD(big, Argument::by_reference(row), 16), 16);
    }
    EXPECT_EQ(fs.calls(FileOp::read), reads + 1) << "eight rows of one block: one read";
    EXPECT_EQ(row.text(), testing::counting_bytes(4096 + 16 * 8).substr(4096 + 16 * 7));

    // A read across two blocks takes what each holds.
    Value across(std::string(8, ' '));
    // The read starts at 8188, so four bytes come from the end of the second block and four from
    // the start of the third.
    FSEEK(big, 2 * 4096 - 4, FS_SET);
    EXPECT_EQ(FREAD(big, Argument::by_reference(across), 8), 8);
    EXPECT_EQ(across.text(), testing::counting_bytes(2 * 4096 + 4).substr(2 * 4096 - 4));

    // Another program's change shows once the window is dropped; a write through any handle drops it.
    fs.add("big", std::string(3 * 4096, 'z'));
    // This relies on the read above: crossing the boundary brought the third block into the
    // window, so the old bytes are still served from there.
    FSEEK(big, 2 * 4096, FS_SET);
    FREAD(big, Argument::by_reference(across), 8);
    EXPECT_EQ(across.text(), testing::counting_bytes(2 * 4096 + 8).substr(2 * 4096)) << "as read before";
    drop_read_ahead();
    FSEEK(big, 2 * 4096, FS_SET);
    FREAD(big, Argument::by_reference(across), 8);
    EXPECT_EQ(across.text(), "zzzzzzzz");
    FSEEK(handle, 0, FS_SET);
    // The read just before filled the window with z. This write to the other file has to empty it,
    // or the y put in next would not be seen.
    FWRITE(handle, "w", 1); // another file, another handle
    fs.add("big", std::string(3 * 4096, 'y'));
    FSEEK(big, 2 * 4096, FS_SET);
    FREAD(big, Argument::by_reference(across), 8);
    EXPECT_EQ(across.text(), "yyyyyyyy");

    // A failed read is not kept: the next one asks the disk again.
    drop_read_ahead();
    // The failed read leaves the position alone, so the second request asks for the same eight
    // bytes. It succeeds only if the failure was not remembered as an empty block.
    fs.fail_next(FileOp::read, EIO);
    EXPECT_EQ(FREAD(big, Argument::by_reference(across), 8), 0);
    EXPECT_EQ(file_error(), EIO);
    EXPECT_EQ(FREAD(big, Argument::by_reference(across), 8), 8);
    FCLOSE(big);
}

TEST(FullDisk, AWriteThatNeedsNewSpaceOnAFullFilesystemFailsWithNoSpace) {
    std::string why_not;
    // A null result means that such a file system could not be set up here. The test is then
    // skipped with the reason, not failed.
    const auto full = testing::FullFilesystem::make(64 * 1024, why_not);
    if (!full) GTEST_SKIP() << why_not;
    const int handle = FOPEN(full->sparse_path(), FO_READWRITE);
    ASSERT_GE(handle, 0);
    FSEEK(handle, 100, FS_SET);
    EXPECT_EQ(FWRITE(handle, "A", 1), 1) << "over bytes the file already holds: no new space";
    FSEEK(handle, 40000, FS_SET);
    EXPECT_EQ(FWRITE(handle, "A", 1), 0) << "into the hole";
    EXPECT_EQ(file_error(), ENOSPC);
    FCLOSE(handle);
    // Offset 40000 lies inside the file's 65536 bytes, so the refused write must leave the size as
    // it was.
    EXPECT_EQ(std::filesystem::file_size(full->sparse_path()), 64u * 1024);
}

} // namespace
} // namespace zarviko
