/*
 * Sends mouse calls to the installed driver or, with none, to one that reports no mouse, so
 * callers need no null check.
 */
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

// The driver stays installed afterwards; with none, the absent driver's inherited empty release
// runs.
void end_mouse_driver() { mouse_driver().release(); }

} // namespace zarviko
