// The physics engine component under the core: its factory "default_physics_engine", its answer
// to the core's interface query and the dump into the core's log.
#include "core/server/core_factory.h"
#include "core/server/engine_core.h"
#include "foundation/rtti/link_lists.h"
#include "physics/iface/phys_ctx.h"
#include "physics/iface/phys_sim.h"
#include "anim/anim_imports.h"
#include "physics/sim/phys_ai_materials.h"
#include "physics/sim/phys_anim_shapes.h"
#include "scene/scene_imports.h"

void* CPhysicsSim::QueryInterface(uint32_t crc, uint32_t code)
{
    if (void* answer = AnswerCoreIface<CPhysicsEngineIface>(this, crc, code))
        return answer;
    return CBaseObject::QueryInterface(crc, code);
}

void CPhysicsSim::Dump(CEngineCore* core)
{
    Dump(static_cast<CBaseObject*>(core));
}

CPhysSimCtx* CPhysicsSim::CreateSimCtx()
{
    if (!m_said_no_ctx) {
        m_said_no_ctx = true;
        Log("physics engine \"%s\" creates no simulation context", "default_physics_engine");
    }
    return nullptr;
}

namespace {

// The scene's simulation context: the scene asks only an engine the class registry calls a
// "CPhysicsSim".
CPhysSimCtx* CreateSceneSimCtx(CBaseObject* engine) { return static_cast<CPhysicsSim*>(engine)->CreateSimCtx(); }
// The context's object states in the scene's "scene_physsim" section.
int WriteSceneSimCtxStates(CPhysSimCtx* ctx, COStream* stream, CScene* scene) { return ctx->SaveObjectStates(stream, scene); }
int ReadSceneSimCtxStates(CPhysSimCtx* ctx, CIStream* stream, CScene* scene) { return ctx->LoadObjectStates(stream, scene); }

int RegisterPhysicsEngine(CEngineCore* core)
{
    SetSceneSimCtxHook(CreateSceneSimCtx);
    SetSceneSimStateHooks(WriteSceneSimCtxStates, ReadSceneSimCtxStates);
    SetAnimShapeService(PhysicsAnimShapeService());
    return RegisterCoreFactory(core, "default_physics_engine", [core] {
        auto* engine = new CPhysicsSim(core);
        engine->SetAIMaterialSource(std::make_unique<CCoreAIMaterialSource>(core));
        return engine;
    });
}

[[maybe_unused]] const int g_physics_sim_registered = AddCoreLink(RegisterPhysicsEngine);

} // namespace
