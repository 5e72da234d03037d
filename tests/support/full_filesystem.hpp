#pragma once
// A small tmpfs mounted for one test and filled up, with a sparse file in it: its first page holds
// bytes, the rest is a hole. Writing over the bytes of the first page succeeds; writing into the hole
// needs a new page and fails with ENOSPC, as on a full disk, and the file's size never changes.

#include <memory>
#include <string>

namespace zarviko::testing {

class FullFilesystem {
public:
    // Mounts and fills it; null, with the reason in `why_not`, where the machine does not allow it (not
    // root, no tmpfs, mounting refused in a container).
    static std::unique_ptr<FullFilesystem> make(std::size_t file_size, std::string& why_not);
    ~FullFilesystem();
    FullFilesystem(const FullFilesystem&) = delete;
    FullFilesystem& operator=(const FullFilesystem&) = delete;

    // The sparse file: counting bytes in its first 4096 bytes, a hole up to file_size.
    const std::string& sparse_path() const { return m_sparse; }
    static constexpr std::size_t data_bytes = 4096;

private:
    FullFilesystem() = default;
    std::string m_folder;
    std::string m_sparse;
    std::string m_filler;
    bool m_mounted = false;
};

} // namespace zarviko::testing
