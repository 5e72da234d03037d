#pragma once
// File systems made for one test, where the machine allows it (root, mount rights, a loop device): a
// tmpfs, which holds sparse files up to 2^63 - 1 bytes, and a small ext4 on a loop device over an image,
// which can be made to fail as a disk does. Each is unmounted and removed with its object.

#include <memory>
#include <string>

namespace zarviko::testing {

class ScratchTmpfs {
public:
    // Null, with the reason in `why_not`, where it cannot be mounted.
    static std::unique_ptr<ScratchTmpfs> make(std::string& why_not);
    ~ScratchTmpfs();
    ScratchTmpfs(const ScratchTmpfs&) = delete;
    ScratchTmpfs& operator=(const ScratchTmpfs&) = delete;

    const std::string& folder() const { return m_folder; }

private:
    ScratchTmpfs() = default;
    std::string m_folder;
    bool m_mounted = false;
};

class ScratchExt4 {
public:
    // An 8 MiB ext4 mounted with errors=remount-ro, as distributions mount it; null, with the reason in
    // `why_not`, where that cannot be done.
    static std::unique_ptr<ScratchExt4> make(std::string& why_not);
    ~ScratchExt4();
    ScratchExt4(const ScratchExt4&) = delete;
    ScratchExt4& operator=(const ScratchExt4&) = delete;

    const std::string& folder() const { return m_mount; }
    // What a disk error does: ext4 records an error and, by errors=remount-ro, goes read-only; a sync of
    // a file written before then fails with EROFS.
    bool fail_as_after_a_disk_error(std::string& why_not) const;
    // The file system's shutdown ioctl, as for a disk that went away: a sync fails with EIO.
    bool shut_down(std::string& why_not) const;

private:
    ScratchExt4() = default;
    std::string m_folder; // holds the image and the mount point
    std::string m_image;
    std::string m_device; // /dev/loopN
    std::string m_mount;
    bool m_mounted = false;
};

} // namespace zarviko::testing
