#include "extension/extend.hpp"

#include <cassert>
#include <cmath>
#include <vector>

namespace zarviko {

namespace {

struct Call {
    std::span<const Argument> args;
    Value result;
};

// The calls in progress, innermost last.
std::vector<Call*> calls;

Call* current_call() { return calls.empty() ? nullptr : calls.back(); }

const Argument* argument(int n) {
    const Call* call = current_call();
    if (call == nullptr || n < 1 || static_cast<std::size_t>(n) > call->args.size()) return nullptr;
    return &call->args[static_cast<std::size_t>(n) - 1];
}

// The low 16 bits of a whole number, two's complement.
int low_word(std::int64_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(value) & 0xFFFF));
}

// Keeps the call on the stack for exactly as long as the routine runs, however it leaves (program end
// unwinds through here).
class CallScope {
public:
    explicit CallScope(Call& call) { calls.push_back(&call); }
    ~CallScope() { calls.pop_back(); }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
};

} // namespace

Value call_extension(ExtensionRoutine routine, std::span<const Argument> args) {
    assert(routine != nullptr);
    Call call{args, Value{}};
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
