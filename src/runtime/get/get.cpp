/*
 * Edits one value in place on the screen, cell by cell, under the rules of a picture. SetFocus
 * reads the value through the field's block, load turns it into a text buffer and a layout, the
 * typing, deleting and moving methods work on that buffer and a cursor index, and Display paints
 * it. The variable changes when Assign parses the buffer and hands the result to VarPut. Without
 * focus the buffer is made anew from the variable at each Display, so the editing methods do
 * nothing until SetFocus has run.
 */
#include "runtime/get/get.hpp"

#include "runtime/colour.hpp"
#include "runtime/console.hpp"
#include "runtime/memvars.hpp"
#include "runtime/runtime_reset.hpp"
#include "runtime/screen_output.hpp"

#include <algorithm>
#include <vector>

namespace zarviko {

namespace {

std::string& read_variable_name() {
    static std::string name;
    return name;
}

void reset_get_state() { read_variable_name().clear(); }

// The comma expression registers the reset while this file's statics are initialised; the true
// only gives the constant a value.
[[maybe_unused]] const bool registered = (register_reset(&reset_get_state), true);

// The element of `variable` that the subscripts name; nullptr when one of them does not lead to one.
Value* element(Value& variable, const Value& subscript) {
    Value* at = &variable;
    if (!subscript.is_array()) return at;
    for (const Value& s : subscript.array()) {
        if (!at->is_array() || !s.is_number()) return nullptr;
        const std::int64_t index = s.integer();
        Array& elements = at->array();
        // Subscripts count from 1: with three elements 1 to 3 pass, 0 and 4 give nullptr. The test
        // must precede the cast below, which would turn 0 - 1 into a huge index.
        if (index < 1 || index > static_cast<std::int64_t>(elements.size())) return nullptr;
        at = &elements[static_cast<std::size_t>(index - 1)];
    }
    return at;
}

} // namespace

// The variable a field made without a block reads and writes: looked up by name each time it is used.
struct Get::Binding {
    std::string name;
    Value subscript;

    Value get() const {
        Value* variable = find_variable(name);
        if (!variable) return {};
        const Value* at = element(*variable, subscript);
        return at ? *at : Value();
    }
    // With subscripts only an element that exists is written; a missing variable or an index out
    // of range drops the value. Without them the whole variable is assigned by name.
    void put(const Value& v) const {
        if (subscript.is_array() && !subscript.array().empty()) {
            if (Value* variable = find_variable(name))
                if (Value* at = element(*variable, subscript)) *at = v;
            return;
        }
        assign_variable(name, v);
    }
};

// m_parsed is made from m_picture, so the class must declare m_picture first: members are
// initialised in the order of declaration.
Get::Get(int row, int col, Value block, std::string name, std::string picture, Value post_block,
         Value pre_block)
    : m_row(row), m_col(col), m_name(std::move(name)), m_block(std::move(block)),
      m_picture(std::move(picture)), m_parsed(picture::parse(m_picture)), m_pre_block(std::move(pre_block)),
      m_post_block(std::move(post_block)) {
    // The block captures the shared binding, not this, so it stays valid whatever happens to the
    // Get, and a subscript set later reaches it through the same binding. Called without arguments
    // it reads, with one it writes.
    if (m_block.is_nil()) {
        m_binding = std::make_shared<Binding>(Binding{m_name, {}});
        m_block = Value::block([binding = m_binding](std::span<const Value> args) -> Value {
            if (args.empty()) return binding->get();
            binding->put(args[0]);
            return args[0];
        });
    }
}

const Value& Get::Subscript() const { return m_subscript; }

void Get::Subscript(Value subscript) {
    m_subscript = std::move(subscript);
    if (m_binding) m_binding->subscript = m_subscript;
}

// The layout and buffer are not rebuilt here: a field with focus keeps the old ones until the next
// load.
void Get::Picture(std::string picture) {
    m_picture = std::move(picture);
    m_parsed = picture::parse(m_picture);
}

char Get::Type() const { return m_has_focus ? m_layout.type : VarGet().type(); }

// A position equal to the buffer's size is the place behind the last cell, where put leaves the
// cursor when no editable cell follows.
bool Get::TypeOut() const {
    return m_has_focus && (!m_layout.has_editable() || m_pos >= static_cast<int>(m_buffer.size()));
}

bool Get::BadDate() const { return m_has_focus && picture::bad_date(m_buffer, m_layout, m_original); }

Value Get::UnTransform() const {
    if (!m_has_focus) return VarGet();
    if (auto v = picture::unformat(m_buffer, m_layout, m_parsed, m_original)) return *v;
    return Value(Date{});
}

Value Get::VarGet() const { return m_block.eval({}); }

void Get::VarPut(const Value& value) { m_block.eval({value}); }

// The layout comes first, since format works from it. With cursor_home the cursor goes to the
// first editable cell, and m_clear is set for a K picture or a number, so that the first character
// typed replaces the old value. Otherwise the cursor stays as near its old place as the new layout
// allows, and m_clear is left alone.
void Get::load(const Value& value, bool cursor_home) {
    m_layout = picture::layout(value, m_parsed);
    m_buffer = picture::format(value, m_layout, m_parsed, true);
    const int size = static_cast<int>(m_buffer.size());
    if (cursor_home) {
        m_pos = m_layout.has_editable() ? m_layout.first : size;
        m_clear = m_parsed.has('K') || m_layout.type == 'N';
    } else if (m_pos < size) {
        const int next = m_layout.next_editable(m_pos);
        m_pos = next >= 0 ? next : size;
    } else {
        m_pos = size;
    }
}

void Get::SetFocus() {
    m_has_focus = true;
    m_original = VarGet();
    load(m_original, true);
    m_changed = false;
    Display();
}

// Nothing is assigned here: Display formats the variable again, so edits not yet passed to Assign
// are lost.
void Get::KillFocus() {
    m_has_focus = false;
    m_clear = false;
    Display();
}

void Get::Display() {
    console().use_screen();
    if (!m_has_focus) {
        const Value v = VarGet();
        m_buffer = picture::format(v, picture::layout(v, m_parsed), m_parsed, false);
    }
    // A shorter text than last time also blanks the cells the field covered then.
    std::string text = m_buffer;
    if (m_shown > static_cast<int>(text.size())) text.resize(static_cast<std::size_t>(m_shown), ' ');
    // Taken from m_buffer, not from the padded text: after widths of 10 and then 7, three blanks
    // are written once and not again.
    m_shown = static_cast<int>(m_buffer.size());
    console().screen().write(m_row, m_col, text, colour(m_has_focus ? colour_enhanced : colour_unselected));
    if (m_has_focus) SETPOS(m_row, column_after(m_col, static_cast<std::size_t>(m_pos)));
}

void Get::Assign() {
    if (!m_has_focus) return;
    // A date buffer that names no date is never written: the variable keeps its value.
    if (auto v = picture::unformat(m_buffer, m_layout, m_parsed, m_original)) VarPut(*v);
}

// Goes back to the value SetFocus read, in the buffer alone: the variable keeps what an Assign has
// written since. Reset reads the variable instead and leaves m_changed as it is.
void Get::Undo() {
    if (!m_has_focus) return;
    load(m_original, true);
    m_changed = false;
    Display();
}

void Get::Reset() {
    if (!m_has_focus) return;
    load(VarGet(), true);
    Display();
}

void Get::UpdateBuffer() {
    if (m_has_focus) load(VarGet(), false);
    Display();
}

void Get::edited() {
    m_changed = true;
    m_clear = false;
}

void Get::put(char c, bool insert) {
    const int size = static_cast<int>(m_buffer.size());
    if (!m_has_focus || m_pos >= size) return;
    // Asked before anything is altered, so a refused character neither clears the field nor moves
    // the cursor.
    const auto stored = picture::accept(m_layout, m_pos, c, m_parsed);
    if (!stored) return;
    if (m_clear) {
        for (int i = 0; i < size; ++i)
            if (m_layout.editable[static_cast<std::size_t>(i)]) m_buffer[static_cast<std::size_t>(i)] = ' ';
    }
    // Inserting shifts the editable cells of the cursor's section only, stepping over fixed
    // characters; the last one falls out. X inserted at index 1 of ABCDE gives AXBCD.
    if (insert) {
        const int high = m_layout.section(m_pos).second;
        std::vector<int> at;
        for (int i = m_pos; i <= high; ++i)
            if (m_layout.editable[static_cast<std::size_t>(i)]) at.push_back(i);
        // Runs from the back so that each cell is read before it is overwritten, and stops at j =
        // 1: cell 0 is the cursor's own, filled below.
        for (std::size_t j = at.size(); j-- > 1;)
            m_buffer[static_cast<std::size_t>(at[j])] = m_buffer[static_cast<std::size_t>(at[j - 1])];
    }
    m_buffer[static_cast<std::size_t>(m_pos)] = *stored;
    edited();
    const int next = m_layout.next_editable(m_pos + 1);
    m_pos = next >= 0 ? next : size;
    Display();
}

void Get::Insert(char c) { put(c, true); }

void Get::Overstrike(char c) { put(c, false); }

// Moving the cursor before typing also cancels m_clear, so the old value is then edited rather
// than replaced.
void Get::move_to(int index) {
    if (!m_has_focus) return;
    m_pos = index;
    m_clear = false;
    Display();
}

void Get::Home() { move_to(m_layout.has_editable() ? m_layout.first : static_cast<int>(m_buffer.size())); }

// Stops behind the last cell that is not blank: index 2 for AB followed by blanks, the last
// editable cell when the field is full, the first when it is empty.
void Get::End() {
    if (!m_layout.has_editable()) return move_to(static_cast<int>(m_buffer.size()));
    int last_typed = -1;
    for (int i = m_layout.first; i <= m_layout.last; ++i)
        if (m_layout.editable[static_cast<std::size_t>(i)] && !blank(i)) last_typed = i;
    if (last_typed < 0) return move_to(m_layout.first);
    const int behind = m_layout.next_editable(last_typed + 1);
    move_to(behind >= 0 ? behind : m_layout.last);
}

void Get::Left() {
    if (!m_layout.has_editable()) return move_to(m_pos);
    const int target = m_layout.prev_editable(std::min(m_pos, static_cast<int>(m_buffer.size())) - 1);
    move_to(target >= 0 ? target : m_pos);
}

void Get::Right() {
    if (m_pos >= static_cast<int>(m_buffer.size())) return move_to(m_pos);
    const int target = m_layout.next_editable(m_pos + 1);
    move_to(target >= 0 ? target : m_pos);
}

// Leaves the current word, then skips the blanks: from A in "AB CD" the first loop stops at index
// 2, the second at 3. With no further word it goes to the last editable cell.
void Get::WordRight() {
    if (!m_layout.has_editable() || m_pos >= static_cast<int>(m_buffer.size())) return move_to(m_pos);
    int i = m_pos;
    while (i >= 0 && !blank(i)) i = m_layout.next_editable(i + 1);
    while (i >= 0 && blank(i)) i = m_layout.next_editable(i + 1);
    move_to(i >= 0 ? i : m_layout.last);
}

void Get::WordLeft() {
    if (!m_layout.has_editable()) return move_to(m_pos);
    int i = m_layout.prev_editable(std::min(m_pos, static_cast<int>(m_buffer.size())) - 1);
    while (i >= 0 && blank(i)) i = m_layout.prev_editable(i - 1);
    // Walks back while the cell before is part of the same word, so the cursor ends on the word's
    // first character.
    while (i >= 0) {
        const int before = m_layout.prev_editable(i - 1);
        if (before < 0 || blank(before)) break;
        i = before;
    }
    move_to(i >= 0 ? i : m_layout.first);
}

// Pushes the characters before the decimal point up against it, dropping blanks between them: "12
// ." becomes " 12.", as does "1 2.". The cursor then goes to the first decimal.
void Get::ToDecPos() {
    if (!m_has_focus || m_layout.type != 'N' || m_layout.decimal < 0) return;
    std::vector<int> whole;
    std::string typed;
    for (int i = 0; i < m_layout.decimal; ++i) {
        if (!m_layout.editable[static_cast<std::size_t>(i)]) continue;
        whole.push_back(i);
        if (!blank(i)) typed += m_buffer[static_cast<std::size_t>(i)];
    }
    auto c = typed.rbegin();
    for (auto i = whole.rbegin(); i != whole.rend(); ++i)
        m_buffer[static_cast<std::size_t>(*i)] = c != typed.rend() ? *c++ : ' ';
    const int first_decimal = m_layout.next_editable(m_layout.decimal + 1);
    move_to(first_decimal >= 0 ? first_decimal : static_cast<int>(m_buffer.size()));
}

// The count is of editable cells, not buffer positions, and the shift ends with the section of
// `from`. Deleting 2 from index 1 of ABCDE gives ADE and two blanks. Deleting what was already
// blank does not mark the field as changed.
void Get::delete_range(int from, int count) {
    if (count <= 0) return;
    const int high = m_layout.section(from).second;
    std::vector<int> at;
    for (int i = from; i <= high; ++i)
        if (m_layout.editable[static_cast<std::size_t>(i)]) at.push_back(i);
    const std::string before = m_buffer;
    for (std::size_t j = 0; j < at.size(); ++j) {
        const std::size_t source = j + static_cast<std::size_t>(count);
        m_buffer[static_cast<std::size_t>(at[j])] =
            source < at.size() ? before[static_cast<std::size_t>(at[source])] : ' ';
    }
    if (m_buffer != before) edited();
}

void Get::BackSpace() {
    if (!m_has_focus || !m_layout.has_editable()) return;
    const int target = m_layout.prev_editable(std::min(m_pos, static_cast<int>(m_buffer.size())) - 1);
    if (target < 0) return move_to(m_pos);
    delete_range(target, 1);
    move_to(target);
}

void Get::Delete() {
    if (!m_has_focus || m_pos >= static_cast<int>(m_buffer.size())) return;
    delete_range(m_pos, 1);
    move_to(m_pos);
}

// Blanks every editable cell to the end of the buffer, across sections, where delete_range would
// stay in one.
void Get::DelEnd() {
    if (!m_has_focus || m_pos >= static_cast<int>(m_buffer.size())) return;
    const std::string before = m_buffer;
    for (int i = m_pos; i < static_cast<int>(m_buffer.size()); ++i)
        if (m_layout.editable[static_cast<std::size_t>(i)]) m_buffer[static_cast<std::size_t>(i)] = ' ';
    if (m_buffer != before) edited();
    move_to(m_pos);
}

void Get::DelWordRight() {
    if (!m_has_focus || m_pos >= static_cast<int>(m_buffer.size())) return;
    const int high = m_layout.section(m_pos).second;
    int count = 0;
    int i = m_pos;
    // Gives -1 at the section's end, which stops both loops below. In "AB CD" from index 0 they
    // count 3 cells, the word and its blank, leaving CD.
    auto next = [&](int from) {
        const int n = m_layout.next_editable(from + 1);
        return n >= 0 && n <= high ? n : -1;
    };
    while (i >= 0 && !blank(i)) ++count, i = next(i);
    while (i >= 0 && blank(i)) ++count, i = next(i);
    delete_range(m_pos, count);
    move_to(m_pos);
}

void Get::DelWordLeft() {
    if (!m_has_focus || !m_layout.has_editable()) return;
    const int from = std::min(m_pos, static_cast<int>(m_buffer.size()));
    const int start = m_layout.prev_editable(from - 1);
    if (start < 0) return move_to(m_pos);
    const int low = m_layout.section(start).first;
    auto prev = [&](int at) {
        const int p = m_layout.prev_editable(at - 1);
        return p >= low ? p : -1;
    };
    int target = start;
    int i = start;
    while (i >= 0 && blank(i)) target = i, i = prev(i);
    while (i >= 0 && !blank(i)) target = i, i = prev(i);
    int count = 0;
    // Turns the span back into a count of editable cells, as delete_range expects. With the cursor
    // on C in "AB CD", target is 0 and count 3.
    for (int k = target; k < from; ++k)
        if (m_layout.editable[static_cast<std::size_t>(k)]) ++count;
    delete_range(target, count);
    move_to(target);
}

namespace internal {

// The field takes the cursor's place at the moment of this call. The constructor takes the
// post-block before the pre-block, hence valid before when.
Value GET(const Value& block, std::string_view name, const Value& picture, const Value& valid,
          const Value& when) {
    return Value::object(
        std::make_shared<Get>(ROW(), COL(), block, std::string(name), picture.text(), valid, when));
}

} // namespace internal

// The old name is copied before it is replaced. An argument that is not text leaves the name as it
// was.
std::string READVAR(std::optional<Value> name) {
    std::string old = read_variable_name();
    if (name && name->is_text()) read_variable_name() = name->text();
    return old;
}

} // namespace zarviko
