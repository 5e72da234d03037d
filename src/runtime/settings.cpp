/*
 * Keeps the numbered settings in one array, filled with the defaults at first use. SET returns a
 * slot's old value and may replace it; numbers 26 to 32 end up holding only logicals, the others
 * take any value as given.
 */
#include "runtime/settings.hpp"

#include "runtime/text_ops.hpp"

#include <array>

namespace zarviko {

namespace {

// The range includes 31, which has no name in the enum but starts false and converts text like its
// neighbours.
bool is_logical_setting(int n) { return n >= SET_BELL && n <= SET_SCOREBOARD; }

std::array<Value, setting_count> defaults() {
    std::array<Value, setting_count> s{};
    for (int n = SET_BELL; n <= SET_SCOREBOARD; ++n) s[static_cast<std::size_t>(n)] = Value::logical(false);
    s[SET_ESCAPE] = Value::logical(true);
    s[SET_SCOREBOARD] = Value::logical(true);
    return s;
}

std::array<Value, setting_count>& settings() {
    static std::array<Value, setting_count> s = defaults();
    return s;
}

} // namespace

Value SET(int n, std::optional<Value> value) {
    if (n < 0 || n >= setting_count) return {};
    Value& slot = settings()[static_cast<std::size_t>(n)];
    Value old = slot;
    if (value) {
        // Only the start of the text counts, after leading blanks: " on" and "Once" turn the
        // setting on, "OFF" and "" turn it off.
        if (is_logical_setting(n) && value->is_text())
            slot = Value::logical(UPPER(LTRIM(value->text())).starts_with("ON"));
        else if (is_logical_setting(n) && !value->is_logical())
            ; // a logical setting keeps its value when given something that is neither text nor logical
        else
            slot = *value;
    }
    return old;
}

bool setting_on(int n) {
    return n >= 0 && n < setting_count && settings()[static_cast<std::size_t>(n)].logical();
}

void reset_settings() { settings() = defaults(); }

} // namespace zarviko
