#include "extension/extend.hpp"

#include <cassert>
#include <cmath>

namespace zarviko {

namespace {

struct Call {
    std::span<const Argument> args;
    Value result;
    Call* outer = nullptr; // the call this one runs in
};

// The innermost call in progress; each links to the one it runs in. Kept in the calls themselves, on the
// stack, so that a call costs no allocation and no growing list.
Call* innermost = nullptr;

Call* current_call() { return innermost; }

const Argument* argument(int n) {
    const Call* call = current_call();
    if (call == nullptr || n < 1 || static_cast<std::size_t>(n) > call->args.size()) return nullptr;
    return &call->args[static_cast<std::size_t>(n) - 1];
}

// The low 16 bits of a whole number, two's complement.
int low_word(std::int64_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(value) & 0xFFFF));
}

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

} // namespace

Value call_extension(ExtensionRoutine routine, std::span<const Argument> args) {
    assert(routine != nullptr);
    Call call{args, Value{}, nullptr};
    {
        const CallScope scope(call);
        routine();
    }
    return std::move(call.result);
}

int ARGINT(int n) {
    const Argument* arg = argument(n);
    if (arg == nullptr) return 0;
    const Value& value = arg->get();
    if (!value.is_number()) return 0;
    if (value.is_integer()) return low_word(value.integer());
    const double whole = std::trunc(value.number());
    if (!std::isfinite(whole)) return 0;
    // A double beyond the range of int64 cannot be cast; its remainder by 65536 is exact and fits (the
    // product is whole or within 65536 of it, so the difference is exact).
    const double low = whole - 65536 * std::trunc(whole / 65536); // -65535..65535, sign of whole
    return low_word(static_cast<std::int64_t>(low));
}

void RETINT(std::int64_t value) {
    if (Call* call = current_call()) call->result = Value(low_word(value));
}

void RETLOGICAL(std::int64_t value) {
    if (Call* call = current_call()) call->result = Value::logical(value != 0);
}

void STOREINT(std::int64_t value, int n) {
    if (const Argument* arg = argument(n)) arg->store(Value(low_word(value)));
}

} // namespace zarviko
