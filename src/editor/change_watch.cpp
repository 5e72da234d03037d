/*
 * Takes a status at construction and compares each later look with the one before it.
 */
#include "editor/change_watch.hpp"

#include "runtime/files.hpp"

namespace zarviko {

ChangeWatch::ChangeWatch(EditedFile& file) : m_file(file), m_seen(file.status_now()) {}

bool ChangeWatch::changed() {
    const FileStatus now = m_file.status_now();
    const bool differs = now.error != m_seen.error || now.size != m_seen.size ||
                         now.modified != m_seen.modified || now.changed != m_seen.changed;
    // Kept even when it holds an error, so the same error repeated counts as a change only once.
    m_seen = now;
    return differs;
}

} // namespace zarviko
