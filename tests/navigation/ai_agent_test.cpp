// AI agents moving over the sectors: which transforms are taken, the once a
// frame report, entering, changing and leaving sectors (the order of the
// notification against the sector lists), overlapping sectors, and agents
// outliving neither their sector nor their subdivision (one that does is detached with an
// error), and the zones' scripts
// an agent's default sector change runs.
#include "ai_sector_fixture.h"

#include "core/stats/engine_stats.h"
#include "navigation/sectors/ai_agent.h"
#include "scene/helper/zone.h"
#include "script/object/script_object.h"
#include "support/game/idle_game_object.h"
#include "support/script/memory_script_core.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace navigation_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// An agent of the owner that keeps the default sector change: the zones of the sectors hear it.
class COwnedAgent : public CAIAgent {
public:
    COwnedAgent(CAISectorSubdiv* subdiv, CSceneObject* owner) : CAIAgent(subdiv, owner), m_owner(owner) {}
    CSceneObject* GetOwner() override { return m_owner; }

private:
    CSceneObject* m_owner;
};

// An agent that notes each sector change as "from>to" with where it was listed during the call
// ("in from" / "in to").
class CNotingAgent : public COwnedAgent {
public:
    using COwnedAgent::COwnedAgent;
    // Replaces the default sector change without calling it, so a move of this agent runs no zone
    // script. Either sector may be null: entering from nowhere notes "->a", leaving to nowhere
    // "b>-".
    void OnSectorChanged(CAISector* from, CAISector* to) override
    {
        std::string note = std::string(from ? from->GetName() : "-") + ">" + (to ? to->GetName() : "-");
        // The sector left is asked before the one entered. "a>b in a" thus means the lists had not
        // changed yet, "a>b in b" that they had, and a note naming both that the agent was listed
        // twice.
        for (CAISector* sector : {from, to}) {
            if (sector && Listed(sector))
                note += std::string(" in ") + sector->GetName();
        }
        changes.push_back(note);
    }
    bool Listed(CAISector* sector)
    {
        // A sector without agents can hand out a null list instead of an empty one.
        CObjList* agents = sector->GetAgents();
        if (!agents)
            return false;
        for (CBaseObject* agent = agents->First(); agent; agent = agents->Next()) {
            if (agent == this)
                return true;
        }
        return false;
    }

    std::vector<std::string> changes;
};

// What the zone scripts' Note("...") calls said, as "<script object> <text>".
std::vector<std::string>& ZoneNotes()
{
    static std::vector<std::string> notes;
    return notes;
}

// A named script object whose script (the script core's one text) may call Note.
class CNotingScript : public CScriptObject {
public:
    explicit CNotingScript(std::string name) : m_name(std::move(name))
    {
        // Registered in the constructor so that Note is already known when CScriptedGameObject
        // calls SetScript on the finished member.
        RegisterExportFunc("Note", NoteFunc, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    }
    const char* GetName() const override { return m_name.c_str(); }

private:
    // The script object passed in is the one whose script made the call, so its name tells which
    // zone spoke. Reading value.s relies on the registration, which declares a single string
    // parameter.
    static int NoteFunc(CScriptObject* object, t_script_params* params, CScriptValue* result)
    {
        ZoneNotes().push_back(std::string(object->GetName()) + " " + params->values[0].value.s);
        result->value.i = 1;
        return 1;
    }
    std::string m_name;
};

// A game object that only carries its script object.
class CScriptedGameObject : public CIdleGameObject {
public:
    // The script text comes from the CMemoryScriptCore, so a test has to create that core before
    // objects of this class.
    explicit CScriptedGameObject(const char* name) : m_script(name) { EXPECT_EQ(m_script.SetScript("zone.script"), 1); }
    CScriptObject* GetScriptObject() override { return &m_script; }

private:
    CNotingScript m_script;
};

class AIAgentTest : public AISectorTest {
protected:
    void SetUp() override
    {
        AISectorTest::SetUp();
        m_owner = NewSceneObject<CSceneObject>(m_scene.get());
        m_owner->SetName("walker");
        m_objects.emplace_back(m_owner);
        // The counter is a global that Walk moves on, so each test starts from a fixed frame; the
        // repeated call report is expected to print this 100.
        g_GameFrameCounter = 100;
    }
    // Moves the agent to the position in a new frame.
    void Walk(CAIAgent& agent, float x, float y, float z)
    {
        // The frame advances before the transform is set, so consecutive walks fall in different
        // frames and log no report of repeated calls.
        ++g_GameFrameCounter;
        agent.SetTM(At(x, y, z));
    }

    CSceneObject* m_owner = nullptr;
};

TEST_F(AIAgentTest, OnlyMovesOfAUnitOrMoreAreTaken)
{
    MakeSector("a", Square(-10, -10, 20));
    Build();
    CNotingAgent agent(m_subdiv.get(), m_owner);
    EXPECT_EQ(agent.GetSector(), nullptr);
    // The first transform is taken although it equals the identity the agent starts with.
    Walk(agent, 0, 0, 0);
    EXPECT_EQ(agent.GetSector(), m_subdiv->GetSector(0));
    // The origin is the centre of the square and lies on the edge its two triangles share, so
    // which of them is found is left open.
    EXPECT_GE(agent.GetTriangle(), 0);
    const struct {
        const char* name;
        Vec3 move;
        bool taken;
    } cases[] = {{"0.9 on every axis", Vec3(0.9f, 0.9f, -0.9f), false},
                 {"1.0 on x", Vec3(1, 0, 0), true},
                 {"1.0 on y", Vec3(0, -1, 0), true},
                 {"1.0 on z", Vec3(0, 0, 1), true}};
    // The cases build on each other: the refused move leaves the agent at the origin, the taken
    // ones bring it to (1, 0, 0), (1, -1, 0) and (1, -1, 1). The refused move is about 1.56 long,
    // so the threshold applies to each axis and not to the distance.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix44 before = agent.GetTM();
        Matrix44 turned = At(0, 0, 0);
        turned.m[0] = 0.0f;  // a new orientation goes with the move
        turned.SetTranslation(Vec3Add(before.GetTranslation(), c.move));
        ++g_GameFrameCounter;
        agent.SetTM(turned);
        EXPECT_EQ(agent.GetTM().m[0], c.taken ? 0.0f : before.m[0]);
        EXPECT_EQ(agent.GetTM().GetTranslation(), c.taken ? turned.GetTranslation() : before.GetTranslation());
    }
}

TEST_F(AIAgentTest, ASecondTransformInOneFrameIsReportedAndTaken)
{
    Build();
    CNotingAgent agent(m_subdiv.get(), m_owner);
    agent.SetTM(At(0, 0, 0));
    // Drops what was logged up to the first transform of frame 100. The two calls that follow add
    // one report each, and neither is refused: the agent ends at x 10.
    TakeLines();
    agent.SetTM(At(5, 0, 0));
    agent.SetTM(At(10, 0, 0));
    EXPECT_THAT(TakeLines(true),
                ElementsAre(HasSubstr("CAIAgent::SetTM: \"walker\": should not be called multiple times per frame (100)"),
                            HasSubstr("CAIAgent::SetTM: \"walker\": should not be called multiple times per frame (100)")));
    EXPECT_EQ(agent.GetTM().GetTranslation(), Vec3(10, 0, 0));
    Walk(agent, 20, 0, 0);
    EXPECT_THAT(TakeLines(true), IsEmpty());
}

TEST_F(AIAgentTest, SectorChangesAreToldWhileTheAgentIsListedInTheSectorLeft)
{
    MakeSector("a", Square(0, 0, 10));
    MakeSector("b", Square(10, 0, 10));
    Build();
    CAISector* a = m_subdiv->GetSector(0);
    CAISector* b = m_subdiv->GetSector(1);
    CNotingAgent agent(m_subdiv.get(), m_owner);
    // x 5 enters a, 7 stays in it and adds no note, 15 lies in b and 30 in neither, so four moves
    // give three notes.
    Walk(agent, 5, 0, 5);
    Walk(agent, 7, 0, 5);
    Walk(agent, 15, 0, 5);
    Walk(agent, 30, 0, 5);
    // On entering from nowhere the agent is already in the new list; on a change or a leave it is
    // still in the old one. Updating the lists before the call would turn "a>b in a" into "a>b in
    // b".
    EXPECT_THAT(agent.changes, ElementsAre("->a in a", "a>b in a", "b>- in b"));
    EXPECT_EQ(agent.GetSector(), nullptr);
    EXPECT_EQ(agent.GetTriangle(), -1);
    EXPECT_EQ(a->GetAgents(), nullptr);
    EXPECT_EQ(b->GetAgents(), nullptr);
    Walk(agent, 15, 0, 5);
    ASSERT_NE(b->GetAgents(), nullptr);
    EXPECT_EQ(b->GetAgents()->GetCount(), 1);
}

TEST_F(AIAgentTest, OverlappingSectorsKeepTheCurrentOne)
{
    MakeSector("a", Square(0, 0, 10));
    MakeSector("b", Square(5, 0, 10, 0.5f));
    Build();
    CNotingAgent agent(m_subdiv.get(), m_owner);
    Walk(agent, 2, 0, 2);
    Walk(agent, 7, 0, 2);
    EXPECT_EQ(agent.GetSector(), m_subdiv->GetSector(0));
    // b covers x 5 to 15, so 13 lies in b alone and forces the change. Back at x 7, where both
    // sectors lie, the agent now stays in b: the answer depends on the sector it comes from.
    Walk(agent, 13, 0, 2);
    Walk(agent, 7, 0, 2);
    EXPECT_EQ(agent.GetSector(), m_subdiv->GetSector(1));
    EXPECT_THAT(agent.changes, ElementsAre("->a in a", "a>b in a"));
}

TEST_F(AIAgentTest, AnAgentLeavesItsSectorSilentlyWhenDestroyedAndOnARebuild)
{
    MakeSector("a", Square(0, 0, 10));
    Build();
    CAISector* a = m_subdiv->GetSector(0);
    auto first = std::make_unique<CNotingAgent>(m_subdiv.get(), m_owner);
    CNotingAgent second(m_subdiv.get(), m_owner);
    Walk(*first, 5, 0, 5);
    Walk(second, 6, 0, 6);
    EXPECT_EQ(m_subdiv->GetAgentCount(), 2);
    ASSERT_EQ(a->GetAgents()->GetCount(), 2);
    const int32_t live = CAIAgent::GetLiveCount();
    first.reset();
    EXPECT_EQ(CAIAgent::GetLiveCount(), live - 1);
    EXPECT_EQ(m_subdiv->GetAgentCount(), 1);
    EXPECT_EQ(a->GetAgents()->GetCount(), 1);
    // A rebuild drops the sectors: the agent stands nowhere until its next move.
    m_subdiv->Build(1);
    EXPECT_EQ(second.GetSector(), nullptr);
    // No "a>-" is added: the rebuild clears the agent's sector without calling OnSectorChanged.
    EXPECT_THAT(second.changes, ElementsAre("->a in a"));
    Walk(second, 8, 0, 8);
    EXPECT_EQ(second.GetSector(), m_subdiv->GetSector(0));
}

TEST_F(AIAgentTest, AnAgentThatOutlivesItsSubdivisionIsDetachedWithAnError)
{
    MakeSector("a", Square(0, 0, 10));
    Build();
    CNotingAgent agent(m_subdiv.get(), m_owner);
    Walk(agent, 5, 0, 5);
    ASSERT_NE(agent.GetSector(), nullptr);
    TakeLines();
    // The agent is a local and still alive here. Both of its pointers have to be cleared, or its
    // next SetTM would reach into the deleted subdivision.
    m_subdiv.reset();
    EXPECT_THAT(TakeLines(true), ElementsAre(HasSubstr("1 agent(s) outlive the AI sector subdivision")));
    EXPECT_EQ(agent.GetSubdiv(), nullptr);
    EXPECT_EQ(agent.GetSector(), nullptr);
    Walk(agent, 7, 0, 7);
    EXPECT_EQ(agent.GetSector(), nullptr) << "a detached agent stands in no sector";
    EXPECT_THAT(agent.changes, ElementsAre("->a in a"));
}

TEST_F(AIAgentTest, TheDefaultSectorChangeRunsTheLeftZonesScriptBeforeTheEnteredZones)
{
    CMemoryScriptCore scripts(R"(Zone_OnPlayerEnter(string n, handle g, handle s) { Note("player enters"); }
Zone_OnPlayerLeave(string n, handle g, handle s) { Note("player leaves"); }
)");
    MakeSector("a", Square(0, 0, 10));
    MakeSector("b", Square(10, 0, 10));
    Build();
    // Set before PostSceneLoad, after which each zone is expected to hold the sector its sector_id
    // names.
    m_scene->m_ai_sectors = m_subdiv.get();
    CScriptedGameObject walker_object("walker"), a_object("zone a"), b_object("zone b");
    m_owner->AttachGameObject(&walker_object);
    for (auto [name, object] : {std::pair{"a", &a_object}, std::pair{"b", &b_object}}) {
        CZone* zone = NewSceneObject<CZone>(m_scene.get());
        zone->SetName(name);
        zone->sector_id = name;
        zone->AttachGameObject(object);
        m_objects.emplace_back(zone);
        zone->PostSceneLoad();
        ASSERT_EQ(zone->GetSector(), m_subdiv->FindSectorByName(name));
    }
    {
        // COwnedAgent keeps the default sector change, which CNotingAgent would replace. The three
        // moves give four notes, since the step from a to b runs a leave and an enter.
        COwnedAgent agent(m_subdiv.get(), m_owner);
        agent.SetKindFlag(1);
        ZoneNotes().clear();
        Walk(agent, 5, 0, 5);
        Walk(agent, 15, 0, 5);
        Walk(agent, 30, 0, 5);
        EXPECT_THAT(ZoneNotes(),
                    ElementsAre("zone a player enters", "zone a player leaves", "zone b player enters",
                                "zone b player leaves"));
    }
    // The game objects are locals and die with the test body, before the fixture's scene objects,
    // so the attachments are undone while both sides exist.
    for (auto& object : m_objects)
        object->DetachGameObject();
    m_scene->m_ai_sectors = nullptr;
}

}  // namespace
}  // namespace navigation_test
