// Reads arbitrary bytes as the saved record of a game object of each class
// that writes its own (the first byte picks text or binarized form): the
// physics group. No crash; a read that fails leaves the class's own state as
// it was (the frozen flag), otherwise the target aborts.
#include "../core/quiet_kernel.h"
#include "support/game/minimal_game.h"
#include "support/scene/test_scene.h"

#include "core/server/engine_core.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "gameobjects/utility/group_objects.h"
#include "scene/object/group_obj.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

struct t_record_world {
    t_record_world() : game(&core), scene(&core)
    {
        core.PushGame(&game);
        group.reset(NewSceneObject<CGroupObj>(&scene));
        group->SetName("group");
        scene.Store(group.get());
        object = std::make_unique<CPhysGroup>(&game, group.get());
    }
    CEngineCore core;
    CMinimalGame game;
    scene_support::CTestScene scene;
    std::unique_ptr<CGroupObj> group;
    std::unique_ptr<CPhysGroup> object;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static t_record_world& world = *new t_record_world;
    if (size == 0)
        return 0;
    const int binary = data[0] & 1;
    CSourceMem source;
    source.SetData(data + 1, size - 1);
    CIStream stream;
    stream.OpenSource("record", &source, binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binary);
    CPhysGroup& group = *world.object;
    const int32_t frozen = group.GetFrozen();
    const bool read = group.ReadObject(&stream, nullptr);
    if (!read && group.GetFrozen() != frozen)
        std::abort();
    if (read)
        group.PostRead();
    return 0;
}
