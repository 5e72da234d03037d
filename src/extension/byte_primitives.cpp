#include "extension/byte_primitives.hpp"

#include "extension/extend.hpp"
#include "extension/handle_reader.hpp"
#include "extension/real_mode_memory.hpp"

#include <cstdint>
#include <span>

namespace zarviko {

namespace {

// BYTEREAD's read buffer: what the last read that delivered a byte delivered, through any handle.
std::uint8_t read_buffer = 0;

std::uint8_t byte_arg(int n) { return static_cast<std::uint8_t>(ARGINT(n) & 0xFF); }
std::uint16_t word_arg(int n) { return static_cast<std::uint16_t>(ARGINT(n)); }
unsigned count_arg(int n) { return static_cast<unsigned>(ARGINT(n)) & 7u; }

std::uint8_t rotate_right(std::uint8_t value, unsigned count) {
    return static_cast<std::uint8_t>((value >> count | value << ((8 - count) & 7)) & 0xFF);
}

} // namespace

void BYTEREAD() {
    std::uint8_t byte = 0;
    // The outcome is not looked at beyond whether a byte came: an error or end of file leaves the buffer.
    if (read_from_handle(ARGINT(1), std::span(&byte, 1)).count == 1) read_buffer = byte;
    RETINT(read_buffer);
}

void BYTEAND() { RETINT(byte_arg(1) & byte_arg(2)); }

void BYTEOR() { RETINT(byte_arg(1) | byte_arg(2)); }

void BYTEXOR() { RETINT(byte_arg(1) ^ byte_arg(2)); }

void BYTENOT() { RETINT(255 - byte_arg(1)); }

void BYTEROTR() { RETINT(rotate_right(byte_arg(1), count_arg(2))); }

void BYTEROTL() { RETINT(rotate_right(byte_arg(1), (8 - count_arg(2)) & 7u)); }

void WORDADD() { RETINT(std::int64_t{ARGINT(1)} + ARGINT(2)); }

void FARCOPY() {
    const std::uint16_t source_segment = word_arg(1);
    std::uint16_t source_offset = word_arg(2);
    const std::uint16_t destination_segment = word_arg(3);
    std::uint16_t destination_offset = word_arg(4);
    const unsigned count = word_arg(5);
    RealModeMemory& memory = real_mode_memory();
    // Byte by byte and upwards: a destination inside the source range above it reads bytes already copied.
    for (unsigned i = 0; i < count; ++i) {
        memory.poke(destination_segment, destination_offset++, memory.peek(source_segment, source_offset++));
    }
}

} // namespace zarviko
