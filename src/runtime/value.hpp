#pragma once
// The run-time's dynamically typed value: NIL, number, text, logical, date, array, code block, object.

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zarviko {

class Value;

// Base of the run-time's objects (browse grid, columns, entry fields).
class Object {
public:
    virtual ~Object() = default;
    virtual std::string_view class_name() const = 0;
};

// A calendar date as a day number; 0 is the empty date.
struct Date {
    std::int64_t day = 0; // days since 1 January 4713 BC (Julian day number)
    bool empty() const { return day == 0; }
    static Date from_ymd(int year, int month, int day); // empty Date when not a real day
    void to_ymd(int& year, int& month, int& day) const;
    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date&, const Date&) = default;
};

// A code block: evaluated on demand with any number of arguments.
using Block = std::function<Value(std::span<const Value>)>;
using Array = std::vector<Value>;

// A number is a whole number kept exactly as a 64-bit integer, or a floating-point number: only a value
// with a fraction, infinite, NaN or beyond the range of 64-bit integers is kept as floating point. Row
// numbers and file offsets beyond 2^53 stay exact that way. Both kinds have the type letter N.
class Value {
public:
    Value() = default; // NIL
    Value(double n);
    Value(int n) : m_data(static_cast<std::int64_t>(n)) {}
    Value(long n) : m_data(static_cast<std::int64_t>(n)) {}
    Value(long long n) : m_data(static_cast<std::int64_t>(n)) {}
    Value(unsigned long n) : Value(static_cast<unsigned long long>(n)) {}
    Value(unsigned long long n);
    Value(std::string s) : m_data(std::move(s)) {}
    Value(std::string_view s) : m_data(std::string(s)) {}
    Value(const char* s) : m_data(std::string(s)) {}
    Value(Date d) : m_data(d) {}
    Value(bool) = delete; // logical values are made with Value::logical, never by accident

    static Value nil() { return {}; }
    static Value number(double n) { return Value(n); }
    static Value text(std::string s) { return Value(std::move(s)); }
    static Value logical(bool b);
    static Value date(Date d) { return Value(d); }
    static Value array(Array elements);
    static Value empty_array() { return array(Array{}); }
    static Value block(Block b);
    static Value object(std::shared_ptr<Object> o);

    // The run-time's type letter: N C L D A B O U.
    char type() const;
    bool is_nil() const { return std::holds_alternative<std::monostate>(m_data); }
    bool is_number() const { return is_integer() || std::holds_alternative<double>(m_data); }
    // A number kept as an exact 64-bit integer (every whole number within that range).
    bool is_integer() const { return std::holds_alternative<std::int64_t>(m_data); }
    bool is_text() const { return std::holds_alternative<std::string>(m_data); }
    bool is_logical() const { return std::holds_alternative<Logical>(m_data); }
    bool is_date() const { return std::holds_alternative<Date>(m_data); }
    bool is_array() const { return std::holds_alternative<std::shared_ptr<Array>>(m_data); }
    bool is_block() const { return std::holds_alternative<std::shared_ptr<Block>>(m_data); }
    bool is_object() const { return std::holds_alternative<std::shared_ptr<Object>>(m_data); }

    // Accessors give a neutral value (0, "", false, empty date) for another type.
    double number() const; // an integer beyond 2^53 as the nearest double
    // The number cut toward zero, exact for an integer; a floating-point number beyond the range is held to
    // its ends, NaN gives 0.
    std::int64_t integer() const {
        if (const auto* whole = std::get_if<std::int64_t>(&m_data)) return *whole;
        return integer_of_other();
    }
    const std::string& text() const {
        if (const auto* s = std::get_if<std::string>(&m_data)) return *s;
        return no_text();
    }
    // The text moved out of a text value, which is left an empty text; an empty text for any other value.
    std::string take_text();
    bool logical() const;
    Date date() const;
    // Arrays and objects are shared: copies of a Value refer to the same array or object.
    Array& array() const; // asserts is_array()
    std::shared_ptr<Object> object() const;
    template <class T> std::shared_ptr<T> as() const { return std::dynamic_pointer_cast<T>(object()); }

    // Evaluates a code block; NIL for any other value.
    Value eval(std::span<const Value> args = {}) const;
    Value eval(std::initializer_list<Value> args) const;

    // `==`: exact equality (texts of the same length and characters).
    friend bool exactly_equal(const Value& a, const Value& b);
    // `=`: NIL = NIL is true, NIL = anything else false; otherwise as `==`
    // except that a text equals any text it starts with when the right one is shorter.
    friend bool equal(const Value& a, const Value& b);
    // The order of two numbers, exact whatever kind each is kept as; unordered when one is NaN.
    friend std::partial_ordering compare_numbers(const Value& a, const Value& b);

private:
    std::int64_t integer_of_other() const; // integer() of a value not kept as an integer
    static const std::string& no_text();
    struct Logical {
        bool value;
        friend bool operator==(const Logical&, const Logical&) = default;
    };
    std::variant<std::monostate, std::int64_t, double, std::string, Logical, Date, std::shared_ptr<Array>,
                 std::shared_ptr<Block>, std::shared_ptr<Object>>
        m_data;
};

} // namespace zarviko
