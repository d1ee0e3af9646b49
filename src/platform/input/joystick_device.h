// The joystick device of the engine's input system over SDL joysticks: the
// first attached controller, its axes in -1000..1000, point-of-view hats in
// hundredths of a degree clockwise from north (0xFFFFFFFF centred) and
// button bytes (0x80 = down). Without a controller it has no device and every
// query answers 0.
#pragma once

#include <SDL_joystick.h>

#include <cstdint>

enum EJoystickAxis { JOY_AXIS_X, JOY_AXIS_Y, JOY_AXIS_Z, JOY_AXIS_RX, JOY_AXIS_RY, JOY_AXIS_RZ, JOY_AXES };

struct t_joystick_state {
    static constexpr int kSliders = 2, kPovs = 4, kButtons = 128;
    int32_t axes[JOY_AXES] = {};
    int32_t sliders[kSliders] = {};
    uint32_t pov[kPovs] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint8_t buttons[kButtons] = {};
};

// An SDL axis value (-32768..32767) in the range -1000..1000.
int32_t ScaleJoystickAxis(int16_t value);
// An SDL hat position as a point-of-view angle.
uint32_t HatToPov(uint8_t hat);

class CJoystickDevice {
public:
    CJoystickDevice() = default;
    CJoystickDevice(const CJoystickDevice&) = delete;
    CJoystickDevice& operator=(const CJoystickDevice&) = delete;
    ~CJoystickDevice();

    // Opens the first attached controller that opens; 0 when there is none.
    int Open();
    void Close();
    bool HasDevice() const { return m_joystick != nullptr; }
    // Reads the controller into the state; 0 without a device or when it was unplugged.
    int Poll();
    const t_joystick_state& GetState() const { return m_state; }

    // Counts by kind: axes X..Rz, sliders, hats, buttons (at most what the state holds).
    int GetAxisCount() const { return m_axis_count; }
    int GetSliderCount() const { return m_slider_count; }
    int GetPovCount() const { return m_pov_count; }
    int GetButtonCount() const { return m_button_count; }

private:
    SDL_Joystick* m_joystick = nullptr;
    t_joystick_state m_state;
    int m_axis_count = 0, m_slider_count = 0, m_pov_count = 0, m_button_count = 0;
};
