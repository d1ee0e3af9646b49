// Stand-in for the physics engine until the physics core exists.
#include "core/core_imports.h"
#include "core/server/core_factory.h"
#include "foundation/rtti/link_lists.h"

namespace {

// Registers under the engine's component name and answers the interface query, so that code asking
// the core for a physics engine finds an object.
class CPhysicsEngineStandIn : public CBaseObject, public CPhysicsEngineIface {
public:
    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        return AnswerCoreIface<CPhysicsEngineIface>(this, crc, code);
    }
    void Dump(CEngineCore*) override { Log("default_physics_engine stand-in: no bodies"); }
};

int RegisterPhysicsEngine(CEngineCore* core)
{
    // The factory makes a new object on each call.
    return RegisterCoreFactory(core, "default_physics_engine", [] { return new CPhysicsEngineStandIn; });
}

// Initialising this constant runs AddCoreLink before main or when the library loads; nothing reads
// the value, hence the attribute.
[[maybe_unused]] const int g_registered = AddCoreLink(RegisterPhysicsEngine);

} // namespace
