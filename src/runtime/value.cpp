#include "runtime/value.hpp"

#include <cassert>

namespace zarviko {

namespace {
const std::string empty_text;
}

Date Date::from_ymd(int year, int month, int day) {
    if (month < 1 || month > 12 || day < 1 || year < 1) return {};
    static constexpr int days_in_month[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int last = days_in_month[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day > last) return {};
    // Proleptic Gregorian calendar to Julian day number.
    const std::int64_t a = (14 - month) / 12;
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
    const std::int64_t b = (4 * a + 3) / 146097;
    const std::int64_t c = a - 146097 * b / 4;
    const std::int64_t dd = (4 * c + 3) / 1461;
    const std::int64_t e = c - 1461 * dd / 4;
    const std::int64_t m = (5 * e + 2) / 153;
    d = static_cast<int>(e - (153 * m + 2) / 5 + 1);
    month = static_cast<int>(m + 3 - 12 * (m / 10));
    year = static_cast<int>(100 * b + dd - 4800 + m / 10);
}

Value Value::logical(bool b) {
    Value v;
    v.m_data = Logical{b};
    return v;
}

Value Value::array(Array elements) {
    Value v;
    v.m_data = std::make_shared<Array>(std::move(elements));
    return v;
}

Value Value::block(Block b) {
    Value v;
    v.m_data = std::make_shared<Block>(std::move(b));
    return v;
}

Value Value::object(std::shared_ptr<Object> o) {
    Value v;
    if (o) v.m_data = std::move(o);
    return v;
}

char Value::type() const {
    static constexpr char letters[] = {'U', 'N', 'C', 'L', 'D', 'A', 'B', 'O'};
    return letters[m_data.index()];
}

double Value::number() const { return is_number() ? std::get<double>(m_data) : 0.0; }

const std::string& Value::text() const { return is_text() ? std::get<std::string>(m_data) : empty_text; }

bool Value::logical() const { return is_logical() && std::get<Logical>(m_data).value; }

Date Value::date() const { return is_date() ? std::get<Date>(m_data) : Date{}; }

Array& Value::array() const {
    assert(is_array());
    return *std::get<std::shared_ptr<Array>>(m_data);
}

std::shared_ptr<Object> Value::object() const {
    return is_object() ? std::get<std::shared_ptr<Object>>(m_data) : nullptr;
}

Value Value::eval(std::span<const Value> args) const {
    if (!is_block()) return {};
    return (*std::get<std::shared_ptr<Block>>(m_data))(args);
}

Value Value::eval(std::initializer_list<Value> args) const {
    return eval(std::span<const Value>(args.begin(), args.size()));
}

bool exactly_equal(const Value& a, const Value& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
    case 'U':
        return true;
    case 'N':
        return a.number() == b.number();
    case 'C':
        return a.text() == b.text();
    case 'L':
        return a.logical() == b.logical();
    case 'D':
        return a.date() == b.date();
    default:
        return a.m_data == b.m_data; // same array, block or object
    }
}

bool equal(const Value& a, const Value& b) {
    if (a.is_text() && b.is_text()) return a.text().starts_with(b.text());
    return exactly_equal(a, b);
}

} // namespace zarviko
