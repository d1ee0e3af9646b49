// The build of the AI sector subdivision: sector graphs validated, their
// outlines and hole markers traced, each sector triangulated into the shared
// vertex and triangle lists, the probe mesh made, locations sorted in (a full
// build), neighbours linked, location trees built and waypoints mapped.
#include "navigation/sectors/ai_sector_subdiv.h"

#include "collide/prim/distance.h"
#include "core/lists/obj_list.h"
#include "core/server/engine_core.h"
#include "mesh/meshes/mesh_sys_mem.h"
#include "navigation/graph/navig_graph.h"
#include "navigation/sectors/ai_records.h"
#include "navigation/waypoint_data.h"
#include "platform/triangle/triangle.h"
#include "render/vertex/fvf_vertex.h"
#include "scene/graph/scene.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <set>
#include <unordered_set>

namespace {

// The margin and the neighbour distance depend on each other. Two boxes each grown by 1 still
// overlap when their outlines are up to 2 apart on an axis, so the box test cannot reject a pair
// within the neighbour distance of 1. Raising that distance above twice the margin would lose
// neighbours.
constexpr float kSectorBoxMargin = 1.0f;
constexpr float kNeighbourDistance = 1.0f;
constexpr float kWaypointHeight = 5.0f;

Vec3 SectorBuildPosition(CSceneObject* object) { return object->GetWorldTM().GetTranslation(); }

}  // namespace

// Counts the error and reports it, cutting the text at 1023 characters. The finished text goes out
// through "%s", so a percent sign in a node or graph name is not taken for a format.
void CAISectorSubdiv::BuildError(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    ++m_build_errors;
    Error("%s", text);
}

// Runs in passes because each needs the earlier ones complete: records before triangles, triangles
// before the probe mesh, locations before the trees that index them. A build that is not full
// files no AI nodes or cover, so its new records get trees over empty lists. Errors are only
// counted and reported; the result is 1 regardless.
int CAISectorSubdiv::Build(int32_t full)
{
    Clear();
    m_build_errors = 0;
    if (m_scene) {
        CObjListPool& pool = m_scene->GetListPool();
        CObjList* objects = pool.AllocList();
        m_scene->ListObjects(objects);
        for (CBaseObject* object = objects->First(); object; object = objects->Next()) {
            auto* graph = dynamic_cast<CNavigGraph*>(object);
            if (!graph || graph->GetSceneObjectType() != 7)
                continue;
            int32_t params[3] = {0, 0, 0};
            // One word is enough to recognise a sector graph. The words start at zero, so a record
            // too short to hold a colour gives colour 0.
            if (ReadRecordWords(graph, "CNavigGraph", "params", params, 3) < 1 || params[0] != kSectorGraphType)
                continue;
            // The validation has already reported its reason, so an invalid graph adds two to the
            // error count.
            if (!ValidateSectorGraph(graph)) {
                BuildError("%s: invalid graph \"%s\"", "CAISectorSubdiv", graph->GetName());
                continue;
            }
            auto record = std::make_unique<t_sector>();
            // The id is the record's index in m_sectors. Rejected graphs are skipped before this
            // point, so ids have no gaps, and the triangles' sector field can be used directly as
            // an index.
            record->m_id = int32_t(m_sectors.size());
            record->m_colour = params[2];
            record->m_name = graph->GetName();
            record->m_graph = graph;
            record->m_sector = std::make_unique<CAISector>(this, record->m_id);
            record->m_sector->SetGraph(graph);
            ExtractSectorPolygons(graph, record.get());
            m_sectors.push_back(std::move(record));
        }
        pool.FreeList(objects);
    }
    for (auto& record : m_sectors) {
        // A sector that fails keeps its record, so the ids of the others still match their
        // indices; only its box is left as it was.
        if (!TriangulateSector(record.get())) {
            BuildError("%s: error triangulating sector \"%s\"", "CAISectorSubdiv", record->m_name.GetTextOrEmpty());
            continue;
        }
        for (const auto& outline : record->m_outlines) {
            for (const Vec3& p : outline) {
                record->m_box_min = Vec3(std::fmin(record->m_box_min.x, p.x), std::fmin(record->m_box_min.y, p.y),
                                         std::fmin(record->m_box_min.z, p.z));
                record->m_box_max = Vec3(std::fmax(record->m_box_max.x, p.x), std::fmax(record->m_box_max.y, p.y),
                                         std::fmax(record->m_box_max.z, p.z));
            }
        }
        const Vec3 margin(kSectorBoxMargin, kSectorBoxMargin, kSectorBoxMargin);
        record->m_box_min = Vec3Sub(record->m_box_min, margin);
        record->m_box_max = Vec3Add(record->m_box_max, margin);
    }
    BuildProbeMesh();
    if (full) {
        BuildAINodes();
        CollectCoverLocations();
    }
    LinkNeighbourSectors();
    BuildLocationTrees();
    MapWaypoints();
    return 1;
}

// Accepts a graph only if its nodes have no edges (possible hole markers) or exactly two (points
// of an outline). A node with one edge would be a loose end and one with three a fork, and the
// outline walk has no rule for either.
int CAISectorSubdiv::ValidateSectorGraph(CNavigGraph* graph)
{
    std::vector<CNavigNode*> nodes;
    graph->GetNodes(&nodes);
    if (nodes.empty()) {
        BuildError("%s: graph size = 0", graph->GetName());
        return 0;
    }
    for (CNavigNode* node : nodes) {
        const size_t edges = node->GetEdgeList().size();
        if (edges != 0 && edges != 2) {
            BuildError("%s:%s: invalid - check number of edges !", graph->GetName(), node->GetName());
            return 0;
        }
    }
    return 1;
}

// Outlines are walked from any unvisited node along its oldest edge, else its newest, until
// neither leads to an unvisited node; the nodes are taken in name order.
void CAISectorSubdiv::ExtractSectorPolygons(CNavigGraph* graph, t_sector* record)
{
    std::vector<CNavigNode*> nodes;
    graph->GetNodes(&nodes);
    // The set only tells whether a node is still free. The loop runs over the vector, because a
    // set of pointers is ordered by address and could change the outlines' order from run to run.
    std::set<CNavigNode*> unvisited(nodes.begin(), nodes.end());
    for (CNavigNode* start : nodes) {
        if (!unvisited.erase(start))
            continue;
        if (start->GetEdgeList().empty()) {
            // A lone node of another type is passed over silently; it gives neither a hole nor an
            // outline.
            if (ReadRecordType(start, "CNavigNode", "params", -1) == kHoleNodeType)
                record->m_holes.push_back(SectorBuildPosition(start));
            continue;
        }
        std::vector<Vec3> outline{SectorBuildPosition(start)};
        for (CNavigNode* node = start;;) {
            const std::vector<CNavigEdge*>& edges = node->GetEdgeList();
            CNavigNode* next = nullptr;
            if (!edges.empty() && unvisited.count(edges.front()->m_to))
                next = edges.front()->m_to;
            else if (!edges.empty() && unvisited.count(edges.back()->m_to))
                next = edges.back()->m_to;
            // The start node was taken out of the set first, so the walk stops on coming back to
            // it and the first point is not repeated. A ring A, B, C, D is stored as those four
            // points, and users close it from D to A themselves.
            if (!next)
                break;
            unvisited.erase(next);
            outline.push_back(SectorBuildPosition(next));
            node = next;
        }
        // Fewer than three points enclose no area, so such a chain is dropped without an error.
        if (outline.size() > 2)
            record->m_outlines.push_back(std::move(outline));
    }
}

// Adds up the cross products of successive corners and drops the sign, so the result is twice the
// area and says nothing about the winding. For (0,0), (1,0), (0,1) the terms are 0, 1 and 0, which
// gives 1 for an area of 0.5.
double TriangleArea2D(const double* points, int32_t n)
{
    double sum = 0.0;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t next = (k + 1) % n;
        sum += points[2 * k] * points[2 * next + 1] - points[2 * next] * points[2 * k + 1];
    }
    return std::fabs(sum);
}

// Triangulates the sector as seen from above, in x and z. The heights stay only in m_vertices,
// whose order matches the points passed in, so a corner index from the triangulator leads straight
// back to the full 3D point once the sector's first vertex is added.
int CAISectorSubdiv::TriangulateSector(t_sector* record)
{
    record->m_first_vertex = int32_t(m_vertices.size());
    record->m_first_triangle = int32_t(m_triangles.size());
    record->m_vertex_count = 0;
    std::vector<double> points, holes;
    std::vector<int> segments;
    for (const auto& outline : record->m_outlines) {
        // Segment indices count from the sector's first point, so a second outline starts where
        // the first one ended.
        const int32_t base = record->m_vertex_count;
        const int32_t c = int32_t(outline.size());
        for (const Vec3& p : outline) {
            points.push_back(double(p.x));
            points.push_back(double(p.z));
            m_vertices.push_back(p);
            ++record->m_vertex_count;
        }
        // The modulo closes the ring: with c = 4 and base 0 the segments are 0-1, 1-2, 2-3 and
        // 3-0.
        for (int32_t k = 1; k <= c; ++k) {
            segments.push_back(base + k - 1);
            segments.push_back(base + k % c);
        }
    }
    // The triangulator clears triangles outward from a hole point until it meets segments, so a
    // marker needs an outline of its own around it.
    for (const Vec3& p : record->m_holes) {
        holes.push_back(double(p.x));
        holes.push_back(double(p.z));
    }
    // Stored outlines have at least three points each, so this means that the graph gave no
    // outline at all.
    if (record->m_vertex_count < 3)
        return 0;
    triangulateio in, out;
    in.pointlist = points.data();
    in.numberofpoints = record->m_vertex_count;
    in.segmentlist = segments.data();
    in.numberofsegments = int(segments.size() / 2);
    in.holelist = holes.empty() ? nullptr : holes.data();
    in.numberofholes = int(holes.size() / 2);
    // The p switch makes the outlines binding, without which the whole convex hull would be
    // filled. The z switch numbers points from 0, matching the arrays here, and N leaves out the
    // vertex list, since the input points are reused.
    if (!triangulate("QNzp", &in, &out, nullptr))
        return 0;
    int ok = 1;
    for (int t = 0; t < out.numberoftriangles; ++t) {
        int corner[3] = {out.trianglelist[3 * t], out.trianglelist[3 * t + 1], out.trianglelist[3 * t + 2]};
        // Where segments cross, the triangulator adds a point of its own, numbered after the
        // input: in a sector of 4 points it would be index 4. No vertex here matches it, so the
        // sector fails. The loop is left with break so that the triangle list is still freed
        // below.
        if (std::any_of(corner, corner + 3, [&](int i) { return i < 0 || i >= record->m_vertex_count; })) {
            ok = 0;
            break;
        }
        const double xz[6] = {points[size_t(2 * corner[0])], points[size_t(2 * corner[0] + 1)],
                              points[size_t(2 * corner[1])], points[size_t(2 * corner[1] + 1)],
                              points[size_t(2 * corner[2])], points[size_t(2 * corner[2] + 1)]};
        // Counter-clockwise corners in (x, z) become clockwise: the triangle faces +Y.
        if (TriangleArea2D(xz, 3) > 0.0)
            std::swap(corner[0], corner[2]);
        m_triangles.push_back({{corner[0] + record->m_first_vertex, corner[1] + record->m_first_vertex,
                                corner[2] + record->m_first_vertex},
                               record->m_id});
    }
    trifree(out.trianglelist);
    return ok;
}

// Puts the triangles of all sectors into one mesh. The old mesh is dropped first, so a step that
// fails leaves no probe mesh; only too many vertices is reported as a build error.
void CAISectorSubdiv::BuildProbeMesh()
{
    m_probe_mesh.reset();
    if (m_vertices.empty())
        return;
    // The mesh's indices are 16-bit.
    if (m_vertices.size() > size_t(kMesh16BitMaxVertices)) {
        BuildError("%s: %d outline points, a probe mesh holds at most %d", "CAISectorSubdiv",
                   int32_t(m_vertices.size()), kMesh16BitMaxVertices);
        return;
    }
    auto mesh = std::make_unique<CMeshSysMem>();
    if (!mesh->Create(int(m_vertices.size()), int(m_triangles.size()), FVF_XYZ))
        return;
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    int vertex_count = 0, index_count = 0, stride = 0;
    uint32_t format = 0;
    if (!mesh->Lock(&vertices, &vertex_count, &indices, &index_count, &stride, &format, 0))
        return;
    for (size_t i = 0; i < m_vertices.size(); ++i) {
        auto* position = reinterpret_cast<float*>(static_cast<uint8_t*>(vertices) + i * size_t(stride));
        position[0] = m_vertices[i].x;
        position[1] = m_vertices[i].y;
        position[2] = m_vertices[i].z;
    }
    // Mesh triangle t is m_triangles[t], so a triangle number in the mesh also names its sector.
    // The casts to 16 bits lose nothing because of the vertex limit tested above.
    for (size_t t = 0; t < m_triangles.size(); ++t) {
        for (int k = 0; k < 3; ++k)
            indices[3 * t + size_t(k)] = uint16_t(m_triangles[t].vertex[k]);
    }
    mesh->Unlock(0);
    if (mesh->CreateCollisionModel(vertices, indices, format, vertex_count, index_count))
        m_probe_mesh = std::move(mesh);
}

// Compares each outline edge of one sector with each of the other in 3D and stops at the first
// pair close enough, a distance equal to the limit included. Only edges count, so a sector lying
// well inside another's outline does not touch it, nor does one on a floor far above.
bool SectorsTouch(const CAISectorSubdiv::t_sector& a, const CAISectorSubdiv::t_sector& b, float limit)
{
    const float limit_sq = limit * limit;
    for (const auto& outline_a : a.m_outlines) {
        for (size_t i = 0; i < outline_a.size(); ++i) {
            const Vec3& a0 = outline_a[i];
            const Vec3& a1 = outline_a[(i + 1) % outline_a.size()];
            for (const auto& outline_b : b.m_outlines) {
                for (size_t j = 0; j < outline_b.size(); ++j) {
                    const Vec3& b0 = outline_b[j];
                    const Vec3& b1 = outline_b[(j + 1) % outline_b.size()];
                    if (SegmentSegmentDistSq(a0, a1, b0, b1, nullptr, nullptr) <= limit_sq)
                        return true;
                }
            }
        }
    }
    return false;
}

void CAISectorSubdiv::LinkNeighbourSectors()
{
    auto boxes_overlap = [](const t_sector& a, const t_sector& b) {
        return a.m_box_min.x <= b.m_box_max.x && b.m_box_min.x <= a.m_box_max.x && a.m_box_min.y <= b.m_box_max.y &&
               b.m_box_min.y <= a.m_box_max.y && a.m_box_min.z <= b.m_box_max.z && b.m_box_min.z <= a.m_box_max.z;
    };
    for (size_t i = 0; i < m_sectors.size(); ++i) {
        // Starting at i + 1 visits each pair once. Linking both ways then keeps the relation
        // symmetric, without duplicates and without a sector being its own neighbour.
        for (size_t j = i + 1; j < m_sectors.size(); ++j) {
            t_sector& a = *m_sectors[i];
            t_sector& b = *m_sectors[j];
            // The cheap box test comes first, since the edge test costs the product of both edge
            // counts.
            if (!boxes_overlap(a, b) || !SectorsTouch(a, b, kNeighbourDistance))
                continue;
            a.m_sector->m_neighbours.push_back(b.m_sector.get());
            b.m_sector->m_neighbours.push_back(a.m_sector.get());
        }
    }
}

// Gathers each sector's path, corner, cover and door locations into its tree. Threats are left
// out: their attack node may stand in another sector than the one that lists them. The tree is
// given plain pointers while the record's lists keep ownership, so the lists must be filled before
// this runs.
void CAISectorSubdiv::BuildLocationTrees()
{
    for (auto& record : m_sectors) {
        std::vector<CAILocation*> items;
        for (const LocationList* list :
             {&record->m_path_nodes, &record->m_corner_nodes, &record->m_cover_nodes, &record->m_doors}) {
            for (const auto& location : *list)
                items.push_back(location.get());
        }
        record->m_bsp = std::make_unique<CAIBsp2D>();
        record->m_bsp->Build(items);
    }
}

CWaypointData* CAISectorSubdiv::GetWaypointSet()
{
    return m_scene ? dynamic_cast<CWaypointData*>(m_scene->GetAIWaypoints()) : nullptr;
}

// Clears the waypoints that point at this subdivision's sectors and leaves other objects alone.
// Sectors are recognised by address, so it has to run while the records still exist.
void CAISectorSubdiv::UnmapWaypoints()
{
    CWaypointData* waypoints = m_sectors.empty() ? nullptr : GetWaypointSet();
    if (!waypoints)
        return;
    std::unordered_set<const CBaseObject*> sectors;
    for (const auto& record : m_sectors)
        if (record)
            sectors.insert(record->m_sector.get());
    for (int32_t i = 0, count = waypoints->GetWaypointCount(); i < count; ++i)
        if (sectors.count(waypoints->GetWaypoint(i).object))
            waypoints->SetWaypointObject(i, nullptr);
}

void CAISectorSubdiv::MapWaypoints()
{
    CWaypointData* waypoints = GetWaypointSet();
    if (!waypoints)
        return;
    CEngineCore* core = m_scene->GetCore();
    const bool editor_mode = core && core->GetScriptVar(CSV_EDITOR_MODE).IsNonZero();
    for (int32_t i = 0, count = waypoints->GetWaypointCount(); i < count; ++i) {
        Vec3 p;
        waypoints->GetWaypointPos(i, &p);
        // The old object is cleared before the search, so a waypoint that finds no sector does not
        // keep one from earlier.
        waypoints->SetWaypointObject(i, nullptr);
        float height = 0.0f;
        CAISector* sector = GetSector(FindSectorBelow(p, &height));
        if (!sector)
            continue;
        // The difference is taken both ways and the limit counts as inside: over a surface at 7 a
        // waypoint at 12 is mapped, one at 12.5 is not. The latter is marked in editor mode,
        // whereas a waypoint with no sector at all was skipped above without a mark.
        if (std::fabs(height - p.y) <= kWaypointHeight) {
            if (sector->m_waypoints.empty())
                sector->m_waypoints.reserve(64);
            // The link is kept on both sides, index in the sector and sector in the waypoint, so
            // both must change together.
            sector->m_waypoints.push_back(i);
            waypoints->SetWaypointObject(i, sector);
        } else if (editor_mode) {
            waypoints->SetWaypointMark(i, 1);
        }
    }
}
