/*
 * Gives the agent tests a small rules world of relationships, characters, waypoints and sectors,
 * which a test fills in and the code under test reads through the game's interfaces. SetUp hangs
 * the rules and the sectors on the base fixture's game and scene, so agents are made after it and
 * destroyed before TearDown unhooks them. NpcAt enters its agent in the character list that the
 * scene's queries walk. Waypoints hands its set to the fight manager, which reserves points in it
 * and logs each search.
 */
#include "agent_world_fixture.h"

#include "navigation/graph/navig_graph.h"
#include "navigation/sectors/ai_sector.h"
#include "navigation/sectors/ai_sector_subdiv.h"

#include <algorithm>
#include <sstream>

namespace npc_test {

// The pair is ordered: what a feels for b says nothing about b for a. Without a record the
// caller's out is left untouched.
bool CTestAIScene::GetRelationship(CGameObject* a, CGameObject* b, t_ai_relationship* out)
{
    auto found = relations.find({a, b});
    if (found == relations.end())
        return false;
    *out = found->second;
    return true;
}

// A null centre takes everyone, and the radius is inclusive. The unnamed flag is ignored, so dead
// characters count too. Past the capacity the rest are dropped in list order.
void CTestAIScene::GetAgentsInRadius(const Vec3* centre, float radius, bool, CGameObject** out, int32_t capacity,
                                     int32_t* count)
{
    *count = 0;
    for (CGameObject* character : characters) {
        const Vec3 at = character->GetWorldMatrix().GetTranslation();
        if (*count < capacity && (!centre || Vec3Length(Vec3Sub(at, *centre)) <= radius))
            out[(*count)++] = character;
    }
}

void CTestAIScene::GetAgentsFollowing(CGameObject* leader, int32_t capacity, CGameObject** out, int32_t* count)
{
    *count = 0;
    for (CGameObject* character : characters) {
        auto* npc = dynamic_cast<CCustomAgent*>(character);
        if (npc && npc->m_follow_enabled && npc->m_leader.Get() == leader && *count < capacity)
            out[(*count)++] = npc;
    }
}

// Replaces an earlier record of the same pair. Mutual enemies take two calls, one for each
// direction.
void CTestAIScene::Relate(CGameObject* a, CGameObject* b, int32_t kind, float weight)
{
    t_ai_relationship record;
    record.kind = kind;
    record.value = weight;
    relations[{a, b}] = record;
}

// A nonzero flag reserves and zero releases. Without a set, or with an index outside it, nothing
// changes and the answer is 0.
int32_t CTestFightManager::ReserveWaypoint(int32_t index, int32_t flag)
{
    if (!data || index < 0 || index >= data->GetWaypointCount())
        return 0;
    return flag ? data->ReserveWaypoint(index) : data->ReleaseWaypoint(index);
}

// The query is logged by value, so a test can read it after the caller's centre and array are
// gone. The answer doesn't depend on the query; null stands for nothing found.
t_fm_location_dscr* CTestFightManager::GetBestLocation(t_position_query* query, const int32_t* reserved,
                                                       int32_t count)
{
    t_search search;
    search.max_distance = query->max_distance;
    search.centred = query->centre != nullptr;
    if (query->centre)
        search.centre = *query->centre;
    search.own.assign(reserved, reserved + count);
    // Reservations are sampled during the call, which shows whether the caller had released its
    // old waypoint before searching or only afterwards.
    for (int32_t waypoint : watched) {
        if (data && data->IsWaypointReserved(waypoint))
            search.reserved_then.push_back(waypoint);
    }
    searches.push_back(search);
    return answer;
}

CNamedSectors::CNamedSectors(const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        m_sectors[name] = std::make_unique<CAISector>(nullptr, int32_t(m_sectors.size()));
}

// Defined here because the header only forward-declares CAISector, and the map's unique_ptr needs
// the complete type to delete it.
CNamedSectors::~CNamedSectors() = default;

CAISector* CNamedSectors::FindSector(const char* name)
{
    auto found = name ? m_sectors.find(name) : m_sectors.end();
    return found == m_sectors.end() ? nullptr : found->second.get();
}

void* CTestThreat::QueryInterface(uint32_t crc, uint32_t code)
{
    if (void* iface = AnswerCoreIface<CCustomExplosiveIface>(this, crc, code))
        return iface;
    return CGameObject::QueryInterface(crc, code);
}

// The kind test goes by the class name, which the inventory tests' explosive also carries: this
// one derives from a descriptor of that name.
static CRTTI g_threat_kind("CCustomExplosive", sizeof(CTestThreat), &CGameObject::ms_rtti);
CRTTI CTestThreat::ms_rtti("CTestThreat", sizeof(CTestThreat), &g_threat_kind);

void AgentWorldTest::SetUp()
{
    CustomAgentTest::SetUp();
    m_game->SetCoreIface<CCustomGameIface>(&m_rules);
    m_scene->m_ai_sectors = &m_sectors;
    SetCustomObjectFactory(
        [this](CGameObject* owner, CCustomObjectHooks*) { return std::make_unique<CSightPart>(&m_sight, owner); });
}

// The loop ends only because Destroy takes the agent off m_created; newest agents go first.
void AgentWorldTest::TearDown()
{
    // The agents go with the fakes still in place; the scene and game go with the base.
    while (!m_created.empty())
        Destroy(m_created.back());
    // The sectors and rules are members of this class and die before the base class's members, so
    // no pointer to them may stay behind.
    m_scene->m_ai_sectors = nullptr;
    m_game->SetCoreIface<CCustomGameIface>(nullptr);
    CustomAgentTest::TearDown();
}

std::string AgentWorldTest::TakeAgentErrors()
{
    std::istringstream all(TakeErrors());
    std::string kept, line;
    while (std::getline(all, line)) {
        if (line.rfind("Error", 0) == 0)
            kept += line + "\n";
    }
    return kept;
}

// The whole line must match. All lines are cleared, even on a miss, so two lines of the same
// output can't be checked by two calls.
bool AgentWorldTest::Printed(const std::string& line)
{
    bool found = false;
    for (const auto& printed : m_console.m_lines)
        found = found || printed.second == line;
    m_console.m_lines.clear();
    return found;
}

void AgentWorldTest::MoveTo(CGameObject* object, const Vec3& position)
{
    Matrix44 place;
    place.SetIdentity();
    place.SetTranslation(position);
    static_cast<CSceneObject*>(object->GetSceneObject())->SetLocalTM(place, 0);
}

// The move comes before OnCreate so that creation already sees the final position. An agent whose
// OnCreate fails still joins the characters, but not m_created.
CCustomAgent* AgentWorldTest::NpcAt(const std::string& name, const Vec3& position, const std::string& script)
{
    CCustomAgent* agent = Npc(name, script, false);
    MoveTo(agent, position);
    if (agent->OnCreate(m_game.get()))
        m_created.push_back(agent);
    m_rules.scene.characters.push_back(agent);
    return agent;
}

// Needs at least one point, since the box starts from points[0]. Points (0,0,0) and (10,0,0) give
// a grid from (-1,-1,-1) to (11,1,1), so a flat set still has height.
CWaypointData* AgentWorldTest::Waypoints(const std::vector<Vec3>& points)
{
    auto* set = Make<CWaypointData>("ai_waypoints");
    Vec3 low = points[0], high = points[0];
    for (const Vec3& p : points) {
        set->AddWaypoint(p, -1);
        low = Vec3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Vec3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    set->LayGrid(Vec3Sub(low, Vec3(1, 1, 1)), Vec3Add(high, Vec3(1, 1, 1)));
    for (int32_t a = 0; a < int32_t(points.size()); ++a) {
        for (int32_t b = a + 1; b < int32_t(points.size()); ++b)
            set->AddEdge(a, b);
    }
    set->BuildNeighbourLists();
    m_rules.manager.data = set;
    return set;
}

void AgentWorldTest::SectorGraph(const char* name, float x)
{
    auto* graph = Make<CNavigGraph>(name);
    SetField(graph, "CNavigGraph", "params", "type", CAISectorSubdiv::kSectorGraphType);
    const Vec3 corners[] = {Vec3(x, 0, 0), Vec3(x + 20, 0, 0), Vec3(x + 20, 0, 20), Vec3(x, 0, 20)};
    std::vector<CNavigNode*> nodes;
    for (const Vec3& corner : corners)
        nodes.push_back(graph->CreateNode(corner, ("n" + std::to_string(nodes.size())).c_str()));
    // The modulo closes the ring: node 3 links back to node 0. Each side gets an edge both ways,
    // eight in all.
    for (size_t i = 0; i < nodes.size(); ++i) {
        graph->AddEdge(nodes[i], nodes[(i + 1) % nodes.size()], 1);
        graph->AddEdge(nodes[(i + 1) % nodes.size()], nodes[i], 1);
    }
}

}  // namespace npc_test
