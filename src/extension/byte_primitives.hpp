#pragma once
// Byte-level extension routines, run with call_extension. Arguments are taken with ARGINT (a byte operand
// is the low 8 bits of its argument) and every result but FARCOPY's is set with RETINT.

namespace zarviko {

// 1: handle. Reads one byte at the handle's position (handle_reader()) into the one-byte read buffer
// shared by all handles and gives the buffer, 0 to 255. A read that delivers nothing (end of file, an
// invalid handle, an error) leaves the buffer as it was: 0 until some read has delivered a byte.
void BYTEREAD();

// 1: a, 2: b. Byte a AND / OR / exclusive-or byte b.
void BYTEAND();
void BYTEOR();
void BYTEXOR();
// 1: a. 255 minus byte a.
void BYTENOT();

// 1: value, 2: count. Byte value rotated by the count's low three bits (-1 acts as 7).
void BYTEROTR();
void BYTEROTL();

// 1: a, 2: b. a + b as a signed 16-bit sum (32767 + 1 gives -32768).
void WORDADD();

// 1: source segment, 2: source offset, 3: destination segment, 4: destination offset, 5: count, each read
// as 16 unsigned bits. Copies count bytes of real_mode_memory() one at a time in ascending order, each
// offset wrapping within its segment; no overlap handling. Result NIL.
void FARCOPY();

} // namespace zarviko
