#pragma once
// A MouseDriver for tests: a scripted mouse that records every call made to it.

#include "extension/mouse_driver.hpp"

#include <cstddef>
#include <deque>
#include <ostream>
#include <vector>

namespace zarviko {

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
