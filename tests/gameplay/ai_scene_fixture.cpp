/*
 * Builds the world the AI scene tests run in. SetUp swaps the base fixture's game for one that
 * hands out this fixture's AI scene, and the helpers then place objects in that world. Victim and
 * Player wrap a built model in a game object and adopt it before OnCreate runs. Owner only
 * initialises the part, so a test registers it itself.
 */
#include "ai_scene_fixture.h"

#include "support/gameobjects/soldier_walker.h"

#include <cstring>

namespace gameplay_test {

t_damage_payload PayloadOf(const CGameObjectEvent& event)
{
    t_damage_payload payload;
    std::memcpy(&payload, event.payload, sizeof(payload));
    return payload;
}

CRecordingNpc* AISceneTest::Victim(const std::string& name, const std::string& script)
{
    auto* placed = Make<CSoldierModel>(name);
    EXPECT_EQ(placed->Build(m_skeleton), 1);
    auto object = std::make_unique<CRecordingNpc>(m_game.get(), placed);
    // Taken before the move below, which leaves object empty.
    CRecordingNpc* npc = object.get();
    Adopt(placed, std::move(object), script, Vec3());
    // An NPC whose OnCreate fails is still returned but does not join m_created.
    if (npc->OnCreate(m_game.get()))
        m_created.push_back(npc);
    return npc;
}

void AISceneTest::SetUp()
{
    npc_test::CustomAgentTest::SetUp();
    InstallCustomObjectFactory();
    // The fixture's game gives way to one that answers the rules' interface.
    m_engine->PopGame();
    auto game = std::make_unique<CAIRulesGame>(m_engine.get());
    m_rules = game.get();
    m_game = std::move(game);
    m_engine->PushGame(m_game.get());
    m_ai = std::make_unique<CCustomAIScene>(m_scene.get());
    m_rules->m_ai_scene = m_ai.get();
}

void AISceneTest::TearDown()
{
    // The game holds a raw pointer to the AI scene, so the scene has to outlive the base's
    // teardown.
    npc_test::CustomAgentTest::TearDown();
    m_ai.reset();
}

CPartOwner* AISceneTest::Owner(const std::string& name, const std::string& script, const Vec3& position)
{
    CPartOwner* owner = MakeObject<CPartOwner>(name, script, position);
    EXPECT_EQ(owner->m_part.Init(), 1);
    return owner;
}

CPartPlayer* AISceneTest::Player(const std::string& name, const std::string& script)
{
    auto* placed = Make<CSoldierModel>(name);
    EXPECT_EQ(placed->Build(m_skeleton), 1);
    auto object = std::make_unique<CPartPlayer>(m_game.get(), placed);
    CPartPlayer* player = object.get();
    Adopt(placed, std::move(object), script, Vec3());
    EXPECT_EQ(player->OnCreate(m_game.get()), 1);
    m_characters.push_back(player);
    EXPECT_TRUE(m_ai->RegisterCustomObject(player, 0.0f, 0.0f));
    return player;
}

}  // namespace gameplay_test
