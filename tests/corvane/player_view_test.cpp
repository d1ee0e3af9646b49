// The view behind the demo level's player in the game's own screenshots:
// corvane starts headless on the demo level at 640 x 480 (GAME_DIRECT_START,
// the fixed step of 1/30 s) and an input script, once the console has emptied
// the guard's hands, takes screenshots (F6) of the
// level as it begins, with the player hidden through the console ("visible"
// of its scene object) and shown again, and after a move of the mouse to the
// right. The player's model stands in the lower middle of the frame: hiding
// it changes that part of the frame while the sky above and the frame's sides
// stay much the same. The mouse turns the view: the distant scene in the
// upper half of the frame (below the HUD's objective panel) lies shifted sideways, better matched shifted than
// in place. The log holds no Error paragraph and no assertion line.
#include "corvane_session.h"
#include "view_checks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using corvane_test::CCorvaneSession;
using corvane_test::CScreenshot;

// The console's line typed and entered, and the console closed again (7 frames).
std::string ConsoleLine(const std::string& line)
{
    std::string escaped;
    for (char c : line)
        escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
    return "+1 key 41 down\n+1 key 41 up\n+1 type \"" + escaped + "\"\n+1 key 28 down\n+1 key 28 up\n+1 key 41 down\n"
           "+1 key 41 up\n";
}

TEST(PlayerView, ThePlayerStandsInTheLowerMiddleAndTheMouseTurnsTheView)
{
    // The guard's hands and inventory emptied first: a guard that fires back would redden the frames.
    const std::string input = "at 10 key 41 down\nat 11 key 41 up\nat 12 type \"scene.obj.guard.cfunc.Inventory_Clear();\"\n"
                              "at 13 key 28 down\nat 14 key 28 up\nat 15 key 41 down\nat 16 key 41 up\n"
                              "at 40 key 64 down\n+1 key 64 up\n" + ConsoleLine("scene.obj.player.visible = FALSE;") +
                              "+1 key 64 down\n+1 key 64 up\n" + ConsoleLine("scene.obj.player.visible = TRUE;") +
                              "+2 mouse 20 0\n+1 mouse 20 0\n+10 key 64 down\n+1 key 64 up\n";
    const CCorvaneSession run(CORVANE_PROGRAM, CORVANE_DEMO_DIR,
                              {{"GAME_DIRECT_START", "DATA\\SCENES\\demo.scn_txt"}, {"GAME_FIXED_STEP", "0.033333"},
                               {"GAME_RUN_FRAMES", "90"}},
                              input, 640, 480);
    ASSERT_EQ(run.ExitCode(), 0) << run.Log();
    EXPECT_TRUE(run.Errors().empty()) << "an Error paragraph: " << run.Errors().front();
    EXPECT_EQ(run.Assertions(), std::vector<std::string>{});
    const CScreenshot shown = run.Screenshot(0), hidden = run.Screenshot(1), turned = run.Screenshot(2);
    ASSERT_TRUE(shown.Valid() && hidden.Valid() && turned.Valid()) << run.Log();
    const int w = shown.Width(), h = shown.Height();

    // The player: the lower middle of the frame, which its hiding changes; the sky at the top stays.
    const double lower_middle = corvane_test::MeanDifference(shown, hidden, w * 2 / 5, h / 2, w * 3 / 5, h * 19 / 20);
    EXPECT_GT(lower_middle, 12.0) << "the player's model is not in the frame's lower middle";
    EXPECT_LT(corvane_test::MeanDifference(shown, hidden, 0, 0, w, h / 10), 1.0) << "the sky changed with it";
    // Nowhere else does the player show as much.
    for (const auto& [x0, x1] : {std::pair{0, w / 5}, std::pair{w * 4 / 5, w}})
        EXPECT_LT(corvane_test::MeanDifference(shown, hidden, x0, h / 2, x1, h * 19 / 20), lower_middle / 2)
            << "columns " << x0 << " to " << x1;

    // The turn: the upper half's scene lies shifted sideways, nearer in place shifted than unshifted.
    // Its rows start below the HUD's objective panel, which stays where it is whatever the view.
    const corvane_test::t_shift shift = corvane_test::BestHorizontalShift(shown, turned, h * 3 / 10, h / 2, w / 5);
    EXPECT_GE(std::abs(shift.shift), 8) << "the view did not turn: best shift " << shift.shift;
    EXPECT_LT(shift.error, 0.6 * shift.unshifted)
        << "the frames differ otherwise than by a turn: " << shift.error << " shifted, " << shift.unshifted
        << " in place";
}

}  // namespace
