// The launcher's logic apart from its window: filling the controls from the
// core's configuration, writing them back, the resolution list with its item
// data and separator, and the localised texts.
#include "game/startup/stub_app.h"
#include "game/startup/stub_dlg.h"

#include "core/core_fixture.h"
#include "foundation/values/string_table.h"
#include "startup_fixture.h"

namespace {

using startup_test::TestDisplayModes;

class StubDlgTest : public core_test::CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        SetDisplayModeList(TestDisplayModes());
    }

    // Sets a configuration value as core.ini would.
    void Set(const char* path, int32_t value)
    {
        *static_cast<int32_t*>(m_engine->GetAttributes()->GetValueAddress(path)) = value;
    }
    int32_t Get(const char* path) { return m_engine->GetAttributes()->GetInt(path); }
    // The value, minimum and maximum of an int attribute as "v [min, max]".
    std::string WithRange(const char* path)
    {
        t_attr_values values = m_engine->GetAttributes()->FindAttributeByPath(path)->GetValues();
        return std::to_string(values.v[0].i) + " [" + std::to_string(values.v[1].i) + ", " +
               std::to_string(values.v[2].i) + "]";
    }
    std::vector<std::string> Items(CStubDlg& dialog, int id)
    {
        std::vector<std::string> items;
        const CDialogControl* list = dialog.GetControl(id);
        for (int i = 0; i < list->GetItemCount(); ++i)
            items.push_back(std::string(list->GetItemText(i)) + " #" + std::to_string(list->GetItemData(i)));
        return items;
    }
};

TEST_F(StubDlgTest, ListsAreSelectedByTheConfiguredValues)
{
    const struct {
        int refresh, texsize, antialiasing, aa_quality;
        int refresh_item, texture_item, aa_item;
    } cases[] = {
        {73, 0, 0, 3, 0, 3, -1},    {70, 2048, 1, 0, 1, 3, 0}, {72, 256, 1, 1, 2, 0, 1},
        {75, 1024, 1, 2, 3, 2, 2},  {85, 512, 1, 3, 4, 1, 3},  {100, 4096, 1, 7, 5, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.refresh) + " Hz, " + std::to_string(c.texsize));
        Set("Render core\\refresh rate", c.refresh);
        Set("Render core\\max texsize", c.texsize);
        Set("Render core\\antialiasing", c.antialiasing);
        Set("Render core\\aa_quality", c.aa_quality);
        Set("Soundsystem\\hw mixing", c.antialiasing);
        CStubDlg dialog(m_engine.get());
        dialog.FillControls();
        EXPECT_EQ(dialog.GetControl(CStubDlg::ID_REFRESH)->GetSelection(), c.refresh_item);
        EXPECT_EQ(dialog.GetControl(CStubDlg::ID_TEXTURE_QUALITY)->GetSelection(), c.texture_item);
        EXPECT_EQ(dialog.GetControl(CStubDlg::ID_AA_QUALITY)->GetSelection(), c.aa_item);
        // The quality list is enabled only with antialiasing; the check boxes show their values.
        EXPECT_EQ(dialog.GetControl(CStubDlg::ID_AA_QUALITY)->IsEnabled(), c.antialiasing != 0);
        EXPECT_EQ(dialog.GetControl(CStubDlg::ID_ANTIALIASING)->IsChecked(), c.antialiasing != 0);
        EXPECT_EQ(dialog.GetControl(CStubDlg::ID_HW_MIXING)->IsChecked(), c.antialiasing != 0);
    }
}

TEST_F(StubDlgTest, TheResolutionListHoldsTheSupportedModesWithTheirTableIndex)
{
    // The test adapter offers five table modes in X8R8G8B8 (1600 x 1200 only in R5G6B5).
    Set("Render core\\xres", 1280);
    Set("Render core\\yres", 720);
    CStubDlg dialog(m_engine.get());
    dialog.FillControls();
    EXPECT_EQ(Items(dialog, CStubDlg::ID_RESOLUTION),
              (std::vector<std::string>{"640 x 480  #0", "800 x 600  #1", "1024 x 768  #2",
                                        "------------------------ #0", "1280 x 720 WS #6", "1920 x 1080 WS #14"}));
    EXPECT_EQ(dialog.GetControl(CStubDlg::ID_RESOLUTION)->GetSelection(), 4);
    // Filling again empties the list first; a size the adapter lacks selects the display's current
    // mode (1024 x 768 here, the desktop of offscreen video and of no video at all).
    Set("Render core\\xres", 1600);
    Set("Render core\\yres", 1200);
    dialog.FillControls();
    EXPECT_EQ(dialog.GetControl(CStubDlg::ID_RESOLUTION)->GetItemCount(), 6);
    EXPECT_EQ(dialog.GetControl(CStubDlg::ID_RESOLUTION)->GetSelection(), 2);

    // Without wide modes there is no separator; every table mode is labelled by its aspect. Neither
    // the configured size nor the current mode offered: the first mode listed is selected.
    SetDisplayModeList({{800, 600, 0, D3DFMT_X8R8G8B8}, {1280, 1024, 85, D3DFMT_X8R8G8B8}});
    dialog.FillControls();
    EXPECT_EQ(Items(dialog, CStubDlg::ID_RESOLUTION), (std::vector<std::string>{"800 x 600  #1", "1280 x 1024  #3"}));
    EXPECT_EQ(dialog.GetControl(CStubDlg::ID_RESOLUTION)->GetSelection(), 0);
    // A display with one mode: that mode, also after the separator of a wide one.
    SetDisplayModeList({{1280, 1024, 0, D3DFMT_X8R8G8B8}});
    dialog.FillControls();
    EXPECT_EQ(Items(dialog, CStubDlg::ID_RESOLUTION), (std::vector<std::string>{"1280 x 1024  #3"}));
    EXPECT_EQ(dialog.GetControl(CStubDlg::ID_RESOLUTION)->GetSelection(), 0);
    SetDisplayModeList({{1920, 1080, 0, D3DFMT_X8R8G8B8}});
    dialog.FillControls();
    EXPECT_EQ(dialog.GetControl(CStubDlg::ID_RESOLUTION)->GetSelection(), 1) << "not the separator";
    for (const CStubDlg::t_resolution& mode : CStubDlg::kResolutions)
        EXPECT_EQ(float(mode.width) / float(mode.height) > CStubDlg::kWideAspect, mode.wide != 0) << mode.width;
}

TEST_F(StubDlgTest, WriteBackTakesTheSelectionsWithTheLaunchersRange)
{
    Set("Render core\\xres", 1920);
    Set("Render core\\yres", 1080);
    Set("Render core\\refresh rate", 85);
    Set("Render core\\max texsize", 512);
    Set("Render core\\antialiasing", 1);
    Set("Render core\\aa_quality", 2);
    Set("Soundsystem\\hw mixing", 1);
    CStubDlg dialog(m_engine.get());
    dialog.FillControls();
    dialog.WriteBack();
    EXPECT_EQ(WithRange("Render core\\xres"), "1920 [-2147483647, 2147483647]");
    EXPECT_EQ(WithRange("Render core\\yres"), "1080 [-2147483647, 2147483647]");
    EXPECT_EQ(WithRange("Render core\\refresh rate"), "85 [-2147483647, 2147483647]");
    EXPECT_EQ(WithRange("Render core\\max texsize"), "512 [-2147483647, 2147483647]");
    EXPECT_EQ(WithRange("Render core\\aa_quality"), "2 [-2147483647, 2147483647]");
    EXPECT_EQ(m_engine->GetAttributes()->GetBool("Render core\\widescreen"), 1);
    EXPECT_EQ(m_engine->GetAttributes()->GetBool("Render core\\antialiasing"), 1);
    EXPECT_EQ(m_engine->GetAttributes()->GetBool("Soundsystem\\hw mixing"), 1);

    // Nothing selected: 1024 x 768, 75 Hz, 1024 texels, quality 0; the boxes as they are.
    for (int id : {CStubDlg::ID_RESOLUTION, CStubDlg::ID_REFRESH, CStubDlg::ID_TEXTURE_QUALITY, CStubDlg::ID_AA_QUALITY})
        dialog.GetControl(id)->SetSelection(-1);
    dialog.GetControl(CStubDlg::ID_HW_MIXING)->SetCheck(false);
    dialog.WriteBack();
    EXPECT_EQ(Get("Render core\\xres"), 1024);
    EXPECT_EQ(Get("Render core\\yres"), 768);
    EXPECT_EQ(m_engine->GetAttributes()->GetBool("Render core\\widescreen"), 0);
    EXPECT_EQ(Get("Render core\\refresh rate"), 75);
    EXPECT_EQ(Get("Render core\\max texsize"), 1024);
    EXPECT_EQ(Get("Render core\\aa_quality"), 0);
    EXPECT_EQ(m_engine->GetAttributes()->GetBool("Soundsystem\\hw mixing"), 0);

    // The separator carries no table index: it writes entry 0.
    dialog.GetControl(CStubDlg::ID_RESOLUTION)->SetSelection(3);
    dialog.GetControl(CStubDlg::ID_TEXTURE_QUALITY)->SetSelection(3);
    dialog.WriteBack();
    EXPECT_EQ(Get("Render core\\xres"), 640);
    EXPECT_EQ(Get("Render core\\yres"), 480);
    EXPECT_EQ(Get("Render core\\max texsize"), 0);
}

TEST_F(StubDlgTest, TextsComeFromTheStringTableOrSayUndefined)
{
    fixture::TempDir dir;
    fixture::WriteFile(dir / "strings.txt", "STR_INSTALL_3\r\n\r\nLos geht's\r\n\r\n"
                                            "STR_OPTIONS_VALUE_HIGH\r\n\r\nHoch\r\n\r\n");
    ASSERT_EQ(m_engine->GetStringTable()->Load((dir / "strings.txt").c_str()), 1);
    Set("Render core\\max texsize", 1024);
    CStubDlg dialog(m_engine.get());
    dialog.FillControls();
    dialog.SetLocalizedTexts();
    EXPECT_EQ(dialog.GetControl(CStubDlg::ID_START)->GetText(), "Los geht's");
    EXPECT_EQ(dialog.GetControl(CStubDlg::ID_QUIT)->GetText(), "undefined lstr");
    // The quality lists are rebuilt with the selection kept.
    EXPECT_EQ(Items(dialog, CStubDlg::ID_TEXTURE_QUALITY),
              (std::vector<std::string>{"undefined lstr #0", "undefined lstr #0", "Hoch #0", "undefined lstr #0"}));
    EXPECT_EQ(dialog.GetControl(CStubDlg::ID_TEXTURE_QUALITY)->GetSelection(), 2);
    EXPECT_EQ(dialog.GetControl(CStubDlg::ID_AA_QUALITY)->GetItemCount(), 4);

    // Without a core every text is undefined, and nothing is filled or written.
    CStubDlg orphan(nullptr);
    orphan.FillControls();
    orphan.SetLocalizedTexts();
    orphan.WriteBack();
    for (int id : {CStubDlg::ID_VIDEO_GROUP, CStubDlg::ID_TEXTURE_LABEL, CStubDlg::ID_ANTIALIASING,
                   CStubDlg::ID_SOUND_GROUP, CStubDlg::ID_HW_MIXING, CStubDlg::ID_START, CStubDlg::ID_QUIT})
        EXPECT_EQ(orphan.GetControl(id)->GetText(), "undefined lstr") << id;
    EXPECT_EQ(orphan.GetControl(CStubDlg::ID_RESOLUTION)->GetItemCount(), 0);
}

TEST_F(StubDlgTest, AHeadlessLauncherStartsWithTheSettingsAsFilled)
{
    StartOffscreenSdl();
    ASSERT_FALSE(HasDesktopDisplay());
    Set("Render core\\xres", 1600);
    Set("Render core\\yres", 900);
    Set("Render core\\refresh rate", 72);
    EXPECT_TRUE(CStubApp(m_engine.get()).InitInstance());
    EXPECT_EQ(Get("Render core\\xres"), 1024);
    EXPECT_EQ(Get("Render core\\yres"), 768);
    EXPECT_EQ(WithRange("Render core\\refresh rate"), "72 [-2147483647, 2147483647]");
}

}  // namespace
