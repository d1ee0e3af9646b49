// CUIMgr: the game's menu and dialog system. It owns every control that the
// UI definition files (DATA\SCRIPTS\GUI\*.ui) describe, in one map by name
// key, shows and hides dialogs, hands input to the visible dialogs from the
// top-most down, renders them every frame through its render queue, runs the
// command lines of control events and talks to its UI script ("GUI\ui.cfg")
// through fifteen hooks and thirty exported script functions. The game-play
// game owns the one manager; the core's path step "ui" reaches it.
//
// From the current game it takes the game time (CGameIface), the real clock
// (CGameBase), the normalised cursor (CClientGame) and the game-play services
// (CGamePlayIface: the click notice, the game-play test and the player
// profile of the save-slot tables); without them the times and the cursor are
// 0, there is no click notice, game play is not running and a save table
// stays as it is.
#pragma once

#include "game/ui/ui_ctrl.h"
#include "game/ui/ui_draw.h"
#include "game/ui/ui_render_queue.h"
#include "script/object/script_global_var.h"
#include "script/object/script_object.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CEngineCore;
class CGamePlayIface;
class CPlayerProfileIface;
class CUICtrlDlg;
class CUICtrlTable;
struct t_input_action;
struct t_input_event;

class CUIMgr : public CScriptObject {
    CV_DECLARE_RTTI()
public:
    // The hooks of the UI script, in binding order.
    enum EHook {
        HOOK_MAIN_MENU, HOOK_GAME_MENU, HOOK_LOAD_FINISHED, HOOK_MISSION_COMPLETE, HOOK_GET_NEXT_CHAPTER,
        HOOK_GET_MISSION_NAME, HOOK_SET_BUTTON_FOR_ACTION, HOOK_RUN_CREDITS, HOOK_RUN_EPILOG, HOOK_STOP_EPILOG,
        HOOK_KEEP_PERSISTENT_INVENTORY, HOOK_SET_LOADING_SCREEN, HOOK_SET_DEFAULT_GRAPHICS_SETTINGS,
        HOOK_SET_STORY_STRINGS, HOOK_SLIDER_CHANGED, HOOK_COUNT
    };
    enum EInputMode { MODE_COMMON = 0, MODE_GRAB_ACTION_CODE = 1, MODE_IGNORE_INPUTS = 2 };
    static constexpr const char* kFolder = "DATA\\SCRIPTS\\GUI";
    static constexpr const char* kPattern = "DATA\\SCRIPTS\\GUI\\*.ui";
    static constexpr const char* kScript = "GUI\\ui.cfg";

    // Binds the hooks and globals and registers the script functions. Drawing goes through the
    // draw given (null: through the core's render device, when there is one, at Init).
    explicit CUIMgr(CEngineCore* core, IUIDraw* draw = nullptr);
    ~CUIMgr() override;
    CUIMgr(const CUIMgr&) = delete;
    CUIMgr& operator=(const CUIMgr&) = delete;

    // Render queue, the script "GUI\ui.cfg" (false when it does not load), its "OnCreate", the
    // definitions and their resolution.
    virtual bool Init();
    // The control of the name (letter case ignored), or null.
    virtual CUICtrlBase* GetControl(const char* name);
    // The visible dialog of the greatest ZOrder (unsigned), the later in key order among equals.
    virtual CUICtrlDlg* GetTopDialog();
    virtual int CallMainMenu();
    virtual int CallGameMenu(int32_t value);
    virtual int CallLoadFinished();
    virtual int CallRunCredits();
    virtual int CallRunEpilog();
    virtual bool CallKeepPersistentInventory(int32_t a, int32_t b);
    // One UI frame: the visible dialogs by ascending ZOrder, then the queued texts → 1.
    virtual int Render(float time);
    // Device events and input actions → true when the UI consumed them.
    virtual bool ProcessRawInput(float time, const t_input_event& event);
    virtual bool ProcessInputActionBegin(float time, const t_input_action& action);
    virtual bool ProcessInputActionEnd(float time, const t_input_action& action);
    // Every DATA\SCRIPTS\GUI\*.ui file → false only when the files cannot be listed.
    virtual bool LoadDefinitions();
    // The controls of one file → false on a syntax error (controls read before it stay).
    virtual bool LoadDefinitionFile(const char* path);
    virtual bool ResolveControls();
    virtual void DumpInfo();
    virtual bool ShowDialog(CUICtrlDlg* dialog, int modal);
    virtual bool HideDialog(CUICtrlDlg* dialog);
    virtual int SetDialogFocus(int focus, CUICtrlDlg* dialog);
    virtual int HideAllDialogs();
    virtual bool SetControlFocus(int focus, CUICtrlBase* control);

    int CallStopEpilog();
    int32_t CallMissionComplete(int32_t a, int32_t b);
    int32_t CallGetNextChapter(int32_t a, int32_t b);
    int CallSetLoadingScreen(int32_t a, int32_t b);
    int CallSetDefaultGraphicsSettings();
    int CallSetStoryStrings(int32_t story);
    int CallSliderChanged(const char* name, float value);
    void RunLoadMissionWrap(int32_t value);
    void SetInputMode(int32_t mode);
    int32_t GetInputMode() const { return m_input_mode; }
    const t_font* GetFont(int32_t number) const;
    const t_font* LoadUserFont(int32_t number, const char* texture, const char* charset);
    void SetLoadingScreen(const char* image, const char* text1, const char* text2);
    uint32_t GetLoadingScreenTexture() const { return m_loading_texture; }
    const char* GetLoadingScreenText(int index) const;
    int32_t GetStoryIndex() const { return m_story_index; }
    void ReleaseLoadingScreen();

    // Save-slot tables over the current game's player profile. A table filled is remembered (by
    // its name key, with its empty-slot flag) and filled again by RefillSaveTables.
    void FillSaveTable(CUICtrlTable* table, CBaseObject* game, int with_empty_slot);
    // A save has been written (the game tells, between two updates): every table filled so far
    // that still exists is filled again from the current game's profile, so that its new row shows.
    void RefillSaveTables();
    void SaveToProfileSlot(int32_t index);
    bool LoadFromProfileSlot(int32_t index);
    bool IsProfileSlotEmpty(int32_t index);

    // What the controls use.
    CEngineCore* GetCore() const { return m_core; }
    IUIDraw* GetDraw() const { return m_draw; }
    CUIRenderQueue* GetQueue() const { return m_queue.get(); }
    float DefaultFontWidth();
    float DefaultFontHeight();
    uint32_t DefaultCaptionColor();
    uint32_t DefaultDisabledColor();
    // The string-table text of the key ("undefined LSTR" for a missing one) / null when missing.
    const char16_t* Localize(const char* key);
    const char16_t* LookupString(const char* key);
    // The current game's game time and real time in seconds, the cursor in UI units (0 without them).
    float GetGameTime();
    float GetRealTime();
    float GetMouseX();
    float GetMouseY();
    // An event action through the core's command shell → its result.
    int RunAction(const char* line);
    // The current game's click notice; its game-play test (false without a game-play game).
    void NotifyClick();
    bool IsGameplayRunning();
    // A configuration path read as a boolean → true when it yields one.
    bool ReadCondition(const char* path, bool* value);
    CUICtrlBase* GetFocusedControl() const { return m_focused_control; }
    CUICtrlDlg* GetFocusedDialog() const { return m_focused_dialog; }
    const std::map<uint32_t, std::unique_ptr<CUICtrlBase>>& GetControls() const { return m_controls; }

    // Script-object identity in messages.
    const char* GetClassTag() const override { return "ui"; }
    const char* GetName() const override { return "CUIMgr"; }
    float GetCurrentTime() const override { return const_cast<CUIMgr*>(this)->GetGameTime(); }

private:
    void RegisterScriptFunctions();
    CScriptValue CallHook(EHook hook, std::initializer_list<CScriptValue> values);
    // The visible dialogs sorted by ZOrder (unsigned), ascending or descending, into the list.
    void CollectDialogs(std::vector<CUICtrlDlg*>& list, bool descending);
    bool ProcessAction(const t_input_action& action, bool begin);
    CGamePlayIface* GetGamePlay();
    CPlayerProfileIface* GetProfile(CBaseObject* game);

    CEngineCore* m_core;
    IUIDraw* m_draw;
    std::unique_ptr<IUIDraw> m_own_draw;
    t_sfunc m_hooks[HOOK_COUNT];
    CScriptGlobalVar m_font_width, m_font_height, m_caption_colour, m_disabled_colour;
    std::map<uint32_t, std::unique_ptr<CUICtrlBase>> m_controls;
    CUICtrlBase* m_focused_control = nullptr;
    CUICtrlDlg* m_focused_dialog = nullptr;
    std::unique_ptr<CUIRenderQueue> m_queue;
    std::vector<CUICtrlDlg*> m_render_list, m_input_list;
    uint32_t m_loading_texture = 0;
    std::string m_loading_text[2];
    int32_t m_story_index = -1;
    int32_t m_input_mode = MODE_COMMON;
    float m_ignore_until = 0.0f;
    std::map<int32_t, t_font*> m_fonts;
    // The save-slot tables filled so far: name key → with the empty slot.
    std::map<uint32_t, int> m_save_tables;
};
