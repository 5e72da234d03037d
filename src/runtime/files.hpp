#pragma once
// The run-time's file services over POSIX descriptors with 64-bit positions. Each transfer advances
// the position; nothing is buffered in the program, so a written byte is in the file at once.

#include "runtime/argument.hpp"

#include <cstdint>
#include <string>

namespace zarviko {

enum FileMode : int { FO_READ = 0, FO_WRITE = 1, FO_READWRITE = 2 };
enum SeekOrigin : int { FS_SET = 0, FS_RELATIVE = 1, FS_END = 2 };

// Opens the file named exactly so; the handle, or -1 when it cannot be opened in that mode
// (missing, a directory, no permission, or, for writing, a file marked read-only).
int FOPEN(const std::string& name, int mode = FO_READ);
// Moves the position and gives the new one. A move that would end before byte 0 does not move and
// gives the current position; -1 for a handle that is not open.
std::int64_t FSEEK(int handle, std::int64_t offset, int origin = FS_SET);
// Reads up to count bytes into the text variable passed by reference: they replace its first
// characters and its length stays. Gives the number read; 0 when the variable was not passed by
// reference or is shorter than count.
std::int64_t FREAD(int handle, const Argument& buffer, std::int64_t count);
// Writes the first count characters of the text (all of it by default); gives the number written.
std::int64_t FWRITE(int handle, const std::string& text, std::int64_t count = -1);
// Flushes the file to the disk and closes it; false when that failed.
bool FCLOSE(int handle);

} // namespace zarviko
