// libFuzzer target: the key decoder on any bytes gives only codes the run-time knows and mouse reports
// with sane fields, the same events however the bytes are cut into reads, and holds nothing after a flush.
#include "runtime/terminal/key_decoder.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool known_code(int code) {
    return (code >= 1 && code <= 255) || code == 271 || (code >= -9 && code <= -1) || code == -40 ||
           code == -41;
}

bool same(const zarviko::InputEvent& a, const zarviko::InputEvent& b) {
    return a.kind == b.kind && a.key == b.key && a.mouse == b.mouse;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const zarviko::KeyDecoderOptions options{(data[0] & 1) != 0};
    const std::size_t piece = 1 + (data[0] >> 1) % 7;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    zarviko::KeyDecoder whole(options);
    auto all = whole.feed(bytes);
    for (const auto& e : whole.flush()) all.push_back(e);
    if (whole.pending() != zarviko::KeyDecoder::Pending::nothing) std::abort();

    zarviko::KeyDecoder split(options);
    std::vector<zarviko::InputEvent> pieces;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        for (const auto& e : split.feed(bytes.substr(at, piece))) pieces.push_back(e);
    for (const auto& e : split.flush()) pieces.push_back(e);

    if (all.size() != pieces.size()) std::abort();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& e = all[i];
        if (!same(e, pieces[i])) std::abort();
        if (e.kind == zarviko::InputEvent::Kind::key && !known_code(e.key)) std::abort();
        if (e.kind == zarviko::InputEvent::Kind::mouse &&
            (e.mouse.buttons < 0 || e.mouse.buttons > 7 || e.mouse.row < 0 || e.mouse.col < 0))
            std::abort();
        if (e.kind != zarviko::InputEvent::Kind::key && e.kind != zarviko::InputEvent::Kind::mouse)
            std::abort();
    }
    return 0;
}
