// Reads arbitrary bytes as an entity data block, in the text and the
// binarized form, with the flags scene files (7) and saved states (15) use,
// into an entity of a fixed definition over a stand-in owner, while a
// stand-in game takes the pending events. Whatever was read must write back
// into a block that reads again and that SkipData passes over to its end; the
// bytes themselves must skip or fail without harm.
#include "core/entity/entity.h"
#include "quiet_kernel.h"
#include "support/core/entity_stand_ins.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace entity_stand_ins;

const char* const kBody = R"({
    events
    {
        { event_id "Fire" "" script_handler "OnFire" "" }
        { event_id "Count" "" ntuple_handler "counter.add" "" }
    }
    properties
    {
        { property_id "Mode" "" property_type "ENUM" "" property_ntuple "global.mode" "" property_default "1" ""
          property_enum_items 2 "" property_enum_0 "a" "1" property_enum_1 "b" "2" }
        { property_id "Label" "" property_type "STRING" "" property_ntuple "global.label" "" property_unique 1 "" }
        { property_id "Speed" "" property_type "FLOAT" "" property_ntuple "global.speed" "" }
        { property_id "On" "" property_type "BOOL" "" property_ntuple "global.on" "" property_unique 1 "" }
        { property_id "Odd" "" property_type "VECTOR" "" property_ntuple "global.odd" "" }
    }
})";

struct t_world {
    t_world() : def(ReadDef("fuzzed", kBody))
    {
        core.PushGame(&game);
        core.SetScene(&scene);
        owner.SetEntity(def.get());
        scene.Add(owner);
    }
    CEngineCore core;
    std::unique_ptr<CEntityDef> def;
    CStandInGame game;
    CStandInScene scene;
    CStandInSceneObject owner{"owner"};
};

// The stream is at its end.
bool AtEnd(CIStream* in)
{
    CToken token = in->NextToken();
    token.Clear();
    return token.kind == TK_EOF;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static t_world& world = *new t_world;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CEntity& entity = *world.owner.GetEntity();
    for (int binary : {0, 1}) {
        for (uint32_t flags : {7u, 15u}) {
            ReadBytes(bytes, binary, [&](CIStream* in) { return CEntity::SkipData(in, flags); });
            if (!ReadBytes(bytes, binary, [&](CIStream* in) { return entity.Read(in, flags); }))
                continue;
            // Pending events come due (firing targets no scene object answers).
            world.game.Advance(world.game.m_time + 1000.0f);
            const uint32_t write_flags = flags == 15 ? 11 : 7;
            const std::string written = WrittenBytes(binary, [&](COStream* out) {
                if (!entity.Write(out, write_flags))
                    std::abort();
            });
            if (!ReadBytes(written, binary, [&](CIStream* in) { return entity.Read(in, flags); }))
                std::abort();
            if (!ReadBytes(written, binary, [&](CIStream* in) { return CEntity::SkipData(in, flags) && AtEnd(in); }))
                std::abort();
        }
    }
    world.game.m_queue.Clear();
    EntityJournal().clear();
    return 0;
}
