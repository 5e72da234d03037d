#include "runtime/files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarviko {

namespace {

// A file whose permission bits let nobody write it is marked read-only: it is refused for writing
// even to a user whom the system would let write it anyway (root).
bool marked_read_only(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

int FOPEN(const std::string& name, int mode) {
    int flags = O_RDONLY;
    if (mode == FO_WRITE) flags = O_WRONLY;
    if (mode == FO_READWRITE) flags = O_RDWR;
    // O_NOCTTY: naming a terminal device must not make it the program's controlling terminal.
    int fd = -1;
    do fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0 && mode != FO_READ && marked_read_only(fd)) {
        ::close(fd);
        return -1;
    }
    return fd < 0 ? -1 : fd;
}

std::int64_t FSEEK(int handle, std::int64_t offset, int origin) {
    const int whence = origin == FS_RELATIVE ? SEEK_CUR : origin == FS_END ? SEEK_END : SEEK_SET;
    const off_t moved = ::lseek(handle, static_cast<off_t>(offset), whence);
    if (moved >= 0) return moved;
    // Refused (before byte 0, or past what the offset type holds): the position stays.
    const off_t current = ::lseek(handle, 0, SEEK_CUR);
    return current >= 0 ? current : -1;
}

std::int64_t FREAD(int handle, const Argument& buffer, std::int64_t count) {
    const Value& target = buffer.get();
    if (!buffer.is_reference() || !target.is_text() || count <= 0 ||
        static_cast<std::int64_t>(target.text().size()) < count)
        return 0;
    std::string text = target.text();
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(handle, text.data() + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    if (done > 0) buffer.store(Value::text(std::move(text)));
    return done;
}

std::int64_t FWRITE(int handle, const std::string& text, std::int64_t count) {
    const auto size = static_cast<std::int64_t>(text.size());
    if (count < 0 || count > size) count = size;
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(handle, text.data() + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

bool FCLOSE(int handle) {
    if (handle < 0) return false;
    const bool synced = ::fsync(handle) == 0 || errno == EINVAL || errno == EROFS;
    return ::close(handle) == 0 && synced;
}

} // namespace zarviko
