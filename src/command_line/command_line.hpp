#pragma once
// What the command line asks of the program: open a file, or tell how it is used, or its version.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zarviko {

struct CommandLine {
    enum class Action { edit, help, version };
    Action action = Action::edit;
    // The name to open, exactly as typed (any bytes, a leading '-' included); nothing when none was given.
    std::optional<std::string> file;
};

// Reads the arguments after the program's name. Only a first argument of exactly "--help" or "--version"
// is not a file name; "--" as the first argument makes the next one the name whatever it is. Arguments
// after the name are ignored.
CommandLine read_command_line(std::span<const char* const> args);

// The text of --help: what the program does, its keys, where its manual is.
std::string_view usage_text();

// The text of --version, ended by a line break: "zarviko " and the version.
std::string_view version_text();

} // namespace zarviko
