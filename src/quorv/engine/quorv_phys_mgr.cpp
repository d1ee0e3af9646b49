/*
 * Registers the plug-in's physics engine with the core, builds it on demand and lets other code
 * recognise it. Static initialisation hands RegisterFactory to the core's link list, and the
 * factory it registers creates the engine and attaches its AI material source. OfCore later finds
 * that engine through the core by asking for its interface name. Shapes made here draw on the
 * engine's record pool, so the destructor takes back their records while the pool still exists.
 */
#include "quorv/engine/quorv_phys_mgr.h"

#include "core/server/core_factory.h"
#include "core/server/engine_core.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/rtti/link_lists.h"
#include "game/game_imports.h"
#include "physics/iface/phys_ctx.h"
#include "physics/sim/phys_ai_materials.h"
#include "quorv/shape/quorv_cd_shape.h"

#include <strings.h>

#include <algorithm>

CQuorvPhysicsEngine::CQuorvPhysicsEngine(CEngineCore* core) : CPhysicsSim(core), m_core(core) {}

CQuorvPhysicsEngine::~CQuorvPhysicsEngine()
{
    if (!m_live_shapes.empty())
        Error("%d collision shape(s) outlive the physics engine; their primitives are released",
              int(m_live_shapes.size()));
    // Each release forgets its shape here; work on a copy of the list.
    const std::vector<CQuorvCDShapeRigid*> shapes = m_live_shapes;
    // This has to happen in the destructor's body, because the record pool is a member and is
    // destroyed right after it.
    for (CQuorvCDShapeRigid* shape : shapes)
        shape->ReleaseRecords();
    m_live_shapes.clear();
}

// A shape that is not in the list is ignored.
void CQuorvPhysicsEngine::RemoveLiveShape(CQuorvCDShapeRigid* shape)
{
    auto found = std::find(m_live_shapes.begin(), m_live_shapes.end(), shape);
    if (found != m_live_shapes.end())
        m_live_shapes.erase(found);
}

CBaseObject* CQuorvPhysicsEngine::GetSubObject(const CNTuple& path, int32_t* consumed)
{
    *consumed = 0;
    const char* name = nullptr;
    if (path.GetSize() < 1 || !path.GetString(0, &name) || !name || strcasecmp(name, "core") != 0)
        return nullptr;
    auto* scene = QueryCoreIface<CGameSceneIface>(m_core ? m_core->GetScene() : nullptr);
    if (!scene)
        return nullptr;
    *consumed = 1;
    return scene->GetPhysSimCtx();
}

void* CQuorvPhysicsEngine::QueryInterface(uint32_t crc, uint32_t code)
{
    if (code == kCoreIfaceCode && crc == Crc32Const(kIfaceName))
        return this;
    return CPhysicsSim::QueryInterface(crc, code);
}

CPhysCDShape* CQuorvPhysicsEngine::CreateCDShape(int kind)
{
    return kind == 0 ? new CQuorvCDShapeRigid(this) : nullptr;
}

CQuorvPhysicsEngine* CQuorvPhysicsEngine::OfCore(CEngineCore* core)
{
    auto* engine = dynamic_cast<CBaseObject*>(core ? core->GetPhysics() : nullptr);
    // The cast from void* is valid because QueryInterface returns this as a CQuorvPhysicsEngine
    // pointer under that name; both ends must keep the same type.
    return engine ? static_cast<CQuorvPhysicsEngine*>(engine->QueryInterface(Crc32Const(kIfaceName), kCoreIfaceCode))
                  : nullptr;
}

int CQuorvPhysicsEngine::RegisterFactory(CEngineCore* core)
{
    CV_ASSERT(core);
    return RegisterCoreFactory(core, "quorv_physics_engine", [core] {
        auto* engine = new CQuorvPhysicsEngine(core);
        engine->SetAIMaterialSource(std::make_unique<CCoreAIMaterialSource>(core));
        return engine;
    });
}

namespace {

[[maybe_unused]] const int g_quorv_engine_registered = AddCoreLink(CQuorvPhysicsEngine::RegisterFactory);

} // namespace
