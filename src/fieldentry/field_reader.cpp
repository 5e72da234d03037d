/*
 * Reads one entry field from its when block to its valid block. GETREADER takes keys from GETINKEY
 * and hands them to GETAPPLYKE until something gives the field an exit state; GETPOSTVAL then
 * accepts the exit or sends the loop back for more keys. The exit state left on the field is what
 * the read loop uses to pick the next one. Blocks and key traps can end the read through the
 * shared kill flag, which is looked at after they return.
 */
#include "fieldentry/field_reader.hpp"

#include "fieldentry/key_wait.hpp"
#include "fieldentry/layer_private.hpp"
#include "fieldentry/read_state.hpp"
#include "runtime/get/transform.hpp"
#include "runtime/key_codes.hpp"
#include "runtime/keyboard.hpp"
#include "runtime/memvars.hpp"
#include "runtime/nation_messages.hpp"
#include "runtime/screen_output.hpp"
#include "runtime/settings.hpp"
#include "runtime/text_ops.hpp"

#include <algorithm>
#include <compare>

namespace zarviko {

namespace layer_private {

// Message 7 stands for insert on and 8 for insert off. The cursor is put back because this runs in
// the middle of editing.
void SHOWSCOREB() {
    if (!setting_on(SET_SCOREBOARD)) return;
    Routine frame("SHOWSCOREB");
    const int row = ROW(), col = COL();
    SETPOS(0, 60);
    DISPOUT(Value(NATIONMSG(setting_on(SET_INSERT) ? 7 : 8)));
    SETPOS(row, col);
}

} // namespace layer_private

namespace {

using layer_private::as_value;
using layer_private::SHOWSCOREB;
using layer_private::state;

// Writes text on the top row at col, then puts the cursor back.
void top_row(int col, const std::string& text) {
    const int row = ROW(), at = COL();
    SETPOS(0, col);
    DISPOUT(Value(text));
    SETPOS(row, at);
}

// Shows a message on the top row until a key is pending (the key is left for the reader), then blanks it.
void show_until_key(int col, const std::string& text) {
    top_row(col, text);
    wait_for_key();
    top_row(col, SPACE(LEN(Value(text))));
}

void DATEMSG() {
    if (!setting_on(SET_SCOREBOARD)) return;
    Routine frame("DATEMSG");
    show_until_key(60, NATIONMSG(9));
}

// A validation block's answer: only a logical false refuses.
bool allows(const Value& answer) { return !answer.is_logical() || answer.logical(); }

bool kill_flag() { return state().KILL_FLAG.logical(); }

// a against b when both are of one kind that has an order; nothing otherwise.
std::optional<std::partial_ordering> compare(const Value& a, const Value& b) {
    // Values of different kinds have no order, so RANGECHECK refuses them instead of converting.
    if (a.type() != b.type()) return std::nullopt;
    switch (a.type()) {
    case 'N':
        return compare_numbers(a, b);
    case 'D':
        return a.date() <=> b.date();
    case 'C':
        // Bytes are compared as unsigned, so codes of 128 and above sort after ASCII whether or
        // not plain char is signed.
        return std::lexicographical_compare_three_way(
            a.text().begin(), a.text().end(), b.text().begin(), b.text().end(),
            [](char x, char y) { return static_cast<unsigned char>(x) <=> static_cast<unsigned char>(y); });
    case 'L':
        return a.logical() <=> b.logical();
    default:
        return std::nullopt;
    }
}

void set_exit(Get& field, int state) { field.ExitState(state); }

// The key map: each code's operation on the field or its exit state.
struct KeyAction {
    int key;
    void (*act)(Get&);
};
// Searched from the top by GETAPPLYKE after the key traps. Entries that set an exit state end the
// key loop in GETREADER; the others edit or move within the field and leave it running.
constexpr KeyAction key_map[] = {
    {key::up, [](Get& f) { set_exit(f, EXIT_UP); }},
    {key::shift_tab, [](Get& f) { set_exit(f, EXIT_UP); }},
    {key::down, [](Get& f) { set_exit(f, EXIT_DOWN); }},
    {key::tab, [](Get& f) { set_exit(f, EXIT_DOWN); }},
    {key::enter, [](Get& f) { set_exit(f, EXIT_ENTER); }},
    {key::page_up, [](Get& f) { set_exit(f, EXIT_FINISH); }},
    {key::page_down, [](Get& f) { set_exit(f, EXIT_FINISH); }},
    {key::ctrl_home, [](Get& f) { set_exit(f, EXIT_TOP); }},
    {key::ctrl_end, [](Get& f) { set_exit(f, EXIT_FINISH); }}, // also Ctrl+W
    {key::esc,
     [](Get& f) {
         // With the setting off, Esc is swallowed here and the field stays open.
         if (!setting_on(SET_ESCAPE)) return;
         // The edit is undone before leaving because GETPOSTVAL lets an escape through without
         // assigning or validating.
         f.Undo();
         set_exit(f, EXIT_ESCAPE);
     }},
    {key::ins,
     [](Get&) { // where no trap is bound to it
         SET(SET_INSERT, Value::logical(!setting_on(SET_INSERT)));
         SHOWSCOREB();
     }},
    {key::ctrl_u, [](Get& f) { f.Undo(); }},
    {key::home, [](Get& f) { f.Home(); }},
    {key::end, [](Get& f) { f.End(); }},
    {key::right, [](Get& f) { f.Right(); }},
    {key::left, [](Get& f) { f.Left(); }},
    {key::ctrl_right, [](Get& f) { f.WordRight(); }},
    {key::ctrl_left, [](Get& f) { f.WordLeft(); }},
    {key::backspace, [](Get& f) { f.BackSpace(); }},
    {key::del, [](Get& f) { f.Delete(); }},
    {key::ctrl_t, [](Get& f) { f.DelWordRight(); }},
    {key::ctrl_y, [](Get& f) { f.DelEnd(); }},
    {key::ctrl_backspace, [](Get& f) { f.DelWordLeft(); }},
};

void type_character(Get& field, int key) {
    const char c = static_cast<char>(static_cast<unsigned char>(key));
    // In a numeric field either separator jumps to the decimal position instead of being typed.
    if (field.Type() == 'N' && (c == '.' || c == ',')) {
        field.ToDecPos();
        return;
    }
    if (setting_on(SET_INSERT))
        field.Insert(c);
    else
        field.Overstrike(c);
    // Checked after the character went in: when it used up the last position, the bell may sound,
    // and without the confirm setting the field is left as if Enter had been pressed.
    if (field.TypeOut()) {
        if (setting_on(SET_BELL)) QQOUT(Value(CHR(7)));
        if (!setting_on(SET_CONFIRM)) field.ExitState(EXIT_ENTER);
    }
}

} // namespace

void GETREADER(Get& field) {
    Routine frame("GETREADER");
    // A refused field never gets the focus; its exit state tells SETTLE whether to pass over it or
    // end the read.
    if (!GETPREVALI(field)) return;
    field.SetFocus();
    bool refused = false;
    while (field.ExitState() == EXIT_NONE) {
        if (field.TypeOut()) {
            // A field with no position to type into is left at once, but once its valid block has
            // refused, a key is read before it is offered again: otherwise it would be offered for ever
            // without a key, and Esc could never leave it.
            if (refused) GETAPPLYKE(field, GETINKEY());
            // The key just applied may already have chosen an exit, such as Esc, which must not be
            // overwritten.
            if (field.ExitState() == EXIT_NONE) field.ExitState(EXIT_ENTER);
        }
        while (field.ExitState() == EXIT_NONE) GETAPPLYKE(field, GETINKEY());
        refused = !GETPOSTVAL(field);
        // Clearing the exit state is what makes the outer loop go round again after a refusal.
        if (refused) field.ExitState(EXIT_NONE);
    }
    field.KillFocus();
}

void GETAPPLYKE(Get& field, int key) {
    Routine frame("GETAPPLYKE");
    // Traps come before the key map, so the INS_CUR binding made by READMODAL replaces the map's
    // own Ins action.
    if (const Value trap = SETKEY(key); trap.is_block()) {
        GETDOSETKE(trap, field);
        return;
    }
    for (const KeyAction& action : key_map)
        if (action.key == key) return action.act(field);
    // Other codes that are neither trapped nor mapped are ignored.
    if (key >= 32 && key <= 255) type_character(field, key);
}

bool GETPREVALI(Get& field) {
    Routine frame("GETPREVALI");
    bool ok = true;
    if (!field.PreBlock().is_nil()) {
        const Value kept = state().UPDATED_FLAG;
        ok = allows(field.PreBlock().eval({as_value(field)}));
        // The block may have changed the variable or drawn over the screen, so the field is shown
        // again.
        field.Display();
        SHOWSCOREB();
        state().UPDATED_FLAG = kept;
    }
    // The kill flag outranks the block's answer: even an allowed field is left as an escape.
    if (kill_flag()) {
        ok = false;
        field.ExitState(EXIT_ESCAPE);
    } else {
        // SETTLE stores the direction of travel in the exit state before entry. It has to become
        // EXIT_NONE here, or GETREADER's loop would end before reading a key.
        field.ExitState(ok ? EXIT_NONE : EXIT_REFUSED);
    }
    return ok;
}

// The order matters: an escape skips all checks, a bad date is caught before it can be assigned,
// and the assignment comes before the valid block so that the block sees the new value in the
// variable.
bool GETPOSTVAL(Get& field) {
    Routine frame("GETPOSTVAL");
    if (field.ExitState() == EXIT_ESCAPE) return true;
    if (field.BadDate()) {
        field.Home();
        DATEMSG();
        // The date message blanked the top row from column 60, where the insert indicator stands,
        // so it is drawn again.
        SHOWSCOREB();
        return false;
    }
    if (field.Changed()) {
        field.Assign();
        state().UPDATED_FLAG = Value::logical(true);
    }
    field.Reset();
    bool ok = true;
    if (!field.PostBlock().is_nil()) {
        // Taken after the assignment above, so an update made by this field survives while changes
        // made inside the block are dropped.
        const Value kept = state().UPDATED_FLAG;
        SETPOS(field.Row(), column_after(field.Col(), field.Buffer().size()));
        ok = allows(field.PostBlock().eval({as_value(field)}));
        SETPOS(field.Row(), field.Col());
        SHOWSCOREB();
        // Picks up a value the valid block may have put into the variable.
        field.UpdateBuffer();
        state().UPDATED_FLAG = kept;
        if (kill_flag()) {
            field.ExitState(EXIT_ESCAPE);
            // A kill overrides a refusal; otherwise GETREADER would clear the escape and go on
            // reading.
            ok = true;
        }
    }
    return ok;
}

void GETDOSETKE(const Value& block, Get& field) {
    Routine frame("GETDOSETKE");
    // The trap's routine may read the variable, so a pending edit is stored first, without the
    // date check or the valid block.
    if (field.Changed()) {
        field.Assign();
        state().UPDATED_FLAG = Value::logical(true);
    }
    const Value kept = state().UPDATED_FLAG;
    block.eval({state().CALLER_NAME, state().CALLER_LINE, Value(READVAR())});
    SHOWSCOREB();
    field.UpdateBuffer();
    state().UPDATED_FLAG = kept;
    if (kill_flag()) field.ExitState(EXIT_ESCAPE);
}

bool RANGECHECK(Get& field, const Value&, const Value& low, const Value& high) {
    Routine frame("RANGECHECK");
    if (!field.Changed()) return true;
    const Value v = field.VarGet();
    const auto above = compare(v, low), below = compare(v, high);
    // Both ends are included: with low 1 and high 10, the values 1 and 10 pass and 11 fails. A
    // missing order on either side counts as out of range.
    if (above && below && *above >= 0 && *below <= 0) return true;
    // With the scoreboard off the refusal is silent.
    if (setting_on(SET_SCOREBOARD)) {
        std::string text =
            NATIONMSG(10) + LTRIM(TRANSFORM(low, "")) + NATIONMSG(11) + LTRIM(TRANSFORM(high, ""));
        if (static_cast<int>(text.size()) > MAXCOL()) text.resize(static_cast<std::size_t>(MAXCOL()));
        // Starts at column 60 unless the text needs more room: with MAXCOL() 79, a text of 30
        // characters starts at 49 and ends at 78.
        show_until_key(std::min(60, MAXCOL() - static_cast<int>(text.size())), text);
    }
    return false;
}

} // namespace zarviko
