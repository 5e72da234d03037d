#pragma once
// The file being edited: its handle, closed once (by Esc, or on any other way out of the editor), and the
// edits that could not be written to it, reported at the end.

#include <string>

namespace zarviko {

class EditedFile {
public:
    EditedFile(int handle, std::string name) : m_handle(handle), m_name(std::move(name)) {}
    ~EditedFile() { close(); }
    EditedFile(const EditedFile&) = delete;
    EditedFile& operator=(const EditedFile&) = delete;

    // An edit that was not written; `error` is the errno, 0 when the write took nothing without one.
    void note_failed_write(int error);
    int failed_writes() const { return m_failed; }

    // Puts the file on the disk and closes it. The edits that could not be written, and a sync or close
    // that failed, go to the end report (end_report.hpp).
    void close();

private:
    int m_handle;
    std::string m_name;
    bool m_open = true;
    int m_failed = 0;
    int m_last_error = 0;
};

} // namespace zarviko
