#pragma once
// Variables looked up by name at run time (publics and privates), and the routine call stack
// behind PROCNAME and PROCLINE.

#include "runtime/value.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace zarviko {

// A routine's frame on the call stack: its name, the line it was called from, and its privates.
// Create one at the top of a routine; the privates it created disappear with it. A routine whose
// callers must be named with their line takes `int call_line = __builtin_LINE()` as its last
// parameter (evaluated where it is called) and passes it on here.
class RoutineName;
class Routine {
public:
    explicit Routine(std::string_view name, int call_line = 0);
    // The same with the name made once beforehand, which must outlive the frame: a routine called for every
    // row then copies no name.
    explicit Routine(const RoutineName& name, int call_line = 0);
    ~Routine();
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
};

// A routine's name as the call stack keeps it (upper case), made once: a namespace-scope constant.
class RoutineName {
public:
    explicit RoutineName(std::string_view name);
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

// The variable of that name that is visible now: the newest private, else the public; nullptr if none.
Value* find_variable(std::string_view name);
namespace memvars_detail {
// Variables made or dropped so far: only that can change which variable a name finds. It never goes back.
extern std::uint64_t made_or_dropped;
} // namespace memvars_detail

// A name the program reads again and again (HANDLE for each byte of a row): found once, then kept until a
// variable is made or dropped, which is all that can change what the name finds. Finding it again costs a
// comparison, where find_variable hashes or compares the name.
class NamedVariable {
public:
    // The name must outlive the object: a literal.
    constexpr explicit NamedVariable(std::string_view name) : m_name(name) {}
    // What find_variable(name) gives now.
    Value* find() {
        if (m_seen == memvars_detail::made_or_dropped) [[likely]]
            return m_found;
        return find_again();
    }

private:
    Value* find_again();
    std::string_view m_name;
    Value* m_found = nullptr;
    std::uint64_t m_seen = ~std::uint64_t{0}; // a count the variables never reach: nothing kept yet
};

// A public variable; a new one starts as false, an existing variable of that name is kept.
Value& declare_public(std::string_view name);
// A private variable of the current routine, hiding any older variable of that name.
Value& declare_private(std::string_view name, Value initial = {});
// Assigns to the visible variable, or creates a private of the current routine.
Value& assign_variable(std::string_view name, Value v);

// Name of the routine `level` frames up the call stack (0: the current one); "" beyond the bottom.
std::string PROCNAME(int level = 0);
// The line at which the routine `level` frames up called the next one down; 0 when not known.
int PROCLINE(int level = 0);

// Names are kept as the run-time stores them: upper case, at most ten characters.
std::string variable_key(std::string_view name);

// Drops every variable and frame: a fresh program, for tests.
void reset_variables();

} // namespace zarviko
