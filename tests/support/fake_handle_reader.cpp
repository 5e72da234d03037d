/*
 * Keeps a byte vector and a position per handle in one map; reads copy from the position and move
 * it on.
 */
#include "fake_handle_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace zarviko {

void FakeHandleReader::open(int handle, std::vector<std::uint8_t> contents) {
    m_files[handle] = File{std::move(contents), 0};
}

std::size_t FakeHandleReader::position(int handle) const {
    const auto it = m_files.find(handle);
    return it == m_files.end() ? 0 : it->second.position;
}

HandleReadResult FakeHandleReader::read(int handle, std::span<std::uint8_t> buffer) {
    ++m_reads;
    // The exchange clears the error as it is returned, so it spoils one read, even on an unknown
    // handle.
    if (m_fail_next != 0) return {0, std::exchange(m_fail_next, 0)};
    const auto it = m_files.find(handle);
    if (it == m_files.end()) return {0, EBADF};
    File& file = it->second;
    // With 10 bytes and position 8, a buffer of 4 gets 2; the next read gets 0 and no error.
    const std::size_t left = file.contents.size() - std::min(file.position, file.contents.size());
    const std::size_t count = std::min(left, buffer.size());
    std::copy_n(file.contents.begin() + static_cast<std::ptrdiff_t>(file.position), count, buffer.begin());
    file.position += count;
    return {count, 0};
}

} // namespace zarviko
