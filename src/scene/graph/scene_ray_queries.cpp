// CScene's game-play queries over its line trace and its subdivision: ray
// queries by kind (nearest hit, the agent-precise retrace naming the hit
// part's bone, every hit) or by the caller's flags, the sphere query and the
// swept-sphere query. Shots, sight lines and object searches of the game-play
// layer go through them.
#include "foundation/geometry/box_queries.h"
#include "scene/graph/scene.h"
#include "scene/object/geometry_node.h"
#include "scene/subdivision/daabb_subdiv.h"
#include "scene/subdivision/scene_queries.h"

#include <algorithm>
#include <cstring>

namespace {

// Hit records one multi-hit query gathers before they are sorted and copied out.
constexpr int32_t kRayQueryBatch = 64;

// The square orders distances just as the distance itself does, without a root. Working in double
// keeps large coordinates from losing precision or overflowing in the squares.
double RayDistanceSq(const Vec3& a, const Vec3& b)
{
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Overwrites each field of the target, so a record used before keeps nothing of its old hit. A hit
// without a mesh gets triangle -1, and a missing or overlong bone name leaves bone empty.
void CopyRayHit(const t_trace_hit& from, const char* bone, CScene::t_ray_hit* to)
{
    to->pos = from.mesh_hit.point;
    to->normal = from.mesh_hit.normal;
    to->mesh = from.mesh_hit.mesh;
    to->tri = to->mesh ? from.mesh_hit.triangle : -1;
    to->obj = from.object;
    to->bone[0] = '\0';
    // A name that does not fit is left out rather than cut.
    if (bone && std::strlen(bone) < sizeof(to->bone))
        std::strcpy(to->bone, bone);
}

// The query keeps the addresses of start, end and hits, so all three must outlive the trace. Only
// the first ignored slot is filled; the agent-precise retrace uses the second.
t_trace_query MakeRayTrace(const Vec3& start, const Vec3& end, uint32_t flags, uint32_t excluded,
                           CBaseObject* ignored, t_trace_hit* hits, int32_t capacity)
{
    t_trace_query query;
    query.start = &start;
    query.end = &end;
    query.flags = flags;
    query.excluded_flags = excluded;
    query.ignored[0] = ignored;
    query.hits = hits;
    query.capacity = capacity;
    return query;
}

// Collects the objects the sphere query visits.
class CSceneSphereCollector : public CSubdivObjectVisitor {
public:
    explicit CSceneSphereCollector(std::vector<CSceneObject*>* out) : m_out(out) {}
    bool TestBox(const Vec3&, const Vec3&, void*) override { return true; }
    bool VisitObject(CSceneObject* object, void*, const Vec3*, const Vec3*) override
    {
        m_out->push_back(object);
        ++m_count;
        return true;
    }
    // Counts what this query added, since the caller's vector may already hold other objects.
    int m_count = 0;

private:
    std::vector<CSceneObject*>* m_out;
};

// Records the objects whose boxes, grown by the radius, the swept segment enters.
class CSceneSweepCollector : public CSubdivObjectVisitor {
public:
    CSceneSweepCollector(const Vec3& start, const Vec3& end, float radius, CBaseObject* left_out,
                    CScene::SweptFilter filter, void* context, CScene::t_ray_hit* hits, int32_t capacity)
        : m_start(start), m_end(end), m_radius(radius), m_left_out(left_out), m_filter(filter),
          m_context(context), m_hits(hits), m_capacity(capacity)
    {
    }
    bool TestBox(const Vec3&, const Vec3&, void*) override { return true; }
    bool VisitObject(CSceneObject* object, void*, const Vec3* min, const Vec3* max) override
    {
        // An object that comes without a box cannot be tested and is passed over. Returning true
        // here skips just this object and lets the visit go on.
        if (!min || object == m_left_out || LayerHidesFromQueries(object) ||
            (object->GetSysFlags() & CScene::kRayExcludedFlags))
            return true;
        const Vec3 grow(m_radius, m_radius, m_radius);
        Vec3 entry;
        // Testing the bare segment against a grown box stands in for moving a sphere against the
        // box. With radius 0.5 and a box starting at x = 10, a segment coming from x = 0 enters at
        // 9.5, so the reported position lies on the grown box and not on the object.
        if (!SegmentIntersectsAABB(Vec3Sub(*min, grow), Vec3Add(*max, grow), m_start, m_end, &entry))
            return true;
        CScene::t_ray_hit& hit = m_hits[m_count++];
        hit = CScene::t_ray_hit{};
        hit.pos = entry;
        // The normal is a fixed upward vector; the box test yields none, so callers must not read
        // a surface direction from it.
        hit.normal = Vec3(0.0f, 1.0f, 0.0f);
        hit.obj = object;
        // The filter is asked after the hit is recorded: an object it answers false for stays in
        // the results and is the last one.
        if (m_filter && !m_filter(object, m_context))
            return false;
        // False once the array is full, so that no further object is written past its end.
        return m_count < m_capacity;
    }
    int32_t m_count = 0;

private:
    Vec3 m_start, m_end;
    float m_radius;
    CBaseObject* m_left_out;
    CScene::SweptFilter m_filter;
    void* m_context;
    CScene::t_ray_hit* m_hits;
    int32_t m_capacity;
};

}  // namespace

// The second query, alongside, is traced on every path, whatever becomes of the first, so its
// owner can rely on its results. *passed is zeroed at once and therefore valid on an early return
// as well.
int CScene::RayQuery(const Vec3& start, const Vec3& end, uint32_t flags, uint32_t excluded, CBaseObject* ignored,
                     t_ray_hit* hits, int32_t capacity, int32_t* passed, t_trace_query* alongside)
{
    if (passed)
        *passed = 0;
    if (!hits || capacity <= 0) {
        if (alongside)
            TraceLine(*alongside);
        return 0;
    }
    if (!(flags & t_trace_query::kAllHits)) {
        t_trace_hit hit;
        // kAnyHit is masked out, so a caller's flags cannot turn this branch into a trace that
        // settles for whichever hit comes first.
        t_trace_query query = MakeRayTrace(start, end, flags & ~t_trace_query::kAnyHit, excluded, ignored, &hit, 1);
        int traced = 0;
        if (alongside) {
            // Both lines go through one paired trace; whether the first one hit is then read from
            // its count.
            TraceLinePair(query, *alongside);
            traced = query.count != 0;
        } else {
            traced = TraceLine(query);
        }
        // A hit that names no object counts as a miss, so obj is never null in a reported hit of
        // this branch. On a miss hits[0] is not written, though *passed is.
        const int found = traced && hit.object;
        if (passed)
            *passed = query.pass_count[0] + query.pass_count[1];
        if (found)
            CopyRayHit(hit, nullptr, &hits[0]);
        return found;
    }
    t_trace_hit gathered[kRayQueryBatch];
    // At most 64 hits are gathered whatever the caller has room for: a capacity of 200 yields up
    // to 64, a capacity of 10 up to 10.
    t_trace_query query =
        MakeRayTrace(start, end, flags, excluded, ignored, gathered, std::min(capacity, kRayQueryBatch));
    TraceLine(query);
    if (alongside)
        TraceLine(*alongside);
    if (passed)
        *passed = query.pass_count[0] + query.pass_count[1];
    // The clamp keeps the sort and the copy inside both arrays, whatever count the trace reports.
    const int32_t count = std::clamp(query.count, 0, query.capacity);
    t_trace_hit* last = gathered + count;
    // Puts the gathered hits nearest first: points 3 and 2 units away compare as 9 and 4. Hits at
    // equal distance keep the order of the trace.
    std::stable_sort(gathered, last, [&start](const t_trace_hit& a, const t_trace_hit& b) {
        return RayDistanceSq(start, a.mesh_hit.point) < RayDistanceSq(start, b.mesh_hit.point);
    });
    for (int32_t i = 0; i < count; ++i)
        CopyRayHit(gathered[i], nullptr, &hits[i]);
    return count;
}

// The alongside query and *passed belong to the first trace alone; the retraces below neither
// repeat the one nor change the other.
int CScene::RayQuery(const Vec3& start, const Vec3& end, ERayKind kind, CBaseObject* ignored, t_ray_hit* hits,
                     int32_t capacity, int32_t* passed, t_trace_query* alongside)
{
    if (kind == RAY_MULTI_HIT)
        return RayQuery(start, end, kRayMultiHitFlags, kRayExcludedFlags, ignored, hits, capacity, passed, alongside);
    const int found =
        RayQuery(start, end, kRayFirstHitFlags, kRayExcludedFlags, ignored, hits, capacity, passed, alongside);
    // A found hit guarantees that hits and its obj are not null, so obj can be used without a
    // test. Kind 0 is geometry, which the cast to CGeometryNode below relies on.
    if (!found || kind != RAY_AGENT_PRECISE || hits[0].obj->GetSceneObjectType() != 0)
        return found;
    // The hit model's parts decide: a miss among them (the shot passed between the limbs) goes on
    // past the model.
    auto* node = static_cast<CGeometryNode*>(hits[0].obj);
    t_trace_hit part_hit;
    t_trace_query query = MakeRayTrace(start, end, kRayFirstHitFlags, kRayExcludedFlags, ignored, &part_hit, 1);
    const char* bone = nullptr;
    if (node->TracePartBone(query, &bone)) {
        // Set by hand because CopyRayHit takes the object from the hit record.
        part_hit.object = node;
        CopyRayHit(part_hit, bone, &hits[0]);
        return 1;
    }
    t_trace_hit beyond;
    query = MakeRayTrace(start, end, kRayFirstHitFlags, kRayExcludedFlags, ignored, &beyond, 1);
    // The first ignored slot still holds the caller's object, so the line now passes both it and
    // the missed model. A model found beyond is reported as hit, without a test of its parts and
    // with an empty bone.
    query.ignored[1] = node;
    // hits[0] still holds the first trace's hit here, so callers must go by the return value and
    // not by the record.
    if (!TraceLine(query) || !beyond.object)
        return 0;
    CopyRayHit(beyond, nullptr, &hits[0]);
    return 1;
}

int CScene::SphereQuery(const Vec3& point, float radius, std::vector<CSceneObject*>* out)
{
    CSceneSubdivision* subdivision = GetSubdivision();
    // Written as a negated comparison so that a NaN radius is refused along with negative ones; 0
    // is allowed. Results are appended to out, and the return value is the number added.
    if (!subdivision || !out || !(radius >= 0.0f))
        return 0;
    CSceneSphereCollector collector(out);
    subdivision->ProcessObjectsInSphere(&collector, nullptr, point, radius, nullptr);
    return collector.m_count;
}

// Hits come in the order the subdivision visits the objects, not by distance; a caller that wants
// the nearest has to compare positions.
int CScene::SweptSphereQuery(const Vec3& start, const Vec3& end, float radius, CBaseObject* left_out,
                             SweptFilter filter, void* context, t_ray_hit* hits, int32_t capacity)
{
    CSceneSubdivision* subdivision = GetSubdivision();
    if (!subdivision || !hits || capacity <= 0 || !(radius >= 0.0f))
        return 0;
    const Vec3 grow(radius, radius, radius);
    // The segment may run in any direction, so each axis is ordered on its own before growing: x
    // from 5 to 1 with radius 0.5 searches 0.5 to 5.5.
    const Vec3 low(std::min(start.x, end.x), std::min(start.y, end.y), std::min(start.z, end.z));
    const Vec3 high(std::max(start.x, end.x), std::max(start.y, end.y), std::max(start.z, end.z));
    CSceneSweepCollector collector(start, end, radius, left_out, filter, context, hits, capacity);
    subdivision->ProcessObjectsInAABB(&collector, nullptr, Vec3Sub(low, grow), Vec3Add(high, grow), nullptr);
    return collector.m_count;
}
