#include "editor/display_name.hpp"

#include "runtime/terminal/cp850.hpp"

#include <optional>

namespace zarviko {

namespace {

// Decodes one UTF-8 character at the front of text and drops it; nothing (and one byte dropped) when the
// bytes there are no well-formed UTF-8.
std::optional<char32_t> take_utf8(std::string_view& text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t ch = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        text.remove_prefix(1);
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, ch = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, ch = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, ch = lead & 0x07, least = 0x10000;
    }
    if (length == 0 || text.size() < length) {
        text.remove_prefix(1);
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            text.remove_prefix(1);
            return std::nullopt;
        }
        ch = (ch << 6) | (byte(i) & 0x3F);
    }
    if (ch < least || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
        text.remove_prefix(1);
        return std::nullopt;
    }
    text.remove_prefix(length);
    return ch;
}

bool control(char32_t ch) { return ch < 0x20 || (ch >= 0x7F && ch < 0xA0); }

// The format characters that reorder what follows them on the line (marks, embeddings, overrides,
// isolates): a name holding U+202E shows the rest of the message, or the shell's next line, backwards.
bool bidirectional_format(char32_t ch) {
    return ch == 0x061C || ch == 0x200E || ch == 0x200F || (ch >= 0x202A && ch <= 0x202E) ||
           (ch >= 0x2066 && ch <= 0x2069);
}

void append_escaped(std::string& out, std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += "\\x";
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
}

} // namespace

std::string printable_name(std::string_view typed, bool utf8) {
    std::string out;
    while (!typed.empty()) {
        const std::string_view rest = typed;
        const auto ch =
            utf8 ? take_utf8(typed) : std::optional<char32_t>(static_cast<unsigned char>(typed[0]));
        if (!utf8) typed.remove_prefix(1);
        const std::string_view bytes = rest.substr(0, rest.size() - typed.size());
        if (ch && !control(*ch) && !bidirectional_format(*ch))
            out += bytes;
        else
            append_escaped(out, bytes);
    }
    return out;
}

std::string display_name(std::string_view typed) {
    std::string codes;
    while (!typed.empty()) {
        const auto ch = take_utf8(typed);
        const auto code = ch ? cp850_code(*ch) : std::nullopt;
        codes += code ? static_cast<char>(*code) : '?';
    }
    return codes;
}

} // namespace zarviko
