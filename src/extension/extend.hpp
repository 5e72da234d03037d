#pragma once
// The extension-routine interface: a routine is a plain `void ROUTINE()` that reaches the arguments and
// the result of the call it runs in only through ARGINT, RETINT, RETLOGICAL and STOREINT.

#include "runtime/argument.hpp"
#include "runtime/value.hpp"

#include <cassert>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace zarviko {

using ExtensionRoutine = void (*)();

namespace extension_detail {

// What a routine made its result: RETINT and RETLOGICAL give no other kinds.
enum class Result : std::uint8_t { nil, integer, logical };

// A call in progress: its arguments, its result (NIL until the routine sets one) and the call it runs in.
// The result is kept as a kind and a number, made a Value only when the call ends.
struct Call {
    std::span<const Argument> args;
    Result result = Result::nil;
    std::int64_t result_number = 0; // the integer, or the logical as 0 or 1
    Call* outer = nullptr;
    Value result_value() const {
        if (result == Result::integer) return Value(result_number);
        if (result == Result::logical) return Value::logical(result_number != 0);
        return {};
    }
};

// The innermost call in progress; each links to the one it runs in. Kept in the calls themselves, on the
// stack, so that a call costs no allocation and no growing list.
extern Call* innermost;

// Keeps the call innermost for exactly as long as the routine runs, however it leaves (program end
// unwinds through here).
class CallScope {
public:
    explicit CallScope(Call& call) : m_call(call) {
        call.outer = innermost;
        innermost = &call;
    }
    ~CallScope() { innermost = m_call.outer; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    Call& m_call;
};

// The low 16 bits of a whole number, two's complement.
constexpr int low_word(std::int64_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(value) & 0xFFFF));
}

// ARGINT of an argument that is missing or not kept as a whole number.
int argint_otherwise(int n);

} // namespace extension_detail

// The parts of a call that every byte of a screen runs (BYTEREAD's) are inline here: each costs a few
// instructions where a call of its own would cost as many again.

// Runs routine with args (numbered from 1) as the current call and gives its result: NIL unless the
// routine set one. Calls nest: a routine may call another and then still see its own arguments.
inline Value call_extension(ExtensionRoutine routine, std::span<const Argument> args = {}) {
    assert(routine != nullptr);
    extension_detail::Call call{args};
    {
        const extension_detail::CallScope scope(call);
        routine();
    }
    return call.result_value();
}
// The same with the arguments written out at the call, which then costs no allocation.
inline Value call_extension(ExtensionRoutine routine, std::initializer_list<Argument> args) {
    return call_extension(routine, std::span(args.begin(), args.size()));
}

// Argument n of the current call as a signed 16-bit integer: the low 16 bits of the number cut toward zero
// (65535 gives -1, 65536 gives 0), read through the reference when passed by reference. A missing argument,
// NIL, a value that is not a number, and an infinite or NaN number give 0; so does any call outside a
// routine.
inline int ARGINT(int n) {
    const extension_detail::Call* call = extension_detail::innermost;
    if (call != nullptr && n >= 1 && static_cast<std::size_t>(n) <= call->args.size()) {
        const Value& value = call->args[static_cast<std::size_t>(n) - 1].get();
        if (value.is_integer()) return extension_detail::low_word(value.integer());
    }
    return extension_detail::argint_otherwise(n);
}

// Makes the current call's result value as a signed 16-bit integer (its low 16 bits: 40000 gives -25536).
inline void RETINT(std::int64_t value) {
    if (extension_detail::Call* call = extension_detail::innermost) {
        call->result = extension_detail::Result::integer;
        call->result_number = extension_detail::low_word(value);
    }
}

// Makes the current call's result a logical: true when value is not 0.
void RETLOGICAL(std::int64_t value);

// Stores value as a signed 16-bit number into the caller's variable when argument n of the current call
// was passed by reference; does nothing when it was passed by value or is missing.
void STOREINT(std::int64_t value, int n);

} // namespace zarviko
