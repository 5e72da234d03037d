#include "extension/extend.hpp"

#include <cmath>

namespace zarviko {

namespace extension_detail {

Call* innermost = nullptr;

namespace {

const Argument* argument(int n) {
    const Call* call = innermost;
    if (call == nullptr || n < 1 || static_cast<std::size_t>(n) > call->args.size()) return nullptr;
    return &call->args[static_cast<std::size_t>(n) - 1];
}

} // namespace

int argint_otherwise(int n) {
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

} // namespace extension_detail

using extension_detail::innermost;
using extension_detail::low_word;

void RETLOGICAL(std::int64_t value) {
    if (extension_detail::Call* call = innermost) {
        call->result = extension_detail::Result::logical;
        call->result_number = value != 0;
    }
}

void STOREINT(std::int64_t value, int n) {
    if (const Argument* arg = extension_detail::argument(n)) arg->store(Value(low_word(value)));
}

} // namespace zarviko
