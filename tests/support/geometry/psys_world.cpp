/*
 * Builds a small engine around particle systems: the definitions load first, the record service is
 * built over them and installed, and a bare scene then supplies the factory for new systems. The
 * world counts as ready when both the definitions and one trial system worked.
 */
#include "support/geometry/psys_world.h"

#include "core/dde/dde_records.h"
#include "core/dde/dde_server.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/scene.h"
#include "scene/particle_system.h"

namespace {

// A scene that only makes objects: the factories of the scene link list.
class CFactoryScene : public CScene {
public:
    explicit CFactoryScene(CEngineCore* core) : CScene(core, t_bare{}) { GetSceneLinkList().Walk(this); }
};

}  // namespace

CPSysWorld::CPSysWorld(const std::string& data_root) : m_core(data_root)
{
    m_dde = std::make_unique<CDDE_Server>(m_core.GetFileSystem());
    m_ready = m_dde->LoadDefinitions(kDDEDefinitionPattern) && m_dde->Link();
    m_records = std::make_unique<CDDE_RecordService>(*m_dde, m_messages);
    SetDDERecordService(m_records.get());
    m_scene = std::make_unique<CFactoryScene>(&m_core);
    m_ctx.device = &m_device;
    m_ctx.batch = m_device.GetParticleRenderer();
    m_ctx.view.SetIdentity();
    m_ctx.camera.SetIdentity();
    // Makes one trial system, deleted when the constructor ends; a null one clears m_ready even if
    // the definitions loaded.
    std::unique_ptr<CParticleSystem> probe(NewSystem());
    m_ready = m_ready && probe;
}

CPSysWorld::~CPSysWorld()
{
    // The scene goes while the record service is still installed, and the service is uninstalled
    // before it is deleted, so the installed pointer does not outlive it.
    m_scene.reset();
    SetDDERecordService(nullptr);
    m_records.reset();
}

CParticleSystem* CPSysWorld::NewSystem()
{
    CBaseObject* made = m_scene->CreateByFactory("PSYS2");
    auto* system = dynamic_cast<CParticleSystem*>(made);
    if (!system)
        delete made;
    return system;
}

uint8_t* CPSysWorld::EmitterRecord(CParticleSystem* system, int index, int32_t* size)
{
    const std::string value = "emitter" + std::to_string(index);
    return system->GetNodeData("CParticleSys2", value.c_str(), size);
}
