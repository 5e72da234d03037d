#include "runtime/terminal/key_decoder.hpp"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "runtime/terminal/cp850.hpp"

namespace zarviko {
namespace {

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char BEL = 0x07;
constexpr unsigned char CAN = 0x18;
constexpr unsigned char SUB = 0x1A;

// Longest parameter text of any sequence worth decoding ("<35;1000;1000" and the like).
constexpr std::size_t max_params = 40;

// The keys that sequences name, before modifiers are applied.
enum class Named { up, down, right, left, home, end, ins, del, page_up, page_down, none };

struct NamedKey {
    Named name;
    int plain;
    int ctrl; // 0: the key has no Ctrl form here and Ctrl+key gives nothing
};

constexpr std::array<NamedKey, 10> named_keys = {{
    {Named::up, key::up, 0},
    {Named::down, key::down, 0},
    {Named::right, key::right, key::ctrl_right},
    {Named::left, key::left, key::ctrl_left},
    {Named::home, key::home, key::ctrl_home},
    {Named::end, key::end, key::ctrl_end},
    {Named::ins, key::ins, 0},
    {Named::del, key::del, 0},
    {Named::page_up, key::page_up, key::ctrl_page_up},
    {Named::page_down, key::page_down, key::ctrl_page_down},
}};

// The final letter of CSI/SS3 cursor sequences (xterm, and application cursor mode).
struct LetterKey {
    unsigned char letter;
    Named name;
};
constexpr LetterKey cursor_letters[] = {{'A', Named::up},   {'B', Named::down}, {'C', Named::right},
                                        {'D', Named::left}, {'H', Named::home}, {'F', Named::end}};

Named cursor_letter(unsigned char c) {
    for (const auto& k : cursor_letters)
        if (k.letter == c) return k.name;
    return Named::none;
}

// ESC [ n ~ : the vt220 editing keys (screen, tmux and the Linux console send Home and End as 1 and 4,
// rxvt as 7 and 8) and the function keys (rxvt sends F1-F4 as 11-14).
struct TildeKey {
    int number;
    Named name;   // an editing key, or
    int function; // the function key's number
};
constexpr TildeKey tilde_keys[] = {
    {1, Named::home, 0},    {2, Named::ins, 0},       {3, Named::del, 0},    {4, Named::end, 0},
    {5, Named::page_up, 0}, {6, Named::page_down, 0}, {7, Named::home, 0},   {8, Named::end, 0},
    {11, Named::none, 1},   {12, Named::none, 2},     {13, Named::none, 3},  {14, Named::none, 4},
    {15, Named::none, 5},   {17, Named::none, 6},     {18, Named::none, 7},  {19, Named::none, 8},
    {20, Named::none, 9},   {21, Named::none, 10},    {23, Named::none, 11}, {24, Named::none, 12},
};

const TildeKey* tilde_key(int n) {
    for (const auto& k : tilde_keys)
        if (k.number == n) return &k;
    return nullptr;
}

// Modifier parameter as xterm numbers it: 1 + (1 shift, 2 alt, 4 ctrl, 8 meta).
constexpr int mod_shift = 1, mod_alt = 2, mod_ctrl = 4, mod_meta = 8;

// The code of a named key with modifiers; nothing when the combination has no code (Alt+anything,
// Ctrl+Up, ...). Shift alone gives the plain key, as on the PC.
std::optional<int> modified(Named name, int modifier_param) {
    const int mods = modifier_param > 1 ? modifier_param - 1 : 0;
    if (mods & (mod_alt | mod_meta)) return std::nullopt;
    for (const auto& k : named_keys) {
        if (k.name != name) continue;
        if (mods & mod_ctrl) return k.ctrl ? std::optional<int>(k.ctrl) : std::nullopt;
        return k.plain;
    }
    return std::nullopt;
}

// Parses "a;b;c" (sub-parameters after ':' ignored). Missing numbers are -1; nothing when the text is
// not a parameter list.
std::optional<std::vector<int>> parse_params(std::string_view text) {
    std::vector<int> out;
    int value = -1;
    bool in_sub = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            if (in_sub) continue;
            value = value < 0 ? c - '0' : value >= 100000 ? value : value * 10 + (c - '0');
        } else if (c == ';') {
            out.push_back(value);
            value = -1;
            in_sub = false;
        } else if (c == ':') {
            in_sub = true;
        } else {
            return std::nullopt;
        }
    }
    out.push_back(value);
    return out;
}

bool no_modifier(const std::vector<int>& p) {
    return p.size() == 1 ? p[0] <= 1 : p.size() == 2 && p[0] <= 1 && p[1] <= 1;
}

// The key of a complete CSI sequence ESC [ params final; nothing for one that names no key of ours.
std::optional<int> csi_key(const std::vector<int>& params, unsigned char final) {
    if (const Named name = cursor_letter(final); name != Named::none) {
        // ESC [ A, ESC [ 1 ; 5 C (xterm), ESC [ 5 C (older terminals put the modifier first).
        return modified(name, params.size() >= 2 ? params[1] : params[0]);
    }
    if (final == 'Z') return key::shift_tab;
    if (final >= 'P' && final <= 'S') {
        if (no_modifier(params)) return key::function_key(final - 'P' + 1);
        return std::nullopt;
    }
    if (final == '~' || final == '^' || final == '$' || final == '@') {
        // rxvt marks Ctrl with '^', Shift with '$' and both with '@' where xterm adds a modifier number.
        const int modifier = final == '^'         ? 1 + mod_ctrl
                             : final == '$'       ? 1 + mod_shift
                             : final == '@'       ? 1 + mod_ctrl + mod_shift
                             : params.size() >= 2 ? params[1]
                                                  : 1;
        const TildeKey* k = tilde_key(params[0]);
        if (k == nullptr) return std::nullopt;
        if (k->name != Named::none) return modified(k->name, modifier);
        if (modifier <= 1) return key::function_key(k->function); // modified function keys have no code
        return std::nullopt;
    }
    if (final >= 'a' && final <= 'd' && params.size() == 1 && params[0] < 0) {
        // rxvt's Shift+arrows: ESC [ a .. ESC [ d.
        constexpr Named rxvt_shift[] = {Named::up, Named::down, Named::right, Named::left};
        return modified(rxvt_shift[final - 'a'], 1 + mod_shift);
    }
    return std::nullopt;
}

// The key of a complete SS3 sequence ESC O params final.
std::optional<int> ss3_key(const std::vector<int>& params, unsigned char final) {
    const int modifier = params.back();
    // Application cursor keys ESC O A; older xterms send ESC O 5 C for Ctrl+Right.
    if (const Named name = cursor_letter(final); name != Named::none) return modified(name, modifier);
    if (modifier > 1) return std::nullopt;
    if (final >= 'P' && final <= 'S') return key::function_key(final - 'P' + 1);
    switch (final) {
    case 'c':
        return key::ctrl_right; // rxvt's Ctrl+Right and Ctrl+Left
    case 'd':
        return key::ctrl_left;
    case 'M':
        return key::enter; // the keypad in application mode
    case 'X':
        return '=';
    default:
        break;
    }
    // The rest of the application keypad: ESC O j .. ESC O y are * + , - . / 0-9.
    if (final >= 'j' && final <= 'y') return static_cast<unsigned char>("*+,-./0123456789"[final - 'j']);
    return std::nullopt;
}

// The mouse driver's button bit for the button number of a report (0 left, 1 middle, 2 right, 3 none).
int button_bit(int report) {
    constexpr int bits[] = {1, 4, 2, 0};
    return bits[report & 3];
}

InputEvent key_event(int code) {
    InputEvent e;
    e.kind = InputEvent::Kind::key;
    e.key = code;
    return e;
}

// Can the bytes of an entry's key be told from typing? Not a lone ESC (the Esc key), nor anything that
// starts as text does: a printable character or a UTF-8 lead byte. C0 and C1 controls can.
bool usable_entry_key(std::string_view bytes) {
    if (bytes.empty() || bytes == "\x1b" || bytes.size() > 32) return false;
    const auto first = static_cast<unsigned char>(bytes.front());
    return first < 0x20 || first == 0x7F || (first >= 0x80 && first <= 0x9F);
}

// The longest of the entry's keys that the bytes start with, and whether more bytes could make a longer one.
struct EntryMatch {
    int code = 0;
    std::size_t size = 0; // 0: none
    bool longer_possible = false;
};

EntryMatch match_entry_key(const std::vector<EntryKey>& keys, std::string_view bytes) {
    EntryMatch m;
    for (const auto& k : keys) {
        const std::string_view key = k.bytes;
        if (key.size() > bytes.size()) {
            if (key.substr(0, bytes.size()) == bytes) m.longer_possible = true;
        } else if (key.size() > m.size && bytes.substr(0, key.size()) == key) {
            m.code = k.code;
            m.size = key.size();
        }
    }
    return m;
}

} // namespace

const std::array<KeyCapability, 31> key_capabilities = {{
    {"kcud1", key::down},
    {"kcuu1", key::up},
    {"kcub1", key::left},
    {"kcuf1", key::right},
    {"khome", key::home},
    {"kbs", key::backspace},
    {"kf1", key::function_key(1)},
    {"kf2", key::function_key(2)},
    {"kf3", key::function_key(3)},
    {"kf4", key::function_key(4)},
    {"kf5", key::function_key(5)},
    {"kf6", key::function_key(6)},
    {"kf7", key::function_key(7)},
    {"kf8", key::function_key(8)},
    {"kf9", key::function_key(9)},
    {"kf10", key::function_key(10)},
    {"kf11", key::function_key(11)},
    {"kf12", key::function_key(12)},
    {"kdch1", key::del},
    {"kich1", key::ins},
    {"knp", key::page_down},
    {"kpp", key::page_up},
    {"kent", key::enter},
    {"kcbt", key::shift_tab},
    {"kend", key::end},
    // Extended names (xterm's): Ctrl with PgUp, PgDn, Left, Right, Home, End.
    {"kPRV5", key::ctrl_page_up},
    {"kNXT5", key::ctrl_page_down},
    {"kLFT5", key::ctrl_left},
    {"kRIT5", key::ctrl_right},
    {"kHOM5", key::ctrl_home},
    {"kEND5", key::ctrl_end},
}};

std::vector<EntryKey> entry_keys(const std::function<const char*(std::string_view)>& capability) {
    std::vector<EntryKey> out;
    for (const auto& k : key_capabilities) {
        const char* s = capability(k.name);
        if (s == nullptr || !usable_entry_key(s)) continue;
        out.push_back({s, k.code});
    }
    return out;
}

KeyDecoder::KeyDecoder(KeyDecoderOptions options) : m_options(std::move(options)) {
    // A key named twice keeps its first meaning; what cannot be told from typing is never matched.
    std::vector<EntryKey> keys;
    for (auto& k : m_options.entry_keys) {
        if (!usable_entry_key(k.bytes)) continue;
        bool seen = false;
        for (const auto& earlier : keys) seen = seen || earlier.bytes == k.bytes;
        if (!seen) keys.push_back(std::move(k));
    }
    m_options.entry_keys = std::move(keys);
    for (const auto& k : m_options.entry_keys)
        m_starts_entry_key[static_cast<unsigned char>(k.bytes[0])] = true;
}

std::vector<InputEvent> KeyDecoder::feed(std::string_view bytes) {
    std::vector<InputEvent> out;
    for (const char c : bytes) take(static_cast<unsigned char>(c), out);
    return out;
}

// Between sequences, a byte that may begin one of the entry's keys is held with those after it until they
// make a key, or can make none; only then do the common forms read them.
void KeyDecoder::take(unsigned char byte, std::vector<InputEvent>& out) {
    if (m_state != State::ground || (m_held.empty() && !m_starts_entry_key[byte])) {
        step(byte, out);
        return;
    }
    m_held.push_back(static_cast<char>(byte));
    settle_held(false, out);
}

// Gives the longest of the entry's keys the held bytes start with, or hands their first byte to the common
// forms, and takes the rest afresh; waits while more bytes could make a longer key (unless at the end).
void KeyDecoder::settle_held(bool at_end, std::vector<InputEvent>& out) {
    while (!m_held.empty()) {
        const EntryMatch m = match_entry_key(m_options.entry_keys, m_held);
        if (m.longer_possible && !at_end) return;
        const std::string held = std::exchange(m_held, {});
        std::size_t used = 1;
        if (m.size > 0) {
            emit_key(m.code, out);
            used = m.size;
        } else {
            step(static_cast<unsigned char>(held[0]), out);
        }
        for (std::size_t i = used; i < held.size(); ++i) take(static_cast<unsigned char>(held[i]), out);
    }
}

KeyDecoder::Pending KeyDecoder::pending() const {
    if (!m_held.empty()) return m_held == "\x1b" ? Pending::escape : Pending::sequence;
    switch (m_state) {
    case State::ground:
        return Pending::nothing;
    case State::esc:
        return Pending::escape;
    default:
        return Pending::sequence;
    }
}

std::vector<InputEvent> KeyDecoder::flush() {
    std::vector<InputEvent> out;
    settle_held(true, out);
    if (m_state == State::esc) emit_key(key::esc, out);
    reset();
    return out;
}

void KeyDecoder::reset() {
    m_state = State::ground;
    m_params.clear();
    m_overflow = false;
    m_need = 0;
    m_drop_char = false;
}

void KeyDecoder::emit_key(int code, std::vector<InputEvent>& out) { out.push_back(key_event(code)); }

void KeyDecoder::step(unsigned char byte, std::vector<InputEvent>& out) {
    switch (m_state) {
    case State::ground:
        ground(byte, out);
        return;
    case State::esc:
        after_esc(byte, out);
        return;
    case State::csi:
        csi_byte(byte, out);
        return;
    case State::ss3:
        ss3_byte(byte, out);
        return;
    case State::csi_bracket:
        // The Linux console's F1-F5: ESC [ [ A .. ESC [ [ E.
        if (byte >= 'A' && byte <= 'E') {
            emit_key(key::function_key(byte - 'A' + 1), out);
            reset();
        } else if (byte >= 0x40 && byte <= 0x7E) {
            reset();
        } else {
            reset();
            take(byte, out);
        }
        return;
    case State::x10_mouse:
        m_params.push_back(static_cast<char>(byte));
        if (m_params.size() == 3) finish_x10_mouse(out);
        return;
    case State::string:
        // OSC, DCS, SOS, PM and APC strings end with BEL or ST (ESC \); CAN and SUB cancel them.
        if (byte == BEL || byte == CAN || byte == SUB)
            reset();
        else if (byte == ESC)
            m_state = State::string_esc;
        return;
    case State::string_esc:
        reset();
        if (byte != '\\') {
            m_state = State::esc;
            after_esc(byte, out);
        }
        return;
    case State::utf8:
        utf8_byte(byte, out);
        return;
    }
}

void KeyDecoder::ground(unsigned char byte, std::vector<InputEvent>& out) {
    if (byte == ESC) {
        m_state = State::esc;
    } else if (byte == 0x7F) {
        emit_key(key::backspace, out);
    } else if (byte == 0x08) {
        emit_key(m_options.backspace_sends_bs ? key::backspace : key::ctrl_backspace, out);
    } else if (byte >= 0x01 && byte <= 0x1A) {
        emit_key(byte, out); // Ctrl+letter; Tab 9 and Enter 13 among them
    } else if (byte >= 0x20 && byte <= 0x7E) {
        emit_key(byte, out);
    } else if (byte >= 0xC2 && byte <= 0xF4) {
        m_state = State::utf8;
        m_need = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
        m_char = byte & (byte < 0xE0 ? 0x1F : byte < 0xF0 ? 0x0F : 0x07);
        // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are not characters.
        m_min = byte == 0xE0 ? 0xA0 : byte == 0xF0 ? 0x90 : 0x80;
        m_max = byte == 0xED ? 0x9F : byte == 0xF4 ? 0x8F : 0xBF;
    }
    // NUL, Ctrl+\ ] ^ _ (28-31, which would read as F1 or Ctrl+Home) and stray bytes give nothing.
}

void KeyDecoder::after_esc(unsigned char byte, std::vector<InputEvent>& out) {
    m_state = State::ground;
    switch (byte) {
    case '[':
        m_state = State::csi;
        return;
    case 'O':
        m_state = State::ss3;
        return;
    case ']':
    case 'P':
    case 'X':
    case '^':
    case '_':
        m_state = State::string;
        return;
    case ESC:
        // Esc pressed, and another Esc (or a key's sequence) came right behind it.
        emit_key(key::esc, out);
        m_state = State::esc;
        return;
    case '\t':
        emit_key(key::shift_tab, out);
        return; // the Linux console's Shift+Tab
    default:
        break;
    }
    if (byte < 0x20) {
        // A control byte is no part of a sequence: Esc was pressed with that key right behind it.
        emit_key(key::esc, out);
        take(byte, out);
        return;
    }
    // ESC and one more byte: a sequence of a terminal not described (vt52's cursor keys on another entry)
    // or Alt with a key. The program has no Alt keys; neither byte is a key, nor is a character after it.
    if (byte >= 0xC2 && byte <= 0xF4) {
        ground(byte, out);
        m_drop_char = true;
    }
}

void KeyDecoder::utf8_byte(unsigned char byte, std::vector<InputEvent>& out) {
    if (byte < m_min || byte > m_max) {
        // Broken character: drop what was read and read this byte afresh.
        reset();
        take(byte, out);
        return;
    }
    m_min = 0x80;
    m_max = 0xBF;
    m_char = (m_char << 6) | (byte & 0x3F);
    if (--m_need > 0) return;
    const char32_t ch = m_char;
    const bool dropped = m_drop_char;
    reset();
    if (dropped) return;
    if (const auto code = cp850_code(ch)) emit_key(*code, out);
}

void KeyDecoder::csi_byte(unsigned char byte, std::vector<InputEvent>& out) {
    if (m_params.empty() && !m_overflow) {
        if (byte == '[') {
            m_state = State::csi_bracket;
            return;
        }
        if (byte == 'M') {
            // X10 mouse report: three raw bytes follow (terminals without SGR reporting).
            m_state = State::x10_mouse;
            return;
        }
    }
    if (byte >= 0x20 && byte <= 0x3F) {
        // rxvt ends its Shift+key sequences with '$', otherwise an intermediate byte.
        if (byte == '$' && !m_params.empty() &&
            m_params.find_first_not_of("0123456789") == std::string::npos) {
            finish_sequence(true, byte, out);
            return;
        }
        if (m_params.size() < max_params)
            m_params.push_back(static_cast<char>(byte));
        else
            m_overflow = true;
    } else if (byte >= 0x40 && byte <= 0x7E) {
        finish_sequence(true, byte, out);
    } else if (byte == CAN || byte == SUB) {
        reset();
    } else {
        // Not part of a sequence: the sequence was cut off; this byte is read on its own.
        reset();
        take(byte, out);
    }
}

void KeyDecoder::ss3_byte(unsigned char byte, std::vector<InputEvent>& out) {
    if ((byte >= '0' && byte <= '9') || byte == ';') {
        // Older xterms put a modifier between ESC O and the letter (ESC O 5 C).
        if (m_params.size() < max_params)
            m_params.push_back(static_cast<char>(byte));
        else
            m_overflow = true;
    } else if (byte >= 0x40 && byte <= 0x7E) {
        finish_sequence(false, byte, out);
    } else if (byte >= 0x20 && byte <= 0x3F) {
        reset(); // SS3 takes one byte: this one ends a sequence that names no key
    } else if (byte == CAN || byte == SUB) {
        reset();
    } else {
        reset();
        take(byte, out);
    }
}

void KeyDecoder::finish_sequence(bool csi, unsigned char final, std::vector<InputEvent>& out) {
    const std::string text = m_params;
    const bool dropped = m_overflow;
    reset();
    if (dropped) return;
    if (csi && !text.empty() && text[0] == '<') {
        // xterm SGR mouse report: ESC [ < button ; x ; y M (press, motion) or m (release).
        const auto p = parse_params(std::string_view(text).substr(1));
        if ((final == 'M' || final == 'm') && p && p->size() == 3 && (*p)[0] >= 0)
            sgr_mouse((*p)[0], final == 'm', (*p)[1], (*p)[2], out);
        return;
    }
    // A private marker or intermediate bytes make it a report of the terminal's, not a key.
    const auto params = parse_params(text);
    if (!params) return;
    if (const auto code = csi ? csi_key(*params, final) : ss3_key(*params, final)) emit_key(*code, out);
}

void KeyDecoder::finish_x10_mouse(std::vector<InputEvent>& out) {
    const int b = static_cast<unsigned char>(m_params[0]) - 32;
    const int x = static_cast<unsigned char>(m_params[1]) - 32;
    const int y = static_cast<unsigned char>(m_params[2]) - 32;
    reset();
    if (b < 0 || x < 1 || y < 1 || (b & (64 | 128))) return;
    const int bit = button_bit(b);
    if (bit == 0)
        m_buttons = 0; // X10 reports a release without saying of which button
    else
        m_buttons |= bit;
    mouse_event(x, y, out);
}

void KeyDecoder::sgr_mouse(int b, bool release, int x, int y, std::vector<InputEvent>& out) {
    if (b & (64 | 128)) return; // wheel and extra buttons: not buttons the mouse driver knows
    const int bit = button_bit(b);
    if (release)
        m_buttons &= ~bit;
    else if ((b & 32) && bit == 0)
        m_buttons = 0; // motion with no button held
    else
        m_buttons |= bit; // a press, or motion dragging that button
    mouse_event(x, y, out);
}

void KeyDecoder::mouse_event(int x, int y, std::vector<InputEvent>& out) const {
    InputEvent e;
    e.kind = InputEvent::Kind::mouse;
    e.mouse.buttons = m_buttons;
    e.mouse.row = y > 0 ? y - 1 : 0;
    e.mouse.col = x > 0 ? x - 1 : 0;
    out.push_back(e);
}

} // namespace zarviko
