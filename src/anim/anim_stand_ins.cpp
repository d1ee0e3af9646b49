// The stand-in for the animation engine until the animation subsystem has it.
#include "core/core_imports.h"
#include "core/refobj/ref_obj_server.h"

namespace {

// Gives callers usable answers without animation data: fresh handles, a log line for models and a
// mesh server of its own.
class CAnimEngineStandIn : public CBaseObject, public CAnimEngineIface {
public:
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CAnimEngineIface>(this, crc, code); }
    // Counts up from 1, so a repeated name gets a new handle.
    uint32_t LoadSequence(const char*) override { return ++m_last_handle; }
    void ReleaseSequence(uint32_t) override {}
    void DumpModels() override { Log("anim_engine stand-in: no models"); }
    CRefObjServer* GetMeshServer() override { return &m_mesh_server; }

private:
    uint32_t m_last_handle = 0;
    CRefObjServer m_mesh_server;
};

// The variable exists so that the registration runs during static initialisation.
[[maybe_unused]] const int g_registered = AddCoreConstructor("anim_engine", ConstructPlain<CAnimEngineStandIn>);

} // namespace
