#pragma once
// The entry field: one value edited on the screen through a picture, driven by messages. Its attributes
// are read by their name and assigned by the overload of the same name; the messages are member
// functions of the same names.
//
// Without the focus the field shows its variable's value, formatted by the picture, in the fifth colour
// pair. SetFocus loads the edit buffer from the variable and shows it in the enhanced pair with the screen
// cursor on the field's cursor position; every message that changes the buffer or the cursor shows the
// field again. The variable is written only by Assign.
//
// Texts, numbers, dates and logicals can be edited; a field over any other value has no position to type
// into (TypeOut is true as soon as it has the focus). A number is typed from the left; the first
// character typed on the first position, before anything else was done, clears the field, as does any
// first character under the @K function. Dates are edited as MM/DD/YY; a changed two-digit year keeps the
// century of the date at focus.

#include "runtime/value.hpp"

#include "runtime/get/picture.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zarviko {

class Get : public Object, public std::enable_shared_from_this<Get> {
public:
    // A field at (row, col). `block` reads the variable when called with no argument and writes it when
    // called with one; `pre_block` (when) and `post_block` (valid) are NIL or code blocks.
    Get(int row, int col, Value block, std::string name, std::string picture, Value post_block,
        Value pre_block);
    std::string_view class_name() const override { return "GET"; }

    // --- attributes
    int Row() const { return m_row; }
    void Row(int row) { m_row = row; }
    int Col() const { return m_col; }
    void Col(int col) { m_col = col; }
    const std::string& Name() const { return m_name; }
    void Name(std::string name) { m_name = std::move(name); }
    // NIL, or an array of the subscripts of the array element the field edits.
    const Value& Subscript() const;
    void Subscript(Value subscript);
    const Value& Block() const { return m_block; }
    void Block(Value block) { m_block = std::move(block); }
    const std::string& Picture() const { return m_picture; }
    void Picture(std::string picture);
    const Value& PreBlock() const { return m_pre_block; }
    void PreBlock(Value block) { m_pre_block = std::move(block); }
    const Value& PostBlock() const { return m_post_block; }
    void PostBlock(Value block) { m_post_block = std::move(block); }
    // NIL, or a block that reads the field in place of the standard reader.
    const Value& Reader() const { return m_reader; }
    void Reader(Value block) { m_reader = std::move(block); }
    const Value& Cargo() const { return m_cargo; }
    void Cargo(Value cargo) { m_cargo = std::move(cargo); }
    // How the field was left; the field only keeps it.
    int ExitState() const { return m_exit_state; }
    void ExitState(int state) { m_exit_state = state; }

    // --- state
    bool HasFocus() const { return m_has_focus; }
    // The edit text while the field has the focus; the text last shown otherwise.
    const std::string& Buffer() const { return m_buffer; }
    // The type letter of the value: of the value at focus while the field has it, else of the variable's.
    char Type() const;
    // The cursor's position in the buffer, from 1; one past the end when no position is left.
    int Pos() const { return m_pos + 1; }
    // The buffer was edited since the field got the focus.
    bool Changed() const { return m_changed; }
    // No position is left at the cursor to type into.
    bool TypeOut() const;
    // A date field holds something that is no real date.
    bool BadDate() const;
    // The position of the decimal point of a number's template, from 1; 0 without one.
    int DecPos() const { return m_layout.decimal + 1; }
    // The value the buffer stands for now (while the field has the focus), else the variable's value.
    Value UnTransform() const;

    // --- the variable
    Value VarGet() const;
    void VarPut(const Value& value);

    // --- messages
    void SetFocus();  // buffer from the variable, cursor on the first position
    void KillFocus(); // shown without the focus again, from the variable
    void Display();
    void Assign(); // the buffer into the variable (only while the field has the focus)
    void Undo();   // the buffer back to the value at focus; nothing is assigned
    // Buffer from the variable, cursor on the first position. Changed stays as it was, so that a valid
    // block run after an assignment still sees that the entry was changed.
    void Reset();
    void UpdateBuffer(); // buffer from the variable, cursor kept

    // Put the character at the cursor, shifting the rest of its section right or replacing, and move on;
    // a character the picture refuses there changes nothing.
    void Insert(char c);
    void Overstrike(char c);

    void Home();
    void End(); // behind the last character typed, or on the last position
    void Left();
    void Right();
    void WordLeft();
    void WordRight();
    // Numbers: the whole part typed so far is right-justified and the cursor goes to the first decimal
    // place; nothing happens in a number without decimals or in other fields.
    void ToDecPos();

    void BackSpace();
    void Delete();
    void DelEnd();
    void DelWordLeft();
    void DelWordRight();

private:
    struct Binding;
    void load(const Value& value, bool cursor_home);
    void put(char c, bool insert);
    void move_to(int index);
    void delete_range(int from, int count);
    void edited();
    bool blank(int index) const { return m_buffer[static_cast<std::size_t>(index)] == ' '; }

    int m_row;
    int m_col;
    std::string m_name;
    std::shared_ptr<Binding> m_binding; // the variable by name, when the field was made without a block
    Value m_block;
    std::string m_picture;
    picture::Picture m_parsed;
    Value m_pre_block;
    Value m_post_block;
    Value m_reader;
    Value m_cargo;
    Value m_subscript;
    int m_exit_state = 0;

    bool m_has_focus = false;
    Value m_original; // the value at focus
    picture::Layout m_layout;
    std::string m_buffer;
    int m_pos = 0; // index into the buffer; the buffer's size when no position is left
    bool m_changed = false;
    bool m_clear = false; // the next character typed clears the field first
    int m_shown = 0;      // how many cells the field covered when it was last shown
};

namespace internal {
// A field at the cursor position. With a NIL block it reads and writes the variable of that name that
// is visible when it is used (and the element of it that Subscript names). The picture, valid and when
// arguments may be NIL.
Value GET(const Value& block, std::string_view name, const Value& picture = {}, const Value& valid = {},
          const Value& when = {});
} // namespace internal

// The name of the variable being read: with a text argument it is replaced; the old name is returned.
// It starts as the empty text.
std::string READVAR(std::optional<Value> name = std::nullopt);

} // namespace zarviko
