#include "support/sound/core_folder.h"

#include "foundation/kernel/html_log.h"
#include "foundation/kernel/kernel.h"

#include <unistd.h>

#include <cstdlib>

namespace {

// OpenAL Soft's silent output driver unless the caller chose one: the programs never need a
// sound card (they mix on the loopback device), and none is needed to open the default device.
[[maybe_unused]] const int g_null_driver = setenv("ALSOFT_DRIVERS", "null", 0);

constexpr const char* kCoreIni = " \"Core\"\n {\n 0\n 2\n"
                                 "     \"Rendering subsystem\"\n     {\n     1\n"
                                 "     2 \"renderer backend\" \"renderer_hlsl\"\n     0\n     }\n"
                                 "     \"Soundsystem\"\n     {\n     1\n"
                                 "     2 \"soundsystem backend\" \"soundsys_null\"\n     0\n     }\n }\n";
constexpr const char* kCoreExec = "variables Core {\n string game_server_factory = \"game_server\";\n"
                                  " string game_client_factory = \"game_client\";\n int verbose = 0;\n}\n";

} // namespace

CCoreFolder::CCoreFolder()
{
    KernelStartup();
    char cwd[4096];
    m_old_cwd = getcwd(cwd, sizeof(cwd)) ? cwd : ".";
    if (const char* xdg = std::getenv("XDG_DATA_HOME"))
        m_old_xdg = xdg;
    setenv("XDG_DATA_HOME", (m_dir / "xdg").c_str(), 1);
    if (chdir(m_dir.Path().c_str()) != 0)
        std::abort();  // never run in the caller's folder
    Write("core.ini", kCoreIni);
    Write("core.exec", kCoreExec);
    WriteOpenALConfig("");
}

CCoreFolder::~CCoreFolder()
{
    m_engine.reset();
    OpenHtmlLog(nullptr);
    if (chdir(m_old_cwd.c_str()) != 0)
        std::abort();
    if (m_old_xdg)
        setenv("XDG_DATA_HOME", m_old_xdg->c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    KernelShutdown();
}

void CCoreFolder::WriteOpenALConfig(const std::string& declarations)
{
    Write("DATA/SCRIPTS/CONFIG/OPENAL/openal_soundsys.script",
          "variables OpenAL {\n" + declarations + "\n}\nOnCreate {\n}\n");
}

int CCoreFolder::Start()
{
    m_engine = std::make_unique<CEngineCore>();
    return m_engine->Init(0, 0, nullptr, nullptr);
}
