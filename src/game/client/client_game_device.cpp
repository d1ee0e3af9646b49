// The client game and its render device: Execute's set-up and tear-down, the
// device-event callback, the lost-device wait and reset, presenting, the
// window-message pump and the cursor services.
#include "game/client/client_game.h"

#include "core/attribute/attr_set.h"
#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "foundation/os/cpu.h"
#include "foundation/os/ui.h"
#include "game/base/game_handlers.h"
#include "game/console/game_console.h"
#include "game/input/input_system.h"
#include "platform/window/platform_window.h"
#include "platform/window/window_events.h"
#include "sound/system/sound_system.h"

namespace {

// Runs the client game on a render device: it sets up textures, field of view, cursor and
// handlers, enters MainLoop, then restores what it changed. Execute does all of this itself, while
// ExecuteBegin and ExecuteEnd split similar work around a loop and RunMainLoopWith joins them.
// Both routes keep the old values in the same members, so runs must not be nested. Between the two
// ends, OnDeviceEvent turns window events into pause, suspend and cursor changes, and
// RecoverDevice waits out a lost device and resets it.
constexpr const char* kDeviceSource = "client_game";
constexpr const char* kCursorTexture = "DATA\\TEXTURES\\CURSORS\\cursor_default.tga";
constexpr const char* kLoadingBarTexture = "DATA\\TEXTURES\\loading_bar.tga";
constexpr uint32_t kCursorTextureFlags = 0xE008;
constexpr uint32_t kLoadingBarTextureFlags = 0x2004;
constexpr uint32_t kLostDeviceSleepMs = 333;

}  // namespace

int CClientGame::ReadCoreEditorMode()
{
    return m_core && m_core->GetScriptVar(CSV_EDITOR_MODE).AsInt() != 0;
}

// FillRenderParams reports through the two setters of a local target. Both values start at 0 and
// both must be positive, so a missing value, or just one of the two, changes nothing. The client
// variables are bound to the same numbers because Execute and ExecuteBegin later load the camera
// from them.
void CClientGame::TakeRenderSettingsFov()
{
    struct t_fov : IRenderParamsTarget {
        float x = 0.0f, y = 0.0f;
        void SetFovX(float fov) override { x = fov; }
        void SetFovY(float fov) override { y = fov; }
    } fov;
    if (m_core)
        m_core->FillRenderParams(&fov);
    if (fov.x <= 0.0f || fov.y <= 0.0f)
        return;
    m_camera.SetFovX(fov.x);
    m_camera.SetFovY(fov.y);
    m_client_vars[CV_FOVX].BindFloat("fovx", this, fov.x);
    m_client_vars[CV_FOVY].BindFloat("fovy", this, fov.y);
}

int CClientGame::Execute()
{
    if (!m_core)
        AssertFailed(kDeviceSource, __LINE__);
    CRendDevice* device = GetCoreRendDevice(m_core);
    if (!device)
        AssertFailed(kDeviceSource, __LINE__);
    // A game attached to the device already has its callback there.
    const int install_callback = device->GetWindowEventHandler() != OnDeviceEvent;
    if (install_callback)
        AttachDevice(device);
    // Must be set before the calls below: SetFullscreenFromConfig uses m_device unchecked, and
    // LoadExecuteTextures returns without loading when it is null.
    m_device = device;
    CAttributeSet* config = m_core->GetAttributes();
    const int fullscreen = config->GetBool("Render core\\fullscreen");
    if (fullscreen)
        SetFullscreenFromConfig(1);
    LoadExecuteTextures();
    ExecuteScriptFunc2("OnExecuteBegin", this, 0);
    // The camera's own field of view is saved before the client variables overwrite it, and put
    // back after the loop.
    m_kept_fov_x = m_camera.GetFovX();
    m_kept_fov_y = m_camera.GetFovY();
    m_camera.SetFovX(m_client_vars[CV_FOVX].AsFloat());
    m_camera.SetFovY(m_client_vars[CV_FOVY].AsFloat());
    RunHandler(GHS_BEGIN_MAIN_LOOP, GetRealTime());
    ExecuteScriptFunc2("OnBeginMainLoop", this, 0);
    // The variable's address may be null. Otherwise its old value is kept, it is held at 1 during
    // the loop, and it is restored before "Shutting down" is logged.
    int32_t* disable_logging = m_core->GetVarAddrs().disable_logging;
    if (disable_logging) {
        m_disable_logging_kept = *disable_logging;
        *disable_logging = 1;
    }
    // In the core's editor mode the cursor is left unlocked, so it can leave the window.
    if (!ReadCoreEditorMode())
        SetCursorLock(CURSOR_LOCK_MAIN_WINDOW_RECT);

    const int result = MainLoop();

    if (disable_logging)
        *disable_logging = m_disable_logging_kept;
    Log("Shutting down");
    RunHandler(GHS_END_MAIN_LOOP, GetRealTime());
    m_camera.SetFovX(m_kept_fov_x);
    m_camera.SetFovY(m_kept_fov_y);
    ExecuteScriptFunc2("OnExecuteEnd", this, 0);
    // Clears the remembered cursor while the texture still exists, so a later ReapplyCursor has no
    // handle to one that ReleaseExecuteTextures has freed.
    SetCursor(0, 0, 0);
    if (fullscreen)
        SetFullscreenFromConfig(0);
    EnableCursorRendering(0);
    // Only a run that installed the callback gives the device its former handler back; a callback
    // that was there before Execute stays in place.
    if (install_callback) {
        device->SetWindowEventHandler(m_kept_handler, m_kept_user);
        m_kept_handler = nullptr;
        m_kept_user = 0;
    }
    if (CInputSystem* input = GetInputSystem())
        input->SetActive(0);
    ReleaseExecuteTextures();
    SetCursorLock(CURSOR_UNLOCK);
    return result;
}

int CClientGame::ExecuteBegin()
{
    ExecuteScriptFunc2("OnExecuteBegin", this, 0);
    LoadExecuteTextures();
    ClearConsole();
    m_kept_fov_x = m_camera.GetFovX();
    m_kept_fov_y = m_camera.GetFovY();
    m_camera.SetFovX(m_client_vars[CV_FOVX].AsFloat());
    m_camera.SetFovY(m_client_vars[CV_FOVY].AsFloat());
    if (!ReadCoreEditorMode())
        SetCursorLock(CURSOR_LOCK_MAIN_WINDOW_RECT);
    // Cleared before the loop so that a quit request left from an earlier run does not carry over.
    m_quit = 0;
    RunHandler(GHS_BEGIN_MAIN_LOOP, GetRealTime());
    if (int32_t* disable_logging = m_core ? m_core->GetVarAddrs().disable_logging : nullptr) {
        m_disable_logging_kept = *disable_logging;
        *disable_logging = 1;
    }
    return 1;
}

int CClientGame::ExecuteEnd()
{
    // Uses the value ExecuteBegin kept, so each call needs an ExecuteBegin before it.
    if (int32_t* disable_logging = m_core ? m_core->GetVarAddrs().disable_logging : nullptr)
        *disable_logging = m_disable_logging_kept;
    RunHandler(GHS_END_MAIN_LOOP, GetRealTime());
    m_camera.SetFovX(m_kept_fov_x);
    m_camera.SetFovY(m_kept_fov_y);
    EnableCursorRendering(0);
    ReleaseExecuteTextures();
    ExecuteScriptFunc2("OnExecuteEnd", this, 0);
    SetCursorLock(CURSOR_UNLOCK);
    return 1;
}

int CClientGame::RunMainLoopWith()
{
    ExecuteBegin();
    const int result = MainLoop();
    ExecuteEnd();
    return result;
}

// Also makes the loaded cursor current and turns its rendering on, so callers need no separate
// cursor step. ReleaseExecuteTextures is its counterpart.
void CClientGame::LoadExecuteTextures()
{
    if (!m_device)
        return;
    m_default_cursor = m_device->LoadTexture(kCursorTexture, kCursorTextureFlags);
    m_loading_bar = m_device->LoadTexture(kLoadingBarTexture, kLoadingBarTextureFlags);
    SetCursor(m_default_cursor, 0, 0);
    EnableCursorRendering(1);
}

void CClientGame::ReleaseExecuteTextures()
{
    if (!m_device)
        return;
    // Iterates over the members' addresses so that each handle can be zeroed after release; a
    // second call then finds nothing to release.
    for (TexHandle* texture : {&m_default_cursor, &m_loading_bar}) {
        if (*texture)
            m_device->ReleaseTexture(*texture);
        *texture = 0;
    }
}

// Colour format 3 (16-bit) for "bpp" at most 2, else 2; back to a window with the same values.
void CClientGame::SetFullscreenFromConfig(int fullscreen)
{
    CAttributeSet* config = m_core->GetAttributes();
    const int format = config->GetInt("Render core\\bpp") <= 2 ? 3 : 2;
    m_device->SetFullscreen(fullscreen, config->GetInt("Render core\\xres"), config->GetInt("Render core\\yres"), format,
                            config->GetInt("Render core\\refresh rate"));
}

// ---- the device-event callback ----

int CClientGame::OnDeviceEvent(int event, void* data, CGUIWindow* window, uintptr_t user)
{
    auto* game = reinterpret_cast<CClientGame*>(user);
    if (!game)
        return 0;
    // In editor mode the game handles no event itself: it passes each one to the handler kept from
    // before, with that handler's own user value, or returns 0 if there is none.
    if (game->GetEditorMode())
        return game->m_kept_handler ? game->m_kept_handler(event, data, window, game->m_kept_user) : 0;
    switch (event) {
    case MSG_WINDOW_CLOSE:
        game->Quit();
        break;
    case MSG_WINDOW_RESIZED:
        // The screen size is read again first, so the stored width and height are current before
        // the game resumes and the cursor image is set again.
        if (game->m_device)
            game->m_device->GetScreenSize(&game->m_screen_width, &game->m_screen_height);
        game->Pause(0);
        game->Suspend(0);
        game->ReapplyCursor();
        break;
    // These three events stop the game alike; a resize or regained focus undoes it by clearing
    // both states.
    case MSG_DEVICE_ABOUT_TO_RESET:
    case MSG_WINDOW_MINIMIZED:
    case MSG_WINDOW_FOCUS_LOST:
        game->Suspend(1);
        game->Pause(1);
        break;
    case MSG_WINDOW_MOVED:
        // Setting the same mode again makes the lock follow the window to its new place.
        SetCursorLock(GetCursorLock());
        break;
    case MSG_WINDOW_FOCUS_GAINED:
        game->Suspend(0);
        game->Pause(0);
        break;
    default:
        break;
    }
    return 0;
}

// ---- the lost device, presenting and the message pump ----

void CClientGame::RecoverDevice()
{
    Status("Device lost - waiting for reset");
    // Polls about three times a second, pumping messages between tries so that the window keeps
    // responding while the device cannot be reset.
    while (!m_device->CanResetDevice()) {
        SleepMs(kLostDeviceSleepMs);
        PumpMessages(m_device->GetWindow());
    }
    Status("Attempting to reset device");
    // The three steps run in order and the first failure skips the rest and asserts.
    if (!m_device->BeginDeviceReset() || !m_device->ResetDevice() || !m_device->EndDeviceReset())
        AssertFailed(kDeviceSource, __LINE__);
    Status("Device reseted");
    // The flag is cleared only after the reset; the cursor image and lock are then applied again
    // from the remembered values.
    m_device_lost = 0;
    ReapplyCursor();
    SetCursorLock(GetCursorLock());
}

void CClientGame::PresentFrame()
{
    // Present receives the address of the lost flag and can report a lost device through it;
    // RecoverDevice clears it.
    if (m_device)
        m_device->Present(&m_device_lost);
}

void CClientGame::PumpWindowMessages()
{
    if (GetEditorMode())
        return;
    CGUIWindow* window = m_device ? m_device->GetWindow() : nullptr;
    // A suspended game uses the waiting pump, as it has no frames to hurry for; a running one must
    // return to its loop.
    if (IsSuspended())
        PumpMessagesWait(window);
    else
        PumpMessages(window);
}

// ---- cursor ----

int CClientGame::EnableCursorRendering(int enable)
{
    if (GetEditorMode())
        return 1;
    return m_device ? m_device->SetHardwareCursor(enable) : 0;
}

void CClientGame::DisableCursorRendering(int disable)
{
    // Takes the device from the core rather than m_device, so it does not depend on Execute having
    // set that member.
    CRendDevice* device = m_core ? GetCoreRendDevice(m_core) : nullptr;
    if (GetEditorMode() || !device)
        return;
    device->HideCursor(disable);
    if (CGUIWindow* window = device->GetWindow())
        window->SendSetCursor(disable);
    // Hiding the cursor locks it to the window's centre. Showing it restores the lock used at
    // start-up: the window rectangle, or none in the core's editor mode.
    if (disable)
        SetCursorLock(CURSOR_LOCK_MAIN_WINDOW_CENTER);
    else
        SetCursorLock(ReadCoreEditorMode() ? CURSOR_UNLOCK : CURSOR_LOCK_MAIN_WINDOW_RECT);
}

int CClientGame::SetCursor(TexHandle texture, int hot_x, int hot_y)
{
    if (GetEditorMode())
        return 1;
    // Stored before the device check, so a cursor chosen without a device is still there for
    // ReapplyCursor. Texture 0 passes a null bitmap and makes ReapplyCursor do nothing.
    m_cursor_texture = texture;
    m_cursor_hot_x = hot_x;
    m_cursor_hot_y = hot_y;
    if (!m_device)
        return 0;
    return m_device->SetCursorImage(hot_x, hot_y, texture ? m_device->GetCachedBitmap(texture) : nullptr);
}

void CClientGame::ReapplyCursor()
{
    if (m_cursor_texture)
        SetCursor(m_cursor_texture, m_cursor_hot_x, m_cursor_hot_y);
}

// ---- console ----

void CClientGame::ShowConsole(int show)
{
    if (m_console)
        m_console->Show(show);
}

void CClientGame::DrawConsole()
{
    if (m_console && m_device)
        m_console->Draw(m_device);
}

// ---- sound ----

void CClientGame::TickSound(float time)
{
    auto* sound = m_core ? dynamic_cast<CSoundSystem*>(m_core->GetSoundSystem()) : nullptr;
    if (!sound)
        return;
    // The volume is read through its address on each tick, so a changed setting is applied at the
    // next one; a null address leaves the volume alone.
    if (const float* volume = m_core->GetVarAddrs().volume)
        sound->SetVolume(*volume);
    sound->Tick(time, -1.0f);
}
