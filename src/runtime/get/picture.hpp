#pragma once
// Pictures of entry fields and TRANSFORM: the functions (@!, @R, @K, @Z, @B) and the template, laid out
// for one value. Used by the entry field and TRANSFORM only; not part of the run-time's interface.

#include "runtime/value.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarviko::picture {

// A picture split into its function letters (upper case, without the '@') and its template.
struct Picture {
    std::string functions;
    std::string mask;
    bool has(char function) const { return functions.find(function) != std::string::npos; }
};
Picture parse(std::string_view picture);

// The positions of a value's buffer under a picture: one template character per position.
struct Layout {
    char type = 'U';            // the value's type letter; only C, N, D and L have positions to type into
    std::string mask;           // one template character per buffer position
    std::vector<bool> editable; // the positions the user types into; the others show their template character
    int decimal = -1;           // index of the decimal point of a number's template, -1 without one
    int first = -1, last = -1;  // first and last editable index, -1 when none
    bool has_editable() const { return first >= 0; }
    int next_editable(int from) const; // first editable index >= from, -1 when none
    int prev_editable(int from) const; // last editable index <= from, -1 when none
    // Positions that shift together when a character is inserted or deleted: for numbers the whole part
    // and the fraction, otherwise the runs between template literals. Both ends are indexes.
    std::pair<int, int> section(int index) const;
};
Layout layout(const Value& v, const Picture& p);

// The value as text under the layout. `editing` is the form the field is edited in: the left
// justification (@B) is for showing only.
std::string format(const Value& v, const Layout& l, const Picture& p, bool editing);

// The character c typed at a position of that template character, as it is stored, or nothing when the
// position refuses it.
std::optional<char> accept(const Layout& l, int index, char c, const Picture& p);

// The value an edited buffer stands for. `original` is the value at focus: a text keeps what lies beyond
// the template, a date keeps its century. A date buffer that holds no real date gives nothing.
std::optional<Value> unformat(const std::string& buffer, const Layout& l, const Picture& p,
                              const Value& original);

// A date buffer with something typed in it that is no real date (its century taken as unformat does).
bool bad_date(const std::string& buffer, const Layout& l, const Value& original);

bool is_letter(unsigned char c); // ASCII letters and the letters of code page 850

} // namespace zarviko::picture
