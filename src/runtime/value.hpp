#pragma once
// The run-time's dynamically typed value: NIL, number, text, logical, date, array, code block, object.

#include <compare>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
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
//
// Kept as a kind and a union rather than a std::variant: a value is made, moved and dropped several times
// for every cell of a screen, and the kinds that own nothing (NIL, numbers, logicals, dates) then cost a
// test of the kind and a copy of eight bytes, where a variant visits a table of functions each time.
class Value {
public:
    Value() noexcept : m_integer(0) {} // NIL
    Value(double n);
    Value(int n) noexcept : m_kind(Kind::integer) { m_integer = n; }
    Value(long n) noexcept : m_kind(Kind::integer) { m_integer = n; }
    Value(long long n) noexcept : m_kind(Kind::integer) { m_integer = n; }
    Value(unsigned long n) : Value(static_cast<unsigned long long>(n)) {}
    Value(unsigned long long n);
    Value(std::string s) noexcept : m_kind(Kind::text) { new (&m_text) std::string(std::move(s)); }
    Value(std::string_view s) : m_kind(Kind::text) { new (&m_text) std::string(s); }
    Value(const char* s) : Value(std::string_view(s)) {}
    Value(Date d) noexcept : m_kind(Kind::date) { m_date = d; }
    Value(bool) = delete; // logical values are made with Value::logical, never by accident

    Value(const Value& other) : m_kind(other.m_kind) {
        if (other.owns())
            copy_owned(other);
        else
            copy_bits(other);
    }
    Value(Value&& other) noexcept : m_kind(other.m_kind) {
        if (other.owns())
            move_owned(std::move(other));
        else
            copy_bits(other);
    }
    Value& operator=(const Value& other) {
        if (this != &other) *this = Value(other);
        return *this;
    }
    Value& operator=(Value&& other) noexcept {
        if (this == &other) return *this;
        if (owns()) {
            // The other value may live inside what this one holds (an element of its array): it is taken
            // out before that is let go.
            Value taken(std::move(other));
            release();
            take(std::move(taken));
        } else {
            take(std::move(other));
        }
        return *this;
    }
    ~Value() {
        // A text, as a cell's is, is let go here; the shared kinds in release().
        if (owns()) {
            if (m_kind == Kind::text)
                m_text.~basic_string();
            else
                release();
        }
    }

    static Value nil() { return {}; }
    static Value number(double n) { return Value(n); }
    static Value text(std::string s) { return Value(std::move(s)); }
    static Value logical(bool b) noexcept {
        Value v;
        v.m_kind = Kind::logical;
        v.m_logical = b;
        return v;
    }
    static Value date(Date d) { return Value(d); }
    static Value array(Array elements);
    static Value empty_array() { return array(Array{}); }
    static Value block(Block b);
    static Value object(std::shared_ptr<Object> o);

    // The run-time's type letter: N C L D A B O U.
    char type() const { return "UNNLDCABO"[static_cast<int>(m_kind)]; }
    bool is_nil() const { return m_kind == Kind::nil; }
    bool is_number() const { return m_kind == Kind::integer || m_kind == Kind::floating; }
    // A number kept as an exact 64-bit integer (every whole number within that range).
    bool is_integer() const { return m_kind == Kind::integer; }
    bool is_text() const { return m_kind == Kind::text; }
    bool is_logical() const { return m_kind == Kind::logical; }
    bool is_date() const { return m_kind == Kind::date; }
    bool is_array() const { return m_kind == Kind::array; }
    bool is_block() const { return m_kind == Kind::block; }
    bool is_object() const { return m_kind == Kind::object; }

    // Accessors give a neutral value (0, "", false, empty date) for another type.
    double number() const; // an integer beyond 2^53 as the nearest double
    // The number cut toward zero, exact for an integer; a floating-point number beyond the range is held to
    // its ends, NaN gives 0.
    std::int64_t integer() const {
        if (m_kind == Kind::integer) return m_integer;
        return integer_of_other();
    }
    const std::string& text() const {
        if (m_kind == Kind::text) return m_text;
        return no_text();
    }
    // The text itself, to change in place; nullptr for any other value.
    std::string* text_in_place() { return m_kind == Kind::text ? &m_text : nullptr; }
    // The text moved out of a text value, which is left an empty text; an empty text for any other value.
    std::string take_text();
    bool logical() const { return m_kind == Kind::logical && m_logical; }
    Date date() const { return m_kind == Kind::date ? m_date : Date{}; }
    // Arrays and objects are shared: copies of a Value refer to the same array or object.
    Array& array() const; // asserts is_array()
    std::shared_ptr<Object> object() const;
    template <class T> std::shared_ptr<T> as() const { return std::dynamic_pointer_cast<T>(object()); }

    // Evaluates a code block; NIL for any other value. Inline: the grid evaluates a block for every cell.
    Value eval(std::span<const Value> args = {}) const {
        if (m_kind != Kind::block) return {};
        return (*m_block)(args);
    }
    Value eval(std::initializer_list<Value> args) const {
        return eval(std::span<const Value>(args.begin(), args.size()));
    }

    // `==`: exact equality (texts of the same length and characters).
    friend bool exactly_equal(const Value& a, const Value& b);
    // `=`: NIL = NIL is true, NIL = anything else false; otherwise as `==`
    // except that a text equals any text it starts with when the right one is shorter.
    friend bool equal(const Value& a, const Value& b);
    // The order of two numbers, exact whatever kind each is kept as; unordered when one is NaN.
    friend std::partial_ordering compare_numbers(const Value& a, const Value& b);

private:
    // The kinds that own nothing come first: a value owns a resource exactly when its kind is text or later.
    enum class Kind : std::uint8_t { nil, integer, floating, logical, date, text, array, block, object };
    bool owns() const { return m_kind >= Kind::text; }
    // The eight bytes of a kind that owns nothing, whichever it is (all are implicit-lifetime types).
    void copy_bits(const Value& other) noexcept {
        std::memcpy(&m_integer, &other.m_integer, sizeof m_integer);
    }
    void copy_owned(const Value& other);     // the kind already set from other, which owns
    void move_owned(Value&& other) noexcept; // the same, other left an empty text or a null pointer
    void release() noexcept;                 // ends what an owning kind holds; the kind is left as it was
    void take(Value&& other) noexcept {      // this holds nothing: becomes other, moved
        m_kind = other.m_kind;
        if (other.owns())
            move_owned(std::move(other));
        else
            copy_bits(other);
    }
    std::int64_t integer_of_other() const; // integer() of a value not kept as an integer
    static const std::string& no_text();

    union {
        std::int64_t m_integer;
        double m_floating;
        bool m_logical;
        Date m_date;
        std::string m_text;
        std::shared_ptr<Array> m_array;
        std::shared_ptr<Block> m_block;
        std::shared_ptr<Object> m_object;
    };
    Kind m_kind = Kind::nil;
};

} // namespace zarviko
