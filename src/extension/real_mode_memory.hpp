#pragma once
// The PC's real-mode memory as segment:offset reaches it: the first MiB and the 64 KiB less 16 bytes above
// it (linear address = segment * 16 + offset, up to 0x10FFEF).

#include <cstdint>
#include <vector>

namespace zarviko {

class RealModeMemory {
public:
    static constexpr std::uint32_t size = 0xFFFFu * 16 + 0xFFFFu + 1; // 0x10FFF0 bytes

    static constexpr std::uint32_t linear(std::uint16_t segment, std::uint16_t offset) {
        return std::uint32_t{segment} * 16 + offset;
    }

    RealModeMemory() : m_bytes(size, 0) {}

    std::uint8_t peek(std::uint16_t segment, std::uint16_t offset) const {
        return m_bytes[linear(segment, offset)];
    }
    void poke(std::uint16_t segment, std::uint16_t offset, std::uint8_t byte) {
        m_bytes[linear(segment, offset)] = byte;
    }
    // Every byte back to 0.
    void clear();

private:
    std::vector<std::uint8_t> m_bytes;
};

// The memory FARCOPY works on; all zero at start.
RealModeMemory& real_mode_memory();

} // namespace zarviko
