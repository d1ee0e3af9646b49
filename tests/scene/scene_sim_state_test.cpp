// The simulation state: game objects written and read back by the names of
// their scene objects, a file without the block, and the syntax errors.
#include "scene_fixture.h"

#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "scene/graph/scene_objects.h"
#include "scene/graph/scene_sim_state.h"

#include <gmock/gmock.h>

namespace scene_test {
namespace {

using testing::HasSubstr;

class SceneSimStateTest : public SceneObjectTest {
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        ASSERT_EQ(DefineEntities("mover { annotations { classid \"CSceneObject\" \"\" gameclassid \"recorder\" \"\" } }\n"),
                  1);
        m_store = std::make_unique<CSceneObjects>(m_scene.get());
        for (const char* name : {"plain", "walker"}) {
            CSceneObject* object = NewSceneObject<CHelperObject>(m_scene.get());
            object->SetName(name);
            m_store->AddObject(object);
        }
        ASSERT_EQ(m_store->ObjectForName("walker")->SetEntity("mover"), 1);
    }
    void TearDown() override
    {
        m_store.reset();
        SceneObjectTest::TearDown();
    }
    int Read(const std::string& bytes, int binary = 0)
    {
        CSourceMem source;
        source.SetData(bytes.data(), bytes.size());
        CIStream stream;
        stream.OpenSource("state.sav", &source, nullptr, binary);
        return ReadSimulationState(*m_store, &stream);
    }

    std::unique_ptr<CSceneObjects> m_store;
};

TEST_F(SceneSimStateTest, GameObjectsRoundTripByNameInBothForms)
{
    for (int binary : {0, 1}) {
        SCOPED_TRACE(binary);
        const std::string bytes =
            WrittenBytes(binary, [&](COStream& out) { return WriteSimulationState(*m_store, &out); });
        if (!binary) {
            EXPECT_THAT(bytes, HasSubstr("\"walker\""));
            EXPECT_THAT(bytes, testing::Not(HasSubstr("plain")));
        }
        EXPECT_EQ(Read(bytes, binary), 1) << TakeErrors();
    }
}

TEST_F(SceneSimStateTest, AFileWithoutTheBlockHasNoStateAndBadBlocksAreSyntaxErrors)
{
    EXPECT_EQ(Read("\"something_else\" { \"walker\" { } }"), 1);
    EXPECT_EQ(Read("\"SIMULATION_STATE\" { }"), 1);
    const char* bad[] = {
        "\"simulation_state\" { \"plain\" { } }",  // no game object
        "\"simulation_state\" { \"nobody\" { } }",
        "\"simulation_state\" { \"walker\" }",
        "\"simulation_state\" {",
        "\"simulation_state\" 5",
        "5",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Read(text), 0);
        EXPECT_THAT(TakeErrors(), HasSubstr("CScene::InitSimulationState: syntax error"));
    }
}

}  // namespace
}  // namespace scene_test
