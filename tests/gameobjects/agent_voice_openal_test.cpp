// An agent speaks the demo's voice line through the OpenAL back-end (OpenAL
// Soft's loopback device, mixed into memory on a clock the test moves): the
// line's name is a key of the demo's string table and its wave the demo's
// generated sound under DATA\SOUNDS\CHARACTERS.
#include "model_fixture.h"

#include "foundation/rtti/link_lists.h"
#include "foundation/values/string_table.h"
#include "gameobjects/agent/agent.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_objects.h"
#include "sound/openal/openal_sound_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace gameobjects_test {
namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kFramesPerStep = kRate / 10;

// The loudness of one channel of interleaved stereo samples.
float ChannelLevel(const std::vector<float>& stereo, int channel)
{
    double sum = 0.0;
    for (size_t i = size_t(channel); i < stereo.size(); i += 2)
        sum += double(stereo[i]) * stereo[i];
    return float(std::sqrt(sum / double(stereo.size() / 2)));
}

class AgentVoiceOpenALTest : public ModelObjectTest {
protected:
    void SetUp() override
    {
        ModelObjectTest::SetUp();
        for (const char* file : {"DATA/STRINGS/english.txt", "DATA/SOUNDS/CHARACTERS/DEMO_GREETING.wav"}) {
            const std::filesystem::path to = m_root / file;
            std::filesystem::create_directories(to.parent_path());
            std::filesystem::copy_file(std::string(CORVANE_DEMO_STAGED "/") + file, to);
        }
        CStringTable* strings = m_engine->GetStringTable();
        strings->SetFileSystem(m_engine->GetFileSystem());
        ASSERT_EQ(strings->Load("DATA\\STRINGS\\english.txt"), 1) << TakeLines();
        // A scene of the plug-in's physics: the agent's bones are placed by its physics agent.
        m_physics = std::make_unique<CQuorvPhysicsEngine>(m_engine.get());
        m_engine->m_physics_engine = m_physics.get();
        m_world = std::make_unique<CScene>(m_engine.get());
        GetGamesLinkList().Walk(m_game.get());
    }
    void TearDown() override
    {
        if (m_agent) {
            m_game->RemoveFromSimulation(m_agent.get(), 0);
            m_agent.reset();
        }
        m_world.reset();
        m_engine->m_physics_engine = nullptr;
        m_physics.reset();
        m_engine->m_sound = nullptr;
        ModelObjectTest::TearDown();
    }
    // The soldier with a started agent of the game's factory.
    CAgent* Started()
    {
        auto* placed = NewSceneObject<CSoldierModel>(m_world.get());
        EXPECT_EQ(placed->Build(m_skeleton), 1);
        placed->SetName("soldier");
        EXPECT_EQ(m_world->GetObjects()->AddObject(placed), 1);
        m_agent.reset(dynamic_cast<CAgent*>(m_game->CreateGameObject("game_agent", placed, nullptr)));
        EXPECT_NE(m_agent, nullptr);
        if (m_agent) {
            EXPECT_EQ(m_game->AddToSimulation(m_agent.get()), 1) << TakeLines();
        }
        return m_agent.get();
    }
    // The agent at the x position, its line followed up, then a tenth of a second mixed and the
    // clock moved on.
    std::vector<float> Step(COpenALSoundSystem& sound, CAgent* agent, float x)
    {
        Matrix44 at;
        at.SetIdentity();
        at.SetTranslation(Vec3(x, 0, 0));
        agent->GetSceneObj()->SetLocalTM(at, 1);
        agent->UpdateFootContacts(0.0f, 0.0f);
        sound.Update();
        std::vector<float> mixed(size_t(kFramesPerStep) * 2);
        EXPECT_EQ(sound.RenderLoopback(mixed.data(), kFramesPerStep), 1);
        m_now += 0.1;
        sound.Tick(-1.0f, -1.0f);
        return mixed;
    }
    std::unique_ptr<CQuorvPhysicsEngine> m_physics;
    std::unique_ptr<CScene> m_world;
    std::unique_ptr<CAgent> m_agent;
    double m_now = 100.0;
};

TEST_F(AgentVoiceOpenALTest, TheDemoGreetingPlaysFromTheHeadUntilItsDurationEnds)
{
    COpenALSoundSystem sound(m_engine.get());
    sound.UseLoopback(kRate);
    sound.SetTimeSource([this] { return m_now; });
    ASSERT_EQ(sound.Init(), 1) << TakeLines();
    sound.Tick(-1.0f, -1.0f);
    m_engine->m_sound = &sound;
    CAgent* agent = Started();
    ASSERT_NE(agent, nullptr);

    int32_t kind = -1;
    ASSERT_EQ(sound.ResolveSound("DEMO_GREETING", &kind), 1);
    EXPECT_EQ(kind, 0) << "a key of the string table names a voice line";
    ASSERT_TRUE(agent->Say("DEMO_GREETING", 0)) << TakeLines();
    ASSERT_TRUE(agent->IsSpeaking()) << TakeLines();
    EXPECT_EQ(sound.GetOneShotCount(), 1);

    // The line is heard on the side where the head is, and follows it across (each side measured
    // after a first tenth of a second there, over which the mixer glides to the new place).
    Step(sound, agent, -30.0f);
    const std::vector<float> left = Step(sound, agent, -30.0f);
    EXPECT_GT(ChannelLevel(left, 0), 0.01f) << "not silent";
    EXPECT_GT(ChannelLevel(left, 0), 2.0f * ChannelLevel(left, 1));
    Step(sound, agent, 30.0f);
    const std::vector<float> right = Step(sound, agent, 30.0f);
    EXPECT_GT(ChannelLevel(right, 1), 2.0f * ChannelLevel(right, 0));
    EXPECT_TRUE(agent->IsSpeaking());

    // The wave lasts 0.8 s: a little later the line is over.
    int steps = 4;
    while (agent->IsSpeaking() && steps < 30) {
        Step(sound, agent, 30.0f);
        ++steps;
    }
    EXPECT_FALSE(agent->IsSpeaking());
    EXPECT_GE(steps, 8);
    EXPECT_LE(steps, 10);
    EXPECT_EQ(sound.GetOneShotCount(), 0);
}

}  // namespace
}  // namespace gameobjects_test
