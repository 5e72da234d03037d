#pragma once
// What the run-time's file handles need from the operating system, behind one small interface: the POSIX
// calls in the program, a fake that fails on demand in tests. Offsets are 64-bit on every build.

#include <cerrno>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace zarviko {

// The outcome of one call: a byte count or a position, or the errno of its failure.
struct IoResult {
    std::int64_t value = 0; // bytes moved, a new position, or a descriptor
    int error = 0;          // errno when the call failed, 0 when it succeeded
    bool ok() const { return error == 0; }
};

enum class FileKind { regular, block_device, character_device, fifo, socket, directory, other };

// A time stamp of a file (modification, status change), to the nanosecond the file system keeps.
struct FileTime {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    friend bool operator==(const FileTime&, const FileTime&) = default;
};

struct FileStatus {
    int error = 0; // errno when the status could not be had
    FileKind kind = FileKind::other;
    std::int64_t size = 0;        // bytes; for an open block device the device's size
    bool write_permitted = false; // some permission bit lets someone write it
    std::uint64_t device = 0;     // the file system, and the file in it: together they name one file
    std::uint64_t inode = 0;
    std::uint64_t links = 0; // names the file has; 0 once every one was removed
    FileTime modified;
    FileTime changed;
    bool ok() const { return error == 0; }
    static FileStatus failure(int error) {
        FileStatus status;
        status.error = error;
        return status;
    }
    bool same_file(const FileStatus& other) const { return device == other.device && inode == other.inode; }
};

enum class OpenAccess { read, write, read_write };

// What an open accepts: any kind of file, or only what can be edited in place at an offset (a regular file
// or a block device). Anything else is then refused with ENXIO without being opened at all: opening a
// character device can act (a serial port's lines, a tape's rewind on close), a FIFO hands over someone
// else's data.
enum class OpenKinds { any, in_place };

// The errno of an open refused because the file examined cannot be opened without looking its name up
// again (no /proc mounted): what another program renamed over the name meanwhile would be opened.
inline constexpr int no_safe_open = EOPNOTSUPP;

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Opens the file named exactly so; value is the descriptor. Never waits for a writer or a reader (a
    // FIFO), never makes a terminal the controlling one; a lease on a regular file is waited out, as every
    // program does. The descriptor is of the file the name gave when it was examined, of a kind `kinds`
    // accepts, even when another program renames something over the name meanwhile; where that cannot be
    // had (no /proc), nothing is opened and the open fails with no_safe_open.
    virtual IoResult open(const std::string& name, OpenAccess access, OpenKinds kinds = OpenKinds::any) = 0;
    // Reads up to buffer.size() bytes at `offset` without moving the descriptor's own position; value is
    // the count (0 at the end). A failed call leaves the buffer as it was.
    virtual IoResult read_at(int fd, std::span<std::uint8_t> buffer, std::int64_t offset) = 0;
    // Writes at `offset` without moving the descriptor's own position; value is the count written.
    virtual IoResult write_at(int fd, std::span<const std::uint8_t> bytes, std::int64_t offset) = 0;
    // The same at the descriptor's own position, advancing it: for what cannot be read at an offset (a
    // pipe, a terminal) and for descriptors the program did not open through the run-time.
    virtual IoResult read(int fd, std::span<std::uint8_t> buffer) = 0;
    virtual IoResult write(int fd, std::span<const std::uint8_t> bytes) = 0;
    // Moves the descriptor's own position (whence as lseek); value is the new position.
    virtual IoResult seek(int fd, std::int64_t offset, int whence) = 0;
    virtual FileStatus status(int fd) = 0;
    // The status of what the name gives now (through symbolic links), without opening it; the size of a
    // block device is not known this way (0).
    virtual FileStatus status_of(const std::string& name) = 0;
    // The file's data on the disk; 0 or the errno.
    virtual int sync(int fd) = 0;
    // 0 or the errno; the descriptor is gone either way.
    virtual int close(int fd) = 0;
};

// The operating system's own calls.
class PosixFileSystem final : public FileSystem {
public:
    IoResult open(const std::string& name, OpenAccess access, OpenKinds kinds = OpenKinds::any) override;
    IoResult read_at(int fd, std::span<std::uint8_t> buffer, std::int64_t offset) override;
    IoResult write_at(int fd, std::span<const std::uint8_t> bytes, std::int64_t offset) override;
    IoResult read(int fd, std::span<std::uint8_t> buffer) override;
    IoResult write(int fd, std::span<const std::uint8_t> bytes) override;
    IoResult seek(int fd, std::int64_t offset, int whence) override;
    FileStatus status(int fd) override;
    FileStatus status_of(const std::string& name) override;
    int sync(int fd) override;
    int close(int fd) override;

    // For tests: where open has examined the name and where it has taken hold of the file, the moments at
    // which another program could rename something else over the name.
    enum class OpenStep { examined, held };
    void on_open_step(std::function<void(OpenStep)> hook) { m_open_step = std::move(hook); }

private:
    std::function<void(OpenStep)> m_open_step;
    // The status the last open took of the descriptor it gave, which status() gives for it until anything
    // is written through it or it is closed: the file layer's first look at a file it has just opened
    // costs no second call.
    int m_opened_fd = -1;
    FileStatus m_opened_status;
    void forget_opened(int fd) {
        if (fd == m_opened_fd) m_opened_fd = -1;
    }
};

// The file system the run-time's handles use: the POSIX one unless another is installed.
FileSystem& file_system();
// Installs `fs` (nullptr: back to the POSIX one) and gives the one installed before (nullptr for POSIX).
FileSystem* install_file_system(FileSystem* fs);

} // namespace zarviko
