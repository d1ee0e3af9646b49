// Reads arbitrary bytes as a scene file into the scene that the core's "scene"
// constructor makes (whatever scene the program registers, with its lights;
// made once and kept, each fresh load sets it up anew and each form ends with
// it torn down), made the core's current scene with a minimal game on the
// game stack: in its own form (a binarized token stream when its first byte
// is a token kind, else text), first as a fresh load, then merged into what
// that load left, with parts 1, then as the scene's simulation state. A
// scene of the scene graph gets the tests' factory of plain helpers
// ("helper"). Prefab instances load through a prefab library whose every
// prefab is the placeholder. Whatever the bytes, the reads answer with
// their messages logged; nothing crashes, loops or waits for a message box.
// Seeds of the corpus link an object to itself, two objects to each other and
// an object to a node its parent cannot bind, so the refused links are reached.
#include "../core/fuzz_core.h"
#include "../core/fuzz_data_folder.h"
#include "../core/quiet_kernel.h"
#include "../foundation/token_form.h"
#include "fuzz_prefabs.h"
#include "kept_scene_object_table.h"
#include "support/game/minimal_game.h"
#include "support/scene/test_scene.h"

#include "core/core_imports.h"
#include "core/dde/dde_records.h"
#include "core/dde/dde_server.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/platform_services.h"
#include "foundation/rtti/link_lists.h"
#include "scene/object/helper_object.h"
#include "scene/prefab/prefab_mgr.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// A fuzz core in the data folder with a prefab library.
class CSceneFuzzCore : public CFuzzCore {
public:
    explicit CSceneFuzzCore(const std::string& root) : CFuzzCore(root)
    {
        m_root_dir = root;
        WriteFuzzPlaceholderPrefab(root);
    }
    CPrefabMgrIface* GetPrefabMgr() override { return &m_prefabs; }
    CPrefabMgr m_prefabs{this};
};

// The lights' parameter record, as the demo defines it.
const char* const kLightParams =
    "struct LightParams { INT32 type = 0; COLOR light_color = 4294967295; COLOR color2 = 4294967295;"
    " UINT32 reserved = 0; FLOAT intensity = 1.0; FLOAT radius = 100.0; FLOAT range_param = 0.0;"
    " FLOAT box_size_x = 1.0; FLOAT box_size_y = 1.0; FLOAT box_size_z = 1.0; };\n"
    "extend CSceneObject { }\nextend CLight { LightParams params; }\n";

// The core over a data folder with only the lights' data extension (its factories linked, as a
// running program's are), its record service and a minimal game on its game stack, with the
// handle table of scene objects kept, made once per process and kept to its end.
struct t_world {
    t_world()
        : core(FuzzDataFolder("corvane-scene-file", "DATA/DDE/scene.dde", kLightParams)),
          server(core.GetFileSystem()),
          service(server, core),
          game(&core)
    {
        if (GetCoreLinkList().Walk(&core) != 0)
            std::abort();
        if (!server.LoadDefinitions(kDDEDefinitionPattern) || server.GetErrorCount() || !server.Link())
            std::abort();
        SetDDERecordService(&service);
        core.PushGame(&game);
        KeepSceneObjectTable();
    }
    CSceneFuzzCore core;
    CDDE_Server server;
    CDDE_RecordService service;
    CMinimalGame game;
};

// The scene the inputs read into, made once from the core's constructor and kept: each fresh
// load tears down what the scene held and sets it up anew, as a new scene's construction does,
// and each form ends with the scene torn down, as its destruction did.
CBaseObject& Scene(CEngineCore& core)
{
    static CBaseObject& scene = *[&core] {
        CoreConstructor make = FindCoreConstructor("scene");
        CBaseObject* made = make ? make(&core, nullptr) : nullptr;
        if (!QueryCoreIface<CGameSceneIface>(made))
            std::abort();
        return made;
    }();
    return scene;
}

// A scene graph's scene gets the helper factory.
void AddHelperFactory(CBaseObject& scene)
{
    if (auto* graph = dynamic_cast<CScene*>(&scene)) {
        auto helpers = std::make_unique<CSceneClassFactory<CHelperObject>>("helper");
        if (graph->RegisterSceneFactory(helpers.get()))
            helpers.release();
    }
}

// A token stream over the bytes in the form.
struct t_stream {
    t_stream(const uint8_t* data, size_t size, int binary)
    {
        source.SetData(data, size);
        stream.OpenSource("fuzzed.scn", &source, nullptr, binary);
    }
    CSourceMem source;
    CIStream stream;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static t_world& world = *new t_world;
    CBaseObject& scene = Scene(world.core);
    CGameSceneIface* reader = QueryCoreIface<CGameSceneIface>(&scene);
    const int binary = FuzzInputIsBinarized(data, size);
    AddHelperFactory(scene);
    world.core.SetScene(&scene);
    // A fresh load, then the same file merged into what it left.
    for (int merge : {0, 1}) {
        t_stream in(data, size, binary);
        reader->Read(&in.stream, 1, merge);
    }
    t_stream state(data, size, binary);
    reader->InitSimulationState(&state.stream);
    if (auto* graph = dynamic_cast<CScene*>(&scene))
        graph->Destroy();
    world.core.SetScene(nullptr);
    GetHeadlessPlatformServices().m_shown.clear();
    return 0;
}
