#pragma once
// Reading from a file handle at its current position, as DOS function 3Fh does, behind a small interface:
// the run-time's file handles in the program, others (a scripted fake) in tests.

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
// Installs reader (nullptr: back to the run-time's) and gives the one installed before, nullptr for that.
HandleReader* install_handle_reader(HandleReader* reader);

} // namespace zarviko
