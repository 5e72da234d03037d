#pragma once
// Reading from a file handle at its current position, as DOS function 3Fh does, behind a small interface:
// the run-time's file handles in the program, others (a scripted fake) in tests.

#include "runtime/files.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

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

// The reader BYTEREAD uses; the run-time's handles unless another is installed.
HandleReader& handle_reader();

namespace handle_reader_detail {
extern HandleReader* installed; // nullptr: the run-time's handles
extern std::uint64_t delivered; // what bytes_delivered() gives
} // namespace handle_reader_detail

// handle_reader().read(handle, buffer), inline and with no virtual call when the run-time's handles are
// read: BYTEREAD reads every byte a screen shows this way.
inline HandleReadResult read_from_handle(int handle, std::span<std::uint8_t> buffer) {
    HandleReadResult result;
    if (handle_reader_detail::installed == nullptr) [[likely]] {
        const IoResult n = read_handle(handle, buffer);
        result = {static_cast<std::size_t>(n.value), n.error};
    } else {
        result = handle_reader_detail::installed->read(handle, buffer);
    }
    handle_reader_detail::delivered += result.count;
    return result;
}
// The bytes read_from_handle has delivered so far, through any reader: unchanged across a read that
// delivered nothing, which is how a caller of BYTEREAD, told nothing, can know.
inline std::uint64_t bytes_delivered() { return handle_reader_detail::delivered; }

// Installs reader (nullptr: back to the run-time's) and gives the one installed before, nullptr for that.
HandleReader* install_handle_reader(HandleReader* reader);

} // namespace zarviko
