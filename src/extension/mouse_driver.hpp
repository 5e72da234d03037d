#pragma once
// The mouse driver the mouse services sit on, with the functions of the PC driver they use. Positions are
// in the driver's units: 8 to a text cell, horizontal 0..639 and vertical 0..199 on the 80 x 25 screen.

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

} // namespace zarviko
