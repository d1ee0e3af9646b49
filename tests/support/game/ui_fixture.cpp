#include "game/ui_fixture.h"
#include "support/script/call_export.h"

#include <cstdarg>
#include <cstdio>

namespace ui_test {

void CRecordingDraw::PushSamplerState(int kind, intptr_t value) { Add("sampler+ %d %d", kind, int(value)); }
void CRecordingDraw::PopSamplerState(int kind) { Add("sampler- %d", kind); }
void CRecordingDraw::PushColorWrite(intptr_t mask) { Add("colorwrite+ %d", int(mask)); }
void CRecordingDraw::PopColorWrite() { Add("colorwrite-"); }
void CRecordingDraw::SetResolution(int width, int height) { Add("resolution %d %d", width, height); }
void CRecordingDraw::Commit() { Add("commit"); }
// The four unnamed floats are left out of the line, so a test cannot see them in the journal.
void CRecordingDraw::DrawQuad(uint32_t texture, float, float, float, float, float x, float y, float w, float h,
                              uint32_t colour)
{
    Add("quad %u %g %g %g %g %08X", texture, x, y, w, h, colour);
}
void CRecordingDraw::DrawSolidRect(float x, float y, float w, float h, uint32_t colour)
{
    Add("rect %g %g %g %g %08X", x, y, w, h, colour);
}
void CRecordingDraw::BeginTextRendering(const t_font* font) { Add("begin %s", FontName(font)); }
void CRecordingDraw::EndTextRendering() { Add("end"); }
void CRecordingDraw::PrintText(const t_font* font, uint32_t colour, float x, float y, float, float,
                               const char* text)
{
    Add("text %s %08X %g %g '%s'", FontName(font), colour, x, y, text);
}
void CRecordingDraw::PrintTextW(const t_font* font, uint32_t colour, float x, float y, float, float,
                                const char16_t* text)
{
    Add("text %s %08X %g %g '%s'", FontName(font), colour, x, y, Narrow(text).c_str());
}
void CRecordingDraw::PrintShadow(uint32_t colour, uint32_t shadow, float x, float y, float, float, const char* text)
{
    Add("shadow %08X %08X %g %g '%s'", colour, shadow, x, y, text);
}
void CRecordingDraw::PrintShadowW(uint32_t colour, uint32_t shadow, float x, float y, float, float,
                                  const char16_t* text)
{
    Add("shadow %08X %08X %g %g '%s'", colour, shadow, x, y, Narrow(text).c_str());
}
// Every byte is as wide as the width given: 10 with "abc" gives 30. Null text measures 0.
float CRecordingDraw::TextWidth(const t_font*, float width, const char* text)
{
    return text ? width * float(std::char_traits<char>::length(text)) : 0.0f;
}
// Counts UTF-16 units, so a character stored as a surrogate pair is two widths wide.
float CRecordingDraw::TextWidthW(const t_font*, float width, const char16_t* text)
{
    return text ? width * float(std::char_traits<char16_t>::length(text)) : 0.0f;
}
// Each call makes a new font, even for the same arguments. The unique_ptr keeps its address fixed
// while the vector grows, so FontName can find it by pointer.
t_font* CRecordingDraw::LoadFont(const char*, const char*)
{
    m_fonts.push_back(std::make_unique<t_font>());
    return m_fonts.back().get();
}
// The font stays in m_fonts, so its address remains valid and the numbering in FontName does not
// shift.
void CRecordingDraw::FreeFont(t_font*) { ++m_freed_fonts; }
uint32_t CRecordingDraw::LoadTexture(const char* name, uint32_t flags)
{
    // Noted before the check for a missing name, so failed loads appear in the journal too.
    Add("load %s %X", name, flags);
    if (m_missing.count(name))
        return 0;
    // The id goes up on each successful load and is not reused after a release. Loading one name
    // twice gives two ids, and each must be released for m_held to become empty.
    m_held.insert(++m_next_texture);
    return m_next_texture;
}
void CRecordingDraw::ReleaseTexture(uint32_t texture) { m_held.erase(texture); }

std::vector<std::string> CRecordingDraw::Take(const std::string& prefix)
{
    std::vector<std::string> lines;
    for (const std::string& line : m_lines)
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line);
    // Lines that did not match the prefix are dropped as well: after Take("quad") the text lines
    // are gone too.
    m_lines.clear();
    return lines;
}

// Names a font by its load order. The third and later ones share "fN", null is "builtin", and a
// pointer that LoadFont did not hand out is "?".
const char* CRecordingDraw::FontName(const t_font* font)
{
    for (size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i].get() == font)
            return i == 0 ? "f0" : i == 1 ? "f1" : "fN";
    return font ? "?" : "builtin";
}

void CRecordingDraw::Add(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    m_lines.emplace_back(line);
}

// A null key counts as not found. A nonzero flag then gives the placeholder text, while zero gives
// null. A found text still belongs to m_texts.
const char16_t* CTestStrings::Lookup(const char* key, int flag)
{
    auto found = key ? m_texts.find(key) : m_texts.end();
    if (found != m_texts.end())
        return found->second.c_str();
    return flag ? u"undefined LSTR" : nullptr;
}

// With flag 0 this and the next count give 2 + 1 = 3, the offset that the slot methods below put
// before the entries of m_saves.
int32_t CTestProfile::GetQuickSaveCount(int32_t flag) { return flag ? 9 : 2; }
int32_t CTestProfile::GetAutoSaveCount(int32_t flag) { return flag ? 9 : 1; }
int32_t CTestProfile::GetSaveCount() { return int32_t(m_saves.size()); }
const char16_t* CTestProfile::GetSaveName(int32_t index)
{
    auto found = m_names.find(index);
    return found == m_names.end() ? nullptr : found->second.c_str();
}
const char* CTestProfile::GetSaveImage(int32_t index) { return index == 3 ? "shot3.tga" : nullptr; }
// The index is recorded even if the save is refused, which happens for slots below 3 when a and b
// are both 0. With one entry in m_saves, slot 3 leaves the list as it is and slot 4 appends one.
int CTestProfile::SaveToSlot(int32_t index, int32_t a, int32_t b)
{
    m_saved.push_back(index);
    if (a == 0 && b == 0 && index < 3)
        return 0;
    if (index >= 3 + GetSaveCount())
        m_saves.push_back(u"new");
    return 1;
}
int CTestProfile::LoadFromSlot(int32_t index) { return index < 3 + GetSaveCount(); }
// The opposite of LoadFromSlot: with two entries in m_saves, slots up to 4 load and slot 5 is
// empty.
int CTestProfile::IsSlotEmpty(int32_t index) { return index >= GetSaveCount() + 3; }

CUiGame::CUiGame(CEngineCore* core) : CClientGame(core) {}
CUiGame::~CUiGame() = default;
void* CUiGame::QueryInterface(uint32_t crc, uint32_t code)
{
    // While m_game_play is unset, a request for this interface ends in null and is not passed on
    // to the base class.
    if (void* iface = AnswerCoreIface<CGamePlayIface>(this, crc, code))
        return m_game_play ? iface : nullptr;
    return CClientGame::QueryInterface(crc, code);
}
float CUiGame::GetTime() { return m_time; }
float CUiGame::GetRealTime() { return m_real; }
// Takes a point on a 1024 by 768 screen and passes it on as fractions: (512, 384) becomes (0.5,
// 0.5).
void CUiGame::SetCursor(float x, float y) { SetMousePosition(x / 1024.0f, y / 768.0f); }
void CUiGame::OnUIClick() { ++m_clicks; }
int CUiGame::IsGameplayRunning() { return m_running; }
CPlayerProfileIface* CUiGame::GetPlayerProfile() { return &m_profile; }
void CUiGame::Print(uint32_t colour, const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    m_printed.emplace_back(colour, line);
}

CUiCore::CUiCore(const std::string& root) : CFilesCore(root) {}
CUiCore::~CUiCore() = default;
int CUiCore::ExecuteCommand(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    m_commands.emplace_back(line);
    // The exact command "fail" returns 0 so that a test can try the failure path. It is recorded
    // like the others.
    return std::string(line) != "fail";
}
CStringTable* CUiCore::GetStringTable() { return &m_strings; }
CBaseObject* CUiCore::GetCurrentGame() { return m_game; }

UiTest::UiTest() = default;
UiTest::~UiTest() = default;

void UiTest::SetUp()
{
    KernelCoreTest::SetUp();
    SetPlatformServices(&m_services);
    m_engine = std::make_unique<CUiCore>(m_root.Root());
    m_game = std::make_unique<CUiGame>(m_engine.get());
    // The game is built on the core, so the core can learn of its game only once both exist.
    m_engine->m_game = m_game.get();
    m_mgr = std::make_unique<CUIMgr>(m_engine.get(), &m_draw);
}

void UiTest::TearDown()
{
    // The manager was given pointers to the compiler and the core, so it goes before them. The
    // game likewise goes before the core it was built on.
    m_mgr.reset();
    m_compiler.reset();
    m_game.reset();
    m_engine.reset();
    SetPlatformServices(nullptr);
    KernelCoreTest::TearDown();
}

void UiTest::WriteUi(const std::string& name, const std::string& text)
{
    fixture::WriteFile(m_root / ("DATA/SCRIPTS/GUI/" + name), text);
}

// The script is attached and the files are on disk before the manager's own Init runs.
bool UiTest::Init(const std::map<std::string, std::string>& files, const std::string& script)
{
    GiveScript(script);
    for (const auto& [name, text] : files)
        WriteUi(name, text);
    return m_mgr->Init();
}

void UiTest::GiveScript(const std::string& text)
{
    m_script_core.m_files["ui.cfg"] = text;
    m_compiler = std::make_unique<CSimscriptCompiler>(&m_script_core);
    std::unique_ptr<CGlobalBlock> globals;
    // On failure ASSERT_EQ leaves only this function: the script is not attached, and the caller
    // carries on.
    ASSERT_EQ(m_compiler->CompileFile("ui.cfg", "", "", &globals), 1);
    m_mgr->AttachScript(m_compiler.get(), std::move(globals));
}

std::string TakeErrorLines(CTestGameConsole& console)
{
    std::string all;
    // Only lines in the error colour are returned, but the clear below forgets the others as well.
    for (const auto& line : console.m_lines)
        if (line.first == kColourError)
            all += line.second + "\n";
    console.m_lines.clear();
    return all;
}

std::string UiTest::Errors() { return TakeErrorLines(m_console); }

std::string UiTest::AllLines()
{
    std::string all;
    for (const auto& line : m_console.m_lines)
        all += line.second + "\n";
    m_console.m_lines.clear();
    return all;
}

// Runs a small script for the value: "score" becomes "{ return global.score; }". The result is
// read as an integer, so the global must hold one.
int32_t UiTest::Global(const char* name)
{
    CNTuple::t_item out;
    m_mgr->ExecuteCmdString(("{ return global." + std::string(name) + "; }").c_str(), nullptr, 0, &out);
    return out.value.i;
}

CScriptValue UiTest::Call(const char* name, std::initializer_list<CScriptValue> list)
{
    return CallExportByName(*m_mgr, name, list);
}

void UiTest::MoveMouse(float x, float y)
{
    // The event is given only its type, so the new position has to be in the game before the
    // manager handles it.
    m_game->SetCursor(x, y);
    t_input_event event;
    event.type = INPUT_EVENT_MOUSE_MOVE;
    m_mgr->ProcessRawInput(0.0f, event);
}

bool UiTest::Action(int32_t code, bool begin)
{
    t_input_action action;
    action.action = code;
    return begin ? m_mgr->ProcessInputActionBegin(0.0f, action) : m_mgr->ProcessInputActionEnd(0.0f, action);
}

}  // namespace ui_test
