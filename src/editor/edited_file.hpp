#pragma once
// The handle of the file being edited, closed once: by Esc, or on any other way out of the editor.

#include "runtime/files.hpp"

namespace zarviko {

class EditedFile {
public:
    explicit EditedFile(int handle) : m_handle(handle) {}
    ~EditedFile() { close(); }
    EditedFile(const EditedFile&) = delete;
    EditedFile& operator=(const EditedFile&) = delete;

    // Flushes the file to the disk and closes it; the result is not looked at.
    void close() {
        if (m_open) FCLOSE(m_handle);
        m_open = false;
    }

private:
    int m_handle;
    bool m_open = true;
};

} // namespace zarviko
