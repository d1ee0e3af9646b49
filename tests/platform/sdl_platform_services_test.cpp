/*
 * Tests the SDL-backed platform services where there is no desktop display. Message boxes go to
 * the shared headless services, which answer from a script, a list of yes texts or a default and
 * record what was shown, so nothing blocks. Cursor clipping takes screen rectangles and applies
 * them to g_main_window. SetUp resets the shared script, and TearDown the main window and the
 * installed services, since these outlive a test.
 */
#include "platform/sdl/sdl_platform_services.h"

#include "sdl_test_setup.h"

#include "foundation/scoped_env.h"
#include "platform/sdl/run_switches.h"
#include "platform/window/cursor.h"

namespace {

class CSdlPlatformServicesTest : public ::testing::Test {
protected:
    CSdlPlatformServices m_services;
    CHeadlessPlatformServices& m_headless = GetHeadlessPlatformServices();

    void SetUp() override
    {
        StartOffscreenSdl();
        m_headless.m_scripted_answers.clear();
        m_headless.m_shown.clear();
        m_headless.m_default_answer = 1;
        if (HasDesktopDisplay())
            GTEST_SKIP() << "a real display would show blocking message boxes";
    }
    void TearDown() override
    {
        // The main window may have been a local of the test body, gone by now, so the global must
        // not keep pointing at it.
        g_main_window = nullptr;
        SetPlatformServices(nullptr);
    }
};

}  // namespace

TEST_F(CSdlPlatformServicesTest, WithoutADisplayMessageBoxesAnswerFromTheScriptWithoutBlocking)
{
    m_headless.m_scripted_answers = {0, 1};
    m_headless.m_default_answer = 0;
    EXPECT_EQ(m_services.MessageBox(nullptr, "Run in editor mode ?", MESSAGE_BOX_QUESTION), 0);
    // An information box answers 1 and leaves the script alone, so the remaining 1 goes to
    // "second"; "third" finds the script empty and gets the default 0.
    EXPECT_EQ(m_services.MessageBox(nullptr, "Unsupported GPU", MESSAGE_BOX_INFO), 1);
    EXPECT_EQ(m_services.MessageBox(nullptr, "second", MESSAGE_BOX_QUESTION), 1);
    EXPECT_EQ(m_services.MessageBox(nullptr, "third", MESSAGE_BOX_QUESTION), 0);
    EXPECT_EQ(m_headless.m_shown,
              (std::vector<std::string>{"Run in editor mode ?", "Unsupported GPU", "second", "third"}));
}

TEST_F(CSdlPlatformServicesTest, InstallingMakesThemTheServicesInForce)
{
    ASSERT_EQ(InstallSdlPlatformServices(), 1);
    EXPECT_NE(dynamic_cast<CSdlPlatformServices*>(&GetPlatformServices()), nullptr);
    m_headless.m_scripted_answers = {0};
    EXPECT_EQ(GetPlatformServices().MessageBox(nullptr, "Yes or no", MESSAGE_BOX_QUESTION), 0);
}

TEST_F(CSdlPlatformServicesTest, CursorClipIsTheRectangleInWindowCoordinates)
{
    CPlatformWindow window;
    ASSERT_EQ(window.Create(nullptr, 800, 600, 0, nullptr), 1);
    window.MoveTo(100, 50);
    g_main_window = &window;
    t_platform_rect rect;
    ASSERT_EQ(m_services.GetWindowRect(&window, &rect), 1);
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.top, 50);
    EXPECT_EQ(rect.right, 900);
    EXPECT_EQ(rect.bottom, 650);
    EXPECT_EQ(m_services.GetWindowRect(nullptr, &rect), 0);

    // The centre lock's box of about two pixels.
    t_platform_rect centre = {499, 349, 501, 351};
    m_services.ClipCursor(&centre);
    const SDL_Rect* clip = SDL_GetWindowMouseRect(window.GetHandle());
    // Where SDL grants relative mode, that replaces the tiny box and no rectangle is set.
    // Otherwise the box moves from screen to window coordinates: 499 - 100 = 399 and 349 - 50 =
    // 299, with a width of 501 - 499 = 2.
    if (SDL_GetRelativeMouseMode()) {
        EXPECT_EQ(clip, nullptr);
    } else {
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->x, 399);
        EXPECT_EQ(clip->y, 299);
        EXPECT_EQ(clip->w, 2);
        EXPECT_EQ(clip->h, 2);
    }

    // The window lock confines to the window's rectangle.
    t_platform_rect part = {150, 100, 500, 400};
    // A larger rectangle must end relative mode again: 150 - 100 = 50 across, 100 - 50 = 50 down,
    // 350 x 300 in size.
    m_services.ClipCursor(&part);
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
    clip = SDL_GetWindowMouseRect(window.GetHandle());
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->x, 50);
    EXPECT_EQ(clip->y, 50);
    EXPECT_EQ(clip->w, 350);
    EXPECT_EQ(clip->h, 300);

    m_services.ClipCursor(nullptr);
    EXPECT_EQ(SDL_GetWindowMouseRect(window.GetHandle()), nullptr);
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
}

TEST_F(CSdlPlatformServicesTest, CursorClipWithoutAMainWindowDoesNothing)
{
    t_platform_rect rect = {0, 0, 10, 10};
    m_services.ClipCursor(&rect);
    m_services.ClipCursor(nullptr);
}

TEST_F(CSdlPlatformServicesTest, CursorShapeIsRemembered)
{
    m_services.SetCursorShape(CURSOR_SHAPE_WAIT);
    EXPECT_EQ(GetCursorShape(), CURSOR_SHAPE_WAIT);
    m_services.SetCursorShape(CURSOR_SHAPE_ARROW);
    EXPECT_EQ(GetCursorShape(), CURSOR_SHAPE_ARROW);
}

TEST_F(CSdlPlatformServicesTest, TheHeadlessSwitchAndItsYesTexts)
{
    const struct {
        const char* value;
        bool on;
    } switches[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
    // Null leaves the variable unset; unset, empty and 0 are off, the other texts on. The run
    // counts as headless in each case, as there is no display.
    for (const auto& s : switches) {
        fixture::CScopedEnv headless("GAME_HEADLESS", s.value);
        EXPECT_EQ(IsHeadlessSwitchOn(), s.on) << (s.value ? s.value : "unset");
        EXPECT_TRUE(IsHeadlessRun()) << "no desktop display here";
    }

    {
        fixture::CScopedEnv yes("GAME_MSGBOX_YES", nullptr);
        EXPECT_EQ(GetHeadlessYesTexts(), std::vector<std::string>{});
    }
    fixture::CScopedEnv yes("GAME_MSGBOX_YES", "Run in editor mode ?||Quit ?");
    // Texts are split at each bar, and the empty one between two bars is kept.
    EXPECT_EQ(GetHeadlessYesTexts(), (std::vector<std::string>{"Run in editor mode ?", "", "Quit ?"}));
    // Two Yes answers are queued beforehand, so the No for the later questions shows that they do
    // not leak through.
    m_headless.m_scripted_answers = {1, 1};
    ApplyHeadlessAnswers(&m_headless);
    // The listed texts answer Yes as whole texts; every other question No.
    EXPECT_EQ(m_services.MessageBox(nullptr, "Run in editor mode ?", MESSAGE_BOX_QUESTION), 1);
    EXPECT_EQ(m_services.MessageBox(nullptr, "Quit ?", MESSAGE_BOX_QUESTION), 1);
    EXPECT_EQ(m_services.MessageBox(nullptr, "Quit", MESSAGE_BOX_QUESTION), 0);
    EXPECT_EQ(m_services.MessageBox(nullptr, "Overwrite the save ?", MESSAGE_BOX_QUESTION), 0);
    EXPECT_EQ(m_services.MessageBox(nullptr, "Unsupported GPU", MESSAGE_BOX_INFO), 1);
    // SetUp does not clear this list and the object is shared, so it is emptied here.
    m_headless.m_yes_texts.clear();
}
