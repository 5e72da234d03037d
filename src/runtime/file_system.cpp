#include "runtime/file_system.hpp"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// Files of 4 GiB and more are edited at their true offsets: a 32-bit off_t would cut them.
static_assert(sizeof(off_t) == 8, "the file layer needs 64-bit file offsets (_FILE_OFFSET_BITS=64)");

namespace zarviko {

namespace {

PosixFileSystem posix_file_system;
FileSystem* installed = nullptr;

// Repeats a call interrupted by a signal (a resize) before it did anything: that is not its failure.
template <typename Call> IoResult retrying(Call call) {
    for (;;) {
        const auto n = call();
        if (n >= 0) return {static_cast<std::int64_t>(n), 0};
        if (errno != EINTR) return {0, errno};
    }
}

FileKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::regular;
    if (S_ISBLK(mode)) return FileKind::block_device;
    if (S_ISCHR(mode)) return FileKind::character_device;
    if (S_ISFIFO(mode)) return FileKind::fifo;
    if (S_ISSOCK(mode)) return FileKind::socket;
    if (S_ISDIR(mode)) return FileKind::directory;
    return FileKind::other;
}

} // namespace

IoResult PosixFileSystem::open(const std::string& name, OpenAccess access) {
    int flags = O_RDONLY;
    if (access == OpenAccess::write) flags = O_WRONLY;
    if (access == OpenAccess::read_write) flags = O_RDWR;
    // O_NONBLOCK: opening a FIFO must not wait for the other end. It is switched off again once open, so
    // that reads and writes wait as usual. O_NOCTTY: naming a terminal must not make it ours.
    const IoResult opened =
        retrying([&] { return ::open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
    if (!opened.ok()) return opened;
    const int fd = static_cast<int>(opened.value);
    const int now = ::fcntl(fd, F_GETFL);
    if (now == -1 || ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK) == -1) {
        const int error = errno;
        ::close(fd);
        return {0, error};
    }
    return opened;
}

IoResult PosixFileSystem::read_at(int fd, std::span<std::uint8_t> buffer, std::int64_t offset) {
    return retrying([&] { return ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset)); });
}

IoResult PosixFileSystem::write_at(int fd, std::span<const std::uint8_t> bytes, std::int64_t offset) {
    return retrying([&] { return ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)); });
}

IoResult PosixFileSystem::read(int fd, std::span<std::uint8_t> buffer) {
    return retrying([&] { return ::read(fd, buffer.data(), buffer.size()); });
}

IoResult PosixFileSystem::write(int fd, std::span<const std::uint8_t> bytes) {
    return retrying([&] { return ::write(fd, bytes.data(), bytes.size()); });
}

IoResult PosixFileSystem::seek(int fd, std::int64_t offset, int whence) {
    const off_t moved = ::lseek(fd, static_cast<off_t>(offset), whence);
    if (moved < 0) return {0, errno};
    return {moved, 0};
}

FileStatus PosixFileSystem::status(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {errno, FileKind::other, 0, false};
    FileStatus status{0, kind_of(st.st_mode), st.st_size, (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0};
    if (status.kind == FileKind::block_device) {
        // A device's size is not in its status; the device driver gives it.
        std::uint64_t bytes = 0;
        if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0) return {errno, status.kind, 0, status.write_permitted};
        status.size = static_cast<std::int64_t>(bytes);
    }
    return status;
}

int PosixFileSystem::sync(int fd) {
    for (;;) {
        if (::fsync(fd) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

int PosixFileSystem::close(int fd) {
    // Linux frees the descriptor even when close reports EINTR: calling it again could close another.
    if (::close(fd) == 0) return 0;
    return errno == EINTR ? 0 : errno;
}

FileSystem& file_system() { return installed ? *installed : posix_file_system; }

FileSystem* install_file_system(FileSystem* fs) { return std::exchange(installed, fs); }

} // namespace zarviko
