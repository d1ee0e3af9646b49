// CDAABBSubdiv's visible set: one walk of the tree culls nodes and objects
// against the view planes, objects too small on screen, and nodes and objects
// that the hardware visibility filter found hidden (its answers come one
// frame late, so every test also queues the query that answers next frame);
// a second walk gathers sun shadow casters whose shadow shaft can reach the
// view; the hardware-occlusion fix keeps agents seen last time visible for one
// more calculation while they stay in the frustum.
#include "foundation/geometry/box_silhouette.h"
#include "foundation/geometry/hull.h"
#include "foundation/geometry/primitive_isec.h"
#include "foundation/perf/perf_monitor.h"
#include "game/camera/camera.h"
#include "mesh/occlusion/visibility_hom_dx.h"
#include "mesh/subdiv/vis_filter.h"
#include "scene/object/geometry_node.h"
#include "scene/subdivision/daabb_subdiv.h"

#include <algorithm>
#include <cmath>

namespace {

// Works out what one camera sees by running two visitors over the same tree, both sharing a
// context filled from the request. The main walk must come first: it marks the geometry it accepts
// or finds too small, and the shadow walk skips whatever carries that mark. Both ask the
// visibility filter for an earlier answer and queue a new query under the same key, and tags keep
// view answers apart from shaft answers. The occlusion fix runs last, as it compares the finished
// visible list with the objects remembered from the previous calculation.
constexpr const char* kDaabbVisibleSetGroup = "Scene subdiv";
// The most view planes that are used; CalcVisibleSet and the occlusion fix both cap the request's
// count to it.
constexpr int kMaxPlanes = 6;
constexpr int kMaxShaftPlanes = 8;

// Widens a box when used in pairs: a negative amount for the minimum corner, a positive one for
// the maximum.
Vec3 Grown(const Vec3& v, float by) { return Vec3(v.x + by, v.y + by, v.z + by); }

bool PointInBox(const Vec3& p, const Vec3& min, const Vec3& max, float margin)
{
    // Bounds are inclusive. With a box from 0 to 10 and a margin of 2.5, each coordinate may run
    // from -2.5 to 12.5.
    return p.x >= min.x - margin && p.x <= max.x + margin && p.y >= min.y - margin && p.y <= max.y + margin &&
           p.z >= min.z - margin && p.z <= max.z + margin;
}

// Where a box (centre, half extent) lies against a plane: -1 outside, 1 inside, 0 straddling.
int ClassifyBox(const float plane[4], const Vec3& centre, const Vec3& half)
{
    // m is the plane's value at the centre and r the box's reach along the normal. For the plane
    // (1,0,0,-5) and half extents of 1, a centre at x=3 gives m=-2, r=1 and so -1; x=5 gives 0;
    // x=6 gives m-r=0 and so 1. The normal need not have unit length, because m and r scale alike
    // and only signs matter.
    const float m = plane[0] * centre.x + plane[1] * centre.y + plane[2] * centre.z + plane[3];
    const float r = std::fabs(plane[0]) * half.x + std::fabs(plane[1]) * half.y + std::fabs(plane[2]) * half.z;
    return m + r < 0.0f ? -1 : (m - r >= 0.0f ? 1 : 0);
}

// Whether the box and the box moved by the sweep both lie outside one of the planes.
bool SweptBoxOutside(const float (*planes)[4], int count, const Vec3& min, const Vec3& max, const Vec3& sweep)
{
    const Vec3 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f);
    const Vec3 half(max.x - centre.x, max.y - centre.y, max.z - centre.z);
    const Vec3 moved = Vec3Add(centre, sweep);
    for (int i = 0; i < count; ++i) {
        // Both ends must lie outside the same plane, for then everything between them does too.
        // Ends outside two different planes prove nothing, since the sweep may cross the view. For
        // the plane x>=0 and a box at -10 with half extent 1, a sweep of 5 ends at -5 and is
        // culled; a sweep of 20 ends at 10 and is kept. With no planes nothing is culled.
        if (ClassifyBox(planes[i], centre, half) < 0 && ClassifyBox(planes[i], moved, half) < 0)
            return true;
    }
    return false;
}

// Turns each plane so that the point lies on its inner side.
void OrientPlanesToward(float (*planes)[4], int count, const Vec3& inside)
{
    for (int i = 0; i < count; ++i) {
        float* p = planes[i];
        // Negating all four terms turns the normal round but leaves the plane where it is. A point
        // exactly on the plane leaves it unchanged.
        if (p[0] * inside.x + p[1] * inside.y + p[2] * inside.z + p[3] < 0.0f) {
            for (int k = 0; k < 4; ++k)
                p[k] = -p[k];
        }
    }
}

// Whether the point lies within the prism the box's silhouette sweeps along the direction from
// the box's near side to its far side plus the length (2 units of tolerance across the sides).
// projection_low/high: the box's extent along the direction.
bool PointInsideShaft(const Vec3& point, const Vec3& direction, float length, float projection_low,
                      float projection_high, float (*planes)[4], int count, const Vec3& centre)
{
    // The test along the direction. With the box spanning 4 to 6 and a length of 100, values from
    // 4 to 106 pass. The direction must have unit length for these to be scene distances.
    const float p = Vec3Dot(point, direction);
    if (p < projection_low || p > projection_high + length)
        return false;
    // The silhouette planes may face either way, so the box centre, which lies inside the prism,
    // settles their sides first. This changes the caller's array.
    OrientPlanesToward(planes, count, centre);
    // With no planes only the test along the direction counts, which makes the answer true more
    // often.
    for (int i = 0; i < count; ++i) {
        const float* q = planes[i];
        if (q[0] * point.x + q[1] * point.y + q[2] * point.z + q[3] < -2.0f)
            return false;
    }
    return true;
}

bool PointInside_AABB_Shaft(const Vec3& point, const Vec3& direction, const Vec3& min, const Vec3& max, float length)
{
    CV_PERF_MONITOR("PointInside_AABB_Shaft", kDaabbVisibleSetGroup);
    const Vec3 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f);
    // Half the box's length along the direction: half extents (1,2,3) seen along (0,0,-1) give 3.
    const float reach = std::fabs(direction.x) * (max.x - centre.x) + std::fabs(direction.y) * (max.y - centre.y) +
                        std::fabs(direction.z) * (max.z - centre.z);
    const float middle = Vec3Dot(centre, direction);
    float planes[6][4];
    int count = 0;
    // Without a silhouette the sides stay untested. A doubtful point then counts as inside, which
    // lets the caster through instead of culling it by the filter.
    if (!AabbSilhouettePlanes(min, max, direction, planes, &count))
        count = 0;
    return PointInsideShaft(point, direction, length, middle - reach, middle + reach, planes, count, centre);
}

bool PointInside_OBB_Shaft(const Vec3& point, const Vec3& direction, const ObbRecord& box, float length)
{
    CV_PERF_MONITOR("PointInside_OBB_Shaft", kDaabbVisibleSetGroup);
    float reach = 0.0f;
    // The same projection as for the axis-aligned box, but taken over the box's own axes and
    // extents.
    for (int i = 0; i < 3; ++i)
        reach += std::fabs(Vec3Dot(box.Axis(i), direction)) * box.Extent(i);
    const float middle = Vec3Dot(box.Centre(), direction);
    float planes[6][4];
    int count = 0;
    if (!ObbSilhouettePlanes(box, direction, planes, &count))
        count = 0;
    return PointInsideShaft(point, direction, length, middle - reach, middle + reach, planes, count, box.Centre());
}

// The filter's key of a scene object: its handle slot.
t_vis_key ObjectKey(CSceneObject* object, uint32_t tag)
{
    // The tag separates object slots from tree node ids, which are small numbers too and could
    // otherwise share an answer.
    return t_vis_key{uint32_t(object->GetSceneObjectRef()->GetSlot()), tag};
}

int32_t SlotOf(CSceneObject* object) { return object->GetSceneObjectRef()->GetSlot(); }

}  // namespace

// Local to one calculation: the planes of the view and of the sun shaft, the outputs, the
// filter and what the visitors read of the request.
struct CDAABBSubdiv::t_vis_context {
    // Borrowed pointers: the context lives on CalcVisibleSet's stack and owns nothing it points
    // to.
    CDAABBSubdiv* subdiv = nullptr;
    t_visible_set_request* request = nullptr;
    float planes[kMaxPlanes][4] = {};
    float shaft_planes[kMaxShaftPlanes][4] = {};
    int32_t plane_count = 0;
    int32_t shaft_plane_count = 0;
    // Starts inverted, so the first accepted node sets the bounds and an empty view leaves min
    // above max.
    Vec3 vis_min{1e9f, 1e9f, 1e9f};
    Vec3 vis_max{-1e9f, -1e9f, -1e9f};
    COcclQueryVisFilter* filter = nullptr;
    bool ignore_dummies = false;
    Vec3 eye;
    Vec3 camera_position;
    float camera_near = 0.0f;
    Vec3 sun_dir;
    // The sun direction times the extrusion: how far a shadow is followed from its caster.
    Vec3 sun_sweep;
    float extrusion = 0.0f;
    float stamp = 0.0f;
    int32_t occluded_lights = 0;

    // Every bit of the request's masks and none of the reasons an object is never visible.
    bool IsCandidate(CSceneObject* object) const
    {
        const uint32_t saved = object->GetSysFlags();
        // The run-time skip flag and the hidden layer rule an object out whatever the request's
        // masks say.
        if ((saved & SCENE_OBJECT_HIDDEN) || (object->GetRtFlags() & SO_VIS_SKIP) || LayerHidesFromQueries(object))
            return false;
        if (ignore_dummies && (saved & SCENE_OBJECT_DUMMY))
            return false;
        // An empty required mask lets everything through. Unlike the trace filter, only the saved
        // system flags are checked here.
        return !(saved & request->excluded_flags) && (saved & request->required_flags) == request->required_flags;
    }
};

// The main walk: node occlusion by the filter, then lights and geometry nodes.
class CDAABBSubdiv::CSceneVisVisitor : public CDynamicAABBTree::CDAABBVisVisitor {
public:
    // Points into the subdivision's own counters, so both walks add to the same set, which
    // CalcVisibleSet clears at the start.
    explicit CSceneVisVisitor(t_vis_context& context) : m_ctx(context), m_stats(context.subdiv->m_stats) {}

    bool TestNodeFirst(const CDynamicAABBTree::t_vis_node&, int32_t*) override { return true; }

    bool TestNodeOcclusion(const CDynamicAABBTree::t_vis_node& record, CSceneSubdivNode* node, int32_t id,
                           void*) override
    {
        ++m_stats[STAT_TESTED_NODES];
        // A box around or close to the viewer has faces behind the eye, so an occlusion test of it
        // would tell little. Such a node is kept without asking the filter.
        if (PointInBox(m_ctx.eye, record.min, record.max, 10.0f)) {
            ++m_stats[STAT_VIEWER_INSIDE_NODES];
            return true;
        }
        COcclQueryVisFilter* filter = m_ctx.filter;
        if (!filter)
            return true;
        ++m_stats[STAT_HW_TESTED_NODES];
        // The slight growth keeps the tested box clear of surfaces that lie exactly on its faces.
        const Vec3 min = Grown(record.min, -0.05f), max = Grown(record.max, 0.05f);
        // Very large boxes are taken as visible and get no query. The limit applies to the grown
        // box: a side of 499.95 becomes 500.05 and is over it.
        if (std::max({max.x - min.x, max.y - min.y, max.z - min.z}) >= 500.0f) {
            ++m_stats[STAT_EXTENTS_REJECTED_NODES];
            return true;
        }
        const t_vis_key key{uint32_t(id), COcclQueryVisFilter::kTagSceneNode};
        // The earlier answer is read before the new query goes in under the same key. The query is
        // queued whatever the answer, otherwise a culled node could not be found visible again.
        const int visible = filter->NodeVisibleOpt2(key, m_ctx.stamp);
        filter->AddAABBQueryOpt(min, max, key, m_ctx.stamp);
        if (visible)
            return true;
        // Culled, but the level below keeps being measured so that next frame has its answers.
        CDynamicAABBTree* tree = m_ctx.subdiv->m_tree.get();
        for (CSceneSubdivNode* child : node->child) {
            if (!child)
                continue;
            // Comes before the child's box is read, so the query uses the box as the tree has
            // prepared it.
            tree->Prepare(child);
            filter->AddAABBQueryOpt(child->min, child->max,
                                    t_vis_key{uint32_t(child->id), COcclQueryVisFilter::kTagSceneNode}, m_ctx.stamp);
            ++m_stats[STAT_MARGIN_NODES];
        }
        for (const CSceneSubdivNode::t_entry& entry : node->objects) {
            auto* object = static_cast<CSceneObject*>(entry.object);
            const Vec3* box_min = nullptr;
            const Vec3* box_max = nullptr;
            object->GetCurrentBoxPtr(&box_min, &box_max);
            // The same key that VisitLight and VisitGeometry look up, so an answer is waiting if
            // this node opens next frame.
            filter->AddAABBQueryOpt(*box_min, *box_max, ObjectKey(object, COcclQueryVisFilter::kTagSceneObject),
                                    m_ctx.stamp);
            ++m_stats[STAT_MARGIN_OBJECTS];
        }
        ++m_stats[STAT_HW_CULLED_NODES];
        ++m_stats[STAT_TERM_NODES];
        // The walk stops at this node. Its objects are not visited, which is why their queries had
        // to be queued above.
        return false;
    }

    bool VisitObject(const CDynamicAABBTree::t_vis_object& record) override
    {
        auto* object = static_cast<CSceneObject*>(record.object);
        // Rejection still returns true: one unwanted object must not end the walk for the rest.
        if (!m_ctx.IsCandidate(object))
            return true;
        const int kind = object->GetSceneObjectType();
        if (kind == 1)
            VisitLight(object);
        else if (kind == 0 && m_ctx.request->visible)
            VisitGeometry(static_cast<CGeometryNode*>(object), record);
        return true;
    }

private:
    void VisitLight(CSceneObject* light)
    {
        std::vector<CSceneObject*>* lights = m_ctx.request->lights;
        if (!lights)
            return;
        Vec3 min, max;
        light->GetCurrentBox(&min, &max);
        COcclQueryVisFilter* filter = m_ctx.filter;
        // A light whose box holds the eye, or lies within 2.5 units of it, is taken without a
        // query. Without a filter each candidate light is taken.
        if (filter && !PointInBox(m_ctx.eye, min, max, 2.5f)) {
            const t_vis_key key = ObjectKey(light, COcclQueryVisFilter::kTagSceneObject);
            const int visible = filter->NodeVisibleOpt2(key, m_ctx.stamp);
            filter->AddAABBQueryOpt(min, max, key, m_ctx.stamp);
            // A hidden light is counted but not listed, and the total reaches the request at the
            // end. Its query is already queued, so it can return.
            if (!visible) {
                ++m_ctx.occluded_lights;
                return;
            }
        }
        lights->push_back(light);
    }

    // Kind 0 is a geometry node (CSceneObject::GetSceneObjectType).
    void VisitGeometry(CGeometryNode* node, const CDynamicAABBTree::t_vis_object& record)
    {
        const t_visible_set_request& request = *m_ctx.request;
        if (request.contrib_culling) {
            const Vec3 centre((record.min.x + record.max.x) * 0.5f, (record.min.y + record.max.y) * 0.5f,
                              (record.min.z + record.max.z) * 0.5f);
            // The longest side stands for the object's size, so a long thin object is judged by
            // its length.
            const float extent = std::max(
                {record.max.x - record.min.x, record.max.y - record.min.y, record.max.z - record.min.z});
            const float distance = std::sqrt(Vec3Dot(Vec3Sub(centre, m_ctx.camera_position),
                                                     Vec3Sub(centre, m_ctx.camera_position)));
            // Half the size times the near distance over the distance: a size of 2 with near 0.5
            // at 50 units gives about 0.01, stored as 3 of 255. The small addend avoids a division
            // by zero at the camera, and the cap at 1 keeps the stored value within a byte.
            const float contribution = std::min(extent * 0.5f * m_ctx.camera_near / (distance + 0.00001f), 1.0f);
            node->m_lod_factor[0] = node->m_lod_factor[1] = uint8_t(std::lround(contribution * 255.0f));
            // Falling below either threshold is enough, so the larger one decides.
            if (contribution < request.contrib_thresholds[0] || contribution < request.contrib_thresholds[1]) {
                ++m_stats[STAT_CONTRIB_CULLED_OBJECTS];
                // The shadow walk skips nodes with this mark, so an object too small to draw is
                // not gathered as a sun caster either.
                node->SetRtFlags(node->GetRtFlags() | SO_VIS_SMALL_CULLED);
                return;
            }
        } else {
            node->m_lod_factor[0] = node->m_lod_factor[1] = 255;
        }
        COcclQueryVisFilter* filter = m_ctx.filter;
        if (filter && !PointInBox(m_ctx.eye, record.min, record.max, 2.5f)) {
            const t_vis_key key = ObjectKey(node, COcclQueryVisFilter::kTagSceneObject);
            const int visible = filter->NodeVisibleOpt2(key, m_ctx.stamp);
            // The oriented box fits a turned object more closely than its axis-aligned box, so
            // fewer hidden objects pass. Both kinds of query use the same key.
            if (m_ctx.subdiv->hw_occl_use_OBBs) {
                ObbRecord box;
                node->GetWorldOBB(&box);
                for (int i = 12; i < 15; ++i)
                    box.m[i] += 0.05f;
                filter->AddOBBQueryOpt(box, key, m_ctx.stamp);
            } else {
                filter->AddAABBQueryOpt(Grown(record.min, -0.05f), Grown(record.max, 0.05f), key, m_ctx.stamp);
            }
            ++m_stats[STAT_HW_TESTED_OBJECTS];
            // Returns without setting the mark, so the shadow walk can still pick this node up:
            // something hidden from the eye may cast a shadow into view.
            if (!visible) {
                ++m_stats[STAT_HW_REJECTED_OBJECTS];
                return;
            }
        }
        // The mark here means the node is dealt with, not that it is small. It goes into the
        // caster list just below, and the mark keeps the shadow walk from adding it a second time.
        node->SetRtFlags((node->GetRtFlags() | SO_VIS_SMALL_CULLED) & ~uint32_t(SO_VIS_NOT_SEEN));
        const Vec3* box_min = nullptr;
        const Vec3* box_max = nullptr;
        node->GetCurrentBoxPtr(&box_min, &box_max);
        m_ctx.vis_min = Vec3(std::min(m_ctx.vis_min.x, box_min->x), std::min(m_ctx.vis_min.y, box_min->y),
                             std::min(m_ctx.vis_min.z, box_min->z));
        m_ctx.vis_max = Vec3(std::max(m_ctx.vis_max.x, box_max->x), std::max(m_ctx.vis_max.y, box_max->y),
                             std::max(m_ctx.vis_max.z, box_max->z));
        node->m_view_distance = record.distance;
        request.visible->push_back(node);
        // Visible nodes join the casters at once, without a test of whether they cast shadows.
        if (request.sun_casters)
            request.sun_casters->push_back(node);
    }

    t_vis_context& m_ctx;
    int32_t* m_stats;
};

// The shadow walk: nodes and objects whose shadow, swept along the sun, can reach the view.
class CDAABBSubdiv::CSunCasterVisVisitor : public CDynamicAABBTree::CDAABBVisVisitor {
public:
    CSunCasterVisVisitor(t_vis_context& context, CDynamicAABBTree::t_vis_query& query)
        : m_ctx(context), m_query(query), m_stats(context.subdiv->m_stats)
    {
    }

    bool TestNodeFirst(const CDynamicAABBTree::t_vis_node& record, int32_t* pass) override
    {
        // Tests the shadow's sweep against the view planes. The query's own planes are the sides
        // of the sun shaft, so the two tests cull different things.
        if (SweptBoxOutside(m_ctx.planes, m_ctx.plane_count, record.min, record.max, m_ctx.sun_sweep)) {
            ++m_query.swept_culled_nodes;
            return false;
        }
        // Set while the eye may still lie within the shaft. Once cleared the test is left out,
        // because a smaller box inside this one sweeps a shaft inside this one's.
        if (*pass) {
            *pass = PointInside_AABB_Shaft(m_ctx.eye, m_ctx.sun_dir, record.min, record.max, m_ctx.extrusion) ? 1 : 0;
            // With the eye inside the shadow volume an occlusion answer would be no guide, so the
            // node is kept without a query.
            if (*pass)
                return true;
        }
        COcclQueryVisFilter* filter = m_ctx.filter;
        if (!filter)
            return true;
        ++m_stats[STAT_TESTED_SHAFT_NODES];
        // The shaft tag keeps this apart from the main walk's answer for the same node: a node can
        // be hidden while its shadow is in view.
        const t_vis_key key{uint32_t(record.id), COcclQueryVisFilter::kTagSceneNodeShaft};
        const int visible = filter->NodeVisibleOpt2(key, m_ctx.stamp);
        // Queries the box stretched along the sun by the extrusion, widened by one unit. It is
        // queued before the answer is acted on, so a culled shaft is measured again.
        filter->AddAABBQueryExtOpt(Grown(record.min, -1.0f), Grown(record.max, 1.0f), m_ctx.sun_dir, m_ctx.extrusion,
                                   key, m_ctx.stamp);
        if (visible)
            return true;
        ++m_stats[STAT_CULLED_SHAFT_NODES];
        return false;
    }

    bool TestNodeOcclusion(const CDynamicAABBTree::t_vis_node&, CSceneSubdivNode*, int32_t, void*) override
    {
        // Nothing is left to test here, as this walk does its occlusion work in TestNodeFirst.
        return true;
    }

    bool VisitObject(const CDynamicAABBTree::t_vis_object& record) override
    {
        auto* object = static_cast<CSceneObject*>(record.object);
        // Geometry only, which the cast below relies on. The two marks leave out nodes the main
        // walk listed or found too small, and those already marked for the sun.
        if (!m_ctx.IsCandidate(object) || object->GetSceneObjectType() != 0 ||
            (object->GetRtFlags() & (SO_VIS_SMALL_CULLED | SO_SUN_VIS_MARK)))
            return true;
        auto* node = static_cast<CGeometryNode*>(object);
        // Either the saved flag or the node's own answer makes it a caster; only when both say no
        // is it dropped.
        if (!(node->GetSysFlags() & SCENE_OBJECT_CAST_PROJECTED_SHADOWS) && !node->CastsShadows())
            return true;
        if (SweptBoxOutside(m_ctx.planes, m_ctx.plane_count, record.min, record.max, m_ctx.sun_sweep)) {
            ++m_query.swept_culled_objects;
            return true;
        }
        ObbRecord box;
        node->GetWorldOBB(&box);
        // The exact shaft test runs only if the record's pass value still allows the eye to be
        // inside; otherwise the filter decides directly.
        const bool eye_inside = record.pass && PointInside_OBB_Shaft(m_ctx.eye, m_ctx.sun_dir, box, m_ctx.extrusion);
        COcclQueryVisFilter* filter = m_ctx.filter;
        if (!eye_inside && filter) {
            const t_vis_key key = ObjectKey(node, COcclQueryVisFilter::kTagSceneObjectShaft);
            const int visible = filter->NodeVisibleOpt2(key, m_ctx.stamp);
            ++m_stats[STAT_TESTED_SHAFT_OBJECTS];
            filter->AddOBBQueryExtOpt(box, m_ctx.sun_dir, m_ctx.extrusion, key, m_ctx.stamp);
            if (!visible) {
                ++m_stats[STAT_CULLED_SHAFT_OBJECTS];
                return true;
            }
        }
        node->m_view_distance = record.distance;
        // Used without a null check because CalcVisibleSet starts this walk only for a request
        // that has the list.
        m_ctx.request->sun_casters->push_back(node);
        return true;
    }

private:
    t_vis_context& m_ctx;
    CDynamicAABBTree::t_vis_query& m_query;
    int32_t* m_stats;
};

int CSceneSubdivision::CalcVisibleSet(t_visible_set_request& request)
{
    // Each list is optional. Clearing them here means a reused request carries nothing over from
    // its last use.
    for (std::vector<CSceneObject*>* list : {request.visible, request.lights, request.sun_casters}) {
        if (list)
            list->clear();
    }
    request.vis_min = Vec3(1e9f, 1e9f, 1e9f);
    request.vis_max = Vec3(-1e9f, -1e9f, -1e9f);
    request.occluded_lights = 0;
    return 1;
}

int CDAABBSubdiv::CalcVisibleSet(t_visible_set_request& request)
{
    CV_PERF_MONITOR("CDAABBSubdiv_CalcVisibleSet", kDaabbVisibleSetGroup);
    // Run before the camera check, so a request without a camera still returns empty lists and
    // inverted bounds, with the counters at zero.
    CSceneSubdivision::CalcVisibleSet(request);
    std::fill(std::begin(m_stats), std::end(m_stats), 0);
    CCamera* camera = request.camera;
    if (!camera)
        return 1;

    t_vis_context ctx;
    ctx.subdiv = this;
    ctx.request = &request;
    // Limits the copy to the context's six planes; a negative count becomes zero.
    ctx.plane_count = std::clamp(request.plane_count, 0, kMaxPlanes);
    for (int i = 0; i < ctx.plane_count; ++i)
        std::copy(request.planes[i], request.planes[i] + 4, ctx.planes[i]);
    ctx.filter = request.vis_filter;
    ctx.ignore_dummies = IgnoreDummies();
    ctx.camera_position = camera->GetPosition();
    ctx.camera_near = camera->GetNear();
    ctx.stamp = request.query_stamp;
    ctx.extrusion = request.shadow_extrusion;
    ctx.sun_dir = request.sun_dir;
    // Unit length makes the extrusion a real distance in the sweep and in the shaft tests. The
    // request's own direction is left as given.
    Vec3Normalize(ctx.sun_dir);
    ctx.sun_sweep = Vec3Scale(ctx.sun_dir, ctx.extrusion);
    Vec3 corners[8];
    // Casters are gathered for a shortened frustum, from 0.5 to max_ssc_gather_dist, so raising
    // that setting widens the shadow walk.
    camera->GetFrustumCorners(corners, 0.5f, max_ssc_gather_dist);
    int shaft_count = 0;
    // If no edge planes can be made, the count stays at zero and the shadow walk has no shaft
    // planes to cull by.
    if (CalcPolygonEdgePlanes(corners, ctx.sun_dir, ctx.shaft_planes, &shaft_count)) {
        Vec3 middle;
        for (const Vec3& corner : corners)
            middle = Vec3Add(middle, Vec3Scale(corner, 0.125f));
        // The mean of the eight corners lies inside the frustum, so it shows which side of each
        // plane to keep.
        OrientPlanesToward(ctx.shaft_planes, shaft_count, middle);
        ctx.shaft_plane_count = shaft_count;
    }
    ctx.eye = ctx.camera_position;

    CDynamicAABBTree::t_vis_query query;
    query.eye = ctx.eye;
    query.planes = ctx.planes;
    query.plane_count = ctx.plane_count;
    // One bit for each plane in use: six planes give 63, none gives 0.
    query.plane_mask = (uint32_t(1) << ctx.plane_count) - 1;
    CSceneVisVisitor main_visitor(ctx);
    query.visitor = &main_visitor;
    query.context = &ctx;
    if (request.occlusion_map)
        request.occlusion_map->SetViewerPos(ctx.eye);
    // Without an occlusion map or filter the mode keeps its default and the occlusion step is not
    // requested.
    if (request.occlusion_map || request.vis_filter)
        query.mode = CDynamicAABBTree::t_vis_query::kTestOcclusion;
    // Has to finish before the shadow walk, which depends on the marks it leaves on the nodes.
    m_tree->VisibilityQuery(&query, nullptr, 0);
    m_last_stamp = request.query_stamp;

    if (request.sun_casters && gather_sun_shadow_casters) {
        CDynamicAABBTree::t_vis_query shadow;
        shadow.eye = ctx.eye;
        shadow.planes = ctx.shaft_planes;
        shadow.plane_count = ctx.shaft_plane_count;
        shadow.plane_mask = (uint32_t(1) << ctx.plane_count) - 1;
        CSunCasterVisVisitor caster_visitor(ctx, shadow);
        shadow.visitor = &caster_visitor;
        shadow.context = &ctx;
        shadow.mode = CDynamicAABBTree::t_vis_query::kTestNodeFirst;
        // The last argument is 1 here and 0 in the main walk: the shadow walk starts by assuming
        // the eye may be inside a shaft.
        m_tree->VisibilityQuery(&shadow, nullptr, 1);
    }
    if (hw_occl_fix && request.visible)
        FixHardwareOcclusion(request);

    // The bounds cover what the main walk accepted. Objects the fix adds do not widen them.
    request.vis_min = ctx.vis_min;
    request.vis_max = ctx.vis_max;
    request.occluded_lights = ctx.occluded_lights;
    ++m_num_passes;
    return 1;
}

void CDAABBSubdiv::FixHardwareOcclusion(t_visible_set_request& request)
{
    CV_PERF_MONITOR("CDAABBSubdiv_HWOcclFix", "Render");
    std::vector<CSceneObject*>& visible = *request.visible;
    auto by_slot = [](CSceneObject* a, CSceneObject* b) { return SlotOf(a) < SlotOf(b); };
    // Sorting by slot allows the binary search below. It also reorders the caller's list, which no
    // longer follows the walk.
    std::sort(visible.begin(), visible.end(), by_slot);
    m_new_visible.clear();
    // Filled before anything is forced, so it holds only what the walk itself accepted. An agent
    // seen in calculation 10 and rejected in 11 is forced in 11, but is not remembered there, so
    // 12 does not force it again.
    for (CSceneObject* object : visible) {
        if (object->GetRtFlags() & (SO_AGENT | SO_ENTITY_BOUND))
            m_new_visible.emplace_back(*object->GetSceneObjectRef());
    }
    // Forced objects are appended unsorted, so the search must stay within the part that was
    // sorted.
    const size_t sorted_count = visible.size();
    const int plane_count = std::min(request.plane_count, kMaxPlanes);
    int forced = 0;
    for (const CObjRef& kept : m_kept_visible) {
        // The list holds references and not pointers, since an object may be destroyed between two
        // calculations; one that no longer resolves is skipped.
        void* found = kept.Get();
        if (!found)
            continue;
        // The untyped pointer goes back through CBaseObject first, as a direct cast from void to
        // the derived type would not adjust the address.
        auto* object = static_cast<CSceneObject*>(static_cast<CBaseObject*>(found));
        // Already accepted by this walk, so adding it would list it twice. The iterators are taken
        // afresh each time because push_back may move the storage.
        if (std::binary_search(visible.begin(), visible.begin() + std::ptrdiff_t(sorted_count), object, by_slot))
            continue;
        Vec3 min, max;
        object->GetCurrentBox(&min, &max);
        uint32_t mask = (uint32_t(1) << plane_count) - 1;
        // An object that has left the view planes is let go, so only loss through other culling is
        // bridged.
        if (!AABBPlanesTest(min, max, request.planes, &mask))
            continue;
        visible.push_back(object);
        ++forced;
    }
    if (dbg_msg && forced > 0)
        Log("Frame#%d: forced visibility for %d nodes", m_num_passes, forced);
    // Replaces the old list whole, so the memory reaches back one calculation and no further.
    m_kept_visible = m_new_visible;
}
