// The play test: corvane plays the committed input scripts headless on the
// fixed step of 1/30 s, each run in a temporary copy of the staged demo folder
// (with its texture cache), in a 640 x 480 window and with a user folder of its
// own, as a player does from the main menu. Each run ends in order with 0 and a log without an error
// paragraph or assertion line. The scripts' frames and the screenshots (F6) they take are listed
// in the scripts' comments; each step is checked in the screenshot's pixels and
// in the game's own log: the rules game's "Game flow: request <n>" lines (the
// requests it carries out), the UI's hook markers, the scene's load, the
// saves, the dead camera's status lines.
//
// data/play_test.input: the main menu, "Start" (the intro level behind its
// press-fire screen), the click into the intro, Escape (the intro skipped: the
// demo level behind its press-fire screen), the click into play, the view behind the player turning
// with the mouse, the player walking, aiming and shooting the guard dead, the mission complete, the epilog and the credits on
// black, the main menu again and its "Quit"; played twice, the same steps at
// the same game times.
// data/play_test_death.input: into play, then the level's hazard (typed into
// the console) takes the player's health in two blows; the dead camera's
// colour covers the level, and the mission's exit returns to the main menu.
// data/play_test_save.input: into play, the guard disarmed from the console, F5 (a quick save), F9 (its load,
// behind its own press-fire screen), play on from the saved game time, Escape
// (the in-level menu over the paused level), "Quit mission" and the main menu.
// data/play_test_quick_save.input, then data/play_test_damaged_save.input in
// the same user folder: a quick save, cut to half between the runs; its F9
// brings the main menu back with one Error naming it, and the next mission
// plays with its sounds and music.
#include "corvane_session.h"
#include "hud_frame.h"
#include "screenshot.h"
#include "view_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The window the sessions play in: the shipped 1024 x 768's proportions at less than half its
// pixels. The menus, the HUD and the texts lay out in 1024 x 768 units scaled to the window, and the
// scripts' cursor places and mouse moves are scaled with it (ScaledInput).
constexpr int kWidth = 640, kHeight = 480;

// The switches of a session: the fixed step of 1/30 s, a bound on its frames, and the user folder
// when one is given.
std::vector<std::pair<std::string, std::string>> SessionSwitches(const fs::path& user)
{
    std::vector<std::pair<std::string, std::string>> switches = {{"GAME_FIXED_STEP", "0.033333"},
                                                                 {"GAME_MAX_FRAMES", "3000"}};
    if (!user.empty())
        switches.emplace_back("XDG_DATA_HOME", user.string());
    return switches;
}

// One run of an input script (a file of data/) in a folder of its own (removed with the run).
struct CSession {
    corvane_test::CCorvaneSession run;
    fs::path work;
    int exit_code = -1;
    std::string log;

    // The user folder is the session's own, or the one given (which outlives the session).
    explicit CSession(const char* script, const fs::path& user = {})
        : run(CORVANE_PROGRAM, CORVANE_DEMO_DIR, SessionSwitches(user),
              corvane_test::ScaledInput(ReadFile(fs::path(CORVANE_PLAY_SCRIPTS) / script), kWidth, kHeight), kWidth,
              kHeight),
          work(run.Folder()), exit_code(run.ExitCode()), log(run.Log())
    {
    }

    // The log's paragraphs as plain text, each with its colour ("FFFF0000 text").
    std::vector<std::string> Paragraphs() const
    {
        std::vector<std::string> lines;
        const std::regex paragraph("color=\"#([0-9A-F]{8})\"[^>]*>([^<]*)");
        for (auto it = std::sregex_iterator(log.begin(), log.end(), paragraph); it != std::sregex_iterator(); ++it)
            lines.push_back((*it)[1].str() + " " + (*it)[2].str());
        return lines;
    }
    // The error paragraphs' texts.
    std::vector<std::string> Errors() const
    {
        std::vector<std::string> errors;
        for (const std::string& line : Paragraphs())
            if (line.compare(0, 8, "FFFF0000") == 0)
                errors.push_back(line);
        return errors;
    }
    // The lines the session's steps leave, in order, without the log's time stamps and with the
    // run's own folder (in either separator) as "<work>": the UI's markers (with their game
    // times), the rules game's requests, the level load, the screenshots, the saves and loads,
    // the test run's last lines.
    std::vector<std::string> Markers() const
    {
        std::vector<std::string> markers;
        const std::regex stamp("^[0-9A-F]{8} [0-9.]+ sec : ");
        for (std::string line : Paragraphs()) {
            line = std::regex_replace(line, stamp, "");
            bool wanted = false;
            for (const char* kind : {"ui: C_", "Game flow: ", "Game saved", "Save \"", "Screenshot", "Scene \"",
                                     "Test run: "})
                wanted |= line.find(kind) != std::string::npos;
            if (!wanted)
                continue;
            std::string engine_work = work.string();
            std::replace(engine_work.begin(), engine_work.end(), '/', '\\');
            for (const std::string& folder : {work.string(), engine_work})
                for (size_t at; (at = line.find(folder)) != std::string::npos;)
                    line.replace(at, folder.size(), "<work>");
            // The load's own duration is real time, and so is the name of a save.
            line = std::regex_replace(line, std::regex(" loaded in .*"), " loaded in");
            line = std::regex_replace(line, std::regex("save_[0-9_]+\\.save"), "save_<time>.save");
            markers.push_back(line);
        }
        return markers;
    }
    // How many of the expected patterns the markers match in order (all of them when the steps
    // came in order), with the markers for the message.
    ::testing::AssertionResult InOrder(const std::vector<std::string>& expected) const
    {
        const std::vector<std::string> markers = Markers();
        size_t at = 0;
        for (const std::string& marker : markers)
            if (at < expected.size() && std::regex_match(marker, std::regex(expected[at])))
                ++at;
        if (at == expected.size())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "found " << at << " of the steps in order; the next one: "
                                             << expected[at] << "\n"
                                             << ::testing::PrintToString(markers);
    }
    // The game time of the first marker that matches the pattern with one number in parentheses
    // (-1 without one).
    double TimeOf(const std::string& pattern) const
    {
        const std::regex found(pattern);
        std::smatch match;
        for (const std::string& marker : Markers())
            if (std::regex_match(marker, match, found) && match.size() > 1)
                return std::stod(match[1].str());
        return -1.0;
    }
    corvane_test::CScreenshot Shot(int index) const { return run.Screenshot(index); }
};

// The credits' first line's top in screenshot 6 of the first session, 4 s into the scroll (768 -
// 40 x 4, in the UI's units).
constexpr int kCreditsFirstLineTop = 608;

// The lines a run logs as the rules game carries out request n (a pattern of Markers()).
std::string Request(int request) { return "Game flow: request " + std::to_string(request) + " .*"; }

bool Near(uint32_t a, uint32_t b, int tolerance = 8)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// A box of the UI's 1024 x 768 units (x0, y0 inclusive, x1, y1 exclusive) as the shot's pixels.
struct t_box {
    int x0, y0, x1, y1;
    int Area() const { return (x1 - x0) * (y1 - y0); }
};
t_box InShot(const corvane_test::CScreenshot& shot, int x0, int y0, int x1, int y1)
{
    const int w = shot.Width(), h = shot.Height();
    return {x0 * w / 1024, y0 * h / 768, x1 * w / 1024, y1 * h / 768};
}

// The pixel at the point of the UI's units.
uint32_t PixelAt(const corvane_test::CScreenshot& shot, int x, int y)
{
    return shot.Pixel(x * shot.Width() / 1024, y * shot.Height() / 768);
}

// A count of pixels in a frame of the UI's 1024 x 768 units as the count in the shot (in proportion
// to its area).
int UiPixels(const corvane_test::CScreenshot& shot, int count)
{
    return int(std::lround(double(count) * shot.Width() * shot.Height() / (1024.0 * 768.0)));
}

// The number of pixels of the box near the colour.
int CountNear(const corvane_test::CScreenshot& image, const t_box& box, uint32_t colour, int tolerance)
{
    int count = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
            count += Near(image.Pixel(x, y), colour, tolerance);
    return count;
}

// The same for a box of the UI's units.
int CountNear(const corvane_test::CScreenshot& image, int x0, int y0, int x1, int y1, uint32_t colour, int tolerance)
{
    return CountNear(image, InShot(image, x0, y0, x1, y1), colour, tolerance);
}

// The main menu as a screenshot shows it: the generated background up to all four corners of the
// window and each caption's colour in its point (probed, not compared with a stored image), at the
// UI's units scaled to the window.
void ExpectMainMenu(const corvane_test::CScreenshot& shot, const char* which)
{
    ASSERT_TRUE(shot.Valid()) << which;
    ASSERT_EQ(shot.Width(), kWidth) << which;
    ASSERT_EQ(shot.Height(), kHeight) << which;
    // The background's frame (a sixteenth of the picture) in each corner, its flat inside just
    // within the frame at each corner and above the menu.
    for (const auto& [x, y] : {std::pair{1, 1}, std::pair{1022, 1}, std::pair{1, 766}, std::pair{1022, 766}})
        EXPECT_TRUE(Near(PixelAt(shot, x, y), 0xD6A24A)) << which << " " << x << "," << y << ": " << std::hex
                                                          << PixelAt(shot, x, y);
    for (const auto& [x, y] : {std::pair{96, 72}, std::pair{927, 72}, std::pair{96, 695}, std::pair{927, 695},
                               std::pair{512, 200}})
        EXPECT_TRUE(Near(PixelAt(shot, x, y), 0x31456B)) << which << " " << x << "," << y << ": " << std::hex
                                                          << PixelAt(shot, x, y);
    // The menu's points (320 x 56 from (352, 284), 24 apart); their captions are drawn smoothed.
    EXPECT_GE(CountNear(shot, 352, 284, 672, 340, 0xF0D080, 32), UiPixels(shot, 20))
        << which << ": the caption of \"Start\"";
    EXPECT_GE(CountNear(shot, 352, 364, 672, 420, 0x80E0F0, 32), UiPixels(shot, 20))
        << which << ": the caption of \"Quit\"";
}

// A frame of the level: neither of one colour nor washed out to white nor black.
void ExpectLevel(const corvane_test::CScreenshot& shot, const char* which)
{
    ASSERT_TRUE(shot.Valid()) << which;
    const corvane_test::CScreenshot::t_stats stats = shot.Stats();
    EXPECT_GE(stats.colours, 2) << which;
    EXPECT_LE(stats.top_share, 0.95) << which;
    EXPECT_GE(stats.mean_level, 12.0) << which;
    EXPECT_LE(stats.mean_level, 243.0) << which;
}

// The press-fire screen: its line in the loading screen's text colour, centred at y 685.
void ExpectPressFire(const corvane_test::CScreenshot& shot, const char* which)
{
    ASSERT_TRUE(shot.Valid()) << which;
    EXPECT_GE(CountNear(shot, 312, 680, 712, 710, 0xBEBDB2, 8), UiPixels(shot, 20)) << which << ": the press-fire line";
}

// The error paragraphs the intro level's load leaves, once a load: a cinematic level holds no
// waypoints and no sound obstructions.
const char* const kIntroLoadErrors[] = {" sec : No AI-waypoints present", " sec : WARNING: no sound obstructions exists !"};

// No error paragraph but the intro's, no assertion line, and the run's own end: exit 0 and the core's shutdown.
void ExpectCleanRun(const CSession& run)
{
    ASSERT_EQ(run.exit_code, 0) << run.log;
    const std::vector<std::string> markers = run.Markers();
    const auto intro_loads = std::count_if(markers.begin(), markers.end(), [](const std::string& marker) {
        return marker.rfind("Scene \"intro.scn_txt\" loaded in", 0) == 0;
    });
    std::vector<std::string> errors;
    int intro_errors[2] = {0, 0};
    for (const std::string& error : run.Errors()) {
        bool intro = false;
        for (int i = 0; i < 2; ++i) {
            const std::string text = kIntroLoadErrors[i];
            if (error.size() >= text.size() && error.compare(error.size() - text.size(), text.size(), text) == 0) {
                ++intro_errors[i];
                intro = true;
            }
        }
        if (!intro)
            errors.push_back(error);
    }
    EXPECT_EQ(errors, std::vector<std::string>{});
    for (int count : intro_errors)
        EXPECT_LE(count, intro_loads) << "the level's own load";
    EXPECT_EQ(corvane_test::AssertionLines(run.log), std::vector<std::string>{});
    EXPECT_NE(run.log.find("Shutting down"), std::string::npos);
}

TEST(PlayTest, TheMissionPlaysFromTheMenuThroughTheGuardsDeathToTheCreditsAndTheMenuTheSameWayTwice)
{
    CSession first("play_test.input");
    ExpectCleanRun(first);
    // Start loads the intro level, whose sequence Escape skips: its end loads the demo level behind
    // its press-fire screen (C_GameMenu 1), the click starts play (C_GameMenu 2), the guard's death completes the mission (request 3), the UI schedules the
    // epilog (7), whose end leaves the mission (1) with the credits to follow (6), and the credits
    // give way to the main menu, whose "Quit" ends the run.
    EXPECT_TRUE(first.InOrder({
        R"("ui: C_MainMenu at" .*)", R"(Screenshot "screenshot0\.bmp" saved.*)", Request(2),
        R"(Scene "intro\.scn_txt" loaded in)", "Game flow: play starts at game time 0.000",
        R"(Screenshot "screenshot1\.bmp" saved.*)", Request(2),
        R"(Scene "demo\.scn_txt" loaded in)", R"("ui: C_GameMenu at" [0-9.]+ 1)",
        R"(Screenshot "screenshot2\.bmp" saved.*)", "Game flow: play starts at game time 0.000",
        R"("ui: C_GameMenu at" [0-9.]+ 2)",
        R"(Screenshot "screenshot3\.bmp" saved.*)", R"(Screenshot "screenshot4\.bmp" saved.*)", Request(3),
        R"("ui: C_MissionComplete at" .*)", Request(7), R"("ui: C_RunEpilog at" .*)",
        R"(Screenshot "screenshot5\.bmp" saved.*)", R"("ui: C_StopEpilog at" .*)", Request(1),
        R"("ui: C_MainMenu at" .*)", Request(6), R"("ui: C_RunCredits at" .*)",
        R"(Screenshot "screenshot6\.bmp" saved.*)", R"(Screenshot "screenshot7\.bmp" saved.*)"}));

    ExpectMainMenu(first.Shot(0), "the main menu");
    // The intro 6 frames into its play: its cinematics camera's view of the floor and the pillar,
    // no press-fire screen. Escape 4 frames later skipped it: its end asked for the demo level at
    // the intro's game time of about 0.4 s, not at its 10 s, and opened no in-level menu.
    const corvane_test::CScreenshot intro = first.Shot(1);
    ExpectLevel(intro, "the intro");
    EXPECT_LT(CountNear(intro, 312, 680, 712, 710, 0xBEBDB2, 8), UiPixels(intro, 20))
        << "the intro under a press-fire screen";
    std::vector<double> loads;
    const std::regex load_request(R"(Game flow: request 2 \(load mission\) at game time ([0-9.]+))");
    std::smatch found;
    for (const std::string& marker : first.Markers())
        if (std::regex_match(marker, found, load_request))
            loads.push_back(std::stod(found[1].str()));
    ASSERT_EQ(loads.size(), 2u) << "the intro, then the demo level";
    EXPECT_GT(loads[1], 0.2) << "the demo level before the intro played";
    EXPECT_LT(loads[1], 1.0) << "the intro was not skipped";
    EXPECT_EQ(first.log.find("Game flow: the in-level menu"), std::string::npos) << "Escape opened the in-level menu";
    ExpectPressFire(first.Shot(2), "the press-fire screen");
    // The level 12 frames into play (frame 82 of the script), before the aim, with the HUD of a
    // player at full health: the health bar full, the pistol in the weapon panel.
    const corvane_test::CScreenshot level = first.Shot(3), turned = first.Shot(4);
    ExpectLevel(level, "the level");
    EXPECT_EQ(corvane_test::HudFrameFaults(level, 100.0f), std::vector<std::string>{}) << "the HUD";
    // The mouse turned the view behind the player: the distant scene (below the objective panel,
    // above the player) lies shifted sideways, better matched shifted than in place.
    ASSERT_TRUE(turned.Valid());
    const int w = level.Width(), h = level.Height();
    const corvane_test::t_shift shift = corvane_test::BestHorizontalShift(level, turned, h * 3 / 10, h / 2, w / 5);
    EXPECT_GE(std::abs(shift.shift), 8) << "the view did not turn with the mouse";
    EXPECT_LT(shift.error, 0.6 * shift.unshifted) << "the frames differ otherwise than by a turn";
    // W walked the player: its place along z (the script's "demo player at z" every half second),
    // which stands still without a walk, moved; the walk toward the guard runs mostly across z
    // (about 3 of its 10 units along it).
    std::vector<double> z;
    const std::regex place(R"("demo player at z" (-?[0-9.]+))");
    for (auto it = std::sregex_iterator(first.log.begin(), first.log.end(), place); it != std::sregex_iterator(); ++it)
        z.push_back(std::stod((*it)[1].str()));
    ASSERT_FALSE(z.empty()) << "the player's place is never logged";
    EXPECT_GT(*std::max_element(z.begin(), z.end()) - *std::min_element(z.begin(), z.end()), 2.0)
        << "the player did not walk";

    // The epilog: its first paragraph in the epilog's colour (0xFCD03F, at full strength at the
    // screenshot's moment) in the rows of its paragraph control (from y 330), the rest black.
    const corvane_test::CScreenshot epilog = first.Shot(5);
    ASSERT_TRUE(epilog.Valid());
    EXPECT_GE(CountNear(epilog, 112, 330, 912, 440, 0xFCD03F, 24), UiPixels(epilog, 200)) << "the epilog's text";
    const t_box above_epilog = InShot(epilog, 0, 0, 1024, 300);
    EXPECT_EQ(CountNear(epilog, above_epilog, 0x000000, 4), above_epilog.Area()) << "black above the epilog";

    // The credits: the scroll of the string table's lines in the credits' colour, the first line
    // (a heading) just below the middle at the screenshot's moment, black above it.
    const corvane_test::CScreenshot credits = first.Shot(6);
    ASSERT_TRUE(credits.Valid());
    EXPECT_GE(CountNear(credits, 0, kCreditsFirstLineTop, 1024, kCreditsFirstLineTop + 40, 0xFCD03F, 24),
              UiPixels(credits, 100))
        << "the credits' first line";
    const t_box above_credits = InShot(credits, 0, 0, 1024, kCreditsFirstLineTop - 8);
    EXPECT_EQ(CountNear(credits, above_credits, 0x000000, 4), above_credits.Area())
        << "black above the credits";

    ExpectMainMenu(first.Shot(7), "the main menu after the credits");

    // The second run logs the same steps at the same game times.
    CSession second("play_test.input");
    ASSERT_EQ(second.exit_code, 0) << second.log;
    EXPECT_EQ(second.Markers(), first.Markers());
}

TEST(PlayTest, ThePlayersDeathShowsTheDeadCameraAndReturnsToTheMenu)
{
    CSession run("play_test_death.input");
    ExpectCleanRun(run);
    // The dead camera runs from the player's death until the mission's exit: its status lines (the
    // pitch it sweeps) come between the start of play and the exit, none after it.
    EXPECT_TRUE(run.InOrder({"Game flow: play starts at game time 0.000", R"(Screenshot "screenshot0\.bmp" saved.*)",
                             R"(Screenshot "screenshot1\.bmp" saved.*)", Request(1), R"("ui: C_MainMenu at" .*)",
                             R"(Screenshot "screenshot2\.bmp" saved.*)"}));
    const size_t first_sweep = run.log.find("sec : pitch = ");
    const size_t exit = run.log.find("Game flow: request 1 ");
    ASSERT_NE(first_sweep, std::string::npos) << "the dead camera's sweep";
    ASSERT_NE(exit, std::string::npos);
    EXPECT_LT(first_sweep, exit);
    EXPECT_EQ(run.log.find("sec : pitch = ", exit), std::string::npos) << "the sweep ends with the mission";
    // The mission ends 3 s of game time after the death (the hazard's second blow at frame 103, play
    // from frame 70): at about 4.1 s.
    EXPECT_NEAR(run.TimeOf(R"(Game flow: request 1 \(exit mission\) at game time ([0-9.]+))"), 4.1, 0.1);

    // Half a second into the fade the level still shows through the dead camera's red (0xCF0000);
    // a second later the red covers the whole frame.
    const corvane_test::CScreenshot fading = run.Shot(0);
    ASSERT_TRUE(fading.Valid());
    EXPECT_GE(fading.Stats().colours, 50) << "the level under the colour";
    double mean[3];
    fading.MeanColour(0, 0, fading.Width(), fading.Height(), mean);
    EXPECT_GT(mean[0], 1.5 * mean[1]) << "red over the level: " << mean[0] << " " << mean[1] << " " << mean[2];
    EXPECT_GT(mean[0], 1.5 * mean[2]);
    const corvane_test::CScreenshot red = run.Shot(1);
    ASSERT_TRUE(red.Valid());
    EXPECT_GE(CountNear(red, 0, 0, 1024, 768, 0xCF0000, 8), red.Width() * red.Height() * 95 / 100)
        << "the dead camera's colour";
    ExpectMainMenu(run.Shot(2), "the main menu after the death");
}

TEST(PlayTest, AQuickSaveLoadsBackWithoutAnErrorAndTheInLevelMenuQuitsToTheMenu)
{
    CSession run("play_test_save.input");
    // No error paragraph: no duplicated node of the agents' grenade template after a load.
    ExpectCleanRun(run);
    EXPECT_TRUE(run.InOrder({R"(Scene "demo\.scn_txt" loaded in)", "Game flow: play starts .*", "Game saved to .*", Request(5),
                             R"(Save ".*" loaded at game time .*)", R"("ui: C_LoadFinished at" .*)",
                             R"(Screenshot "screenshot0\.bmp" saved.*)", "Game flow: play starts .*",
                             "Game saved to .*", Request(5), R"(Save ".*" loaded at game time .*)",
                             "Game flow: play starts .*", "Game flow: the in-level menu .*",
                             R"("ui: C_GameMenu at" [0-9.]+ 3)", R"(Screenshot "screenshot1\.bmp" saved.*)", Request(1),
                             R"("ui: C_MainMenu at" .*)",
                             R"(Screenshot "screenshot2\.bmp" saved.*)"}));
    // Each load restores the game time of its save, and play goes on from it on the fixed step: play
    // starts again at the save's time, the second save comes 31 frames of play after the first was
    // loaded, the menu 30 frames after the second (not from the frames the run has played since its
    // start).
    std::vector<double> saved, loaded;
    const std::regex save_line(R"(Game saved to ".*" at game time ([0-9.]+))");
    const std::regex load_line(R"(Save ".*" loaded at game time ([0-9.]+))");
    std::smatch match;
    for (const std::string& marker : run.Markers()) {
        if (std::regex_match(marker, match, save_line))
            saved.push_back(std::stod(match[1].str()));
        if (std::regex_match(marker, match, load_line))
            loaded.push_back(std::stod(match[1].str()));
    }
    ASSERT_EQ(saved.size(), 2u);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_NEAR(loaded[0], saved[0], 0.001);
    EXPECT_NEAR(loaded[1], saved[1], 0.001);
    EXPECT_NEAR(saved[1], saved[0] + 31.0 / 30.0, 0.01);
    std::vector<double> starts;
    const std::regex start_line(R"(Game flow: play starts at game time ([0-9.]+))");
    for (const std::string& marker : run.Markers())
        if (std::regex_match(marker, match, start_line))
            starts.push_back(std::stod(match[1].str()));
    // The intro's start, the level's, then one after each load.
    EXPECT_EQ(starts.size(), 4u);
    if (starts.size() == 4u) {
        EXPECT_NEAR(starts[2], saved[0], 0.001);
        EXPECT_NEAR(starts[3], saved[1], 0.001);
    }
    EXPECT_NEAR(run.TimeOf(R"(Game flow: the in-level menu at game time ([0-9.]+))"), saved[1] + 1.0 - 1.0 / 30.0,
                0.01);
    // Both loads bring the same prefab instances back (the level's own, the player's pistol and
    // machine pistol, the trooper's pistol and grenade; the guard's went with its emptied inventory): the level
    // saved after a load holds no weapon or grenade more than the first save. The intro before the
    // level holds none.
    std::vector<std::string> prefabs;
    const std::regex prefab_line(R"(([0-9]+) prefab\(s\) loaded in .*)");
    for (const std::string& line : run.Paragraphs()) {
        const std::string text = std::regex_replace(line, std::regex("^[0-9A-F]{8} [0-9.]+ sec : "), "");
        if (std::regex_match(text, match, prefab_line))
            prefabs.push_back(match[1].str());
    }
    EXPECT_EQ(prefabs, (std::vector<std::string>{"0", "1", "5", "5"})) << "the intro's, the level's, the loads'";

    ExpectPressFire(run.Shot(0), "the press-fire screen after the load");
    // The in-level menu: its dark panel (320 x 232 from (352, 268)) with the two points' captions,
    // and the paused level around it.
    const corvane_test::CScreenshot menu = run.Shot(1);
    ASSERT_TRUE(menu.Valid());
    for (const auto& [x, y] : {std::pair{356, 272}, std::pair{668, 496}, std::pair{360, 320}})
        EXPECT_TRUE(Near(PixelAt(menu, x, y), 0x252525, 12)) << x << "," << y << ": " << std::hex
                                                             << PixelAt(menu, x, y);
    EXPECT_GE(CountNear(menu, 352, 332, 672, 388, 0xF0D080, 32), UiPixels(menu, 20)) << "the caption of \"Resume\"";
    EXPECT_GE(CountNear(menu, 352, 412, 672, 468, 0x80E0F0, 32), UiPixels(menu, 20))
        << "the caption of \"Quit mission\"";
    double left[3];
    const t_box beside = InShot(menu, 0, 0, 300, 768);
    menu.MeanColour(beside.x0, beside.y0, beside.x1, beside.y1, left);
    EXPECT_GT(left[0] + left[1] + left[2], 3 * 40.0) << "the level beside the menu";
    ExpectMainMenu(run.Shot(2), "the main menu after the in-level menu's quit");
}

TEST(PlayTest, ADamagedQuickSaveReturnsToTheMenuWithOneErrorAndTheNextMissionPlaysWithItsAudio)
{
    char pattern[] = "/tmp/corvane-user-XXXXXX";
    const fs::path user = mkdtemp(pattern);
    {
        CSession saving("play_test_quick_save.input", user);
        ExpectCleanRun(saving);
        ASSERT_TRUE(saving.InOrder({"Game flow: play starts .*", "Game saved to .*"}));
    }
    // The one save of the user folder, cut to half.
    std::vector<fs::path> saves;
    for (const auto& entry : fs::recursive_directory_iterator(user))
        if (entry.path().extension() == ".save")
            saves.push_back(entry.path());
    ASSERT_EQ(saves.size(), 1u);
    const std::string whole = ReadFile(saves[0]);
    std::ofstream(saves[0], std::ios::binary | std::ios::trunc).write(whole.data(), std::streamsize(whole.size() / 2));

    CSession run("play_test_damaged_save.input", user);
    fs::remove_all(user);
    ASSERT_EQ(run.exit_code, 0) << run.log;
    // F9 in play reads the damaged save: no level is left of it, the main menu is back, and the
    // menu's "Start" plays the mission again, its audio playing as the run ends in play.
    EXPECT_TRUE(run.InOrder({"Game flow: play starts .*", Request(5), R"("ui: C_MainMenu at" .*)",
                             R"(Screenshot "screenshot0\.bmp" saved.*)", Request(2), R"(Scene "demo\.scn_txt" loaded in)",
                             "Game flow: play starts .*", "Test run: quits .*",
                             R"(Test run: player "player", game play running 1)",
                             "Test run: sounds muted 0, music muted 0"}));
    const std::vector<std::string> markers = run.Markers();
    EXPECT_TRUE(std::none_of(markers.begin(), markers.end(), [](const std::string& marker) {
        return marker.find(" loaded at game time ") != std::string::npos;
    })) << "the damaged save loaded";
    int naming = 0;
    const std::string name = saves[0].filename().string();
    for (const std::string& error : run.Errors())
        naming += error.find(name) != std::string::npos;
    EXPECT_EQ(naming, 1) << ::testing::PrintToString(run.Errors());
    ExpectMainMenu(run.Shot(0), "the main menu after the damaged save");
}

}  // namespace
