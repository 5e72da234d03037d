#pragma once
// Turns the bytes a terminal sends into the run-time's key codes and mouse reports.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/key_codes.hpp"
#include "runtime/terminal/terminal.hpp"

namespace zarviko {

// A key as the terminal's description names it: the bytes the terminal sends for it, and its code.
struct EntryKey {
    std::string bytes;
    int code;
};

struct KeyDecoderOptions {
    // The terminal's Backspace key sends 0x08 (a vt220) rather than 0x7F; then 0x08 is Backspace, not
    // Ctrl+Backspace.
    bool backspace_sends_bs = false;
    // The keys the terminal's description names, read before the common forms; where two name the same
    // bytes, the first wins.
    std::vector<EntryKey> entry_keys;
};

// The key capabilities a description is asked for, in the order that settles bytes named twice (curses'
// order: Left before Backspace where both are ^H), with the code each gives.
struct KeyCapability {
    std::string_view name;
    int code;
};
extern const std::array<KeyCapability, 31> key_capabilities;

// The entry's keys, from a lookup of its string capabilities (null where it has none). Sequences that
// could not be told from typing are left out: a lone ESC (the Esc key itself) and those that start with a
// printable character.
std::vector<EntryKey> entry_keys(const std::function<const char*(std::string_view)>& capability);

// A pure decoder: bytes in, in any pieces, events out. Keys come out as the run-time's codes
// (characters as their code page 850 code), mouse reports with the buttons held and the 0-based cell.
// The entry's keys are matched first, longest first; then the common xterm, vt220, rxvt and Linux
// console forms. Escape sequences it does not know are consumed whole and dropped: a CSI sequence to its
// final byte, an SS3 one with its one byte, any other ESC with the byte after it; nothing of them becomes
// a character or the Esc key.
class KeyDecoder {
public:
    explicit KeyDecoder(KeyDecoderOptions options = {});

    // Decodes more bytes; gives the events they completed, in order. An incomplete sequence is held.
    std::vector<InputEvent> feed(std::string_view bytes);

    // What the decoder holds while it waits for more bytes.
    enum class Pending {
        nothing,
        escape,  // a lone ESC: Esc, unless a sequence follows within the Esc delay
        sequence // part of a sequence or of a UTF-8 character
    };
    Pending pending() const;

    // No byte followed in time: a lone ESC becomes Esc (27); an incomplete sequence is dropped.
    std::vector<InputEvent> flush();

    // The buttons the decoder believes are held (bit 0 left, bit 1 right, bit 2 middle).
    int mouse_buttons() const { return m_buttons; }

private:
    enum class State { ground, esc, csi, ss3, csi_bracket, x10_mouse, string, string_esc, utf8 };

    void take(unsigned char byte, std::vector<InputEvent>& out);
    void settle_held(bool at_end, std::vector<InputEvent>& out);
    void step(unsigned char byte, std::vector<InputEvent>& out);
    void ground(unsigned char byte, std::vector<InputEvent>& out);
    void after_esc(unsigned char byte, std::vector<InputEvent>& out);
    void csi_byte(unsigned char byte, std::vector<InputEvent>& out);
    void ss3_byte(unsigned char byte, std::vector<InputEvent>& out);
    void utf8_byte(unsigned char byte, std::vector<InputEvent>& out);
    void finish_sequence(bool csi, unsigned char final, std::vector<InputEvent>& out);
    void finish_x10_mouse(std::vector<InputEvent>& out);
    void sgr_mouse(int button, bool release, int x, int y, std::vector<InputEvent>& out);
    void mouse_event(int x, int y, std::vector<InputEvent>& out) const;
    static void emit_key(int code, std::vector<InputEvent>& out);
    void reset();

    KeyDecoderOptions m_options;
    std::array<bool, 256> m_starts_entry_key{}; // the first bytes of the entry's keys
    std::string m_held; // bytes that may still become one of the entry's keys; the common forms wait
    State m_state = State::ground;
    std::string m_params;     // parameter and intermediate bytes of the CSI or SS3 sequence being read
    bool m_overflow = false;  // the sequence grew past any real key's length; it is dropped at its end
    char32_t m_char = 0;      // the UTF-8 character being read
    int m_need = 0;           // its continuation bytes still to come
    bool m_drop_char = false; // the character came right after an ESC (Alt+character): not typed
    unsigned char m_min = 0x80, m_max = 0xBF; // range of its next continuation byte
    int m_buttons = 0;
};

} // namespace zarviko
