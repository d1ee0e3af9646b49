// Corvane: program entry. It runs the game's start-up (game/startup/
// corvane_main.h) on the data in its working folder and exits with its
// result: 0 after a normal run, -1 (the shell sees 255) when the start-up
// stops.
//
// The program reads no command line. It stays in its working folder when that
// holds core.exec, else it changes into the demo data the build stages beside
// the program (<program folder>/../demo). The core opens the log itself
// (PROFILES/<host>/log.htm in the working folder).
#include "game/startup/corvane_main.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// Changes into the staged demo data unless the working folder holds data of its own → true
// when the working folder is usable.
bool EnterDataFolder()
{
    std::error_code error;
    if (std::filesystem::exists("core.exec", error))
        return true;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return false;
    const std::filesystem::path demo = program.parent_path().parent_path() / "demo";
    return chdir(demo.c_str()) == 0;
}

} // namespace

int main()
{
    if (!EnterDataFolder()) {
        std::fprintf(stderr, "corvane: no core.exec here and no demo data beside the program\n");
        return -1;
    }
    return CorvaneMain();
}
