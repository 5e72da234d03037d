#include "editor/edited_file.hpp"

#include "editor/end_report.hpp"
#include "runtime/files.hpp"

#include <cstring>

namespace zarviko {

namespace {

std::string reason(int error) { return error == 0 ? "nothing was written" : std::strerror(error); }

} // namespace

void EditedFile::note_failed_write(int error) {
    ++m_failed;
    m_last_error = error;
}

void EditedFile::close() {
    if (!m_open) return;
    m_open = false;
    if (m_failed > 0) {
        report_at_end({m_name, std::to_string(m_failed) + (m_failed == 1 ? " edit" : " edits") +
                                   " could not be written (" + reason(m_last_error) + ")"});
    }
    if (!FCLOSE(m_handle)) report_at_end({m_name, "not saved to disk (" + reason(file_error()) + ")"});
}

} // namespace zarviko
