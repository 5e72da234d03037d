#include "editor/row_model.hpp"

#include "convert/base_conversion.hpp"
#include "extension/byte_primitives.hpp"
#include "extension/extend.hpp"
#include "extension/handle_reader.hpp"
#include "runtime/files.hpp"
#include "runtime/memvars.hpp"
#include "runtime/text_ops.hpp"

#include <algorithm>
#include <limits>

namespace zarviko {

namespace {

// The names of the routines a row fill calls, made once.
const RoutineName x_gotop_name("X_GOTOP");
const RoutineName x_gobottom_name("X_GOBOTTOM");
const RoutineName x_position_name("X_POSITION");
const RoutineName v_cpo16_name("V_CPO16");

// Read for every cell of every row: each is found once and kept until a variable is made or dropped.
NamedVariable handle_variable("HANDLE");
NamedVariable recno_variable("RECNO");
NamedVariable final_variable("FINAL");

inline std::int64_t number_of(NamedVariable& variable) {
    const Value* v = variable.find();
    return v && v->is_number() ? v->integer() : 0;
}

void set_current_row(std::int64_t row) {
    if (Value* recno = recno_variable.find())
        *recno = Value(row);
    else
        assign_variable("RECNO", Value(row));
}

// The furthest row whose start is still an offset the file services can express.
constexpr std::int64_t furthest_row = std::numeric_limits<std::int64_t>::max() / bytes_per_row;

} // namespace

int edited_handle() { return static_cast<int>(number_of(handle_variable)); }
std::int64_t current_row() { return number_of(recno_variable); }
std::int64_t last_row() { return number_of(final_variable); }

Value X_GOTOP() {
    Routine routine(x_gotop_name);
    FSEEK(edited_handle(), 0, FS_SET);
    set_current_row(0);
    return {};
}

Value X_GOBOTTOM() {
    Routine routine(x_gobottom_name);
    FSEEK(edited_handle(), 0, FS_END);
    set_current_row(last_row());
    return {};
}

std::int64_t X_POSITION(std::int64_t n) {
    Routine routine(x_position_name);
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
    Routine routine(v_cpo16_name);
    const int handle = edited_handle();
    FSEEK(handle, -bytes_per_row, FS_RELATIVE);
    Value v_str = Value::text(SPACE(bytes_per_row));
    FREAD(handle, Argument::by_reference(v_str), bytes_per_row);
    FSEEK(handle, -bytes_per_row, FS_RELATIVE);
    return v_str.take_text();
}

std::string offset_cell(int digits) {
    // PADL(POSITION(), digits - 1, "0") + "0", written once into a text of its final length: the position's
    // digits filled on the left with zeros, or cut to their first digits - 1, then one zero.
    const std::string position = POSITION();
    const std::size_t width = digits > 1 ? static_cast<std::size_t>(digits) : 1;
    std::string cell(width, '0');
    const std::size_t shown = std::min(position.size(), width - 1);
    std::copy_n(position.begin(), shown, cell.begin() + static_cast<std::ptrdiff_t>(width - 1 - shown));
    return cell;
}

namespace {

// A byte's digits, one or two, filled to two with a zero as PADL fills them; made in the cell's text at its
// length of two, which is then written in place.
[[gnu::always_inline]] inline Value two_digits(const Value& byte) {
    const std::string digits = DEC2HEX(byte);
    char cell[2] = {'0', '0'};
    if (digits.size() >= 2) {
        cell[0] = digits[0];
        cell[1] = digits[1];
    } else if (!digits.empty()) {
        cell[1] = digits[0];
    }
    return Value(std::string_view(cell, 2));
}

// The read delivered nothing (the file was shortened since start-up, or a read error): BYTEREAD gives its
// buffer's old byte, which is not the file's. Shown blank; the position still steps over it, so that the
// character column finds the row's start.
[[gnu::noinline]] Value blank_cell(int handle) {
    FSEEK(handle, 1, FS_RELATIVE);
    return Value("  ");
}

// byte_cell as the cell's value, inline where the grid's block calls it.
[[gnu::always_inline]] inline Value byte_cell_value() {
    const int handle = edited_handle();
    const std::uint64_t before = bytes_delivered();
    const Value byte = call_extension(BYTEREAD, {Argument::number(handle)});
    if (bytes_delivered() == before) [[unlikely]]
        return blank_cell(handle);
    return two_digits(byte);
}

} // namespace

std::string byte_cell() { return byte_cell_value().take_text(); }

Value go_top_block() {
    return Value::block([](std::span<const Value>) { return X_GOTOP(); });
}

Value go_bottom_block() {
    return Value::block([](std::span<const Value>) { return X_GOBOTTOM(); });
}

Value skip_block() {
    return Value::block(
        [](std::span<const Value> args) { return Value(X_POSITION(args.empty() ? 0 : args[0].integer())); });
}

Value offset_block(int digits) {
    return Value::block([digits](std::span<const Value>) { return Value(offset_cell(digits)); });
}

Value byte_block() {
    return Value::block([](std::span<const Value>) { return byte_cell_value(); });
}

Value characters_block() {
    return Value::block([](std::span<const Value>) { return Value(V_CPO16()); });
}

} // namespace zarviko
