#pragma once
// Turns the bytes a terminal sends into the run-time's key codes and mouse reports.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/key_codes.hpp"
#include "runtime/terminal/terminal.hpp"

namespace zarviko {

struct KeyDecoderOptions {
    // The terminal's Backspace key sends 0x08 (a vt220) rather than 0x7F; then 0x08 is Backspace, not
    // Ctrl+Backspace.
    bool backspace_sends_bs = false;
};

// A pure decoder: bytes in, in any pieces, events out. Keys come out as the run-time's codes
// (characters as their code page 850 code), mouse reports with the buttons held and the 0-based cell.
// Escape sequences it does not know are consumed whole and dropped; nothing of them becomes a character.
class KeyDecoder {
public:
    explicit KeyDecoder(KeyDecoderOptions options = {}) : m_options(options) {}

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
    State m_state = State::ground;
    std::string m_params;    // parameter and intermediate bytes of the CSI or SS3 sequence being read
    bool m_overflow = false; // the sequence grew past any real key's length; it is dropped at its end
    char32_t m_char = 0;     // the UTF-8 character being read
    int m_need = 0;          // its continuation bytes still to come
    unsigned char m_min = 0x80, m_max = 0xBF; // range of its next continuation byte
    int m_buttons = 0;
};

} // namespace zarviko
