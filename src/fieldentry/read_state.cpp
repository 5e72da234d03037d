/*
 * Holds the single State object of the field-entry layer and every route to it shown here.
 * CLEARGETSY packs the running read's state into an array and clears it, and RESTOREGET later
 * unpacks that array, so the two must be called as a pair and agree on slot order. The accessors
 * below work on the same object, while READINSERT and READEXIT go to the SET table instead.
 */
#include "fieldentry/read_state.hpp"

#include "fieldentry/layer_private.hpp"
#include "runtime/memvars.hpp"
#include "runtime/runtime_reset.hpp"
#include "runtime/settings.hpp"
#include "runtime/text_ops.hpp"

namespace zarviko {

namespace layer_private {

State& state() {
    static State s;
    return s;
}

namespace {
void reset_layer() { state() = State{}; }
// Registration happens as a side effect of initialising this constant; the comma expression makes
// it true whatever register_reset gives back.
[[maybe_unused]] const bool registered = (register_reset(&reset_layer), true);

// A value that is not an array, or is too short, reads as NIL here, so RESTOREGET never indexes
// past the end.
Value element(const Value& saved, std::size_t n) {
    return saved.is_array() && n < saved.array().size() ? saved.array()[n] : Value();
}
} // namespace

Value CLEARGETSY() {
    Routine frame("CLEARGETSY");
    State& s = state();
    Array saved(9);
    saved[0] = s.KILL_FLAG;
    saved[1] = s.BOUNCED_TOP;
    saved[2] = s.BOUNCED_BOTTOM;
    saved[3] = s.LAST_EXIT;
    saved[4] = s.LAST_POS;
    // Passing an explicit NIL fetches the active field and clears it in one call.
    saved[5] = GETACTIVE(Value());
    saved[6] = Value(READVAR(Value("")));
    saved[7] = s.CALLER_NAME;
    saved[8] = s.CALLER_LINE;
    s.KILL_FLAG = s.BOUNCED_TOP = s.BOUNCED_BOTTOM = Value::logical(false);
    s.LAST_EXIT = s.LAST_POS = Value(0);
    s.CALLER_NAME = Value("");
    s.CALLER_LINE = Value(0);
    // Cleared but not saved: after a nested read the outer one sees the flag as the nested read
    // left it, and UPDATED can still answer once a read is over.
    s.UPDATED_FLAG = Value::logical(false);
    return Value::array(std::move(saved));
}

void RESTOREGET(const Value& saved) {
    Routine frame("RESTOREGET");
    State& s = state();
    s.KILL_FLAG = element(saved, 0);
    s.BOUNCED_TOP = element(saved, 1);
    s.BOUNCED_BOTTOM = element(saved, 2);
    s.LAST_EXIT = element(saved, 3);
    s.LAST_POS = element(saved, 4);
    GETACTIVE(element(saved, 5));
    READVAR(element(saved, 6));
    s.CALLER_NAME = element(saved, 7);
    s.CALLER_LINE = element(saved, 8);
}

std::string GETREADVAR(const Get& field) {
    Routine frame("GETREADVAR");
    // Only the name is upper-cased; text subscripts keep their case. A field named aname with
    // subscripts 2 and 3 gives ANAME[2][3].
    std::string name = UPPER(field.Name());
    const Value& subscript = field.Subscript();
    if (!subscript.is_nil() && subscript.is_array())
        for (const Value& s : subscript.array()) {
            name += '[';
            name += s.is_number() ? LTRIM(STR(s.number())) : plain_text(s);
            name += ']';
        }
    return name;
}

} // namespace layer_private

using layer_private::state;

Value GETACTIVE(std::optional<Value> field) {
    Value old = state().ACTIVE_FIELD;
    if (field) state().ACTIVE_FIELD = std::move(*field);
    return old;
}

Value READKILL(std::optional<Value> flag) {
    Value old = state().KILL_FLAG;
    if (flag) state().KILL_FLAG = std::move(*flag);
    return old;
}

Value READUPDATE(std::optional<Value> flag) {
    Value old = state().UPDATED_FLAG;
    if (flag) state().UPDATED_FLAG = std::move(*flag);
    return old;
}

// CLEARGETSY neither saves nor clears the block, so it stays in force from one read to the next
// until replaced or reset.
Value READFORMAT(std::optional<Value> block) {
    Value old = state().FORMAT_BLOCK;
    if (block) state().FORMAT_BLOCK = std::move(*block);
    return old;
}

namespace internal {

void SETFORMA(const Value& block) { state().FORMAT_BLOCK = block.is_block() ? block : Value(); }

void KILLREAD() { state().KILL_FLAG = Value::logical(true); }

} // namespace internal

Value UPDATED() { return state().UPDATED_FLAG; }

namespace {
Value logical_setting(int n, const std::optional<Value>& flag) {
    Value old = SET(n);
    if (flag && flag->is_logical()) SET(n, *flag);
    return old;
}
} // namespace

Value READINSERT(std::optional<Value> flag) { return logical_setting(SET_INSERT, flag); }

Value READEXIT(std::optional<Value> flag) { return logical_setting(SET_EXIT, flag); }

} // namespace zarviko
