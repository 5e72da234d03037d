#include "runtime/terminal/terminfo.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/auxv.h>
#include <unistd.h>

#include "runtime/terminal/terminfo_names.hpp"

namespace zarviko::terminfo {
namespace {

constexpr int legacy_magic = 0432;          // numbers in 16 bits
constexpr int wide_magic = 01036;           // numbers in 32 bits
constexpr std::size_t largest_file = 65536; // larger than any description tic writes
constexpr std::size_t usual_file = 8192;    // larger than nearly all of them

} // namespace

// Reads a compiled description with every offset and count checked against what the file holds.
class Parser {
public:
    explicit Parser(std::string_view bytes) : bytes_(bytes) {}

    bool parse(Description& d) {
        int magic = 0, names_size = 0, flag_count = 0, number_count = 0, string_count = 0, table_size = 0;
        if (!short_at(magic) || !short_at(names_size) || !short_at(flag_count) || !short_at(number_count) ||
            !short_at(string_count) || !short_at(table_size))
            return false;
        if (magic != legacy_magic && magic != wide_magic) return false;
        number_size_ = magic == wide_magic ? 4 : 2;
        if (names_size <= 0 || flag_count < 0 || number_count < 0 || string_count < 0 || table_size < 0)
            return false;
        // The names, NUL-terminated.
        if (!room(static_cast<std::size_t>(names_size))) return false;
        const auto names = bytes_.substr(at_, static_cast<std::size_t>(names_size));
        // libtinfo ends the names with the field's last byte where no NUL comes sooner.
        auto names_end = names.find('\0');
        if (names_end == std::string_view::npos) names_end = names.size() - 1;
        d.names_ = {static_cast<std::uint32_t>(at_), static_cast<std::uint32_t>(names_end)};
        at_ += static_cast<std::size_t>(names_size);
        if (!section(d.standard_, flag_count, number_count, string_count)) return false;
        std::size_t table_at = 0;
        if (!string_table(d.standard_, table_size, table_at)) return false;
        at_ = table_at + static_cast<std::size_t>(table_size);
        // The extended section, when there is one, starts at an even place.
        if (at_ % 2 != 0) ++at_;
        // An extended part too short for its header is none, as libtinfo takes it: the standard part
        // stands. One whose header is whole must be whole.
        if (!room(10)) return true;
        return extended(d);
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    int number_size_ = 2;

    bool room(std::size_t n) const { return at_ <= bytes_.size() && n <= bytes_.size() - at_; }

    // A little-endian signed 16-bit value, when the bytes hold one more.
    bool short_at(int& out) {
        if (!room(2)) return false;
        out = short_here();
        return true;
    }

    // Flags, then (at an even place) numbers, then string offsets: the room for all of them is checked
    // once, then each value is taken as it lies.
    bool section(Description::Section& s, int flags, int numbers, int strings) {
        const auto f = static_cast<std::size_t>(flags), n = static_cast<std::size_t>(numbers),
                   k = static_cast<std::size_t>(strings);
        const std::size_t pad = (at_ + f) % 2;
        if (!room(f + pad + n * static_cast<std::size_t>(number_size_) + k * 2)) return false;
        s.flags.resize(f);
        for (std::size_t i = 0; i < f; ++i) s.flags[i] = static_cast<std::int8_t>(bytes_[at_ + i]);
        at_ += f + pad;
        s.numbers.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const int v = number_size_ == 2 ? short_here() : long_here();
            s.numbers[i] = v < -2 ? -1 : v;
        }
        s.strings.resize(k);
        for (std::size_t i = 0; i < k; ++i) s.strings[i] = short_here();
        return true;
    }

    // The little-endian values at the place, whose room the caller has checked.
    int short_here() {
        const auto lo = static_cast<unsigned char>(bytes_[at_]);
        const auto hi = static_cast<unsigned char>(bytes_[at_ + 1]);
        at_ += 2;
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    }
    int long_here() {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(bytes_[at_ + static_cast<std::size_t>(i)]);
        at_ += 4;
        return static_cast<std::int32_t>(v);
    }

    // Makes each string offset a place in the file. A string must end inside the table (a NUL follows it
    // there: the offset is at or before the table's last NUL); one that does not is absent, the rest of
    // the entry stands, as libtinfo keeps it.
    bool string_table(Description::Section& s, int table_size, std::size_t& table_at) {
        table_at = at_;
        if (!room(static_cast<std::size_t>(table_size))) return false;
        const auto table = bytes_.substr(at_, static_cast<std::size_t>(table_size));
        const auto last_nul = table.rfind('\0');
        for (auto& offset : s.strings) {
            if (offset < 0 || last_nul == std::string_view::npos ||
                static_cast<std::size_t>(offset) > last_nul) {
                offset = -1;
                continue;
            }
            offset += static_cast<int>(table_at);
        }
        return true;
    }

    bool extended(Description& d) {
        int flags = 0, numbers = 0, strings = 0, offset_count = 0, table_size = 0;
        if (!short_at(flags) || !short_at(numbers) || !short_at(strings) || !short_at(offset_count) ||
            !short_at(table_size))
            return false;
        if (flags < 0 || numbers < 0 || strings < 0 || table_size < 0) return false;
        // offset_count counts the table's strings (the values present and the names): not needed to read
        // it, but libtinfo refuses the entry where it is negative.
        if (offset_count < 0) return false;
        const int name_count = flags + numbers + strings;
        if (!section(d.extended_, flags, numbers, strings)) return false;
        if (!room(static_cast<std::size_t>(name_count) * 2)) return false;
        std::vector<int> name_offsets(static_cast<std::size_t>(name_count));
        for (auto& n : name_offsets) n = short_here();
        std::size_t table_at = 0;
        if (!string_table(d.extended_, table_size, table_at)) return false;
        const auto table = bytes_.substr(table_at, static_cast<std::size_t>(table_size));
        // The names follow the last of the values: the one that starts furthest in ends furthest in.
        std::size_t names_at = 0;
        int furthest = -1;
        for (const int offset : d.extended_.strings) furthest = std::max(furthest, offset);
        if (furthest >= 0) names_at = table.find('\0', static_cast<std::size_t>(furthest) - table_at) + 1;
        std::vector<Description::Piece> names;
        names.reserve(name_offsets.size());
        for (const int n : name_offsets) {
            if (n < 0 || names_at + static_cast<std::size_t>(n) >= table.size()) return false;
            const auto start = names_at + static_cast<std::size_t>(n);
            const auto end = table.find('\0', start);
            if (end == std::string_view::npos) return false;
            names.push_back(
                {static_cast<std::uint32_t>(table_at + start), static_cast<std::uint32_t>(end - start)});
        }
        const auto f = static_cast<std::size_t>(flags), n = static_cast<std::size_t>(numbers);
        d.extended_flag_names_.assign(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(f));
        d.extended_number_names_.assign(names.begin() + static_cast<std::ptrdiff_t>(f),
                                        names.begin() + static_cast<std::ptrdiff_t>(f + n));
        d.extended_string_names_.assign(names.begin() + static_cast<std::ptrdiff_t>(f + n), names.end());
        return true;
    }
};

SearchPlaces SearchPlaces::from_environment() {
    SearchPlaces places;
    if (::getauxval(AT_SECURE) != 0) return places; // a privileged program reads the system's only
    const auto take = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        if (v == nullptr) return std::nullopt;
        return std::string(v);
    };
    places.terminfo = take("TERMINFO");
    places.home = take("HOME");
    places.terminfo_dirs = take("TERMINFO_DIRS");
    return places;
}

bool safe_terminal_name(std::string_view term) {
    return !term.empty() && term.size() <= 255 && term.front() != '.' &&
           term.find('/') == std::string_view::npos && term.find('\0') == std::string_view::npos;
}

std::vector<std::string> candidate_files(std::string_view term, const SearchPlaces& places) {
    std::vector<std::string> files;
    if (!safe_terminal_name(term)) return files;
    std::vector<std::string> dirs;
    const auto add = [&](std::string dir) {
        if (dir.empty() || std::find(dirs.begin(), dirs.end(), dir) != dirs.end()) return;
        dirs.push_back(std::move(dir));
    };
    if (places.terminfo) add(*places.terminfo);
    // As libtinfo takes $HOME: as it stands, empty ("/.terminfo") or relative (to the working directory).
    if (places.home) add(*places.home + "/.terminfo");
    if (places.terminfo_dirs) {
        std::string_view list = *places.terminfo_dirs;
        while (!list.empty()) {
            const auto colon = list.find(':');
            const auto dir = list.substr(0, colon);
            add(dir.empty() ? places.default_dir : std::string(dir));
            if (colon == std::string_view::npos) break;
            list.remove_prefix(colon + 1);
            if (list.empty()) add(places.default_dir); // a ':' at the end: an empty last element
        }
    }
    for (const auto& dir : places.system_dirs) add(dir);
    // The letter layout only: the hex one is for file systems that fold case, which Linux's do not.
    for (const auto& dir : dirs) {
        std::string path = dir;
        path += '/';
        path += term.front();
        path += '/';
        path += term;
        files.push_back(std::move(path));
    }
    return files;
}

namespace {

enum class Read { missing, read, unreadable };

// The whole of a file in one open, one read, one close. A regular file's read comes short only at its
// end; what is no regular file gives nothing (a directory, a FIFO without a writer) or more than any
// description (a device), and is refused. The first read's room holds any usual description without
// growing the heap; a larger one is read on in a larger room.
Read read_file(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? Read::missing : Read::unreadable;
    out.resize(usual_file);
    std::size_t got = 0;
    while (true) {
        if (got == out.size()) {
            if (out.size() > largest_file) break;
            out.resize(largest_file + 1);
        }
        const std::size_t asked = out.size() - got;
        const auto n = ::read(fd, out.data() + got, asked);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
        if (static_cast<std::size_t>(n) < asked) break; // the end of the file
    }
    ::close(fd);
    if (got == 0 || got > largest_file) return Read::unreadable;
    out.resize(got);
    return Read::read;
}

} // namespace

std::optional<Description> Description::parse(std::string bytes) {
    Description d;
    d.bytes_ = std::move(bytes);
    if (d.bytes_.size() > largest_file) return std::nullopt;
    Parser parser(d.bytes_);
    if (!parser.parse(d)) return std::nullopt;
    return d;
}

std::optional<Description> Description::load(std::string_view term, const SearchPlaces& places) {
    for (const auto& path : candidate_files(term, places)) {
        std::string bytes;
        switch (read_file(path, bytes)) {
        case Read::missing:
            continue;
        case Read::unreadable:
            continue; // as a directory without the file: the next place may have it
        case Read::read:
            // A damaged entry is passed over for the next place, as curses programs do.
            if (auto d = parse(std::move(bytes))) return d;
            continue;
        }
    }
    return std::nullopt;
}

const char* Description::string(std::string_view name) const {
    const int i = string_index(name);
    if (i >= 0)
        return static_cast<std::size_t>(i) < standard_.strings.size()
                   ? string_at(standard_.strings[static_cast<std::size_t>(i)])
                   : nullptr;
    for (std::size_t k = 0; k < extended_string_names_.size(); ++k)
        if (text(extended_string_names_[k]) == name) return string_at(extended_.strings[k]);
    return nullptr;
}

int Description::number(std::string_view name) const {
    const auto valid = [](int v) { return v >= 0 ? v : -1; }; // absent and cancelled alike, as tigetnum
    const int i = number_index(name);
    if (i >= 0)
        return static_cast<std::size_t>(i) < standard_.numbers.size()
                   ? valid(standard_.numbers[static_cast<std::size_t>(i)])
                   : -1;
    for (std::size_t k = 0; k < extended_number_names_.size(); ++k)
        if (text(extended_number_names_[k]) == name) return valid(extended_.numbers[k]);
    return -1;
}

bool Description::flag(std::string_view name) const {
    const int i = flag_index(name);
    if (i >= 0)
        return static_cast<std::size_t>(i) < standard_.flags.size() &&
               standard_.flags[static_cast<std::size_t>(i)] == 1;
    for (std::size_t k = 0; k < extended_flag_names_.size(); ++k)
        if (text(extended_flag_names_[k]) == name) return extended_.flags[k] == 1;
    return false;
}

} // namespace zarviko::terminfo
