/*
 * Keeps the scene's AI sectors as records whose index is their id, and answers which sector lies
 * below a point or is hit by a segment. A query traces the probe mesh, takes the index of the
 * triangle hit and reads the sector id from the same entry of the triangle list, so mesh and list
 * must stay in step. The agents are held in a set of their own that survives Clear, which lets a
 * rebuild replace all sectors under agents that stay registered. A static initialiser hands the
 * scene service factory to the engine core.
 */
#include "navigation/sectors/ai_sector_subdiv.h"

#include "core/server/engine_core.h"
#include "foundation/geometry/ray_triangle.h"
#include "foundation/kernel/assert.h"
#include "foundation/rtti/link_lists.h"
#include "mesh/meshes/mesh_sys_mem.h"
#include "navigation/sectors/ai_agent.h"
#include "navigation/graph/navig_graph.h"
#include "scene/graph/scene.h"

#include <cmath>
#include <cstring>

namespace {

CSceneService* MakeAISectorSubdiv(CScene* scene) { return new CAISectorSubdiv(scene); }

int RegisterAISectorService(CEngineCore*)
{
    SetSceneServiceHook(SCENE_SERVICE_AI_SECTORS, MakeAISectorSubdiv);
    return 1;
}

// Nothing reads this constant: its initialiser exists to run AddCoreLink during static
// initialisation.
[[maybe_unused]] const int g_ai_sector_service_registered = AddCoreLink(RegisterAISectorService);

}  // namespace

CAISectorSubdiv::CAISectorSubdiv(CScene* scene) : m_scene(scene) {}

CAISectorSubdiv::~CAISectorSubdiv()
{
    // Agents unregister in their destructors, which should run before this one; one that outlives
    // the subdivision (a game object's agent kept past the scene's services) is detached and stands
    // in no sector from then on.
    if (!m_agents.empty()) {
        Error("%d agent(s) outlive the AI sector subdivision: detached", int(m_agents.size()));
        for (CAIAgent* agent : m_agents)
            agent->DetachFromSubdiv();
        // With the set emptied here, Clear does not call ForgetSector on agents that were just
        // detached.
        m_agents.clear();
    }
    Clear();
}

void CAISectorSubdiv::Clear()
{
    // Agents and waypoints must let go before the records are cleared, because that deletes the
    // CAISector objects. The agents stay in m_agents.
    for (CAIAgent* agent : m_agents)
        agent->ForgetSector();
    UnmapWaypoints();
    m_sectors.clear();
    m_vertices.clear();
    m_triangles.clear();
    m_probe_mesh.reset();
}

CAISectorSubdiv::t_sector* CAISectorSubdiv::GetRecord(int32_t id) const
{
    // With 3 sectors the ids 0 to 2 are valid; 3, or the -1 that stands for no sector, gives null.
    return id >= 0 && id < int32_t(m_sectors.size()) ? m_sectors[size_t(id)].get() : nullptr;
}

CAISector* CAISectorSubdiv::GetSector(int32_t id) const
{
    t_sector* record = GetRecord(id);
    return record ? record->m_sector.get() : nullptr;
}

void CAISectorSubdiv::SetSectorZone(CAISector* sector, const CObjRef& zone)
{
    if (sector)
        sector->SetZoneRef(zone);
}

CObjRef CAISectorSubdiv::GetSectorZone(CAISector* sector) { return sector ? sector->GetZoneRef() : CObjRef(); }

int CAISectorSubdiv::RegisterAgent(CAIAgent* agent)
{
    // The set holds an agent once however often it registers, so a single UnregisterAgent removes
    // it. It stores plain pointers and does not own them.
    m_agents.insert(agent);
    return 1;
}

int CAISectorSubdiv::UnregisterAgent(CAIAgent* agent)
{
    m_agents.erase(agent);
    return 1;
}

// The probe: a segment from kProbeAbove above the point down to kProbeBelow below it. The caller's
// hint triangle answers alone while the probe still hits it (one-sided) within 10 of the last
// height; otherwise the mesh trace finds the first surface, and every triangle down to 10 below
// it is listed in the order the mesh reports them.
int CAISectorSubdiv::FindTrianglesBelow(const Vec3& point, int32_t* triangles, int32_t capacity, int32_t* count,
                                        float* height, int32_t hint)
{
    *count = 0;
    // Without a mesh, as after Clear, the answer is 0 and *height keeps its old value.
    if (!m_probe_mesh)
        return 0;
    const Vec3 top(point.x, point.y + kProbeAbove, point.z);
    const Vec3 bottom(point.x, point.y - kProbeBelow, point.z);
    // With a hint, *height is also an input: it must hold the height of the last answer. The range
    // test covers a hint kept from an earlier build with more triangles, and -1 skips the
    // shortcut.
    if (hint >= 0 && hint < int32_t(m_triangles.size()) && capacity > 0) {
        const t_triangle& triangle = m_triangles[size_t(hint)];
        float u = 0.0f, v = 0.0f, t = 0.0f;
        if (RayTriangleIntersectCulled(top, Vec3Sub(bottom, top), m_vertices[size_t(triangle.vertex[0])],
                                       m_vertices[size_t(triangle.vertex[1])], m_vertices[size_t(triangle.vertex[2])], &u,
                                       &v, &t) &&
            t >= 0.0f && t <= 1.0f) {
            // t runs from 0 at the top to 1 at the bottom of a segment 1009 long. For point.y = 5
            // the top is 15, and t = 10/1009 gives back a height of 5.
            const float hit_height = point.y + kProbeAbove - (kProbeAbove + kProbeBelow) * t;
            if (std::fabs(hit_height - *height) <= 10.0f) {
                triangles[0] = hint;
                *count = 1;
                return 1;
            }
        }
    }
    CMesh::t_trace_hit first;
    if (!m_probe_mesh->TraceLine2(top, bottom, 0, &first))
        return 0;
    *height = first.point.y;
    constexpr int32_t kMaxHits = 16;
    CMesh::t_trace_hit hits[kMaxHits];
    // The second trace starts from the same top, so it meets the first surface again as well as
    // those under it. A first hit at height 3 puts its end at -7.
    const Vec3 floor(point.x, *height - 10.0f, point.z);
    CMesh::t_trace_query query;
    query.start = &top;
    query.end = &floor;
    query.flags = MESH_TRACE_ALL_HITS;
    query.hits = hits;
    query.capacity = kMaxHits;
    if (m_probe_mesh->TraceLine(&query)) {
        // At most 16 hits are collected, and no more than capacity are copied. The function still
        // returns 1 when this trace lists nothing, so a caller must test *count too.
        for (int32_t i = 0; i < query.count && *count < capacity; ++i)
            triangles[(*count)++] = hits[i].triangle;
    }
    return 1;
}

int32_t CAISectorSubdiv::FindSectorBelow(const Vec3& point, float* height)
{
    constexpr int32_t kCapacity = 16;
    int32_t triangles[kCapacity];
    int32_t count = 0;
    // The hint of -1 means *height needs no value on entry. The count is tested because the probe
    // can succeed with an empty list, and triangles[0] would then be unset.
    if (!FindTrianglesBelow(point, triangles, kCapacity, &count, height, -1) || count == 0)
        return -1;
    return m_triangles[size_t(triangles[0])].sector;
}

int CAISectorSubdiv::TraceSector(const Vec3& from, const Vec3& to, int32_t* sector)
{
    CMesh::t_trace_hit hit;
    if (!m_probe_mesh || !m_probe_mesh->TraceLine2(from, to, 0, &hit))
        return 0;
    if (hit.triangle < 0 || hit.triangle >= int32_t(m_triangles.size()))
        return 0;
    *sector = m_triangles[size_t(hit.triangle)].sector;
    return 1;
}

CAISectorSubdiv::t_sector* CAISectorSubdiv::FindSectorRecord(const CNavigGraph* graph)
{
    // The graph pointer is compared and never followed, so a stale one in a record is not read
    // through.
    for (auto& record : m_sectors) {
        if (record->m_graph == graph)
            return record.get();
    }
    return nullptr;
}

CAISector* CAISectorSubdiv::FindSectorOfGraph(const CNavigGraph* graph)
{
    t_sector* record = FindSectorRecord(graph);
    return record ? record->m_sector.get() : nullptr;
}

CAISector* CAISectorSubdiv::FindSectorByName(const char* name)
{
    if (!name)
        return nullptr;
    // When two sectors share a name, the one with the lower id is found.
    for (auto& record : m_sectors) {
        if (std::strcmp(record->m_name.GetTextOrEmpty(), name) == 0)
            return record->m_sector.get();
    }
    return nullptr;
}

void CAISectorSubdiv::DumpInfo(CBaseObject* log)
{
    log->Log("------ Subdivision info ------");
    log->Log("%d sector(s), %d triangles, %d vertices, %d agents", int32_t(m_sectors.size()),
             int32_t(m_triangles.size()), int32_t(m_vertices.size()), int32_t(m_agents.size()));
    // A location names its other sector by id; an id that has no sector prints as an empty name
    // instead of failing the report.
    auto other_name = [this](const CAILocation* location) {
        CAISector* other = GetSector(location->m_other_sector);
        return other ? other->GetName() : "";
    };
    for (auto& record : m_sectors) {
        CAISector* sector = record->m_sector.get();
        log->Log("Sector \"%s\":", record->m_name.GetTextOrEmpty());
        log->Log("%d path node(s), %d corner node(s), %d cover node(s), %d door(s), %d threat(s), %d group-ID",
                 sector->GetPathNodeCount(), sector->GetCornerCount(), sector->GetCoverCount(), sector->GetDoorCount(),
                 sector->GetThreatCount(), sector->GetGroupId());
        // Both lists go through one loop, and the address of the list decides between the threat
        // and the door text.
        const std::pair<const char*, const LocationList*> parts[] = {{"Threats:", &record->m_threats},
                                                                      {"Doors:", &record->m_doors}};
        for (const auto& [title, list] : parts) {
            if (list->empty())
                continue;
            log->Log("%s", title);
            for (const auto& location : *list) {
                Vec3 p;
                location->GetPosition(&p);
                if (list == &record->m_threats)
                    log->Log("threat from pos (%.3f,%.3f,%.3f) - sector \"%s\"", double(p.x), double(p.y), double(p.z),
                             other_name(location.get()));
                else
                    log->Log("door pos (%.3f,%.3f,%.3f) to sector \"%s\"", double(p.x), double(p.y), double(p.z),
                             other_name(location.get()));
            }
        }
    }
}
