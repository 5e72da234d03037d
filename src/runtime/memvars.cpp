#include "runtime/memvars.hpp"

#include "runtime/text_ops.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace zarviko {

// It never goes back, so a reset leaves no kept entry valid.
std::uint64_t memvars_detail::made_or_dropped = 0;

namespace {

// Hashed, and looked up by a std::string_view as well, so that finding a variable builds no string. A name
// is at most ten characters: FNV-1a over them, inline, costs less than the library's general hash.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
        std::uint64_t h = 14695981039346656037u;
        for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211u;
        return static_cast<std::size_t>(h);
    }
};
using VariableMap = std::unordered_map<std::string, Value, NameHash, std::equal_to<>>;

struct Frame {
    std::string name;                  // unless the routine's name was made beforehand:
    const std::string* made = nullptr; // that name
    int call_line = 0;
    VariableMap privates;
    const std::string& name_of() const { return made != nullptr ? *made : name; }
};

// Whether a and b hold the same n <= 16 characters: a word at a time, the first and the last word
// overlapping where n is not a multiple, rather than by a call of the library's memcmp.
bool same_letters(const char* a, const char* b, std::size_t n) {
    const auto word8 = [](const char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    const auto word4 = [](const char* p) {
        std::uint32_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    if (n >= 8) return word8(a) == word8(b) && word8(a + n - 8) == word8(b + n - 8);
    if (n >= 4) return word4(a) == word4(b) && word4(a + n - 4) == word4(b + n - 4);
    if (n >= 1 && a[0] != b[0]) return false;
    if (n >= 2 && a[1] != b[1]) return false;
    return n < 3 || a[2] == b[2];
}

// The last few variables found, by the name as the caller spelled it: a screen's rows ask for the same
// few names hundreds of times. An entry holds while no variable has been made or dropped since it was
// kept (`made_or_dropped` unchanged), since only that can change which variable a name finds; the
// variables themselves never move (the maps' elements keep their addresses). It lives outside the
// variables, with the count, so that a name found again reaches neither the maps nor their guard.
class FoundCache {
public:
    Value* find(std::string_view name, std::uint64_t made_or_dropped) const {
        for (const Entry& e : m_entries)
            if (e.value != nullptr && e.made_or_dropped == made_or_dropped && e.spells(name)) return e.value;
        return nullptr;
    }
    void keep(std::string_view name, Value* found, std::uint64_t made_or_dropped) {
        if (name.size() > Entry::longest) return;
        Entry& e = m_entries[m_next];
        m_next = (m_next + 1) % m_entries.size();
        std::copy(name.begin(), name.end(), e.name.begin());
        e.size = name.size();
        e.value = found;
        e.made_or_dropped = made_or_dropped;
    }
    void forget() {
        m_entries = {};
        m_next = 0;
    }

private:
    struct Entry {
        static constexpr std::size_t longest = 16;
        std::array<char, longest> name{};
        std::size_t size = 0;
        Value* value = nullptr;
        std::uint64_t made_or_dropped = 0;
        bool spells(std::string_view other) const {
            return other.size() == size && same_letters(name.data(), other.data(), size);
        }
    };
    std::array<Entry, 4> m_entries{};
    std::size_t m_next = 0;
};

constinit FoundCache g_found;

struct Variables {
    VariableMap publics;
    // The bottom frame stands for the program itself, so privates made outside any routine have an owner.
    // Each frame is made apart and never moves: the variables found in it are kept by their address.
    std::vector<std::unique_ptr<Frame>> frames;
    // The frames in use, from the bottom: those above stay made, without privates, for the next calls,
    // so that a routine called for each row makes no frame anew.
    std::size_t depth = 1;
    Variables() { frames.push_back(std::make_unique<Frame>()); }
    Frame& top() { return *frames[depth - 1]; }
};

// The variables, made at their first use; found again without the guard of a function's static.
[[gnu::noinline]] Variables* make_variables() {
    static Variables v;
    return &v;
}
Variables* g_variables = nullptr;

inline Variables& variables() {
    if (g_variables == nullptr) [[unlikely]]
        g_variables = make_variables();
    return *g_variables;
}

[[gnu::noinline]] void add_frame(Variables& v) { v.frames.push_back(std::make_unique<Frame>()); }

// The frame of a routine called now, made the first time the calls reach that depth.
Frame& push_frame(int call_line) {
    auto& v = variables();
    if (v.depth == v.frames.size()) [[unlikely]]
        add_frame(v);
    Frame& frame = *v.frames[v.depth++];
    frame.call_line = call_line;
    return frame;
}

// A name as it is stored, kept in place: every look-up makes one, so it must not allocate.
class Key {
public:
    explicit Key(std::string_view name) {
        std::size_t first = 0, last = name.size();
        while (first < last && name[first] == ' ') ++first;
        while (last > first && name[last - 1] == ' ') --last;
        m_size = std::min(last - first, m_letters.size());
        for (std::size_t i = 0; i < m_size; ++i) {
            const char c = name[first + i];
            m_letters[i] = upper_letter(c);
        }
    }
    std::string_view view() const { return {m_letters.data(), m_size}; }

private:
    std::array<char, 10> m_letters{};
    std::size_t m_size = 0;
};

} // namespace

std::string variable_key(std::string_view name) { return std::string(Key(name).view()); }

RoutineName::RoutineName(std::string_view name) : m_text(name) {
    for (char& c : m_text) c = upper_letter(c);
}

Routine::Routine(std::string_view name, int call_line) {
    // Made in place, the name upper-cased where it is kept: a routine called for each row pays no copies.
    Frame& frame = push_frame(call_line);
    frame.made = nullptr;
    // A frame made again for the routine it was made for last keeps its name.
    const bool same_name = frame.name.size() == name.size() && name.size() <= 16 &&
                           same_letters(frame.name.data(), name.data(), name.size());
    if (!same_name) {
        frame.name.assign(name);
        for (char& c : frame.name) c = upper_letter(c);
    }
}

Routine::Routine(const RoutineName& name, int call_line) { push_frame(call_line).made = &name.text(); }

Routine::~Routine() {
    auto& v = variables();
    if (v.depth <= 1) return;
    if (Frame& frame = v.top(); !frame.privates.empty()) {
        ++memvars_detail::made_or_dropped;
        frame.privates.clear();
    }
    --v.depth;
}

namespace {

Value* look_up(Variables& v, std::string_view name) {
    const Key stored(name);
    const std::string_view key = stored.view();
    // Most routines make no privates: their frames are passed over without hashing the name.
    for (std::size_t i = v.depth; i-- > 0;) {
        VariableMap& privates = v.frames[i]->privates;
        if (privates.empty()) continue;
        if (auto found = privates.find(key); found != privates.end()) return &found->second;
    }
    if (auto found = v.publics.find(key); found != v.publics.end()) return &found->second;
    return nullptr;
}

// find_variable of a name not found lately: through the frames and the publics, then kept.
[[gnu::noinline]] Value* look_up_and_keep(std::string_view name) {
    Value* found = look_up(variables(), name);
    if (found != nullptr) g_found.keep(name, found, memvars_detail::made_or_dropped);
    return found;
}

} // namespace

Value* find_variable(std::string_view name) {
    if (Value* cached = g_found.find(name, memvars_detail::made_or_dropped)) return cached;
    return look_up_and_keep(name);
}

Value* NamedVariable::find_again() {
    m_found = find_variable(m_name);
    m_seen = memvars_detail::made_or_dropped;
    return m_found;
}

Value& declare_public(std::string_view name) {
    if (Value* existing = find_variable(name)) return *existing;
    ++memvars_detail::made_or_dropped;
    return variables().publics.emplace(variable_key(name), Value::logical(false)).first->second;
}

Value& declare_private(std::string_view name, Value initial) {
    ++memvars_detail::made_or_dropped; // it may hide a variable a name found until now
    return variables().top().privates.insert_or_assign(variable_key(name), std::move(initial)).first->second;
}

Value& assign_variable(std::string_view name, Value v) {
    if (Value* existing = find_variable(name)) return *existing = std::move(v);
    return declare_private(name, std::move(v));
}

std::string PROCNAME(int level) {
    const auto& v = variables();
    const auto& frames = v.frames;
    const auto index = static_cast<std::ptrdiff_t>(v.depth) - 1 - level;
    return level >= 0 && index >= 1 ? frames[static_cast<std::size_t>(index)]->name_of() : std::string();
}

int PROCLINE(int level) {
    // The line inside routine `level` is where routine `level - 1` was called from.
    const auto& v = variables();
    const auto& frames = v.frames;
    const auto index = static_cast<std::ptrdiff_t>(v.depth) - level;
    return level >= 1 && index >= 2 && index < static_cast<std::ptrdiff_t>(v.depth)
               ? frames[static_cast<std::size_t>(index)]->call_line
               : 0;
}

void reset_variables() {
    variables() = Variables{};
    ++memvars_detail::made_or_dropped;
    g_found.forget();
}

} // namespace zarviko
