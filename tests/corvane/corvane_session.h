// One headless run of corvane as a check plays it: a temporary copy of the
// staged demo folder (without its PROFILES), a user folder of its own inside
// it, offscreen video, OpenAL Soft's silent driver, GAME_HEADLESS, the
// switches given (every other test switch unset), the input script written
// into the run's folder and, when given, another screen size in the copy's
// core.ini. The run waits for the program; its exit
// code, its log and its screenshots are read from the folder, which goes
// with the session.
#pragma once

#include "screenshot.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace corvane_test {

// The paragraphs of a log (log.htm) that report a broken assertion ("ASSERT" in their text, as the
// engine's and the physics' assertion reports have it), whatever their colour: a run of the game
// that passes its checks has none.
std::vector<std::string> AssertionLines(const std::string& log);

// An input script written for the shipped 1024 x 768 window, for a window of width x height: its
// cursor places and mouse moves scaled (the game reads both relative to the window's size, so the
// run clicks the same menu points and turns the view as far), every other line as it stands.
std::string ScaledInput(const std::string& script, int width, int height);

class CCorvaneSession {
public:
    // Runs program in a copy of demo_dir with the switches (name, value), the input script's text and
    // the screen size (0 x 0: the shipped 1024 x 768).
    CCorvaneSession(const char* program, const char* demo_dir,
                    const std::vector<std::pair<std::string, std::string>>& switches, const std::string& input,
                    int width = 0, int height = 0);
    ~CCorvaneSession();
    CCorvaneSession(const CCorvaneSession&) = delete;
    CCorvaneSession& operator=(const CCorvaneSession&) = delete;

    // The run's temporary folder (the demo's copy is its "demo").
    const std::filesystem::path& Folder() const { return m_work; }
    int ExitCode() const { return m_exit_code; }
    const std::string& Log() const { return m_log; }
    // The log's Error (red) paragraphs' texts.
    std::vector<std::string> Errors() const;
    // The log's assertion lines (AssertionLines).
    std::vector<std::string> Assertions() const { return AssertionLines(m_log); }
    // screenshot<n>.bmp of the run's working folder.
    CScreenshot Screenshot(int n) const;

private:
    std::filesystem::path m_work;
    int m_exit_code = -1;
    std::string m_log;
};

}  // namespace corvane_test
