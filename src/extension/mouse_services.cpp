/*
 * Passes script-level mouse calls on to the shared driver, while two flags remember presence and
 * visibility so that a pause can be undone without losing what was last asked for.
 */
#include "extension/mouse_services.hpp"

#include "extension/extend.hpp"
#include "extension/mouse_driver.hpp"

#include <cstdint>

namespace zarviko {

namespace {
std::int16_t MOUSE_PRESENT = 0;
std::int16_t MOUSE_SHOWN = 0;

// MOUSESHOW sets its flag even when no driver was found, so presence has to be tested as well.
bool active() { return MOUSE_PRESENT == 1 && MOUSE_SHOWN == 1; }
} // namespace

void MOUSEINIT() {
    MouseDriver& driver = mouse_driver();
    if (!driver.reset()) {
        MOUSE_PRESENT = MOUSE_SHOWN = 0;
        RETLOGICAL(0);
        return;
    }
    driver.show();
    driver.show();
    MOUSE_PRESENT = MOUSE_SHOWN = 1;
    RETLOGICAL(1);
}

void MOUSESHOW() {
    mouse_driver().show();
    MOUSE_SHOWN = 1;
}

void MOUSEHIDE() {
    mouse_driver().hide();
    MOUSE_SHOWN = 0;
}

void MOUSEEVEN() {
    MouseDriver& driver = mouse_driver();
    STOREINT(driver.status().buttons, 1);
    STOREINT(driver.status().vertical, 2);
    STOREINT(driver.status().horizontal, 3);
}

void MOUSELIMIT() {
    MouseDriver& driver = mouse_driver();
    driver.set_vertical_limits(ARGINT(1), ARGINT(2));
    driver.set_horizontal_limits(ARGINT(3), ARGINT(4));
}

// Callers give the vertical coordinate first, but the driver takes the horizontal one first, hence
// the swapped indexes.
void MOUSEPLACE() { mouse_driver().set_position(ARGINT(2), ARGINT(1)); }

void MOUSEFOUND() { RETLOGICAL(MOUSE_PRESENT == 1); }

void MOUSESTAT() { RETLOGICAL(MOUSE_SHOWN == 1); }

void MOUSEAGAIN() {
    if (active()) mouse_driver().show();
}

void MOUSEPAUSE() {
    if (active()) mouse_driver().hide();
}

} // namespace zarviko
