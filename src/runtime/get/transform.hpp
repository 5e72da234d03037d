#pragma once
// TRANSFORM: a value as text under a picture.

#include "runtime/value.hpp"

#include <string>
#include <string_view>

namespace zarviko {

// The value formatted by the picture. An empty picture gives the plain form: texts as they are, numbers as
// STR gives them (width 10 or more), dates as DTOC, logicals "T"/"F". Template characters: 9 # digits,
// X any, A letters, N letters and digits, ! capitals, L "T"/"F", Y "Y"/"N", "." and "," in numbers; any
// other character is shown as it is. Functions after '@' (ended by a blank): ! capitals throughout, R the
// template's other characters are shown between the value's instead of over them, Z zero as blanks,
// B numbers left-justified. A number that does not fit its template shows asterisks. NIL, arrays, blocks
// and objects give "".
std::string TRANSFORM(const Value& value, std::string_view picture);

} // namespace zarviko
