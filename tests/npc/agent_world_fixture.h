// Fixture of the NPC's position, opponent and script tests: the rules game
// faked (an AI scene of relationships and characters, a fight manager over a
// real waypoint set that records its searches), a sight part whose answers
// the test sets per target, the scene's AI sectors by name, and an explosive.
#pragma once

#include "custom_agent_fixture.h"
#include "test_custom_part.h"

#include "navigation/waypoint_data.h"
#include "scene/scene_imports.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CAISector;

namespace npc_test {

// What the characters see: all, in view, unless the target is listed or the sight line ends at a
// blocked point.
struct t_sight {
    std::set<const CSceneObject*> hidden;
    std::set<const CSceneObject*> out_of_view;
    std::function<bool(const Vec3&)> blocked;
    std::vector<Vec3> looked_from;  // the start of every sight line tested, in order
    bool lines_to_objects = false;  // what the sight lines to and from objects answer
};

class CSightPart : public CTestCustomPart {
public:
    explicit CSightPart(t_sight* sight, CGameObject* owner = nullptr) : m_sight(sight), m_owner(owner) {}
    // Between world positions, as the rules' part measures (0 without an owner).
    float GetDistanceToPoint(const Vec3& point) override
    {
        return m_owner ? Vec3Length(Vec3Sub(m_owner->GetWorldMatrix().GetTranslation(), point)) : 0.0f;
    }
    float GetDistanceTo(CBaseObject* scene_object) override
    {
        auto* object = dynamic_cast<CSceneObject*>(scene_object);
        return object ? GetDistanceToPoint(object->GetWorldMatrix().GetTranslation()) : 0.0f;
    }
    bool TestIsInFovX(int32_t, CSceneObject* target, const Vec3*, float, float* angle) override
    {
        *angle = 0.0f;
        return target && !m_sight->out_of_view.count(target);
    }
    bool TestLineOfSight_D(uint32_t, CSceneObject*, const Vec3& from, CSceneObject* target, const Vec3& to) override
    {
        m_sight->looked_from.push_back(from);
        return target && !m_sight->hidden.count(target) && !(m_sight->blocked && m_sight->blocked(to));
    }
    bool TestLineOfSightFrom(int32_t, CBaseObject*, CBaseObject*, bool, int32_t* index) override
    {
        *index = -1;
        return m_sight->lines_to_objects;
    }
    bool TestLineOfSightFromTarget(int32_t, CBaseObject*, CBaseObject*, const Vec3&) override
    {
        return m_sight->lines_to_objects;
    }

private:
    t_sight* m_sight;
    CGameObject* m_owner;
};

class CTestAIScene : public CCustomAISceneIface {
public:
    bool GetRelationship(CGameObject* a, CGameObject* b, t_ai_relationship* out) override;
    CGameObject* GetPlayer() override { return player; }
    void GetAgentsInRadius(const Vec3* centre, float radius, bool living_only, CGameObject** out, int32_t capacity,
                           int32_t* count) override;
    // The characters that are agents following the leader.
    void GetAgentsFollowing(CGameObject* leader, int32_t capacity, CGameObject** out, int32_t* count) override;
    // a's relationship to b: kind 1 enemy, 2 friend, with the weight.
    void Relate(CGameObject* a, CGameObject* b, int32_t kind, float weight);

    std::map<std::pair<CGameObject*, CGameObject*>, t_ai_relationship> relations;
    std::vector<CGameObject*> characters;
    CGameObject* player = nullptr;
};

// One search as the fight manager saw it.
struct t_search {
    float max_distance = 0.0f;
    bool centred = false;
    Vec3 centre;
    std::vector<int32_t> own;
    std::vector<int32_t> reserved_then;  // of the watched waypoints, the reserved ones
};

class CTestFightManager : public CCustomFightManagerIface {
public:
    CWaypointData* GetWaypointData() override { return data; }
    int32_t ReserveWaypoint(int32_t index, int32_t flag) override;
    t_fm_location_dscr* GetBestLocation(t_position_query* query, const int32_t* reserved, int32_t count) override;
    bool TestIfPalpostIsUsable(CCustomAgent*, CGameObject*, const Vec3*, CSceneObject*, uint32_t*) override
    {
        return false;
    }
    bool TestIfExistWaypoint(t_position_query*, const Vec3&, const Vec3&, float, int32_t, bool, Vec3*,
                             int32_t*) override
    {
        return false;
    }

    CWaypointData* data = nullptr;
    std::vector<t_search> searches;
    std::vector<int32_t> watched;
    t_fm_location_dscr* answer = nullptr;  // what every search finds
};

class CTestRules : public CCustomGameIface {
public:
    float GetAmmoFactor() override { return 1.0f; }
    CCustomAISceneIface* GetAIScene() override { return &scene; }
    CCustomFightManagerIface* GetFightManager() override { return real_manager ? real_manager : &manager; }
    CGameObject* GetPlayer() override { return scene.player; }

    CTestAIScene scene;
    CTestFightManager manager;
    CCustomFightManagerIface* real_manager = nullptr;  // a test's own manager in place of the fake
};

// The scene's AI sectors, by name (without waypoints).
class CNamedSectors : public IAISectorSubdiv {
public:
    explicit CNamedSectors(const std::vector<std::string>& names);
    ~CNamedSectors() override;
    CAISector* FindSector(const char* name) override;
    void SetSectorZone(CAISector*, const CObjRef&) override {}
    CObjRef GetSectorZone(CAISector*) override { return CObjRef(); }

private:
    std::map<std::string, std::unique_ptr<CAISector>> m_sectors;
};

// An explosive (the rules' class name "CCustomExplosive") with its thrower and blast radius.
class CTestThreat : public CGameObject, public CCustomExplosiveIface {
    CV_DECLARE_RTTI()

public:
    using CGameObject::CGameObject;
    void* QueryInterface(uint32_t crc, uint32_t code) override;
    bool IsGrenade() override { return true; }
    bool MayBePickedUp() override { return false; }
    void OnPickedUp() override {}
    void SetReleasedBy(CBaseObject*) override {}
    void Arm() override {}
    CBaseObject* GetThrower() override { return thrower; }
    float GetBlastRadius() override { return 10.0f; }
    CBaseObject* thrower = nullptr;
};

class AgentWorldTest : public CustomAgentTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // An agent at the position (created there), known to the AI scene.
    CCustomAgent* NpcAt(const std::string& name, const Vec3& position, const std::string& script = "");
    static void MoveTo(CGameObject* object, const Vec3& position);
    // The error lines that start with "Error" (the model's missing resources left out).
    std::string TakeAgentErrors();
    // Whether the console shows the line (in any colour); the lines are taken.
    bool Printed(const std::string& line);
    // A waypoint set over the points with edges between every pair, laid on a grid.
    CWaypointData* Waypoints(const std::vector<Vec3>& points);
    // An AI sector graph of that name: the 20-unit square at x from its low corner, on the ground.
    void SectorGraph(const char* name, float x);

    CTestRules m_rules;
    t_sight m_sight;
    CNamedSectors m_sectors{{"sector_a", "sector_b"}};
};

}  // namespace npc_test
