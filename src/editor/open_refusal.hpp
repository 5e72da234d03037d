#pragma once
// Why the file was refused, in the words of the other errors the program reports at its end.

#include <string>

namespace zarviko {

// The reason an open for reading and writing of `name` failed with `error` (errno): the system's text of
// the error, "Is a directory" for a folder and "not a regular file or block device" for anything else that
// cannot be edited in place (which is refused unopened), and a refusal of the access itself (no
// permission, marked read-only, a read-only file system) followed by "(it is opened for reading and
// writing)", since the file may well be readable.
std::string open_refusal_reason(const std::string& name, int error);

} // namespace zarviko
