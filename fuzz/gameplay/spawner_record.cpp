// Reads arbitrary bytes as a spawner's saved record (bit 0 of the first byte
// picks text or binarized form) and as the stand-alone list of clone names,
// then finishes the load in a small scene holding one of the names. No crash,
// and no saved count reserves room ahead of the names that really arrive.
#include "../core/quiet_kernel.h"
#include "support/render/files_core.h"
#include "support/scene/test_scene.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "gameplay/custom_game.h"
#include "gameplay/placed/custom_spawner.h"
#include "scene/object/helper_object.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// A scene object of the name stored in the scene (owned by the caller).
CSceneObject* PlaceSpawnerObject(scene_support::CTestScene& scene, const char* name)
{
    auto* object = NewSceneObject<CHelperObject>(&scene);
    object->SetName(name);
    return scene.Store(object);
}

// The game, the scene, the spawner and one clone, made once per process.
struct t_spawner_setting {
    CFilesCore core;
    CCustomGame game{&core};
    scene_support::CTestScene scene{&core};
    std::unique_ptr<CSceneObject> spawner_object{PlaceSpawnerObject(scene, "spawner")};
    std::unique_ptr<CSceneObject> clone_object{PlaceSpawnerObject(scene, "clone")};
    std::unique_ptr<CGameObject> clone{new CGameObject(&game, clone_object.get())};
    std::unique_ptr<CCustomSpawner> spawner{new CCustomSpawner(&game, spawner_object.get())};
    t_spawner_setting()
    {
        clone_object->BindGameObject(clone.get());
        spawner_object->BindGameObject(spawner.get());
    }
};

t_spawner_setting& SpawnerSetting()
{
    static t_spawner_setting& setting = *new t_spawner_setting;
    return setting;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    if (size == 0)
        return 0;
    t_spawner_setting& setting = SpawnerSetting();
    const int binary = data[0] & 1;
    CLexer* lexer = binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer;
    {
        CSourceMem source;
        source.SetData(data + 1, size - 1);
        CIStream stream;
        stream.OpenSource("spawner", &source, lexer, binary);
        if (setting.spawner->ReadObject(&stream, nullptr))
            setting.spawner->PostRead();
    }
    CSourceMem source;
    source.SetData(data + 1, size - 1);
    CIStream stream;
    stream.OpenSource("clones", &source, lexer, binary);
    CSpawnerClones list;
    list.Read(&stream);
    return 0;
}
