// libFuzzer target: the key decoder on any bytes gives only codes the run-time knows and mouse reports
// with sane fields, the same events however the bytes are cut into reads, and holds nothing after a flush.
//
// Input: byte 0 chooses the options (Backspace's byte; whether a terminal's own keys are known, some of
// them prefixes of others or of the common forms) and the size of the pieces the bytes are fed in; byte 1 is
// a marker: wherever it occurs in the rest, the terminal fell silent for longer than the Esc delay (a flush),
// so a lone Esc there is the Esc key and a sequence cut there is dropped.
#include "runtime/key_codes.hpp"
#include "runtime/terminal/key_decoder.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

using zarviko::InputEvent;
using zarviko::KeyDecoder;

[[noreturn]] void fail(const char* why) {
    std::fprintf(stderr, "key_decoder_fuzz: %s\n", why);
    std::abort();
}

bool known_code(int code) {
    return (code >= 1 && code <= 255) || code == zarviko::key::shift_tab || (code >= -9 && code <= -1) ||
           code == zarviko::key::function_key(11) || code == zarviko::key::function_key(12);
}

bool same(const InputEvent& a, const InputEvent& b) {
    return a.kind == b.kind && a.key == b.key && a.mouse == b.mouse;
}

// Keys of described terminals (wy50, vt52, sun, cons25), with prefixes of one another and of the common
// forms among them.
std::vector<zarviko::EntryKey> entry_keys() {
    using namespace zarviko;
    return {{"\x0c", key::right},
            {"\n", key::down},
            {"\x08", key::left},
            {"\x01@\r", key::f1},
            {"\x1bK", key::page_down},
            {"\x1b"
             "C",
             key::right},
            {"\x1bP", key::f1},
            {"\x1b[222z", key::page_down},
            {"\x1b[G", key::page_down},
            {"\x1b[M", key::f1},
            {"\x1b[2", key::ins},
            {"\x1b[2~x", key::del}};
}

// A flush after the terminal fell silent: a lone Esc is the Esc key, anything else held is dropped (or,
// where the terminal's own keys are known, is the shorter key it makes), and nothing is held afterwards.
void flush_into(KeyDecoder& decoder, std::vector<InputEvent>& out, bool with_entry_keys) {
    const KeyDecoder::Pending before = decoder.pending();
    const std::vector<InputEvent> flushed = decoder.flush();
    if (decoder.pending() != KeyDecoder::Pending::nothing) fail("something held after a flush");
    if (before == KeyDecoder::Pending::escape &&
        (flushed.size() != 1 || flushed[0].kind != InputEvent::Kind::key ||
         flushed[0].key != zarviko::key::esc))
        fail("a lone Esc did not flush as the Esc key");
    if (before != KeyDecoder::Pending::escape && !flushed.empty() && !with_entry_keys)
        fail("a flush with no lone Esc held gave events");
    out.insert(out.end(), flushed.begin(), flushed.end());
}

void check(const InputEvent& e) {
    if (e.kind == InputEvent::Kind::key && !known_code(e.key)) fail("a key code the run-time does not know");
    if (e.kind == InputEvent::Kind::mouse &&
        (e.mouse.buttons < 0 || e.mouse.buttons > 7 || e.mouse.row < 0 || e.mouse.col < 0))
        fail("a mouse report out of range");
    if (e.kind != InputEvent::Kind::key && e.kind != InputEvent::Kind::mouse)
        fail("an event of another kind");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const bool with_entry_keys = (data[0] & 0x80) != 0;
    zarviko::KeyDecoderOptions options{(data[0] & 1) != 0, {}};
    if (with_entry_keys) options.entry_keys = entry_keys();
    const std::size_t piece = 1 + ((data[0] & 0x7f) >> 1) % 7;
    const char marker = static_cast<char>(data[1]);
    const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);

    std::vector<std::string_view> bursts; // what arrives between two silences
    for (std::size_t from = 0;;) {
        const std::size_t at = input.find(marker, from);
        bursts.push_back(
            input.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) break;
        from = at + 1;
    }

    KeyDecoder whole(options);
    std::vector<InputEvent> all;
    for (const std::string_view burst : bursts) {
        const auto events = whole.feed(burst);
        all.insert(all.end(), events.begin(), events.end());
        flush_into(whole, all, with_entry_keys);
    }

    KeyDecoder split(options);
    std::vector<InputEvent> pieces;
    for (const std::string_view burst : bursts) {
        for (std::size_t at = 0; at < burst.size(); at += piece) {
            const auto events = split.feed(burst.substr(at, piece));
            pieces.insert(pieces.end(), events.begin(), events.end());
        }
        flush_into(split, pieces, with_entry_keys);
    }

    if (all.size() != pieces.size()) fail("cutting the bytes into reads changed the number of events");
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!same(all[i], pieces[i])) fail("cutting the bytes into reads changed an event");
        check(all[i]);
    }
    return 0;
}
