// ase-export: writes the models of a scene as an ASCII scene export, so that
// level geometry goes back into a modelling tool.
//
//   ase-export <scene> <output file>
//
// Runs in the game's data folder (the one holding core.exec); elsewhere it
// writes nothing, not even the engine's log, and exits 1. The scene is a file
// under DATA\SCENES named as levels are ("demo.scn_txt"); the output is a
// path as the engine names files (either separator, folders in any letter
// case), written as text through a temporary file beside it that is renamed
// into place once complete. The engine starts as the game does but headless:
// offscreen video, no launcher or message box waiting, no sound device
// needed. Exits 0 when the file is written, 1 otherwise.
#include "core/server/engine_core.h"
#include "editor/export/scene_export.h"
#include "foundation/os/host_path.h"
#include "foundation/platform_services.h"
#include "game/base/game_base.h"
#include "game/startup/game_stub.h"
#include "platform/sdl/run_switches.h"
#include "platform/sdl/sdl_platform_services.h"
#include "platform/window/platform_window.h"
#include "scene/graph/scene.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The scene loaded through the game, exported into the output → true when the file is in place.
bool ExportScene(CEngineCore* core, const char* scene_name, const char* output)
{
    auto* game = dynamic_cast<CGameBase*>(core->GetGame());
    std::unique_ptr<CBaseObject> loaded(game ? game->LoadScene(scene_name) : nullptr);
    auto* scene = dynamic_cast<CScene*>(loaded.get());
    if (!scene) {
        std::fprintf(stderr, "ase-export: the scene \"%s\" does not load\n", scene_name);
        return false;
    }
    std::unique_ptr<CFactoryObject> made(core->CreateObject(kSceneExportASE));
    auto* exporter = dynamic_cast<CSceneExport*>(made.get());
    if (!exporter) {
        std::fprintf(stderr, "ase-export: no exporter \"%s\"\n", kSceneExportASE);
        return false;
    }
    // The stream opens the temporary file by its mapped name: the rename and the removal use the
    // same names, or a folder named in another case or with backslashes is not the one written.
    const std::string temporary = std::string(output) + ".tmp";
    std::unique_ptr<COStream> out = core->CreateTextOStream(temporary.c_str());
    if (!out) {
        std::fprintf(stderr, "ase-export: cannot create \"%s\"\n", temporary.c_str());
        return false;
    }
    const bool written = exporter->ExportScene(scene, out.get()) == 1 && out->Close() == 1;
    out.reset();
    const std::string host_temporary = HostPath(temporary.c_str());
    if (!written || std::rename(host_temporary.c_str(), HostPath(output).c_str()) != 0) {
        std::fprintf(stderr, "ase-export: cannot write \"%s\"\n", output);
        std::remove(host_temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: ase-export <scene under DATA\\SCENES> <output file>\n", stderr);
        return 1;
    }
    // Outside a data folder the engine would not start, but it would leave its log there first.
    bool missing = false;
    HostPath("core.exec", &missing);
    if (missing) {
        std::fputs("ase-export: not a data folder (no core.exec here); nothing written\n", stderr);
        return 1;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("GAME_HEADLESS", "1", 1);
    setenv("ALSOFT_DRIVERS", "null", 0);
    if (InstallSdlPlatformServices() != 1) {
        std::fputs("ase-export: the platform layer does not start\n", stderr);
        return 1;
    }
    ApplyHeadlessAnswers(&GetHeadlessPlatformServices());
    CGameStub stub;
    bool exported = false;
    if (stub.Init(64, 64, 1, "", 0, nullptr) == 1)
        exported = ExportScene(stub.GetCore(), argv[1], argv[2]);
    else
        std::fputs("ase-export: the engine does not start\n", stderr);
    stub.Shutdown();
    return exported ? 0 : 1;
}
