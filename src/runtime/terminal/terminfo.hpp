#pragma once
// A terminal's compiled terminfo description, found and read by the program itself: the screen needs a
// few dozen of its capabilities, asked for once at start.
//
// Both compiled forms are read (16-bit numbers, magic 0432; 32-bit numbers, magic 01036), with the
// extended section of user-defined names (Ss, Se, ...). Absent and cancelled capabilities answer as
// terminfo's own functions do: no string, -1 (absent) or -2 (cancelled) for a number, false for a flag.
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
    std::vector<std::string> system_dirs{"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};

    // The process's environment; none of it in a set-user-ID or set-group-ID program.
    static SearchPlaces from_environment();
};

// True when the name can be a terminal's description file and nothing else: not empty, no '/', not
// starting with '.', of a sensible length.
bool safe_terminal_name(std::string_view term);

// The files tried for the terminal, in order (each directory's letter layout, then its hex layout). Empty
// for a name that is not safe.
std::vector<std::string> candidate_files(std::string_view term, const SearchPlaces& places);

class Description {
public:
    // The description in a compiled file's bytes; nothing when they are not one.
    static std::optional<Description> parse(std::string bytes);
    // The first candidate file that exists, read and parsed; nothing when none does or the first that
    // exists is not a description.
    static std::optional<Description> load(std::string_view term, const SearchPlaces& places);

    // The string capability, or null when absent or cancelled. Valid while the Description lives.
    const char* string(std::string_view name) const;
    // The number, -1 when absent, -2 when cancelled.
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
        std::vector<int> strings; // offsets into bytes_, or -1 (absent) / -2 (cancelled)
    };
    std::string bytes_;
    Piece names_;
    Section standard_;
    Section extended_;
    std::vector<Piece> extended_flag_names_, extended_number_names_, extended_string_names_;

    friend class Parser;
};

} // namespace zarviko::terminfo
