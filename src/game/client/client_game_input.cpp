// CClientGame: input routing. Device events go to the console while it is shown,
// else to the InputEvent handler; the debug keys see every event; the action
// map's presses and releases go to their handlers; the default hooks hand all
// of it to the top camera controller and the game's input listeners.
#include "game/client/client_game.h"

#include "foundation/platform_services.h"
#include "game/camera/camera_controller.h"
#include "game/console/game_console.h"
#include "game/input/win32_input.h"

#include <cstring>

namespace {

// The mouse counts as resting once real time since its last move exceeds this; PostFrameInput does
// the comparison.
constexpr float kMouseRest = 0.0325f;
constexpr int32_t kSequenceAction = 10004;
constexpr int32_t kMessageMouseRested = 14;
// Fills the character argument of OnKey for a key-down event. A character event does the reverse
// and passes key 0.
constexpr int kConsoleNoChar = 0xFFFF;

CInputSystem* MakePlatformInput(CClientGame*)
{
    // With no main window there is no input system: m_input stays null, no action map is made and
    // PollInputEvent returns 0.
    return g_main_window ? CWin32Input::Create(g_main_window) : nullptr;
}

// Null selects MakePlatformInput. CreateInput reads this once, so a replacement must be set before
// that call.
CClientGame::InputSystemCreate g_input_create = nullptr;

// A handler record {time, pointer}.
CGameObjectEvent PointerEvent(float time, const void* pointer)
{
    CGameObjectEvent event;
    event.time = time;
    // Only the pointer's bytes go into the payload, not the record, so the record must stay alive
    // until the handler returns. GetEventPointer reads them back the same way.
    std::memcpy(event.payload, &pointer, sizeof(pointer));
    return event;
}

}  // namespace

void CClientActionHandler::OnAction(const t_input_action* record)
{
    if (m_press)
        m_game->InputActionBegin(record);
    else
        m_game->InputActionEnd(record);
}

void CClientGame::SetInputSystemCreate(InputSystemCreate create) { g_input_create = create; }

const void* CClientGame::GetEventPointer(const CGameObjectEvent* event)
{
    const void* pointer = nullptr;
    if (event)
        std::memcpy(&pointer, event->payload, sizeof(pointer));
    return pointer;
}

void CClientGame::CreateInput()
{
    m_input.reset((g_input_create ? g_input_create : MakePlatformInput)(this));
    // The action map works on the raw pointer that m_input owns, so it is made only when there is
    // an input system.
    if (m_input)
        m_actions = std::make_unique<CInputActions>(m_input.get());
}

void CClientGame::SetScreenSize(int width, int height)
{
    m_screen_width = width;
    m_screen_height = height;
}

int CClientGame::PollInputEvent(t_input_event* event, int remove)
{
    if (!m_input || !m_input->PopEvent(event, remove))
        return 0;
    if (event->type == INPUT_EVENT_MOUSE_MOVE) {
        m_last_mouse_move = GetRealTime();
        m_mouse_moved = 1;
        // Without a known screen size the values stay as the device gave them.
        if (m_screen_width > 0 && m_screen_height > 0) {
            // Slots 0 and 4 scale by width, 1 and 5 by height. On a 1024 x 768 screen, slot 0 at
            // 512 becomes 0.5 and slot 1 at 192 becomes 0.25.
            const float sx = 1.0f / float(m_screen_width);
            const float sy = 1.0f / float(m_screen_height);
            event->SetFloat(0, event->GetFloat(0) * sx);
            event->SetFloat(4, event->GetFloat(4) * sx);
            event->SetFloat(1, event->GetFloat(1) * sy);
            event->SetFloat(5, event->GetFloat(5) * sy);
        }
        SetMousePosition(event->GetFloat(0), event->GetFloat(1));
    }
    return 1;
}

void CClientGame::ProcessInput(float time)
{
    // Read once before the loop: when the grave key toggles the console through OnDebugKey, the
    // events still queued in this pass keep the old routing.
    const int console_shown = m_console && m_console->IsShown();
    t_input_event event;
    while (PollInputEvent(&event, 1)) {
        if (console_shown) {
            if (event.type == INPUT_EVENT_CHAR)
                m_console->OnKey(0, int(event.w[1]));
            else if (event.type == INPUT_EVENT_KEY_DOWN)
                m_console->OnKey(int(event.w[0]), kConsoleNoChar);
        } else if (CGameEventHandler* handler = GetEventHandler(GHS_INPUT_EVENT)) {
            // The record points at the loop's local event, which the next poll overwrites, so a
            // handler must copy what it wants to keep.
            CGameObjectEvent record = PointerEvent(time, &event);
            handler->Handle(&record);
        }
        // Comes after the routing and outside its branches, so the grave key can also close a
        // console that is shown.
        OnDebugKey(&event);
    }
    if (m_actions)
        m_actions->Dispatch(&m_press_handler, &m_release_handler);
}

void CClientGame::InputActionBegin(const t_input_action* record)
{
    // This one action also goes to the current scene's sequences, before the handler sees it.
    // Without a scene or sequence manager that step is skipped.
    if (record->action == kSequenceAction) {
        CGameSceneIface* scene = GetCurrentScene();
        if (ISceneSequenceMgr* sequences = scene ? scene->GetSequenceMgr() : nullptr)
            sequences->PassInputAction(record);
    }
    if (CGameEventHandler* handler = GetEventHandler(GHS_INPUT_ACTION_BEGIN)) {
        CGameObjectEvent event = PointerEvent(GetTime(), record);
        handler->Handle(&event);
    }
}

void CClientGame::InputActionEnd(const t_input_action* record)
{
    if (CGameEventHandler* handler = GetEventHandler(GHS_INPUT_ACTION_END)) {
        CGameObjectEvent event = PointerEvent(GetTime(), record);
        handler->Handle(&event);
    }
}

int CClientGame::OnInputEvent(CGameObjectEvent* event)
{
    const auto* input = static_cast<const t_input_event*>(GetEventPointer(event));
    if (!input)
        return 0;
    // The controller gets the event before the listeners do, and neither can stop the other from
    // seeing it.
    if (CCameraController* controller = GetCameraController())
        controller->OnInputEvent(input);
    BroadcastInputEvent(input);
    return 0;
}

int CClientGame::OnInputActionBegin(CGameObjectEvent* event)
{
    const auto* record = static_cast<const t_input_action*>(GetEventPointer(event));
    if (!record)
        return 1;
    if (CCameraController* controller = GetCameraController())
        controller->OnActionDown(record);
    // Listeners receive just the action number, while the controller above gets the whole record.
    BroadcastInputActionBegin(record->action);
    return 1;
}

int CClientGame::OnInputActionEnd(CGameObjectEvent* event)
{
    const auto* record = static_cast<const t_input_action*>(GetEventPointer(event));
    if (!record)
        return 1;
    if (CCameraController* controller = GetCameraController())
        controller->OnActionUp(record);
    BroadcastInputActionEnd(record->action);
    return 1;
}

void CClientGame::PostFrameInput(float real_time)
{
    if (m_input)
        m_input->Update();
    // The action map needs a real screen size, so it is not updated until both dimensions are
    // positive. It is also held while the console is shown.
    if (m_actions && m_screen_width > 0 && m_screen_height > 0) {
        m_actions->SetScreenSize(float(m_screen_width), float(m_screen_height));
        if (!(m_console && m_console->IsShown()))
            m_actions->Update(real_time);
    }
    // The flag limits this to one message per rest: it is cleared after sending, and the next
    // mouse move sets it again. real_time must come from the same clock as GetRealTime, which
    // stamped the move.
    if (m_mouse_moved && real_time - m_last_mouse_move > kMouseRest) {
        OnGameMessage(kMessageMouseRested, 0);
        m_mouse_moved = 0;
    }
}
