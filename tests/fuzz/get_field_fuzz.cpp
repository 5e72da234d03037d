// libFuzzer target: an entry field over a value of any type, under any picture, driven by any keys through
// the field reader's key map. It never crashes, its edit buffer keeps its length and the cursor stays on
// it while it has the focus, the screen shows the buffer, and a value the field assigns keeps the type the
// variable had.
//
// Input: byte 0 the value's type and the settings (insert, confirm), byte 1 the picture's length, then
// the picture (mostly picture characters), 8 bytes for the value, then one byte per key.
#include "fieldentry/field_reader.hpp"
#include "memory_console.hpp"
#include "runtime/console.hpp"
#include "runtime/get/get.hpp"
#include "runtime/get/transform.hpp"
#include "runtime/key_codes.hpp"
#include "runtime/memvars.hpp"
#include "runtime/program_end.hpp"
#include "runtime/screen_output.hpp"
#include "runtime/settings.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using namespace zarviko;

[[noreturn]] void fail(const char* why, const std::string& picture) {
    std::fprintf(stderr, "get_field_fuzz: %s (picture \"%s\")\n", why, picture.c_str());
    std::abort();
}

// Reads the input front to back; past its end every byte is 0.
struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t next() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
};

constexpr std::string_view picture_chars = "@!RKZB 9#XANLY.,/-()$*";

// The keys of the reader's key map and the character classes a user types.
constexpr int keys[] = {
    key::up,      key::shift_tab,  key::down,           key::tab,       key::enter,
    key::page_up, key::page_down,  key::ctrl_home,      key::ctrl_end,  key::esc,
    key::ins,     key::ctrl_u,     key::home,           key::end,       key::right,
    key::left,    key::ctrl_right, key::ctrl_left,      key::backspace, key::del,
    key::ctrl_t,  key::ctrl_y,     key::ctrl_backspace, key::f1,        key::function_key(5),
};

int key_of(std::uint8_t b) {
    if (b < 0x40) return keys[b % std::size(keys)];
    if (b < 0xA0) return "0123456789 .,-+aZ/TFYN?x"[b % 25]; // what numbers, dates and logicals take
    return b;                                                // any character code
}

Value value_of(std::uint8_t type, Input& in) {
    std::uint8_t raw[8];
    for (auto& b : raw) b = in.next();
    switch (type % 5) {
    case 0: {
        const std::size_t length = raw[0] % 12;
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(raw[1 + i % 7] + i);
        return Value::text(text);
    }
    case 1: {
        std::int32_t n = 0;
        std::memcpy(&n, raw, sizeof n);
        return Value(static_cast<double>(n) / (raw[4] % 2 ? 100 : 1));
    }
    case 2:
        return Value::date(
            raw[0] % 8 == 0 ? Date{} : Date::from_ymd(1900 + raw[1] % 200, 1 + raw[2] % 12, 1 + raw[3] % 31));
    case 3:
        return Value::logical(raw[0] % 2 == 0);
    default:
        return Value();
    }
}

void check(const Get& field, std::size_t length, char type, const std::string& picture) {
    if (!field.HasFocus()) fail("the field lost the focus", picture);
    if (field.Buffer().size() != length) fail("the edit buffer changed its length", picture);
    if (field.Pos() < 1 || field.Pos() > static_cast<int>(length) + 1)
        fail("the cursor left the buffer", picture);
    if (field.Type() != type) fail("the field changed its type", picture);
    // What the screen shows is the buffer, as far as the row reaches.
    const VirtualScreen& screen = console().screen();
    for (std::size_t i = 0; i < length && field.Col() + static_cast<int>(i) < 80; ++i)
        if (screen.at(field.Row(), field.Col() + static_cast<int>(i)).code !=
            static_cast<unsigned char>(field.Buffer()[i]))
            fail("the screen does not show the edit buffer", picture);
}

void run(Input in) {
    const std::uint8_t head = in.next();
    const std::size_t picture_length = in.next() % 16;
    std::string picture;
    for (std::size_t i = 0; i < picture_length; ++i) {
        const std::uint8_t b = in.next();
        picture += b < 0xE0 ? picture_chars[b % picture_chars.size()] : static_cast<char>(b);
    }
    const Value initial = value_of(head, in);
    // The messages of a bad date or a range wait for a key on the top row; with the scoreboard off they
    // are not shown, and the reader never waits here.
    SET(SET_SCOREBOARD, Value("off"));
    SET(SET_INSERT, Value::logical((head & 0x10) != 0));
    SET(SET_CONFIRM, Value::logical((head & 0x20) != 0));

    (void)TRANSFORM(initial, picture);
    declare_private("V", initial);
    SETPOS(5, 10);
    const auto field = internal::GET(Value(), "v", Value(picture)).as<Get>();
    if (!field) fail("no field was made", picture);
    field->Display();
    if (!GETPREVALI(*field)) return;
    field->SetFocus();
    const char type = field->Type();
    std::size_t length = field->Buffer().size();
    check(*field, length, type, picture);

    for (int left = 64; in.size > 0 && left > 0; --left) {
        GETAPPLYKE(*field, key_of(in.next()));
        if (field->ExitState() != 0) {
            // Leaving the field, as the reader does: a refused entry keeps it open.
            if (GETPOSTVAL(*field)) {
                const Value now = *find_variable("V");
                if (now.type() != initial.type()) fail("the field assigned a value of another type", picture);
                field->KillFocus();
                (void)TRANSFORM(now, picture);
                field->ExitState(0);
                field->SetFocus();
                length = field->Buffer().size(); // the value assigned may be formatted wider
            }
            field->ExitState(0);
        }
        check(*field, length, type, picture);
    }
    field->KillFocus();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zarviko::testing::fresh_memory_console();
    try {
        run(Input{data, size});
    } catch (const ProgramEnd&) {
        fail("the field waited for a key", "");
    }
    return 0;
}
