// CSceneSubdivision: the spatial subdivision of a scene. The scene objects map,
// re-map and unmap themselves into it; the scene builds it after a load and
// validates it; game code, AI, cameras, sound and physics ask it for line
// traces, collision gathering and region queries. The scene owns it; it owns
// none of the objects. The base answers every query with nothing, so that a
// scene without a real subdivision (and the tests' recording one) works.
// Once per rendered view the scene renderer asks it for the visible set
// (CalcVisibleSet). CDAABBSubdiv (daabb_subdiv.h) is the implementation, made
// by the core factory "scene_subdiv_daabb".
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"
#include "scene/subdivision/scene_queries.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

class CCamera;
class COcclQueryVisFilter;
class CRendDevice;
class CVisibilityHOM_DX;
class CScene;
class CSceneObject;
struct CSceneSubdivNode;

class CSceneSubdivision : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    using t_trace_query = ::t_trace_query;
    using t_trace_hit = ::t_trace_hit;

    // What the scene renderer asks of one view's visible set; "out" fields are written by
    // CalcVisibleSet, the lists are emptied on entry. Pointers are not owned.
    struct t_visible_set_request {
        CCamera* camera = nullptr;              // view matrix, eye, near distance, frustum corners
        Vec3 eye;                               // the caller's; the calculation takes the camera's
        Vec3 sun_dir;                           // unit vector
        float shadow_extrusion = 0.0f;          // how far a caster is swept along the sun
        const float (*planes)[4] = nullptr;     // n, d: inside where n . p + d >= 0
        int32_t plane_count = 0;                // at most 6
        Vec3 vis_min{1e9f, 1e9f, 1e9f};         // out: the box of the accepted objects
        Vec3 vis_max{-1e9f, -1e9f, -1e9f};
        std::vector<CSceneObject*>* visible = nullptr;      // out: geometry nodes; null: none accepted
        std::vector<CSceneObject*>* lights = nullptr;       // out: lights; null: lights ignored
        std::vector<CSceneObject*>* sun_casters = nullptr;  // out; null: no shadow walk
        CVisibilityHOM_DX* occlusion_map = nullptr;         // given the eye position only
        CBaseObject* vis_helper = nullptr;                  // not used by the calculation
        COcclQueryVisFilter* vis_filter = nullptr;          // null: no occlusion culling, no queries
        float query_stamp = 0.0f;               // handed to every filter call
        int32_t reserved = 1;
        int32_t contrib_culling = 0;            // nonzero: contribution culling
        float contrib_thresholds[2] = {};
        int32_t occluded_lights = 0;            // out: lights culled by the filter
        uint32_t excluded_flags = 0;            // saved flags that skip an object
        uint32_t required_flags = 0;            // saved flags an object must have
        int32_t extra_count = 0;                // left as the caller gave it
    };

    virtual CScene* GetScene() { return m_scene; }
    // Stores the owning scene → 1.
    virtual int SetScene(CScene* scene)
    {
        m_scene = scene;
        return 1;
    }
    // The subdivision's share of the scene's memory report.
    virtual int GetMemoryUsage() { return 0; }
    // Checks the invariants, reporting every breach → false when the subdivision is unsound.
    virtual bool Validate() { return true; }
    // The box of all objects.
    virtual void GetBounds(Vec3* min, Vec3* max)
    {
        *min = Vec3();
        *max = Vec3();
    }
    virtual void GetCenter(Vec3* out) { *out = Vec3(); }
    // Inserts the object where its current world box belongs → its node, or null.
    virtual CSceneSubdivNode* AddObject(CSceneObject* object) = 0;
    // Inserts the object into the root without descending → its node, or null.
    virtual CSceneSubdivNode* AddObjectToRoot(CSceneObject* object) = 0;
    // Removes the object → true when it was held.
    virtual bool RemoveObject(CSceneObject* object) = 0;
    // Re-places an object whose world box moved from the old box to the new one → true.
    virtual bool UpdateObject2(CSceneObject* object, const Vec3& new_min, const Vec3& new_max, const Vec3& old_min,
                               const Vec3& old_max) = 0;
    // UpdateObject2 with the object's current box as the new box.
    virtual bool UpdateObject(CSceneObject*, const Vec3&, const Vec3&) { return true; }
    virtual bool IsBuilt() { return false; }
    // Builds after the objects of a load were added → 1.
    virtual int Build() { return 1; }
    // The line trace of the query (count cleared; hits into the query's records) → true when a
    // hit was written. The second word is unused.
    virtual bool TraceLine(t_trace_query& query, int32_t /*unused*/)
    {
        query.count = 0;
        return false;
    }
    // Answers both queries as TraceLine answers each → nothing: each query's count is non-zero
    // exactly when TraceLine would have answered true. A subdivision may walk once for both.
    virtual void TraceLinePair(t_trace_query& first, t_trace_query& second)
    {
        for (t_trace_query* query : {&first, &second}) {
            if (!TraceLine(*query, 0))
                query->count = 0;
            else if (query->count == 0)
                query->count = 1;
        }
    }
    // Hands every geometry node the query's primitive touches to its collision, gathering them as
    // the query's flags ask → 1.
    virtual int Collide(t_collide_query& query)
    {
        query.count = 0;
        return 1;
    }
    // Region queries from the start object's node (null or unmapped: everything) → 1.
    virtual int ProcessObjects(CSubdivObjectVisitor*, void*, CSceneObject*) { return 1; }
    virtual int ProcessObjectsInAABB(CSubdivObjectVisitor*, void*, const Vec3&, const Vec3&, CSceneObject*) { return 1; }
    virtual int ProcessObjectsInOBB(CSubdivObjectVisitor*, void*, const t_obb&, CSceneObject*) { return 1; }
    virtual int ProcessObjectsInSphere(CSubdivObjectVisitor*, void*, const Vec3&, float, CSceneObject*) { return 1; }
    // Fills the request's lists and bounds for the view → 1. The base finds nothing: the lists
    // emptied, the bounds empty.
    virtual int CalcVisibleSet(t_visible_set_request& request);
    virtual int GetNumNodes() { return 0; }
    virtual int GetNumLeaves() { return 0; }
    // A subdivision that is one node has depth 1.
    virtual int GetDepth() { return 0; }
    virtual int DebugDraw(CRendDevice*) { return 1; }
    // The subdivision's summary on the log object → 1.
    virtual int DumpInfo(CBaseObject*) { return 1; }

private:
    CScene* m_scene = nullptr;
};
