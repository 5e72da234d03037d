#pragma once
// One argument of a routine call: a value, or a reference to the caller's variable.

#include "runtime/value.hpp"

#include <cstdint>
#include <vector>

namespace zarviko {

class Argument {
public:
    Argument() = default; // a NIL passed by value
    Argument(Value v) : m_value(std::move(v)) {}
    // A whole number passed by value, made where the argument is.
    static Argument number(std::int64_t n) { return Argument(n, InPlace{}); }
    static Argument by_reference(Value& variable) {
        Argument a;
        a.m_reference = &variable;
        return a;
    }

    // The value seen through the argument (read through the reference when there is one).
    const Value& get() const { return m_reference ? *m_reference : m_value; }
    bool is_reference() const { return m_reference != nullptr; }
    // The caller's variable, to change in place; nullptr for an argument passed by value.
    Value* variable() const { return m_reference; }
    // Stores into the caller's variable; does nothing for an argument passed by value.
    void store(Value v) const {
        if (m_reference) *m_reference = std::move(v);
    }

private:
    struct InPlace {};
    Argument(std::int64_t n, InPlace) : m_value(n) {}
    Value m_value;
    Value* m_reference = nullptr;
};

// An argument list counted from 1 by the routines; an argument past the end reads as NIL.
using Arguments = std::vector<Argument>;

} // namespace zarviko
