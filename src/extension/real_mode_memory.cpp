#include "extension/real_mode_memory.hpp"

#include <algorithm>

namespace zarviko {

void RealModeMemory::clear() { std::fill(m_bytes.begin(), m_bytes.end(), std::uint8_t{0}); }

RealModeMemory& real_mode_memory() {
    static RealModeMemory memory; // made on first use: a program that never copies never pays for it
    return memory;
}

} // namespace zarviko
