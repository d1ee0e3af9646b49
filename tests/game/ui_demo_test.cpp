// The demo's UI data (staged into <build>/demo) through the manager: the UI
// script "GUI\ui.cfg" found by the script server under DATA\SCRIPTS and
// main_menu.ui and saves.ui by the file-system listing, all read without an
// error line (the saves table among the controls);
// the hooks' marker lines; the main menu's three points whose actions reach the
// game's script functions through the command shell; and the main menu drawn
// on the Direct3D device (editor mode, so the generated GUI textures convert),
// checked by colour probes rather than a stored image: the flat areas of the
// generated backgrounds, each caption's colour inside its box, and the
// background over the whole back buffer at every resolution the launcher
// offers. Also the sound system's debug text on the device's 2-D layer.
#include "render/texture_fixture.h"
#include "ui_fixture.h"

#include "core/shell/shell.h"
#include "foundation/io/source_f.h"
#include "foundation/strings/crc32.h"
#include "script/server/script_cmd_interface.h"
#include "sound/sound_imports.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdarg>
#include <functional>
#include <strings.h>

namespace {

using testing::HasSubstr;
using ui_test::Narrow;

// The game as the menu's actions and the hooks' markers reach it through the path step "game":
// its script functions "GetTime", "LoadMission" and "Quit", and those the mission's end and the
// in-level menu call, which record their calls.
class CMenuGame : public CScriptObject {
public:
    CMenuGame()
    {
        RegisterExportFunc("GetTime", &GetTime, SV_FLOAT, SV_BOOL, SV_PARAMS_FIXED);
        RegisterExportFunc("LoadMission", &LoadMission, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
        RegisterExportFunc("Quit", &Quit, SV_BOOL, SV_PARAMS_FIXED);
        RegisterExportFunc("ScheduleEpilog", &Record<kScheduleEpilog>, SV_BOOL, SV_PARAMS_FIXED);
        RegisterExportFunc("ScheduleCredits", &Record<kScheduleCredits>, SV_BOOL, SV_PARAMS_FIXED);
        RegisterExportFunc("ExitMission", &Record<kExitMission>, SV_BOOL, SV_PARAMS_FIXED);
        RegisterExportFunc("PrepareCredits", &Record<kPrepareCredits>, SV_BOOL, SV_PARAMS_FIXED);
        RegisterExportFunc("Pause", &Pause, SV_BOOL, SV_BOOL, SV_PARAMS_FIXED);
    }
    static constexpr char kScheduleEpilog[] = "ScheduleEpilog";
    static constexpr char kScheduleCredits[] = "ScheduleCredits";
    static constexpr char kExitMission[] = "ExitMission";
    static constexpr char kPrepareCredits[] = "PrepareCredits";
    template <const char* name>
    static int Record(CScriptObject* object, t_script_params*, CScriptValue* result)
    {
        Of(object)->m_calls.push_back(name);
        *result = CScriptValue::Bool(1);
        return 1;
    }
    static int Pause(CScriptObject* object, t_script_params* params, CScriptValue* result)
    {
        Of(object)->m_calls.push_back(params->values[0].value.i ? "Pause 1" : "Pause 0");
        *result = CScriptValue::Bool(1);
        return 1;
    }
    static CMenuGame* Of(CScriptObject* object) { return static_cast<CMenuGame*>(object); }
    static int GetTime(CScriptObject* object, t_script_params*, CScriptValue* result)
    {
        *result = CScriptValue::Float(Of(object)->m_time);
        return 1;
    }
    static int LoadMission(CScriptObject* object, t_script_params* params, CScriptValue* result)
    {
        Of(object)->m_calls.push_back(std::string("LoadMission ") + params->values[0].value.s);
        *result = CScriptValue::Bool(1);
        return 1;
    }
    static int Quit(CScriptObject* object, t_script_params*, CScriptValue* result)
    {
        Of(object)->m_calls.push_back("Quit");
        *result = CScriptValue::Bool(1);
        return 1;
    }

    float m_time = 12.5f;
    std::vector<std::string> m_calls;
};

// Scripts come from the core's file system and paths outside a script go to the core, as in the
// engine; command lines run for the command object (the core's own script object in the engine).
class CDemoScriptCore : public IScriptCore {
public:
    explicit CDemoScriptCore(CEngineCore* core) : m_core(core), m_server(this) {}
    std::unique_ptr<CSource> OpenScriptSource(const char* path) override
    {
        auto source = std::make_unique<CSourceF>(m_core->GetFileSystem());
        if (!path || !source->Open(path, 0))
            return nullptr;
        return source;
    }
    CScriptServer* GetScriptServer() override { return &m_server; }
    CBaseObject* GetErrorOutput() override { return m_core; }
    int CVarCall(const CNTuple& path, CNTuple& args, CNTuple::t_item& out) override
    {
        CNTuple result(&out, 1);
        return m_core->CoreCVarCall(path, args, result);
    }
    CScriptObject* GetCoreScriptObject() override { return m_command_object; }

    CEngineCore* m_core;
    CScriptServer m_server;
    CScriptObject* m_command_object = nullptr;
};

// A core over the working folder with the script server, the command shell and the string table
// of the engine.
class CUiDemoCore : public CFilesCore {
public:
    explicit CUiDemoCore(const std::string& root)
        : CFilesCore(root), m_scripts(this), m_commands(&m_scripts), m_shell(this)
    {
    }
    int ExecuteCommand(const char* format, ...) override
    {
        char line[CShell::kCommandSize];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        return m_shell.ExecuteCommand("%s", line);
    }
    CScriptCmdInterface* GetScriptCmdInterface() override { return &m_commands; }
    // The path step "ui" leads to the manager, as the engine's core leads it to the game's.
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override
    {
        const char* step = nullptr;
        if (m_ui && path.GetSize() >= 1 && path.GetString(0, &step) && step && strcasecmp(step, "ui") == 0) {
            *consumed = 1;
            return m_ui;
        }
        return CFilesCore::GetSubObject(path, consumed);
    }

    CBaseObject* m_ui = nullptr;
    CDemoScriptCore m_scripts;
    CScriptCmdInterface m_commands;
    CShell m_shell;
};

// Within the tolerance in each of red, green and blue.
bool Near(uint32_t argb, uint32_t expected, int tolerance)
{
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = int((argb >> shift) & 0xFF), b = int((expected >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance)
            return false;
    }
    return true;
}

class UiDemoTest : public render_test::FilesDeviceTest {
protected:
    void SetUp() override
    {
        FilesDeviceTest::SetUp();
        CopyDemoData(CORVANE_DEMO_DIR);
        if (HasFatalFailure())
            return;
        auto core = std::make_unique<CUiDemoCore>(m_dir.Path());
        m_demo = core.get();
        m_core = std::move(core);
        m_core->SetTexCache("", "TEXCACHE");
        m_core->GetStringTable()->SetFileSystem(m_core->GetFileSystem());
        ASSERT_EQ(m_core->GetStringTable()->Load("DATA\\STRINGS\\english.txt"), 1);
        m_core->PushGame(&m_game);
        TakeLines();
    }
    void TearDown() override
    {
        m_demo->m_ui = nullptr;
        m_mgr.reset();
        if (m_core->GetGame() == &m_game)
            m_core->PopGame();
        FilesDeviceTest::TearDown();
    }
    // The manager over the draw, initialised from the demo's files.
    void StartManager(IUIDraw* draw)
    {
        m_mgr = std::make_unique<CUIMgr>(m_core.get(), draw);
        m_demo->m_scripts.m_command_object = m_mgr.get();
        m_demo->m_ui = m_mgr.get();
        ASSERT_TRUE(m_mgr->Init());
    }
    // Every line so far (then forgotten); the error lines into *errors.
    std::string Lines(std::string* errors)
    {
        for (const auto& line : m_console.m_lines)
            if (line.first == kColourError)
                *errors += line.second + "\n";
        return TakeLines();
    }
    CUICtrlDlg* MainDialog()
    {
        CUICtrlBase* control = m_mgr->GetControl("dlg_main");
        return control && control->GetKind() == CUICtrlBase::KIND_DLG ? static_cast<CUICtrlDlg*>(control) : nullptr;
    }
    // The dialog's one item, the menu.
    CUICtrlMenu* MainMenu()
    {
        CUICtrlDlg* dialog = MainDialog();
        CUICtrlBase* item = dialog && dialog->GetItemCount() == 1 ? dialog->GetItemControl(0) : nullptr;
        return item && item->GetKind() == CUICtrlBase::KIND_MENU ? static_cast<CUICtrlMenu*>(item) : nullptr;
    }
    // The texel in the middle of a generated picture under DATA\TEXTURES\GUI (its flat area), or
    // at its top left corner (its frame).
    uint32_t FlatColour(const std::string& image, bool corner = false)
    {
        const CImage picture = ReadImage("DATA/TEXTURES/GUI/" + image);
        CImage argb;
        EXPECT_TRUE(ConvertImage(picture, D3DFMT_A8R8G8B8, false, &argb)) << image;
        if (argb.GetWidth() == 0)
            return 0;
        const auto* texels = reinterpret_cast<const uint32_t*>(argb.Level(0, 0).data.data());
        return corner ? texels[0] : texels[(argb.GetHeight() / 2) * argb.GetWidth() + argb.GetWidth() / 2];
    }
    // A device of the size in editor mode (so the generated GUI textures convert) with the main
    // menu drawn over the clear colour → the back buffer's pixels; empty when one of the device's
    // draw operations answers failure (named in m_missing, which fails the test).
    std::vector<uint32_t> DrawMainMenu(int width, int height, uint32_t clear)
    {
        m_mgr.reset();
        m_device_draw.reset();
        m_core->SetEditorMode(1);
        MakeDevice(nullptr, width, height);
        const std::string missing = render_test::MissingDrawOperation(m_device.get());
        if (!missing.empty()) {
            m_missing = missing;
            return {};
        }
        m_device_draw = std::make_unique<CUIDeviceDraw>(m_device.get());
        StartManager(m_device_draw.get());
        m_mgr->CallMainMenu();
        m_device->Clear(CLEAR_COLOR | CLEAR_DEPTH, (clear >> 16) & 0xFF, (clear >> 8) & 0xFF, clear & 0xFF, 255, 1.0f,
                        0);
        m_device->BeginScene();
        m_device->Begin2D();
        m_mgr->Render(0.0f);
        m_device->End2D();
        m_device->EndScene(0);
        int read_width = 0;
        std::vector<uint32_t> pixels = render_test::ReadBackBuffer(m_device->GetD3DDevice(), &read_width);
        EXPECT_EQ(read_width, width);
        return pixels;
    }
    std::string m_missing;  // the drawing operation DrawMainMenu found missing

    CUiDemoCore* m_demo = nullptr;
    CMenuGame m_game;
    // The draws outlive the manager, which hands its textures back through them.
    ui_test::CRecordingDraw m_recording;
    std::unique_ptr<CUIDeviceDraw> m_device_draw;
    std::unique_ptr<CUIMgr> m_mgr;
};

TEST_F(UiDemoTest, TheShippedFilesLoadWithoutAnErrorLineAndTheMenuPointsCallTheGame)
{
    StartManager(&m_recording);
    std::string errors;
    // The main menu, the saves table, the in-level menu, and the epilog's and the credits' dialogs.
    EXPECT_THAT(Lines(&errors), HasSubstr("4 UI definition file(s) loaded, 0 error(s)"));
    EXPECT_EQ(errors, "");
    CUICtrlBase* saves = m_mgr->GetControl("saves_table");
    ASSERT_NE(saves, nullptr);
    EXPECT_EQ(saves->GetKind(), CUICtrlBase::KIND_TABLE);

    CUICtrlMenu* menu = MainMenu();
    ASSERT_NE(menu, nullptr) << "dlg_main shows one menu";
    ASSERT_EQ(menu->GetItemCount(), 3);
    const char* const names[] = {"Start", "Quit", "Proving"};
    const char* const captions[] = {"Start", "Quit", "Proving ground"};
    for (int i = 0; i < 3; ++i) {
        CUICtrlBase* item = menu->GetItemControl(i);
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->GetKind(), CUICtrlBase::KIND_LABEL);
        EXPECT_STREQ(item->GetName(), names[i]);
        const auto* label = static_cast<CUICtrlTextLabel*>(item);
        EXPECT_EQ(Narrow(m_mgr->Localize(label->GetCaptionKey().c_str())), captions[i]);
        // A click runs the point's actions through the core's command shell.
        const CUICtrlContainer::t_actions* actions = menu->GetItemEvent(i, NameCrc("EventOnMouseClick"));
        ASSERT_NE(actions, nullptr);
        ASSERT_EQ(actions->size(), 1u);
        EXPECT_EQ(m_mgr->RunAction(actions->front().c_str()), 1);
    }
    EXPECT_EQ(m_game.m_calls,
              (std::vector<std::string>{"LoadMission intro.scn_txt", "Quit", "LoadMission proving.scn_txt"}));
    EXPECT_TRUE(Exists("DATA/SCENES/intro.scn_txt")) << "the scene Start loads";
    EXPECT_TRUE(Exists("DATA/SCENES/proving.scn_txt")) << "the scene Proving ground loads";
    errors.clear();
    Lines(&errors);
    EXPECT_EQ(errors, "");
}

TEST_F(UiDemoTest, EveryHookLogsItsMarkerWithTheGameTime)
{
    StartManager(&m_recording);
    TakeLines();
    const struct {
        std::function<void()> raise;
        const char* marker;
    } hooks[] = {
        {[&] { m_mgr->CallMainMenu(); }, "\"ui: C_MainMenu at\" 12.500"},
        {[&] { m_mgr->CallLoadFinished(); }, "\"ui: C_LoadFinished at\" 12.500"},
        {[&] { m_mgr->CallGameMenu(3); }, "\"ui: C_GameMenu at\" 12.500 3"},
        {[&] { EXPECT_EQ(m_mgr->CallMissionComplete(1, 2), 1); }, "\"ui: C_MissionComplete at\" 12.500 1 2"},
        {[&] { EXPECT_EQ(m_mgr->CallGetNextChapter(1, 2), -1); }, "\"ui: C_GetNextChapter at\" 12.500 1 2"},
        {[&] { m_mgr->CallRunCredits(); }, "\"ui: C_RunCredits at\" 12.500"},
        {[&] { m_mgr->CallRunEpilog(); }, "\"ui: C_RunEpilog at\" 12.500"},
        {[&] { m_mgr->CallStopEpilog(); }, "\"ui: C_StopEpilog at\" 12.500"},
        {[&] { EXPECT_FALSE(m_mgr->CallKeepPersistentInventory(1, 2)); },
         "\"ui: C_KeepPersistentInventory at\" 12.500 1 2"},
        {[&] { m_mgr->CallSetLoadingScreen(4, 5); }, "\"ui: C_SetLoadingScreen at\" 12.500 4 5"},
        {[&] { m_mgr->CallSetDefaultGraphicsSettings(); }, "\"ui: C_SetDefaultGraphicsSettings at\" 12.500"},
        {[&] { m_mgr->CallSetStoryStrings(6); }, "\"ui: C_SetStoryStrings at\" 12.500 6"},
        {[&] { m_mgr->CallSliderChanged("volume", 0.25f); }, "\"ui: C_SliderChanged at\" 12.500 \"volume\" 0.250"},
        {[&] { m_mgr->RunLoadMissionWrap(7); }, "\"ui: LoadMissionWrap at\" 12.500 7"},
        {[&] {
             m_mgr->SetInputMode(CUIMgr::MODE_GRAB_ACTION_CODE);
             t_input_event key;
             key.type = INPUT_EVENT_KEY_DOWN;
             key.w[0] = 30;
             m_mgr->ProcessRawInput(0.0f, key);
             EXPECT_EQ(m_mgr->GetInputMode(), CUIMgr::MODE_COMMON) << "the hook ends the grab";
         },
         "\"ui: C_SetButtonForAction at\" 12.500 30"},
    };
    for (const auto& hook : hooks) {
        hook.raise();
        std::string errors;
        EXPECT_THAT(Lines(&errors), HasSubstr(hook.marker));
        EXPECT_EQ(errors, "") << hook.marker;
    }
}

TEST_F(UiDemoTest, MainMenuShowsAndHidesWithItsHooks)
{
    StartManager(&m_recording);
    ASSERT_NE(MainDialog(), nullptr);
    EXPECT_FALSE(MainDialog()->IsVisible());
    // A loaded save and a level's game menus (play starts) hide it.
    for (const std::function<void()>& hide : std::initializer_list<std::function<void()>>{
             [&] { m_mgr->CallLoadFinished(); }, [&] { m_mgr->CallGameMenu(1); }, [&] { m_mgr->CallGameMenu(2); }}) {
        m_mgr->CallMainMenu();
        EXPECT_TRUE(MainDialog()->IsVisible());
        EXPECT_EQ(m_mgr->GetTopDialog(), MainDialog());
        hide();
        EXPECT_FALSE(MainDialog()->IsVisible());
        EXPECT_EQ(m_mgr->GetTopDialog(), nullptr);
    }
}

// Escape in play shows the in-level menu over the level (C_GameMenu 3): "Resume" leaves the pause and
// hides it, Escape on it does the same, "Quit" ends the mission. A won mission schedules the epilog
// (the request it leaves stands); the epilog's dialog steps the game's epilog as it is drawn, and its
// end hides it and leaves the mission with the credits to follow; the credits' dialog gives way to the
// main menu at its timeout.
TEST_F(UiDemoTest, TheInLevelMenuAndTheMissionsEndShowTheirDialogsAndCallTheGame)
{
    StartManager(&m_recording);
    const auto dialog = [&](const char* name) {
        CUICtrlBase* control = m_mgr->GetControl(name);
        return control && control->GetKind() == CUICtrlBase::KIND_DLG ? static_cast<CUICtrlDlg*>(control) : nullptr;
    };
    for (const char* name : {"dlg_game", "dlg_epilog", "dlg_credits"})
        ASSERT_NE(dialog(name), nullptr) << name;

    m_mgr->CallGameMenu(2);
    m_mgr->CallGameMenu(3);
    EXPECT_EQ(m_mgr->GetTopDialog(), dialog("dlg_game"));
    auto* menu = dynamic_cast<CUICtrlMenu*>(dialog("dlg_game")->GetItemControl(0));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetItemCount(), 2);
    const auto run = [&](const CUICtrlContainer::t_actions* actions) {
        ASSERT_NE(actions, nullptr);
        for (const std::string& action : *actions)
            EXPECT_EQ(m_mgr->RunAction(action.c_str()), 1) << action;
    };
    run(menu->GetItemEvent(0, NameCrc("EventOnMouseClick")));
    EXPECT_FALSE(dialog("dlg_game")->IsVisible()) << "Resume hides the menu";
    m_mgr->CallGameMenu(3);
    // Escape while the level is paused: the dialog's own event.
    EXPECT_FALSE(dialog("dlg_game")->ActionBegin(CUICtrlBase::kActionEscape));
    EXPECT_FALSE(dialog("dlg_game")->IsVisible()) << "Escape hides the menu";
    run(menu->GetItemEvent(1, NameCrc("EventOnMouseClick")));
    EXPECT_EQ(m_game.m_calls, (std::vector<std::string>{"Pause 0", "Pause 0", "ExitMission"}));

    m_game.m_calls.clear();
    EXPECT_EQ(m_mgr->CallMissionComplete(0, 0), 1);
    m_mgr->CallRunEpilog();
    EXPECT_EQ(m_mgr->GetTopDialog(), dialog("dlg_epilog"));
    m_mgr->CallStopEpilog();
    EXPECT_FALSE(dialog("dlg_epilog")->IsVisible());
    m_mgr->CallMainMenu();
    m_mgr->CallRunCredits();
    EXPECT_EQ(m_mgr->GetTopDialog(), dialog("dlg_credits"));
    EXPECT_FALSE(MainDialog()->IsVisible());
    EXPECT_EQ(m_game.m_calls,
              (std::vector<std::string>{"ScheduleEpilog", "ScheduleCredits", "ExitMission", "PrepareCredits"}));
    // The credits' timeout brings the main menu back.
    EXPECT_FALSE(dialog("dlg_credits")->FireEvent(NameCrc("EventOnTimeout")));
    EXPECT_FALSE(dialog("dlg_credits")->IsVisible());
    EXPECT_EQ(m_mgr->GetTopDialog(), MainDialog());
    std::string errors;
    Lines(&errors);
    EXPECT_EQ(errors, "");
}

// The main menu on a device of half the UI's 1024 x 768 units: one pixel is two units.
TEST_F(UiDemoTest, TheMainMenuRendersItsBackgroundsAndCaptionsOnTheDevice)
{
    constexpr int kWidth = 512, kHeight = 384;
    constexpr float kScale = float(kWidth) / 1024.0f;
    constexpr uint32_t kClear = 0x206040;
    const std::vector<uint32_t> pixels = DrawMainMenu(kWidth, kHeight, kClear);
    ASSERT_EQ(m_missing, "") << "the device's draw operations answer success";
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
    CUICtrlDlg* dialog = MainDialog();
    CUICtrlMenu* menu = MainMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(dialog->IsVisible());
    ASSERT_EQ(dialog->GetBackgroundType(), 1);
    ASSERT_NE(dialog->GetBackgroundTexture(), 0u);
    EXPECT_EQ(Errors(), "");
    // The pixel under a point in UI units.
    auto at = [&](float x, float y) {
        return pixels[size_t(y * kScale) * size_t(kWidth) + size_t(x * kScale)] & 0xFFFFFF;
    };

    // The dialog covers the whole screen: no pixel keeps the clear colour.
    EXPECT_EQ(dialog->GetSizeX(), 1024.0f);
    EXPECT_EQ(dialog->GetSizeY(), 768.0f);
    EXPECT_EQ(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return (p & 0xFFFFFF) == kClear; }), 0);

    // The dialog's background: its flat area away from the frame and from the menu.
    const uint32_t background = FlatColour(dialog->GetBackgroundImage());
    const float w = dialog->GetSizeX(), h = dialog->GetSizeY();
    const float probes[][2] = {{0.125f, 0.15f}, {0.875f, 0.15f}, {0.125f, 0.85f}, {0.875f, 0.85f}, {0.5f, 0.2f}};
    for (const auto& probe : probes) {
        const float x = probe[0] * w, y = probe[1] * h;
        EXPECT_TRUE(Near(at(x, y), background, 8))
            << x << ", " << y << ": " << std::hex << at(x, y) << " for " << background;
    }

    // Each point: the flat area of its background left and right of the caption, and pixels of its
    // caption colour inside the caption's box.
    for (int i = 0; i < menu->GetItemCount(); ++i) {
        const auto* label = static_cast<CUICtrlTextLabel*>(menu->GetItemControl(i));
        SCOPED_TRACE(label->GetName());
        const float x = label->GetPosX(), y = label->GetPosY();
        const uint32_t point = FlatColour(label->GetBackgroundImage());
        for (float along : {0.06f, 0.94f})
            EXPECT_TRUE(Near(at(x + along * label->GetSizeX(), y + label->GetSizeY() / 2), point, 8))
                << std::hex << at(x + along * label->GetSizeX(), y + label->GetSizeY() / 2) << " for " << point;
        const char16_t* text = m_mgr->Localize(label->GetCaptionKey().c_str());
        const float left = x + label->GetTextOffset(), top = y + label->GetMarginVertical();
        const float text_width = m_device_draw->TextWidthW(nullptr, label->GetFontWidth(), text);
        ASSERT_GT(text_width, 0.0f);
        int caption_pixels = 0;
        for (int py = int(top * kScale); py < int((top + label->GetFontHeight()) * kScale); ++py)
            for (int px = int(left * kScale); px < int((left + text_width) * kScale); ++px)
                caption_pixels += Near(pixels[size_t(py) * kWidth + size_t(px)], label->GetCaptionColor(), 32) ? 1 : 0;
        EXPECT_GE(caption_pixels, 20) << "the caption " << Narrow(text);
    }
}

// At every resolution the launcher offers, the menu's background reaches each corner of the back
// buffer: its frame at the corner pixel, its flat inside just within the frame.
TEST_F(UiDemoTest, TheMainMenuCoversTheBackBufferAtEveryLauncherResolution)
{
    // The launcher's table (CStubDlg::kResolutions, whose header cannot join the 2-D layer's here).
    const struct {
        int width, height;
    } kResolutions[] = {{640, 480},   {800, 600},   {1024, 768},  {1280, 1024}, {1600, 1200}, {848, 480},
                        {1280, 720},  {1280, 768},  {1280, 800},  {1360, 768},  {1365, 768},  {1440, 900},
                        {1600, 900},  {1680, 1050}, {1920, 1080}, {1920, 1200}};
    for (const auto& mode : kResolutions) {
        SCOPED_TRACE(std::to_string(mode.width) + " x " + std::to_string(mode.height));
        const std::vector<uint32_t> pixels = DrawMainMenu(mode.width, mode.height, 0x206040);
        ASSERT_EQ(m_missing, "") << "the device's draw operations answer success";
        ASSERT_EQ(pixels.size(), size_t(mode.width) * size_t(mode.height));
        const uint32_t frame = FlatColour(MainDialog()->GetBackgroundImage(), true);
        const uint32_t flat = FlatColour(MainDialog()->GetBackgroundImage());
        auto pixel = [&](int x, int y) { return pixels[size_t(y) * size_t(mode.width) + size_t(x)] & 0xFFFFFF; };
        const int right = mode.width - 2, bottom = mode.height - 2;
        for (const auto& [x, y] : {std::pair{1, 1}, std::pair{right, 1}, std::pair{1, bottom}, std::pair{right, bottom}})
            EXPECT_TRUE(Near(pixel(x, y), frame, 8)) << x << ", " << y << ": " << std::hex << pixel(x, y);
        // A tenth of the way in from each corner: inside the frame (a sixteenth of the picture).
        const int in_x = mode.width / 10, in_y = mode.height / 10;
        for (const auto& [x, y] : {std::pair{in_x, in_y}, std::pair{mode.width - 1 - in_x, in_y},
                                   std::pair{in_x, mode.height - 1 - in_y},
                                   std::pair{mode.width - 1 - in_x, mode.height - 1 - in_y}})
            EXPECT_TRUE(Near(pixel(x, y), flat, 8)) << x << ", " << y << ": " << std::hex << pixel(x, y);
    }
}

// The sound system's debug list draws its text through the layer the game library installs: the
// device's 2-D layer with the default font.
TEST_F(UiDemoTest, TheSoundSystemsTextDrawsOnTheDevicesLayer)
{
    ISoundText2D* text = GetSoundText2D();
    ASSERT_NE(text, nullptr) << "installed at start-up";
    constexpr int kWidth = 256, kHeight = 192;
    m_core->SetEditorMode(1);
    MakeDevice(nullptr, kWidth, kHeight);
    ASSERT_EQ(render_test::MissingDrawOperation(m_device.get()), "") << "the device's draw operations answer success";
    m_device->Clear(CLEAR_COLOR | CLEAR_DEPTH, 0, 0, 0, 255, 1.0f, 0);
    m_device->BeginScene();
    m_device->Begin2D();
    text->SetResolution(m_device.get(), 0.0f, 0.0f);
    text->BeginTextRendering(m_device.get());
    text->Print(m_device.get(), 0xFFFFFFFF, 0.0f, 0.0f, 40.0f, 60.0f, "1 hearable soudns");
    text->PrintWithShadow(m_device.get(), 0xFFFFFFFF, 0x80808080, 0.0f, 400.0f, 40.0f, 60.0f, "priority 1.000");
    text->EndTextRendering(m_device.get());
    text->Commit(m_device.get());
    m_device->End2D();
    m_device->EndScene(0);
    int width = 0;
    const std::vector<uint32_t> pixels = render_test::ReadBackBuffer(m_device->GetD3DDevice(), &width);
    ASSERT_EQ(width, kWidth);
    // Lit pixels in each line's band (60 units high: 15 pixels), none between them.
    auto lit = [&](int top, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < kWidth; ++x)
                count += (pixels[size_t(y) * kWidth + size_t(x)] & 0xFFFFFF) != 0 ? 1 : 0;
        return count;
    };
    EXPECT_GT(lit(0, 15), 20);
    EXPECT_GT(lit(100, 117), 20);
    EXPECT_EQ(lit(40, 90), 0);
}

}  // namespace
