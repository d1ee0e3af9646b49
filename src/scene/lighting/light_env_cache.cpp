/*
 * Picks the light probe for an object in stages of rising cost: an explicit link, the remembered
 * choice, then a search with line traces. The search asks the owning light environment for
 * candidates and the scene for visibility, and a success refills the table that the second stage
 * reads. The candidate list is a member reused between calls, so calls must not overlap.
 */
#include "scene/lighting/light_env_cache.h"

#include "foundation/perf/perf_monitor.h"
#include "scene/graph/scene.h"
#include "scene/lighting/light_env.h"
#include "scene/lighting/light_env_sample.h"
#include "scene/subdivision/scene_queries.h"

CLightEnvCache::CLightEnvCache(CLightEnv* owner) : m_owner(owner) { m_candidates.reserve(16); }

CLightEnvSample* CLightEnvCache::CalcIrradCacheID(CSceneObject* object, const Vec3& position)
{
    CV_PERF_MONITOR("CalcIrradCacheID", nullptr);
    if (!m_owner)
        return nullptr;
    if (const auto* targets = object->GetRefTargets()) {
        for (const CSceneObject::t_ref_target& target : *targets) {
            auto* linked = dynamic_cast<CLightEnvSample*>(static_cast<CBaseObject*>(target.target.Get()));
            if (linked)
                return linked;
        }
    }
    const auto key = uint32_t(object->GetSceneObjectRef()->GetSlot());
    const uint32_t hash = HashObjectIdentity(key);
    ++m_lookups;
    if (auto* entry = m_table.Find(key, hash)) {
        ++m_hits;
        m_table.Touch(entry);
        auto* sample = static_cast<CLightEnvSample*>(static_cast<CBaseObject*>(entry->payload.sample.Get()));
        // Distance is measured from where the choice was made, not from the last call, so slow
        // drift still adds up: 7 units off gives 49 and reuses the sample, 8 gives 64 and searches
        // again.
        if (sample && Vec3LengthSq(Vec3Sub(position, entry->payload.position)) < kReuseDistanceSq)
            return sample;
    }
    m_candidates.clear();
    if (!m_owner->FindNearestSamples(position, kSearchRadius, &m_candidates, kCandidates))
        return nullptr;
    // Candidates come nearest first, so the first clear one ends the loop; a search costs at most
    // five traces.
    for (CLightEnvSample* sample : m_candidates) {
        if (IsOccluded(sample, object, position))
            continue;
        m_table.Store(key, hash, {position, CObjRef(*sample->GetSceneObjectRef())});
        return sample;
    }
    return nullptr;
}

int CLightEnvCache::IsOccluded(CLightEnvSample* sample, CSceneObject* object, const Vec3& position)
{
    CV_PERF_MONITOR("IsOccluded", nullptr);
    CScene* scene = m_owner ? m_owner->GetScene() : nullptr;
    if (!scene)
        return 0;
    const Vec3 start = sample->GetWorldTM().GetTranslation();
    t_trace_hit hit;
    t_trace_query query;
    query.start = &start;
    query.end = &position;
    query.flags = kOcclusionQueryFlags;
    query.excluded_flags = kOcclusionExcluded;
    query.ignored[0] = object;
    query.ignored[1] = sample;
    query.hits = &hit;
    query.capacity = 1;
    return scene->TraceLine(query);
}
