// The whole program in a pseudo-terminal on files that other programs and the machine change under it: a
// file renamed over or removed, a change that keeps the size, the largest sparse files, a file-size limit
// and a file system that fails after the edit.

#include "pty_session.hpp"
#include "scratch_filesystems.hpp"
#include "shown_rows.hpp"
#include "temp_file.hpp"
#include "vectors.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace zarviko {
namespace {

using test::byte_column;
using test::PtySession;
using test::shown_row;
using testing::contents_of;
using testing::counting_bytes;
using testing::TempFile;

std::string exit_of(std::optional<int> status) {
    if (!status) return "still running";
    if (WIFEXITED(*status)) return "exit " + std::to_string(WEXITSTATUS(*status));
    if (WIFSIGNALED(*status)) return "signal " + std::to_string(WTERMSIG(*status));
    return "status " + std::to_string(*status);
}

void write_file(const std::string& path, const std::string& bytes) {
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

// The program on `path`, its first screen drawn and the cursor on byte 0 (in column 10 with offsets of 8
// digits).
std::unique_ptr<PtySession> opened(const std::string& path, int byte_0_column = 10) {
    auto p = std::make_unique<PtySession>(ZARVIKO_BINARY, std::vector<std::string>{path});
    EXPECT_TRUE(p->wait_for([&] { return p->cursor().row == 1 && p->cursor().col == byte_0_column; }))
        << p->screen_text();
    return p;
}

bool told(PtySession& p, const std::string& line) {
    return p.wait_for([&] { return p.raw_output().find(line + "\r\n") != std::string::npos; });
}

// The program on PATH (holding BYTES, KEPT a second name of the same file): "41" is written, then
// `change` makes the name give another file or none; the look after the wait for the 4 finds it: each
// key that would start an edit is refused with the bell and counted, the screen still shows the open file,
// and the end tells the edits not written, status 1. NOW_NAMED is what PATH holds afterwards.
void expect_edits_refused_once_changed(const std::string& path, const std::string& bytes,
                                       const std::string& kept, const std::string& now_named,
                                       const std::function<void()>& change) {
    auto p = opened(path);
    p->send("41");
    ASSERT_TRUE(p->wait_for([&] { return p->cursor().col == byte_column(1); })) << p->screen_text();
    change();
    p->send("42");
    ASSERT_TRUE(p->wait_for([&] { return p->bells() == 2; })) << p->screen_text();
    std::string first = bytes;
    first[0] = 'A';
    EXPECT_EQ(p->row_text(1), shown_row(0, first.substr(0, 16))) << "the screen shows the open file";
    EXPECT_EQ(p->cursor().col, byte_column(1));
    p->send("\x1b");
    EXPECT_EQ(exit_of(p->wait_exit()), "exit 1");
    EXPECT_TRUE(
        told(*p, "zarviko: " + path + ": replaced or removed by another program; 2 edits were not written"))
        << test::printable(p->raw_output());
    EXPECT_EQ(contents_of(kept), first);
    EXPECT_EQ(contents_of(path), now_named);
}

TEST(NamedFile, EditsAfterItIsRenamedOverRemovedOrRenamedAwayAreRefusedAndTold) {
    const struct {
        const char* name;
        std::function<void(const std::string& path)> change;
        std::string now_named; // what the name gives afterwards ("" for nothing)
    } cases[] = {
        {"renamed over (as sed -i saves)",
         [](const std::string& path) {
             write_file(path + ".new", std::string(64, 'n'));
             std::filesystem::rename(path + ".new", path);
         },
         std::string(64, 'n')},
        {"removed", [](const std::string& path) { std::filesystem::remove(path); }, ""},
        {"renamed away", [](const std::string& path) { std::filesystem::rename(path, path + ".away"); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = counting_bytes(64);
        TempFile file(bytes);
        const std::string kept = file.path() + ".kept"; // a second name of the file first opened
        std::filesystem::create_hard_link(file.path(), kept);
        expect_edits_refused_once_changed(file.path(), bytes, kept, c.now_named,
                                          [&] { c.change(file.path()); });
    }
}

// The program on FOLDER/d/f.bin, with FOLDER/kept a second name of the file so that it keeps a name
// whatever happens to the path.
TEST(NamedFile, EditsAfterThePathLeadsToALoopOrAnotherFileAreRefusedAndTold) {
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        std::function<void(const fs::path& folder)> change;
        std::string now_named; // what FOLDER/d/f.bin gives afterwards ("" for nothing)
    } cases[] = {
        {"the name made a symbolic link to itself",
         [](const fs::path& folder) {
             fs::create_symlink("f.bin", folder / "d" / "l");
             fs::rename(folder / "d" / "l", folder / "d" / "f.bin");
         },
         ""},
        {"the folder swapped for a symbolic link to itself",
         [](const fs::path& folder) {
             fs::rename(folder / "d", folder / "d.real");
             fs::create_symlink("d", folder / "d");
         },
         ""},
        {"the folder swapped for a symbolic link to a folder with another f.bin",
         [](const fs::path& folder) {
             fs::create_directory(folder / "other");
             write_file((folder / "other" / "f.bin").string(), std::string(64, 'n'));
             fs::rename(folder / "d", folder / "d.real");
             fs::create_directory_symlink("other", folder / "d");
         },
         std::string(64, 'n')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = counting_bytes(64);
        TempFile scratch(bytes, "kept");
        const fs::path folder = fs::path(scratch.path()).parent_path();
        fs::create_directory(folder / "d");
        fs::create_hard_link(folder / "kept", folder / "d" / "f.bin");
        const std::string path = (folder / "d" / "f.bin").string();
        expect_edits_refused_once_changed(path, bytes, (folder / "kept").string(), c.now_named,
                                          [&] { c.change(folder); });
    }
}

TEST(NamedFile, AChangeThatKeepsTheSizeShowsAtTheNextKey) {
    const std::string bytes = counting_bytes(4096);
    TempFile file(bytes);
    auto p = opened(file.path());
    ASSERT_TRUE(p->wait_for_row(23, shown_row(16 * 22, bytes.substr(16 * 22, 16)))) << p->screen_text();
    // Shortened to 16 bytes and grown back between two keys: zeros from offset 16 on, the size as before.
    ASSERT_EQ(::truncate(file.path().c_str(), 16), 0);
    ASSERT_EQ(::truncate(file.path().c_str(), 4096), 0);
    p->send_key(VTERM_KEY_DOWN);
    EXPECT_TRUE(p->wait_for_row(23, shown_row(16 * 22, std::string(16, '\0')))) << p->screen_text();
    EXPECT_EQ(p->row_text(2), shown_row(16, std::string(16, '\0')));
    EXPECT_EQ(p->row_text(1), shown_row(0, bytes.substr(0, 16)));
    p->send("\x1b");
    EXPECT_EQ(exit_of(p->wait_exit()), "exit 0");
}

// The offset text of a row: its hexadecimal digits up to the first character that is none.
std::string offset_text_of(const std::string& row) {
    return row.substr(0, row.find_first_not_of("0123456789ABCDEF"));
}

TEST(HugeFiles, SparseFilesUpTo2To63AreShownAndEditedAtTheirTrueOffsets) {
    std::string why_not;
    const auto tmpfs = testing::ScratchTmpfs::make(why_not);
    if (!tmpfs) GTEST_SKIP() << why_not;
    const std::string marker = "0123456789ABCDEF";
    const struct {
        std::uint64_t size;
        std::string last_row; // as the screen shows it
        int byte_0_column;
    } cases[] = {
        // 15 digits: the tightest layout with a blank between every two bytes, all 80 columns.
        {(std::uint64_t{1} << 57) + 4099,
         "200000000000FF0:30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46\xE2\x94\x82" + marker, 16},
        // 16 digits: the bytes go in pairs, the offset and the characters stand apart as usual.
        {(std::uint64_t{1} << 60) + 4099,
         "1000000000000FF0: 3031 3233  3435 3637  3839 4142  4344 4546 \xE2\x94\x82 " + marker, 18},
        {(std::uint64_t{1} << 63) - 16,
         "7FFFFFFFFFFFFFE0: 3031 3233  3435 3637  3839 4142  4344 4546 \xE2\x94\x82 " + marker, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string path = tmpfs->folder() + "/huge.bin";
        const std::uint64_t last = c.size / 16 * 16 - 16; // offset of the last complete row
        {
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(c.size)), 0) << "tmpfs holds sparse files this big";
            ASSERT_EQ(::pwrite(fd, marker.data(), 16, static_cast<off_t>(last)), 16);
            ::close(fd);
        }
        auto p = opened(path, c.byte_0_column);
        p->send_key(VTERM_KEY_PAGEDOWN, VTERM_MOD_CTRL);
        ASSERT_TRUE(p->wait_for([&] { return p->row_text(23) == c.last_row && p->cursor().row == 23; }))
            << p->screen_text();
        // Every row its own offset, 16 apart, the colon after it.
        for (int row = 1; row <= 23; ++row) {
            const std::string text = p->row_text(row);
            EXPECT_EQ(std::stoull(offset_text_of(text), nullptr, 16), last - 16 * (23 - row)) << text;
            EXPECT_EQ(text[offset_text_of(text).size()], ':') << text;
        }
        // An edit two rows above the last lands on the byte under the cursor.
        p->send_key(VTERM_KEY_UP);
        p->send_key(VTERM_KEY_UP);
        p->send_key(VTERM_KEY_RIGHT);
        ASSERT_TRUE(p->wait_for([&] { return p->cursor().row == 21; })) << p->screen_text();
        const int col = p->cursor().col;
        p->send("41");
        ASSERT_TRUE(p->wait_for([&] { return p->cursor().col > col; })) << p->screen_text();
        p->send("\x1b");
        EXPECT_EQ(exit_of(p->wait_exit()), "exit 0");
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        char around[3] = {};
        ASSERT_EQ(::pread(fd, around, 3, static_cast<off_t>(last - 32)), 3);
        ::close(fd);
        EXPECT_EQ(std::string(around, 3), std::string("\0A\0", 3)) << "byte 1 of the row two above the last";
        std::filesystem::remove(path);
    }
}

TEST(FileSizeLimit, AWritePastUlimitFIsAFailedWriteAndTheProgramGoesOn) {
    const std::string bytes = counting_bytes(64 * 1024);
    TempFile file(bytes);
    // A limit of 8 blocks (4 or 8 KiB, as the shell counts them): byte 0 is below it, the last row past it.
    PtySession p("/bin/sh", {"-c", "ulimit -f 8 && exec \"$0\" \"$1\"", ZARVIKO_BINARY, file.path()});
    ASSERT_TRUE(p.wait_for([&] { return p.cursor().row == 1 && p.cursor().col == 10; })) << p.screen_text();
    p.send("41");
    ASSERT_TRUE(p.wait_for([&] { return p.cursor().col == byte_column(1); })) << p.screen_text();
    p.send_key(VTERM_KEY_PAGEDOWN, VTERM_MOD_CTRL);
    ASSERT_TRUE(p.wait_for([&] {
        return p.row_text(23).rfind("0000FFF0: ", 0) == 0 && p.cursor().row == 23;
    })) << p.screen_text();
    p.send("42");
    ASSERT_TRUE(p.wait_for([&] { return p.bells() == 1; })) << p.screen_text();
    EXPECT_TRUE(p.running()) << "not killed by SIGXFSZ";
    EXPECT_EQ(p.row_text(23), shown_row(0xFFF0, bytes.substr(0xFFF0)));
    p.send("\x1b");
    EXPECT_EQ(exit_of(p.wait_exit()), "exit 1");
    EXPECT_FALSE(p.alternate_screen());
    EXPECT_TRUE(told(p, "zarviko: " + file.path() + ": 1 edit could not be written (File too large)"))
        << test::printable(p.raw_output());
    std::string expected = bytes;
    expected[0] = 'A';
    EXPECT_EQ(file.contents(), expected);
}

TEST(FailingDisk, AnEditLeftUnsavedByAFailingFileSystemIsToldOnEveryWayOut) {
    const struct {
        const char* name;
        bool shut_down; // else read-only after a disk error
        int way_out;    // 0: Esc, else that signal
        const char* reason;
    } cases[] = {
        {"read-only after a disk error, Esc", false, 0, "Read-only file system"},
        {"read-only after a disk error, SIGTERM", false, SIGTERM, "Read-only file system"},
        {"read-only after a disk error, SIGHUP", false, SIGHUP, "Read-only file system"},
        {"read-only after a disk error, SIGINT", false, SIGINT, "Read-only file system"},
        {"shut down, Esc", true, 0, "Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why_not;
        const auto ext4 = testing::ScratchExt4::make(why_not);
        if (!ext4) GTEST_SKIP() << why_not;
        const std::string path = ext4->folder() + "/data.bin";
        write_file(path, counting_bytes(4096));
        ::sync();
        auto p = opened(path);
        p->send("41"); // written: it sits in the page cache
        ASSERT_TRUE(p->wait_for([&] { return p->cursor().col == byte_column(1); })) << p->screen_text();
        const bool failed =
            c.shut_down ? ext4->shut_down(why_not) : ext4->fail_as_after_a_disk_error(why_not);
        if (!failed) GTEST_SKIP() << why_not;
        if (c.way_out == 0)
            p->send("\x1b");
        else
            p->signal(c.way_out);
        EXPECT_EQ(exit_of(p->wait_exit()), "exit 1");
        EXPECT_FALSE(p->alternate_screen());
        EXPECT_TRUE(told(*p, "zarviko: " + path + ": not saved to disk (" + c.reason + ")"))
            << test::printable(p->raw_output());
    }
}

TEST(FailingDisk, AnEditWhoseByteCannotBeReadAfterAShutdownIsToldAsLost) {
    std::string why_not;
    const auto ext4 = testing::ScratchExt4::make(why_not);
    if (!ext4) GTEST_SKIP() << why_not;
    const std::string path = ext4->folder() + "/data.bin";
    write_file(path, counting_bytes(4096));
    ::sync();
    auto p = opened(path);
    if (!ext4->shut_down(why_not)) GTEST_SKIP() << why_not;
    p->send_key(VTERM_KEY_RIGHT);
    p->send("22"); // each digit starts an edit whose byte cannot be read
    ASSERT_TRUE(p->wait_for([&] { return p->bells() == 2; })) << p->screen_text();
    p->send("\x1b");
    EXPECT_EQ(exit_of(p->wait_exit()), "exit 1");
    EXPECT_FALSE(p->alternate_screen());
    EXPECT_TRUE(told(*p, "zarviko: " + path + ": 2 edits could not be written (Input/output error)"))
        << test::printable(p->raw_output());
}

} // namespace
} // namespace zarviko
