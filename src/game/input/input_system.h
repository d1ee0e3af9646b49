// CInputSystem: the device side of the game's input. An implementation samples
// keyboard, mouse and joystick once per frame (Update) and queues the
// differences as device events (t_input_event) for the console and the UI;
// the action map (CInputActions) reads the immediate state through the
// queries. CWin32Input is the implementation on the platform layer; tests and
// the headless start-up provide their own.
#pragma once

#include "foundation/object/base_object.h"
#include "game/input/input_records.h"

#include <cstdint>

class CInputSystem : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // Releases the devices and the event buffer.
    virtual void Shutdown() = 0;
    // The state byte of a key (scan code modulo 256); non-zero while it is down.
    virtual int GetKey(int scan) = 0;
    // Overwrites a key's state byte → the scan code modulo 256.
    virtual int SetKey(int scan, int value) = 0;
    // Copies the 256 key bytes → 1.
    virtual int GetKeyTable(uint8_t dst[256]) = 0;
    // The cursor (client coordinates of the game window, screen coordinates in full screen), the mouse's
    // last movement, wheel reading and button bits (1 left, 2 right, 4 middle) → 1.
    virtual int GetMouse(int32_t* cursor_x, int32_t* cursor_y, int32_t* dx, int32_t* dy, int32_t* wheel,
                         int32_t* buttons) = 0;
    // 1 while joystick button index is down; 0 without a joystick.
    virtual int GetJoyButton(int index) = 0;
    // The joystick's X, Y, Z and Rx, Ry, Rz in -1000..1000 → 1; 0 without a joystick (arrays untouched).
    virtual int GetJoyAxes(int32_t axes[3], int32_t rotations[3]) = 0;
    // Takes the oldest event → 1; 0 when there is none. remove: 0 asks to leave it queued (an
    // implementation may remove it anyway; CWin32Input always does).
    virtual int PopEvent(t_input_event* event, int remove) = 0;
    // Drops every queued event.
    virtual void FlushEvents();
    // Starts or stops input → 1.
    virtual int SetActive(int on) = 0;
    virtual int IsActive() = 0;
    // Samples every device and queues the resulting events → 1; once per frame.
    virtual int Update() = 0;
    // Queues a typed character (type 14).
    virtual void PushChar(int code) = 0;
    // An implementation's own option; CWin32Input ignores it.
    virtual void SetOption(int value) = 0;
};
