#pragma once
// The run-time's file services over the file system layer (runtime/file_system.hpp), with 64-bit
// positions. Each transfer advances the position; nothing written is held back in the program, so a
// written byte is in the file at once. A handle opened here on a regular file or a block device keeps its
// position itself and reads and writes at that offset, so a seek asks nothing of the disk; its reads are
// served from a read-ahead window of 4 KiB from the sector boundary below the first byte read, and its
// status is asked once an instant: both are taken again after drop_read_ahead(), which every write and
// every wait for input call. Any other descriptor (standard input, a pipe) is read and written at its own
// position, unbuffered.

#include "runtime/argument.hpp"
#include "runtime/file_system.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zarviko {

enum FileMode : int { FO_READ = 0, FO_WRITE = 1, FO_READWRITE = 2 };
enum SeekOrigin : int { FS_SET = 0, FS_RELATIVE = 1, FS_END = 2 };

// Opens the file named exactly so; the handle, or -1 when it cannot be opened in that mode
// (missing, a directory, no permission, or, for writing, a file marked read-only). Nothing is read.
int FOPEN(const std::string& name, int mode = FO_READ);
// FOPEN for a file edited in place: only a regular file or a block device is opened. Anything else (a
// FIFO, a socket, a character device) gives -1 without being opened at all.
int open_in_place(const std::string& name, int mode);
// Moves the position and gives the new one. A move that would end before byte 0 does not move and
// gives the current position, and so does an end-relative move when the size cannot be had; -1 for a
// handle that is not open.
std::int64_t FSEEK(int handle, std::int64_t offset, int origin = FS_SET);
// Reads up to count bytes into the text variable passed by reference: they replace its first
// characters and its length stays. Gives the number read; 0 when the variable was not passed by
// reference, is not text or is shorter than count, or count is 0 or less.
std::int64_t FREAD(int handle, const Argument& buffer, std::int64_t count);
// Writes the first count characters of the text (all of it without a count; nothing for a count below
// 0); gives the number written, fewer when the file system took fewer.
std::int64_t FWRITE(int handle, const std::string& text, std::optional<std::int64_t> count = std::nullopt);
// Closes the handle, first putting what was written through it on the disk; false when either failed.
bool FCLOSE(int handle);

// errno of the last of the services above when it failed, 0 when it succeeded.
int file_error();
// What the handle is open on; FileKind::other when that cannot be found out.
FileKind handle_kind(int handle);
// The file's size as the file system gives it now, -1 when it cannot (file_error() says why).
std::int64_t handle_size(int handle);
// The status of the file the handle is open on (one call of the file system; with the device's size for a
// block device), and of what the name gives now.
FileStatus handle_status(int handle);
// The same asked of the file system now, whatever was kept: for a watch over changes by other programs.
FileStatus fresh_handle_status(int handle);
FileStatus named_status(const std::string& name);
// Reads up to buffer.size() bytes at the handle's position, advancing it by the bytes read: the read
// BYTEREAD makes. A failure leaves the buffer and the position as they were.
IoResult read_handle(int handle, std::span<std::uint8_t> buffer);

// Forgets the read-ahead window: the next read asks the disk, and sees what another program changed.
void drop_read_ahead();
// How many times drop_read_ahead() was called: unchanged, no wait for input and no write came between.
std::uint64_t read_ahead_drops();

// Forgets every handle, for tests (the descriptors are not closed).
void reset_file_handles();

} // namespace zarviko
