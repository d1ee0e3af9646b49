/*
 * Answers queries about one sector by looking up its record in the subdivision by id, so counts
 * and items follow the record's lists and become 0 or null without one. The name and its CRC
 * differ: once found they are kept. Agents sit in a pool list taken when the first one is added
 * and given back when the last one leaves, and adding or removing an agent keeps its own list node
 * and sector pointer in step with that list.
 */
#include "navigation/sectors/ai_sector.h"

#include "core/lists/obj_list.h"
#include "core/server/engine_core.h"
#include "foundation/object/scene_object_refs.h"
#include "navigation/sectors/ai_agent.h"
#include "scene/graph/scene.h"
#include "foundation/strings/crc32.h"
#include "navigation/sectors/ai_records.h"
#include "navigation/sectors/ai_sector_subdiv.h"
#include "scene/object/scene_object.h"

#include <algorithm>

CObjRefFamily g_ai_sector_family("CAISector");

CAISector::CAISector(CAISectorSubdiv* subdiv, int32_t id)
    : m_ref(g_ai_sector_family, kMaxSectors, this), m_subdiv(subdiv), m_id(id)
{
}

CAISector::~CAISector()
{
    // The list belongs to a pool, so it goes back there instead of being deleted.
    if (m_agents)
        m_agents->GetPool()->FreeList(m_agents);
}

namespace {

// The downcast is unchecked, so only handles of scene objects may come here; a null handle target
// stays null through both casts.
CSceneObject* AISectorResolve(const CObjRef& ref)
{
    return static_cast<CSceneObject*>(static_cast<CBaseObject*>(ref.Get()));
}

// The record's list size, 0 without a record.
int32_t AISectorListSize(const CAISectorSubdiv* subdiv, int32_t id,
                         CAISectorSubdiv::LocationList CAISectorSubdiv::t_sector::*list)
{
    const CAISectorSubdiv::t_sector* record = subdiv ? subdiv->GetRecord(id) : nullptr;
    return record ? int32_t((record->*list).size()) : 0;
}

CAILocation* AISectorListItem(const CAISectorSubdiv* subdiv, int32_t id,
                              CAISectorSubdiv::LocationList CAISectorSubdiv::t_sector::*list, int32_t index)
{
    const CAISectorSubdiv::t_sector* record = subdiv ? subdiv->GetRecord(id) : nullptr;
    // The index is tested before the cast to size_t, where a negative one would turn into a huge
    // position.
    if (!record || index < 0 || index >= int32_t((record->*list).size()))
        return nullptr;
    return (record->*list)[size_t(index)].get();
}

}  // namespace

CSceneObject* CAISector::GetGraph() const { return AISectorResolve(m_graph_ref); }

const char* CAISector::GetName()
{
    // An empty result is not remembered as final: while no name is found, the next call looks
    // again.
    if (m_name.IsEmpty()) {
        if (CSceneObject* graph = GetGraph())
            m_name = graph->GetName();
        else if (const CAISectorSubdiv::t_sector* record = m_subdiv ? m_subdiv->GetRecord(m_id) : nullptr)
            m_name = record->m_name;
    }
    return m_name.GetTextOrEmpty();
}

int32_t CAISector::GetNameCrc()
{
    // Zero stands for "not computed yet", so a name whose CRC is 0 is simply hashed again on each
    // call. The first call also fixes the name through GetName.
    if (!m_name_crc)
        m_name_crc = int32_t(NameCrc(GetName()));
    return m_name_crc;
}

int32_t CAISector::GetGroupId()
{
    CSceneObject* graph = GetGraph();
    return graph ? int32_t(graph->GetId()) : -1;
}

int32_t CAISector::GetPathNodeCount() const
{
    return AISectorListSize(m_subdiv, m_id, &CAISectorSubdiv::t_sector::m_path_nodes);
}
int32_t CAISector::GetCornerCount() const
{
    return AISectorListSize(m_subdiv, m_id, &CAISectorSubdiv::t_sector::m_corner_nodes);
}
int32_t CAISector::GetCoverCount() const
{
    return AISectorListSize(m_subdiv, m_id, &CAISectorSubdiv::t_sector::m_cover_nodes);
}
int32_t CAISector::GetDoorCount() const { return AISectorListSize(m_subdiv, m_id, &CAISectorSubdiv::t_sector::m_doors); }
int32_t CAISector::GetThreatCount() const
{
    return AISectorListSize(m_subdiv, m_id, &CAISectorSubdiv::t_sector::m_threats);
}
CAILocation* CAISector::GetDoor(int32_t index) const
{
    return AISectorListItem(m_subdiv, m_id, &CAISectorSubdiv::t_sector::m_doors, index);
}
CAILocation* CAISector::GetThreat(int32_t index) const
{
    return AISectorListItem(m_subdiv, m_id, &CAISectorSubdiv::t_sector::m_threats, index);
}

int32_t CAISector::GetWaypoint(int32_t index) const
{
    return index >= 0 && index < int32_t(m_waypoints.size()) ? m_waypoints[size_t(index)] : -1;
}

int CAISector::IsNeighbour(const CAISector* other) const
{
    return std::find(m_neighbours.begin(), m_neighbours.end(), other) != m_neighbours.end() ? 1 : 0;
}

void CAISector::SetZone(CSceneObject* zone)
{
    // An object that has no reference of its own clears the handle, just as null does.
    m_zone = zone && zone->GetSceneObjectRef() ? CObjRef(*zone->GetSceneObjectRef()) : CObjRef();
}

void CAISector::SetGraph(CSceneObject* graph)
{
    m_graph_ref = graph && graph->GetSceneObjectRef() ? CObjRef(*graph->GetSceneObjectRef()) : CObjRef();
}

int CAISector::AddAgent(CAIAgent* agent)
{
    if (!m_agents) {
        CScene* scene = m_subdiv ? m_subdiv->GetScene() : nullptr;
        CEngineCore* core = scene ? scene->GetCore() : nullptr;
        m_agents = core ? core->AllocRecord() : scene ? scene->GetListPool().AllocList() : nullptr;
        if (!m_agents)
            return 1;  // a sector without a scene lists nobody
    }
    // The agent keeps the node PushFront returns, since RemoveAgent unlinks by it. It has room for
    // one node only, so it must have left its former sector before it is added here.
    agent->m_list_node = m_agents->PushFront(agent);
    agent->m_sector = this;
    return 1;
}

int CAISector::RemoveAgent(CAIAgent* agent)
{
    if (!agent->m_list_node || !m_agents)
        return 1;
    m_agents->Remove(agent->m_list_node);
    agent->m_list_node = nullptr;
    agent->m_sector = nullptr;
    // Giving the empty list back and clearing the pointer makes GetAgents answer null again and
    // lets the next AddAgent take a new list.
    if (m_agents->GetCount() == 0) {
        m_agents->GetPool()->FreeList(m_agents);
        m_agents = nullptr;
    }
    return 1;
}

int32_t CAISector::GetColour()
{
    int32_t words[3];
    // The colour is the third word, so a record of only one or two words falls through to the
    // colour kept from the build.
    if (ReadRecordWords(GetGraph(), "CNavigGraph", "params", words, 3) == 3)
        return words[2];
    const CAISectorSubdiv::t_sector* record = m_subdiv ? m_subdiv->GetRecord(m_id) : nullptr;
    return record ? record->m_colour : 0;
}
