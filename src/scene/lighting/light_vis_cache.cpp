/*
 * Decides whether sunlight reaches an object by tracing from the corners of its box towards the
 * sun, and remembers the answer per object with its transform stamp and time. The constructor
 * wires one query record to the member start, end and hit fields, and each trace rewrites those
 * fields. Tests therefore share state and must not overlap, and the cache must stay at its
 * address.
 */
#include "scene/lighting/light_vis_cache.h"

#include "foundation/perf/perf_monitor.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

CLightVisCacheImpl::CLightVisCacheImpl(CScene* scene) : m_scene(scene)
{
    m_query.start = &m_start;
    m_query.end = &m_end;
    m_query.flags = kQueryFlags;
    m_query.required_flags = kRequiredFlags;
    m_query.excluded_flags = kExcludedFlags;
    m_query.hits = &m_hit;
    m_query.capacity = 1;
    Log("%d kB occupied by sun visibility cache", int(sizeof(*this) / 1024));
}

void CLightVisCacheImpl::Clear() { m_table.Clear(); }

int CLightVisCacheImpl::IsSunVisible(CSceneObject* object, float time)
{
    if (object->GetRtFlags() & SO_JUST_LOADED)
        return 1;
    const uint32_t key = HashObjectIdentity(uint32_t(object->GetSceneObjectRef()->GetSlot()));
    const uint32_t hash = HashObjectIdentity(key);
    ++m_lookups;
    const int32_t stamp = object->GetTransformStamp();
    if (auto* entry = m_table.Find(key, hash)) {
        ++m_hits;
        m_table.Touch(entry);
        const t_answer& stored = entry->payload;
        const float since = time - stored.time;
        // An unmoved object keeps its answer as long as the entry lasts; a moved one keeps it
        // until the hold time for that answer runs out, which limits the traces for moving
        // objects.
        if (stored.stamp == stamp || since <= (stored.visible ? kVisibleHold : kHiddenHold))
            return stored.visible;
    }
    const int visible = IsSunOccluded(object) ? 0 : 1;
    m_table.Store(key, hash, {stamp, uint8_t(visible), time});
    if ((object->GetSysFlags() & SCENE_OBJECT_STATIC) && !visible)
        object->SetRtFlags(object->GetRtFlags() | SO_SUN_VIS_MARK);
    ++m_tests;
    return visible;
}

int CLightVisCacheImpl::IsSunOccluded(CSceneObject* object)
{
    CV_PERF_MONITOR("CLightVisCacheImpl_IsSunOccluded", "Lighting");
    m_query.flags = kQueryFlags;  // the trace may have added its own bits last time
    ObbRecord box;
    object->GetWorldOBB(&box);
    const Vec3 reach = Vec3Scale(m_scene->GetSunDirection(), -kReach);
    CSceneObject* blocker = nullptr;
    // One unblocked corner is enough to count as sunlit. The bits of corner choose the side on
    // each axis: 5 (binary 101) is plus, minus, plus.
    for (int corner = 0; corner < 8; ++corner) {
        m_start = box.Centre();
        for (int axis = 0; axis < 3; ++axis) {
            const float side = (corner >> axis) & 1 ? box.Extent(axis) : -box.Extent(axis);
            Vec3AddTo(m_start, Vec3Scale(box.Axis(axis), side));
        }
        m_start.y += kCornerLift;
        m_end = Vec3Add(m_start, reach);
        // The object that blocked the last corner often blocks the next, so it is tried alone
        // first; a hit saves a trace through the scene.
        if (blocker) {
            m_hit = t_trace_hit();
            if (blocker->RayPick(m_query))
                continue;
        }
        if (!m_scene->TraceLine(m_query))
            return 0;
        blocker = m_hit.object;
    }
    return 1;
}
