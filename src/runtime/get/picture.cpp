/*
 * Turns values into fixed-width text under a picture, and edited text back into values. The path
 * starts with parse, which splits the picture; layout then fixes a template for one particular
 * value and marks the positions that can be typed into. format, accept, unformat and bad_date work
 * from that same layout, so a buffer index, a template index and an index into the editable flags
 * mean the same cell. TRANSFORM runs parse, layout and format in one go and keeps nothing; an
 * editor keeps the layout between format and unformat, because only the layout tells typed
 * characters from template literals. No state is kept here between calls.
 */
#include "runtime/get/picture.hpp"

#include "runtime/get/transform.hpp"
#include "runtime/text_ops.hpp"

#include <algorithm>
#include <array>

namespace zarviko::picture {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Letters are compared as they stand, so a lower-case "x" in a text template is a literal, not a
// position. What counts depends on the value's type: "A" is a position for a text but a literal
// for a number.
bool editable_in(char type, char m) {
    switch (type) {
    case 'C':
        return std::string_view("9#XANLY!").find(m) != std::string_view::npos;
    case 'N':
    case 'D':
        return m == '9' || m == '#';
    case 'L':
        return m == 'L' || m == 'Y';
    default:
        return false;
    }
}

// The template a number is shown in when its picture gives none: the form STR gives it.
std::string number_mask(double n) {
    std::string mask = STR(n);
    // The blanks and the sign that STR writes become digit positions too, so the template is as
    // wide as STR's text and leaves room to type a longer number.
    for (char& c : mask)
        if (c != '.') c = '9';
    return mask;
}

bool has_digit_positions(std::string_view mask) { return mask.find_first_of("9#") != std::string_view::npos; }

// The number is rounded to as many decimals as the template has positions after the point, then
// laid in from both sides of the point. Under "9,999.99", 1234.5 gives "1,234.50" and -12.5 gives
// "  -12.50".
std::string format_number(double n, const Layout& l, const Picture& p, bool editing) {
    const int size = static_cast<int>(l.mask.size());
    const int int_end = l.decimal >= 0 ? l.decimal : size; // whole part: [0, int_end)
    int int_positions = 0, decimals = 0;
    for (int i = 0; i < size; ++i)
        if (l.editable[static_cast<std::size_t>(i)]) ++(i < int_end ? int_positions : decimals);

    std::string out = l.mask;
    if (p.has('Z') && n == 0) {
        // For showing, the literals go blank as well. While editing, the point must stay in its
        // place, so "999.99" becomes "   .  ", which unformat reads back as zero.
        if (!editing) return std::string(static_cast<std::size_t>(size), ' ');
        for (int i = 0; i < size; ++i)
            if (l.editable[static_cast<std::size_t>(i)] || out[static_cast<std::size_t>(i)] == ',')
                out[static_cast<std::size_t>(i)] = ' ';
        return out;
    }

    const std::string text = fixed_point(n, decimals);
    const auto point = text.find('.');
    std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    bool negative = !whole.empty() && whole.front() == '-';
    if (negative) whole.erase(0, 1);
    if (text.find_first_of("123456789") == std::string::npos) negative = false; // no "-0.00"
    // The single "0" would otherwise need a whole-part position that the template lacks, and the
    // overflow test below would turn the field into asterisks.
    if (whole == "0" && int_positions == 0) whole.clear();                      // ".50" under ".99"

    // The sign needs a cell of its own: -100 under "999" is three digits plus a sign for three
    // positions, so it shows "***". The point and other literals stay visible, as in "***.**".
    const bool overflow = static_cast<int>(whole.size()) + (negative ? 1 : 0) > int_positions ||
                          whole.find_first_not_of("0123456789") != std::string::npos;
    if (overflow) {
        for (int i = 0; i < size; ++i)
            if (l.editable[static_cast<std::size_t>(i)]) out[static_cast<std::size_t>(i)] = '*';
        return out;
    }

    // The whole part from the right: digits, then the sign, then blanks; a comma shows only between digits.
    auto digit = whole.rbegin();
    for (int i = int_end - 1; i >= 0; --i) {
        char& cell = out[static_cast<std::size_t>(i)];
        const bool position = l.editable[static_cast<std::size_t>(i)];
        if (!position && cell != ',') continue;
        if (digit != whole.rend())
            cell = position ? *digit++ : ',';
        else if (negative) {
            cell = '-';
            negative = false;
        } else
            cell = ' ';
    }
    auto next = fraction.begin();
    // Starts behind the point; without a point int_end equals size and the loop does not run.
    for (int i = int_end + 1; i < size; ++i)
        if (l.editable[static_cast<std::size_t>(i)] && next != fraction.end())
            out[static_cast<std::size_t>(i)] = *next++;

    // Padding restores the width that LTRIM took away. This is left out while editing because
    // unformat reads digits by their index, and shifted digits would land on the wrong side of the
    // point.
    if (p.has('B') && !editing) out = PADR(Value(LTRIM(out)), size);
    return out;
}

// Under "999-999" the text "123456" gives "123-456" with R, where literals use up no character of
// the value. Without R the literal hides the character at its own index, the "4", and the result
// is "123-56 ". Positions beyond the end of the value are blank.
std::string format_text(const std::string& value, const Layout& l, const Picture& p) {
    std::string out = l.mask;
    const bool between = p.has('R');
    std::size_t next = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (!l.editable[i]) continue;
        const std::size_t from = between ? next++ : i;
        char c = from < value.size() ? value[from] : ' ';
        if (l.mask[i] == '!' || p.has('!')) c = upper_letter(c);
        out[i] = c;
    }
    return out;
}

// Two digits of a date buffer (blanks before the digits allowed); nothing when they are no number.
std::optional<int> date_part(std::string_view two) {
    const std::string digits = LTRIM(two);
    if (digits.empty()) return std::nullopt;
    int n = 0;
    for (char c : digits) {
        if (!is_digit(c)) return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

bool blank_positions(const std::string& buffer, const Layout& l) {
    for (std::size_t i = 0; i < buffer.size() && i < l.editable.size(); ++i)
        if (l.editable[i] && buffer[i] != ' ') return false;
    return true;
}

// The date a "MM/DD/YY" buffer names, the century taken from `century`.
std::optional<Date> parse_date(const std::string& buffer, int century) {
    // The fixed offsets 0, 3 and 6 below rely on the "99/99/99" template that layout gives to
    // dates.
    if (buffer.size() < 8) return std::nullopt;
    const auto month = date_part(std::string_view(buffer).substr(0, 2));
    const auto day = date_part(std::string_view(buffer).substr(3, 2));
    const auto year = date_part(std::string_view(buffer).substr(6, 2));
    if (!month || !day || !year) return std::nullopt;
    const Date d = Date::from_ymd(century + *year, *month, *day);
    if (d.empty()) return std::nullopt;
    return d;
}

int century_of(const Value& original) {
    if (original.is_date() && !original.date().empty()) {
        int year = 0, month = 0, day = 0;
        original.date().to_ymd(year, month, day);
        // The integer division drops the last two digits: 2024 / 100 * 100 is 2000, so a typed
        // year 31 becomes 2031.
        return year / 100 * 100;
    }
    return 1900; // the run-time's default century for two-digit years, as CTOD has it
}

} // namespace

// Takes an unsigned char because the upper half of the code page would be negative in a signed
// char and fail the range tests; callers cast first.
bool is_letter(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    // Code page 850: the accented and national letters.
    static constexpr std::array<std::pair<unsigned char, unsigned char>, 10> ranges = {{
        {0x80, 0x9B},
        {0x9D, 0x9D},
        {0x9F, 0xA5},
        {0xB5, 0xB7},
        {0xC6, 0xC7},
        {0xD0, 0xD8},
        {0xDE, 0xDE},
        {0xE0, 0xE5},
        {0xE7, 0xED},
        {0xE6, 0xE6},
    }};
    for (const auto& [low, high] : ranges)
        if (c >= low && c <= high) return true;
    return false;
}

// "@R 999-999" gives the function "R" and the template "999-999". The first blank ends the
// functions, and further blanks belong to the template. With no blank, as in "@Z", the template
// stays empty and layout chooses one from the value.
Picture parse(std::string_view picture) {
    Picture p;
    if (!picture.empty() && picture.front() == '@') {
        const auto blank = picture.find(' ');
        for (char c : picture.substr(1, blank == std::string_view::npos ? std::string_view::npos : blank - 1))
            p.functions += upper_letter(c);
        if (blank != std::string_view::npos) p.mask = std::string(picture.substr(blank + 1));
    } else {
        p.mask = std::string(picture);
    }
    return p;
}

// A start below 0 is clamped and one past the end finds nothing, so a caller may pass index + 1
// without a check; prev_editable does the same for index - 1.
int Layout::next_editable(int from) const {
    for (int i = std::max(from, 0); i < static_cast<int>(editable.size()); ++i)
        if (editable[static_cast<std::size_t>(i)]) return i;
    return -1;
}

int Layout::prev_editable(int from) const {
    for (int i = std::min(from, static_cast<int>(editable.size()) - 1); i >= 0; --i)
        if (editable[static_cast<std::size_t>(i)]) return i;
    return -1;
}

// Under the number template "999.99", index 1 gives {0, 2} and index 4 gives {4, 5}. A number's
// section can contain commas, so whoever shifts characters must skip cells that are not editable.
// For the text template "(999) 999", index 2 gives {1, 3}.
std::pair<int, int> Layout::section(int index) const {
    const int size = static_cast<int>(mask.size());
    if (type == 'N') {
        if (decimal < 0) return {0, size - 1};
        return index < decimal ? std::pair{0, decimal - 1} : std::pair{decimal + 1, size - 1};
    }
    int low = index, high = index;
    while (low > 0 && editable[static_cast<std::size_t>(low - 1)]) --low;
    while (high + 1 < size && editable[static_cast<std::size_t>(high + 1)]) ++high;
    return {low, high};
}

Layout layout(const Value& v, const Picture& p) {
    Layout l;
    l.type = v.type();
    switch (l.type) {
    case 'C':
        // Without a template a text gets one position per character, so an empty text gets none
        // and first stays -1.
        l.mask = p.mask.empty() ? std::string(v.text().size(), p.has('!') ? '!' : 'X') : p.mask;
        break;
    case 'N':
        // A picture with functions only, or with a template that has no digit position, falls back
        // to the width and decimals of this value.
        l.mask = has_digit_positions(p.mask) ? p.mask : number_mask(v.number());
        break;
    case 'D':
        // The picture's template is ignored for dates, since parse_date reads month, day and year
        // at fixed places.
        l.mask = "99/99/99";
        break;
    case 'L':
        l.mask.assign(1, !p.mask.empty() && upper_letter(p.mask.front()) == 'Y' ? 'Y' : 'L');
        break;
    default:
        break;
    }
    l.editable.resize(l.mask.size());
    for (std::size_t i = 0; i < l.mask.size(); ++i) l.editable[i] = editable_in(l.type, l.mask[i]);
    if (l.type == 'N') {
        const auto point = l.mask.find('.');
        l.decimal = point == std::string::npos ? -1 : static_cast<int>(point);
    }
    l.first = l.next_editable(0);
    l.last = l.prev_editable(static_cast<int>(l.mask.size()) - 1);
    return l;
}

// The cases go by the layout's type and read the value accordingly, so v must have the type of the
// value the layout was made from.
std::string format(const Value& v, const Layout& l, const Picture& p, bool editing) {
    switch (l.type) {
    case 'C':
        return format_text(v.text(), l, p);
    case 'N':
        return format_number(v.number(), l, p, editing);
    case 'D':
        return DTOC(v.date());
    case 'L':
        return l.mask == "Y" ? (v.logical() ? "Y" : "N") : (v.logical() ? "T" : "F");
    default:
        return {};
    }
}

// The index must lie inside the template and should be an editable one: for a text, a literal
// falls into the default case and would take any character.
std::optional<char> accept(const Layout& l, int index, char c, const Picture& p) {
    const char m = l.mask[static_cast<std::size_t>(index)];
    const char u = upper_letter(c);
    switch (l.type) {
    case 'C': {
        bool ok = false;
        switch (m) {
        case '9':
            ok = is_digit(c);
            break;
        case '#':
            ok = is_digit(c) || c == ' ' || c == '+' || c == '-';
            break;
        case 'A':
            ok = is_letter(static_cast<unsigned char>(c));
            break;
        case 'N':
            ok = is_letter(static_cast<unsigned char>(c)) || is_digit(c);
            break;
        case 'L':
        case 'Y':
            ok = std::string_view(m == 'L' ? "TFYN" : "YN").find(u) != std::string_view::npos;
            c = u;
            break;
        case '!':
            c = u;
            ok = true;
            break;
        default: // 'X'
            ok = true;
        }
        if (!ok) return std::nullopt;
        return p.has('!') ? upper_letter(c) : c;
    }
    case 'N':
        // The decimal point is refused here because it is a literal of the template, not something
        // stored by typing.
        if (is_digit(c) || c == ' ' || c == '-') return c;
        return std::nullopt;
    case 'D':
        if (is_digit(c) || c == ' ') return c;
        return std::nullopt;
    case 'L':
        // The answer is stored in the template's own letters: "Y" typed under "L" becomes "T", and
        // "T" typed under "Y" becomes "Y".
        if (u == 'T' || u == 'Y') return m == 'Y' ? 'Y' : 'T';
        if (u == 'F' || u == 'N') return m == 'Y' ? 'N' : 'F';
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<Value> unformat(const std::string& buffer, const Layout& l, const Picture& p,
                              const Value& original) {
    switch (l.type) {
    case 'C': {
        const std::string& before = original.text();
        std::string out;
        std::size_t covered = 0; // how much of the original the buffer stands for
        if (p.has('R')) {
            for (std::size_t i = 0; i < buffer.size(); ++i)
                if (l.editable[i]) out += buffer[i];
            covered = out.size();
        } else {
            out = buffer;
            covered = buffer.size();
        }
        // With R and "999-999" the buffer covers six characters, so an original "12345678" keeps
        // its "78". Without R the literals count as covered and become part of the text.
        if (before.size() > covered) out += before.substr(covered);
        return Value(out);
    }
    case 'N': {
        const int end = l.decimal >= 0 ? l.decimal : static_cast<int>(buffer.size());
        std::string whole, fraction;
        for (int i = 0; i < static_cast<int>(buffer.size()); ++i) {
            if (!l.editable[static_cast<std::size_t>(i)]) continue;
            const char c = buffer[static_cast<std::size_t>(i)];
            if (i < end) {
                // Blanks in the whole part vanish, while in the fraction they count as zeros to
                // keep the place of later digits: ". 5" is read as .05, not .5.
                if (c != ' ') whole += c;
            } else {
                fraction += c == ' ' ? '0' : c;
            }
        }
        const std::string text = whole + (fraction.empty() ? "" : "." + fraction);
        return Value(VAL(text));
    }
    case 'D': {
        // A date field left blank is a valid empty date; it must be caught first, as parse_date
        // would refuse it.
        if (blank_positions(buffer, l)) return Value(Date{});
        if (auto d = parse_date(buffer, century_of(original))) return Value(*d);
        return std::nullopt;
    }
    case 'L':
        return Value::logical(!buffer.empty() &&
                              (upper_letter(buffer[0]) == 'T' || upper_letter(buffer[0]) == 'Y'));
    default:
        return original;
    }
}

bool bad_date(const std::string& buffer, const Layout& l, const Value& original) {
    // True just when unformat would give nothing for the same date buffer, so the two must keep
    // the same blank test and the same century.
    return l.type == 'D' && !blank_positions(buffer, l) && !parse_date(buffer, century_of(original));
}

} // namespace zarviko::picture

namespace zarviko {

std::string TRANSFORM(const Value& value, std::string_view picture_text) {
    // An empty picture is handled before parse, so numbers get STR's form directly. A picture of
    // functions alone, such as "@!", is not empty and goes through layout.
    if (picture_text.empty()) {
        if (value.is_number()) return STR(value);
        return plain_text(value);
    }
    const picture::Picture p = picture::parse(picture_text);
    return picture::format(value, picture::layout(value, p), p, false);
}

} // namespace zarviko
