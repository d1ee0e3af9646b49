// Fixture of the waypoint tests: a started kernel whose console records every
// line, the data-extension record service (no extensions), a bare test scene on a fake physics world that notes the rays cast
// into it (its boxes block rays and fail the ground test), a subdivision of
// box nodes for the scene's own traces, and helpers that make sets and read
// and write their blocks.
#pragma once

#include "../foundation/test_core.h"
#include "support/physics/fake_sim_ctx.h"
#include "support/scene/box_node.h"
#include "support/scene/test_scene.h"

#include "core/dde/dde_records.h"
#include "core/dde/dde_server.h"
#include "foundation/io/source_mem.h"
#include "navigation/waypoint_data.h"
#include "scene/subdivision/scene_subdivision.h"

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Exact comparison and printing of points in the waypoint checks.
inline bool operator==(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline void PrintTo(const Vec3& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }

namespace navigation_test {

// A world that notes every ray asked of it.
class CRecordingWorld : public FakeSimCtx {
public:
    struct t_ray {
        Vec3 start, end;
        uint32_t flags;
        float radius;
        uint32_t mask;
    };
    int TraceRay(const t_phys_ray_query& query) override;
    std::vector<t_ray> rays;
};

// A subdivision of box nodes: a trace hits the first node (in insertion order) whose RayPick
// answers, naming it in the hit record; the traces are counted.
class CBoxSubdivision : public CSceneSubdivision {
public:
    CSceneSubdivNode* AddObject(CSceneObject*) override { return nullptr; }
    CSceneSubdivNode* AddObjectToRoot(CSceneObject*) override { return nullptr; }
    bool RemoveObject(CSceneObject*) override { return false; }
    bool UpdateObject2(CSceneObject*, const Vec3&, const Vec3&, const Vec3&, const Vec3&) override { return true; }
    void GetBounds(Vec3* min, Vec3* max) override;
    bool TraceLine(t_trace_query& query, int32_t) override;

    std::vector<scene_support::CBoxNode*> nodes;
    Vec3 bounds_min, bounds_max;
    int traces = 0;
};

class WaypointTest : public KernelCoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new set of the factory's class (or a plain one), named, stored in the scene and deleted
    // after the test.
    CWaypointDataImpl* MakeSet(const char* name = "ai_waypoints");
    CWaypointData* MakePlainSet(const char* name = "ai_waypoints");
    // Waypoints at the positions, IDs from first_id up.
    static void AddWaypoints(CWaypointData* set, const std::vector<Vec3>& positions, int32_t first_id = 1);
    // The set with waypoints at the positions (IDs from 1), joined by the index pairs, its neighbour
    // lists and its groups of the radius → the set.
    static CWaypointData* MakeGraph(CWaypointData* set, const std::vector<Vec3>& positions,
                                    const std::vector<std::pair<int, int>>& edges, float group_radius = 50.0f);
    // A box node of the scene's subdivision.
    scene_support::CBoxNode* AddWall(const Vec3& min, const Vec3& max);
    // The block the set writes (Save) in the form → its bytes.
    static std::string SaveBlock(CWaypointData* set, int binary = 0);
    // The same without the factory name (what Load reads) → its bytes.
    static std::string SavedRecord(CWaypointData* set, int binary = 0);
    // Reads the bytes after the factory name into the set, the scene version pushed → Load's answer.
    static int LoadBlock(CWaypointData* set, const std::string& bytes, int binary = 0);
    // The text of a block named so with the sections after the scene-object record.
    std::string BlockText(const char* name, const std::string& sections);
    // The lines printed since the last call (errors only when asked), one string each.
    std::vector<std::string> TakeLines(bool errors_only = false);
    // The edges as ID pairs "a-b" with the lower ID first, sorted.
    static std::vector<std::string> EdgeIds(const CWaypointData* set);

    // The data-extension definitions the suite's objects may carry (none by default), parsed
    // before the extensions are linked.
    virtual const char* ExtensionDefinitions() const { return nullptr; }

    // Scene-object records read and write their data-extension part through a record service (of
    // the suite's extensions).
    std::unique_ptr<CDDE_Server> m_extensions;
    CSourceMem m_definitions;
    CBaseObject m_extension_messages;
    std::unique_ptr<CDDE_RecordService> m_records;
    CRecordingWorld m_world;
    CBoxSubdivision m_subdivision;
    std::unique_ptr<scene_support::CTestScene> m_scene;
    std::vector<std::unique_ptr<CSceneObject>> m_objects;
};

}  // namespace navigation_test
