#include "runtime/console.hpp"

#include "runtime/files.hpp"
#include "runtime/program_end.hpp"

namespace zarviko {

Console& console() {
    static Console c;
    return c;
}

bool console_mouse_reporting(bool on) { return console().set_mouse_reporting(on); }

MouseReport console_mouse_state() { return console().mouse_state(); }

void Console::attach(std::unique_ptr<Terminal> terminal) {
    m_terminal = std::move(terminal);
    m_screen.mark_all_dirty();
}

void Console::close_terminal() {
    // The last screen drawn reaches the terminal first, where it has no alternate screen to give back and
    // no clear: that is what the user is left with (the editor's cleared exit screen). A terminal that
    // clears when it is given back needs none of it.
    if (m_terminal && !m_terminal->clears_when_closed()) m_screen.present(*m_terminal);
    if (m_terminal && m_mouse_on) m_terminal->set_mouse_reporting(false);
    m_mouse_on = false;
    m_terminal.reset();
    m_held.clear();
    m_screen_in_use = false;
}

Terminal& Console::open_terminal() {
    if (!m_terminal) {
        if (!m_factory) throw TerminalUnavailable("no terminal to show the screen on");
        attach(m_factory());
        if (!m_terminal) throw TerminalUnavailable("the terminal could not be started");
    }
    return *m_terminal;
}

void Console::present() {
    if (!m_screen_in_use && !m_terminal) return;
    m_screen.present(open_terminal());
}

void Console::write_line_output(std::string_view codes) {
    if (m_line_writer) m_line_writer(codes);
}

void Console::handle(const InputEvent& event) {
    switch (event.kind) {
    case InputEvent::Kind::key:
        m_typed.push_back(event.key);
        break;
    case InputEvent::Kind::mouse:
        m_mouse = event.mouse;
        m_mouse_unseen = true;
        break;
    case InputEvent::Kind::resize:
        m_screen.mark_all_dirty();
        present();
        break;
    case InputEvent::Kind::terminate:
        internal::QUIT();
    }
}

bool Console::pump(int timeout_ms, bool waiting) {
    if (!m_terminal) return false;
    // Take in whatever is already there, held events first; only the first read waits.
    bool taken = false;
    for (;;) {
        std::optional<InputEvent> event;
        if (!m_held.empty()) {
            event = m_held.front();
            m_held.pop_front();
        } else {
            event = m_terminal->read_event(taken ? 0 : timeout_ms);
            if (!event) {
                if (!taken && timeout_ms < 0) internal::QUIT(); // the terminal will never deliver anything
                return taken;
            }
        }
        if (event->kind == InputEvent::Kind::mouse && m_mouse_unseen && !(waiting && !taken)) {
            m_held.push_front(*event);
            return taken;
        }
        handle(*event);
        taken = true;
    }
}

std::optional<int> Console::take_typed_key() {
    if (m_typed.empty()) {
        // One terminal update for a screen built step by step between these calls, not one per step.
        const auto now = m_clock();
        if (!m_frame_start) {
            m_frame_start = now;
        } else if (now - *m_frame_start >= frame) {
            present();
            m_frame_start = now;
        }
        // Looking costs a system call. While the program draws between two looks (a screen being
        // filled), it looks at most once an input check: the keys pile up in the terminal meanwhile and
        // are all taken in at the next look, in order. A program that asks again without drawing
        // anything is looking for a key, and looks every time.
        const bool drew = m_screen.changes() != m_changes_at_look;
        if (!m_held.empty() || !drew || !m_input_checked || now - *m_input_checked >= input_check) {
            m_input_checked = now;
            m_changes_at_look = m_screen.changes();
            pump(0, false);
        }
    }
    if (m_typed.empty()) return std::nullopt;
    const int key = m_typed.front();
    m_typed.pop_front();
    return key;
}

void Console::drop_typed_keys() {
    pump(0, false);
    m_typed.clear();
}

bool Console::wait_for_input(int timeout_ms) {
    drop_read_ahead(); // what another program changes in the file shows after the wait
    present();
    if (!m_terminal) open_terminal();
    const bool arrived = pump(timeout_ms, true);
    m_frame_start = m_input_checked = m_clock();
    m_changes_at_look = m_screen.changes();
    return arrived;
}

bool Console::set_mouse_reporting(bool on) {
    if (on) use_screen();
    Terminal* t = m_terminal ? m_terminal.get() : (on ? &open_terminal() : nullptr);
    if (!t) return false;
    const bool ok = t->set_mouse_reporting(on);
    m_mouse_on = on && ok;
    if (!on) {
        m_mouse = MouseReport{};
        m_mouse_unseen = false;
    }
    return ok;
}

void Console::bell() {
    if (m_terminal)
        m_terminal->bell();
    else
        write_line_output("\a");
}

void Console::reset() {
    m_terminal.reset();
    m_factory = nullptr;
    m_line_writer = nullptr;
    m_screen = VirtualScreen{};
    m_screen_in_use = false;
    m_mouse_on = false;
    m_typed.clear();
    m_held.clear();
    m_mouse = MouseReport{};
    m_mouse_unseen = false;
    m_clock = Clock::now;
    m_frame_start.reset();
    m_input_checked.reset();
    m_changes_at_look = 0;
}

} // namespace zarviko
