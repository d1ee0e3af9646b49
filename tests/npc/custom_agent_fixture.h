// Fixture of the NPC agent's tests: agents of the generated soldier with a
// script of the test's text, destroyed in their scene before the world goes,
// and the agent's record written and read back through the text lexer; agents
// whose draws take a fixed fraction of their range.
#pragma once

#include "npc_fixture.h"

#include "npc/agent/custom_agent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace npc_test {

// An agent of the class whose draws take a fixed fraction of their range (negative: the real draws).
template <typename TAgent>
class CFixedDrawAgent : public TAgent {
public:
    using TAgent::TAgent;
    float Uniform(float a, float b) override { return draw < 0.0f ? TAgent::Uniform(a, b) : a + (b - a) * draw; }
    float draw = -1.0f;
};

class CustomAgentTest : public NpcTest {
protected:
    void TearDown() override;
    // An agent named so (empty: without name) with the script (empty: none) on a scene object of the
    // entity class (empty: none), created when asked.
    template <typename TAgent = CCustomAgent>
    TAgent* Npc(const std::string& name, const std::string& script = "", bool create = true,
                const char* entity = "")
    {
        auto* placed = Make<CSoldierModel>(name);
        EXPECT_EQ(placed->Build(m_skeleton), 1);
        // An entity bound later would replace the agent by the game object it makes itself.
        EXPECT_EQ(placed->SetEntity(entity), 1);
        auto object = std::make_unique<TAgent>(m_game.get(), placed);
        TAgent* agent = object.get();
        Adopt(placed, std::move(object), script, Vec3());
        if (create && agent->OnCreate(m_game.get()))
            m_created.push_back(agent);
        return agent;
    }
    // OnDestroy of a created agent (once).
    void Destroy(CCustomAgent* agent);
    // The object's record in text form, read into the other object → the read's result.
    bool SaveInto(CBaseObject* from, CBaseObject* to);

    std::vector<CCustomAgent*> m_created;
};

}  // namespace npc_test
