// Reads arbitrary bytes as a prefab file through a fresh prefab library into a
// stand-in scene that makes plain helpers, groups and object hierarchies: the
// bytes as they are (their form found from the first byte), then after an
// INTEGER 15 in that same form (text, or binarized when the first byte is a
// token kind: a header of the other form only meets that lexer's handling of
// stray bytes), each without and with the fallback
// to the placeholder prefab, each twice (the second request clones the
// master). Whatever the bytes, the loads answer with their messages logged;
// nothing crashes.
#include "../core/fuzz_core.h"
#include "../core/fuzz_data_folder.h"
#include "../core/quiet_kernel.h"
#include "../foundation/token_form.h"
#include "fuzz_prefabs.h"
#include "kept_scene_object_table.h"
#include "support/game/minimal_game.h"
#include "support/scene/test_scene.h"

#include "core/dde/dde_records.h"
#include "core/dde/dde_server.h"
#include "foundation/platform_services.h"
#include "foundation/rtti/link_lists.h"
#include "scene/object/group_obj.h"
#include "scene/object/helper_object.h"
#include "scene/object/obj_hierarchy_helper.h"
#include "scene/prefab/prefab_mgr.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// A core whose working folder is the data folder.
class CPrefabFuzzCore : public CFuzzCore {
public:
    explicit CPrefabFuzzCore(const std::string& root) : CFuzzCore(root) { m_root_dir = root; }
};

// The core, its record service and a minimal game, with the handle table of scene objects kept,
// made once per process and kept to its end.
struct t_world {
    t_world()
        : folder(FuzzDataFolder("corvane-prefab-file", "DATA/PREFABS/SYSTEM/PREFAB_NOT_LOADED.DEF",
                                kFuzzPlaceholderPrefab)),
          core(folder),
          server(core.GetFileSystem()),
          service(server, core),
          game(&core)
    {
        if (GetCoreLinkList().Walk(&core) != 0 || !server.Link())
            std::abort();
        SetDDERecordService(&service);
        core.PushGame(&game);
        KeepSceneObjectTable();
    }
    std::string folder;
    CPrefabFuzzCore core;
    CDDE_Server server;
    CDDE_RecordService service;
    CMinimalGame game;
};

template <typename TObject>
void AddFactory(CScene& scene, const char* name)
{
    scene.RegisterSceneFactory(new CSceneClassFactory<TObject>(name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static t_world& world = *new t_world;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string header = FuzzInputIsBinarized(data, size) ? std::string("\x01\x0F\x00\x00\x00", 5) : "15\n";
    const std::string forms[] = {bytes, header + bytes};
    scene_support::CTestScene scene(&world.core);
    AddFactory<CHelperObject>(scene, "helper");
    AddFactory<CGroupObj>(scene, CGroupObj::kFactoryName);
    AddFactory<CObjHierarchyHelper>(scene, CObjHierarchyHelper::kFactoryName);
    for (const std::string& form : forms) {
        WriteFuzzFile(world.folder, "DATA/PREFABS/fuzzed.def", form.data(), form.size());
        for (int fallback : {0, 1}) {
            CPrefabMgr prefabs(&world.core);
            for (int request = 0; request < 2; ++request)
                std::unique_ptr<CSceneObject>(prefabs.LoadObjectFromLib(&scene, "fuzzed", fallback));
            prefabs.ReleaseAll();
        }
    }
    GetHeadlessPlatformServices().m_shown.clear();
    return 0;
}
