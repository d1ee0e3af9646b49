/*
 * Runs a game program once in a throwaway copy of its demo folder and keeps its exit code and log
 * for tests to examine. The constructor does all of this and returns only when the program has
 * ended; the destructor deletes the copy, so screenshots must be loaded while the session lives.
 * Errors and AssertionLines pick paragraphs out of the HTML log, and ScaledInput fits an input
 * script to another screen size before it is passed in.
 */
#include "corvane_session.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <tuple>

namespace corvane_test {
namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

CCorvaneSession::CCorvaneSession(const char* program, const char* demo_dir,
                                 const std::vector<std::pair<std::string, std::string>>& switches,
                                 const std::string& input, int width, int height)
{
    // mkdtemp replaces the X's in place, so this must be a writable array. If it fails, m_work
    // stays empty and the program isn't run.
    char pattern[] = "/tmp/corvane-session-XXXXXX";
    if (!mkdtemp(pattern))
        return;
    m_work = pattern;
    std::error_code error;
    fs::copy(demo_dir, m_work / "demo", fs::copy_options::recursive, error);
    // Profiles that came with the demo would bring old logs, which could be taken for this run's.
    fs::remove_all(m_work / "demo/PROFILES", error);
    if (width > 0 && height > 0) {
        std::string ini = ReadWhole(m_work / "demo/core.ini");
        for (const auto& [name, from, to] : {std::tuple{"\"xres\" ", 1024, width}, std::tuple{"\"yres\" ", 768, height}}) {
            // Only the exact shipped text, such as "xres" 1024 with the key in quotes, is
            // replaced; an ini with other values stays as it is.
            const std::string shipped = name + std::to_string(from);
            if (const size_t at = ini.find(shipped); at != std::string::npos)
                ini.replace(at, shipped.size(), name + std::to_string(to));
        }
        std::ofstream(m_work / "demo/core.ini", std::ios::binary) << ini;
    }
    const fs::path script = m_work / "session.input";
    // The temporary stream closes at the end of the statement, so the script is complete before
    // the child starts.
    std::ofstream(script) << input;
    const pid_t child = fork();
    if (child == 0) {
        if (chdir((m_work / "demo").c_str()) != 0)
            _exit(126);
        for (const char* name : {"GAME_RUN_FRAMES", "GAME_MAX_FRAMES", "GAME_MSGBOX_YES", "GAME_DIRECT_START",
                                 "GAME_FIXED_STEP", "HOMEDRIVE", "HOMEPATH"})
            unsetenv(name);
        setenv("XDG_DATA_HOME", (m_work / "xdg").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        setenv("GAME_HEADLESS", "1", 1);
        setenv("GAME_INPUT_SCRIPT", script.c_str(), 1);
        // Set last, so a test's switches win over the defaults above.
        for (const auto& [name, value] : switches)
            setenv(name.c_str(), value.c_str(), 1);
        execl(program, program, static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit keeps the child from running the parent's exit
        // handlers.
        _exit(127);
    }
    int status = 0;
    // A child ended by a signal has no exit code, so m_exit_code keeps its initial value.
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        m_exit_code = WEXITSTATUS(status);
    for (const auto& entry : fs::directory_iterator(m_work / "demo/PROFILES", error))
        if (fs::exists(entry.path() / "log.htm"))
            m_log = ReadWhole(entry.path() / "log.htm");
}

CCorvaneSession::~CCorvaneSession()
{
    std::error_code error;
    if (!m_work.empty())
        fs::remove_all(m_work, error);
}

std::vector<std::string> CCorvaneSession::Errors() const
{
    std::vector<std::string> errors;
    const std::regex red("color=\"#FFFF0000\"[^>]*>([^<]*)");
    for (auto it = std::sregex_iterator(m_log.begin(), m_log.end(), red); it != std::sregex_iterator(); ++it)
        errors.push_back((*it)[1].str());
    return errors;
}

std::vector<std::string> AssertionLines(const std::string& log)
{
    std::vector<std::string> lines;
    const std::regex paragraph("color=\"#[0-9A-F]{8}\"[^>]*>([^<]*)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), paragraph); it != std::sregex_iterator(); ++it)
        if ((*it)[1].str().find("ASSERT") != std::string::npos)
            lines.push_back((*it)[1].str());
    return lines;
}

std::string ScaledInput(const std::string& script, int width, int height)
{
    // Matches timed "cursor" and "mouse" lines. At 640 by 480, "at 10 cursor 512 384" becomes "at
    // 10 cursor 320 240"; other lines pass through unchanged.
    const std::regex motion(R"(^(\s*(?:at\s+[0-9]+|\+[0-9]+)\s+(?:cursor|mouse)\s+)(-?[0-9]+)\s+(-?[0-9]+)(.*)$)");
    std::istringstream lines(script);
    std::string scaled;
    std::smatch match;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, match, motion)) {
            const long x = std::lround(std::stod(match[2].str()) * width / 1024.0);
            const long y = std::lround(std::stod(match[3].str()) * height / 768.0);
            line = match[1].str() + std::to_string(x) + " " + std::to_string(y) + match[4].str();
        }
        scaled += line + "\n";
    }
    return scaled;
}

CScreenshot CCorvaneSession::Screenshot(int n) const
{
    return CScreenshot(m_work / "demo" / ("screenshot" + std::to_string(n) + ".bmp"));
}

}  // namespace corvane_test
