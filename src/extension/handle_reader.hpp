#pragma once
// Reading from a file handle at its current position, as DOS function 3Fh does, behind a small interface:
// the run-time's file handles in the program, a scripted fake in tests.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace zarviko {

struct HandleReadResult {
    std::size_t count = 0; // bytes delivered into the buffer; 0 at end of file or on an error
    int error = 0;         // errno of a failed read, 0 when it succeeded
};

class HandleReader {
public:
    virtual ~HandleReader() = default;
    // Reads up to buffer.size() bytes at the handle's position and advances it by the bytes read. On an
    // error the buffer is left untouched.
    virtual HandleReadResult read(int handle, std::span<std::uint8_t> buffer) = 0;
};

// The handle is one of the run-time's file handles (runtime/files.hpp), read at its position.
class FileHandleReader final : public HandleReader {
public:
    HandleReadResult read(int handle, std::span<std::uint8_t> buffer) override;
};

// Handles with in-memory contents and positions; any other handle is invalid (EBADF).
class FakeHandleReader final : public HandleReader {
public:
    void open(int handle, std::vector<std::uint8_t> contents);
    void close(int handle) { m_files.erase(handle); }
    // The next read, through any handle, fails with this errno and delivers nothing.
    void fail_next_read(int error) { m_fail_next = error; }
    std::size_t position(int handle) const;
    int reads() const { return m_reads; }

    HandleReadResult read(int handle, std::span<std::uint8_t> buffer) override;

private:
    struct File {
        std::vector<std::uint8_t> contents;
        std::size_t position = 0;
    };
    std::map<int, File> m_files;
    int m_fail_next = 0;
    int m_reads = 0;
};

// The reader BYTEREAD uses; the run-time's handles unless another is installed.
HandleReader& handle_reader();
// Installs reader (nullptr: back to the run-time's) and gives the one installed before, nullptr for that.
HandleReader* install_handle_reader(HandleReader* reader);

} // namespace zarviko
