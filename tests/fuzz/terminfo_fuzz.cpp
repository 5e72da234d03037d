// libFuzzer target: any bytes as a compiled terminfo description. The reader takes them or refuses them
// without reading outside; every string it answers lies within the bytes; each such string, expanded
// with parameters, ends with a bounded result. The bytes themselves are also expanded as a pattern.
#include "runtime/terminal/terminfo.hpp"
#include "runtime/terminal/terminfo_names.hpp"
#include "runtime/terminal/terminfo_params.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void fail(const char* why) {
    std::fprintf(stderr, "terminfo_fuzz: %s\n", why);
    std::abort();
}

constexpr std::size_t longest_expansion = 8192;

void expand_checked(std::string_view pattern, int a, int b) {
    zarviko::terminfo::StaticVariables statics{};
    if (zarviko::terminfo::expand(pattern, {a, b, a ^ b, 3, 0, 1, 255, -1, 7}, &statics).size() >
        longest_expansion)
        fail("an expansion beyond its bound");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    expand_checked(bytes, 24, 80);
    const auto d = zarviko::terminfo::Description::parse(bytes);
    if (!d) return 0;
    if (d->names().size() >= size) fail("names longer than the file");
    const auto check_string = [&](std::string_view name) {
        const char* s = d->string(name);
        if (s == nullptr) return;
        const auto length = std::strlen(s);
        if (length >= size) fail("a string longer than the file");
        expand_checked(std::string_view(s, length), 1, 2);
    };
    for (const auto name : zarviko::terminfo::string_names) check_string(name);
    for (const char* name : {"Ss", "Se", "smxx", "kUP", "kPRV5"}) check_string(name);
    for (const auto name : zarviko::terminfo::number_names)
        if (d->number(name) < -1) fail("a number below -1");
    for (const char* name : {"Tc", "U8"})
        if (d->number(name) < -1) fail("a number below -1");
    for (const char* name : {"am", "xenl", "XT", "AX"}) (void)d->flag(name);
    return 0;
}
