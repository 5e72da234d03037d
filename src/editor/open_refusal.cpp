#include "editor/open_refusal.hpp"

#include "runtime/file_system.hpp"

#include <cerrno>
#include <cstring>

namespace zarviko {

std::string open_refusal_reason(const std::string& name, int error) {
    // The open refuses a file of the wrong kind before opening it, with ENXIO; a device with nothing behind
    // it gives the same error, so the kind is looked at again to tell them apart.
    if (error == ENXIO) {
        const FileStatus status = file_system().status_of(name);
        if (status.ok() && status.kind == FileKind::directory) return std::strerror(EISDIR);
        if (status.ok() && status.kind != FileKind::regular && status.kind != FileKind::block_device)
            return "not a regular file or block device";
    }
    if (error == 0) return "could not be opened";
    // Without /proc the file looked at could only be opened again by its name, which another program may
    // have swapped in the meantime: nothing is opened.
    if (error == no_safe_open) return "cannot be opened safely without /proc mounted";
    std::string reason = std::strerror(error);
    if (error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY)
        reason += " (it is opened for reading and writing)";
    return reason;
}

} // namespace zarviko
