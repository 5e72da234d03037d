#pragma once
// An in-memory file system for the run-time's file handles that fails on demand: each kind of call can
// be made to fail with an errno, or to move fewer bytes than asked, for its next calls or by a rule.

#include "runtime/file_system.hpp"

#include <array>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace zarviko::testing {

// The kinds of call; read and write cover both their positioned and their plain forms.
enum class FileOp { open, read, write, seek, status, sync, close };
inline constexpr std::size_t file_op_count = 7;

// What one call does instead of its normal work.
struct Fault {
    int error = 0;                           // fail with this errno (when not 0)
    std::optional<std::size_t> at_most = {}; // else move at most this many bytes (read and write)
};

class FakeFileSystem final : public FileSystem {
public:
    // A file of that name holding these bytes; when the name gives one already, that file is written anew
    // (descriptors open on it see the new bytes). Only a regular file or a block device can be read or
    // written at an offset; permission bits that let nobody write it make it "marked read-only".
    void add(const std::string& name, std::string bytes, FileKind kind = FileKind::regular,
             bool write_permitted = true);
    // The bytes the file the name gives holds now ("" when it gives none).
    std::string contents(const std::string& name) const;
    // Another program shortens the file or makes it longer (with zero bytes).
    void resize(const std::string& name, std::size_t size);
    // Another program writes over the file's bytes from offset 0, keeping its size.
    void overwrite(const std::string& name, std::string_view bytes);
    // Another program renames `from` over `to`, or removes the name, or gives the file one more name.
    void rename(const std::string& from, const std::string& to);
    void remove(const std::string& name);
    void link(const std::string& existing, const std::string& name);
    // How often the file the name gives was really opened (an open that refused it is no opening).
    int openings(const std::string& name) const;

    // The next `times` calls of that kind fail with `error` and do nothing.
    void fail_next(FileOp op, int error = EIO, int times = 1);
    // The next `times` reads or writes move at most `bytes` bytes (0: nothing, and no error).
    void shorten_next(FileOp op, std::size_t bytes, int times = 1);
    // Asked before every call that fail_next and shorten_next left alone: a fault, or nothing.
    void set_fault_rule(std::function<std::optional<Fault>(FileOp)> rule) { m_rule = std::move(rule); }

    // Calls made of that kind, faults included.
    int calls(FileOp op) const { return m_calls[index(op)]; }
    // Descriptors open now.
    std::size_t open_descriptors() const { return m_open.size(); }

    IoResult open(const std::string& name, OpenAccess access, OpenKinds kinds = OpenKinds::any) override;
    IoResult read_at(int fd, std::span<std::uint8_t> buffer, std::int64_t offset) override;
    IoResult write_at(int fd, std::span<const std::uint8_t> bytes, std::int64_t offset) override;
    IoResult read(int fd, std::span<std::uint8_t> buffer) override;
    IoResult write(int fd, std::span<const std::uint8_t> bytes) override;
    IoResult seek(int fd, std::int64_t offset, int whence) override;
    FileStatus status(int fd) override;
    FileStatus status_of(const std::string& name) override;
    int sync(int fd) override;
    int close(int fd) override;

private:
    struct File {
        std::string bytes;
        FileKind kind = FileKind::regular;
        bool write_permitted = true;
        std::uint64_t inode = 0;
        std::uint64_t links = 1;
        std::int64_t changes = 0; // the modification and change times: one tick per change
        int openings = 0;
    };
    using FilePtr = std::shared_ptr<File>;
    struct Descriptor {
        FilePtr file;
        OpenAccess access = OpenAccess::read;
        std::int64_t position = 0;
    };
    struct Pending {
        int failures = 0;
        int error = 0;
        int shortenings = 0;
        std::size_t at_most = 0;
    };

    static std::size_t index(FileOp op) { return static_cast<std::size_t>(op); }
    // Counts the call and gives the fault it is to suffer, if any.
    std::optional<Fault> fault_for(FileOp op);
    Descriptor* descriptor(int fd);
    File& named(const std::string& name) const { return *m_files.at(name); }
    FileStatus status_from(const File& file) const;
    IoResult transfer_read(Descriptor& d, std::span<std::uint8_t> buffer, std::int64_t offset,
                           std::optional<std::size_t> at_most);
    IoResult transfer_write(Descriptor& d, std::span<const std::uint8_t> bytes, std::int64_t offset,
                            std::optional<std::size_t> at_most);

    std::map<std::string, FilePtr> m_files;
    std::uint64_t m_next_inode = 1;
    std::map<int, Descriptor> m_open;
    int m_next_fd = 1000; // far from the descriptors the test process really has
    std::array<int, file_op_count> m_calls{};
    std::array<Pending, file_op_count> m_pending{};
    std::function<std::optional<Fault>(FileOp)> m_rule;
};

// Installs a file system for the run-time's handles while it lives, then puts the one before back.
class FileSystemScope {
public:
    explicit FileSystemScope(FileSystem& fs) : m_previous(install_file_system(&fs)) {}
    ~FileSystemScope() { install_file_system(m_previous); }
    FileSystemScope(const FileSystemScope&) = delete;
    FileSystemScope& operator=(const FileSystemScope&) = delete;

private:
    FileSystem* m_previous;
};

} // namespace zarviko::testing
