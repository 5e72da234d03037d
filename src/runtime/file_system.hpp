#pragma once
// What the run-time's file handles need from the operating system, behind one small interface: the POSIX
// calls in the program, a fake that fails on demand in tests. Offsets are 64-bit on every build.

#include <cstdint>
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

struct FileStatus {
    int error = 0; // errno when the status could not be had
    FileKind kind = FileKind::other;
    std::int64_t size = 0;        // bytes; for a block device the device's size
    bool write_permitted = false; // some permission bit lets someone write it
    bool ok() const { return error == 0; }
};

enum class OpenAccess { read, write, read_write };

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Opens the file named exactly so; value is the descriptor. Never waits for a writer or a reader (a
    // FIFO), never makes a terminal the controlling one.
    virtual IoResult open(const std::string& name, OpenAccess access) = 0;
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
    // The file's data on the disk; 0 or the errno.
    virtual int sync(int fd) = 0;
    // 0 or the errno; the descriptor is gone either way.
    virtual int close(int fd) = 0;
};

// The operating system's own calls.
class PosixFileSystem final : public FileSystem {
public:
    IoResult open(const std::string& name, OpenAccess access) override;
    IoResult read_at(int fd, std::span<std::uint8_t> buffer, std::int64_t offset) override;
    IoResult write_at(int fd, std::span<const std::uint8_t> bytes, std::int64_t offset) override;
    IoResult read(int fd, std::span<std::uint8_t> buffer) override;
    IoResult write(int fd, std::span<const std::uint8_t> bytes) override;
    IoResult seek(int fd, std::int64_t offset, int whence) override;
    FileStatus status(int fd) override;
    int sync(int fd) override;
    int close(int fd) override;
};

// The file system the run-time's handles use: the POSIX one unless another is installed.
FileSystem& file_system();
// Installs `fs` (nullptr: back to the POSIX one) and gives the one installed before (nullptr for POSIX).
FileSystem* install_file_system(FileSystem* fs);

} // namespace zarviko
