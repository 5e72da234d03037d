#include "runtime/file_system.hpp"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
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

// What can be edited in place at an offset.
bool in_place(mode_t mode) { return S_ISREG(mode) || S_ISBLK(mode); }

FileTime time_of(const struct timespec& t) { return {t.tv_sec, t.tv_nsec}; }

FileKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::regular;
    if (S_ISBLK(mode)) return FileKind::block_device;
    if (S_ISCHR(mode)) return FileKind::character_device;
    if (S_ISFIFO(mode)) return FileKind::fifo;
    if (S_ISSOCK(mode)) return FileKind::socket;
    if (S_ISDIR(mode)) return FileKind::directory;
    return FileKind::other;
}

FileStatus status_from(const struct stat& st) {
    FileStatus status;
    status.kind = kind_of(st.st_mode);
    status.size = st.st_size;
    status.write_permitted = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    status.device = st.st_dev;
    status.inode = st.st_ino;
    status.links = st.st_nlink;
    status.modified = time_of(st.st_mtim);
    status.changed = time_of(st.st_ctim);
    return status;
}

} // namespace

IoResult PosixFileSystem::open(const std::string& name, OpenAccess access, OpenKinds kinds) {
    int flags = O_RDONLY;
    if (access == OpenAccess::write) flags = O_WRONLY;
    if (access == OpenAccess::read_write) flags = O_RDWR;
    const auto step = [this](OpenStep at) {
        if (m_open_step) m_open_step(at);
    };

    // 1. The name is examined without opening anything: what is refused is never touched.
    struct stat named {};
    if (::stat(name.c_str(), &named) != 0) return {0, errno};
    if (kinds == OpenKinds::in_place && !in_place(named.st_mode)) return {0, ENXIO};
    step(OpenStep::examined);

    // 2. An O_PATH descriptor takes hold of the file the name gives now. It opens nothing: no device's open
    // routine runs, no FIFO waits, no lease is broken. If another program renamed something over the name
    // since step 1, it is seen here and refused.
    const IoResult held = retrying([&] { return ::open(name.c_str(), O_PATH | O_CLOEXEC); });
    if (!held.ok()) return held;
    const int path_fd = static_cast<int>(held.value);
    const auto refuse = [path_fd](int error) {
        ::close(path_fd);
        return IoResult{0, error};
    };
    struct stat pinned {};
    if (::fstat(path_fd, &pinned) != 0) return refuse(errno);
    if (pinned.st_dev != named.st_dev || pinned.st_ino != named.st_ino) return refuse(ENXIO);
    step(OpenStep::held);

    // 3. The file held is opened through /proc/self/fd: the name is not looked up again, so whatever is
    // renamed over it from now on is never opened. A regular file or a block device is opened without
    // O_NONBLOCK, so that a lease (a file server's) is waited out as every program waits; anything else
    // with it, so that a FIFO does not wait for its other end (switched off again below). O_NOCTTY: naming
    // a terminal must not make it ours.
    flags |= O_CLOEXEC | O_NOCTTY | (in_place(pinned.st_mode) ? 0 : O_NONBLOCK);
    const std::string proc_path = "/proc/self/fd/" + std::to_string(path_fd);
    const IoResult opened = retrying([&] { return ::open(proc_path.c_str(), flags); });
    if (!opened.ok() && opened.error == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
        // No /proc (a bare chroot): Linux has no other way to open the file an O_PATH descriptor holds.
        // Opening the name again would open whatever was renamed over it meanwhile, a character device
        // among them, before it could be refused: the file is refused instead.
        return refuse(no_safe_open);
    }
    ::close(path_fd);
    if (!opened.ok()) return opened;
    const int fd = static_cast<int>(opened.value);

    // 4. The descriptor must be of the file examined, of a kind accepted.
    struct stat got {};
    int error = 0;
    if (::fstat(fd, &got) != 0)
        error = errno;
    else if (got.st_dev != pinned.st_dev || got.st_ino != pinned.st_ino ||
             (kinds == OpenKinds::in_place && !in_place(got.st_mode)))
        error = ENXIO;
    // Opened with O_NONBLOCK: switched off, for reads and writes that wait as every program's do.
    const int now = error == 0 && (flags & O_NONBLOCK) ? ::fcntl(fd, F_GETFL) : 0;
    if (error == 0 && (now == -1 || ((now & O_NONBLOCK) && ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK) == -1)))
        error = errno;
    if (error != 0) {
        ::close(fd);
        return {0, error};
    }
    m_opened_fd = fd;
    m_opened_status = status_from(got);
    return opened;
}

IoResult PosixFileSystem::read_at(int fd, std::span<std::uint8_t> buffer, std::int64_t offset) {
    return retrying([&] { return ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset)); });
}

IoResult PosixFileSystem::write_at(int fd, std::span<const std::uint8_t> bytes, std::int64_t offset) {
    forget_opened(fd);
    return retrying([&] { return ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)); });
}

IoResult PosixFileSystem::read(int fd, std::span<std::uint8_t> buffer) {
    return retrying([&] { return ::read(fd, buffer.data(), buffer.size()); });
}

IoResult PosixFileSystem::write(int fd, std::span<const std::uint8_t> bytes) {
    forget_opened(fd);
    return retrying([&] { return ::write(fd, bytes.data(), bytes.size()); });
}

IoResult PosixFileSystem::seek(int fd, std::int64_t offset, int whence) {
    const off_t moved = ::lseek(fd, static_cast<off_t>(offset), whence);
    if (moved < 0) return {0, errno};
    return {moved, 0};
}

FileStatus PosixFileSystem::status(int fd) {
    FileStatus status;
    if (fd >= 0 && fd == m_opened_fd) {
        status = m_opened_status;
        m_opened_fd = -1;
    } else {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return FileStatus::failure(errno);
        status = status_from(st);
    }
    if (status.kind == FileKind::block_device) {
        // A device's size is not in its status; the device driver gives it.
        std::uint64_t bytes = 0;
        if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0) {
            status.error = errno;
            status.size = 0;
            return status;
        }
        status.size = static_cast<std::int64_t>(bytes);
    }
    return status;
}

FileStatus PosixFileSystem::status_of(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return FileStatus::failure(errno);
    FileStatus status = status_from(st);
    if (status.kind == FileKind::block_device) status.size = 0;
    return status;
}

int PosixFileSystem::sync(int fd) {
    for (;;) {
        if (::fsync(fd) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

int PosixFileSystem::close(int fd) {
    forget_opened(fd);
    // Linux frees the descriptor even when close reports EINTR: calling it again could close another.
    if (::close(fd) == 0) return 0;
    return errno == EINTR ? 0 : errno;
}

FileSystem& file_system() { return installed ? *installed : posix_file_system; }

FileSystem* install_file_system(FileSystem* fs) { return std::exchange(installed, fs); }

} // namespace zarviko
