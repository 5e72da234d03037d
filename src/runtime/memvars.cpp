#include "runtime/memvars.hpp"

#include "runtime/text_ops.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <unordered_map>

namespace zarviko {

namespace {

// Hashed, and looked up by a std::string_view as well, so that finding a variable builds no string.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
using VariableMap = std::unordered_map<std::string, Value, NameHash, std::equal_to<>>;

struct Frame {
    std::string name;
    int call_line = 0;
    VariableMap privates;
};

struct Variables {
    VariableMap publics;
    // The bottom frame stands for the program itself, so privates made outside any routine have an owner.
    std::deque<Frame> frames{Frame{"", 0, {}}};
};

Variables& variables() {
    static Variables v;
    return v;
}

// A name as it is stored, kept in place: every look-up makes one, so it must not allocate.
class Key {
public:
    explicit Key(std::string_view name) {
        const auto first = name.find_first_not_of(' ');
        if (first == std::string_view::npos) return;
        name = name.substr(first, name.find_last_not_of(' ') + 1 - first);
        m_size = std::min(name.size(), m_letters.size());
        std::transform(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(m_size), m_letters.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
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
    auto& frames = variables().frames;
    if (frames.size() > 1) frames.pop_back();
}

Value* find_variable(std::string_view name) {
    const Key stored(name);
    const std::string_view key = stored.view();
    auto& v = variables();
    // Most routines make no privates: their frames are passed over without hashing the name.
    for (auto frame = v.frames.rbegin(); frame != v.frames.rend(); ++frame)
        if (frame->privates.empty())
            continue;
        else if (auto found = frame->privates.find(key); found != frame->privates.end())
            return &found->second;
    if (auto found = v.publics.find(key); found != v.publics.end()) return &found->second;
    return nullptr;
}

Value& declare_public(std::string_view name) {
    if (Value* existing = find_variable(name)) return *existing;
    return variables().publics.emplace(variable_key(name), Value::logical(false)).first->second;
}

Value& declare_private(std::string_view name, Value initial) {
    auto& privates = variables().frames.back().privates;
    return privates.insert_or_assign(variable_key(name), std::move(initial)).first->second;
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
