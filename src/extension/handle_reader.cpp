/*
 * Keeps the choice of reader and the running count of delivered bytes, and falls back to the
 * run-time's file handles while no reader is installed.
 */
#include "extension/handle_reader.hpp"

#include "runtime/files.hpp"

#include <utility>

namespace zarviko {

namespace {
// Holds no state, so one instance serves every handle.
FileHandleReader file_reader;
} // namespace

HandleReader* handle_reader_detail::installed = nullptr;
std::uint64_t handle_reader_detail::delivered = 0;

using handle_reader_detail::installed;

HandleReadResult FileHandleReader::read(int handle, std::span<std::uint8_t> buffer) {
    const IoResult n = read_handle(handle, buffer);
    return {static_cast<std::size_t>(n.value), n.error};
}

HandleReader& handle_reader() { return installed ? *installed : file_reader; }

HandleReader* install_handle_reader(HandleReader* reader) { return std::exchange(installed, reader); }

} // namespace zarviko
