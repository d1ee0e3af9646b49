// The launcher dialog in its own window under offscreen video, driven by
// pushed SDL mouse events and checked by probing the window's surface.
#include "game/startup/stub_dlg.h"

#include "core/core_fixture.h"
#include "platform/dialog_probe.h"
#include "startup_fixture.h"

#include <unistd.h>

#include <fstream>

namespace {

using namespace dialog_probe;

// Drives the launcher dialog as a user would: a test opens the window, queues mouse or window
// events, lets ProcessEvents or RunModalLoop consume them, and then checks the controls, the
// window's pixels or the engine's attributes. Queued events do nothing until one of those two
// calls runs. The fixture switches the whole process to a temporary working folder holding the
// pictures, and TearDown switches it back.
class StubDlgWindowTest : public core_test::CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        StartOffscreenSdl();
        // The SDL event queue is shared by the process, so leftovers from an earlier test would
        // otherwise reach this dialog.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SetDisplayModeList(startup_test::TestDisplayModes());
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        // Saved before the chdir below, so that TearDown can leave the temporary folder before
        // m_dir is destroyed.
        m_old_cwd = cwd;
        // The launcher's pictures come from the working folder.
        for (const char* name : {"launcher.bmp", "icon.bmp"}) {
            const std::vector<uint8_t> bmp = CornerPictureBmp(60, 40);
            // The unnamed stream is destroyed at the end of this statement, which closes the file
            // before anything reads it.
            std::ofstream(m_dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), bmp.size());
        }
        ASSERT_EQ(chdir(m_dir.Path().c_str()), 0);
        m_dialog = std::make_unique<CStubDlg>(m_engine.get());
    }
    void TearDown() override
    {
        // The dialog holds on to the engine it was built with, so it goes before the base class
        // tears down.
        m_dialog.reset();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        EXPECT_EQ(chdir(m_old_cwd.c_str()), 0);
        CoreTest::TearDown();
    }

    int32_t Get(const char* path) { return m_engine->GetAttributes()->GetInt(path); }
    SDL_Window* Window() { return m_dialog->GetWindow(); }
    CDialogControl& Control(int id) { return *m_dialog->GetControl(id); }
    t_pixel_rect Rect(int id) { return m_dialog->GetModel().ControlRect(Control(id)); }
    // Only queues the click; the caller still has to process events.
    void Click(int id) { PushClickIn(Window(), Rect(id)); }
    // Opens a drop-down list with a click on its field and picks a line of it.
    void Choose(int id, int item)
    {
        // Two rounds are needed: the list must be open before the rectangle of one of its lines is
        // asked for. ProcessEvents returning false means that the dialog goes on. A failed ASSERT
        // leaves only this helper, not the calling test.
        PushClickIn(Window(), m_dialog->GetModel().FieldRect(Control(id)));
        EXPECT_FALSE(m_dialog->ProcessEvents());
        ASSERT_EQ(m_dialog->GetModel().GetOpenCombo(), &Control(id));
        PushClickIn(Window(), m_dialog->GetModel().ListItemRect(item));
        EXPECT_FALSE(m_dialog->ProcessEvents());
        EXPECT_EQ(m_dialog->GetModel().GetOpenCombo(), nullptr);
    }

    fixture::TempDir m_dir;
    std::unique_ptr<CStubDlg> m_dialog;

private:
    std::string m_old_cwd;
};

TEST_F(StubDlgWindowTest, ShowsTheLaunchersBitmapAndTheTextOfEachButton)
{
    ASSERT_EQ(m_dialog->Open(), 1);
    EXPECT_STREQ(SDL_GetWindowTitle(Window()), "Corvane");
    // launcher.bmp at its own size from the picture control's corner.
    const t_pixel_rect at = Rect(CStubDlg::ID_PICTURE);
    // The picture is 60 x 40, so offset 59, 39 is its last pixel and x + 60 the first one beside
    // it, where the dialog's face must show. A stretched picture would fail here.
    EXPECT_EQ(Probe(Window(), at.x, at.y), 0xFF0000u);
    EXPECT_EQ(Probe(Window(), at.x + 4, at.y + 4), 0x808080u);
    EXPECT_EQ(Probe(Window(), at.x + 59, at.y + 39), 0x0000FFu);
    EXPECT_EQ(Probe(Window(), at.x + 60, at.y + 39), dialog_colour::kFace);
    // Each button holds text pixels inside its box.
    for (int id : {CStubDlg::ID_START, CStubDlg::ID_QUIT}) {
        // The inset keeps the button's border out of the count of dark pixels.
        const t_pixel_rect box = Rect(id).Inset(3);
        int dark = 0;
        for (int y = box.y; y < box.Bottom(); ++y)
            for (int x = box.x; x < box.Right(); ++x)
                dark += IsDark(Probe(Window(), x, y));
        EXPECT_GT(dark, 20) << id;
    }
    // Filled on opening: the list of supported modes, the configured 1024 x 768 chosen.
    EXPECT_EQ(Control(CStubDlg::ID_RESOLUTION).GetItemCount(), 6);
    EXPECT_EQ(Control(CStubDlg::ID_RESOLUTION).GetSelection(), 2);
}

TEST_F(StubDlgWindowTest, TheResolutionListTakesAChoiceThatStartGameWritesBack)
{
    ASSERT_EQ(m_dialog->Open(), 1);
    Choose(CStubDlg::ID_RESOLUTION, 5);
    EXPECT_EQ(Control(CStubDlg::ID_RESOLUTION).GetSelection(), 5);
    EXPECT_EQ(Get("Render core\\xres"), 1024) << "nothing is written before a button";
    // The click is queued first because RunModalLoop returns only once an event ends the dialog.
    Click(CStubDlg::ID_START);
    EXPECT_EQ(m_dialog->RunModalLoop(), DIALOG_ID_OK);
    EXPECT_EQ(Get("Render core\\xres"), 1920);
    EXPECT_EQ(Get("Render core\\yres"), 1080);
    EXPECT_EQ(m_engine->GetAttributes()->GetBool("Render core\\widescreen"), 1);
}

TEST_F(StubDlgWindowTest, AntialiasingEnablesTheQualityListAndQuitWritesBack)
{
    ASSERT_EQ(m_dialog->Open(), 1);
    EXPECT_FALSE(Control(CStubDlg::ID_AA_QUALITY).IsEnabled());
    Click(CStubDlg::ID_ANTIALIASING);
    EXPECT_FALSE(m_dialog->ProcessEvents());
    EXPECT_TRUE(Control(CStubDlg::ID_ANTIALIASING).IsChecked());
    EXPECT_TRUE(Control(CStubDlg::ID_AA_QUALITY).IsEnabled());
    // Possible only now: the quality list was disabled until the check box click had been
    // processed.
    Choose(CStubDlg::ID_AA_QUALITY, 2);
    Choose(CStubDlg::ID_REFRESH, 4);
    // "Quit" writes the settings too and ends the dialog with Cancel.
    Click(CStubDlg::ID_QUIT);
    EXPECT_EQ(m_dialog->RunModalLoop(), DIALOG_ID_CANCEL);
    EXPECT_EQ(m_engine->GetAttributes()->GetBool("Render core\\antialiasing"), 1);
    EXPECT_EQ(Get("Render core\\aa_quality"), 2);
    EXPECT_EQ(Get("Render core\\refresh rate"), 85);

    // Unchecked again, the list is disabled.
    ASSERT_EQ(m_dialog->Open(), 1);
    // Opening again fills the box from the settings just written, so it starts checked and one
    // click clears it.
    Click(CStubDlg::ID_ANTIALIASING);
    EXPECT_FALSE(m_dialog->ProcessEvents());
    EXPECT_FALSE(Control(CStubDlg::ID_AA_QUALITY).IsEnabled());
}

TEST_F(StubDlgWindowTest, ClosingTheWindowEndsWithCancelAndWritesNothing)
{
    ASSERT_EQ(m_dialog->Open(), 1);
    Choose(CStubDlg::ID_RESOLUTION, 0);
    SDL_Event close = {};
    close.type = SDL_WINDOWEVENT;
    // The event names its window by ID, which ties the close request to this dialog.
    close.window.windowID = SDL_GetWindowID(Window());
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    ASSERT_EQ(SDL_PushEvent(&close), 1);
    EXPECT_EQ(m_dialog->RunModalLoop(), DIALOG_ID_CANCEL);
    EXPECT_EQ(Get("Render core\\xres"), 1024);
    // v[1] is the minimum. WriteBack replaces it with -2147483647, so finding 32 shows that the
    // attribute was not written at all.
    EXPECT_EQ(m_engine->GetAttributes()->FindAttributeByPath("Render core\\xres")->GetValues().v[1].i, 32)
        << "the registered range is kept";
}

}  // namespace
