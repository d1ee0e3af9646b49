// Fixtures of the UI tests: a 2-D layer that records what it is asked, a
// string table of fixed texts, a player profile of a set number of saves,
// a current game that answers the clock, the cursor and the game-play
// services, a core over a temporary root whose shell records its lines, and
// the fixture that holds a manager over them with a script of its own.
#pragma once

#include "game_base_fixture.h"

#include "foundation/platform_services.h"
#include "foundation/values/string_table.h"
#include "game/client/client_game.h"
#include "game/input/input_records.h"
#include "game/ui/ui_ctrl_container.h"
#include "game/ui/ui_ctrl_text.h"
#include "game/ui/ui_mgr.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ui_test {

inline std::string Narrow(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += char(*text);
    return out;
}

// Every call as a line: "quad tex x y w h colour", "text font colour x y 'text'", ...
class CRecordingDraw : public IUIDraw {
public:
    void PushSamplerState(int kind, intptr_t value) override;
    void PopSamplerState(int kind) override;
    void PushColorWrite(intptr_t mask) override;
    void PopColorWrite() override;
    void SetResolution(int width, int height) override;
    void Commit() override;
    void DrawQuad(uint32_t texture, float, float, float, float, float x, float y, float w, float h,
                  uint32_t colour) override;
    void DrawSolidRect(float x, float y, float w, float h, uint32_t colour) override;
    void BeginTextRendering(const t_font* font) override;
    void EndTextRendering() override;
    void PrintText(const t_font* font, uint32_t colour, float x, float y, float, float, const char* text) override;
    void PrintTextW(const t_font* font, uint32_t colour, float x, float y, float, float,
                    const char16_t* text) override;
    void PrintShadow(uint32_t colour, uint32_t shadow, float x, float y, float, float, const char* text) override;
    void PrintShadowW(uint32_t colour, uint32_t shadow, float x, float y, float, float,
                      const char16_t* text) override;
    // Every character is as wide as the size.
    float TextWidth(const t_font*, float width, const char* text) override;
    float TextWidthW(const t_font*, float width, const char16_t* text) override;
    t_font* LoadFont(const char*, const char*) override;
    void FreeFont(t_font*) override;
    uint32_t LoadTexture(const char* name, uint32_t flags) override;
    void ReleaseTexture(uint32_t texture) override;

    // The lines that start with the prefix, then all lines are forgotten.
    std::vector<std::string> Take(const std::string& prefix = "");
    const char* FontName(const t_font* font);

    std::vector<std::string> m_lines;
    std::vector<std::unique_ptr<t_font>> m_fonts;
    std::set<uint32_t> m_held;
    std::set<std::string> m_missing;
    uint32_t m_next_texture = 0;
    int m_freed_fonts = 0;

private:
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// Fixed texts by key.
class CTestStrings : public CStringTable {
public:
    const char16_t* Lookup(const char* key, int flag) override;
    std::map<std::string, std::u16string> m_texts;
};

// Two quick-save slots, one autosave slot and the regular saves named by the test.
class CTestProfile : public CPlayerProfileIface {
public:
    int32_t GetQuickSaveCount(int32_t flag) override;
    int32_t GetAutoSaveCount(int32_t flag) override;
    int32_t GetSaveCount() override;
    const char16_t* GetSaveName(int32_t index) override;
    const char* GetSaveImage(int32_t index) override;
    int SaveToSlot(int32_t index, int32_t a, int32_t b) override;
    int LoadFromSlot(int32_t index) override;
    int IsSlotEmpty(int32_t index) override;

    std::vector<std::u16string> m_saves;
    std::map<int32_t, std::u16string> m_names;
    std::vector<int32_t> m_saved;
};

// The current game: its time, real time and cursor set by the test.
class CUiGame : public CClientGame, public CGamePlayIface {
public:
    explicit CUiGame(CEngineCore* core);
    ~CUiGame() override;
    void* QueryInterface(uint32_t crc, uint32_t code) override;
    float GetTime() override;
    float GetRealTime() override;
    // The cursor in UI units.
    void SetCursor(float x, float y);
    void OnUIClick() override;
    int IsGameplayRunning() override;
    const char* GetPlayerName() override { return nullptr; }
    CPlayerProfileIface* GetPlayerProfile() override;
    void Print(uint32_t colour, const char* format, ...) override;

    float m_time = 0.0f, m_real = 0.0f;
    int m_clicks = 0, m_running = 0;
    bool m_game_play = true;
    CTestProfile m_profile;
    std::vector<std::pair<uint32_t, std::string>> m_printed;
};

// A core over the root whose shell records its lines (a line "fail" fails) and whose current
// game and string table are the test's.
class CUiCore : public CFilesCore {
public:
    explicit CUiCore(const std::string& root);
    ~CUiCore() override;
    int ExecuteCommand(const char* format, ...) override;
    CStringTable* GetStringTable() override;
    CBaseObject* GetCurrentGame() override;

    std::vector<std::string> m_commands;
    CTestStrings m_strings;
    CBaseObject* m_game = nullptr;
};

// The console's error lines, one per line; every line is forgotten.
std::string TakeErrorLines(CTestGameConsole& console);

class UiTest : public KernelCoreTest {
protected:
    UiTest();
    ~UiTest() override;
    void SetUp() override;
    void TearDown() override;
    // Writes DATA/SCRIPTS/GUI/<name>.
    void WriteUi(const std::string& name, const std::string& text);
    // Gives the manager the script, writes the files and runs Init.
    bool Init(const std::map<std::string, std::string>& files, const std::string& script = "OnCreate { }\n");
    void GiveScript(const std::string& text);
    std::string Errors();
    std::string AllLines();
    // The manager's script global (an int).
    int32_t Global(const char* name);
    template <typename T = CUICtrlBase>
    T* Ctrl(const char* name)
    {
        return static_cast<T*>(m_mgr->GetControl(name));
    }
    CUICtrlDlg* Dlg(const char* name) { return Ctrl<CUICtrlDlg>(name); }
    // Calls a script function of the manager with the values → its result.
    CScriptValue Call(const char* name, std::initializer_list<CScriptValue> list);
    void MoveMouse(float x, float y);
    bool Action(int32_t code, bool begin = true);

    fixture::TempDir m_root;
    CHeadlessPlatformServices m_services;
    std::unique_ptr<CUiCore> m_engine;
    std::unique_ptr<CUiGame> m_game;
    CRecordingDraw m_draw;
    game_test::CGameScriptCore m_script_core;
    std::unique_ptr<CSimscriptCompiler> m_compiler;
    std::unique_ptr<CUIMgr> m_mgr;
};

}  // namespace ui_test
