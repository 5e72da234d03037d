#include "fake_file_system.hpp"

#include <algorithm>
#include <unistd.h>

namespace zarviko::testing {

namespace {

bool positioned(FileKind kind) { return kind == FileKind::regular || kind == FileKind::block_device; }

std::size_t limited(std::size_t wanted, std::optional<std::size_t> at_most) {
    return at_most ? std::min(wanted, *at_most) : wanted;
}

} // namespace

void FakeFileSystem::add(const std::string& name, std::string bytes, FileKind kind, bool write_permitted) {
    m_files[name] = File{std::move(bytes), kind, write_permitted};
}

std::string FakeFileSystem::contents(const std::string& name) const {
    const auto it = m_files.find(name);
    return it == m_files.end() ? std::string() : it->second.bytes;
}

void FakeFileSystem::resize(const std::string& name, std::size_t size) {
    m_files.at(name).bytes.resize(size, '\0');
}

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

std::optional<Fault> FakeFileSystem::fault_for(FileOp op) {
    ++m_calls[index(op)];
    Pending& p = m_pending[index(op)];
    if (p.failures > 0) {
        --p.failures;
        return Fault{p.error};
    }
    if (p.shortenings > 0) {
        --p.shortenings;
        return Fault{0, p.at_most};
    }
    if (m_rule) return m_rule(op);
    return std::nullopt;
}

FakeFileSystem::Descriptor* FakeFileSystem::descriptor(int fd) {
    const auto it = m_open.find(fd);
    return it == m_open.end() ? nullptr : &it->second;
}

IoResult FakeFileSystem::open(const std::string& name, OpenAccess access) {
    const auto fault = fault_for(FileOp::open);
    if (fault && fault->error) return {0, fault->error};
    const auto it = m_files.find(name);
    if (it == m_files.end()) return {0, ENOENT};
    if (it->second.kind == FileKind::directory && access != OpenAccess::read) return {0, EISDIR};
    if (it->second.kind == FileKind::socket) return {0, ENXIO};
    const int fd = m_next_fd++;
    m_open[fd] = Descriptor{name, access, 0};
    return {fd, 0};
}

IoResult FakeFileSystem::transfer_read(Descriptor& d, std::span<std::uint8_t> buffer, std::int64_t offset,
                                       std::optional<std::size_t> at_most) {
    if (d.access == OpenAccess::write) return {0, EBADF};
    const File& file = m_files.at(d.name);
    if (file.kind == FileKind::directory) return {0, EISDIR};
    const auto size = static_cast<std::int64_t>(file.bytes.size());
    if (offset >= size) return {0, 0};
    const std::size_t n = limited(std::min(buffer.size(), static_cast<std::size_t>(size - offset)), at_most);
    std::copy_n(file.bytes.begin() + offset, n, buffer.begin());
    return {static_cast<std::int64_t>(n), 0};
}

IoResult FakeFileSystem::transfer_write(Descriptor& d, std::span<const std::uint8_t> bytes,
                                        std::int64_t offset, std::optional<std::size_t> at_most) {
    if (d.access == OpenAccess::read) return {0, EBADF};
    File& file = m_files.at(d.name);
    const std::size_t n = limited(bytes.size(), at_most);
    const auto end = static_cast<std::size_t>(offset) + n;
    // As on a real file, a write past the end makes the file longer.
    if (n > 0 && file.bytes.size() < end) file.bytes.resize(end, '\0');
    std::copy_n(bytes.begin(), n, file.bytes.begin() + offset);
    return {static_cast<std::int64_t>(n), 0};
}

IoResult FakeFileSystem::read_at(int fd, std::span<std::uint8_t> buffer, std::int64_t offset) {
    const auto fault = fault_for(FileOp::read);
    if (fault && fault->error) return {0, fault->error};
    Descriptor* d = descriptor(fd);
    if (!d) return {0, EBADF};
    if (!positioned(m_files.at(d->name).kind)) return {0, ESPIPE};
    if (offset < 0) return {0, EINVAL};
    return transfer_read(*d, buffer, offset, fault ? fault->at_most : std::nullopt);
}

IoResult FakeFileSystem::write_at(int fd, std::span<const std::uint8_t> bytes, std::int64_t offset) {
    const auto fault = fault_for(FileOp::write);
    if (fault && fault->error) return {0, fault->error};
    Descriptor* d = descriptor(fd);
    if (!d) return {0, EBADF};
    if (!positioned(m_files.at(d->name).kind)) return {0, ESPIPE};
    if (offset < 0) return {0, EINVAL};
    return transfer_write(*d, bytes, offset, fault ? fault->at_most : std::nullopt);
}

IoResult FakeFileSystem::read(int fd, std::span<std::uint8_t> buffer) {
    const auto fault = fault_for(FileOp::read);
    if (fault && fault->error) return {0, fault->error};
    Descriptor* d = descriptor(fd);
    if (!d) return {0, EBADF};
    const IoResult n = transfer_read(*d, buffer, d->position, fault ? fault->at_most : std::nullopt);
    d->position += n.value;
    return n;
}

IoResult FakeFileSystem::write(int fd, std::span<const std::uint8_t> bytes) {
    const auto fault = fault_for(FileOp::write);
    if (fault && fault->error) return {0, fault->error};
    Descriptor* d = descriptor(fd);
    if (!d) return {0, EBADF};
    const IoResult n = transfer_write(*d, bytes, d->position, fault ? fault->at_most : std::nullopt);
    d->position += n.value;
    return n;
}

IoResult FakeFileSystem::seek(int fd, std::int64_t offset, int whence) {
    const auto fault = fault_for(FileOp::seek);
    if (fault && fault->error) return {0, fault->error};
    Descriptor* d = descriptor(fd);
    if (!d) return {0, EBADF};
    const File& file = m_files.at(d->name);
    if (!positioned(file.kind)) return {0, ESPIPE};
    std::int64_t base = 0;
    if (whence == SEEK_CUR) base = d->position;
    if (whence == SEEK_END) base = static_cast<std::int64_t>(file.bytes.size());
    if (base + offset < 0) return {0, EINVAL};
    d->position = base + offset;
    return {d->position, 0};
}

FileStatus FakeFileSystem::status(int fd) {
    const auto fault = fault_for(FileOp::status);
    if (fault && fault->error) return {fault->error};
    Descriptor* d = descriptor(fd);
    if (!d) return {EBADF};
    const File& file = m_files.at(d->name);
    return {0, file.kind, static_cast<std::int64_t>(file.bytes.size()), file.write_permitted};
}

int FakeFileSystem::sync(int fd) {
    const auto fault = fault_for(FileOp::sync);
    if (fault && fault->error) return fault->error;
    Descriptor* d = descriptor(fd);
    if (!d) return EBADF;
    return positioned(m_files.at(d->name).kind) ? 0 : EINVAL;
}

int FakeFileSystem::close(int fd) {
    const auto fault = fault_for(FileOp::close);
    if (!descriptor(fd)) return EBADF;
    m_open.erase(fd); // gone even when the close reports a failure, as on Linux
    return fault && fault->error ? fault->error : 0;
}

} // namespace zarviko::testing
