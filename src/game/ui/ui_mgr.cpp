#include "game/ui/ui_mgr.h"

#include "core/server/engine_core.h"
#include "core/streams/definition_files.h"
#include "foundation/io/istream.h"
#include "foundation/io/text_lexer.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/os/ui.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/strings/crc32.h"
#include "foundation/values/string_table.h"
#include "game/client/client_game.h"
#include "game/game_imports.h"
#include "game/input/input_records.h"
#include "game/ui/ui_ctrl_container.h"
#include "render/rend_device.h"

#include <algorithm>

CRTTI CUIMgr::ms_rtti("CUIMgr", sizeof(CUIMgr), &CScriptObject::ms_rtti);

namespace {

const char* const kHookNames[CUIMgr::HOOK_COUNT] = {
    "C_MainMenu",        "C_GameMenu",       "C_LoadFinished", "C_MissionComplete",
    "C_GetNextChapter",  "C_GetMissionName", "C_SetButtonForAction", "C_RunCredits",
    "C_RunEpilog",       "C_StopEpilog",     "C_KeepPersistentInventory", "C_SetLoadingScreen",
    "C_SetDefaultGraphicsSettings", "C_SetStoryStrings", "C_SliderChanged"};

// Looks controls up through the manager while it resolves them.
class CMgrResolver final : public IUICtrlResolver {
public:
    explicit CMgrResolver(CUIMgr* manager) : m_manager(manager) {}
    CUICtrlBase* Find(const char* name) override { return m_manager->GetControl(name); }

private:
    CUIMgr* m_manager;
};

CUICtrlDlg* AsDialog(CUICtrlBase* control)
{
    return control && control->GetKind() == CUICtrlBase::KIND_DLG ? static_cast<CUICtrlDlg*>(control) : nullptr;
}

}  // namespace

CUIMgr::CUIMgr(CEngineCore* core, IUIDraw* draw) : CScriptObject(0), m_core(core), m_draw(draw)
{
    for (int i = 0; i < HOOK_COUNT; ++i)
        m_hooks[i].Bind(kHookNames[i], this);
    m_font_width.BindFloat("FontWidth", this, 12.0f);
    m_font_height.BindFloat("FontHeight", this, 18.0f);
    m_caption_colour.BindInt("LabelCaptionColor", this, int32_t(0xFFFF0000u));
    m_disabled_colour.BindInt("LabelDisabledColor", this, int32_t(0xFF405040u));
    m_render_list.reserve(32);
    m_input_list.reserve(32);
    RegisterScriptFunctions();
}

CUIMgr::~CUIMgr()
{
    m_focused_control = nullptr;
    m_focused_dialog = nullptr;
    m_controls.clear();
    m_queue.reset();
    ReleaseLoadingScreen();
    if (m_draw)
        for (auto& [number, font] : m_fonts)
            m_draw->FreeFont(font);
    m_fonts.clear();
    Done();
}

bool CUIMgr::Init()
{
    if (!m_draw && m_core) {
        if (auto* device = dynamic_cast<CRendDevice*>(m_core->GetRenderDevice())) {
            m_own_draw = std::make_unique<CUIDeviceDraw>(device);
            m_draw = m_own_draw.get();
        }
    }
    if (m_draw) {
        m_queue = std::make_unique<CUIRenderQueue>(m_draw);
        m_queue->SetOwner(this);
    }
    if (!GetScript() && !SetScript(kScript))
        return false;
    ExecuteScriptFunc2("OnCreate", this, 0);
    if (!LoadDefinitions())
        return false;
    return ResolveControls();
}

// ---- definitions ----

bool CUIMgr::LoadDefinitions()
{
    const int errors = ParseDefinitionFiles(m_core ? m_core->GetFileSystem() : nullptr, kFolder, kPattern, *this,
                                            "UI definition", [this](const char* path) {
                                                return LoadDefinitionFile(path) ? 1 : 0;
                                            });
    if (errors < 0)
        return false;
    if (errors > 0)
        InfoBox("Found %d error(s) while parsing UI definition files.", errors);
    return true;
}

bool CUIMgr::LoadDefinitionFile(const char* path)
{
    std::unique_ptr<CIStream> stream = m_core ? m_core->CreateIStream(path, 0, 0) : nullptr;
    if (!stream)
        return false;
    stream->PushLexer(&g_TextLexer);
    const char* who = GetRTTI()->GetName();
    return ReadNamedEntries(stream.get(), *this, who, path, [&](const std::string& kind, int) {
        std::unique_ptr<CUICtrlBase> control = CUICtrlBase::Create(kind.c_str(), this);
        if (!control || !control->Load(stream.get())) {
            Error("%s: syntax error in \"%s\" on %d", who, path, stream->GetLine());
            return 0;
        }
        const uint32_t key = control->GetNameKey();
        auto found = m_controls.find(key);
        if (found != m_controls.end()) {
            Error("%s: redefinition of ui control \"%s\" in %s on line %d", who, control->GetName(), path,
                  stream->GetLine());
            if (m_focused_control == found->second.get())
                m_focused_control = nullptr;
            if (m_focused_dialog == found->second.get())
                m_focused_dialog = nullptr;
            m_controls.erase(found);
        }
        m_controls.emplace(key, std::move(control));
        return 1;
    }) != 0;
}

bool CUIMgr::ResolveControls()
{
    CMgrResolver resolver(this);
    for (auto& [key, control] : m_controls)
        if (!control->Resolve(&resolver))
            return false;
    return true;
}

CUICtrlBase* CUIMgr::GetControl(const char* name)
{
    if (!name || !*name)
        return nullptr;
    auto found = m_controls.find(NameCrc(name));
    return found == m_controls.end() ? nullptr : found->second.get();
}

// ---- dialogs and focus ----

void CUIMgr::CollectDialogs(std::vector<CUICtrlDlg*>& list, bool descending)
{
    for (auto& [key, control] : m_controls) {
        CUICtrlDlg* dialog = AsDialog(control.get());
        if (dialog && dialog->IsVisible())
            list.push_back(dialog);
    }
    std::stable_sort(list.begin(), list.end(), [descending](CUICtrlDlg* a, CUICtrlDlg* b) {
        const uint32_t za = uint32_t(a->GetZOrder()), zb = uint32_t(b->GetZOrder());
        return descending ? za > zb : za < zb;
    });
}

CUICtrlDlg* CUIMgr::GetTopDialog()
{
    CUICtrlDlg* top = nullptr;
    for (auto& [key, control] : m_controls) {
        CUICtrlDlg* dialog = AsDialog(control.get());
        if (dialog && dialog->IsVisible() && (!top || uint32_t(dialog->GetZOrder()) >= uint32_t(top->GetZOrder())))
            top = dialog;
    }
    return top;
}

bool CUIMgr::ShowDialog(CUICtrlDlg* dialog, int modal)
{
    if (!dialog)
        return false;
    dialog->SetVisible(1, GetGameTime());
    dialog->SetModal(modal);
    SetDialogFocus(1, dialog);
    return true;
}

bool CUIMgr::HideDialog(CUICtrlDlg* dialog)
{
    if (!dialog)
        return false;
    dialog->SetVisible(0, 0.0f);
    SetDialogFocus(0, dialog);
    return true;
}

int CUIMgr::SetDialogFocus(int focus, CUICtrlDlg* dialog)
{
    if (focus) {
        if (m_focused_dialog)
            m_focused_dialog->SetFocused(0);
        if (dialog)
            dialog->SetFocused(1);
        m_focused_dialog = dialog;
    } else if (dialog) {
        dialog->SetFocused(0);
        if (m_focused_dialog == dialog)
            m_focused_dialog = nullptr;
    }
    return 1;
}

int CUIMgr::HideAllDialogs()
{
    for (auto& [key, control] : m_controls) {
        CUICtrlDlg* dialog = AsDialog(control.get());
        if (dialog && dialog->IsVisible()) {
            HideDialog(dialog);
            SetDialogFocus(0, dialog);
        }
    }
    return 1;
}

bool CUIMgr::SetControlFocus(int focus, CUICtrlBase* control)
{
    if (m_focused_control)
        m_focused_control->SetFocused(0);
    m_focused_control = nullptr;
    if (!focus || !control)
        return false;
    control->SetFocused(1);
    m_focused_control = control;
    return true;
}

void CUIMgr::DumpInfo()
{
    auto* game = QueryCoreIface<CGameIface>(m_core ? m_core->GetCurrentGame() : nullptr);
    for (auto& [key, control] : m_controls) {
        CUICtrlDlg* dialog = AsDialog(control.get());
        if (dialog && dialog->IsVisible() && game)
            game->ColoredPrintf(0xFF0000, "%s - visible, ZOrder = %d", dialog->GetName(), dialog->GetZOrder());
    }
}

// ---- frame and input ----

int CUIMgr::Render(float time)
{
    const float now = GetRealTime();
    if (m_queue) {
        m_queue->BeginFrame();
        CollectDialogs(m_render_list, false);
        for (CUICtrlDlg* dialog : m_render_list)
            dialog->Render(m_queue.get(), time, dialog->IsFocused(), dialog->IsModal());
        m_render_list.clear();
        m_queue->Render();
        m_queue->EndFrame();
    }
    if (m_input_mode == MODE_IGNORE_INPUTS && m_ignore_until < now)
        m_input_mode = MODE_COMMON;
    return 1;
}

bool CUIMgr::ProcessRawInput(float time, const t_input_event& event)
{
    if (m_input_mode == MODE_GRAB_ACTION_CODE) {
        if (event.type == INPUT_EVENT_KEY_DOWN && event.w[0] != 0) {
            CallHook(HOOK_SET_BUTTON_FOR_ACTION, {CScriptValue::Int(int32_t(event.w[0]))});
        } else if (event.type == INPUT_EVENT_BUTTON_DOWN) {
            const uint32_t bits = event.w[7];
            const int32_t code = (bits & 1) ? 1000 : (bits & 2) ? 1002 : (bits & 4) ? 1001 : 0;
            if (code)
                CallHook(HOOK_SET_BUTTON_FOR_ACTION, {CScriptValue::Int(code)});
        }
        return false;
    }
    if (m_input_mode == MODE_IGNORE_INPUTS || event.type != INPUT_EVENT_MOUSE_MOVE)
        return false;
    CollectDialogs(m_input_list, true);
    bool consumed = false;
    for (CUICtrlDlg* dialog : m_input_list)
        if (dialog->RawInput(time, event) || dialog->IsModal()) {
            consumed = true;
            break;
        }
    m_input_list.clear();
    return consumed;
}

bool CUIMgr::ProcessAction(const t_input_action& action, bool begin)
{
    if (m_input_mode != MODE_COMMON)
        return false;
    CollectDialogs(m_input_list, true);
    bool consumed = false;
    for (CUICtrlDlg* dialog : m_input_list) {
        const bool passed = begin ? dialog->ActionBegin(action.action) : dialog->ActionEnd(action.action);
        if (!passed) {
            consumed = true;
            break;
        }
        if (dialog->IsModal())
            break;
    }
    m_input_list.clear();
    return consumed;
}

bool CUIMgr::ProcessInputActionBegin(float, const t_input_action& action)
{
    CV_PERF_MONITOR("CUIMgr_ProcessInputActionBegin", nullptr);
    return ProcessAction(action, true);
}

bool CUIMgr::ProcessInputActionEnd(float, const t_input_action& action)
{
    CV_PERF_MONITOR("CUIMgr_ProcessInputActionEnd", nullptr);
    return ProcessAction(action, false);
}

void CUIMgr::SetInputMode(int32_t mode)
{
    m_input_mode = mode;
    if (mode == MODE_IGNORE_INPUTS)
        m_ignore_until = GetRealTime() + 0.25f;
}

// ---- hooks ----

CScriptValue CUIMgr::CallHook(EHook hook, std::initializer_list<CScriptValue> values)
{
    t_sfunc& handle = m_hooks[hook];
    if (!handle.Resolve())
        return CScriptValue();
    std::vector<CScriptValue> args;
    for (const CScriptValue& value : values)
        args.push_back(value.Clone());
    args.push_back(CScriptValue());
    return handle.pcall2(0, args.data(), int32_t(args.size()));
}

int CUIMgr::CallMainMenu() { return CallHook(HOOK_MAIN_MENU, {}), 1; }
int CUIMgr::CallGameMenu(int32_t value) { return CallHook(HOOK_GAME_MENU, {CScriptValue::Int(value)}), 1; }
int CUIMgr::CallLoadFinished() { return CallHook(HOOK_LOAD_FINISHED, {}), 1; }
int CUIMgr::CallRunCredits() { return CallHook(HOOK_RUN_CREDITS, {}), 1; }
int CUIMgr::CallRunEpilog() { return CallHook(HOOK_RUN_EPILOG, {}), 1; }
int CUIMgr::CallStopEpilog() { return CallHook(HOOK_STOP_EPILOG, {}), 1; }
int CUIMgr::CallSetDefaultGraphicsSettings() { return CallHook(HOOK_SET_DEFAULT_GRAPHICS_SETTINGS, {}), 1; }

bool CUIMgr::CallKeepPersistentInventory(int32_t a, int32_t b)
{
    const CScriptValue result = CallHook(HOOK_KEEP_PERSISTENT_INVENTORY, {CScriptValue::Int(a), CScriptValue::Int(b)});
    return result.type == SV_BOOL && result.value.i != 0;
}

int32_t CUIMgr::CallMissionComplete(int32_t a, int32_t b)
{
    const CScriptValue result = CallHook(HOOK_MISSION_COMPLETE, {CScriptValue::Int(a), CScriptValue::Int(b)});
    return result.type == SV_BOOL || result.type == SV_INT ? result.value.i : 0;
}

int32_t CUIMgr::CallGetNextChapter(int32_t a, int32_t b)
{
    const CScriptValue result = CallHook(HOOK_GET_NEXT_CHAPTER, {CScriptValue::Int(a), CScriptValue::Int(b)});
    return result.type == SV_INT ? result.value.i : -1;
}

int CUIMgr::CallSetLoadingScreen(int32_t a, int32_t b)
{
    return CallHook(HOOK_SET_LOADING_SCREEN, {CScriptValue::Int(a), CScriptValue::Int(b)}), 1;
}

int CUIMgr::CallSetStoryStrings(int32_t story)
{
    m_story_index = story;
    return CallHook(HOOK_SET_STORY_STRINGS, {CScriptValue::Int(story)}), 1;
}

int CUIMgr::CallSliderChanged(const char* name, float value)
{
    return CallHook(HOOK_SLIDER_CHANGED, {CScriptValue::String(name ? name : ""), CScriptValue::Float(value)}), 1;
}

void CUIMgr::RunLoadMissionWrap(int32_t value)
{
    CScriptBlock* block = GetScriptFuncHandle("LoadMissionWrap");
    if (block)
        PExecScriptFunc(block, this, {CScriptValue::Int(value), CScriptValue()});
}

// ---- fonts and the loading screen ----

const t_font* CUIMgr::GetFont(int32_t number) const
{
    auto found = m_fonts.find(number);
    return found == m_fonts.end() ? nullptr : found->second;
}

const t_font* CUIMgr::LoadUserFont(int32_t number, const char* texture, const char* charset)
{
    if (const t_font* font = GetFont(number))
        return font;
    t_font* font = m_draw && texture && charset ? m_draw->LoadFont(texture, charset) : nullptr;
    if (font)
        m_fonts[number] = font;
    return font;
}

void CUIMgr::SetLoadingScreen(const char* image, const char* text1, const char* text2)
{
    m_story_index = -1;
    const std::string path = std::string("DATA\\TEXTURES\\GUI\\") + (image ? image : "");
    m_loading_texture = m_draw ? m_draw->LoadTexture(path.c_str(), 0x200) : 0;
    m_loading_text[0] = text1 ? text1 : "";
    m_loading_text[1] = text2 ? text2 : "";
}

const char* CUIMgr::GetLoadingScreenText(int index) const
{
    return index == 0 || index == 1 ? m_loading_text[index].c_str() : nullptr;
}

void CUIMgr::ReleaseLoadingScreen()
{
    if (m_loading_texture && m_draw)
        m_draw->ReleaseTexture(m_loading_texture);
    m_loading_texture = 0;
}

// ---- services of the core and the current game ----

float CUIMgr::DefaultFontWidth() { return m_font_width.AsFloat(); }
float CUIMgr::DefaultFontHeight() { return m_font_height.AsFloat(); }
uint32_t CUIMgr::DefaultCaptionColor() { return uint32_t(m_caption_colour.AsInt()); }
uint32_t CUIMgr::DefaultDisabledColor() { return uint32_t(m_disabled_colour.AsInt()); }

const char16_t* CUIMgr::Localize(const char* key)
{
    CStringTable* table = m_core ? m_core->GetStringTable() : nullptr;
    return table ? table->Lookup(key, 1) : u"undefined LSTR";
}

const char16_t* CUIMgr::LookupString(const char* key)
{
    CStringTable* table = m_core ? m_core->GetStringTable() : nullptr;
    return table ? table->Lookup(key, 0) : nullptr;
}

float CUIMgr::GetGameTime()
{
    auto* game = QueryCoreIface<CGameIface>(m_core ? m_core->GetCurrentGame() : nullptr);
    return game ? game->GetTime() : 0.0f;
}

float CUIMgr::GetRealTime()
{
    auto* game = dynamic_cast<CGameBase*>(m_core ? m_core->GetCurrentGame() : nullptr);
    return game ? game->GetRealTime() : 0.0f;
}

float CUIMgr::GetMouseX()
{
    auto* client = dynamic_cast<CClientGame*>(m_core ? m_core->GetCurrentGame() : nullptr);
    return client ? client->GetMouseX() * 1024.0f : 0.0f;
}

float CUIMgr::GetMouseY()
{
    auto* client = dynamic_cast<CClientGame*>(m_core ? m_core->GetCurrentGame() : nullptr);
    return client ? client->GetMouseY() * 768.0f : 0.0f;
}

int CUIMgr::RunAction(const char* line) { return m_core ? m_core->ExecuteCommand("%s", line) : 0; }

CGamePlayIface* CUIMgr::GetGamePlay()
{
    return QueryCoreIface<CGamePlayIface>(m_core ? m_core->GetCurrentGame() : nullptr);
}

void CUIMgr::NotifyClick()
{
    if (CGamePlayIface* game = GetGamePlay())
        game->OnUIClick();
}

bool CUIMgr::IsGameplayRunning()
{
    CGamePlayIface* game = GetGamePlay();
    return game && game->IsGameplayRunning();
}

bool CUIMgr::ReadCondition(const char* path, bool* value)
{
    if (!m_core)
        return false;
    CNTuple::t_item* items = nullptr;
    CNTuple* tuple = CNTuple::FromPath(path, &items);
    if (!tuple)
        return false;
    CNTuple::t_item result[1];
    CNTuple out(result, 1);
    const bool read = m_core->ReadCVarValue(*tuple, out) && result[0].tag == CNTuple::TAG_BOOL;
    if (read)
        *value = result[0].value.i != 0;
    CNTuple::DestroyPath(tuple, items);
    return read;
}
