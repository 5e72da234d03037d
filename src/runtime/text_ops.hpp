#pragma once
// The run-time's text and value operations that the program's routines use.

#include "runtime/value.hpp"

#include <cstdint>
#include <string>

namespace zarviko {

// The value's plain text form: texts as they are, numbers as STR gives them without blanks,
// logicals "T"/"F", dates MM/DD/YY, NIL and the rest "".
std::string plain_text(const Value& v);

std::string PADL(const Value& v, std::int64_t n,
                 char fill = ' '); // filled on the left, or cut to its first n
std::string PADR(const Value& v, std::int64_t n,
                 char fill = ' ');       // filled on the right, or cut to its first n
std::string ALLTRIM(std::string_view s); // without leading and trailing blanks
std::string LTRIM(std::string_view s);
std::string RTRIM(std::string_view s);
std::string SUBSTR(std::string_view s, std::int64_t start, std::int64_t count = INT64_MAX); // start from 1
std::int64_t LEN(const Value& v); // characters of a text, elements of an array, 0 otherwise
std::string UPPER(std::string_view s);
// A letter a to z in upper case, any other character as it is: what UPPER does to each character.
constexpr char upper_letter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string REPLICATE(std::string_view s, std::int64_t times);
std::string SPACE(std::int64_t n);
std::string CHR(std::int64_t code); // the one character of that code (modulo 256)
int ASC(std::string_view s);        // code of the first character, 0 for the empty text
// The decimal number the text starts with (after blanks: an optional sign, digits and one point), 0 when
// none; reading stops at the first character that does not fit.
double VAL(std::string_view s);
// The number with `decimals` places, '.' for the point and no blanks, whatever the process locale.
std::string fixed_point(double n, int decimals);
// A number as text right-aligned in `width` characters (10 by default, more when it needs them) with
// `decimals` places (none for a whole number, 2 otherwise, by default); asterisks when it does not fit
// a width that was given. The point is always '.'.
std::string STR(double n, int width = -1, int decimals = -1);
// The same for a number value: an integer with all its digits, however large; 0 for any other value.
std::string STR(const Value& n, int width = -1, int decimals = -1);
double INT(double n); // cut toward zero
Value MIN(const Value& a, const Value& b);
std::string VALTYPE(const Value& v);
bool EMPTY(const Value& v);              // NIL, 0, blank text, false, empty date, empty array
Value AADD(Value& array, Value element); // appends and gives the element

// Dates in the run-time's default form MM/DD/YY; an empty date is "  /  /  ".
std::string DTOC(Date d);
Date CTOD(std::string_view text); // an empty date when the text is no valid date

} // namespace zarviko
