/*
 * Plays a parsed script as if it were the input devices. The run sets the frame, then each Update
 * plays the lines that have come due, and these change the key table, cursor and button bits and
 * queue matching events in the ring. Readers can therefore poll the state or pop the events. Lines
 * must be sorted by frame, since playback stops at the first one still ahead.
 */
#include "game/startup/scripted_input.h"

#include "foundation/os/timer.h"
#include "platform/input/dinput_keys.h"
#include "platform/input/key_to_char.h"

#include <cstring>

CRTTI CScriptedInput::ms_rtti("CScriptedInput", sizeof(CScriptedInput), &CInputSystem::ms_rtti);

namespace {

// The button bit of a mouse input code (1000 left, 1001 middle, 1002 right).
int32_t ButtonBit(int code)
{
    // Indexed by code - 1000, so only 1000-1002 are valid, as the script parser ensures: 1001
    // gives bit 4.
    static const int32_t kBits[] = {1, 4, 2};
    return kBits[code - INPUT_CODE_MOUSE_LEFT];
}

}  // namespace

CScriptedInput::CScriptedInput(std::vector<t_script_input> events) : m_events(std::move(events))
{
    m_ring.Allocate();
}

void CScriptedInput::Shutdown() { m_ring.Free(); }

// Changes the table without queueing an event. The unsigned conversion wraps negative codes, so -1
// becomes index 255, and the index used is returned.
int CScriptedInput::SetKey(int scan, int value)
{
    const unsigned index = unsigned(scan) % 256;
    m_keys[index] = uint8_t(value);
    return int(index);
}

int CScriptedInput::GetKeyTable(uint8_t dst[256])
{
    std::memcpy(dst, m_keys, 256);
    return 1;
}

int CScriptedInput::GetMouse(int32_t* cursor_x, int32_t* cursor_y, int32_t* dx, int32_t* dy, int32_t* wheel,
                             int32_t* buttons)
{
    *cursor_x = m_cursor_x;
    *cursor_y = m_cursor_y;
    *dx = m_dx;
    *dy = m_dy;
    *wheel = 0;
    *buttons = m_buttons;
    return 1;
}

int CScriptedInput::SetActive(int on)
{
    m_active = on;
    return 1;
}

int CScriptedInput::Update()
{
    // While inactive no line is taken; those that come due meanwhile play together in the next
    // active sample.
    if (!m_active)
        return 1;
    m_dx = m_dy = 0;
    // Testing <= catches up on skipped frames: at frame 12, pending lines for 10, 11 and 12 all
    // play, in order.
    while (m_next < m_events.size() && m_events[m_next].frame <= m_frame)
        Play(m_events[m_next++]);
    return 1;
}

void CScriptedInput::PushChar(int code)
{
    t_input_event event;
    event.type = INPUT_EVENT_CHAR;
    event.w[1] = uint32_t(code) & 0xFFFF;
    Append(event);
}

void CScriptedInput::Play(const t_script_input& line)
{
    switch (line.kind) {
    case SCRIPT_INPUT_KEY:
        Key(line.a, line.b != 0);
        break;
    case SCRIPT_INPUT_BUTTON:
        Button(line.a, line.b != 0);
        break;
    case SCRIPT_INPUT_CURSOR:
        MoveCursor(line.a, line.b);
        break;
    case SCRIPT_INPUT_MOUSE:
        // The offset becomes a position: from (100, 50), "mouse 5 -3" moves to (105, 47).
        MoveCursor(m_cursor_x + line.a, m_cursor_y + line.b);
        break;
    case SCRIPT_INPUT_WHEEL: {
        t_input_event event;
        event.type = INPUT_EVENT_WHEEL;
        // A negative count keeps its bits: -1 is stored as 0xFFFFFFFF.
        event.w[7] = uint32_t(line.a);
        Append(event);
        break;
    }
    case SCRIPT_INPUT_TYPE:
        for (const char c : line.text) {
            int scan = 0;
            bool shift = false;
            if (!FindKeyForCharacter(static_cast<unsigned char>(c), &scan, &shift))
                continue;
            // Shift goes down first because Key translates the character from the modifiers held
            // at that moment.
            if (shift)
                Key(DIK_LSHIFT, true);
            Key(scan, true);
            PushChar(static_cast<unsigned char>(c));
            Key(scan, false);
            if (shift)
                Key(DIK_LSHIFT, false);
        }
        break;
    default:
        m_quit = 1;
        break;
    }
}

void CScriptedInput::Key(int scan, bool down)
{
    // Stored before the modifiers are read, so a Shift press already counts as held in its own
    // event.
    m_keys[scan & 255] = down ? 0x80 : 0;
    t_key_modifiers modifiers;
    modifiers.shift = (m_keys[DIK_LSHIFT] | m_keys[DIK_RSHIFT]) & 0x80;
    modifiers.ctrl = (m_keys[DIK_LCONTROL] | m_keys[DIK_RCONTROL]) & 0x80;
    modifiers.alt = (m_keys[DIK_LMENU] | m_keys[DIK_RMENU]) & 0x80;
    t_input_event event;
    event.type = down ? INPUT_EVENT_KEY_DOWN : INPUT_EVENT_KEY_UP;
    event.w[0] = uint32_t(scan);
    event.w[1] = uint32_t(TranslateKeyToChar(scan, modifiers));
    Append(event);
}

void CScriptedInput::Button(int code, bool down)
{
    const int32_t bit = ButtonBit(code);
    // A button already in the wanted state queues nothing, so the flip below always moves towards
    // that state.
    if (((m_buttons & bit) != 0) == down)
        return;
    m_buttons ^= bit;
    t_input_event event;
    event.type = down ? INPUT_EVENT_BUTTON_DOWN : INPUT_EVENT_BUTTON_UP;
    event.w[7] = uint32_t(bit);
    Append(event);
}

void CScriptedInput::MoveCursor(int32_t x, int32_t y)
{
    t_input_event event;
    event.type = INPUT_EVENT_MOUSE_MOVE;
    // New position, old position, difference; built before the cursor fields are overwritten.
    const float values[6] = {float(x), float(y), float(m_cursor_x), float(m_cursor_y), float(x - m_cursor_x),
                             float(y - m_cursor_y)};
    for (int i = 0; i < 6; ++i)
        event.SetFloat(i, values[i]);
    // Adds up, so moves of 5 and 3 in one sample report 8.
    m_dx += x - m_cursor_x;
    m_dy += y - m_cursor_y;
    m_cursor_x = x;
    m_cursor_y = y;
    Append(event);
}

void CScriptedInput::Append(t_input_event& event)
{
    event.time = float(GetTimeMs() * 0.001);
    m_ring.Push(event);
}
