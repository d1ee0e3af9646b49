#include "navigation/sectors/ai_agent.h"

#include "core/stats/engine_stats.h"
#include "foundation/perf/perf_monitor.h"
#include "navigation/sectors/ai_sector_subdiv.h"
#include "scene/graph/scene.h"
#include "scene/helper/zone.h"
#include "scene/object/scene_object.h"

#include <cmath>

int32_t CAIAgent::s_live_count = 0;

CAIAgent::CAIAgent(CAISectorSubdiv* subdiv, CBaseObject* owner) : m_subdiv(subdiv), m_owner(owner)
{
    m_tm.SetIdentity();
    m_subdiv->RegisterAgent(this);
    ++s_live_count;
}

CAIAgent::~CAIAgent()
{
    if (m_subdiv)
        m_subdiv->UnregisterAgent(this);
    if (m_sector)
        m_sector->RemoveAgent(this);
    --s_live_count;
}

void CAIAgent::ForgetSector()
{
    if (m_sector)
        m_sector->RemoveAgent(this);
    m_triangle = -1;
}

void CAIAgent::DetachFromSubdiv()
{
    ForgetSector();
    m_subdiv = nullptr;
}

void CAIAgent::SetKindFlag(int32_t on)
{
    if (on)
        m_flags |= kKindFlag;
    else
        m_flags &= ~kKindFlag;
}

void CAIAgent::OnSectorChanged(CAISector* from, CAISector* to)
{
    if (!m_subdiv)
        return;
    CScene* scene = m_subdiv->GetScene();
    NotifyZonesOfSectorChange(scene ? scene->GetAISectors() : m_subdiv, from, to, this);
}

// 1. With a transform accepted before, a move under kMinMove on every axis changes nothing.
// 2. A second accepted call in one game frame is reported (and goes on).
// 3. The transform is taken and the sector below probed, the last triangle as the hint: no
//    triangle leaves the sector; the first triangle enters one; the current sector is kept while
//    any triangle below belongs to it, else the agent moves to the last triangle's sector.
void CAIAgent::SetTM(const Matrix44& matrix)
{
    CV_PERF_MONITOR("CAIAgent_SetTM", nullptr);
    const Vec3 position = matrix.GetTranslation();
    const Vec3 old = m_tm.GetTranslation();
    if ((m_flags & kTMAccepted) && std::fabs(position.x - old.x) < kMinMove && std::fabs(position.y - old.y) < kMinMove &&
        std::fabs(position.z - old.z) < kMinMove)
        return;
    const auto frame = int32_t(g_GameFrameCounter);
    if (m_last_frame == frame) {
        CBaseObject* reporter = m_owner ? m_owner : this;
        CSceneObject* owner = GetOwner();
        reporter->Error("%s: \"%s\": should not be called multiple times per frame (%d)", "CAIAgent::SetTM",
                        owner && owner->GetName() ? owner->GetName() : "", frame);
    }
    m_last_frame = frame;
    m_tm = matrix;
    m_flags |= kTMAccepted;

    int32_t triangles[kProbeCapacity];
    int32_t count = 0;
    if (!m_subdiv)
        return;  // detached: no sectors to probe
    if (!m_subdiv->FindTrianglesBelow(position, triangles, kProbeCapacity, &count, &m_height, m_triangle) || count == 0) {
        m_triangle = -1;
        if (CAISector* left = m_sector) {
            OnSectorChanged(left, nullptr);
            left->RemoveAgent(this);
        }
        return;
    }
    const auto& all = m_subdiv->GetTriangles();
    if (!m_sector) {
        m_triangle = triangles[0];
        CAISector* entered = m_subdiv->GetSector(all[size_t(m_triangle)].sector);
        entered->AddAgent(this);
        OnSectorChanged(nullptr, entered);
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (all[size_t(triangles[i])].sector == m_sector->GetId()) {
            m_triangle = triangles[i];
            return;
        }
    }
    m_triangle = triangles[count - 1];
    CAISector* left = m_sector;
    CAISector* entered = m_subdiv->GetSector(all[size_t(m_triangle)].sector);
    OnSectorChanged(left, entered);
    left->RemoveAgent(this);
    entered->AddAgent(this);
}
