#pragma once
// The edited file as last seen, looked at after every wait for a key.

#include "editor/edited_file.hpp"
#include "runtime/file_system.hpp"

namespace zarviko {

// Each look costs one call while the name gives the open file (EditedFile::status_now), two once it does
// not, and nothing per row. Another program's change shows in the size or in the modification or change
// time, a change that keeps the size included; a name that no longer gives the open file is noted in the
// file (EditedFile::still_named).
class ChangeWatch {
public:
    explicit ChangeWatch(EditedFile& file);
    // True when the file may hold other bytes than at the last look. The editor's own writes count too:
    // the rows are then read again, which costs a read of the screen's block.
    bool changed();

private:
    EditedFile& m_file;
    FileStatus m_seen;
};

} // namespace zarviko
