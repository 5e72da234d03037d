/*
 * Mounts a 64 KiB tmpfs on a fresh temporary folder, makes the sparse file, then writes a filler
 * until no page is left. The sparse file comes first, while there is still room for its data. Each
 * early return destroys the half-built object, whose destructor undoes just the steps reached.
 */
#include "full_filesystem.hpp"

#include "temp_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace zarviko::testing {

std::unique_ptr<FullFilesystem> FullFilesystem::make(std::size_t file_size, std::string& why_not) {
    std::unique_ptr<FullFilesystem> fs(new FullFilesystem);
    std::string pattern = (std::filesystem::temp_directory_path() / "zarviko-full-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        why_not = std::string("mkdtemp: ") + std::strerror(errno);
        return nullptr;
    }
    fs->m_folder = pattern;
    // Room for the file's first page, the filler and little else: a few pages.
    if (::mount("tmpfs", fs->m_folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0) {
        why_not = std::string("cannot mount a small tmpfs here (") + std::strerror(errno) +
                  "); the full-disk test needs root and mount rights";
        return nullptr;
    }
    // Set only once the mount succeeded: after a failed mount the destructor just removes the
    // folder.
    fs->m_mounted = true;
    fs->m_sparse = fs->m_folder + "/sparse.bin";
    fs->m_filler = fs->m_folder + "/filler";

    const int sparse = ::open(fs->m_sparse.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    const std::string data = counting_bytes(data_bytes);
    // The write takes up one 4096-byte page; ftruncate then moves the end of the file without
    // allocating pages, which leaves the hole.
    const bool made = sparse >= 0 &&
                      ::pwrite(sparse, data.data(), data.size(), 0) == static_cast<ssize_t>(data.size()) &&
                      ::ftruncate(sparse, static_cast<off_t>(file_size)) == 0;
    if (sparse >= 0) ::close(sparse);
    if (!made) {
        why_not = std::string("cannot make the sparse file: ") + std::strerror(errno);
        return nullptr;
    }
    // Fill every page that is left.
    const int filler = ::open(fs->m_filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const std::vector<char> page(4096, 'f');
    while (filler >= 0 && ::write(filler, page.data(), page.size()) > 0) {
    }
    // Saved before close, which may change errno. Only ENOSPC proves that the loop ended because
    // the pages ran out.
    const int full = errno;
    if (filler >= 0) ::close(filler);
    if (full != ENOSPC) {
        why_not = std::string("the small tmpfs did not fill up: ") + std::strerror(full);
        return nullptr;
    }
    return fs;
}

FullFilesystem::~FullFilesystem() {
    // A detaching unmount works even while a descriptor is still open in there; rmdir needs the
    // mount gone and the folder empty.
    if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
    if (!m_folder.empty()) ::rmdir(m_folder.c_str());
}

} // namespace zarviko::testing
