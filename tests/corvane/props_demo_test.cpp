// The demo level's machines through the player's hands, in one headless run of corvane on the
// shipped level (GAME_DIRECT_START, the fixed step of 1/30 s, 640 x 480), its input script
// playing the keyboard and the mouse: the player uses the switch ahead of it (E), which sends the
// lift's cage up its slider to the top of its travel; it backs away (S) toward the push post,
// whose nearness fires the push-warp (its crate goes along -z) and starts the dragger (its crate
// goes along its track to the end); then it turns and fires the pistol at the rope the weight
// hangs on, above the weight (the rope holds and passes the push on: the weight swings away), at
// the window's glass pane (it breaks; its shards fly and stay where they come to rest as the
// pieces of its fracture node) and at the sign's board (it swings on its hinge). The
// console reads the game's state before and after through script expressions (the nodes' places,
// the pane's broken flag, the board body's axis); a screenshot (F6) before and after each shot
// shows the change where the shot lands while the sky stays. The log holds no Error.
#include "corvane_session.h"
#include "view_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

// The state the console prints: the player's z, crate_a's z, crate_b's x and z, the lift cage's
// height; and the glass pane's broken flag, the weight's place, the pieces of the pane's fracture
// node.
const std::string kReadPlaces =
    "DbgPrint(0, \"PROPS_PLACES\", scene.obj.player._M[2][3], scene.obj.crate_a._M[2][3], scene.obj.crate_b._M[0][3], "
    "scene.obj.crate_b._M[2][3], scene.obj.lift_cage._M[1][3]);";
const std::string kReadShots = "DbgPrint(0, \"PROPS_SHOTS\", scene.obj.window_pane.m_prop_glass_broken, "
                               "scene.obj.weight._M[0][3], scene.obj.weight._M[1][3], scene.obj.weight._M[2][3], "
                               "scene.obj.window_pane.fracture.piece_count);";
// The sign's board body: its first axis on the floor (x and z).
const std::string kReadSign = "DbgPrint(0, \"PROPS_SIGN\", scene.obj.sign.physics.body.board._M[0][0], "
                              "scene.obj.sign.physics.body.board._M[2][0]);";

// The numbers of each log line that starts with the label in quotes, in the order logged.
std::vector<std::vector<double>> Printed(const std::string& log, const char* label)
{
    std::vector<std::vector<double>> lines;
    const std::regex line(std::string("\"") + label + "\"((?: -?[0-9.]+)+)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
        std::istringstream words((*it)[1].str());
        std::vector<double> values;
        for (double value; words >> value;)
            values.push_back(value);
        lines.push_back(values);
    }
    return lines;
}

std::string Repeat(int count, const std::string& line)
{
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += line;
    return lines;
}

TEST(PropsDemo, TheSwitchTheTriggerAndThePlayersShotsMoveTheLevelsMachines)
{
    const std::string f6 = "+1 key 64 down\n+1 key 64 up\n";
    const std::string fire = "+1 button 1000 down\n+2 button 1000 up\n";
    // Each turn ends with the view settled on its target (the camera follows the player's turn).
    const std::string input =
        // The guard's hands and inventory emptied first: a guard that fires back would shake the view.
        "at 5 mouse 0 0\n" + ConsoleLine("scene.obj.guard.cfunc.Inventory_Clear();") + ConsoleLine(kReadPlaces) +
        ConsoleLine(kReadShots) + ConsoleLine(kReadSign) +
        // The switch just ahead; then back toward the push post.
        "+1 key 18 down\n+2 key 18 up\n+1 key 31 down\n+25 key 31 up\n" +
        // The weight's rope, behind on the right and up, above the weight: screenshots 0 and 1, the
        // second once the view has settled again after the shot's kick.
        Repeat(12, "+1 mouse 47 0\n") + Repeat(4, "+1 mouse 0 -6\n") + "+1 mouse -10 0\n" +
        Repeat(2, "+1 mouse 0 -24\n") + "+14 mouse 0 0\n" + f6 + fire + "+14 mouse 0 0\n" + f6 +
        // The window's glass pane: screenshots 2 and 3.
        "+1 mouse 0 48\n" + Repeat(7, "+1 mouse 27 6\n") + "+14 mouse 0 0\n" + f6 + fire + "+14 mouse 0 0\n" + f6 +
        // The sign's board, ahead on the left before the yard's walls: screenshots 4 and 5.
        Repeat(12, "+1 mouse 27 0\n") + "+1 mouse 2 -5\n+14 mouse 0 0\n" + f6 + fire + "+20 mouse 0 0\n" + f6 +
        ConsoleLine(kReadPlaces) + ConsoleLine(kReadShots) + ConsoleLine(kReadSign);
    const CCorvaneSession run(CORVANE_PROGRAM, CORVANE_DEMO_DIR,
                              {{"GAME_DIRECT_START", "DATA\\SCENES\\demo.scn_txt"}, {"GAME_FIXED_STEP", "0.033333"},
                               {"GAME_RUN_FRAMES", "237"}},
                              input, 640, 480);
    ASSERT_EQ(run.ExitCode(), 0) << run.Log();
    EXPECT_TRUE(run.Errors().empty()) << "an Error paragraph: " << run.Errors().front();
    const auto places = Printed(run.Log(), "PROPS_PLACES"), shots = Printed(run.Log(), "PROPS_SHOTS");
    const auto sign = Printed(run.Log(), "PROPS_SIGN");
    ASSERT_EQ(places.size(), 2u) << run.Log();
    ASSERT_EQ(shots.size(), 2u) << run.Log();
    ASSERT_EQ(sign.size(), 2u) << run.Log();
    ASSERT_EQ(places[0].size(), 5u);
    ASSERT_EQ(shots[0].size(), 5u);
    ASSERT_EQ(sign[0].size(), 2u);
    const std::vector<double>& before = places[0];
    const std::vector<double>& after = places[1];

    // The lift's cage stood on the floor and rose to the top of its travel (25).
    EXPECT_NEAR(before[4], 0.0, 0.5);
    EXPECT_NEAR(after[4], 25.0, 1.0) << "the switch did not raise the lift";
    // The player backed away far enough for the post to see it.
    EXPECT_LT(after[0], before[0] - 10.0);
    // The push sent crate_a along -z, a little way.
    EXPECT_NEAR(before[1], -70.0, 0.1);
    EXPECT_LT(after[1], before[1] - 2.0) << "the push-warp did not push its crate";
    EXPECT_GT(after[1], -100.0) << "the crate flew off";
    // The dragger took crate_b from the track's start to its end.
    EXPECT_NEAR(before[2], -30.0, 0.1);
    EXPECT_NEAR(before[3], -90.0, 0.1);
    EXPECT_NEAR(after[2], -50.0, 1.0) << "the dragger did not drag its crate along its track";
    EXPECT_NEAR(after[3], -75.0, 1.0);

    // The glass pane was whole and broke; the weight hung still and the shot at its rope swung it
    // away.
    EXPECT_EQ(shots[0][0], 0.0);
    EXPECT_EQ(shots[1][0], 1.0) << "the shot did not break the glass";
    // The pieces the shot broke out flew, came to rest and stay as the pane's fracture node's
    // pieces (of the pane's 60).
    EXPECT_EQ(shots[0][4], 0.0);
    EXPECT_GE(shots[1][4], 1.0) << "no shard became a piece of the pane's fracture node";
    EXPECT_LE(shots[1][4], 60.0);
    EXPECT_NEAR(shots[0][2], 21.0, 0.1);
    const double moved = std::hypot(shots[1][1] - shots[0][1], shots[1][2] - shots[0][2], shots[1][3] - shots[0][3]);
    EXPECT_GT(moved, 1.0) << "the shot at the rope did not swing the weight";
    // The shot swung the sign's board about its upright hinge (at most 30 degrees, the hinge's
    // limit, and a little give).
    const double turned = std::fabs(std::remainder(
        std::atan2(sign[1][1], sign[1][0]) - std::atan2(sign[0][1], sign[0][0]), 2.0 * M_PI));
    EXPECT_GT(turned, 0.2) << "the sign's board did not swing";
    EXPECT_LT(turned, 0.7) << "the sign's board left its hinge's limit";

    // Each shot changes the frame where it lands, around the crosshair, while the sky above on the
    // right stays (the swinging weight may cross the sky on the left).
    struct t_shot {
        const char* what;
        int x0, y0, x1, y1;  // where the shot lands
    } const kShots[] = {
        {"the weight's rope", 300, 225, 345, 260},
        {"the glass pane", 305, 220, 335, 265},
        {"the sign's board", 305, 220, 350, 250},
    };
    for (int i = 0; i < 3; ++i) {
        const CScreenshot aimed = run.Screenshot(2 * i), shot = run.Screenshot(2 * i + 1);
        ASSERT_TRUE(aimed.Valid() && shot.Valid()) << kShots[i].what;
        const t_shot& s = kShots[i];
        EXPECT_GT(corvane_test::MeanDifference(aimed, shot, s.x0, s.y0, s.x1, s.y1), 6.0) << s.what;
        EXPECT_LT(corvane_test::MeanDifference(aimed, shot, 380, 100, 640, 150), 2.0) << s.what << ": the sky changed";
    }
}

}  // namespace
