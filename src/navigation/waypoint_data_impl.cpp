// CWaypointDataImpl: the waypoint set the scene's factory "WAYPOINTDATA"
// makes, whose visibility build tests segments against the scene with a
// one-object blocker cache.
#include "navigation/waypoint_data.h"

#include "foundation/os/timer.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"

namespace {

// Every scene makes its waypoint sets by the factory name.
[[maybe_unused]] const int g_waypoint_data_registered = AddSceneLink(RegisterSceneClassFactory<CWaypointDataImpl>);

}  // namespace

CWaypointDataImpl::CWaypointDataImpl(CScene* scene) : CWaypointData(scene)
{
    // The query keeps pointers to this object's own members, so IsSegmentClear only overwrites
    // m_from, m_to and m_hit before a trace.
    m_query.start = &m_from;
    m_query.end = &m_to;
    m_query.flags = kTraceFlags;
    m_query.excluded_flags = kTraceExcludedFlags;
    m_query.hits = &m_hit;
    m_query.capacity = 1;
}

CSceneObject* CWaypointDataImpl::GetBlocker() const
{
    return dynamic_cast<CSceneObject*>(static_cast<CBaseObject*>(m_blocker.Get()));
}

// Drops the blocker left from the previous build, so the first segment goes to the scene. The
// builds counter is the one statistic that runs on across builds.
int CWaypointDataImpl::BeginVisibilityBuild()
{
    ++m_stats.builds;
    m_blocker = CObjRef();
    m_stats.ray_tests = m_stats.cache_hits = m_stats.tri_cache_hits = 0;
    m_stats.start_time = float(GetTimeSec());
    return 1;
}

// Returns 1 for a clear segment and 0 for a blocked one. The object that stopped an earlier
// segment is tried first, and a hit on it saves the scene trace.
int CWaypointDataImpl::IsSegmentClear(const Vec3& from, const Vec3& to)
{
    ++m_stats.ray_tests;
    m_from = from;
    m_to = to;
    m_query.flags = kTraceFlags;  // a trace may add bits of its own
    m_query.count = 0;
    m_hit = t_trace_hit();
    if (CSceneObject* blocker = GetBlocker()) {
        if (blocker->RayPick(m_query)) {
            ++m_stats.cache_hits;
            return 0;
        }
        // The old blocker no longer stops the segment: forget it, and undo what its pick may have
        // left in the flags and the hit before the scene is traced.
        m_blocker = CObjRef();
        m_query.flags = kTraceFlags;
        m_hit = t_trace_hit();
    }
    CScene* scene = GetScene();
    if (!scene || !scene->TraceLine(m_query))
        return 1;
    // Remember the object for the next segment; a hit without an object leaves the cache empty.
    if (m_hit.object)
        m_blocker = CObjRef(*m_hit.object->GetSceneObjectRef());
    return 0;
}

int CWaypointDataImpl::EndVisibilityBuild()
{
    // The small addend keeps the divisor above zero when the timer shows no progress. With 50000
    // tests in 2 seconds the log shows about 25 K-tests per second.
    const float seconds = float(GetTimeSec()) - m_stats.start_time + 0.00001f;
    const int32_t tests = m_stats.ray_tests;
    Log("Waypoint data visibility table build: %d ray-tests, %.3f cache_hits, %.3f tri_cache_hits, %.3f second(s), "
        "%.3f K-tests.s-1",
        tests, tests ? double(m_stats.cache_hits) / tests : 0.0, tests ? double(m_stats.tri_cache_hits) / tests : 0.0,
        double(seconds), double(tests) / double(seconds) / 1000.0);
    return 1;
}
