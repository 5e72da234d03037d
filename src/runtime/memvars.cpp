#include "runtime/memvars.hpp"

#include "runtime/text_ops.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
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
    // The name upper-cased where it is kept, in the room the frame's last routine left.
    Frame& frame = push_frame(call_line);
    frame.made = nullptr;
    frame.name.assign(name);
    for (char& c : frame.name) c = upper_letter(c);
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

} // namespace

Value* find_variable(std::string_view name) { return look_up(variables(), name); }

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
}

} // namespace zarviko
