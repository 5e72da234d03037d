#include "runtime/files.hpp"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <map>
#include <unistd.h>
#include <vector>

namespace zarviko {

namespace {

struct Handle {
    // A regular file or a block device is read and written at the position kept here; anything else
    // (a FIFO, a terminal) at the descriptor's own.
    bool positioned = false;
    std::int64_t position = 0;
    bool written = false; // something was written through it: the close puts it on the disk
};

std::map<int, Handle> g_handles;
int g_error = 0;

// The read-ahead window: one block of one handle's file as the disk gave it, so that a screen of rows costs
// one read. Holding fewer bytes than a block means the file ended there when it was read. A window starts
// at the sector boundary below the first byte asked of it, not at a block boundary: a screen of rows, read
// from its first row on and far smaller than a block, then always lies in one window.
constexpr std::int64_t window_size = 4096;
constexpr std::int64_t window_alignment = 512;
struct Window {
    int handle = -1;         // -1: no window
    Handle* owner = nullptr; // that handle's entry, which holds the position read from
    std::int64_t start = 0;
    std::vector<std::uint8_t> bytes;
};
Window g_window;

// A handle's status as last taken, kept on the same terms as the window: until the next wait for input
// or write (drop_read_ahead), so that the looks of one instant (the open, the size, the watch's first
// look) cost one call.
struct SeenStatus {
    int handle = -1; // -1: none kept
    FileStatus status;
};
SeenStatus g_seen;

FileStatus status_of_handle(int handle) {
    if (g_seen.handle == handle && handle >= 0) return g_seen.status;
    const FileStatus status = file_system().status(handle);
    if (status.ok()) g_seen = SeenStatus{handle, status};
    return status;
}

// Reads the block at `start` into the window; the errno when nothing could be read.
int fill_window(Handle* owner, int handle, std::int64_t start) {
    drop_read_ahead();
    // The last block below 2^63 is read short of its end: the kernel refuses a read whose end, offset plus
    // count, would pass the largest offset (EINVAL), and the file cannot hold a byte there anyway.
    const std::int64_t room = std::numeric_limits<std::int64_t>::max() - start;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(window_size, room)));
    std::size_t done = 0;
    int error = 0;
    // A regular file delivers less than asked only at its end, unless a signal cut the read short.
    while (done < bytes.size()) {
        const IoResult n = file_system().read_at(handle, std::span(bytes).subspan(done),
                                                 start + static_cast<std::int64_t>(done));
        if (!n.ok()) error = n.error;
        if (!n.ok() || n.value == 0) break;
        done += static_cast<std::size_t>(n.value);
    }
    // A failed read is not kept: the next read asks the disk again.
    if (error != 0) return error;
    bytes.resize(done);
    g_window = Window{handle, owner, start, std::move(bytes)};
    return 0;
}

// The handle found last: a screen's rows ask for the same one hundreds of times. The map's elements keep
// their addresses until they are erased, which forgets it.
struct Found {
    int handle = -1;
    Handle* entry = nullptr;
};
Found g_found;

Handle* find_handle_in_map(int handle) {
    const auto it = g_handles.find(handle);
    if (it == g_handles.end()) return nullptr;
    g_found = {handle, &it->second};
    return &it->second;
}

inline Handle* find_handle(int handle) {
    if (g_found.entry != nullptr && g_found.handle == handle) [[likely]]
        return g_found.entry;
    return find_handle_in_map(handle);
}

inline Handle* positioned_handle(int handle) {
    Handle* h = find_handle(handle);
    return h != nullptr && h->positioned ? h : nullptr;
}

void note_write(int handle) {
    if (Handle* h = find_handle(handle)) h->written = true;
}

// position + offset, or nothing when it would leave the range of 64-bit offsets.
std::optional<std::int64_t> moved_by(std::int64_t position, std::int64_t offset) {
    if (offset > 0 && position > std::numeric_limits<std::int64_t>::max() - offset) return std::nullopt;
    if (offset < 0 && position < std::numeric_limits<std::int64_t>::min() - offset) return std::nullopt;
    return position + offset;
}

int open_handle(const std::string& name, int mode, OpenKinds kinds) {
    g_error = 0;
    FileSystem& fs = file_system();
    OpenAccess access = OpenAccess::read;
    if (mode == FO_WRITE) access = OpenAccess::write;
    if (mode == FO_READWRITE) access = OpenAccess::read_write;
    const IoResult opened = fs.open(name, access, kinds);
    if (!opened.ok()) {
        g_error = opened.error;
        return -1;
    }
    const int fd = static_cast<int>(opened.value);
    // A number closed and given again: another file.
    if (g_seen.handle == fd) g_seen = SeenStatus{};
    if (g_window.handle == fd) g_window = Window{};
    const FileStatus status = status_of_handle(fd);
    // A file whose permission bits let nobody write it is marked read-only: it is refused for writing
    // even to a user whom the system would let write it anyway (root).
    if (status.ok() && access != OpenAccess::read && !status.write_permitted) {
        fs.close(fd);
        g_error = EACCES;
        return -1;
    }
    g_handles[fd] =
        Handle{status.ok() && (status.kind == FileKind::regular || status.kind == FileKind::block_device)};
    return fd;
}

} // namespace

int FOPEN(const std::string& name, int mode) { return open_handle(name, mode, OpenKinds::any); }

int open_in_place(const std::string& name, int mode) { return open_handle(name, mode, OpenKinds::in_place); }

namespace {

// FSEEK from the end of the handle's file, at the position kept here.
[[gnu::noinline]] std::int64_t seek_from_end(Handle& h, int handle, std::int64_t offset) {
    const std::int64_t size = handle_size(handle);
    const std::optional<std::int64_t> target = size < 0 ? std::nullopt : moved_by(size, offset);
    if (target && *target >= 0) h.position = *target;
    return h.position;
}

// FSEEK of a descriptor that keeps its own position.
[[gnu::noinline]] std::int64_t seek_descriptor(int handle, std::int64_t offset, int origin) {
    const int whence = origin == FS_RELATIVE ? SEEK_CUR : origin == FS_END ? SEEK_END : SEEK_SET;
    FileSystem& fs = file_system();
    const IoResult moved = fs.seek(handle, offset, whence);
    if (moved.ok()) return moved.value;
    g_error = moved.error;
    const IoResult current = fs.seek(handle, 0, SEEK_CUR);
    return current.ok() ? current.value : -1;
}

} // namespace

// The moves a screen's rows make, from the start or from where the position is, cost no call.
std::int64_t FSEEK(int handle, std::int64_t offset, int origin) {
    g_error = 0;
    Handle* h = positioned_handle(handle);
    if (h == nullptr) return seek_descriptor(handle, offset, origin);
    if (origin == FS_END) return seek_from_end(*h, handle, offset);
    const std::optional<std::int64_t> target = origin == FS_RELATIVE ? moved_by(h->position, offset) : offset;
    // Refused (before byte 0, out of range): the position stays.
    if (target && *target >= 0) h->position = *target;
    return h->position;
}

namespace {

// read_handle of a positioned handle, through the window, filling it where it does not hold the bytes.
[[gnu::noinline]] IoResult read_through_window(Handle* h, int handle, std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::int64_t at = h->position + static_cast<std::int64_t>(done);
        if (g_window.handle != handle || at < g_window.start || at - g_window.start >= window_size) {
            if (const int error = fill_window(h, handle, at - at % window_alignment); error != 0) {
                if (done == 0) return {0, error};
                break;
            }
        }
        const std::int64_t into = at - g_window.start;
        const std::int64_t held = static_cast<std::int64_t>(g_window.bytes.size()) - into;
        if (held <= 0) break; // the end of the file
        const auto n = std::min(static_cast<std::size_t>(held), buffer.size() - done);
        std::copy_n(g_window.bytes.begin() + into, n, buffer.begin() + static_cast<std::ptrdiff_t>(done));
        done += n;
    }
    h->position += static_cast<std::int64_t>(done);
    return {static_cast<std::int64_t>(done), 0};
}

// read_handle of more than one byte, of one the window does not hold, or of a handle that is not positioned.
[[gnu::noinline]] IoResult read_handle_otherwise(int handle, std::span<std::uint8_t> buffer) {
    Handle* h = positioned_handle(handle);
    if (!h) return file_system().read(handle, buffer);
    return read_through_window(h, handle, buffer);
}

} // namespace

IoResult read_handle(int handle, std::span<std::uint8_t> buffer) {
    // One byte in the window, as BYTEREAD reads every byte of a screen's rows: taken with nothing else on
    // the way, so that this costs no more than its tests. A window is only ever filled for a positioned
    // handle, through its entry.
    Handle* h = g_window.owner;
    if (buffer.size() == 1 && g_window.handle == handle && h != nullptr) [[likely]] {
        const std::int64_t into = h->position - g_window.start;
        if (into >= 0 && static_cast<std::uint64_t>(into) < g_window.bytes.size()) [[likely]] {
            buffer[0] = g_window.bytes[static_cast<std::size_t>(into)];
            ++h->position;
            return {1, 0};
        }
    }
    return read_handle_otherwise(handle, buffer);
}

std::int64_t FREAD(int handle, const Argument& buffer, std::int64_t count) {
    g_error = 0;
    Value* variable = buffer.variable();
    std::string* text = variable != nullptr ? variable->text_in_place() : nullptr;
    if (text == nullptr || count <= 0 || static_cast<std::int64_t>(text->size()) < count) return 0;
    // Read into the variable's own text, where the bytes are to go: a read that fails changes nothing of it.
    const IoResult read = read_handle(
        handle, std::span(reinterpret_cast<std::uint8_t*>(text->data()), static_cast<std::size_t>(count)));
    g_error = read.error;
    return read.value;
}

std::int64_t FWRITE(int handle, const std::string& text, std::optional<std::int64_t> count) {
    g_error = 0;
    const auto size = static_cast<std::int64_t>(text.size());
    const std::int64_t wanted = count ? std::clamp<std::int64_t>(*count, 0, size) : size;
    if (wanted == 0) return 0;
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                          static_cast<std::size_t>(wanted));
    FileSystem& fs = file_system();
    Handle* h = positioned_handle(handle);
    note_write(handle);
    drop_read_ahead(); // what is read next shows the write, whichever handle reads it
    std::size_t done = 0;
    while (done < bytes.size()) {
        const IoResult n =
            h ? fs.write_at(handle, bytes.subspan(done), h->position + static_cast<std::int64_t>(done))
              : fs.write(handle, bytes.subspan(done));
        if (!n.ok()) g_error = n.error;
        if (!n.ok() || n.value == 0) break;
        done += static_cast<std::size_t>(n.value);
    }
    if (h) h->position += static_cast<std::int64_t>(done);
    return static_cast<std::int64_t>(done);
}

bool FCLOSE(int handle) {
    g_error = 0;
    if (handle < 0) {
        g_error = EBADF;
        return false;
    }
    // The number may name another file next.
    if (g_window.handle == handle || g_seen.handle == handle) drop_read_ahead();
    const auto it = g_handles.find(handle);
    // A descriptor not opened here may have been written by anyone: it is synced to be safe.
    const bool sync = it == g_handles.end() || it->second.written;
    const bool on_disk = it != g_handles.end() && it->second.positioned;
    if (it != g_handles.end()) {
        g_handles.erase(it);
        g_found = Found{};
    }
    FileSystem& fs = file_system();
    int sync_error = sync ? fs.sync(handle) : 0;
    // A FIFO or a terminal has nothing to put on a disk: EINVAL (or EROFS) says so. For a regular file or a
    // block device every error is a failure: EROFS is a file system gone read-only after a disk error,
    // with the edits still only in memory.
    if (!on_disk && (sync_error == EINVAL || sync_error == EROFS)) sync_error = 0;
    const int close_error = fs.close(handle);
    g_error = sync_error != 0 ? sync_error : close_error;
    return g_error == 0;
}

int file_error() { return g_error; }

FileKind handle_kind(int handle) {
    const FileStatus status = status_of_handle(handle);
    return status.ok() ? status.kind : FileKind::other;
}

std::int64_t handle_size(int handle) {
    const FileStatus status = status_of_handle(handle);
    if (!status.ok()) {
        g_error = status.error;
        return -1;
    }
    return status.size;
}

FileStatus handle_status(int handle) { return status_of_handle(handle); }

FileStatus fresh_handle_status(int handle) {
    if (g_seen.handle == handle) g_seen = SeenStatus{};
    return status_of_handle(handle);
}

FileStatus named_status(const std::string& name) { return file_system().status_of(name); }

std::uint64_t g_drops = 0;

void drop_read_ahead() {
    g_window = Window{};
    g_seen = SeenStatus{};
    ++g_drops;
}

std::uint64_t read_ahead_drops() { return g_drops; }

void reset_file_handles() {
    drop_read_ahead();
    g_handles.clear();
    g_found = Found{};
    g_error = 0;
}

} // namespace zarviko
