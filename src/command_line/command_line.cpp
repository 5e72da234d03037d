/*
 * Sorts the command line into an action and perhaps a file name, judging by the first argument
 * alone, and holds the fixed texts for help and version. Nothing is opened or printed here; the
 * caller acts on the result.
 */
#include "command_line/command_line.hpp"

namespace zarviko {

CommandLine read_command_line(std::span<const char* const> args) {
    CommandLine line;
    // The result is then the default: the edit action with no file, which the caller has to tell
    // apart from a name.
    if (args.empty()) return line;
    const std::string_view first = args[0];
    if (first == "--help") {
        line.action = CommandLine::Action::help;
    } else if (first == "--version") {
        line.action = CommandLine::Action::version;
    } else if (first == "--") {
        // The name is taken unexamined, so "-- --help" gives the file "--help"; "--" alone leaves
        // the file unset.
        if (args.size() > 1) line.file = args[1];
    } else {
        // Near misses land here too: "-h" or "--help=x" is a file name.
        line.file = std::string(first);
    }
    return line;
}

std::string_view usage_text() {
    return "Usage: zarviko [--] FILE\n"
           "       zarviko --help | --version\n"
           "\n"
           "Shows FILE as rows of 16 bytes, in hexadecimal and as code page 850 characters, and writes\n"
           "a byte typed in hexadecimal into the file at once, in place. The file's length never changes.\n"
           "\n"
           "Keys:\n"
           "  arrows, PgUp, PgDn        move by a byte, a row, a screen\n"
           "  Ctrl+PgUp, Ctrl+PgDn      the first row, the last rows\n"
           "  Enter or a printable key  edit the byte: two hexadecimal digits, written on Enter or\n"
           "                            when both are typed\n"
           "  ;                         write the byte back unchanged and go to the next one\n"
           "  Esc                       leave an edit; otherwise close the file and end\n"
           "\n"
           "Only a first argument of exactly --help or --version is an option; -- makes the next\n"
           "argument the file's name whatever it is. Exit status: 0, or 1 when the file is refused,\n"
           "the terminal cannot be used or an edit could not be written.\n"
           "\n"
           "The manual: man zarviko\n";
}

// The pieces join at compile time, so ZARVIKO_VERSION must be a string literal; the view then
// stays valid for the whole run.
std::string_view version_text() { return "zarviko " ZARVIKO_VERSION "\n"; }

} // namespace zarviko
