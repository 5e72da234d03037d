#pragma once
// The file being edited: its handle, closed once (by Esc, or on any other way out of the editor), and what
// went wrong with it that is reported at the end: the edits that could not be written, and a name that no
// longer gives the open file.

#include "runtime/file_system.hpp"

#include <optional>
#include <string>

namespace zarviko {

class EditedFile {
public:
    EditedFile(int handle, std::string name) : m_handle(handle), m_name(std::move(name)) {}
    ~EditedFile() { close(); }
    EditedFile(const EditedFile&) = delete;
    EditedFile& operator=(const EditedFile&) = delete;

    int handle() const { return m_handle; }

    // An edit that was not written (its write failed, or its byte could not be read); `error` is the
    // errno, 0 when the write took nothing without one.
    void note_failed_write(int error);
    int failed_writes() const { return m_failed; }

    // Whether the name still gives the open file, `open` being the open file's status just taken: what the
    // whole path leads to now has the file's device and inode, and the file still has a name. Once it does
    // not (another program renamed a file over it, removed it, renamed it away, made the name or a folder
    // on its path a symbolic link loop or a link elsewhere, took away the right to search a folder) it
    // never does again: every later edit is to be refused. A look that fails for want of memory, by an
    // interruption or an I/O error tells nothing, and the last answer stands.
    bool still_named(const FileStatus& open);
    // The open file's status now, and still_named judged on it (but at the first call, which takes the
    // handle's status only). While the name gives the open file, the name's status is the file's and this
    // costs one call; otherwise the handle's status is taken too.
    FileStatus status_now();
    bool replaced() const { return m_replaced; }
    // An edit refused because the name no longer gives the file.
    void note_unwritten_edit() { ++m_unwritten; }

    // Puts the file on the disk and closes it. What went wrong goes to the end report (end_report.hpp).
    void close();

private:
    // Notes the file as replaced where `named`, the name's status, shows that the name no longer gives it.
    void judge_name(const FileStatus& open, const FileStatus& named);

    int m_handle;
    std::string m_name;
    bool m_open = true;
    int m_failed = 0;
    int m_last_error = 0;
    bool m_replaced = false;
    std::optional<FileStatus> m_identity; // the open file's status once taken: its device and inode
    // read_ahead_drops() at the last look: no wait for input and no write since, when equal.
    std::optional<std::uint64_t> m_looked_at;
    int m_unwritten = 0;
};

} // namespace zarviko
