#include "editor/edited_file.hpp"

#include "editor/end_report.hpp"
#include "runtime/files.hpp"

#include <cerrno>
#include <cstring>

namespace zarviko {

namespace {

std::string reason(int error) { return error == 0 ? "nothing was written" : std::strerror(error); }

// A failure of the machine rather than an answer about the path: the look says nothing of where the name
// leads, and the last answer stands. An I/O error is the disk's, told by the reads and writes it fails.
// Every other failure (no such name, not a directory, a loop of symbolic links, a directory that can no
// longer be searched) means the name does not lead to the open file: it led there when it was opened.
bool tells_nothing(int error) {
    return error == EINTR || error == EAGAIN || error == ENOMEM || error == EIO || error == ETIMEDOUT;
}

} // namespace

void EditedFile::note_failed_write(int error) {
    ++m_failed;
    m_last_error = error;
}

bool EditedFile::still_named(const FileStatus& open) {
    if (m_replaced) return false;
    judge_name(open, named_status(m_name));
    return !m_replaced;
}

void EditedFile::judge_name(const FileStatus& open, const FileStatus& named) {
    // The name's status is had by following the whole path from its start, so a folder on the way that was
    // renamed, removed or swapped for a symbolic link shows as another file or as a failure.
    const bool gone = !named.ok() && !tells_nothing(named.error);
    if (gone || open.links == 0 || (named.ok() && !named.same_file(open))) m_replaced = true;
}

FileStatus EditedFile::status_now() {
    m_looked_at = read_ahead_drops();
    if (m_replaced || !m_identity) {
        // The first look may take the status the open took an instant ago; every later one asks anew.
        const FileStatus open = m_identity ? fresh_handle_status(m_handle) : handle_status(m_handle);
        if (open.ok() && !m_identity) {
            m_identity = open;
        } else if (open.ok()) {
            still_named(open);
        }
        return open;
    }
    // A regular file's status by its name is its status by the handle: the same inode, which cannot be
    // another file's while it is held open. A device's size is only had through the handle.
    const FileStatus named = named_status(m_name);
    if (named.ok() && named.kind == FileKind::regular && named.same_file(*m_identity)) return named;
    const FileStatus open = fresh_handle_status(m_handle);
    if (open.ok()) judge_name(open, named);
    return open;
}

void EditedFile::close() {
    if (!m_open) return;
    m_open = false;
    // A last look: a name replaced since the last wait for a key is told too. Once the file is known, that
    // is the watch's own look (one call while the name gives the file).
    // When the watch looked after the last wait for a key and nothing was written since, that look stands.
    if (m_identity) {
        if (m_looked_at != read_ahead_drops()) status_now();
    } else if (const FileStatus open = handle_status(m_handle); open.ok()) {
        still_named(open);
    }
    if (m_replaced) {
        // Told even when nothing was refused: earlier edits went to the file the name no longer gives.
        report_at_end({m_name, "replaced or removed by another program; " + std::to_string(m_unwritten) +
                                   (m_unwritten == 1 ? " edit was" : " edits were") + " not written"});
    }
    if (m_failed > 0) {
        report_at_end({m_name, std::to_string(m_failed) + (m_failed == 1 ? " edit" : " edits") +
                                   " could not be written (" + reason(m_last_error) + ")"});
    }
    if (!FCLOSE(m_handle)) report_at_end({m_name, "not saved to disk (" + reason(file_error()) + ")"});
}

} // namespace zarviko
