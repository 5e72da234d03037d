#pragma once
// Terminfo's parameter language: a capability such as cup or setaf made into the bytes to send, given
// its numeric parameters (term(5), "Parameterized Strings"). Padding ($<...>) is left in the result.
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zarviko::terminfo {

// The static variables (%PA-%PZ), which keep their values from one expansion to the next, as libtinfo
// keeps them for its terminal; the dynamic ones (%Pa-%Pz) start at 0 in each expansion.
using StaticVariables = std::array<int, 26>;

// The pattern with its parameters (%p1-%p9; the missing ones are 0) put in, as tiparm gives it. The
// static variables are the caller's, or else the run's own set (the one terminal's). Every malformed or
// unknown piece is passed over, never read past the pattern's end; the result's length is bounded.
std::string expand(std::string_view pattern, std::initializer_list<int> params,
                   StaticVariables* statics = nullptr);

} // namespace zarviko::terminfo
