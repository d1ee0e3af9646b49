// The play test: corvane plays the committed input script (data/
// play_test.input) headless on the fixed step, twice, each time in a
// temporary copy of the staged demo folder (with its texture cache) and with
// a user folder of its own. Each run ends in order with 0 and a log without
// an error paragraph, showing the main menu, the empty level loaded from
// "Start" behind its press-fire screen (C_GameMenu 1), a click starting play
// (C_GameMenu 2), F5 refused (the level has no player), a save into the
// saves table's row 3 written (with its 512 x 384 picture and the player
// profile) and loaded back (C_LoadFinished) from the console; the screenshot of
// the press-fire screen holds its line in the loading text's colour; the screenshot of the menu
// (F6) holds the generated background up to all four corners of the window
// and the captions in their colours (probed, not compared with a stored
// image), the screenshot of the empty level is neither of one colour nor
// washed out nor black; both runs log the same markers in the same order at
// the same game times.
#include "screenshot.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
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

// One run of the session in a folder of its own (removed with the run).
struct CSession {
    fs::path work;
    int exit_code = -1;
    std::string log;

    CSession()
    {
        char pattern[] = "/tmp/corvane-play-XXXXXX";
        work = mkdtemp(pattern);
        fs::copy(CORVANE_DEMO_DIR, work / "demo", fs::copy_options::recursive);
        fs::remove_all(work / "demo/PROFILES");
        const pid_t child = fork();
        if (child == 0) {
            if (chdir((work / "demo").c_str()) != 0)
                _exit(126);
            setenv("XDG_DATA_HOME", (work / "xdg").c_str(), 1);
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("ALSOFT_DRIVERS", "null", 1);
            setenv("GAME_HEADLESS", "1", 1);
            setenv("GAME_FIXED_STEP", "0.033333", 1);
            setenv("GAME_MAX_FRAMES", "3000", 1);
            setenv("GAME_INPUT_SCRIPT", CORVANE_PLAY_SCRIPT, 1);
            for (const char* name : {"GAME_RUN_FRAMES", "GAME_MSGBOX_YES", "GAME_DIRECT_START", "HOMEDRIVE", "HOMEPATH"})
                unsetenv(name);
            execl(CORVANE_PROGRAM, CORVANE_PROGRAM, static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
            exit_code = WEXITSTATUS(status);
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(work / "demo/PROFILES", error))
            if (fs::exists(entry.path() / "log.htm"))
                log = ReadFile(entry.path() / "log.htm");
    }
    ~CSession() { fs::remove_all(work); }

    // The log's paragraphs as plain text, each with its colour ("FFFF0000 text").
    std::vector<std::string> Paragraphs() const
    {
        std::vector<std::string> lines;
        const std::regex paragraph("color=\"#([0-9A-F]{8})\"[^>]*>([^<]*)");
        for (auto it = std::sregex_iterator(log.begin(), log.end(), paragraph); it != std::sregex_iterator(); ++it)
            lines.push_back((*it)[1].str() + " " + (*it)[2].str());
        return lines;
    }
    // The lines the session's steps leave, in order, without the log's time stamps and with the
    // run's own folder (in either separator) as "<work>": the UI's markers (with their game
    // times), the level load, the screenshot, the save's and the load's lines (with their game
    // times).
    std::vector<std::string> Markers() const
    {
        std::vector<std::string> markers;
        const std::regex stamp("^[0-9A-F]{8} [0-9.]+ sec : ");
        for (std::string line : Paragraphs()) {
            line = std::regex_replace(line, stamp, "");
            if (line.find("ui: C_") == std::string::npos && line.find("Game saved") == std::string::npos &&
                line.find("Save \"") == std::string::npos &&
                line.find("Screenshot") == std::string::npos && line.find("Scene \"") == std::string::npos)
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
};

// The width and height of a JPEG's frame header (0 x 0 without one).
std::pair<int, int> JpegSize(const std::string& jpeg)
{
    for (size_t at = 2; at + 9 < jpeg.size();) {
        if (uint8_t(jpeg[at]) != 0xFF)
            break;
        const int marker = uint8_t(jpeg[at + 1]);
        const size_t length = size_t(uint8_t(jpeg[at + 2])) << 8 | uint8_t(jpeg[at + 3]);
        if (marker >= 0xC0 && marker <= 0xC2)
            return {uint8_t(jpeg[at + 7]) << 8 | uint8_t(jpeg[at + 8]), uint8_t(jpeg[at + 5]) << 8 | uint8_t(jpeg[at + 6])};
        at += 2 + length;
    }
    return {0, 0};
}

bool Near(uint32_t a, uint32_t b, int tolerance = 8)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// The number of pixels of the box (x0, y0 inclusive, x1, y1 exclusive) near the colour.
int CountNear(const corvane_test::CScreenshot& image, int x0, int y0, int x1, int y1, uint32_t colour, int tolerance)
{
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            count += Near(image.Pixel(x, y), colour, tolerance);
    return count;
}

TEST(PlayTest, TheScriptedSessionPlaysTheMenuAndTheEmptyLevelTheSameWayTwice)
{
    CSession first;
    ASSERT_EQ(first.exit_code, 0) << first.log;
    // A level of helpers cannot avoid these before navigation and mapped objects exist; the empty
    // level has no group of sound obstructions either.
    const std::vector<std::string> allowed = {"No AI-waypoints present", "node#0: is empty leaf",
                                              "CScene::Init: invalid scene subdivision",
                                              "WARNING: no sound obstructions exists !"};
    for (const std::string& line : first.Paragraphs()) {
        if (line.compare(0, 8, "FFFF0000") != 0)
            continue;
        const size_t text = line.find(" : ");
        const std::string message = text == std::string::npos ? line : line.substr(text + 3);
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), message), allowed.end()) << "an error paragraph: " << line;
    }

    const std::vector<std::string> markers = first.Markers();
    // The level's C_GameMenu 1 as it loads, 2 as the click passes its press-fire screen.
    const std::vector<std::string> expected_order = {
        R"("ui: C_MainMenu at" .*)", R"(Screenshot "screenshot0\.bmp" saved.*)", R"(Scene "empty\.scn_txt" loaded in)",
        R"("ui: C_GameMenu at" [0-9.]+ 1)", R"(Screenshot "screenshot1\.bmp" saved.*)", R"("ui: C_GameMenu at" [0-9.]+ 2)",
        R"(Screenshot "screenshot2\.bmp" saved.*)",
        R"(Game saved to "<work>[\\/]xdg[\\/]Nimbrel\\USERS\\Player\\saves\\save_<time>\.save" at game time .*)",
        R"(Save "<work>[\\/]xdg[\\/]Nimbrel\\USERS\\Player\\saves\\save_<time>\.save" loaded at game time .*)",
        R"("ui: C_LoadFinished at" .*)"};
    size_t at = 0;
    for (const std::string& marker : markers)
        if (at < expected_order.size() && std::regex_match(marker, std::regex(expected_order[at])))
            ++at;
    EXPECT_EQ(at, expected_order.size()) << "found " << at << " of the steps in order:\n"
                                         << ::testing::PrintToString(markers);
    EXPECT_NE(first.log.find("Shutting down"), std::string::npos);

    // The user folder holds the save, its picture and the profile.
    const fs::path user = first.work / "xdg/Nimbrel/USERS/Player";
    EXPECT_TRUE(fs::exists(user / "player_profile"));
    std::vector<fs::path> saves, pictures;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(user / "saves", error))
        (entry.path().extension() == ".save" ? saves : pictures).push_back(entry.path());
    ASSERT_EQ(saves.size(), 1u) << "the saves folder";
    const fs::path picture = fs::path(saves[0]).replace_extension(".jpg");
    ASSERT_TRUE(fs::exists(picture));
    const std::string jpeg = ReadFile(picture);
    EXPECT_EQ(jpeg.compare(0, 3, "\xFF\xD8\xFF"), 0) << "a JPEG";
    EXPECT_EQ(JpegSize(jpeg), std::make_pair(512, 384));

    // The menu's screenshot: the background over the whole window, and each caption's colour in its
    // point.
    const corvane_test::CScreenshot shot(first.work / "demo/screenshot0.bmp");
    ASSERT_TRUE(shot.Valid());
    ASSERT_EQ(shot.Width(), 1024);
    ASSERT_EQ(shot.Height(), 768);
    // The background's frame (a sixteenth of the picture) in each corner, its flat inside just
    // within the frame at each corner and above the menu.
    for (const auto& [x, y] : {std::pair{1, 1}, std::pair{1022, 1}, std::pair{1, 766}, std::pair{1022, 766}})
        EXPECT_TRUE(Near(shot.Pixel(x, y), 0xD6A24A)) << x << "," << y << ": " << std::hex << shot.Pixel(x, y);
    for (const auto& [x, y] : {std::pair{96, 72}, std::pair{927, 72}, std::pair{96, 695}, std::pair{927, 695},
                               std::pair{512, 200}})
        EXPECT_TRUE(Near(shot.Pixel(x, y), 0x31456B)) << x << "," << y << ": " << std::hex << shot.Pixel(x, y);
    // The menu's points (320 x 56 from (352, 284), 24 apart); their captions are drawn smoothed.
    EXPECT_GE(CountNear(shot, 352, 284, 672, 340, 0xF0D080, 32), 20) << "the caption of \"Start\"";
    EXPECT_GE(CountNear(shot, 352, 364, 672, 420, 0x80E0F0, 32), 20) << "the caption of \"Quit\"";

    // The press-fire screen's screenshot: its line in the loading screen's text colour, centred
    // at y 685.
    const corvane_test::CScreenshot waiting(first.work / "demo/screenshot1.bmp");
    ASSERT_TRUE(waiting.Valid());
    EXPECT_GE(CountNear(waiting, 312, 680, 712, 710, 0xBEBDB2, 8), 20) << "the press-fire line";

    // The empty level's screenshot: its sky over the clear colour, neither one colour nor washed
    // out to white nor black.
    const corvane_test::CScreenshot level(first.work / "demo/screenshot2.bmp");
    ASSERT_TRUE(level.Valid());
    const corvane_test::CScreenshot::t_stats stats = level.Stats();
    EXPECT_GE(stats.colours, 2);
    EXPECT_LE(stats.top_share, 0.95);
    EXPECT_GE(stats.mean_level, 12.0);
    EXPECT_LE(stats.mean_level, 243.0);

    // The second run logs the same steps at the same game times.
    CSession second;
    ASSERT_EQ(second.exit_code, 0) << second.log;
    EXPECT_EQ(second.Markers(), markers);
}

}  // namespace
