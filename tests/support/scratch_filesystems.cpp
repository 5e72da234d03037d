/*
 * Builds throwaway file systems step by step, each step noted in a member as soon as it succeeds.
 * A failed step fills why_not and returns null, and the destructor of the half-built object takes
 * back what the members record. The ext4 goes from image file to loop device to mount, and is
 * taken down in the reverse order; its two failure methods act on the live mount.
 */
#include "scratch_filesystems.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace zarviko::testing {

namespace {

// Makes a uniquely named folder under the temporary directory; mkdtemp writes the final name into
// the pattern itself. An empty result means failure, which callers must test before building paths
// on it.
std::string fresh_folder(const char* stem, std::string& why_not) {
    std::string pattern = (std::filesystem::temp_directory_path() / stem).string() + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        why_not = std::string("mkdtemp: ") + std::strerror(errno);
        return {};
    }
    return pattern;
}

// Runs a command of the machine's own tools; its first line of output, and whether it succeeded.
bool run(const std::string& command, std::string& first_line) {
    FILE* out = ::popen((command + " 2>&1").c_str(), "r");
    if (!out) return false;
    char line[512] = {};
    first_line = std::fgets(line, sizeof line, out) ? line : "";
    // The newline goes, so that a device name printed by a command can be used as a path as it is.
    if (const auto end = first_line.find('\n'); end != std::string::npos) first_line.resize(end);
    // Reads the rest of the output: closing the pipe early could kill a command that is still
    // writing and turn its success into a failure.
    while (std::fgets(line, sizeof line, out)) {
    }
    return ::pclose(out) == 0;
}

// The ext4 shutdown ioctl and its flag that drops what the journal holds, as the kernel's headers give them.
constexpr unsigned long ext4_ioc_shutdown = 0x8004587D; // _IOR('X', 125, __u32)
constexpr std::uint32_t ext4_going_flags_nologflush = 2;

} // namespace

std::unique_ptr<ScratchTmpfs> ScratchTmpfs::make(std::string& why_not) {
    std::unique_ptr<ScratchTmpfs> fs(new ScratchTmpfs);
    fs->m_folder = fresh_folder("zarviko-tmpfs", why_not);
    if (fs->m_folder.empty()) return nullptr;
    // Sparse files take no room: a few pages are all a test writes.
    if (::mount("tmpfs", fs->m_folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0700") != 0) {
        why_not = std::string("cannot mount a tmpfs here (") + std::strerror(errno) +
                  "); this needs root and mount rights";
        return nullptr;
    }
    fs->m_mounted = true;
    return fs;
}

ScratchTmpfs::~ScratchTmpfs() {
    if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
    if (!m_folder.empty()) ::rmdir(m_folder.c_str());
}

std::unique_ptr<ScratchExt4> ScratchExt4::make(std::string& why_not) {
    // Asked first, so that without root nothing is created.
    if (::geteuid() != 0) {
        why_not = "an ext4 on a loop device needs root";
        return nullptr;
    }
    std::unique_ptr<ScratchExt4> fs(new ScratchExt4);
    fs->m_folder = fresh_folder("zarviko-ext4", why_not);
    if (fs->m_folder.empty()) return nullptr;
    fs->m_image = fs->m_folder + "/disk.img";
    fs->m_mount = fs->m_folder + "/mnt";
    std::filesystem::create_directory(fs->m_mount);
    std::string said;
    if (!run("truncate -s 8M '" + fs->m_image + "' && mkfs.ext4 -q -F '" + fs->m_image + "'", said)) {
        why_not = "cannot make an ext4 image (mkfs.ext4): " + said;
        return nullptr;
    }
    // A zero exit is not enough: the output must also start with /dev/, because it becomes the
    // device that is mounted here and detached later.
    if (!run("losetup -f --show '" + fs->m_image + "'", said) || said.rfind("/dev/", 0) != 0) {
        why_not = "no loop device here: " + said;
        return nullptr;
    }
    fs->m_device = said;
    if (::mount(fs->m_device.c_str(), fs->m_mount.c_str(), "ext4", 0, "errors=remount-ro") != 0) {
        why_not = std::string("cannot mount the ext4 image (") + std::strerror(errno) + ")";
        return nullptr;
    }
    fs->m_mounted = true;
    return fs;
}

ScratchExt4::~ScratchExt4() {
    // The order matters: the mount uses the device, the device uses the image, and the image lies
    // in the folder. Unmounting first also keeps remove_all from walking into the mounted ext4.
    if (m_mounted) ::umount2(m_mount.c_str(), MNT_DETACH);
    std::string said;
    if (!m_device.empty()) run("losetup -d " + m_device, said);
    // With an error_code, remove_all reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
}

bool ScratchExt4::fail_as_after_a_disk_error(std::string& why_not) const {
    // The kernel names the entry after the device without its folder: /dev/loop3 gives
    // /sys/fs/ext4/loop3/trigger_fs_error.
    const std::string trigger =
        "/sys/fs/ext4/" + std::filesystem::path(m_device).filename().string() + "/trigger_fs_error";
    std::ofstream out(trigger);
    out << "zarviko test: a disk error";
    // The text may sit in the stream's buffer until close, so the result is tested only
    // afterwards; a failed open shows there too.
    out.close();
    if (!out) why_not = "this kernel cannot record an ext4 error on demand (" + trigger + ")";
    return static_cast<bool>(out);
}

bool ScratchExt4::shut_down(std::string& why_not) const {
    const int folder = ::open(m_mount.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::uint32_t flags = ext4_going_flags_nologflush;
    // The ioctl takes the flags by pointer, on a descriptor inside the mount; the mount's top
    // folder serves for that.
    const bool done = folder >= 0 && ::ioctl(folder, ext4_ioc_shutdown, &flags) == 0;
    if (!done) why_not = std::string("the ext4 shutdown ioctl failed: ") + std::strerror(errno);
    if (folder >= 0) ::close(folder);
    return done;
}

} // namespace zarviko::testing
