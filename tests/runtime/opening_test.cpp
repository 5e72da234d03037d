// Opening a file to edit it in place: the name is examined before anything is opened, a kind refused is
// never opened, a FIFO renamed over the name meanwhile never makes the open wait, and a lease is waited out.
// All on the real file system, each open that could hang run in a child process with a deadline.

#include "runtime/file_system.hpp"
#include "runtime/files.hpp"

#include "fake_file_system.hpp"
#include "temp_file.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <sched.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zarviko {
namespace {

using testing::FileSystemScope;
using testing::TempFile;

// Runs `body` in a child process; its exit code, or nothing when it did not end within the deadline (it
// is killed then).
std::optional<int> in_child(const std::function<int()>& body, std::chrono::seconds deadline) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    const auto until = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::optional<int>(-1);
}

std::string folder_of(const TempFile& file) { return std::filesystem::path(file.path()).parent_path(); }

// What a child's open of the name came to.
enum Outcome : int { refused = 10, the_regular_file = 11, something_else = 12 };

int outcome_of_open(const std::string& name, int mode) {
    const int handle = open_in_place(name, mode);
    if (handle < 0) return refused;
    Value byte(" ");
    const bool regular = handle_kind(handle) == FileKind::regular &&
                         FREAD(handle, Argument::by_reference(byte), 1) == 1 && byte.text() == "R";
    FCLOSE(handle);
    return regular ? the_regular_file : something_else;
}

// Events of IN_OPEN on one path, read without waiting.
class OpenRecorder {
public:
    explicit OpenRecorder(const std::string& path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0) m_watch = ::inotify_add_watch(m_fd, path.c_str(), IN_OPEN);
    }
    ~OpenRecorder() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool works() const { return m_fd >= 0 && m_watch >= 0; }
    int opens() {
        alignas(inotify_event) char buffer[4096];
        int count = 0;
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + n;
                 at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
                count += (reinterpret_cast<inotify_event*>(at)->mask & IN_OPEN) ? 1 : 0;
        return count;
    }

private:
    int m_fd;
    int m_watch = -1;
};

TEST(OpenInPlace, RefusesACharacterDeviceOrAFifoWithoutOpeningIt) {
    // A pty's slave stands for a serial port or a tape: opening it is something the device sees.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    TempFile file("R");
    const std::string fifo = folder_of(file) + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& name : {slave, fifo}) {
        OpenRecorder recorder(name);
        if (!recorder.works()) GTEST_SKIP() << "inotify cannot watch " << name << " here";
        EXPECT_EQ(open_in_place(name, FO_READWRITE), -1) << name;
        EXPECT_EQ(recorder.opens(), 0) << name << ": refused without being opened";
        // The recorder does see an open: FOPEN takes any kind.
        const int any = FOPEN(name, FO_READWRITE);
        ASSERT_GE(any, 0) << name;
        FCLOSE(any);
        EXPECT_GE(recorder.opens(), 1) << name;
    }
    ::close(master);
}

TEST(OpenInPlace, AFifoRenamedOverTheNameBetweenTheStepsNeverMakesItWait) {
    const struct {
        PosixFileSystem::OpenStep at;
        int outcome;
    } cases[] = {
        // Before the file is held: the name gives another file than the one examined, refused.
        {PosixFileSystem::OpenStep::examined, refused},
        // After: the file held is opened, whatever the name gives now.
        {PosixFileSystem::OpenStep::held, the_regular_file},
    };
    for (const auto& c : cases) {
        TempFile file("R");
        const std::string fifo = folder_of(file) + "/fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        PosixFileSystem fs;
        fs.on_open_step([&](PosixFileSystem::OpenStep step) {
            if (step == c.at) std::filesystem::rename(fifo, file.path());
        });
        FileSystemScope scope(fs);
        // Read only: the mode in which a FIFO without a writer would make a plain open wait for ever.
        const auto outcome =
            in_child([&] { return outcome_of_open(file.path(), FO_READ); }, std::chrono::seconds(5));
        ASSERT_TRUE(outcome.has_value()) << "the open waited";
        EXPECT_EQ(*outcome, c.outcome) << static_cast<int>(c.at);
    }
}

TEST(OpenInPlace, NeverWaitsWhileAnotherProgramSwapsAFifoAndTheFileUnderTheName) {
    TempFile file("R");
    const std::string other = folder_of(file) + "/other";
    ASSERT_EQ(::mkfifo(other.c_str(), 0600), 0);
    // The swapper exchanges the two names, atomically, as fast as it can, for at most 20 seconds.
    const pid_t swapper = ::fork();
    if (swapper == 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until)
            if (::renameat2(AT_FDCWD, file.path().c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) != 0)
                ::_exit(2);
        ::_exit(0);
    }
    const auto outcome = in_child(
        [&] {
            int opened = 0;
            for (int i = 0; i < 3000; ++i) {
                const int got = outcome_of_open(file.path(), FO_READ);
                if (got == something_else) return 1;
                opened += got == the_regular_file ? 1 : 0;
            }
            return opened > 0 ? 0 : 3;
        },
        std::chrono::seconds(15));
    ::kill(swapper, SIGKILL);
    int status = 0;
    ::waitpid(swapper, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "this file system cannot exchange two names";
    ASSERT_TRUE(outcome.has_value()) << "an open waited";
    EXPECT_NE(*outcome, 1) << "an open gave something other than the regular file";
    if (*outcome == 3) GTEST_SKIP() << "the swaps never let an open find the regular file";
    EXPECT_EQ(*outcome, 0);
}

TEST(OpenInPlace, WaitsOutALeaseAsEveryProgramDoes) {
    TempFile file("R");
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    // The lease holder (a file server, say) gives the lease back 300 ms after it is told to break it.
    const pid_t holder = ::fork();
    if (holder == 0) {
        static volatile sig_atomic_t broken = 0;
        std::signal(SIGIO, [](int) { broken = 1; });
        const int fd = ::open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
        // A word the parent cannot get ends the child at once: the parent then reads the pipe's end.
        const auto tell = [&](const char* word) {
            if (::write(pipe_fds[1], word, 1) != 1) ::_exit(1);
        };
        if (fd < 0 || ::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) {
            tell("S");
            ::_exit(0);
        }
        tell("L");
        for (int i = 0; i < 1000 && !broken; ++i) ::usleep(10000);
        ::usleep(300000);
        tell(broken ? "B" : "T");
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        ::_exit(0);
    }
    char said = 0;
    ASSERT_EQ(::read(pipe_fds[0], &said, 1), 1);
    if (said == 'S') {
        ::waitpid(holder, nullptr, 0);
        GTEST_SKIP() << "no lease can be taken on this file system";
    }
    const int handle = open_in_place(file.path(), FO_READWRITE);
    EXPECT_GE(handle, 0) << "refused: " << std::strerror(file_error());
    ASSERT_EQ(::read(pipe_fds[0], &said, 1), 1);
    EXPECT_EQ(said, 'B') << "the open went on before the lease was given back";
    if (handle >= 0) FCLOSE(handle);
    ::waitpid(holder, nullptr, 0);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
}

// In a child with a mount namespace of its own where /proc is an empty tmpfs, as in a bare chroot: the
// file held can then only be opened by its name again, which would open whatever was renamed over it
// meanwhile. The open is refused instead, and nothing is opened, whatever is renamed over the name.
TEST(OpenInPlace, WithoutProcTheFileIsRefusedAndNothingRenamedOverTheNameIsOpened) {
    if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace without /proc needs root";
    TempFile file("R");
    const std::string folder = folder_of(file);
    const std::string fifo = folder + "/fifo", device = folder + "/null";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // /dev/null's numbers: a character device whose open is harmless to see.
    const bool with_device = ::mknod(device.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
    enum : int {
        fine = 0,
        no_namespace = 77,
        proc_still_there = 78,
        opened_the_file = 1,
        other_error = 2,
        swapped_in_opened = 3,
        swapped_in_not_refused = 4,
        descriptor_left = 5
    };
    const auto outcome = in_child(
        [&]() -> int {
            if (::unshare(CLONE_NEWNS) != 0) return no_namespace;
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return no_namespace;
            if (::mount("none", "/proc", "tmpfs", 0, nullptr) != 0) return no_namespace;
            if (::access("/proc/self/fd", F_OK) == 0) return proc_still_there;
            const int free_before = ::dup(0);
            ::close(free_before);
            // The file alone.
            if (open_in_place(file.path(), FO_READWRITE) >= 0) return opened_the_file;
            if (file_error() != no_safe_open) return other_error;
            // A FIFO, and a character device, renamed over the name once the file is held.
            std::vector<std::string> swapped_in = {fifo};
            if (with_device) swapped_in.push_back(device);
            for (const std::string& other : swapped_in) {
                OpenRecorder recorder(other);
                if (!recorder.works()) continue;
                const std::string kept = folder + "/kept";
                std::filesystem::rename(file.path(), kept);
                std::filesystem::copy_file(kept, file.path());
                PosixFileSystem fs;
                fs.on_open_step([&](PosixFileSystem::OpenStep step) {
                    if (step == PosixFileSystem::OpenStep::held) std::filesystem::rename(other, file.path());
                });
                FileSystemScope scope(fs);
                if (open_in_place(file.path(), FO_READWRITE) >= 0) return swapped_in_not_refused;
                if (recorder.opens() != 0) return swapped_in_opened;
                std::filesystem::rename(file.path(), other);
                std::filesystem::rename(kept, file.path());
            }
            const int free_after = ::dup(0);
            ::close(free_after);
            return free_after == free_before ? fine : descriptor_left;
        },
        std::chrono::seconds(10));
    ASSERT_TRUE(outcome.has_value()) << "the open waited";
    if (*outcome == no_namespace)
        GTEST_SKIP() << "no mount namespace with a tmpfs over /proc can be made here";
    EXPECT_EQ(*outcome, fine) << "1: the file was opened, 2: refused for another reason, 3: what was renamed "
                                 "over the name was opened, 4: it was not refused, 5: a descriptor was left "
                                 "open, 78: /proc was still there";
}

// The first status of a descriptor just opened is the one the open took; once anything is written through
// it, or it is closed and its number given to another file, the status is the file's as it is then.
TEST(OpenStatus, TheStatusTheOpenTookLastsOnlyUntilAWriteOrAClose) {
    TempFile first("0123456789");
    TempFile second("abc", "second.bin");
    PosixFileSystem fs;
    const auto status_as_the_kernel_gives = [](int fd) {
        struct stat st {};
        EXPECT_EQ(::fstat(fd, &st), 0);
        return st;
    };

    const IoResult opened = fs.open(first.path(), OpenAccess::read_write, OpenKinds::in_place);
    ASSERT_TRUE(opened.ok()) << std::strerror(opened.error);
    const int fd = static_cast<int>(opened.value);
    FileStatus status = fs.status(fd);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status.size, 10);
    EXPECT_EQ(status.inode, status_as_the_kernel_gives(fd).st_ino);

    // Another program lengthens the file: the next status asks again.
    {
        const int other = ::open(first.path().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::write(other, "ab", 2), 2);
        ::close(other);
    }
    EXPECT_EQ(fs.status(fd).size, 12);

    // A status taken by an open is dropped by a write through that descriptor.
    const IoResult reopened = fs.open(first.path(), OpenAccess::read_write, OpenKinds::in_place);
    ASSERT_TRUE(reopened.ok());
    const int fd2 = static_cast<int>(reopened.value);
    const std::uint8_t byte = 'Z';
    ASSERT_TRUE(fs.write_at(fd2, std::span(&byte, 1), 20).ok());
    EXPECT_EQ(fs.status(fd2).size, 21);

    // And by a close: the same number given to another file is that file.
    const IoResult third = fs.open(first.path(), OpenAccess::read, OpenKinds::in_place);
    ASSERT_TRUE(third.ok());
    const int fd3 = static_cast<int>(third.value);
    ASSERT_EQ(fs.close(fd3), 0);
    const int other_file = ::open(second.path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other_file, 0);
    const int reused = ::dup2(other_file, fd3);
    ::close(other_file);
    ASSERT_EQ(reused, fd3);
    status = fs.status(reused);
    EXPECT_EQ(status.size, 3);
    EXPECT_EQ(status.inode, status_as_the_kernel_gives(reused).st_ino);
    ::close(reused);
    fs.close(fd2);
    fs.close(fd);
}

} // namespace
} // namespace zarviko
