/*
 * Keeps a file system in memory and imitates the results and error numbers of the real calls.
 * Names lead to shared File objects and open descriptors hold the same objects, so a file's bytes
 * stay reachable through a descriptor after its name is gone. The operations that imitate system
 * calls first ask fault_for, which counts the call and may hand back an injected error or a limit
 * on the bytes moved. Reads and writes then meet in transfer_read and transfer_write. Changes to a
 * file raise its counter, which status reports as its times.
 */
#include "fake_file_system.hpp"

#include <algorithm>
#include <unistd.h>

namespace zarviko::testing {

namespace {

// Tells the kinds that have offsets. The others are refused by read_at, write_at and seek with
// ESPIPE and by sync with EINVAL, while plain read and write accept them.
bool positioned(FileKind kind) { return kind == FileKind::regular || kind == FileKind::block_device; }

// The limit only lowers a count: with a limit of 10, 100 wanted bytes become 10 and 5 stay 5.
std::size_t limited(std::size_t wanted, std::optional<std::size_t> at_most) {
    return at_most ? std::min(wanted, *at_most) : wanted;
}

} // namespace

// A name already there keeps its File object, and with it the inode, the links and the open
// descriptors, which see the new bytes at once. Only a new name takes a new inode.
void FakeFileSystem::add(const std::string& name, std::string bytes, FileKind kind, bool write_permitted) {
    if (const auto it = m_files.find(name); it != m_files.end()) {
        File& file = *it->second;
        file.bytes = std::move(bytes);
        file.kind = kind;
        file.write_permitted = write_permitted;
        ++file.changes;
        return;
    }
    m_files[name] = std::make_shared<File>(File{std::move(bytes), kind, write_permitted, m_next_inode++});
}

// A name that does not exist gives the same result as an empty file.
std::string FakeFileSystem::contents(const std::string& name) const {
    const auto it = m_files.find(name);
    return it == m_files.end() ? std::string() : it->second->bytes;
}

void FakeFileSystem::resize(const std::string& name, std::size_t size) {
    named(name).bytes.resize(size, '\0');
    ++named(name).changes;
}

// The size never changes: "XY" over "abcdef" gives "XYcdef", and of ten bytes written over four
// only the first four are kept.
void FakeFileSystem::overwrite(const std::string& name, std::string_view bytes) {
    File& file = named(name);
    file.bytes.replace(0, std::min(bytes.size(), file.bytes.size()), bytes.substr(0, file.bytes.size()));
    ++file.changes;
}

// The File itself passes to the new name, so its inode and open descriptors go with it. A missing
// source makes at() throw before anything has changed.
void FakeFileSystem::rename(const std::string& from, const std::string& to) {
    // As on a real file system, taking or losing a name changes the file's change time.
    FilePtr moved = m_files.at(from);
    ++moved->changes;
    m_files.erase(from);
    if (const auto it = m_files.find(to); it != m_files.end()) {
        // The file that loses this name may live on through another link or an open descriptor,
        // which then sees the lower link count.
        --it->second->links;
        ++it->second->changes;
    }
    m_files[to] = std::move(moved);
}

void FakeFileSystem::remove(const std::string& name) {
    // The count and the change must be recorded while the name still leads to the file;
    // descriptors opened earlier go on reading it.
    --named(name).links;
    ++named(name).changes;
    m_files.erase(name);
}

void FakeFileSystem::link(const std::string& existing, const std::string& name) {
    // Both names now hold one File, so bytes, inode and link count are the same through either.
    m_files[name] = m_files.at(existing);
    ++named(name).links;
    ++named(name).changes;
}

// Counts the openings that succeeded, not the descriptors open now: close does not lower it.
int FakeFileSystem::openings(const std::string& name) const {
    const auto it = m_files.find(name);
    return it == m_files.end() ? 0 : it->second->openings;
}

// Sets the number of failures still to come, replacing what was left of an earlier request instead
// of adding to it.
void FakeFileSystem::fail_next(FileOp op, int error, int times) {
    Pending& p = m_pending[index(op)];
    p.failures = times;
    p.error = error;
}

void FakeFileSystem::shorten_next(FileOp op, std::size_t bytes, int times) {
    Pending& p = m_pending[index(op)];
    p.shortenings = times;
    p.at_most = bytes;
}

// Failures are used up first, then shortenings, and m_rule is asked only when neither is pending.
// With one failure and two shortenings set, the first call fails, the next two are shortened and
// the fourth goes to the rule. The call is counted in each case.
std::optional<Fault> FakeFileSystem::fault_for(FileOp op) {
    ++m_calls[index(op)];
    Pending& p = m_pending[index(op)];
    if (p.failures > 0) {
        --p.failures;
        return Fault{p.error};
    }
    if (p.shortenings > 0) {
        --p.shortenings;
        // An error of 0 lets the operation go ahead with the limit, which is why callers test
        // fault->error and not just the fault.
        return Fault{0, p.at_most};
    }
    if (m_rule) return m_rule(op);
    return std::nullopt;
}

FakeFileSystem::Descriptor* FakeFileSystem::descriptor(int fd) {
    const auto it = m_open.find(fd);
    return it == m_open.end() ? nullptr : &it->second;
}

IoResult FakeFileSystem::open(const std::string& name, OpenAccess access, OpenKinds kinds) {
    const auto fault = fault_for(FileOp::open);
    if (fault && fault->error) return {0, fault->error};
    const auto it = m_files.find(name);
    if (it == m_files.end()) return {0, ENOENT};
    File& file = *it->second;
    if (kinds == OpenKinds::in_place && !positioned(file.kind)) return {0, ENXIO};
    // A directory can be opened for reading; it is the later read that fails with EISDIR.
    if (file.kind == FileKind::directory && access != OpenAccess::read) return {0, EISDIR};
    if (file.kind == FileKind::socket) return {0, ENXIO};
    ++file.openings;
    const int fd = m_next_fd++;
    // The descriptor shares ownership of the File, so removing or replacing the name does not take
    // the bytes away from it.
    m_open[fd] = Descriptor{it->second, access, 0};
    return {fd, 0};
}

IoResult FakeFileSystem::transfer_read(Descriptor& d, std::span<std::uint8_t> buffer, std::int64_t offset,
                                       std::optional<std::size_t> at_most) {
    if (d.access == OpenAccess::write) return {0, EBADF};
    const File& file = *d.file;
    if (file.kind == FileKind::directory) return {0, EISDIR};
    const auto size = static_cast<std::int64_t>(file.bytes.size());
    // Reading at or past the end gives 0 bytes and no error. This must come before the subtraction
    // below, which would otherwise turn a negative difference into a huge unsigned size.
    if (offset >= size) return {0, 0};
    const std::size_t n = limited(std::min(buffer.size(), static_cast<std::size_t>(size - offset)), at_most);
    std::copy_n(file.bytes.begin() + offset, n, buffer.begin());
    return {static_cast<std::int64_t>(n), 0};
}

IoResult FakeFileSystem::transfer_write(Descriptor& d, std::span<const std::uint8_t> bytes,
                                        std::int64_t offset, std::optional<std::size_t> at_most) {
    if (d.access == OpenAccess::read) return {0, EBADF};
    File& file = *d.file;
    const std::size_t n = limited(bytes.size(), at_most);
    // A write of no bytes leaves the file's times as they were.
    if (n > 0) ++file.changes;
    // Three bytes written at offset 6 of a 4-byte file give an end of 9; bytes 4 and 5 are filled
    // with zeros.
    const auto end = static_cast<std::size_t>(offset) + n;
    // As on a real file, a write past the end makes the file longer.
    if (n > 0 && file.bytes.size() < end) file.bytes.resize(end, '\0');
    std::copy_n(bytes.begin(), n, file.bytes.begin() + offset);
    return {static_cast<std::int64_t>(n), 0};
}

IoResult FakeFileSystem::read_at(int fd, std::span<std::uint8_t> buffer, std::int64_t offset) {
    // The fault comes before the descriptor check, so an injected error is reported even for a
    // descriptor that is not open.
    const auto fault = fault_for(FileOp::read);
    if (fault && fault->error) return {0, fault->error};
    Descriptor* d = descriptor(fd);
    if (!d) return {0, EBADF};
    if (!positioned(d->file->kind)) return {0, ESPIPE};
    if (offset < 0) return {0, EINVAL};
    return transfer_read(*d, buffer, offset, fault ? fault->at_most : std::nullopt);
}

IoResult FakeFileSystem::write_at(int fd, std::span<const std::uint8_t> bytes, std::int64_t offset) {
    const auto fault = fault_for(FileOp::write);
    if (fault && fault->error) return {0, fault->error};
    Descriptor* d = descriptor(fd);
    if (!d) return {0, EBADF};
    if (!positioned(d->file->kind)) return {0, ESPIPE};
    if (offset < 0) return {0, EINVAL};
    return transfer_write(*d, bytes, offset, fault ? fault->at_most : std::nullopt);
}

IoResult FakeFileSystem::read(int fd, std::span<std::uint8_t> buffer) {
    const auto fault = fault_for(FileOp::read);
    if (fault && fault->error) return {0, fault->error};
    Descriptor* d = descriptor(fd);
    if (!d) return {0, EBADF};
    const IoResult n = transfer_read(*d, buffer, d->position, fault ? fault->at_most : std::nullopt);
    // Moves on by what was really read: a shortened read continues from there, and a failed one,
    // whose value is 0, leaves the position alone.
    d->position += n.value;
    return n;
}

IoResult FakeFileSystem::write(int fd, std::span<const std::uint8_t> bytes) {
    const auto fault = fault_for(FileOp::write);
    if (fault && fault->error) return {0, fault->error};
    Descriptor* d = descriptor(fd);
    if (!d) return {0, EBADF};
    const IoResult n = transfer_write(*d, bytes, d->position, fault ? fault->at_most : std::nullopt);
    // After a shortened write the position stands behind the last byte taken, so the caller can go
    // on with the rest.
    d->position += n.value;
    return n;
}

IoResult FakeFileSystem::seek(int fd, std::int64_t offset, int whence) {
    const auto fault = fault_for(FileOp::seek);
    if (fault && fault->error) return {0, fault->error};
    Descriptor* d = descriptor(fd);
    if (!d) return {0, EBADF};
    const File& file = *d->file;
    if (!positioned(file.kind)) return {0, ESPIPE};
    std::int64_t base = 0;
    if (whence == SEEK_CUR) base = d->position;
    if (whence == SEEK_END) base = static_cast<std::int64_t>(file.bytes.size());
    if (base + offset < 0) return {0, EINVAL};
    // A position past the end is allowed: a read there gives 0 bytes, and a write fills the gap
    // with zeros.
    d->position = base + offset;
    return {d->position, 0};
}

FileStatus FakeFileSystem::status(int fd) {
    const auto fault = fault_for(FileOp::status);
    if (fault && fault->error) return FileStatus::failure(fault->error);
    Descriptor* d = descriptor(fd);
    if (!d) return FileStatus::failure(EBADF);
    return status_from(*d->file);
}

FileStatus FakeFileSystem::status_of(const std::string& name) {
    const auto fault = fault_for(FileOp::status);
    if (fault && fault->error) return FileStatus::failure(fault->error);
    const auto it = m_files.find(name);
    if (it == m_files.end()) return FileStatus::failure(ENOENT);
    FileStatus status = status_from(*it->second);
    // By name a block device shows a size of 0; status on an open descriptor gives the number of
    // bytes it holds.
    if (status.kind == FileKind::block_device) status.size = 0;
    return status;
}

FileStatus FakeFileSystem::status_from(const File& file) const {
    FileStatus status;
    status.kind = file.kind;
    status.size = static_cast<std::int64_t>(file.bytes.size());
    status.write_permitted = file.write_permitted;
    status.device = 1;
    status.inode = file.inode;
    status.links = file.links;
    // The change counter stands in for a clock, so two changes in quick succession still give
    // different times. Both times are equal, so a rename moves the modified time as well.
    status.modified = status.changed = FileTime{file.changes, 0};
    return status;
}

int FakeFileSystem::sync(int fd) {
    const auto fault = fault_for(FileOp::sync);
    if (fault && fault->error) return fault->error;
    Descriptor* d = descriptor(fd);
    if (!d) return EBADF;
    return positioned(d->file->kind) ? 0 : EINVAL;
}

int FakeFileSystem::close(int fd) {
    const auto fault = fault_for(FileOp::close);
    // Unlike the other calls, a descriptor that is not open wins over an injected error here,
    // though the pending fault has been used up by then.
    if (!descriptor(fd)) return EBADF;
    m_open.erase(fd); // gone even when the close reports a failure, as on Linux
    return fault && fault->error ? fault->error : 0;
}

} // namespace zarviko::testing
