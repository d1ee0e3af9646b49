// CLightCacheCells: node light-cache handles to light-environment samples.
#include "rbackend/dlight/light_cache_cells.h"

#include "scene/graph/scene.h"
#include "scene/lighting/light_env.h"
#include "scene/lighting/light_env_cache.h"
#include "scene/lighting/light_env_sample.h"
#include "scene/object/geometry_node.h"

// Gives a geometry node a small integer that names its chosen light-environment sample, and turns
// that integer back into the sample later. Assignment and lookup share one append-only table, so
// an index stored in a node keeps its meaning.
void CLightCacheCells::AssignLightCache(CScene* scene, CGeometryNode* node)
{
    CLightEnv* environment = scene ? scene->GetLightEnv() : nullptr;
    CLightEnvCache* cache = environment ? environment->GetIrradianceCache() : nullptr;
    Vec3 point;
    if (node->GetSysFlags() & kAgentFlag) {
        point = node->GetWorldTM().GetTranslation();
        point.y += kAgentLift;
    } else {
        Vec3 min, max;
        node->GetCurrentBox(&min, &max);
        point = Vec3Scale(Vec3Add(min, max), 0.5f);
    }
    CLightEnvSample* sample = cache ? cache->CalcIrradCacheID(node, point) : nullptr;
    if (!sample || sample->GetSceneObjectRef()->GetSerial() == 0) {
        node->m_light_cache_id = -1;
        return;
    }
    const CObjReferenceable* part = sample->GetSceneObjectRef();
    // Keying by serial lets a sample that is chosen again reuse its cell. The first sample finds
    // an empty table and gets handle 1, which Resolve reads at index 0.
    const auto [at, added] = m_by_serial.try_emplace(part->GetSerial(), int32_t(m_cells.size()) + 1);
    if (added)
        m_cells.emplace_back(*part);
    node->m_light_cache_id = at->second;
}

CLightEnvSample* CLightCacheCells::Resolve(int32_t handle) const
{
    if (handle < 1 || size_t(handle) > m_cells.size())
        return nullptr;
    return dynamic_cast<CLightEnvSample*>(static_cast<CBaseObject*>(m_cells[size_t(handle) - 1].Get()));
}
