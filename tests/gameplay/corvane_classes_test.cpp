// The title's classes: the NPC and the player made by their factory names in
// a scene keep their bases' behaviour under their own identity; the server's
// factory name is taken once, and the server never pauses.
#include "ai_scene_fixture.h"

#include "gameplay/product/corvane_classes.h"

#include <cstring>
#include <memory>

namespace gameplay_test {
namespace {

class CorvaneClassesTest : public AISceneTest {
protected:
    // The game object the factory of the class makes for a new soldier of that name.
    CGameObject* MadeBy(const char* factory, const std::string& name)
    {
        auto* placed = Make<CSoldierModel>(name);
        EXPECT_EQ(placed->Build(m_skeleton), 1);
        auto* made = dynamic_cast<CGameObject*>(m_game->CreateObjectByClass(factory, placed));
        if (made) {
            placed->BindGameObject(made);
            m_objects.emplace_back(made);
        }
        return made;
    }
};

TEST_F(CorvaneClassesTest, TheNpcAndThePlayerAnswerTheirOwnIdentityOverTheirBases)
{
    ASSERT_EQ(CCorvaneAgent::RegisterFactory(m_game.get()), 1);
    ASSERT_EQ(CCorvanePlayer::RegisterFactory(m_game.get()), 1);
    EXPECT_EQ(CCorvaneAgent::RegisterFactory(m_game.get()), 0);
    const struct {
        const char* factory;
        int class_id;
        const char* base;
    } classes[] = {{"corvane_agent", 300001, "CCustomAgent"}, {"corvane_player", 300002, "CCustomPlayer"}};
    for (const auto& row : classes) {
        SCOPED_TRACE(row.factory);
        CGameObject* made = MadeBy(row.factory, std::string(row.factory) + "_1");
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GameRTTI(), row.class_id);
        EXPECT_STREQ(made->GetClassId(), row.factory);
        EXPECT_TRUE(IsKindOfClass(made->GetRTTI(), row.base));
        EXPECT_EQ(made->GetEditorCategory(), "Agents");
    }
    // The NPC behaves as the engine's NPC: created in the scene, it counts and activates as one.
    auto* npc = dynamic_cast<CCorvaneAgent*>(MadeBy("corvane_agent", "corvane_npc"));
    ASSERT_NE(npc, nullptr);
    ASSERT_EQ(npc->OnCreate(m_game.get()), 1);
    m_created.push_back(npc);
    EXPECT_NE(npc->GetCustomObject(), nullptr);
    EXPECT_TRUE(npc->GetCustomObject()->IsAlive());
}

TEST_F(CorvaneClassesTest, TheServerNameIsTakenOnceAndTheServerNeverPauses)
{
    // The core registered the factory as it started: it makes the server, and a second
    // registration is refused.
    std::unique_ptr<CFactoryObject> made(m_engine->CreateObject("corvane_game_server"));
    EXPECT_NE(dynamic_cast<CCorvaneServer*>(made.get()), nullptr);
    EXPECT_EQ(CCorvaneServer::RegisterFactory(m_engine.get()), 0);
    CCorvaneServer server(m_engine.get());
    EXPECT_EQ(server.IsPaused(), 0);
    EXPECT_STREQ(server.GetFactoryName(), "corvane_game_server");
    EXPECT_EQ(std::strncmp(CCorvaneServer::GetBuildString(), "Corvane game server, build ", 27), 0);
}

}  // namespace
}  // namespace gameplay_test
