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

// A game object whose state is a float, an int and a string after the recording object's own.
class CStatefulGameObject : public CRecordingGameObject {
public:
    using CRecordingGameObject::CRecordingGameObject;
    bool WriteObject(COStream* stream, void* context) override
    {
        // The fields go out in the order speed, count, label, and ReadObject must take them in
        // that same order. The && chain stops at the first failed write and answers false.
        return CRecordingGameObject::WriteObject(stream, context) && stream->WriteFloat(m_speed) &&
               stream->WriteInt(m_count) && stream->WriteString(m_label.c_str());
    }
    bool ReadObject(CIStream* stream, void* context) override
    {
        if (!CRecordingGameObject::ReadObject(stream, context))
            return false;
        // Each declarator is finished before the next begins, so the three tokens are taken in
        // written order. All three are read before any check, so the Clear calls below cover each
        // of them on both outcomes.
        CToken speed = stream->NextToken(), count = stream->NextToken(), label = stream->NextToken();
        // Three number kinds do for speed because Number() converts them. The count is read
        // straight from value.i, so only an integer token fits there.
        const bool ok = (speed.kind == TK_REAL || speed.kind == TK_REALD || speed.kind == TK_INTEGER) &&
                        count.kind == TK_INTEGER && label.kind == TK_STRING;
        // The fields change only when all three tokens fit; one bad token leaves the object's
        // earlier values in place.
        if (ok) {
            m_speed = float(speed.Number());
            m_count = count.value.i;
            // Constructing a std::string from a null pointer is undefined, so a null text becomes
            // the empty string. The characters are copied here, before label is cleared.
            m_label = label.text ? label.text : "";
        }
        speed.Clear();
        count.Clear();
        label.Clear();
        return ok;
    }
    float m_speed = 0.0f;
    int32_t m_count = 0;
    std::string m_label;
};

class CStatefulFactory : public CGameObjectFactory {
public:
    // This name has to match the gameclassid of the "keeper" entity in SetUp, which is how "guard"
    // comes to have a CStatefulGameObject.
    CStatefulFactory() { SetName("stateful"); }
    CGameSimObjectIface* CreateGameObject(CGameBase* game, CBaseObject* scene_object) override
    {
        return new CStatefulGameObject(scene_object, game, 1);
    }
};

class SceneSimStateTest : public SceneObjectTest {
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        m_game->RegisterFactory(new CStatefulFactory);
        ASSERT_EQ(DefineEntities("mover { annotations { classid \"CSceneObject\" \"\" gameclassid \"recorder\" \"\" } }\n"
                                 "keeper { annotations { classid \"CSceneObject\" \"\" gameclassid \"stateful\" \"\" } }\n"),
                  1);
        m_store = std::make_unique<CSceneObjects>(m_scene.get());
        for (const char* name : {"plain", "walker", "guard"}) {
            CSceneObject* object = NewSceneObject<CHelperObject>(m_scene.get());
            object->SetName(name);
            m_store->AddObject(object);
        }
        // Only "walker" and "guard" get an entity. "plain" stays without a game object, and the
        // tests rely on that: it must be missing from a save and be refused in a hand-written
        // block.
        ASSERT_EQ(m_store->ObjectForName("walker")->SetEntity("mover"), 1);
        ASSERT_EQ(m_store->ObjectForName("guard")->SetEntity("keeper"), 1);
    }
    // Null when the game object is of another class. The object must exist and have a game object,
    // since neither step is checked before the cast.
    CStatefulGameObject* Guard()
    {
        return dynamic_cast<CStatefulGameObject*>(m_store->ObjectForName("guard")->GetGameObject()->GetObject());
    }
    void TearDown() override
    {
        // The store was built on m_scene, so it goes before the base class takes the scene down.
        m_store.reset();
        SceneObjectTest::TearDown();
    }
    // Parses the bytes into m_store and answers 1 for success or 0 for a syntax error. The binary
    // argument must name the form the bytes were written in. The stream is declared after its
    // source, so it is destroyed first.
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
        // This proves only that the block is accepted; the values themselves are compared in
        // AGameObjectsValuesComeBackInBothForms.
        EXPECT_EQ(Read(bytes, binary), 1) << TakeErrors();
    }
}

// A system object the store never writes (a template an agent makes for itself) leaves no state
// either: a load would not find it by name and would refuse the whole save.
TEST_F(SceneSimStateTest, AnObjectTheStoreNeverWritesLeavesNoState)
{
    CSceneObject* walker = m_store->ObjectForName("walker");
    walker->SetSysFlags(walker->GetSysFlags() | SCENE_OBJECT_DONT_SAVE);
    const std::string bytes = WrittenBytes(0, [&](COStream& out) { return WriteSimulationState(*m_store, &out); });
    EXPECT_THAT(bytes, testing::Not(HasSubstr("walker")));
    EXPECT_THAT(bytes, HasSubstr("\"guard\""));
    // The store still holds "walker" here, so this also shows that an object with no entry in the
    // save is no error.
    EXPECT_EQ(Read(bytes), 1) << TakeErrors();
}

// The values come back, not only the block's shape: a float that needs nine digits, an int and a
// string with spaces, in both forms.
TEST_F(SceneSimStateTest, AGameObjectsValuesComeBackInBothForms)
{
    CStatefulGameObject* guard = Guard();
    ASSERT_NE(guard, nullptr);
    for (int binary : {0, 1}) {
        SCOPED_TRACE(binary);
        guard->m_speed = 3.14159274f;
        guard->m_count = -2147483647;
        guard->m_label = "on watch at gate 2";
        const std::string bytes =
            WrittenBytes(binary, [&](COStream& out) { return WriteSimulationState(*m_store, &out); });
        // Wiping the fields between the write and the read makes a load that restores nothing fail
        // the comparisons below.
        guard->m_speed = 0.0f;
        guard->m_count = 0;
        guard->m_label.clear();
        ASSERT_EQ(Read(bytes, binary), 1) << TakeErrors();
        // Compared exactly, not within a tolerance, so the text form must carry enough digits to
        // give back the same float.
        EXPECT_EQ(guard->m_speed, 3.14159274f);
        EXPECT_EQ(guard->m_count, -2147483647);
        EXPECT_EQ(guard->m_label, "on watch at gate 2");
    }
}

TEST_F(SceneSimStateTest, AFileWithoutTheBlockHasNoStateAndBadBlocksAreSyntaxErrors)
{
    EXPECT_EQ(Read("\"something_else\" { \"walker\" { } }"), 1);
    EXPECT_EQ(Read("\"SIMULATION_STATE\" { }"), 1);
    // Besides the object without a game object, these are a name the store lacks, an entry without
    // its braces, an unclosed block, a number in place of the block, and a file that starts with a
    // number.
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
