/*
 * Reads one SDL joystick into a fixed-size state record. Open picks the device and fixes how many
 * axes, sliders, hats and buttons are used; Poll then overwrites just those entries, and GetState
 * shows the result of the last Poll. Entries beyond the counts keep their neutral defaults.
 */
#include "platform/input/joystick_device.h"

#include <SDL.h>

#include <algorithm>

#include "foundation/kernel/debug_output.h"
#include "platform/sdl/sdl_system.h"

// Adding half the divisor before the truncating division rounds to nearest: 16 gives 32383 / 32767
// = 0, while 17 gives 33383 / 32767 = 1, and -17 gives -1.
int32_t ScaleJoystickAxis(int16_t value)
{
    // Symmetric rounding; -32768 lies one step beyond -32767 and clamps.
    int32_t scaled = (value * 1000 + (value < 0 ? -16383 : 16383)) / 32767;
    return std::clamp(scaled, -1000, 1000);
}

uint32_t HatToPov(uint8_t hat)
{
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    // The centred hat needs a value of its own because 0 already means up.
    default: return 0xFFFFFFFFu;
    }
}

CJoystickDevice::~CJoystickDevice()
{
    Close();
}

int CJoystickDevice::Open()
{
    // Closing first means a failed Open leaves no old device, counts or readings behind.
    Close();
    if (!InitSdlSubsystems(SDL_INIT_JOYSTICK))
        return 0;
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count && !m_joystick; ++i)
        m_joystick = SDL_JoystickOpen(i);
    if (!m_joystick)
        return 0;
    int axes = std::max(SDL_JoystickNumAxes(m_joystick), 0);
    m_axis_count = std::min(axes, static_cast<int>(JOY_AXES));
    // Axes past the sixth serve as sliders: a device with 7 axes gets 6 axes and 1 slider, which
    // Poll reads from SDL axis 6.
    m_slider_count = std::min(axes - m_axis_count, t_joystick_state::kSliders);
    m_pov_count = std::clamp(SDL_JoystickNumHats(m_joystick), 0, t_joystick_state::kPovs);
    m_button_count = std::clamp(SDL_JoystickNumButtons(m_joystick), 0, t_joystick_state::kButtons);
    DebugPrintf("Joystick \"%s\": %d axes, %d sliders, %d hats, %d buttons\n", SDL_JoystickName(m_joystick),
                m_axis_count, m_slider_count, m_pov_count, m_button_count);
    return 1;
}

void CJoystickDevice::Close()
{
    if (m_joystick)
        SDL_JoystickClose(m_joystick);
    m_joystick = nullptr;
    m_state = t_joystick_state();
    m_axis_count = m_slider_count = m_pov_count = m_button_count = 0;
}

int CJoystickDevice::Poll()
{
    if (!m_joystick)
        return 0;
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(m_joystick)) {
        // Neutral values keep a held button or deflected axis from sticking after unplugging. The
        // handle stays open, so HasDevice remains true until Close or Open.
        m_state = t_joystick_state();
        return 0;
    }
    for (int i = 0; i < m_axis_count; ++i)
        m_state.axes[i] = ScaleJoystickAxis(SDL_JoystickGetAxis(m_joystick, i));
    for (int i = 0; i < m_slider_count; ++i)
        m_state.sliders[i] = ScaleJoystickAxis(SDL_JoystickGetAxis(m_joystick, m_axis_count + i));
    for (int i = 0; i < m_pov_count; ++i)
        m_state.pov[i] = HatToPov(SDL_JoystickGetHat(m_joystick, i));
    for (int i = 0; i < m_button_count; ++i)
        m_state.buttons[i] = SDL_JoystickGetButton(m_joystick, i) ? 0x80 : 0;
    return 1;
}
