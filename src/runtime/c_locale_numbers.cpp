#include "runtime/c_locale_numbers.hpp"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace zarviko {

namespace {

// The calling thread uses the C locale for as long as this lives, so that the point is '.' even where
// the program or a library has set LC_NUMERIC. The C locale is built into the C library: newlocale
// neither allocates nor reads a file for it.
class CLocaleScope {
public:
    CLocaleScope() : m_previous(uselocale(c_locale())) {}
    ~CLocaleScope() {
        if (m_previous != locale_t{}) uselocale(m_previous);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    static locale_t c_locale() {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
        return c;
    }
    locale_t m_previous;
};

} // namespace

std::optional<double> parse_plain_decimal(std::string_view digits) {
    const std::string text(digits); // strtod reads up to a NUL
    const CLocaleScope c_locale;
    char* end = nullptr;
    const double n = std::strtod(text.c_str(), &end);
    // The digits were checked by the caller, so strtod takes them all; only an overflow is not a number.
    if (std::isinf(n)) return std::nullopt;
    return n;
}

std::string format_fixed(double n, int decimals) {
    // 309 digits before the point at most, a sign, the point and the terminating NUL.
    std::string out(static_cast<std::size_t>(decimals) + 320, '\0');
    const CLocaleScope c_locale;
    const int length = std::snprintf(out.data(), out.size(), "%.*f", decimals, n);
    out.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return out;
}

} // namespace zarviko
