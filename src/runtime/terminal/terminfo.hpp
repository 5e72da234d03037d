#pragma once
// A terminal's compiled terminfo description, found and read by the program itself: the screen needs a
// few dozen of its capabilities, asked for once at start.
//
// Both compiled forms are read (16-bit numbers, magic 0432; 32-bit numbers, magic 01036), with the
// extended section of user-defined names (Ss, Se, ...), and read as libtinfo reads them: a damaged
// extended part leaves the standard part, a string that does not end in its table is absent. Absent and
// cancelled capabilities answer as terminfo's own functions do: no string, -1 for a number, false for a
// flag. Every standard name of terminfo(5) is known (terminfo_names.hpp).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarviko::terminfo {

// Where descriptions are looked for: the environment's say, taken from the process or given by a test.
struct SearchPlaces {
    std::optional<std::string> terminfo;      // $TERMINFO: a directory tried first
    std::optional<std::string> home;          // $HOME: its .terminfo is tried next
    std::optional<std::string> terminfo_dirs; // $TERMINFO_DIRS: directories, ':' between them
    // The installed ncurses' own places (Debian's, as `infocmp -D` lists them), and the one an empty
    // element of $TERMINFO_DIRS stands for (its compiled-in $TERMINFO).
    std::vector<std::string> system_dirs{"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
    std::string default_dir = "/etc/terminfo";

    // The process's environment; none of it in a set-user-ID or set-group-ID program.
    static SearchPlaces from_environment();
};

// True when the name can be a terminal's description file and nothing else: not empty, no '/', not
// starting with '.', of a sensible length.
bool safe_terminal_name(std::string_view term);

// The files tried for the terminal, in libtinfo's order: $TERMINFO, $HOME/.terminfo, $TERMINFO_DIRS, the
// system's places, each directory once, in the letter layout (x/xterm). Empty for a name that is not safe.
std::vector<std::string> candidate_files(std::string_view term, const SearchPlaces& places);

class Description {
public:
    // The description in a compiled file's bytes; nothing when they are not one.
    static std::optional<Description> parse(std::string bytes);
    // The first candidate file that holds a description, read and parsed; damaged ones are passed over.
    static std::optional<Description> load(std::string_view term, const SearchPlaces& places);

    // The string capability, or null when absent or cancelled. Valid while the Description lives.
    const char* string(std::string_view name) const;
    // The number, -1 when absent or cancelled (as tigetnum).
    int number(std::string_view name) const;
    // The flag; false when absent or cancelled.
    bool flag(std::string_view name) const;
    // The names line: the terminal's names, '|' between them.
    std::string_view names() const { return text(names_); }

private:
    // A piece of bytes_, kept as a place so that a moved Description stays whole.
    struct Piece {
        std::uint32_t at = 0, size = 0;
    };
    std::string_view text(Piece p) const { return std::string_view(bytes_).substr(p.at, p.size); }
    const char* string_at(int offset) const { return offset < 0 ? nullptr : bytes_.c_str() + offset; }

    // One capability section (the standard one, or the extended one): where each value is, by index.
    struct Section {
        std::vector<std::int8_t> flags;
        std::vector<int> numbers;
        std::vector<int> strings; // offsets into bytes_, or -1 (absent or cancelled)
    };
    std::string bytes_;
    Piece names_;
    Section standard_;
    Section extended_;
    std::vector<Piece> extended_flag_names_, extended_number_names_, extended_string_names_;

    friend class Parser;
};

} // namespace zarviko::terminfo
