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
    void PushSamplerState(int kind, intptr_t value) override { Add("sampler+ %d %d", kind, int(value)); }
    void PopSamplerState(int kind) override { Add("sampler- %d", kind); }
    void PushColorWrite(intptr_t mask) override { Add("colorwrite+ %d", int(mask)); }
    void PopColorWrite() override { Add("colorwrite-"); }
    void SetResolution(int width, int height) override { Add("resolution %d %d", width, height); }
    void Commit() override { Add("commit"); }
    void DrawQuad(uint32_t texture, float, float, float, float, float x, float y, float w, float h,
                  uint32_t colour) override
    {
        Add("quad %u %g %g %g %g %08X", texture, x, y, w, h, colour);
    }
    void BeginTextRendering(const t_font* font) override { Add("begin %s", FontName(font)); }
    void EndTextRendering() override { Add("end"); }
    void PrintText(const t_font* font, uint32_t colour, float x, float y, float, float, const char* text) override
    {
        Add("text %s %08X %g %g '%s'", FontName(font), colour, x, y, text);
    }
    void PrintTextW(const t_font* font, uint32_t colour, float x, float y, float, float,
                    const char16_t* text) override
    {
        Add("text %s %08X %g %g '%s'", FontName(font), colour, x, y, Narrow(text).c_str());
    }
    void PrintShadow(uint32_t colour, uint32_t shadow, float x, float y, float, float, const char* text) override
    {
        Add("shadow %08X %08X %g %g '%s'", colour, shadow, x, y, text);
    }
    void PrintShadowW(uint32_t colour, uint32_t shadow, float x, float y, float, float,
                      const char16_t* text) override
    {
        Add("shadow %08X %08X %g %g '%s'", colour, shadow, x, y, Narrow(text).c_str());
    }
    // Every character is as wide as the size.
    float TextWidth(const t_font*, float width, const char* text) override
    {
        return text ? width * float(std::char_traits<char>::length(text)) : 0.0f;
    }
    float TextWidthW(const t_font*, float width, const char16_t* text) override
    {
        return text ? width * float(std::char_traits<char16_t>::length(text)) : 0.0f;
    }
    t_font* LoadFont(const char*, const char*) override
    {
        m_fonts.push_back(std::make_unique<t_font>());
        return m_fonts.back().get();
    }
    void FreeFont(t_font*) override { ++m_freed_fonts; }
    uint32_t LoadTexture(const char* name, uint32_t flags) override
    {
        Add("load %s %X", name, flags);
        if (m_missing.count(name))
            return 0;
        m_held.insert(++m_next_texture);
        return m_next_texture;
    }
    void ReleaseTexture(uint32_t texture) override { m_held.erase(texture); }

    // The lines that start with the prefix, then all lines are forgotten.
    std::vector<std::string> Take(const std::string& prefix = "")
    {
        std::vector<std::string> lines;
        for (const std::string& line : m_lines)
            if (line.compare(0, prefix.size(), prefix) == 0)
                lines.push_back(line);
        m_lines.clear();
        return lines;
    }
    const char* FontName(const t_font* font)
    {
        for (size_t i = 0; i < m_fonts.size(); ++i)
            if (m_fonts[i].get() == font)
                return i == 0 ? "f0" : i == 1 ? "f1" : "fN";
        return font ? "?" : "builtin";
    }

    std::vector<std::string> m_lines;
    std::vector<std::unique_ptr<t_font>> m_fonts;
    std::set<uint32_t> m_held;
    std::set<std::string> m_missing;
    uint32_t m_next_texture = 0;
    int m_freed_fonts = 0;

private:
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char line[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        m_lines.emplace_back(line);
    }
};

// Fixed texts by key.
class CTestStrings : public CStringTable {
public:
    const char16_t* Lookup(const char* key, int flag) override
    {
        auto found = key ? m_texts.find(key) : m_texts.end();
        if (found != m_texts.end())
            return found->second.c_str();
        return flag ? u"undefined LSTR" : nullptr;
    }
    std::map<std::string, std::u16string> m_texts;
};

// Two quick-save slots, one autosave slot and the regular saves named by the test.
class CTestProfile : public CPlayerProfileIface {
public:
    int32_t GetQuickSaveCount(int32_t flag) override { return flag ? 9 : 2; }
    int32_t GetAutoSaveCount(int32_t flag) override { return flag ? 9 : 1; }
    int32_t GetSaveCount() override { return int32_t(m_saves.size()); }
    const char16_t* GetSaveName(int32_t index) override
    {
        auto found = m_names.find(index);
        return found == m_names.end() ? nullptr : found->second.c_str();
    }
    const char* GetSaveImage(int32_t index) override { return index == 3 ? "shot3.tga" : nullptr; }
    int SaveToSlot(int32_t index, int32_t a, int32_t b) override
    {
        m_saved.push_back(index);
        if (a == 0 && b == 0 && index < 3)
            return 0;
        if (index >= 3 + GetSaveCount())
            m_saves.push_back(u"new");
        return 1;
    }
    int LoadFromSlot(int32_t index) override { return index < 3 + GetSaveCount(); }
    int IsSlotEmpty(int32_t index) override { return index >= GetSaveCount() + 3; }

    std::vector<std::u16string> m_saves;
    std::map<int32_t, std::u16string> m_names;
    std::vector<int32_t> m_saved;
};

// The current game: its time, real time and cursor set by the test.
class CUiGame : public CClientGame, public CGamePlayIface {
public:
    explicit CUiGame(CEngineCore* core) : CClientGame(core) {}
    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        if (void* iface = AnswerCoreIface<CGamePlayIface>(this, crc, code))
            return m_game_play ? iface : nullptr;
        return CClientGame::QueryInterface(crc, code);
    }
    float GetTime() override { return m_time; }
    float GetRealTime() override { return m_real; }
    // The cursor in UI units.
    void SetCursor(float x, float y) { SetMousePosition(x / 1024.0f, y / 768.0f); }
    void OnUIClick() override { ++m_clicks; }
    int IsGameplayRunning() override { return m_running; }
    CPlayerProfileIface* GetPlayerProfile() override { return &m_profile; }
    void Print(uint32_t colour, const char* format, ...) override
    {
        char line[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        m_printed.emplace_back(colour, line);
    }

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
    explicit CUiCore(const std::string& root) : CFilesCore(root) {}
    int ExecuteCommand(const char* format, ...) override
    {
        char line[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        m_commands.emplace_back(line);
        return std::string(line) != "fail";
    }
    CStringTable* GetStringTable() override { return &m_strings; }
    CBaseObject* GetCurrentGame() override { return m_game; }

    std::vector<std::string> m_commands;
    CTestStrings m_strings;
    CBaseObject* m_game = nullptr;
};

class UiTest : public KernelCoreTest {
protected:
    void SetUp() override
    {
        KernelCoreTest::SetUp();
        SetPlatformServices(&m_services);
        m_engine = std::make_unique<CUiCore>(m_root.Root());
        m_game = std::make_unique<CUiGame>(m_engine.get());
        m_engine->m_game = m_game.get();
        m_mgr = std::make_unique<CUIMgr>(m_engine.get(), &m_draw);
    }
    void TearDown() override
    {
        m_mgr.reset();
        m_compiler.reset();
        m_game.reset();
        m_engine.reset();
        SetPlatformServices(nullptr);
        KernelCoreTest::TearDown();
    }
    // Writes DATA/SCRIPTS/GUI/<name>.
    void WriteUi(const std::string& name, const std::string& text)
    {
        fixture::WriteFile(m_root / ("DATA/SCRIPTS/GUI/" + name), text);
    }
    // Gives the manager the script, writes the files and runs Init.
    bool Init(const std::map<std::string, std::string>& files, const std::string& script = "OnCreate { }\n")
    {
        GiveScript(script);
        for (const auto& [name, text] : files)
            WriteUi(name, text);
        return m_mgr->Init();
    }
    void GiveScript(const std::string& text)
    {
        m_script_core.m_files["ui.cfg"] = text;
        m_compiler = std::make_unique<CSimscriptCompiler>(&m_script_core);
        std::unique_ptr<CGlobalBlock> globals;
        ASSERT_EQ(m_compiler->CompileFile("ui.cfg", "", "", &globals), 1);
        m_mgr->AttachScript(m_compiler.get(), std::move(globals));
    }
    std::string Errors()
    {
        std::string all;
        for (const auto& line : m_console.m_lines)
            if (line.first == kColourError)
                all += line.second + "\n";
        m_console.m_lines.clear();
        return all;
    }
    std::string AllLines()
    {
        std::string all;
        for (const auto& line : m_console.m_lines)
            all += line.second + "\n";
        m_console.m_lines.clear();
        return all;
    }
    // The manager's script global (an int).
    int32_t Global(const char* name)
    {
        CNTuple::t_item out;
        m_mgr->ExecuteCmdString(("{ return global." + std::string(name) + "; }").c_str(), nullptr, 0, &out);
        return out.value.i;
    }
    template <typename T = CUICtrlBase>
    T* Ctrl(const char* name)
    {
        return static_cast<T*>(m_mgr->GetControl(name));
    }
    CUICtrlDlg* Dlg(const char* name) { return Ctrl<CUICtrlDlg>(name); }
    // Calls a script function of the manager with the values → its result.
    CScriptValue Call(const char* name, std::initializer_list<CScriptValue> list)
    {
        std::vector<CScriptValue> values;
        for (const CScriptValue& value : list)
            values.push_back(value.Clone());
        const t_script_export* record = m_mgr->GetExportedFuncHandle(name);
        EXPECT_NE(record, nullptr) << name;
        t_script_params params{values.data(), int32_t(values.size())};
        CScriptValue result;
        if (record)
            m_mgr->CallExportFunc(record, &params, &result);
        return result;
    }
    void MoveMouse(float x, float y)
    {
        m_game->SetCursor(x, y);
        t_input_event event;
        event.type = INPUT_EVENT_MOUSE_MOVE;
        m_mgr->ProcessRawInput(0.0f, event);
    }
    bool Action(int32_t code, bool begin = true)
    {
        t_input_action action;
        action.action = code;
        return begin ? m_mgr->ProcessInputActionBegin(0.0f, action) : m_mgr->ProcessInputActionEnd(0.0f, action);
    }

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
