// libFuzzer target: HEX2DEC on any text returns a whole number, never NaN and never below 0, and for a
// text of at most two characters a byte value.
#include "convert/base_conversion.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const double v = zarviko::HEX2DEC(zarviko::Value::text(text));
    if (std::isnan(v) || v < 0 || v != std::trunc(v)) std::abort();
    if (size <= 2 && v > 255) std::abort();
    const double b = zarviko::BIN2DEC(zarviko::Value::text(text));
    if (std::isnan(b) || b != std::trunc(b)) std::abort();
    return 0;
}
