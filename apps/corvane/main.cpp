// Corvane: program entry. It starts the kernel and the engine core on the
// data in its working folder, stops them again and exits: 0 when the core
// started, 1 (with one line on standard error) when it did not.
//
// The program reads no command line. It stays in its working folder when that
// holds core.exec, else it changes into the demo data the build stages beside
// the program (<program folder>/../demo). The core opens the log itself
// (PROFILES/<host>/log.htm in the working folder).
#include "core/server/engine_core.h"
#include "foundation/kernel/html_log.h"
#include "foundation/kernel/kernel.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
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
        return 1;
    }
    KernelStartup();
    int result = 0;
    {
        auto core = std::make_unique<CEngineCore>();
        if (!core->Init(0, 0, nullptr, nullptr)) {
            std::fprintf(stderr, "corvane: the engine core did not start; see %s\n", GetHtmlLogPath());
            result = 1;
        }
        core->Done();
    }
    OpenHtmlLog(nullptr);
    KernelShutdown();
    return result;
}
