// Fixture of the AI sector tests: the waypoint tests' scene with the data
// extensions the sector build reads (graph and node "params", a geometry
// node's "AI"), helpers that draw sector graphs as loops of nodes, and the
// subdivision under test.
#pragma once

#include "waypoint_fixture.h"

#include "navigation/graph/navig_graph.h"
#include "navigation/sectors/ai_sector_subdiv.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace navigation_test {

// A subdivision whose waypoint set is the test's.
class CTestSectorSubdiv : public CAISectorSubdiv {
public:
    using CAISectorSubdiv::CAISectorSubdiv;
    CWaypointData* GetWaypointSet() override { return waypoints; }
    CWaypointData* waypoints = nullptr;
};

// A geometry node as the cover collection sees it: kind 0, carrying the geometry node's records.
class CCoverNode : public CSceneObject {
public:
    using CSceneObject::CSceneObject;
    int GetSceneObjectType() override { return 0; }
    int GetDDEClassNames(const char** names, int* count, int capacity) override;
};

class AISectorTest : public WaypointTest {
protected:
    const char* ExtensionDefinitions() const override;
    void TearDown() override;

    // A stored graph whose "params" record holds the type and colour (no record for type -1).
    CNavigGraph* MakeGraph(const char* name, int32_t type = CAISectorSubdiv::kSectorGraphType,
                           int32_t colour = 0x123456);
    // A closed loop of new nodes named <prefix>0, <prefix>1, ..., each linked both ways to the next.
    std::vector<CNavigNode*> AddLoop(CNavigGraph* graph, const std::vector<Vec3>& points, const char* prefix = "n");
    // A sector graph of one loop.
    CNavigGraph* MakeSector(const char* name, const std::vector<Vec3>& outline);
    // A node with no edges whose "params" type is the given one (no record for -1).
    CNavigNode* AddNode(CNavigGraph* graph, const char* name, const Vec3& position, int32_t type = -1);
    // A stored cover node at the position whose "AI" record holds the kind (no record for -1).
    CCoverNode* AddCover(const char* name, const Vec3& position, int32_t kind = 1);
    // Writes the words into the object's record of the extension.
    static void SetRecord(CSceneObject* object, const char* extension, const char* value,
                          std::initializer_list<int32_t> words);
    // The square of side `size` at height y with its low corner at (x, z), corners in x-z order.
    static std::vector<Vec3> Square(float x, float z, float size, float y = 0.0f);
    // The translation to the point.
    static Matrix44 At(float x, float y, float z);
    // Builds a new subdivision over the scene → the subdivision.
    CAISectorSubdiv* Build(int32_t full = 1);

    std::unique_ptr<CTestSectorSubdiv> m_subdiv;
    CWaypointData* m_waypoints = nullptr;  // the set Build gives the subdivision
};

}  // namespace navigation_test
