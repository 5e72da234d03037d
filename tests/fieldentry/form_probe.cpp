// A two-field form read by the field-entry layer on the real terminal, for the pseudo-terminal test.
//
//   row 0   "form ready" while the read runs (the insert indicator at column 60)
//   row 2   "Name: " and the field NAME, ten characters, picture "@!"
//   row 4   "Code: " and the field CODE, a number, picture "9999"
//   row 8   after the read: name=[<NAME>] code=<CODE> updated=<T/F> last=<LASTKEY()>
//   row 9   "form done"; any key then ends the program
//
// With the argument --mouse the program's mouse driver is the terminal's mouse reporting, MOUSEINIT
// switches it on before the read, and row 1 shows "mouse=T" or "mouse=F" (its answer). The driver is
// released before the terminal is given back.
//
// A terminal that cannot be opened gives "form_probe: <reason>" on stderr and exit status 2.

#include "extension/extend.hpp"
#include "extension/mouse_driver.hpp"
#include "extension/mouse_services.hpp"
#include "extension/terminal_mouse_driver.hpp"
#include "fieldentry/field_entry.hpp"
#include "runtime/console.hpp"
#include "runtime/keyboard.hpp"
#include "runtime/memvars.hpp"
#include "runtime/program_end.hpp"
#include "runtime/screen_output.hpp"
#include "runtime/terminal/tty_terminal.hpp"
#include "runtime/text_ops.hpp"

#include <clocale>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

using namespace zarviko;

std::unique_ptr<Terminal> open_tty_terminal() {
    auto opened = TtyTerminal::open();
    if (!opened.terminal) throw TerminalUnavailable(opened.error);
    return std::move(opened.terminal);
}

void form(bool mouse) {
    Routine frame("FORMPROBE");
    SCROLL();
    if (mouse) {
        const bool found = call_extension(MOUSEINIT).logical();
        SETPOS(1, 0);
        DEVOUT(Value(found ? "mouse=T" : "mouse=F"));
    }
    SETPOS(0, 0);
    DEVOUT(Value("form ready"));
    declare_private("NAME", Value(std::string(10, ' ')));
    declare_private("CODE", Value(0));
    SETPOS(2, 0);
    DEVOUT(Value("Name: "));
    const Value name = internal::GET(Value(), "NAME", Value("@!"));
    SETPOS(4, 0);
    DEVOUT(Value("Code: "));
    const Value code = internal::GET(Value(), "CODE", Value("9999"));
    name.as<Get>()->Display();
    code.as<Get>()->Display();

    const Value updated = READMODAL(Value::array({name, code}));

    SETPOS(8, 0);
    DEVOUT(Value("name=[" + find_variable("NAME")->text() + "] code=" + plain_text(*find_variable("CODE")) +
                 " updated=" + plain_text(updated) + " last=" + std::to_string(LASTKEY())));
    SETPOS(9, 0);
    DEVOUT(Value("form done"));
    wait_for_key();
    INKEY();
}

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "");
    const bool mouse = argc > 1 && std::string_view(argv[1]) == "--mouse";
    console().set_terminal_factory(open_tty_terminal);
    TerminalMouseDriver driver;
    install_mouse_driver(&driver);
    int status = 0;
    try {
        form(mouse);
    } catch (const ProgramEnd& end) {
        status = end.status;
    } catch (const TerminalUnavailable& e) {
        end_mouse_driver();
        install_mouse_driver(nullptr);
        console().close_terminal();
        std::fprintf(stderr, "form_probe: %s\n", e.what());
        return 2;
    }
    // The mouse reporting goes off before the terminal is given back.
    end_mouse_driver();
    install_mouse_driver(nullptr);
    console().close_terminal();
    return status;
}
