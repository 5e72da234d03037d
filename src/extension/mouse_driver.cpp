#include "extension/mouse_driver.hpp"

#include <utility>

namespace zarviko {

namespace {

class AbsentMouseDriver final : public MouseDriver {
public:
    bool reset() override { return false; }
    void show() override {}
    void hide() override {}
    MouseStatus status() override { return {}; }
    void set_position(int, int) override {}
    void set_horizontal_limits(int, int) override {}
    void set_vertical_limits(int, int) override {}
};

AbsentMouseDriver absent_driver;
MouseDriver* installed = nullptr;

} // namespace

MouseDriver& mouse_driver() { return installed ? *installed : absent_driver; }

MouseDriver* install_mouse_driver(MouseDriver* driver) { return std::exchange(installed, driver); }

void end_mouse_driver() { mouse_driver().release(); }

std::ostream& operator<<(std::ostream& out, const MouseCall& call) {
    out << "function " << call.function;
    if (call.function == 4 || call.function == 7 || call.function == 8)
        out << "(" << call.first << ", " << call.second << ")";
    return out;
}

bool ScriptedMouseDriver::reset() {
    m_calls.push_back({0});
    return m_present;
}

MouseStatus ScriptedMouseDriver::status() {
    m_calls.push_back({3});
    if (m_samples.empty()) return {0, m_last.horizontal, m_last.vertical};
    m_last = m_samples.front();
    m_samples.pop_front();
    return m_last;
}

} // namespace zarviko
