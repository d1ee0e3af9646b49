/*
 * Runs tests against an engine whose animation services read staged demo files, and dismantles
 * them before the base fixture goes.
 */
#include "model_fixture.h"

#include "foundation/rtti/link_lists.h"
#include "support/anim/demo_anim_setup.h"

namespace gameobjects_test {

void ModelObjectTest::SetUp()
{
    GameObjectTest::SetUp();
    ASSERT_TRUE(m_demo_files.Init(CORVANE_DEMO_STAGED "/"));
    m_anim = std::make_unique<CAnimEngine>(&m_demo_files);
    m_server = std::make_unique<CTextMAnimServer>(m_engine.get());
    // The engine gets raw pointers while the fixture keeps ownership; both are set before the link
    // list walk receives the engine.
    m_engine->m_anim = m_anim.get();
    m_engine->m_manim = m_server.get();
    ASSERT_EQ(GetCoreLinkList().Walk(m_engine.get()), 0);
    m_server->SetText("MOVEMENTEXT\\biped_movement_ext_16.manim",
                      ReadDemoText(CORVANE_DEMO_STAGED "/DATA/MANIMATIONS/MOVEMENTEXT/biped_movement_ext_16.manim") +
                          kTestIdleNodes);
    m_server->SetText("test_default.manim", R"(
manim_stream { id "wave" stream "idle.anim" }
)");
    m_skeleton = ReadDemoText(CORVANE_DEMO_STAGED "/DATA/MODELS/DEMO/soldier.skeleton");
    ASSERT_FALSE(m_skeleton.empty());
    TakeLines();
}

void ModelObjectTest::TearDown()
{
    DropObjects();
    // The loop ends only because Destroy takes the object out of m_owned.
    while (!m_owned.empty())
        Destroy(m_owned.back().get());
    // Cleared before the resets so the engine never holds dangling pointers.
    m_engine->m_anim = nullptr;
    m_engine->m_manim = nullptr;
    m_server.reset();
    m_anim.reset();
    GameObjectTest::TearDown();
}

}  // namespace gameobjects_test
