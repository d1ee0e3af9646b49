// CAISectorSubdiv: the scene's AI sector subdivision (its AI-sector
// service). It splits the walkable world into named sectors drawn by the
// designers as navigation graphs of sector type (the graph's "params" type 2)
// whose nodes form closed outlines, triangulates them into one probe mesh,
// and answers which sector lies below a point, which sectors border a sector,
// which agents stand in it, and which AI locations (path nodes, corners,
// cover, doors, threats) and waypoints belong to it.
//
// Lifecycle: the scene makes it with itself (the AI-sector hook) and, after a
// fresh load, AfterLoad rebuilds it with Build(1). Build starts with Clear, so
// it may run again at any time; agents register for their whole life and must
// be gone before the subdivision is destroyed (a broken expectation). Main
// thread only; queries may run while agents move, never during a build.
//
// Records: a sector's index in the record list is its id. Its points form one
// block of the shared vertex list and its triangles one block of the triangle
// list; triangle i of the probe mesh is entry i of that list. A record owns
// its CAISector, its location tree, its outlines and hole points and the
// locations of its five lists.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/strings/shared_str.h"
#include "navigation/sectors/ai_bsp_2d.h"
#include "navigation/sectors/ai_location.h"
#include "navigation/sectors/ai_sector.h"
#include "scene/scene_imports.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class CAIAgent;
class CMeshSysMem;
class CNavigGraph;
class CRendDevice;
class CScene;
class CWaypointData;

class CAISectorSubdiv : public CSceneService, public IAISectorSubdiv {
public:
    // A probe starts this far above the point and ends this far below it.
    static constexpr float kProbeAbove = 10.0f;
    static constexpr float kProbeBelow = 999.0f;
    // Graph and node types read from their "params" records.
    static constexpr int32_t kSectorGraphType = 2;
    static constexpr int32_t kHoleNodeType = 6;

    struct t_triangle {
        int32_t vertex[3];
        int32_t sector;
    };
    static_assert(sizeof(t_triangle) == 16, "a triangle record is four 32-bit words");

    using LocationList = std::vector<std::unique_ptr<CAILocation>>;
    struct t_sector {
        CSharedStr m_name;
        CNavigGraph* m_graph = nullptr;  // valid during the build only; later through the sector's handle
        std::unique_ptr<CAISector> m_sector;
        std::unique_ptr<CAIBsp2D> m_bsp;
        int32_t m_id = -1;
        int32_t m_colour = 0;
        int32_t m_first_vertex = 0;
        int32_t m_first_triangle = 0;
        int32_t m_vertex_count = 0;
        std::vector<std::vector<Vec3>> m_outlines;
        std::vector<Vec3> m_holes;
        LocationList m_path_nodes;
        LocationList m_corner_nodes;
        LocationList m_cover_nodes;
        LocationList m_doors;
        LocationList m_threats;
        Vec3 m_box_min{1e9f, 1e9f, 1e9f};
        Vec3 m_box_max{-1e9f, -1e9f, -1e9f};
    };

    explicit CAISectorSubdiv(CScene* scene);
    // Clear; registered agents are a broken expectation.
    ~CAISectorSubdiv() override;
    CAISectorSubdiv(const CAISectorSubdiv&) = delete;
    CAISectorSubdiv& operator=(const CAISectorSubdiv&) = delete;

    // ---- the scene service ----
    // No section of its own: nothing is read → 1.
    int ReadSection(CIStream*, int32_t) override { return 1; }
    // Build(1) after a fresh load.
    int AfterLoad() override { return Build(1); }
    void PrintInfo(CBaseObject* out) override { DumpInfo(out); }

    // ---- IAISectorSubdiv ----
    CAISector* FindSector(const char* name) override { return FindSectorByName(name); }
    void SetSectorZone(CAISector* sector, const CObjRef& zone) override;
    CObjRef GetSectorZone(CAISector* sector) override;
    // The debug view: every triangle flat in its sector's colour at half alpha (opaque red for a
    // highlighted sector; none for a sector whose graph's layer has bit 0 set) in batches of at
    // most 256, every sector's box in white, then DrawAgents.
    void Draw(CRendDevice* device) override;

    // ---- building ----
    // Rebuilds everything from the scene: sectors, probe mesh, locations (full only), neighbours,
    // location trees, waypoints → 1 always; GetBuildErrors counts what it reported.
    virtual int Build(int32_t full);
    int32_t GetBuildErrors() const { return m_build_errors; }
    // Deletes every record (sector object, locations, tree) and the probe mesh.
    void Clear();

    // A red post 20 units high above every registered agent.
    void DrawAgents(CRendDevice* device);

    // ---- queries (none: 0, -1 or null) ----
    // The vertical probe below the point (see the .cpp) → 1 with the triangles in *count entries
    // of the list (at most capacity) and *height the surface; 0 with *count 0.
    int FindTrianglesBelow(const Vec3& point, int32_t* triangles, int32_t capacity, int32_t* count, float* height,
                           int32_t hint);
    // The id of the sector below the point, or -1; *height the surface found.
    int32_t FindSectorBelow(const Vec3& point, float* height);
    // Traces the segment against the probe mesh → 1 with the hit triangle's sector id; 0 without.
    int TraceSector(const Vec3& from, const Vec3& to, int32_t* sector);
    t_sector* FindSectorRecord(const CNavigGraph* graph);
    CAISector* FindSectorOfGraph(const CNavigGraph* graph);
    // Exact, case-sensitive; null for a null name.
    CAISector* FindSectorByName(const char* name);
    // Writes the subdivision report into the object's log.
    void DumpInfo(CBaseObject* log);

    int RegisterAgent(CAIAgent* agent);
    int UnregisterAgent(CAIAgent* agent);
    int32_t GetAgentCount() const { return int32_t(m_agents.size()); }

    // ---- the records ----
    int32_t GetSectorCount() const { return int32_t(m_sectors.size()); }
    // The record or sector of the id, or null for an id out of range.
    t_sector* GetRecord(int32_t id) const;
    CAISector* GetSector(int32_t id) const;
    const std::vector<Vec3>& GetVertices() const { return m_vertices; }
    const std::vector<t_triangle>& GetTriangles() const { return m_triangles; }
    CMeshSysMem* GetProbeMesh() const { return m_probe_mesh.get(); }
    CScene* GetScene() const { return m_scene; }
    // The waypoint set the build maps onto the sectors: the scene's AI waypoints, or null.
    virtual CWaypointData* GetWaypointSet();

private:
    // Build steps (ai_sector_build.cpp).
    int ValidateSectorGraph(CNavigGraph* graph);
    void ExtractSectorPolygons(CNavigGraph* graph, t_sector* record);
    int TriangulateSector(t_sector* record);
    void BuildProbeMesh();
    void LinkNeighbourSectors();
    void BuildLocationTrees();
    void MapWaypoints();
    // Detaches every waypoint attached to one of the sectors (before they are deleted); what
    // other code attached stays.
    void UnmapWaypoints();
    // Locations (ai_sector_locations.cpp).
    void BuildAINodes();
    void CollectCoverLocations();
    // Error with the build's error count raised.
    void BuildError(const char* format, ...) __attribute__((format(printf, 2, 3)));

    CScene* m_scene;
    std::unique_ptr<CMeshSysMem> m_probe_mesh;
    std::vector<Vec3> m_vertices;
    std::vector<t_triangle> m_triangles;
    std::vector<std::unique_ptr<t_sector>> m_sectors;
    std::set<CAIAgent*> m_agents;
    int32_t m_build_errors = 0;
};

// Twice the area of the closed polygon of n (x, z) pairs, in doubles (absolute value).
double TriangleArea2D(const double* points, int32_t n);
// True when an outline edge of a and one of b (closing edges included) lie within the limit.
bool SectorsTouch(const CAISectorSubdiv::t_sector& a, const CAISectorSubdiv::t_sector& b, float limit);
