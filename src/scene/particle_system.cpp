#include "scene/particle_system.h"

#include "scene/graph/particle_sys_mgr.h"
#include "scene/graph/scene.h"

CRTTI CParticleSystem::ms_rtti("CParticleSystem", sizeof(CParticleSystem), &CGeometryNode::ms_rtti);

CParticleSystem::CParticleSystem(CScene* scene) : CGeometryNode(scene)
{
    if (CParticleSysMgr* manager = scene ? scene->GetParticleSysMgr() : nullptr) {
        manager->Register(this);
        m_joined = scene;
    }
}

CParticleSystem::~CParticleSystem()
{
    if (CParticleSysMgr* manager = m_joined ? m_joined->GetParticleSysMgr() : nullptr)
        manager->Unregister(this);
}

int CParticleSystem::Update(float, float) { return 1; }

int CParticleSystem::AttachToParent(CSceneObject* parent, const char* node_name)
{
    m_parent = parent && parent->HasHandle() ? CObjRef(*parent->GetSceneObjectRef()) : CObjRef();
    m_node = node_name ? node_name : "";
    m_psys_flags |= PSYS_LINK_TO_PARENT;
    return 1;
}

int CParticleSystem::SetStartTime(float time)
{
    m_start_time = time;
    return 1;
}

void CParticleSystem::DebugDraw(CRendDevice*) {}
