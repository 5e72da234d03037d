/*
 * Implements the parts of the tagged union that are not inline: building numbers, copying, moving
 * and ending the kinds that own memory, comparing values, and converting dates to and from day
 * numbers. The inline constructors and assignments set the kind first and then call copy_owned or
 * move_owned to build the matching union member; release ends it. Whole numbers within the int64
 * range are stored as integers, and comparisons between the two number kinds avoid rounding the
 * integer.
 */
#include "runtime/value.hpp"

#include <cassert>
#include <cmath>
#include <limits>

namespace zarviko {

namespace {

const std::string empty_text;

// 2^63 as a double: the doubles below it and at or above -2^63 are exactly the ones an int64 holds.
constexpr double two_to_63 = 9223372036854775808.0;

bool fits_integer(double n) { return n >= -two_to_63 && n < two_to_63; }

// a against b for an integer and a double, without rounding the integer to a double.
std::partial_ordering integer_against(std::int64_t a, double b) {
    // NaN has to be caught first: it fails both range tests below and would reach the cast to an
    // integer, which is undefined for it.
    if (std::isnan(b)) return std::partial_ordering::unordered;
    if (b >= two_to_63) return std::partial_ordering::less;
    if (b < -two_to_63) return std::partial_ordering::greater;
    // Whole parts are compared first, then the fraction: 3 against 3.5 leaves 0.5 and is less, -3
    // against -3.5 leaves -0.5 and is greater.
    const double whole = std::trunc(b);
    const auto cut = static_cast<std::int64_t>(whole);
    if (a != cut) return a <=> cut;
    // Equal whole parts: b's fraction decides.
    return 0.0 <=> b - whole;
}

} // namespace

Value::Value(double n) {
    // 3.0 becomes the integer 3 and -0.0 the integer 0, while 2^63 stays floating because the
    // largest int64 is one below it.
    if (std::isfinite(n) && std::trunc(n) == n && fits_integer(n)) {
        m_kind = Kind::integer;
        m_integer = static_cast<std::int64_t>(n);
    } else {
        m_kind = Kind::floating;
        m_floating = n;
    }
}

Value::Value(unsigned long long n) {
    if (n <= static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())) {
        m_kind = Kind::integer;
        m_integer = static_cast<std::int64_t>(n);
    } else {
        m_kind = Kind::floating;
        m_floating = static_cast<double>(n);
    }
}

// No union member is alive yet, so each is built with placement new; assigning would use an
// unbuilt object. A text gets its own string, while the shared kinds only add a reference.
void Value::copy_owned(const Value& other) {
    switch (other.m_kind) {
    case Kind::text:
        new (&m_text) std::string(other.m_text);
        break;
    case Kind::array:
        new (&m_array) std::shared_ptr<Array>(other.m_array);
        break;
    case Kind::block:
        new (&m_block) std::shared_ptr<Block>(other.m_block);
        break;
    case Kind::object:
        new (&m_object) std::shared_ptr<Object>(other.m_object);
        break;
    default:
        assert(false);
    }
}

// The source keeps its kind, so its destructor still ends the emptied member. A moved-from array
// value still answers is_array() but has no array behind it.
void Value::move_owned(Value&& other) noexcept {
    switch (other.m_kind) {
    case Kind::text:
        new (&m_text) std::string(std::move(other.m_text));
        break;
    case Kind::array:
        new (&m_array) std::shared_ptr<Array>(std::move(other.m_array));
        break;
    case Kind::block:
        new (&m_block) std::shared_ptr<Block>(std::move(other.m_block));
        break;
    case Kind::object:
        new (&m_object) std::shared_ptr<Object>(std::move(other.m_object));
        break;
    default:
        assert(false);
    }
}

// Since the kind stays, the caller must give the value a new one or be destroying it; otherwise
// the member would be ended twice.
void Value::release() noexcept {
    switch (m_kind) {
    case Kind::text:
        m_text.~basic_string();
        break;
    case Kind::array:
        m_array.~shared_ptr();
        break;
    case Kind::block:
        m_block.~shared_ptr();
        break;
    case Kind::object:
        m_object.~shared_ptr();
        break;
    default:
        break;
    }
}

Date Date::from_ymd(int year, int month, int day) {
    if (month < 1 || month > 12 || day < 1 || year < 1) return {};
    static constexpr int days_in_month[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int last = days_in_month[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day > last) return {};
    // Proleptic Gregorian calendar to Julian day number.
    const std::int64_t a = (14 - month) / 12;
    // Years are counted from March, which puts the leap day last. For 1 January 2000, a is 1, y is
    // 6799 and m is 10, giving day 2451545.
    const std::int64_t y = year + 4800 - a;
    const std::int64_t m = month + 12 * a - 3;
    return Date{day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045};
}

void Date::to_ymd(int& year, int& month, int& d) const {
    if (empty()) {
        year = month = d = 0;
        return;
    }
    const std::int64_t a = day + 32044;
    // Undoes from_ymd by peeling off centuries (146097 days in 400 years), then years (1461 days
    // in four), then months from March. Day 2451545 gives b 67, dd 99 and m 10, which is 1 January
    // 2000.
    const std::int64_t b = (4 * a + 3) / 146097;
    const std::int64_t c = a - 146097 * b / 4;
    const std::int64_t dd = (4 * c + 3) / 1461;
    const std::int64_t e = c - 1461 * dd / 4;
    const std::int64_t m = (5 * e + 2) / 153;
    d = static_cast<int>(e - (153 * m + 2) / 5 + 1);
    month = static_cast<int>(m + 3 - 12 * (m / 10));
    year = static_cast<int>(100 * b + dd - 4800 + m / 10);
}

Value Value::array(Array elements) {
    // Allocated before the kind is set, so a failed allocation cannot leave a value that claims an
    // array it does not hold.
    auto shared = std::make_shared<Array>(std::move(elements));
    Value v;
    v.m_kind = Kind::array;
    new (&v.m_array) std::shared_ptr<Array>(std::move(shared));
    return v;
}

Value Value::block(Block b) {
    auto shared = std::make_shared<Block>(std::move(b));
    Value v;
    v.m_kind = Kind::block;
    new (&v.m_block) std::shared_ptr<Block>(std::move(shared));
    return v;
}

Value Value::object(std::shared_ptr<Object> o) {
    Value v;
    if (o) {
        v.m_kind = Kind::object;
        new (&v.m_object) std::shared_ptr<Object>(std::move(o));
    }
    return v;
}

double Value::number() const {
    if (m_kind == Kind::integer) return static_cast<double>(m_integer);
    return m_kind == Kind::floating ? m_floating : 0.0;
}

std::int64_t Value::integer_of_other() const {
    if (m_kind != Kind::floating) return 0;
    const double n = m_floating;
    if (std::isnan(n)) return 0;
    // The ends are tested before the cast, which is undefined out of range: 1e19 gives the largest
    // int64.
    if (n >= two_to_63) return std::numeric_limits<std::int64_t>::max();
    if (n < -two_to_63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(n));
}

std::partial_ordering compare_numbers(const Value& a, const Value& b) {
    if (a.is_integer() && b.is_integer()) return a.integer() <=> b.integer();
    if (a.is_integer()) return integer_against(a.integer(), b.number());
    // Comparing 0 with the result reverses it, since the operands were swapped; unordered stays
    // unordered.
    if (b.is_integer()) return 0 <=> integer_against(b.integer(), a.number());
    return a.number() <=> b.number();
}

const std::string& Value::no_text() { return empty_text; }

std::string Value::take_text() {
    if (!is_text()) return {};
    std::string out = std::move(m_text);
    // A moved-from string has unspecified contents, so it is cleared to leave a definite empty
    // text.
    m_text.clear();
    return out;
}

Array& Value::array() const {
    assert(is_array());
    return *m_array;
}

std::shared_ptr<Object> Value::object() const { return is_object() ? m_object : nullptr; }

bool exactly_equal(const Value& a, const Value& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
    case 'U':
        return true;
    case 'N':
        return compare_numbers(a, b) == 0;
    case 'C':
        return a.text() == b.text();
    case 'L':
        return a.logical() == b.logical();
    case 'D':
        return a.date() == b.date();
    case 'A':
        return a.m_array == b.m_array; // the same array
    case 'B':
        return a.m_block == b.m_block;
    default:
        return a.m_object == b.m_object;
    }
}

bool equal(const Value& a, const Value& b) {
    // The order of the operands matters: "ABC" equals "AB", but "AB" does not equal "ABC".
    if (a.is_text() && b.is_text()) return a.text().starts_with(b.text());
    return exactly_equal(a, b);
}

} // namespace zarviko
