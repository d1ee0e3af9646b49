// CDAABBSubdiv's queries: line traces (nearest hit, any hit, every hit),
// collision gathering for geometry nodes, and the region queries by box,
// oriented box and sphere.
#include "foundation/geometry/primitive_isec.h"
#include "foundation/perf/perf_monitor.h"
#include "scene/graph/layers.h"
#include "scene/object/geometry_node.h"
#include "scene/subdivision/daabb_subdiv.h"

#include <vector>

// Answers line traces, primitive collisions and region queries by handing the subdivision's tree a
// visitor, which filters objects and acts on those that pass. A trace or collide query carries its
// filters, flags and result array in the caller's record, and the visitors write hits and counts
// straight back into it. The region queries pack their shape into a BoundingVolume and share one
// walker, which calls the caller's own visitor for what touches the shape. Traces and collisions
// drop objects on a hidden layer through the test below, where an object without a layer counts as
// shown; region queries leave such filtering to the caller's visitor.
bool LayerHidesFromQueries(CSceneObject* object)
{
    CLayer* layer = object->GetLayer();
    return layer && (layer->m_flags & 1);
}

namespace {

constexpr const char* kGroup = "Scene subdiv";
constexpr int32_t kTempCollideResults = 4096;

// The saved words' masks: every required bit present, no excluded bit.
bool PassesMasks(CSceneObject* object, uint32_t required, uint32_t excluded, uint32_t required2, uint32_t excluded2)
{
    // An empty required mask passes everything, since (word & 0) == 0. With required 0b011 and
    // excluded 0b100, the word 0b011 passes, 0b001 lacks a required bit and 0b111 carries the
    // excluded one. Both words must pass.
    const uint32_t word = object->GetSysFlags();
    const uint32_t word2 = object->GetUserFlags();
    return !(word & excluded) && (word & required) == required && !(word2 & excluded2) &&
           (word2 & required2) == required2;
}

double DistanceSq(const Vec3& a, const Vec3& b)
{
    // Widening the first operand makes the subtraction itself run in double. The result stays
    // squared, so it may be compared only with other squared distances: (0,0,0) to (3,4,0) gives
    // 25.
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Both trace visitors: the filter, the object's line test into a local record, and what a hit
// does (nearest or any).
class CTraceVisitor : public CDynamicAABBTree::t_trace_visitor {
public:
    CTraceVisitor(t_trace_query& query, bool nearest) : m_query(query), m_nearest(nearest)
    {
        // The best distance starts at the segment's own squared length, so a hit has to lie nearer
        // than the far end to be kept in nearest mode.
        m_best = DistanceSq(*query.start, *query.end);
    }

    // Runs the filter first because the object's line test is the costly part. The result tells
    // the tree whether to go on: true for a miss or a filtered object, false once this visitor
    // wants no more.
    bool VisitObject(CBaseObject* base, double* walk_best) override
    {
        auto* object = static_cast<CSceneObject*>(base);
        if (!Passes(object))
            return true;
        t_trace_hit hit;
        hit.mesh_hit.cleared = 0;
        // RayPick writes through the query's hits pointer, so the pointer is turned to a local
        // record for the call. Without this a farther hit would overwrite the best one already
        // stored.
        t_trace_hit* hits = m_query.hits;
        m_query.hits = &hit;
        const int picked = object->RayPick(m_query);
        // Restored before the result is looked at, so that each way out leaves the caller's array
        // in place.
        m_query.hits = hits;
        if (!picked)
            return true;
        hit.object = object;
        // Stores hits in the order the walk meets them, unsorted, and leaves the walk's distance
        // alone so that farther objects are still reached. With capacity 4 the fourth hit fills
        // the array: an any-hit walk gets false at once, while a nearest walk gets true and is
        // refused at the fifth hit, before anything is written past the end.
        if (m_query.flags & t_trace_query::kAllHits) {
            if (m_query.count >= m_query.capacity)
                return false;
            m_query.hits[m_query.count++] = hit;
            return m_nearest || m_query.count < m_query.capacity;
        }
        // The single-hit modes write hits[0] without looking at capacity, so the caller must
        // supply room for at least one record.
        if (!m_nearest) {
            m_query.hits[0] = hit;
            m_query.count = 1;
            return false;
        }
        const double distance = DistanceSq(*m_query.start, hit.mesh_hit.point);
        // On a 10 unit segment the best starts at 100. A hit 6 units away gives 36 and is stored;
        // a later one at 8 gives 64 and is dropped. The comparison is strict, so of two equal hits
        // the first one met stays. The new best also goes to the walk, which can then leave out
        // farther boxes.
        if (distance < m_best) {
            m_query.hits[0] = hit;
            m_query.count = 1;
            m_best = distance;
            *walk_best = distance;
        }
        return true;
    }

private:
    bool Passes(CSceneObject* object) const
    {
        return !LayerHidesFromQueries(object) &&
               PassesMasks(object, m_query.required_flags, m_query.excluded_flags, m_query.required_flags2,
                           m_query.excluded_flags2) &&
               object != m_query.ignored[0] && object != m_query.ignored[1] &&
               !((m_query.flags & t_trace_query::kNoDummies) && (object->GetSysFlags() & SCENE_OBJECT_DUMMY));
    }

    t_trace_query& m_query;
    bool m_nearest;
    double m_best;
};

// Collision gathering: the primitive against node boxes, then the geometry nodes it touches.
class CCollideWalker : public CDynamicAABBTree::t_walker {
public:
    CCollideWalker(t_collide_query& query, bool ignore_dummies) : m_query(query), m_ignore_dummies(ignore_dummies)
    {
    }

    bool TestNode(const CSceneSubdivNode* node) override
    {
        return AABBIntersectsPrimitive(m_query.primitive, node->min, node->max) != 0;
    }

    // Tests run from cheap to costly: type and filter, then the object's box, then its real shape.
    // The type test must come first because the object is cast to CGeometryNode for CollideShape.
    bool VisitObject(CBaseObject* base, const Vec3& min, const Vec3& max) override
    {
        auto* object = static_cast<CSceneObject*>(base);
        if (object->GetSceneObjectType() != 0 || !Passes(object))
            return true;
        if (!AABBIntersectsPrimitive(m_query.primitive, min, max))
            return true;
        if (!static_cast<CGeometryNode*>(object)->CollideShape(m_query))
            return false;
        // An object is recorded in two cases: a collect mode with results allowed, or plain
        // kCollect. Otherwise CollideShape has done the work and the walk just continues.
        const bool collecting = (m_query.flags & t_collide_query::kCollectModes) && m_query.allow_results;
        if (!collecting && !(m_query.flags & t_collide_query::kCollect))
            return true;
        // Checked before the write, so a full array ends the gathering instead of overflowing.
        if (m_query.count >= m_query.capacity)
            return false;
        m_query.results[m_query.count++] = object;
        // The stop mark is read after CollideShape, which was given the same query. Collect modes
        // obey it only together with kStopAtFirst; plain kCollect obeys it by itself.
        if (collecting)
            return !((m_query.flags & t_collide_query::kStopAtFirst) && m_query.stop);
        return !m_query.stop;
    }

private:
    bool Passes(CSceneObject* object) const
    {
        return object != m_query.ignored && !LayerHidesFromQueries(object) &&
               !(m_ignore_dummies && (object->GetSysFlags() & SCENE_OBJECT_DUMMY)) &&
               PassesMasks(object, m_query.required_flags, m_query.excluded_flags, m_query.required_flags2,
                           m_query.excluded_flags2);
    }

    t_collide_query& m_query;
    bool m_ignore_dummies;
};

// A region query: the shape (null: none) against node and object boxes, the caller's visitor after it.
class CRegionWalker : public CDynamicAABBTree::t_walker {
public:
    // Keeps only a pointer to the shape, so the shape must outlive the walk. For spheres the
    // centre and squared radius are unpacked once here, because Touches runs for each node and
    // object.
    CRegionWalker(CSubdivObjectVisitor* visitor, void* context, const BoundingVolume* shape)
        : m_visitor(visitor), m_context(context), m_shape(shape), m_sphere(shape && shape->kind == BOUNDING_SPHERE)
    {
        if (m_sphere) {
            m_centre = Vec3(shape->data[0], shape->data[1], shape->data[2]);
            m_radius_sq = shape->data[3] * shape->data[3];
        }
    }

    // A node that misses the shape is refused before the caller's TestBox is asked, so TestBox
    // sees only boxes that touch the shape.
    bool TestNode(const CSceneSubdivNode* node) override
    {
        if (m_shape && !Touches(node->min, node->max))
            return false;
        return m_visitor->TestBox(node->min, node->max, m_context);
    }

    bool VisitObject(CBaseObject* base, const Vec3& min, const Vec3& max) override
    {
        auto* object = static_cast<CSceneObject*>(base);
        // Without a shape the caller's visitor gets null box pointers, so it must not read them
        // unless it knows a shape was given.
        if (!m_shape)
            return m_visitor->VisitObject(object, m_context, nullptr, nullptr);
        if (!Touches(min, max))
            return true;
        return m_visitor->VisitObject(object, m_context, &min, &max);
    }

private:
    // The shape against a box; spheres, the most frequent query, with the test of
    // SphereOverlapsAABB written out here (the same arithmetic, so the same answers).
    bool Touches(const Vec3& min, const Vec3& max) const
    {
        if (!m_sphere)
            return AABBIntersectsPrimitive(*m_shape, min, max) != 0;
        // How far a coordinate lies outside an interval, zero within it. For a box from 0 to 10 on
        // each axis and a sphere at (13,14,5) of radius 5, the excesses are 3, 4 and 0. Their
        // squares add up to 25, which equals the squared radius, so mere contact counts as
        // touching.
        const auto excess = [](float c, float lo, float hi) { return c < lo ? lo - c : c > hi ? c - hi : 0.0f; };
        const float x = excess(m_centre.x, min.x, max.x), y = excess(m_centre.y, min.y, max.y),
                    z = excess(m_centre.z, min.z, max.z);
        float distance_sq = 0.0f;
        distance_sq += x * x;
        distance_sq += y * y;
        distance_sq += z * z;
        return distance_sq <= m_radius_sq;
    }

    CSubdivObjectVisitor* m_visitor;
    void* m_context;
    const BoundingVolume* m_shape;
    bool m_sphere;
    Vec3 m_centre;
    float m_radius_sq = 0.0f;
};

void SetVec(float* out, const Vec3& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

}  // namespace

bool CDAABBSubdiv::TraceLine(t_trace_query& query, int32_t /*unused*/)
{
    CV_PERF_MONITOR("CDAABBSubdiv_TraceLine", kGroup);
    query.count = 0;
    // The flag is set on the caller's record and is not taken off afterwards, so a query that is
    // used again keeps it.
    if (IgnoreDummies())
        query.flags |= t_trace_query::kNoDummies;
    const bool any = (query.flags & t_trace_query::kAnyHit) != 0;
    CTraceVisitor visitor(query, !any);
    if (any)
        m_tree->TraceAny(*query.start, *query.end, &visitor, nullptr);
    else
        m_tree->TraceNearest(*query.start, *query.end, &visitor, nullptr);
    return query.count != 0;
}

void CDAABBSubdiv::TraceLinePair(t_trace_query& first, t_trace_query& second)
{
    const auto nearest = [](const t_trace_query& query) { return !(query.flags & t_trace_query::kAnyHit); };
    const auto same = [](const Vec3* a, const Vec3* b) { return a->x == b->x && a->y == b->y && a->z == b->z; };
    // One walk can serve both queries only if both want the nearest hit and their segments match
    // exactly. The points are compared by value, so separate Vec3 objects with equal coordinates
    // still qualify.
    if (!nearest(first) || !nearest(second) || !same(first.start, second.start) || !same(first.end, second.end)) {
        TraceLine(first, 0);
        TraceLine(second, 0);
        return;
    }
    CV_PERF_MONITOR("CDAABBSubdiv_TraceLine", kGroup);
    t_trace_query* queries[2] = {&first, &second};
    // The same preparation as in TraceLine, done for both records before the visitors are built.
    // Nothing is returned, so callers read each record's count.
    for (t_trace_query* query : queries) {
        query->count = 0;
        if (IgnoreDummies())
            query->flags |= t_trace_query::kNoDummies;
    }
    CTraceVisitor first_visitor(first, true), second_visitor(second, true);
    m_tree->TraceNearestPair(*first.start, *first.end, &first_visitor, &second_visitor);
}

int CDAABBSubdiv::Collide(t_collide_query& query)
{
    CV_PERF_MONITOR("CDAABBSubdiv_Collide", kGroup);
    std::vector<CSceneObject*> temporary;
    const int32_t capacity = query.capacity;
    // Plain kCollect writes through results, so a query without an array borrows one here. Its
    // entries are thrown away at the end: such a caller learns only what CollideShape leaves in
    // the query.
    const bool use_temporary = (query.flags & t_collide_query::kCollect) && !query.results;
    if (use_temporary) {
        temporary.resize(kTempCollideResults);
        query.results = temporary.data();
        query.capacity = kTempCollideResults;
    }
    // The count is not reset on the way in, so with the caller's own array new entries follow
    // those already counted.
    CCollideWalker walker(query, IgnoreDummies());
    m_tree->Traverse(&walker, nullptr);
    // The borrowed pointer is taken back before the vector frees its memory, and the caller's
    // capacity returns with it. The count drops to zero because its entries are gone.
    if (use_temporary) {
        query.results = nullptr;
        query.capacity = capacity;
        query.count = 0;
    }
    return 1;
}

int CDAABBSubdiv::ProcessRegion(CSubdivObjectVisitor* visitor, void* context, const BoundingVolume* shape,
                                CSceneObject* start)
{
    CRegionWalker walker(visitor, context, shape);
    // A start object that is in no node yields null, the same as giving no start at all.
    m_tree->Traverse(&walker, start ? start->GetSubdivNode() : nullptr);
    return 1;
}

int CDAABBSubdiv::ProcessObjects(CSubdivObjectVisitor* visitor, void* context, CSceneObject* start)
{
    CV_PERF_MONITOR("CDAABBSubdiv_ProcessObjects", kGroup);
    return ProcessRegion(visitor, context, nullptr, start);
}

int CDAABBSubdiv::ProcessObjectsInAABB(CSubdivObjectVisitor* visitor, void* context, const Vec3& min, const Vec3& max,
                                       CSceneObject* start)
{
    CV_PERF_MONITOR("CDAABBSubdiv_ProcessObjectsInAABB", kGroup);
    BoundingVolume shape;
    shape.kind = BOUNDING_AABB;
    SetVec(shape.data, min);
    SetVec(shape.data + 3, max);
    return ProcessRegion(visitor, context, &shape, start);
}

int CDAABBSubdiv::ProcessObjectsInOBB(CSubdivObjectVisitor* visitor, void* context, const t_obb& box,
                                      CSceneObject* start)
{
    CV_PERF_MONITOR("CDAABBSubdiv_ProcessObjectsInOBB", kGroup);
    BoundingVolume shape;
    shape.kind = BOUNDING_OBB;
    // The copy below moves exactly 16 floats, so both arrays must have the same size.
    static_assert(sizeof(box.m) == sizeof(shape.data));
    std::copy(box.m, box.m + 16, shape.data);
    return ProcessRegion(visitor, context, &shape, start);
}

int CDAABBSubdiv::ProcessObjectsInSphere(CSubdivObjectVisitor* visitor, void* context, const Vec3& centre,
                                         float radius, CSceneObject* start)
{
    CV_PERF_MONITOR("CDAABBSubdiv_ProcessObjectsInSphere", kGroup);
    BoundingVolume shape;
    shape.kind = BOUNDING_SPHERE;
    // The layout the walker's constructor unpacks: centre in 0 to 2, radius in 3.
    SetVec(shape.data, centre);
    shape.data[3] = radius;
    return ProcessRegion(visitor, context, &shape, start);
}
