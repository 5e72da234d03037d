#pragma once
// Variables looked up by name at run time (publics and privates), and the routine call stack
// behind PROCNAME and PROCLINE.

#include "runtime/value.hpp"

#include <string>
#include <string_view>

namespace zarviko {

// A routine's frame on the call stack: its name, the line it was called from, and its privates.
// Create one at the top of a routine; the privates it created disappear with it. A routine whose
// callers must be named with their line takes `int call_line = __builtin_LINE()` as its last
// parameter (evaluated where it is called) and passes it on here.
class Routine {
public:
    explicit Routine(std::string_view name, int call_line = 0);
    ~Routine();
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
};

// The variable of that name that is visible now: the newest private, else the public; nullptr if none.
Value* find_variable(std::string_view name);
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
