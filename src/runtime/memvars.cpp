#include "runtime/memvars.hpp"

#include "runtime/text_ops.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <unordered_map>

namespace zarviko {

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
    std::string name;
    int call_line = 0;
    VariableMap privates;
};

// The last few variables found, by the name as the caller spelled it: a screen's rows ask for the same
// few names hundreds of times. An entry holds while no variable has been made or dropped since it was
// kept (`made_or_dropped` unchanged), since only that can change which variable a name finds; the
// variables themselves never move (the maps' elements keep their addresses).
class FoundCache {
public:
    Value* find(std::string_view name, std::uint64_t made_or_dropped) const {
        for (const Entry& e : m_entries)
            if (e.value != nullptr && e.made_or_dropped == made_or_dropped && e.spelled() == name) return e.value;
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

private:
    struct Entry {
        static constexpr std::size_t longest = 16;
        std::array<char, longest> name{};
        std::size_t size = 0;
        Value* value = nullptr;
        std::uint64_t made_or_dropped = 0;
        std::string_view spelled() const { return {name.data(), size}; }
    };
    std::array<Entry, 4> m_entries{};
    std::size_t m_next = 0;
};

struct Variables {
    VariableMap publics;
    // The bottom frame stands for the program itself, so privates made outside any routine have an owner.
    std::deque<Frame> frames{Frame{"", 0, {}}};
    std::uint64_t made_or_dropped = 0; // variables made or dropped so far
    FoundCache found;
};

Variables& variables() {
    static Variables v;
    return v;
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
            m_letters[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }
    std::string_view view() const { return {m_letters.data(), m_size}; }

private:
    std::array<char, 10> m_letters{};
    std::size_t m_size = 0;
};

} // namespace

std::string variable_key(std::string_view name) { return std::string(Key(name).view()); }

Routine::Routine(std::string_view name, int call_line) {
    variables().frames.push_back(Frame{UPPER(name), call_line, {}});
}

Routine::~Routine() {
    auto& v = variables();
    if (v.frames.size() <= 1) return;
    if (!v.frames.back().privates.empty()) ++v.made_or_dropped;
    v.frames.pop_back();
}

namespace {

Value* look_up(Variables& v, std::string_view name) {
    const Key stored(name);
    const std::string_view key = stored.view();
    // Most routines make no privates: their frames are passed over without hashing the name.
    for (auto frame = v.frames.rbegin(); frame != v.frames.rend(); ++frame)
        if (frame->privates.empty())
            continue;
        else if (auto found = frame->privates.find(key); found != frame->privates.end())
            return &found->second;
    if (auto found = v.publics.find(key); found != v.publics.end()) return &found->second;
    return nullptr;
}

} // namespace

Value* find_variable(std::string_view name) {
    auto& v = variables();
    if (Value* cached = v.found.find(name, v.made_or_dropped)) return cached;
    Value* found = look_up(v, name);
    if (found != nullptr) v.found.keep(name, found, v.made_or_dropped);
    return found;
}

Value& declare_public(std::string_view name) {
    if (Value* existing = find_variable(name)) return *existing;
    auto& v = variables();
    ++v.made_or_dropped;
    return v.publics.emplace(variable_key(name), Value::logical(false)).first->second;
}

Value& declare_private(std::string_view name, Value initial) {
    auto& v = variables();
    ++v.made_or_dropped; // it may hide a variable a name found until now
    return v.frames.back().privates.insert_or_assign(variable_key(name), std::move(initial)).first->second;
}

Value& assign_variable(std::string_view name, Value v) {
    if (Value* existing = find_variable(name)) return *existing = std::move(v);
    return declare_private(name, std::move(v));
}

std::string PROCNAME(int level) {
    const auto& frames = variables().frames;
    const auto index = static_cast<std::ptrdiff_t>(frames.size()) - 1 - level;
    return level >= 0 && index >= 1 ? frames[static_cast<std::size_t>(index)].name : std::string();
}

int PROCLINE(int level) {
    // The line inside routine `level` is where routine `level - 1` was called from.
    const auto& frames = variables().frames;
    const auto index = static_cast<std::ptrdiff_t>(frames.size()) - level;
    return level >= 1 && index >= 2 && index < static_cast<std::ptrdiff_t>(frames.size())
               ? frames[static_cast<std::size_t>(index)].call_line
               : 0;
}

void reset_variables() { variables() = Variables{}; }

} // namespace zarviko
