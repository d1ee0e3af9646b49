// The proving ground (DATA\SCENES\proving.scn_txt) in corvane's own runs: its
// machines read through the console (DbgPrint of their members and script
// functions, typed as a player types them) and seen in F6 screenshots.
// One run starts the level directly at 640 x 480 in steps of 1/20 s: the
// gunship flies in level from beyond the floor toward the player and its
// front gun takes health off the player; over its heli pad it fires a rocket
// at the floor beside the barrel, which leaves the gunship and explodes
// there; its blast sets the barrel off, which kills the target dummy 30 away,
// slides the loose crate away from it and shakes the view. A second run
// watches the car drive its track, park ahead of the player and move under
// the player's rounds. A third run watches the security camera see the player
// and turn its head onto it: its alarm sets the sentry gun firing, which turns
// toward the player, hits it until its rounds are spent and turns back to
// rest; the helpers that ride the gun's muzzle and the camera's lens tell where
// the barrel and the lens point as they are drawn. The last run reaches the
// level from the main menu's third point, "Proving ground".
#include "corvane_session.h"
#include "view_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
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

// A console line that prints the tag and the values of the expressions.
std::string Probe(const std::string& tag, const std::vector<std::string>& values)
{
    std::string line = "DbgPrint(0, \"" + tag + "\"";
    for (const std::string& value : values)
        line += ", " + value;
    return ConsoleLine(line + ");");
}

std::string Position(const char* object, int axis)
{
    return "game.obj.player.cfunc.GetPosById(\"" + std::string(object) + "\", " + std::to_string(axis) + ")";
}

// A component of the object's z axis in the world.
std::string Nose(const char* object, int axis)
{
    return "game.obj.player.cfunc.GetDirById(\"" + std::string(object) + "\", " + std::to_string(axis) + ")";
}

// The words after the first log line that shows the tag in quotes; empty when none does.
std::vector<std::string> Probed(const std::string& log, const std::string& tag)
{
    const size_t at = log.find("\"" + tag + "\"");
    if (at == std::string::npos)
        return {};
    const size_t end = log.find_first_of("<\n", at);
    std::istringstream words(log.substr(at + tag.size() + 2, end - at - tag.size() - 2));
    std::vector<std::string> values;
    for (std::string word; words >> word;)
        values.push_back(word);
    return values;
}

float Number(const std::vector<std::string>& values, size_t index)
{
    return index < values.size() ? std::strtof(values[index].c_str(), nullptr) : NAN;
}

// The rounds of at least the amount (and below the ceiling) the player took after the game time,
// from the player's damage log lines ("Player: 2.4 damage at game time 1.700, health 93.0").
int HitsOnThePlayerAfter(const std::string& log, float amount, float time, float ceiling = 1e9f)
{
    int hits = 0;
    const std::string head = "Player: ", mark = " damage at game time ";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
        const size_t start = log.rfind(head, at);
        const float damage =
            start != std::string::npos ? std::strtof(log.c_str() + start + head.size(), nullptr) : 0.0f;
        if (damage >= amount && damage < ceiling && std::strtof(log.c_str() + at + mark.size(), nullptr) > time)
            ++hits;
    }
    return hits;
}

// The angle in degrees between the horizontal directions (ax, az) and (bx, bz).
float DegreesBetween(float ax, float az, float bx, float bz)
{
    const float cosine = (ax * bx + az * bz) / std::sqrt((ax * ax + az * az) * (bx * bx + bz * bz));
    return std::acos(std::clamp(cosine, -1.0f, 1.0f)) * 57.29578f;
}

// The horizontal angle in degrees between a tip's z axis and the line from the tip to the point,
// from the probed tip's x, z and its axis's x, z (values 0-3 of the probe) and the point's x, z.
float DegreesOff(const std::vector<std::string>& tip, float x, float z)
{
    return DegreesBetween(Number(tip, 2), Number(tip, 3), x - Number(tip, 0), z - Number(tip, 1));
}

TEST(ProvingGround, TheGunshipFiresOnThePlayerItsRocketLeavesItAndTheBarrelKillsTheDummy)
{
    // Frames of 1/20 s. 3: the first screenshot; 5-11: the start's probe; 40: the gunship in
    // flight; 50: where its nose points as it fires; its rocket goes at about 4 s and explodes at
    // the barrel's mark at about 4.65 s (frame 93): screenshots at 88 (before), 95 (the blast's
    // shake) and 115 (settled); 120 on: the probes of the fight, the rocket and the blast.
    std::string input = "at 3 key 64 down\n+1 key 64 up\n";
    input += Probe("START", {"game.obj.player.health", Position("gunship", 2), "scene.obj.target_dummy.cfunc.IsLive()",
                             "game.obj.barrel.m_exploded_flag", Position("loose_crate", 2)});
    input += "at 40 key 88 up\n";
    input += Probe("FLIGHT", {Position("gunship", 2), Nose("gunship", 1)});
    input += "at 50 key 88 up\n";
    input += Probe("NOSE", {Position("gunship", 0), Position("gunship", 2), Nose("gunship", 0), Nose("gunship", 2)});
    input += Probe("PLAYER", {Position("player", 0), Position("player", 2)});
    input += "at 88 key 64 down\n+1 key 64 up\nat 95 key 64 down\n+1 key 64 up\nat 115 key 64 down\n+1 key 64 up\n";
    input += "at 120 key 88 up\n";
    input += Probe("FIGHT", {"game.obj.player.health", Position("gunship", 2), Nose("gunship", 1)});
    input += Probe("ROCKET", {Position("proving_rocket_0", 0), Position("proving_rocket_0", 1),
                              Position("proving_rocket_0", 2)});
    input += Probe("BLAST", {"game.obj.barrel.m_exploded_flag", "scene.obj.target_dummy.cfunc.IsLive()",
                             Position("loose_crate", 0), Position("loose_crate", 2)});
    const CCorvaneSession run(CORVANE_PROGRAM, CORVANE_DEMO_DIR,
                              {{"GAME_DIRECT_START", "DATA\\SCENES\\proving.scn_txt"}, {"GAME_FIXED_STEP", "0.05"},
                               {"GAME_RUN_FRAMES", "150"}},
                              input, 640, 480);
    ASSERT_EQ(run.ExitCode(), 0) << run.Log();
    EXPECT_TRUE(run.Errors().empty()) << "an Error paragraph: " << run.Errors().front();
    // The launch, the flight and both blasts break no assertion of the engine or the physics core
    // (a rocket's body lighter than the core's mass check accepts reports one at its launch).
    EXPECT_EQ(run.Assertions(), std::vector<std::string>{});

    const std::vector<std::string> start = Probed(run.Log(), "START");
    ASSERT_EQ(start.size(), 5u) << "the level's machines are missing";
    EXPECT_FLOAT_EQ(Number(start, 0), 100.0f);
    EXPECT_NEAR(Number(start, 1), 80.0f, 2.0f) << "the gunship starts beyond the floor";
    EXPECT_EQ(start[2], "TRUE") << "the dummy stands";
    EXPECT_EQ(start[3], "FALSE") << "the barrel waits";
    EXPECT_FLOAT_EQ(Number(start, 4), -50.0f) << "the loose crate stands at its place";

    // The gunship flies level toward its pad, and hovers level there: its nose (its z axis, which
    // faces the player) keeps within about 6 degrees of the horizontal.
    const std::vector<std::string> flight = Probed(run.Log(), "FLIGHT"), fight = Probed(run.Log(), "FIGHT");
    ASSERT_EQ(flight.size(), 2u);
    ASSERT_EQ(fight.size(), 3u);
    EXPECT_LT(Number(flight, 0), Number(start, 1) - 5.0f) << "the gunship is not under way";
    EXPECT_LT(std::fabs(Number(flight, 1)), 0.1f) << "the gunship pitches in flight";
    EXPECT_LT(std::fabs(Number(fight, 2)), 0.1f) << "the gunship pitches over its pad";

    // The gunship's front gun sees the player and fires along its nose (the model's z axis): its
    // nose points at the player as it fires, and its rounds (1.5 each; the sentry gun's take 2.4)
    // take health off.
    const std::vector<std::string> nose = Probed(run.Log(), "NOSE"), player = Probed(run.Log(), "PLAYER");
    ASSERT_EQ(nose.size(), 4u);
    ASSERT_EQ(player.size(), 2u);
    EXPECT_LT(DegreesOff(nose, Number(player, 0), Number(player, 1)), 10.0f)
        << "the gunship's nose is off the player as it fires";
    EXPECT_GE(HitsOnThePlayerAfter(run.Log(), 1.0f, 0.0f, 2.0f), 3) << "the gunship's rounds did not reach the player";
    EXPECT_LT(Number(fight, 0), 99.0f) << "no rounds took health off";
    EXPECT_GT(Number(fight, 0), 50.0f);
    EXPECT_LT(Number(fight, 1), Number(start, 1) - 30.0f) << "the gunship did not fly to its pad";

    // The rocket left the gunship and ended at the floor beside the barrel, (-18, 1, -70), some 100
    // from the gunship.
    const std::vector<std::string> rocket = Probed(run.Log(), "ROCKET");
    ASSERT_EQ(rocket.size(), 3u);
    const float dx = Number(rocket, 0) + 18.0f, dy = Number(rocket, 1) - 1.0f, dz = Number(rocket, 2) + 70.0f;
    EXPECT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), 15.0f)
        << "the rocket at " << rocket[0] << " " << rocket[1] << " " << rocket[2];

    // The rocket's blast set the barrel off, nothing else did: its blast killed the dummy 30 away
    // and slid the loose crate, 20 on its other side, away from it along z.
    const std::vector<std::string> blast = Probed(run.Log(), "BLAST");
    ASSERT_EQ(blast.size(), 4u);
    EXPECT_EQ(blast[0], "TRUE") << "the rocket's blast did not set the barrel off";
    EXPECT_EQ(blast[1], "FALSE") << "the barrel's blast did not kill the dummy";
    EXPECT_NEAR(Number(blast, 2), -30.0f, 1.0f) << "the crate left its line from the barrel";
    EXPECT_GT(Number(blast, 3), Number(start, 4) + 2.0f) << "the blast did not push the loose crate";
    EXPECT_LT(Number(blast, 3), Number(start, 4) + 40.0f) << "the blast threw the loose crate off";

    // The frames: the gunship came nearer (the upper middle changed); the blast shook the view a
    // moment after it (the lower half blurred) and a second later the view is back; the sky's
    // corner stays.
    const CScreenshot first = run.Screenshot(0), before = run.Screenshot(1), shaken = run.Screenshot(2),
                      settled = run.Screenshot(3);
    ASSERT_TRUE(first.Valid() && before.Valid() && shaken.Valid() && settled.Valid()) << run.Log();
    const int w = first.Width(), h = first.Height();
    EXPECT_GT(corvane_test::MeanDifference(first, before, w * 2 / 5, h / 5, w * 3 / 5, h * 3 / 5), 2.0)
        << "the gunship did not show nearer";
    const double shake = corvane_test::MeanDifference(before, shaken, 0, h / 2, w, h * 4 / 5);
    EXPECT_GT(shake, 2.0) << "the blast did not shake the view";
    EXPECT_LT(corvane_test::MeanDifference(before, settled, 0, h / 2, w, h * 4 / 5), shake / 2)
        << "the view did not settle";
    EXPECT_LT(corvane_test::MeanDifference(before, shaken, 0, 0, w / 10, h / 10), 1.0) << "the sky changed";
}

TEST(ProvingGround, TheCarDrivesItsTrackAndThePlayersShotsPushIt)
{
    // Frames of 1/20 s. 3: the first screenshot, the car at its start (40, 0, 0) beyond the floor's
    // right; 20 and 40: its place as it drives "car_track" at 20; 90: parked, held by its brakes,
    // at the track's end ahead of the player on the right, the second screenshot. Then the player
    // turns right and down onto the car's side and fires four rounds, with the car's place before
    // and after.
    std::string input = "at 3 key 64 down\n+1 key 64 up\n";
    input += "at 20 mouse 0 0\n" + Probe("DRIVING", {Position("car", 0), Position("car", 2)});
    input += "at 40 mouse 0 0\n" + Probe("LATER", {Position("car", 0), Position("car", 2)});
    input += "at 90 key 64 down\n+1 key 64 up\n";
    for (int i = 0; i < 4; ++i)
        input += "+1 mouse 20 0\n";
    for (int i = 0; i < 6; ++i)
        input += "+1 mouse 0 20\n";
    input += "+5 mouse 0 0\n" + Probe("PARKED", {Position("car", 0), Position("car", 1), Position("car", 2)});
    for (int i = 0; i < 4; ++i)
        input += "+1 button 1000 down\n+2 button 1000 up\n+6 mouse 0 0\n";
    input += Probe("SHOT", {Position("car", 0), Position("car", 1), Position("car", 2)});
    const CCorvaneSession run(CORVANE_PROGRAM, CORVANE_DEMO_DIR,
                              {{"GAME_DIRECT_START", "DATA\\SCENES\\proving.scn_txt"}, {"GAME_FIXED_STEP", "0.05"},
                               {"GAME_RUN_FRAMES", "175"}},
                              input, 640, 480);
    ASSERT_EQ(run.ExitCode(), 0) << run.Log();
    EXPECT_TRUE(run.Errors().empty()) << "an Error paragraph: " << run.Errors().front();

    // Along its track: down the floor (-z) and in toward the middle, the second place farther on.
    const std::vector<std::string> driving = Probed(run.Log(), "DRIVING"), later = Probed(run.Log(), "LATER");
    ASSERT_EQ(driving.size(), 2u) << "the level has no car";
    ASSERT_EQ(later.size(), 2u);
    EXPECT_LT(Number(driving, 1), -5.0f) << "the car did not leave its start";
    EXPECT_LT(Number(later, 1), Number(driving, 1) - 10.0f) << "the car did not drive on";
    EXPECT_LT(Number(later, 0), Number(driving, 0)) << "the car did not turn in along its track";
    // Parked at the track's end: its rear axle (13 behind its origin) at key 3, (20, 4, -60).
    const std::vector<std::string> parked = Probed(run.Log(), "PARKED"), shot = Probed(run.Log(), "SHOT");
    ASSERT_EQ(parked.size(), 3u);
    ASSERT_EQ(shot.size(), 3u);
    EXPECT_NEAR(Number(parked, 0), 20.0f, 3.0f);
    EXPECT_NEAR(Number(parked, 2), -73.0f, 3.0f);
    // The rounds push the car (a car has no health: a hit is a push on its bodies).
    float moved = 0.0f;
    for (size_t axis = 0; axis < 3; ++axis)
        moved += (Number(shot, axis) - Number(parked, axis)) * (Number(shot, axis) - Number(parked, axis));
    EXPECT_GT(std::sqrt(moved), 0.02f) << "the player's rounds did not push the car";
    EXPECT_LT(std::sqrt(moved), 2.0f) << "the car, held by its brakes, was thrown";
    EXPECT_GT(Number(shot, 2), Number(parked, 2)) << "the rounds did not push the car away from the player";

    // The frames: the car came into the view's lower right, where the floor was bare.
    const CScreenshot start = run.Screenshot(0), arrived = run.Screenshot(1);
    ASSERT_TRUE(start.Valid() && arrived.Valid()) << run.Log();
    const int w = start.Width(), h = start.Height();
    EXPECT_GT(corvane_test::MeanDifference(start, arrived, w * 3 / 5, h * 11 / 20, w * 3 / 4, h * 7 / 10), 10.0)
        << "the car did not show at its track's end";
    EXPECT_LT(corvane_test::MeanDifference(start, arrived, 0, 0, w / 10, h / 10), 1.0) << "the sky changed";
}

TEST(ProvingGround, TheCameraSeesThePlayerItsAlarmTurnsTheSentryGunOnItAndTheGunEmptiesItsRounds)
{
    // Frames of 1/20 s. 1: the first screenshot, both machines at rest. 3: the gun's muzzle before
    // it turns. 16: the state once the camera has seen the player (its alarm has the gun firing
    // while it turns toward the player). 44 to 71: the gun's muzzle and the camera's lens on the
    // player while the gun fires, where the player is, and the machines' own z axes (where their
    // heads rest). 76: the second screenshot, the gun's rounds spent, the gun still turned toward
    // the player as it starts back. 108: the muzzle back at rest. 120: the state with the gun
    // switched off. 136: the last screenshot, the gun at rest again, the camera still on the player.
    std::string input = "at 1 key 64 down\n+1 key 64 up\n";
    const std::vector<std::string> state = {"game.obj.player.health", "game.obj.security_camera.m_update_flag",
                                            "scene.obj.sentry.cfunc.IsFiring()", "game.obj.sentry.m_shot_cnt",
                                            "game.cfunc.GetTime(TRUE)"};
    const auto tip = [](const char* sight) {
        return std::vector<std::string>{Position(sight, 0), Position(sight, 2), Nose(sight, 0), Nose(sight, 2)};
    };
    input += "at 3 mouse 0 0\n" + Probe("REST", tip("sentry_sight"));
    input += "at 16 mouse 0 0\n" + Probe("ALARM", state);
    input += "at 44 mouse 0 0\n" + Probe("AIM", tip("sentry_sight")) + Probe("LENS", tip("camera_sight"));
    input += Probe("PLACES", {Position("player", 0), Position("player", 2), "scene.obj.sentry.cfunc.IsFiring()"});
    input += Probe("RESTING",
                   {Nose("sentry", 0), Nose("sentry", 2), Nose("security_camera", 0), Nose("security_camera", 2)});
    input += "at 76 key 64 down\n+1 key 64 up\n";
    input += "at 108 mouse 0 0\n" + Probe("BACK", tip("sentry_sight"));
    input += "at 120 mouse 0 0\n" + Probe("EMPTY", state) + Probe("AMMO", {"game.obj.sentry.m_ammo"});
    input += "at 136 key 64 down\n+1 key 64 up\n";
    const CCorvaneSession run(CORVANE_PROGRAM, CORVANE_DEMO_DIR,
                              {{"GAME_DIRECT_START", "DATA\\SCENES\\proving.scn_txt"}, {"GAME_FIXED_STEP", "0.05"},
                               {"GAME_RUN_FRAMES", "145"}},
                              input, 640, 480);
    ASSERT_EQ(run.ExitCode(), 0) << run.Log();
    EXPECT_TRUE(run.Errors().empty()) << "an Error paragraph: " << run.Errors().front();

    // The camera saw the player and raised its alarm: its head is driven (locked on the player)
    // and the gun, which nothing else starts, fires.
    const std::vector<std::string> alarm = Probed(run.Log(), "ALARM");
    ASSERT_EQ(alarm.size(), 5u) << "the level's machines are missing";
    EXPECT_EQ(alarm[1], "1") << "the camera's head is not on the player";
    EXPECT_EQ(alarm[2], "TRUE") << "the camera's alarm did not set the gun firing";
    EXPECT_GT(Number(alarm, 3), 0.0f) << "the gun fired no round";

    // The gun's rounds leave only within 26 degrees of its barrel, which rests 53 degrees off the
    // player: they hit the player once the gun has turned toward it, each taking 2.4 off its
    // health (the gunship's rounds take 1.5). Then its fifteen rounds are spent and it switches
    // itself off.
    const std::vector<std::string> empty = Probed(run.Log(), "EMPTY");
    ASSERT_EQ(empty.size(), 5u);
    const int hits = HitsOnThePlayerAfter(run.Log(), 2.0f, Number(alarm, 4));
    EXPECT_GE(hits, 5) << "the gun's rounds did not reach the player";
    EXPECT_LT(Number(empty, 0), Number(alarm, 0) - 2.0f * float(hits)) << "the gun's hits took no health off";
    EXPECT_EQ(empty[1], "1") << "the camera let the player go";
    EXPECT_EQ(empty[2], "FALSE") << "the gun still fires";
    EXPECT_EQ(empty[3], "15");
    EXPECT_EQ(Probed(run.Log(), "AMMO"), std::vector<std::string>{"0"});

    // The muzzle as drawn: its barrel rests along the gun's z axis, far off the player (53 degrees
    // from the gun's pivot, 70 from the muzzle), points at the player while the gun fires and is
    // back at rest once the gun is off. The camera's lens points at the player, far off its head's
    // rest.
    const std::vector<std::string> muzzle_rest = Probed(run.Log(), "REST"), aim = Probed(run.Log(), "AIM"),
                                   muzzle_back = Probed(run.Log(), "BACK"), lens = Probed(run.Log(), "LENS"),
                                   places = Probed(run.Log(), "PLACES");
    ASSERT_EQ(muzzle_rest.size(), 4u) << "the level has no sight on the gun's muzzle";
    ASSERT_EQ(aim.size(), 4u);
    ASSERT_EQ(muzzle_back.size(), 4u);
    ASSERT_EQ(lens.size(), 4u) << "the level has no sight on the camera's lens";
    ASSERT_EQ(places.size(), 3u);
    const std::vector<std::string> resting = Probed(run.Log(), "RESTING");
    ASSERT_EQ(resting.size(), 4u);
    const float gun_x = Number(resting, 0), gun_z = Number(resting, 1);
    const float player_x = Number(places, 0), player_z = Number(places, 1);
    EXPECT_LT(DegreesBetween(Number(muzzle_rest, 2), Number(muzzle_rest, 3), gun_x, gun_z), 3.0f)
        << "the gun did not start at rest";
    EXPECT_GT(DegreesOff(muzzle_rest, player_x, player_z), 45.0f) << "the gun rests on the player";
    EXPECT_EQ(places[2], "TRUE") << "the gun is not firing while it aims";
    EXPECT_LT(DegreesOff(aim, player_x, player_z), 10.0f) << "the gun's barrel did not turn onto the player";
    EXPECT_LT(DegreesBetween(Number(muzzle_back, 2), Number(muzzle_back, 3), gun_x, gun_z), 3.0f)
        << "the gun's barrel is not back at rest";
    EXPECT_LT(DegreesOff(lens, player_x, player_z), 10.0f) << "the camera's lens is not on the player";
    const std::vector<std::string> head_rest = {lens[0], lens[1], resting[2], resting[3]};
    EXPECT_GT(DegreesOff(head_rest, player_x, player_z), 30.0f) << "the camera's head rests on the player";

    const CScreenshot rest = run.Screenshot(0), turned = run.Screenshot(1), back = run.Screenshot(2);
    ASSERT_TRUE(rest.Valid() && turned.Valid() && back.Valid()) << run.Log();
    // The frames (640 x 480): the gun's body turned toward the player and back at rest again (its
    // barrel is left out: the parked car comes to stand behind it); the camera's head, side-on at
    // rest, faces the player; the turned frame is not the red of a hit (the sky's corner is as at
    // rest).
    const int gun[4] = {508, 285, 580, 330}, camera[4] = {432, 205, 490, 236};
    EXPECT_LT(corvane_test::MeanDifference(rest, turned, 0, 0, 64, 48), 1.0) << "the turned frame is tinted";
    EXPECT_GT(corvane_test::MeanDifference(rest, turned, gun[0], gun[1], gun[2], gun[3]), 8.0)
        << "the gun did not show turned";
    EXPECT_GT(corvane_test::MeanDifference(turned, back, gun[0], gun[1], gun[2], gun[3]), 8.0)
        << "the gun did not turn back";
    EXPECT_LT(corvane_test::MeanDifference(rest, back, gun[0], gun[1], gun[2], gun[3]), 4.0)
        << "the gun is not at rest again";
    EXPECT_GT(corvane_test::MeanDifference(rest, back, camera[0], camera[1], camera[2], camera[3]), 8.0)
        << "the camera's head did not turn";
}

TEST(ProvingGround, TheMainMenusThirdPointLoadsTheProvingGround)
{
    // As the play test starts the demo: the menu at frame 11, the cursor onto the third point
    // (the UI's y 444 to 500 of 768, 278 to 312 of the run's 480) and a click; the press-fire screen passed by a click at frame 50, then an F6
    // shows the level and the console reads its gunship and barrel.
    std::string input = "at 10 key 64 down\nat 11 key 64 up\nat 21 cursor 320 295\nat 23 button 1000 down\n"
                        "at 24 button 1000 up\nat 50 button 1000 down\nat 51 button 1000 up\nat 55 key 64 down\n"
                        "at 56 key 64 up\n";
    input += Probe("MENU", {Position("gunship", 2), Position("barrel", 0)});
    const CCorvaneSession run(CORVANE_PROGRAM, CORVANE_DEMO_DIR,
                              {{"GAME_FIXED_STEP", "0.033333"}, {"GAME_RUN_FRAMES", "70"}}, input, 640, 480);
    ASSERT_EQ(run.ExitCode(), 0) << run.Log();
    EXPECT_TRUE(run.Errors().empty()) << "an Error paragraph: " << run.Errors().front();
    EXPECT_NE(run.Log().find("Scene \"proving.scn_txt\" loaded"), std::string::npos);
    const std::vector<std::string> menu = Probed(run.Log(), "MENU");
    ASSERT_EQ(menu.size(), 2u) << "the proving ground is not the level";
    EXPECT_GT(Number(menu, 0), 70.0f) << "the gunship";
    EXPECT_FLOAT_EQ(Number(menu, 1), -30.0f) << "the barrel";
    const CScreenshot shown_menu = run.Screenshot(0), level = run.Screenshot(1);
    ASSERT_TRUE(shown_menu.Valid() && level.Valid());
    EXPECT_GT(corvane_test::MeanDifference(shown_menu, level, 0, 0, level.Width(), level.Height()), 10.0)
        << "the level's frame is the menu's";
}

}  // namespace
