#include "runtime/nation_messages.hpp"

#include <array>

namespace zarviko {

std::string NATIONMSG(int n) {
    // Only the messages the field-entry layer writes on the top row have a text.
    static constexpr std::array<const char*, 12> messages = {
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "Ins",          // 7: insert mode on
        "   ",          // 8: insert mode off
        "Invalid date", // 9
        "Range: ",      // 10
        " - ",          // 11
    };
    return n >= 0 && n < static_cast<int>(messages.size()) ? messages[static_cast<std::size_t>(n)] : "";
}

} // namespace zarviko
