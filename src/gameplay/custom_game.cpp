#include "gameplay/custom_game.h"

#include "core/server/core_factory.h"
#include "core/server/engine_core.h"
#include "foundation/rtti/link_lists.h"
#include "game/camera/cam_1st_person.h"
#include "game/camera/cam_3rd_person.h"
#include "game/camera/cam_follow.h"
#include "game/game_imports.h"
#include "game/input/input_actions.h"
#include "game/input/input_records.h"
#include "game/ui/ui_mgr.h"
#include "gameobjects/object/game_object.h"
#include "gameplay/hud/custom_hud.h"

#include <algorithm>

CRTTI CCustomGame::ms_rtti("CCustomGame", sizeof(CCustomGame), &CClientGame::ms_rtti);

namespace {

// The record a handler event points to.
template <typename T>
const T* HandlerRecord(const CGameObjectEvent* event)
{
    return static_cast<const T*>(CClientGame::GetEventPointer(event));
}

IGamePlayGame* MakeCustomGame(CEngineCore* core) { return new CCustomGame(core); }

[[maybe_unused]] const bool g_installed = (SetGamePlayGameFactory(MakeCustomGame), true);

// The core's "custom_game_client": the rules game made on the core, for a core.exec that names it
// (the start-up above still makes the one the frame loop runs).
int RegisterCustomGame(CEngineCore* core)
{
    return RegisterCoreFactory(core, CCustomGame::kFactoryName, [core] { return new CCustomGame(core); });
}

[[maybe_unused]] const int g_custom_game_factory_registered = AddCoreLink(RegisterCustomGame);

// The HUD while it takes input: it is shown and a player with a scene object exists.
CCustomHUD* HudTakingInput(CCustomGame& game)
{
    CGameObject* player = game.GetPlayer();
    CCustomHUD* hud = game.GetHUD();
    return player && player->GetSceneObj() && hud && hud->IsVisible() ? hud : nullptr;
}

}  // namespace

CCustomGame::CCustomGame(CEngineCore* core, IUIDraw* ui_draw) : CClientGame(core)
{
    m_settings.Bind(this);
    AttachRulesMembers();
    m_profile = std::make_unique<CCustomGameProfile>(this);
    m_ui = std::make_unique<CUIMgr>(core, ui_draw);
    m_hud = std::make_unique<CCustomHUD>(this);
    CreateCustomCameras();
    RegisterScriptFunctions();
    using t_handler = CMemberEventHandler<CCustomGame>;
    const struct {
        int32_t stack;
        const char* name;
        t_handler::t_operation operation;
    } kHandlers[] = {
        {GHS_POST_RENDER, "CCustomGameOnCustomPostRender", &CCustomGame::OnCustomPostRender},
        {GHS_INPUT_EVENT, "CCustomGameOnCustomInputEvent", &CCustomGame::OnCustomInputEvent},
        {GHS_INPUT_ACTION_BEGIN, "CCustomGameOnCustomInputActionBegin", &CCustomGame::OnCustomInputActionBegin},
        {GHS_INPUT_ACTION_END, "CCustomGameOnCustomInputActionEnd", &CCustomGame::OnCustomInputActionEnd},
    };
    for (const auto& entry : kHandlers) {
        m_handlers.emplace_back(entry.stack, std::make_unique<t_handler>(entry.name, this, entry.operation));
        PushEventHandler(entry.stack, m_handlers.back().second.get());
    }
}

CCustomGame::~CCustomGame()
{
    for (auto it = m_handlers.rbegin(); it != m_handlers.rend(); ++it)
        if (GetEventHandler(it->first) == it->second.get())
            PopEventHandler(it->first);
    PopCustomCamera();
    EndLevel();
    ReleaseScopeTextures();
    m_hud->Done();
    m_hud.reset();
    m_ui.reset();
    m_profile.reset();
    m_settings.Unbind();
}

void* CCustomGame::QueryInterface(uint32_t crc, uint32_t code)
{
    if (void* iface = AnswerCoreIface<CGamePlayIface>(this, crc, code))
        return iface;
    if (void* iface = AnswerCoreIface<CCustomGameIface>(this, crc, code))
        return iface;
    if (void* iface = AnswerCoreIface<IGameTimeScale>(this, crc, code))
        return iface;
    return CClientGame::QueryInterface(crc, code);
}

CBaseObject* CCustomGame::GetUIMgr() { return m_ui.get(); }

void CCustomGame::SetBlood(int on) { ExecuteScriptFunc2(on ? "C_EnableBlood" : "C_DisableBlood", this, 0); }

void CCustomGame::UpdateMusic(float time)
{
    if (const char* event = m_settings.StepMusic(time, &m_music_silence_start))
        ExecuteScriptFunc2(event, this, 0);
}

int CCustomGame::StartView()
{
    CBaseObject* scene = GetCore() ? GetCore()->GetScene() : nullptr;
    if (!scene || SetCameraFromStart(scene))
        return scene ? 1 : 0;
    auto* start = QueryCoreIface<CGameSceneObjectIface>(FindSceneObject("camera_start"));
    if (!start)
        return 0;
    const Matrix44 world = start->GetWorldMatrix();
    const Vec3 eye = world.GetTranslation();
    return SetCamera(eye, Vec3(eye.x + world.m[2], eye.y + world.m[6], eye.z + world.m[10]), 0.0f);
}

void CCustomGame::ShowGameSavedMessage()
{
    const char* name = m_settings.Var(CCustomGameSettings::CGV_ON_SCREEN_MSG_GAME_SAVED_ID).AsString();
    CUICtrlBase* message = name && *name ? m_ui->GetControl(name) : nullptr;
    if (!message)
        return;
    message->SetVisible(1, GetTime());
    m_saved_message = message;
    m_saved_message_hide =
        GetTime() + m_settings.Var(CCustomGameSettings::CGV_ON_SCREEN_MSG_GAME_SAVED_TIMEOUT).AsFloat();
}

void CCustomGame::UpdateGameSavedMessage(float time)
{
    if (!m_saved_message || time < m_saved_message_hide)
        return;
    m_saved_message->SetVisible(0, time);
    m_saved_message = nullptr;
}

// ---- handlers ----

int CCustomGame::OnCustomInputEvent(CGameObjectEvent* event)
{
    const t_input_event* input = HandlerRecord<t_input_event>(event);
    if (CCustomHUD* hud = input ? HudTakingInput(*this) : nullptr; hud && hud->ProcessInputEvent(event->time, *input))
        return 1;
    if (input && m_ui->ProcessRawInput(event->time, *input))
        return 1;
    return OnInputEvent(event);
}

int CCustomGame::OnCustomInputActionBegin(CGameObjectEvent* event)
{
    const t_input_action* action = HandlerRecord<t_input_action>(event);
    if (m_request == REQUEST_PRESS_FIRE) {
        if (action && action->action == kFireAction)
            PassPressFire();
        return 1;
    }
    if (CCustomHUD* hud = action ? HudTakingInput(*this) : nullptr;
        hud && hud->ProcessInputActionBegin(event->time, *action))
        return 1;
    if (action && m_ui->ProcessInputActionBegin(event->time, *action))
        return 1;
    if (action && action->action == kEscapeAction && m_request == REQUEST_NONE && IsLevelPlaying()) {
        // While a sequence's camera holds the view (a cutscene), the client has already handed
        // Escape to the sequences as their skip: the menu would pause the level and hold the
        // skipped sequence short of its end.
        if (!CutsceneHoldsView())
            OpenGameMenu();
        return 1;
    }
    // A paused level (the in-level menu over it) takes no action: the click that resumes it
    // reaches the menu, and its fire action does not also fire a round once play goes on.
    if (IsSimulationStarted() && IsPaused())
        return 1;
    return OnInputActionBegin(event);
}

int CCustomGame::CutsceneHoldsView()
{
    CGameSceneIface* scene = GetCurrentScene();
    ISceneSequenceMgr* sequences = scene ? scene->GetSequenceMgr() : nullptr;
    return sequences && sequences->GetActiveCamera() ? 1 : 0;
}

int CCustomGame::OnCustomInputActionEnd(CGameObjectEvent* event)
{
    const t_input_action* action = HandlerRecord<t_input_action>(event);
    if (action && m_ui->ProcessInputActionEnd(event->time, *action))
        return 1;
    return OnInputActionEnd(event);
}

int CCustomGame::OnCustomPostRender(CGameObjectEvent* event)
{
    if (!OnPostRender(event))
        return 0;
    // The save picture shows the scene alone.
    if (m_grabbing)
        return 1;
    if (m_request == REQUEST_PRESS_FIRE)
        return DrawLoadingScreen(0);
    // The HUD is drawn for a player with a scene object; the plane follows a running level.
    CGameObject* player = GetPlayer();
    if (player && player->GetSceneObject())
        m_hud->Render(GetTime());
    if (IsSimulationStarted())
        RenderScreenPlane(GetTime());
    m_ui->Render(GetTime());
    return 1;
}
