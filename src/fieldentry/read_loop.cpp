#include "fieldentry/read_loop.hpp"

#include "fieldentry/field_reader.hpp"
#include "fieldentry/key_wait.hpp"
#include "fieldentry/layer_private.hpp"
#include "fieldentry/read_state.hpp"
#include "runtime/get/transform.hpp"
#include "runtime/key_codes.hpp"
#include "runtime/keyboard.hpp"
#include "runtime/memvars.hpp"
#include "runtime/screen_output.hpp"
#include "runtime/terminal/terminal.hpp"
#include "runtime/text_ops.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

namespace zarviko {

namespace {

using namespace layer_private;

int count_of(const Value& fields) { return fields.is_array() ? static_cast<int>(fields.array().size()) : 0; }

// The entry field at a position of the list, from 1; nullptr when there is none there.
std::shared_ptr<Get> field_at(const Value& fields, int position) {
    if (position < 1 || position > count_of(fields)) return nullptr;
    return fields.array()[static_cast<std::size_t>(position - 1)].as<Get>();
}

bool flag(const Value& v) { return v.logical(); }

// The first field in list order whose span on the screen holds the cell of the last click; 0 when none.
int clicked_field(const Value& fields) {
    const Value& row = state().CLICK_ROW;
    const Value& col = state().CLICK_COL;
    for (int i = 1; i <= count_of(fields); ++i) {
        const auto field = field_at(fields, i);
        if (!field) continue;
        const auto width = LEN(Value(TRANSFORM(field->Block().eval({}), field->Picture())));
        if (field->Row() == row.number() && col.number() >= field->Col() &&
            col.number() <= static_cast<double>(field->Col() + width - 1))
            return i;
    }
    return 0;
}

int SETTLE(const Value& fields, int position) {
    Routine frame("SETTLE");
    State& s = state();
    const int count = count_of(fields);
    int e = EXIT_DOWN;
    if (position != 0) {
        // Anything in the list that is no entry field is passed over like a field that refused entry.
        const auto field = field_at(fields, position);
        e = field ? field->ExitState() : EXIT_REFUSED;
    }
    if (e == EXIT_ESCAPE || e == EXIT_FINISH) return 0;
    if (e != EXIT_REFUSED) {
        s.LAST_POS = Value(position);
        s.BOUNCED_TOP = s.BOUNCED_BOTTOM = Value::logical(false);
    } else {
        e = static_cast<int>(s.LAST_EXIT.number());
    }

    int next = position;
    switch (e) {
    case EXIT_UP:
        next = position - 1;
        break;
    case EXIT_DOWN:
        next = position + 1;
        break;
    case EXIT_TOP:
        next = 1;
        s.BOUNCED_TOP = Value::logical(true);
        e = EXIT_DOWN;
        break;
    case EXIT_BOTTOM:
        next = count;
        s.BOUNCED_BOTTOM = Value::logical(true);
        e = EXIT_UP;
        break;
    case EXIT_ENTER:
        if (!flag(s.CLICK_FLAG))
            next = position + 1;
        else if (const int clicked = clicked_field(fields))
            next = clicked;
        break;
    default:
        break;
    }

    const int last_pos = static_cast<int>(s.LAST_POS.number());
    if (next <= 0) {
        if (!flag(READEXIT()) && !flag(s.BOUNCED_BOTTOM)) {
            s.BOUNCED_TOP = Value::logical(true);
            next = last_pos;
            e = EXIT_DOWN;
        } else {
            next = 0;
        }
    } else if (next > count) {
        if (!flag(READEXIT()) && e != EXIT_ENTER && !flag(s.BOUNCED_TOP)) {
            s.BOUNCED_BOTTOM = Value::logical(true);
            next = last_pos;
            e = EXIT_UP;
        } else {
            next = 0;
        }
    }
    s.LAST_EXIT = Value(e);
    if (next != 0)
        if (const auto field = field_at(fields, next)) field->ExitState(e);
    return next;
}

void POSTACTIVE(Get& field) {
    Routine frame("POSTACTIVE");
    GETACTIVE(as_value(field));
    READVAR(Value(GETREADVAR(field)));
    SHOWSCOREB();
}

} // namespace

Value READMODAL(std::optional<Value> fields, std::optional<Value> position, int call_line) {
    Routine frame("READMODAL", call_line);
    State& s = state();
    const int kept_shape = SETCURSOR();
    SETCURSOR(flag(READINSERT()) ? cursor_underline : cursor_block);
    const Value kept_ins = SETKEY(key::ins, Value::block([](std::span<const Value>) {
                                      INS_CUR();
                                      return Value();
                                  }));
    if (s.FORMAT_BLOCK.is_block()) s.FORMAT_BLOCK.eval({});

    const Value list = fields ? *fields : Value();
    if (count_of(list) == 0) {
        SETCURSOR(kept_shape);
        SETKEY(key::ins, kept_ins);
        SETPOS(MAXROW() - 1, 0);
        return Value::logical(false);
    }

    const Value saved = CLEARGETSY();
    s.CALLER_NAME = Value(PROCNAME(1));
    s.CALLER_LINE = Value(PROCLINE(1));

    int at = 0;
    if (position && position->is_number() && position->number() >= 1) {
        at = static_cast<int>(std::min<double>(INT(position->number()), count_of(list)));
        // A start is a move down: a field there that refuses entry, or an element that is no field, is
        // passed over downward like any refusal, rather than offered again and again with no direction.
        s.LAST_EXIT = Value(EXIT_DOWN);
    } else {
        at = SETTLE(list, 0);
    }

    while (at != 0) {
        if (const auto field = field_at(list, at)) {
            POSTACTIVE(*field);
            if (field->Reader().is_block()) {
                // A read the reader starts of its own ends by leaving its result in the updated flag;
                // that must not take back what this read assigned before. What the reader assigns,
                // by itself or through such a read, counts as this field's entry.
                const Value updated = s.UPDATED_FLAG;
                field->Reader().eval({Value::object(field)});
                if (updated.is_logical() && updated.logical()) s.UPDATED_FLAG = updated;
            } else {
                GETREADER(*field);
            }
        }
        at = SETTLE(list, at);
    }

    RESTOREGET(saved);
    SETCURSOR(kept_shape);
    SETPOS(MAXROW() - 1, 0);
    SETKEY(key::ins, kept_ins);
    return s.UPDATED_FLAG;
}

} // namespace zarviko
