// CAISector: the object AI and game code hold for one sector of the AI sector
// subdivision. It answers the sector's name, its neighbours, the agents
// standing in it, its doors, threats and waypoints, and keeps the handle of
// the zone that named it. Sectors are referenceable (a family of 2048 slots),
// so a zone or an AI task may keep one by handle across a rebuild.
//
// The subdivision makes one per sector record at every build and deletes it
// with the record. The outline graph is reached only through its handle,
// since the editor may delete the graph after the build: the name is copied
// on first use, and without the graph the group id is -1 and the colour the
// one read at build time. Main thread only.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/object/obj_ref.h"
#include "foundation/strings/shared_str.h"

#include <cstdint>
#include <vector>

class CAIAgent;
class CAILocation;
class CAISectorSubdiv;
class CObjList;
class CSceneObject;

// The handle family of sectors.
extern CObjRefFamily g_ai_sector_family;

class CAISector : public CBaseObject {
public:
    static constexpr uint32_t kMaxSectors = 2048;
    // m_flags: draw the sector highlighted (opaque red).
    static constexpr uint8_t kHighlight = 0x1;

    CAISector(CAISectorSubdiv* subdiv, int32_t id);
    ~CAISector() override;
    CAISector(const CAISector&) = delete;
    CAISector& operator=(const CAISector&) = delete;

    int32_t GetId() const { return m_id; }
    CAISectorSubdiv* GetSubdiv() const { return m_subdiv; }
    const CObjReferenceable& GetRef() const { return m_ref; }

    // The agents standing in the sector, or null while none does.
    CObjList* GetAgents() const { return m_agents; }
    // The name, copied from the outline graph on first use (then kept when the graph is renamed);
    // the record's name once the graph is gone.
    const char* GetName();
    // NameCrc of GetName, computed on first use.
    int32_t GetNameCrc();
    // The outline graph's object id, -1 once the graph is gone.
    int32_t GetGroupId();
    int32_t GetPathNodeCount() const;
    int32_t GetCornerCount() const;
    int32_t GetCoverCount() const;
    int32_t GetDoorCount() const;
    int32_t GetThreatCount() const;
    // Door or threat i, or null for an index out of range.
    CAILocation* GetDoor(int32_t index) const;
    CAILocation* GetThreat(int32_t index) const;
    int32_t GetWaypointCount() const { return int32_t(m_waypoints.size()); }
    // Index of the sector's waypoint i, or -1 for an index out of range.
    int32_t GetWaypoint(int32_t index) const;
    // 1 when the other sector borders this one, else 0.
    int IsNeighbour(const CAISector* other) const;
    const std::vector<CAISector*>& GetNeighbours() const { return m_neighbours; }
    // Refer to the object (null: clear).
    void SetZone(CSceneObject* zone);
    void SetZoneRef(const CObjRef& zone) { m_zone = zone; }
    const CObjRef& GetZoneRef() const { return m_zone; }
    void SetGraph(CSceneObject* graph);
    // The outline graph while it exists, else null.
    CSceneObject* GetGraph() const;
    // The graph's "params" colour (0xRRGGBB) while it exists, else the one read at build time.
    int32_t GetColour();
    // Lists the agent first (taking a list from the core's pool of temporary lists, the scene's
    // pool without a core, when there is none) and makes this its sector → 1.
    int AddAgent(CAIAgent* agent);
    // Unlinks a listed agent, clearing its sector, and gives the list back once it is empty → 1.
    int RemoveAgent(CAIAgent* agent);

    uint8_t m_flags = 0;

private:
    friend class CAISectorSubdiv;

    CObjReferenceable m_ref;
    CAISectorSubdiv* m_subdiv;
    int32_t m_id;
    CObjRef m_zone;
    CObjRef m_graph_ref;
    CSharedStr m_name;
    int32_t m_name_crc = 0;
    std::vector<CAISector*> m_neighbours;
    CObjList* m_agents = nullptr;  // from the core's pool of temporary lists
    std::vector<int32_t> m_waypoints;
};
