#include "editor/row_model.hpp"

#include "convert/base_conversion.hpp"
#include "extension/byte_primitives.hpp"
#include "extension/extend.hpp"
#include "runtime/files.hpp"
#include "runtime/memvars.hpp"
#include "runtime/text_ops.hpp"

#include <algorithm>
#include <limits>

namespace zarviko {

namespace {

std::int64_t number_of(std::string_view name) {
    const Value* v = find_variable(name);
    return v && v->is_number() ? v->integer() : 0;
}

void set_current_row(std::int64_t row) { assign_variable("RECNO", Value(row)); }

// The furthest row whose start is still an offset the file services can express.
constexpr std::int64_t furthest_row = std::numeric_limits<std::int64_t>::max() / bytes_per_row;

} // namespace

int edited_handle() { return static_cast<int>(number_of("HANDLE")); }
std::int64_t current_row() { return number_of("RECNO"); }
std::int64_t last_row() { return number_of("FINAL"); }

Value X_GOTOP() {
    Routine routine("X_GOTOP");
    FSEEK(edited_handle(), 0, FS_SET);
    set_current_row(0);
    return {};
}

Value X_GOBOTTOM() {
    Routine routine("X_GOBOTTOM");
    FSEEK(edited_handle(), 0, FS_END);
    set_current_row(last_row());
    return {};
}

std::int64_t X_POSITION(std::int64_t n) {
    Routine routine("X_POSITION");
    const int handle = edited_handle();
    const std::int64_t recno = current_row();
    const std::int64_t final_row = last_row();
    std::int64_t v_recno = n > furthest_row - recno ? furthest_row : recno + n;
    if (v_recno < 0) v_recno = 0;
    // The 1-based number of the row the seek reached; a seek past the end is harmless, nothing is read there.
    // Whole numbers all through: a row number is exact at every size a file can have.
    std::int64_t v_pos = FSEEK(handle, bytes_per_row * v_recno, FS_SET);
    v_pos = v_pos / bytes_per_row + 1;
    std::int64_t new_row = v_recno;
    if (v_pos > final_row) {
        FSEEK(handle, bytes_per_row * final_row, FS_SET);
        new_row = final_row;
    }
    const std::int64_t v_moved = new_row - recno;
    set_current_row(new_row);
    return v_moved;
}

std::string POSITION() { return DEC2HEX(Value(current_row())); }

std::string V_CPO16() {
    Routine routine("V_CPO16");
    const int handle = edited_handle();
    FSEEK(handle, -bytes_per_row, FS_RELATIVE);
    Value v_str = Value::text(SPACE(bytes_per_row));
    FREAD(handle, Argument::by_reference(v_str), bytes_per_row);
    FSEEK(handle, -bytes_per_row, FS_RELATIVE);
    return v_str.take_text();
}

std::string offset_cell(int digits) { return PADL(Value(POSITION()), digits - 1, '0') + "0"; }

std::string byte_cell() {
    const int handle = edited_handle();
    const std::int64_t before = FSEEK(handle, 0, FS_RELATIVE);
    const Value byte = call_extension(BYTEREAD, {Argument(Value(handle))});
    if (FSEEK(handle, 0, FS_RELATIVE) == before) {
        // The read delivered nothing (the file was shortened since start-up, or a read error): BYTEREAD
        // gives its buffer's old byte, which is not the file's. Shown blank; the position still steps over
        // it, so that the character column finds the row's start.
        FSEEK(handle, 1, FS_RELATIVE);
        return "  ";
    }
    // A byte's digits, one or two, filled to two with a zero as PADL fills them.
    std::string digits = DEC2HEX(byte);
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
    return digits;
}

} // namespace zarviko
