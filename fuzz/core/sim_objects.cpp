// Reads arbitrary bytes as a saved simulation object, in the text and the
// binarized form, into an object whose scene object's entity holds a command
// list, then lets it run a few updates through a test executor. Whatever was
// read must write back into a form that reads again.
#include "core/simulation/sim_object.h"
#include "quiet_kernel.h"
#include "support/core/entity_stand_ins.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace entity_stand_ins;

// Every command goes on for as many steps as its first parameter says (1 without one).
class CCountingExecutor : public ICmdExecutor {
public:
    int Step(t_cmd_step& step) override
    {
        int32_t steps = 1;
        step.list->GetParamInt(step.index, 0, &steps);
        *m_wait = ++*step.state < steps;
        return *m_wait ? 0 : 1;
    }
    int32_t* m_wait = nullptr;
};

class CFuzzSimObject : public CSimObject {
public:
    CFuzzSimObject(CEngineCore* core, CBaseObject* scene_object, CBaseObject* game)
        : CSimObject(core, scene_object, game)
    {
    }
    ICmdExecutor* CreateCmdExecutor(const char* command, CCmdList*, int32_t, int32_t* state, int32_t* wait) override
    {
        if (!command || *command != 'w')
            return nullptr;
        *state = 0;
        m_executor.m_wait = wait;
        return &m_executor;
    }
    CCountingExecutor m_executor;
};

struct t_world {
    t_world() : def(ReadDef("walker", "{ }"))
    {
        core.PushGame(&game);
        core.SetScene(&scene);
        owner.SetEntity(def.get());
        CEntity::t_cmd_list* list = owner.GetEntity()->AddCmdList("Patrol");
        for (const char* params : {"2", "", "3"}) {
            list->m_commands.push_back(std::make_unique<t_cmd_record>());
            list->m_commands.back()->name = "walk";
            list->m_commands.back()->params = TextOrUnset(params);
        }
        list->m_commands.push_back(std::make_unique<t_cmd_record>());
        list->m_commands.back()->name = "jump";
    }
    CEngineCore core;
    std::unique_ptr<CEntityDef> def;
    CStandInGame game;
    CStandInScene scene;
    CStandInSceneObject owner{"owner"};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static t_world& world = *new t_world;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (int binary : {0, 1}) {
        CFuzzSimObject object(&world.core, &world.owner, &world.game);
        if (!ReadBytes(bytes, binary, [&](CIStream* in) { return object.ReadObject(in, nullptr) ? 1 : 0; }))
            continue;
        object.PostRead();
        for (int frame = 0; frame < 4; ++frame)
            object.Update(float(frame), 0.1f);
        const std::string written = WrittenBytes(binary, [&](COStream* out) {
            if (!object.WriteObject(out, nullptr))
                std::abort();
        });
        CFuzzSimObject again(&world.core, &world.owner, &world.game);
        if (!ReadBytes(written, binary, [&](CIStream* in) { return again.ReadObject(in, nullptr) ? 1 : 0; }))
            std::abort();
        again.PostRead();
    }
    return 0;
}
