#pragma once
// The mouse driver the mouse services sit on, with the functions of the PC driver they use. Positions are
// in the driver's units: 8 to a text cell, horizontal 0..639 and vertical 0..199 on the 80 x 25 screen.

#include <deque>
#include <ostream>
#include <vector>

namespace zarviko {

struct MouseStatus {
    int buttons = 0; // bit 0 left, bit 1 right, bit 2 middle held
    int horizontal = 0;
    int vertical = 0;
    friend bool operator==(const MouseStatus&, const MouseStatus&) = default;
};

class MouseDriver {
public:
    virtual ~MouseDriver() = default;
    // Function 0: resets the driver; true when a mouse is there.
    virtual bool reset() = 0;
    // Functions 1 and 2: show and hide the pointer.
    virtual void show() = 0;
    virtual void hide() = 0;
    // Function 3: the buttons held and the pointer's position.
    virtual MouseStatus status() = 0;
    // Function 4: places the pointer.
    virtual void set_position(int horizontal, int vertical) = 0;
    // Functions 7 and 8: the range the pointer may move in.
    virtual void set_horizontal_limits(int minimum, int maximum) = 0;
    virtual void set_vertical_limits(int minimum, int maximum) = 0;
    // At program end: gives back whatever reset switched on.
    virtual void release() {}
};

// The driver the mouse services call. With none installed there is no mouse: reset answers false, status
// shows nothing held at 0,0, and the other functions do nothing.
MouseDriver& mouse_driver();
// Installs driver (nullptr: none) and gives the one installed before (nullptr: none). The caller keeps
// ownership and keeps it alive while installed.
MouseDriver* install_mouse_driver(MouseDriver* driver);
// At program end: releases the installed driver (a terminal's mouse reporting goes off).
void end_mouse_driver();

// One call of a driver function, as a scripted driver records it.
struct MouseCall {
    int function = 0; // 0, 1, 2, 3, 4, 7 or 8
    int first = 0;    // 4: horizontal; 7, 8: minimum
    int second = 0;   // 4: vertical; 7, 8: maximum
    friend bool operator==(const MouseCall&, const MouseCall&) = default;
};
std::ostream& operator<<(std::ostream& out, const MouseCall& call);

// A driver for tests: answers reset as told, plays back status samples in order and records every call.
// Once the samples run out, status reports no button held where the last sample was.
class ScriptedMouseDriver final : public MouseDriver {
public:
    explicit ScriptedMouseDriver(bool present = true) : m_present(present) {}

    void set_present(bool present) { m_present = present; }
    void add_sample(MouseStatus sample) { m_samples.push_back(sample); }
    // A sample over a text cell: buttons held with the pointer at the cell's top left unit plus dx, dy.
    void add_cell_sample(int buttons, int row, int col, int dx = 0, int dy = 0) {
        add_sample({buttons, col * 8 + dx, row * 8 + dy});
    }
    std::size_t samples_left() const { return m_samples.size(); }
    const std::vector<MouseCall>& calls() const { return m_calls; }
    void clear_calls() { m_calls.clear(); }
    bool released() const { return m_released; }

    bool reset() override;
    void show() override { m_calls.push_back({1}); }
    void hide() override { m_calls.push_back({2}); }
    MouseStatus status() override;
    void set_position(int horizontal, int vertical) override { m_calls.push_back({4, horizontal, vertical}); }
    void set_horizontal_limits(int minimum, int maximum) override {
        m_calls.push_back({7, minimum, maximum});
    }
    void set_vertical_limits(int minimum, int maximum) override { m_calls.push_back({8, minimum, maximum}); }
    void release() override { m_released = true; }

private:
    bool m_present;
    bool m_released = false;
    std::deque<MouseStatus> m_samples;
    MouseStatus m_last{};
    std::vector<MouseCall> m_calls;
};

} // namespace zarviko
