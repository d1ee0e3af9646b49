// The NPC agent's fitness for its scene object and its setup check against
// its entity's "Group id", "Sector (group of sectors) id" and "Activate on
// begin" properties.
#include "custom_agent_fixture.h"

#include "gameobjects/utility/dummy_object.h"
#include "navigation/graph/navig_graph.h"
#include "navigation/sectors/ai_sector.h"
#include "scene/object/group_obj.h"
#include "scene/object/scene_object.h"
#include "scene/scene_imports.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace npc_test {

// The rules' group of agents, as the check knows it: by class name and its member names.
class CTestAIGroup : public CAIGroup, public CCustomAIGroupIface {
    CV_DECLARE_RTTI()

public:
    using CAIGroup::CAIGroup;
    // The group's own interface is tried first and CAIGroup answers the rest, so a query for
    // CCustomAIGroupIface reaches the member list below while other queries behave as for a plain
    // group.
    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        if (void* iface = AnswerCoreIface<CCustomAIGroupIface>(this, crc, code))
            return iface;
        return CAIGroup::QueryInterface(crc, code);
    }
    int32_t GetMemberCount() override { return int32_t(members.size()); }
    // An index below zero or past the end gives null. The pointer returned is the string's own
    // buffer, so it holds only until members is changed.
    const char* GetMemberName(int32_t i) override
    {
        return i >= 0 && i < GetMemberCount() ? members[size_t(i)].c_str() : nullptr;
    }
    std::vector<std::string> members;
};

// Registered under "CCustomAIGroup" and not under the C++ class name, since the check goes by that
// string. CAIGroup's record is the parent, so the object still counts as an AI group.
CRTTI CTestAIGroup::ms_rtti("CCustomAIGroup", sizeof(CTestAIGroup), &CAIGroup::ms_rtti);

namespace {

// Each property_ntuple names a script global, so the value comes from the script that Check
// writes. soldier_begins has a script handler for OnBegin, while soldier_quiet lists the event
// without one; that difference decides the inactive case.
const char* const kAgentEntities = R"(
soldier_begins { events { { event_id "OnBegin" "" script_handler "OnBegin" "" } }
  properties {
    { property_id "Group id" "" property_type "STRING" "" property_ntuple "global.group_name" "" }
    { property_id "Activate on begin" "" property_type "BOOL" "" property_ntuple "global.active_on_begin" "" } } }
soldier_sector { properties {
    { property_id "Sector (group of sectors) id" "" property_type "STRING" "" property_ntuple "global.sector_name" "" } } }
soldier_quiet { events { { event_id "OnBegin" "" } }
  properties {
    { property_id "Activate on begin" "" property_type "BOOL" "" property_ntuple "global.active_on_begin" "" } } }
)";

class AgentCheckTest : public CustomAgentTest {
protected:
    // The entities are defined before a test places an agent, because the agent's scene object is
    // bound to its entity when it is made. "plain_group" is an AI group that lacks the member
    // interface, for the wrong-class case. The last call drops the lines printed so far.
    void SetUp() override
    {
        CustomAgentTest::SetUp();
        ASSERT_EQ(DefineEntities(kAgentEntities), 1) << TakeErrors();
        m_group = MakeObject<CTestAIGroup>("squad", "");
        MakeObject<CAIGroup>("plain_group", "");
        TakeLines();
    }
    // An agent of the entity with the group name and activation its script declares; its check's
    // result and error lines.
    bool Check(const std::string& name, const char* entity, const std::string& group, bool active,
               std::string* errors, const std::string& sector = "")
    {
        // The script declares the three globals whatever the entity; the entity's properties pick
        // the ones they name. Group "squad" with active true gives group_name = "squad" and
        // active_on_begin = TRUE. The texts are pasted in unescaped, so a name must not contain a
        // quote.
        const std::string script = "variables G { string group_name = \"" + group +
                                   "\"; string sector_name = \"" + sector +
                                   "\"; bool active_on_begin = " + (active ? "TRUE" : "FALSE") + "; }\n";
        CCustomAgent* agent = Npc(name, script, true, entity);
        // Lines left by the agent's creation are dropped here, so that errors receives what
        // Validate itself reports.
        TakeErrors();
        const bool ok = agent->Validate(agent);
        *errors = TakeErrors();
        return ok;
    }
    // Set anew by SetUp for each test. Its member list starts empty, so a test has to fill it
    // before it checks an agent against "squad".
    CTestAIGroup* m_group = nullptr;
};

// Walks the outcomes of the "Group id" check: listed, not listed, no group, no such object, and an
// object of the wrong class. "bravo" against the member "Bravo" shows that the comparison is case
// sensitive.
TEST_F(AgentCheckTest, AGroupMustExistBeAnAIGroupAndListTheAgentByItsExactName)
{
    // Each agent its own name: an agent's script is found by its name.
    m_group->members = {"alpha", "Bravo"};
    struct {
        const char* agent;
        const char* group;
        bool ok;
        const char* error;
    } const kCases[] = {
        {"alpha", "squad", true, ""},
        {"bravo", "squad", false, "Error: Agent 'bravo' is not in group 'squad'"},
        {"charlie", "", true, ""},
        {"delta", "ghost", false, "Error: Agent 'delta' has reference to unexisting group"},
        {"echo", "plain_group", false,
         "Error: Agent 'echo' has reference to 'group' which is not correct - it has not right entity class id"},
    };
    for (const auto& c : kCases) {
        std::string errors;
        EXPECT_EQ(Check(c.agent, "soldier_begins", c.group, true, &errors), c.ok) << c.agent << " " << c.group;
        // The expected text is searched for within the collected lines, so the check may report
        // other lines beside it.
        EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
    }
}

// The failure needs both conditions together: inactive with an unhandled OnBegin passes, active
// with a handled one passes, and inactive with a handled one fails.
TEST_F(AgentCheckTest, AnAgentInactiveOnBeginFailsOnlyWhenItsOnBeginIsHandled)
{
    std::string errors;
    EXPECT_TRUE(Check("quiet", "soldier_quiet", "", false, &errors)) << errors;
    EXPECT_TRUE(Check("active", "soldier_begins", "", true, &errors)) << errors;
    EXPECT_FALSE(Check("inactive", "soldier_begins", "", false, &errors));
    EXPECT_NE(errors.find("Error: Agent 'inactive' is NOT active on begin and has OnBegin event catched. It's not "
                          "correct !!!"),
              std::string::npos)
        << errors;
}

// Fitness is asked first with a soldier model, a helper object and null, then with the same model
// turned static, which is the one change that makes it unfit.
TEST_F(AgentCheckTest, OnlyAMovableAnimatedModelFitsAndAnUnfitOneEndsTheCheckAtOnce)
{
    CCustomAgent* agent = Npc("fit", "", false);
    CSceneObject* model = agent->GetSceneObj();
    EXPECT_EQ(agent->IsCompatible(model), 1);
    EXPECT_EQ(agent->IsCompatible(Make<CHelperObject>("helper")), 0);
    EXPECT_EQ(agent->IsCompatible(nullptr), 0);

    // A static model fails before anything else is looked at: no other line, not even the
    // agent's own missing-flag line of an agent never created.
    model->SetSysFlags(model->GetSysFlags() | SCENE_OBJECT_STATIC);
    EXPECT_EQ(agent->IsCompatible(model), 0);
    // Emptied before Validate, because the comparison below is for the whole text: one additional
    // line would fail it.
    TakeErrors();
    EXPECT_FALSE(agent->Validate(agent));
    EXPECT_EQ(TakeErrors(), "!!! Fatal Error: 'fit' is not compatible with CUSTOM AGENT game class\n");
}

// The scene's AI sectors, by name.
class CTestSectors : public IAISectorSubdiv {
public:
    // Builds one sector per name and owns them, so the pointers handed out by FindSector live as
    // long as this object.
    explicit CTestSectors(const std::vector<std::string>& names)
    {
        // Since C++17 the right side of the assignment is evaluated before the map inserts the
        // key, so the second constructor argument counts up from 0: sector_a 0, sector_b 1, crate
        // 2.
        for (const std::string& name : names)
            m_sectors[name] = std::make_unique<CAISector>(nullptr, int32_t(m_sectors.size()));
    }
    // The name must match exactly; a null or unknown name gives null.
    CAISector* FindSector(const char* name) override
    {
        auto found = name ? m_sectors.find(name) : m_sectors.end();
        return found == m_sectors.end() ? nullptr : found->second.get();
    }
    // Zones are not kept: setting one does nothing and asking for one gives an empty reference.
    void SetSectorZone(CAISector*, const CObjRef&) override {}
    CObjRef GetSectorZone(CAISector*) override { return CObjRef(); }

private:
    std::map<std::string, std::unique_ptr<CAISector>> m_sectors;
};

class AgentSectorCheckTest : public AgentCheckTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, as the sectors are hung on the scene and the graphs are
        // made in it.
        AgentCheckTest::SetUp();
        m_scene->m_ai_sectors = &m_sectors;
        // Outline graphs name sectors; "lonely" names none, "crate" is no outline.
        CSceneObject* first = Make<CNavigGraph>("sector_a");
        CSceneObject* second = Make<CNavigGraph>("sector_b");
        CSceneObject* lonely = Make<CNavigGraph>("lonely");
        // "crate" stands in the sector set but is a helper object, so a check by name alone would
        // accept it.
        CSceneObject* crate = Make<CHelperObject>("crate");
        auto* good = Make<CGroupObj>("good_sectors");
        good->AddMember(first);
        good->AddMember(second);
        // One right member and two wrong ones, each wrong for another reason: the crate is no
        // outline graph, and "lonely" is a graph without a sector of its name.
        auto* bad = Make<CGroupObj>("bad_sectors");
        bad->AddMember(first);
        bad->AddMember(crate);
        bad->AddMember(lonely);
    }
    void TearDown() override
    {
        // The scene holds a plain pointer to this fixture's member, so it is cleared before the
        // base takes the world down.
        m_scene->m_ai_sectors = nullptr;
        AgentCheckTest::TearDown();
    }
    CTestSectors m_sectors{{"sector_a", "sector_b", "crate"}};
};

TEST_F(AgentSectorCheckTest, ASectorIdMustNameAnOutlineOfTheSectorSetOrAGroupOfOnlySuch)
{
    struct {
        const char* agent;
        const char* sector;
        // An empty list means that the check must succeed; the row has no separate field for the
        // result.
        std::vector<std::string> errors;
    } const kCases[] = {
        {"s_none", "", {}},
        {"s_one", "sector_a", {}},
        {"s_group", "good_sectors", {}},
        {"s_missing",
         "nowhere",
         {"Error: Agent 's_missing' has reference to bad 'sector' 'nowhere' - it is not right sector"}},
        // A sector of that name, but not an outline graph.
        {"s_crate", "crate", {"Error: Agent 's_crate' has reference to bad 'sector' 'crate' - it is not right sector"}},
        {"s_lonely",
         "lonely",
         {"Error: Agent 's_lonely' has reference to bad 'sector' 'lonely' - it is not right sector"}},
        {"s_mixed",
         "bad_sectors",
         {"Error: Agent 's_mixed' has reference to group, which doesn't contain sectors - 'crate' is not right sector",
          "Error: Agent 's_mixed' has reference to group, which doesn't contain sectors - 'lonely' is not right "
          "sector"}},
    };
    for (const auto& c : kCases) {
        std::string errors;
        EXPECT_EQ(Check(c.agent, "soldier_sector", "", true, &errors, c.sector), c.errors.empty()) << c.agent;
        // A group is looked through to its end: "bad_sectors" must report the crate and "lonely"
        // in one check, not stop at the first.
        for (const std::string& line : c.errors)
            EXPECT_NE(errors.find(line), std::string::npos) << errors;
        // sector_a is a member of "bad_sectors" too, so this shows that the right member is not
        // reported along with the wrong ones.
        EXPECT_EQ(errors.find("'sector_a' is not"), std::string::npos) << errors;
    }
}

}  // namespace
}  // namespace npc_test
