// The NPC agent's setup check against its entity's "Group id" and "Activate
// on begin" properties.
#include "custom_agent_fixture.h"

#include "gameobjects/utility/dummy_object.h"
#include "scene/object/scene_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace npc_test {

// The rules' group of agents, as the check knows it: by class name and its member names.
class CTestAIGroup : public CAIGroup, public CCustomAIGroupIface {
    CV_DECLARE_RTTI()

public:
    using CAIGroup::CAIGroup;
    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        if (void* iface = AnswerCoreIface<CCustomAIGroupIface>(this, crc, code))
            return iface;
        return CAIGroup::QueryInterface(crc, code);
    }
    int32_t GetMemberCount() override { return int32_t(members.size()); }
    const char* GetMemberName(int32_t i) override
    {
        return i >= 0 && i < GetMemberCount() ? members[size_t(i)].c_str() : nullptr;
    }
    std::vector<std::string> members;
};

CRTTI CTestAIGroup::ms_rtti("CCustomAIGroup", sizeof(CTestAIGroup), &CAIGroup::ms_rtti);

namespace {

const char* const kAgentEntities = R"(
soldier_begins { events { { event_id "OnBegin" "" script_handler "OnBegin" "" } }
  properties {
    { property_id "Group id" "" property_type "STRING" "" property_ntuple "global.group_name" "" }
    { property_id "Activate on begin" "" property_type "BOOL" "" property_ntuple "global.active_on_begin" "" } } }
soldier_quiet { events { { event_id "OnBegin" "" } }
  properties {
    { property_id "Activate on begin" "" property_type "BOOL" "" property_ntuple "global.active_on_begin" "" } } }
)";

class AgentCheckTest : public CustomAgentTest {
protected:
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
               std::string* errors)
    {
        const std::string script = "variables G { string group_name = \"" + group +
                                   "\"; bool active_on_begin = " + (active ? "TRUE" : "FALSE") + "; }\n";
        CCustomAgent* agent = Npc(name, script, true, entity);
        TakeErrors();
        const bool ok = agent->Validate(agent);
        *errors = TakeErrors();
        return ok;
    }
    CTestAIGroup* m_group = nullptr;
};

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
        EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
    }
}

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

}  // namespace
}  // namespace npc_test
