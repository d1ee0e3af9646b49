// Sequences in the client game's frame: a client game over a real scene
// whose simulation context is the test context advances the scene's playing
// sequences after every physics step, and the skip action reaches them.
#include "../game/client_routing_fixture.h"
#include "support/physics/fake_sim_ctx.h"

#include "cinematics/sequence/anim_sequence.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/scene.h"

#include <memory>

namespace cine_test {
namespace {

// A real scene whose simulation context is the one the test gives (none: no physics step).
class CSteppedScene : public CScene {
public:
    using CScene::CScene;
    CPhysSimCtx* GetPhysSimCtx() override { return m_context; }
    CPhysSimCtx* m_context = nullptr;
};

class SequenceClientTest : public game_test::ClientRoutingTest {
protected:
    void SetUp() override
    {
        ClientRoutingTest::SetUp();
        // The scene's own services (its subdivision among them) come from the core's factories.
        ASSERT_EQ(GetCoreLinkList().Walk(m_engine.get()), 0);
        m_level = std::make_unique<CSteppedScene>(m_engine.get());
        m_engine->SetScene(m_level.get());
        m_sequence.reset(dynamic_cast<CAnimationSequence*>(m_level->CreateByFactory("anim_sequence")));
        ASSERT_NE(m_sequence, nullptr);
        m_sequence->m_fadeout_time = 0.0f;
        m_client->BeginSimulation(0, 1);
    }
    void TearDown() override
    {
        m_client->EndSimulation();
        m_sequence.reset();
        m_engine->SetScene(m_scene.get());
        m_level.reset();
        ClientRoutingTest::TearDown();
    }
    // One client update at the time → physics stepped.
    int UpdateAt(float time)
    {
        int stepped = -1;
        m_client->Update(time, &stepped);
        return stepped;
    }

    FakeSimCtx m_context;
    std::unique_ptr<CSteppedScene> m_level;
    std::unique_ptr<CAnimationSequence> m_sequence;
};

TEST_F(SequenceClientTest, SteppedUpdatesAdvanceAPlayingSequenceAndTheSkipActionEndsIt)
{
    m_level->m_context = &m_context;
    ASSERT_EQ(m_sequence->Play(), 1);
    // The manager's first update measures from its own time: the position moves from the second.
    const float kPositions[] = {0.0f, 0.1f, 0.2f, 0.3f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(UpdateAt(0.1f * float(i + 1)), 1);
        EXPECT_NEAR(m_sequence->GetPosition(), kPositions[i], 1e-5f) << "update " << i;
    }
    EXPECT_EQ(m_context.steps, 4);
    t_input_action skip{.action = 10004};
    m_client->InputActionBegin(&skip);
    EXPECT_TRUE(m_sequence->IsPlaying()) << "the skip begins the pre-end phase";
    EXPECT_EQ(UpdateAt(0.5f), 1);
    EXPECT_FALSE(m_sequence->IsPlaying()) << "without fade-out the next stepped frame ends it";
}

TEST_F(SequenceClientTest, WithoutASimulationContextNoStepRunsAndTheSequenceStays)
{
    ASSERT_EQ(m_sequence->Play(), 1);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(UpdateAt(0.1f * float(i)), 0);
    EXPECT_EQ(m_sequence->GetPosition(), 0.0f);
    EXPECT_TRUE(m_sequence->IsPlaying());
    EXPECT_EQ(m_context.steps, 0);
}

}  // namespace
}  // namespace cine_test
