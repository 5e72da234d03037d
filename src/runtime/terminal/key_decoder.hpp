#pragma once
// Turns the bytes a terminal sends into the run-time's key codes and mouse reports.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/terminal/terminal.hpp"

namespace zarviko {

// Key codes of the keys the terminal layer produces beyond the characters and Ctrl+letters.
namespace key {
inline constexpr int home = 1, ctrl_right = 2, page_down = 3, right = 4, up = 5, end = 6, del = 7,
                     backspace = 8, tab = 9, enter = 13, page_up = 18, left = 19, ins = 22, ctrl_end = 23,
                     down = 24, ctrl_left = 26, esc = 27, f1 = 28, ctrl_home = 29, ctrl_page_down = 30,
                     ctrl_page_up = 31, ctrl_backspace = 127, shift_tab = 271;
// F2..F10 are -1..-9.
constexpr int function_key(int n) { return n == 1 ? f1 : n <= 10 ? 1 - n : n == 11 ? -40 : -41; }
} // namespace key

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
