#include "editor/byte_edit.hpp"

#include "convert/base_conversion.hpp"
#include "editor/row_model.hpp"
#include "fieldentry/read_loop.hpp"
#include "runtime/console.hpp"
#include "runtime/files.hpp"
#include "runtime/get/get.hpp"
#include "runtime/key_codes.hpp"
#include "runtime/keyboard.hpp"
#include "runtime/memvars.hpp"
#include "runtime/screen_output.hpp"
#include "runtime/text_ops.hpp"

#include <algorithm>
#include <cctype>

namespace zarviko {

namespace {

// One or two hexadecimal digits once the blanks around them are gone: anything else would be written as
// a byte nobody typed (HEX2DEC gives 0 for "ZZ").
bool hexadecimal_byte(const std::string& text) {
    const std::string digits = ALLTRIM(text);
    return !digits.empty() && digits.size() <= 2 &&
           std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// Nothing is written: the bell, and the row shown again from what the file holds. The key a printable key
// queued to start the edit is dropped, or it would start the same refused edit again.
bool refuse(TBrowse& grid) {
    internal::KEYBOARD("");
    drop_read_ahead(); // the file changed: the row is read from the disk again
    console().bell();
    grid.refreshCurrent();
    return false;
}

// The name no longer gives the open file: the edit is refused and counted for the end report.
bool refuse_unnamed(TBrowse& grid, EditedFile& file) {
    file.note_unwritten_edit();
    return refuse(grid);
}

} // namespace

bool edit_byte(TBrowse& grid, EditedFile& file) {
    while (!grid.stabilize()) {
    }
    if (file.replaced()) return refuse_unnamed(grid, file);
    const int handle = edited_handle();
    const std::int64_t row_start = bytes_per_row * current_row();
    const std::int64_t offset = row_start + (grid.colPos() - 2);

    FSEEK(handle, offset, FS_SET);
    Value v_str = Value::text(" ");
    const bool read = FREAD(handle, Argument::by_reference(v_str), 1) == 1;
    const int read_error = file_error();
    FSEEK(handle, row_start, FS_SET);
    if (!read && read_error != 0) {
        // The byte cannot be had (an I/O error, a file system shut down): the edit is lost as a failed
        // write is, and told at the end with the reason.
        file.note_failed_write(read_error);
        return refuse(grid);
    }
    if (!read) return refuse(grid); // not in the file (any more): there is nothing to edit
    Value v_get = Value::text(PADL(Value(DEC2HEX(Value(ASC(v_str.text())))), 2, '0'));

    const Value block = Value::block([&v_get](std::span<const Value> args) {
        if (!args.empty()) v_get = args[0];
        return v_get;
    });
    const Value valid = Value::block(
        [&v_get](std::span<const Value>) { return Value::logical(hexadecimal_byte(v_get.text())); });
    const Value field = internal::GET(block, "v_get", Value("!!"), valid);
    if (const auto get = field.as<Get>()) get->Display();
    Value& getlist = declare_public("GETLIST");
    if (!getlist.is_array()) getlist = Value::empty_array();
    AADD(getlist, field);
    READMODAL(getlist);
    declare_public("GETLIST") = Value::empty_array();

    if (LASTKEY() == key::esc) return false;
    // Edits go only to the file the user named, and the file is never made longer, whoever renamed
    // something over it or shortened it while the field was open.
    const FileStatus now = handle_status(handle);
    if (now.ok() && !file.still_named(now)) return refuse_unnamed(grid, file);
    const std::int64_t size = now.ok() ? now.size : -1;
    if (size >= 0 && offset >= size) return refuse(grid);
    std::int64_t written = 0;
    int error = now.error;
    if (size >= 0) {
        FSEEK(handle, offset, FS_SET);
        v_str = Value::text(CHR(static_cast<std::int64_t>(HEX2DEC(v_get))));
        written = FWRITE(handle, v_str.text(), 1);
        error = file_error();
        FSEEK(handle, row_start, FS_SET);
    }
    grid.refreshCurrent();
    if (written != 1) {
        // Not written (a full disk, an I/O error, a size that cannot be had): the row shows what the file
        // holds, the cursor stays on the byte, and the user is told again at the end.
        file.note_failed_write(error);
        console().bell();
        return true;
    }
    internal::KEYBOARD(CHR(key::right));
    return true;
}

} // namespace zarviko
