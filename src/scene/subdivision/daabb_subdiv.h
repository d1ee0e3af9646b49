// CDAABBSubdiv: the scene's subdivision over a dynamic AABB tree (leaf limit
// 5). While not built, added objects grow a universe box and moves are
// ignored; Build splits and refits the whole tree, logs the time and
// validates it, and from then on moves are tracked. Its queries are in
// daabb_queries.cpp, the visible set in daabb_visible_set.cpp. Made by the core factory "scene_subdiv_daabb"; the
// command "Check" answers the validation. Destruction clears SO_MAPPED and the
// node of every object still held. Main thread only.
#pragma once

#include "scene/subdivision/dynamic_aabb_tree.h"
#include "scene/subdivision/scene_subdivision.h"

#include "foundation/object/obj_ref.h"

#include <memory>
#include <vector>

class CEngineCore;

// Whether the object's layer hides it from queries and views (the layer's first flag bit).
bool LayerHidesFromQueries(CSceneObject* object);

// The tree's access to scene objects: their current world box, m_subdiv_node, and the
// scene-object handle slot as the stable number that orders a node's set.
class CDAABBObjectAdaptor : public CDynamicAABBTree::t_adaptor {
public:
    void GetObjectBox(CBaseObject* object, Vec3* min, Vec3* max) override;
    void SetObjectNode(CBaseObject* object, CSceneSubdivNode* node) override;
    void ClearObjectNode(CBaseObject* object) override;
    CSceneSubdivNode* GetObjectNode(CBaseObject* object) override;
    const char* GetObjectName(CBaseObject* object) override;
    void GetObjectDesc(char* out, size_t size, CBaseObject* object) override;
    uint64_t GetObjectKey(CBaseObject* object) override;
};

class CDAABBSubdiv : public CSceneSubdivision {
    CV_DECLARE_RTTI()

public:
    static constexpr int32_t kMaxLeafObjects = 5;
    // The culling counters of the last visible set (m_stats), in PrintStats' order.
    enum EStat : int32_t {
        STAT_TESTED_NODES,
        STAT_TERM_NODES,
        STAT_HW_TESTED_NODES,
        STAT_HW_CULLED_NODES,
        STAT_MARGIN_NODES,
        STAT_MARGIN_OBJECTS,
        STAT_HW_TESTED_OBJECTS,
        STAT_HW_REJECTED_OBJECTS,
        STAT_TESTED_SHAFT_NODES,
        STAT_CULLED_SHAFT_NODES,
        STAT_TESTED_SHAFT_OBJECTS,
        STAT_CULLED_SHAFT_OBJECTS,
        STAT_EXTENTS_REJECTED_NODES,
        STAT_CONTRIB_CULLED_OBJECTS,
        STAT_VIEWER_INSIDE_NODES,
        kNumStats
    };

    // The core (may be null in tools) gives "Editor\Ignore dummies".
    explicit CDAABBSubdiv(CEngineCore* core);
    ~CDAABBSubdiv() override;

    // "Check" runs Validate into the result's first item → true; other commands → false.
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override;

    bool Validate() override;
    void GetBounds(Vec3* min, Vec3* max) override;
    void GetCenter(Vec3* out) override;
    CSceneSubdivNode* AddObject(CSceneObject* object) override;
    CSceneSubdivNode* AddObjectToRoot(CSceneObject* object) override;
    bool RemoveObject(CSceneObject* object) override;
    bool UpdateObject2(CSceneObject* object, const Vec3& new_min, const Vec3& new_max, const Vec3& old_min,
                       const Vec3& old_max) override;
    bool UpdateObject(CSceneObject* object, const Vec3& old_min, const Vec3& old_max) override;
    bool IsBuilt() override { return is_initialized != 0; }
    int Build() override;
    bool TraceLine(t_trace_query& query, int32_t unused) override;
    // Two nearest-hit traces of one segment in one walk of the tree; other pairs are traced apart.
    void TraceLinePair(t_trace_query& first, t_trace_query& second) override;
    int Collide(t_collide_query& query) override;
    int ProcessObjects(CSubdivObjectVisitor* visitor, void* context, CSceneObject* start) override;
    int ProcessObjectsInAABB(CSubdivObjectVisitor* visitor, void* context, const Vec3& min, const Vec3& max,
                             CSceneObject* start) override;
    int ProcessObjectsInOBB(CSubdivObjectVisitor* visitor, void* context, const t_obb& box,
                            CSceneObject* start) override;
    int ProcessObjectsInSphere(CSubdivObjectVisitor* visitor, void* context, const Vec3& centre, float radius,
                               CSceneObject* start) override;
    // One view's visible set: the main walk (planes, contribution, hardware occlusion), the sun
    // shadow casters' walk when asked, then the hardware-occlusion fix when hw_occl_fix is set.
    int CalcVisibleSet(t_visible_set_request& request) override;
    int GetNumNodes() override { return m_tree->CountNodes(); }
    int GetNumLeaves() override { return m_tree->CountLeaves(); }
    int GetDepth() override { return m_tree->GetDepth(); }
    int DebugDraw(CRendDevice* device) override;
    int DumpInfo(CBaseObject* log) override;
    // The culling counters on the device's 2-D layer.
    virtual void PrintStats(CRendDevice* device);

    CDynamicAABBTree* GetTree() const { return m_tree.get(); }
    int32_t GetStat(EStat stat) const { return m_stats[stat]; }
    int32_t GetNumPasses() const { return m_num_passes; }

    // Reflected members (configuration variables, never saved).
    int32_t ocull_use_lights_AOE = 1;
    int32_t gather_sun_shadow_casters = 1;
    int32_t hw_occl_use_OBBs = 1;
    float max_ssc_gather_dist = 300.0f;
    int32_t enable_runtime_checking = 0;
    int32_t is_initialized = 0;
    int32_t dbg_msg = 0;
    int32_t hw_occl_fix = 1;

private:
    struct t_vis_context;
    class CSceneVisVisitor;
    class CSunCasterVisVisitor;

    // Whether "Editor\Ignore dummies" is set.
    bool IgnoreDummies() const;
    // The region walk of the shape (null: every node) from the start object's node.
    int ProcessRegion(CSubdivObjectVisitor* visitor, void* context, const BoundingVolume* shape, CSceneObject* start);
    // Keeps last calculation's agents and entity-bound objects visible while they stay inside the
    // first six planes of the request (the occlusion answers come a frame late).
    void FixHardwareOcclusion(t_visible_set_request& request);

    CEngineCore* m_core;
    std::unique_ptr<CDAABBObjectAdaptor> m_adaptor;
    std::unique_ptr<CDynamicAABBTree> m_tree;
    int32_t m_stats[kNumStats] = {};
    int32_t m_num_objects = 0;
    Vec3 m_universe_min{1e9f, 1e9f, 1e9f};
    Vec3 m_universe_max{-1e9f, -1e9f, -1e9f};
    // The hardware-occlusion fix: the objects kept from the previous calculation and this one's.
    std::vector<CObjRef> m_kept_visible;
    std::vector<CObjRef> m_new_visible;
    int32_t m_num_passes = 0;
    float m_last_stamp = 0.0f;
};
