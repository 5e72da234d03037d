#pragma once
// A HandleReader for tests: files held in memory, and a read that fails on demand.

#include "extension/handle_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace zarviko {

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

} // namespace zarviko
