// zarviko [--] FILE: the byte editor on the user's terminal; zarviko --help, zarviko --version.

#include "command_line/command_line.hpp"
#include "editor/display_name.hpp"
#include "editor/end_report.hpp"
#include "editor/zarviko.hpp"
#include "extension/mouse_driver.hpp"
#include "extension/terminal_mouse_driver.hpp"
#include "runtime/console.hpp"
#include "runtime/memvars.hpp"
#include "runtime/program_end.hpp"
#include "runtime/terminal/locale_glyphs.hpp"
#include "runtime/terminal/tty_terminal.hpp"

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <langinfo.h>
#include <malloc.h>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace {

using namespace zarviko;

// Console lines (code page 850 codes) in the encoding of the user's terminal: each code as its screen
// glyph, the same character the full screen shows, so that nothing but a line break and the bell goes out
// as a control character. The only console lines are the start-up refusals, so they go to standard error.
class ConsoleLines {
public:
    // Cold: laid out with the program's error paths, away from the code every start runs.
    [[gnu::cold]] void write(std::string_view codes) {
        std::string out;
        for (const char c : codes) {
            if (c == '\n' || c == '\a')
                out += c;
            else
                glyphs().append_text(out, static_cast<std::uint8_t>(c));
            if (c != '\a') m_mid_line = c != '\n';
        }
        std::fwrite(out.data(), 1, out.size(), stderr);
        std::fflush(stderr);
    }

    // The shell's prompt comes back on a line of its own.
    void finish() {
        if (m_mid_line) write("\n");
    }

private:
    // Worked out for the first line written, after main has set the locale: most runs write none. Kept
    // off main's stack, which every later call would otherwise start below.
    const LocaleGlyphs& glyphs() {
        if (!m_glyphs) m_glyphs = std::make_unique<LocaleGlyphs>();
        return *m_glyphs;
    }

    std::unique_ptr<LocaleGlyphs> m_glyphs;
    bool m_mid_line = false;
};

std::unique_ptr<Terminal> open_tty_terminal() {
    auto opened = TtyTerminal::open();
    if (!opened.terminal) throw TerminalUnavailable(opened.error);
    return std::move(opened.terminal);
}

// --help and --version: the text on standard output, status 1 when it could not all be written there.
int print(std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) == 0 && written) return 0;
    std::fprintf(stderr, "zarviko: standard output: %s\n", std::strerror(errno));
    return 1;
}

void report(const char* what) {
    console().close_terminal();
    std::fprintf(stderr, "zarviko: %s\n", what);
}

} // namespace

int main(int argc, char** argv) {
    // argc is 0 when the program was started with no name of its own.
    const std::span<const char* const> args =
        argc > 1 ? std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1))
                 : std::span<const char* const>();
    const CommandLine command = read_command_line(args);
    if (command.action == CommandLine::Action::help) return print(usage_text());
    if (command.action == CommandLine::Action::version) return print(version_text());
    // The heap is small (a few hundred KiB at most) and lives as long as the program: its free top is kept
    // rather than given back to the kernel a page at a time and taken again at the next allocation, a
    // system call each way.
    ::mallopt(M_TRIM_THRESHOLD, 4 << 20);
    std::setlocale(LC_CTYPE, "");
    declare_public("GETLIST") = Value::empty_array();
    ConsoleLines lines;
    console().set_line_writer([&lines](std::string_view codes) { lines.write(codes); });
    console().set_terminal_factory(open_tty_terminal);
    // The mouse driver is the terminal's own mouse reporting, switched on only by MOUSEINIT.
    TerminalMouseDriver mouse;
    install_mouse_driver(&mouse);

    int status = 0;
    try {
        ZARVIKO(command.file);
    } catch (const ProgramEnd& end) {
        status = end.status;
    } catch (const std::exception& e) {
        report(e.what());
        status = 1;
    } catch (...) {
        report("unexpected failure");
        status = 1;
    }
    // The terminal is given back as it was found on every way out.
    end_mouse_driver();
    install_mouse_driver(nullptr);
    console().close_terminal();
    lines.finish();
    // What could not be written is told on the shell's screen, after the terminal was given back.
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    for (const FileProblem& problem : take_end_report()) {
        std::fprintf(stderr, "zarviko: %s: %s\n", printable_name(problem.file, utf8).c_str(),
                     problem.what.c_str());
        status = 1;
    }
    // A signal that came while the terminal was being given back ends the program now, the file's fate told.
    TtyTerminal::end_by_held_signal();
    return status;
}
