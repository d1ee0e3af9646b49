// The entity event controller: key texts fire the events of scene objects'
// entities as the sequence time crosses them. The objects record the events
// through n-tuple handlers that reach their command entry.
#include "cine_fixture.h"
#include "support/cinematics/event_receiver.h"

#include "cinematics/controllers/ctrl_entity_event.h"
#include "cinematics/params/anim_param.h"
#include "foundation/ntuple/ntuple.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

namespace cine_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

using cine_support::CEventReceiver;

// Fires events at two recording objects, door at index 0 and scene at index 1, and checks what
// each one heard. Key puts a text on the controller's single track, UpdateAtTime fires the keys
// passed since the previous update, and ExecEvent runs one text at once. Heard and Lines empty
// what they return, so a check sees only what happened since the one before it.
class EntityEventTest : public CineTest {
protected:
    void SetUp() override
    {
        CineTest::SetUp();
        ASSERT_TRUE(m_world->Define(cine_support::kEventControllerDefs));
        for (const char* name : {"door", "scene"}) {
            m_objects.emplace_back(NewSceneObject<CEventReceiver>(&m_world->Scene()));
            m_objects.back()->SetName(name);
            ASSERT_EQ(m_objects.back()->SetEntity("event_receiver"), 1);
            // Key texts name their target, and the controller looks that name up among the objects
            // of the scene.
            m_world->Scene().AddObject(m_objects.back().get());
        }
        m_controller = std::make_unique<CAnimatableEntityEvent>(&m_world->Scene());
        ASSERT_EQ(m_controller->GetParamCount(), 1);
        m_console.m_lines.clear();
    }
    void TearDown() override
    {
        m_controller.reset();
        // The scene was given bare pointers, so the objects are taken out of it before they are
        // destroyed.
        for (auto& object : m_objects)
            m_world->Scene().RemoveObject(object.get());
        m_objects.clear();
        CineTest::TearDown();
    }
    void Key(float time, const char* text)
    {
        CAnimatableParam* track = m_controller->GetParam(0);
        CNTuple::t_item item;
        CNTuple value(&item, 1);
        value.SetString(0, text);
        // The key must exist before it gets its value, because SetKeyValue finds it by the same
        // time.
        ASSERT_EQ(track->AddKey(time), 1);
        ASSERT_EQ(track->SetKeyValue(time, value), 1);
    }
    std::vector<std::string> Heard(int index) { return m_objects[size_t(index)]->TakeHeard(); }
    std::string Lines()
    {
        std::string text;
        for (const auto& line : m_console.m_lines)
            text += line.second + "\n";
        m_console.m_lines.clear();
        return text;
    }

    std::vector<std::unique_ptr<CEventReceiver>> m_objects;
    std::unique_ptr<CAnimatableEntityEvent> m_controller;
};

TEST_F(EntityEventTest, KeyTextsNameObjectEventAndTypedParameters)
{
    EXPECT_EQ(m_controller->ExecEvent("scene;Ev;1 2.5 \"s\""), 1);
    // The parts are split at semicolons, and each parameter takes its type from its spelling: 1 is
    // an int, 2.5 a float and the quoted s a string.
    EXPECT_THAT(Heard(1), ElementsAre("Ev( int:1 float:2.500000 string:s )"));
    EXPECT_EQ(m_controller->ExecEvent("door;Other"), 1);
    EXPECT_THAT(Heard(0), ElementsAre("Other( )"));
    EXPECT_THAT(Lines(), HasSubstr("Invoking event \"door\"::\"Other\" () : result 1"));

    EXPECT_EQ(m_controller->ExecEvent("door"), 0) << "one part: nothing";
    EXPECT_EQ(Lines(), "");
    EXPECT_EQ(m_controller->ExecEvent("nobody;Ev"), 0);
    EXPECT_THAT(TakeErrors(), HasSubstr("CAnimatableEntityEvent::ExecEvent: invalid target \"nobody\""));
    std::string many;
    for (int i = 0; i < 65; ++i)
        many += "1 ";
    // 65 parameters are more than one event takes; the whole text is refused, not cut short.
    EXPECT_EQ(m_controller->ExecEvent(("door;Ev;" + many).c_str()), 0);
    EXPECT_THAT(TakeErrors(), HasSubstr("CAnimatableEntityEvent::ExecEvent: error parsing params"));
    EXPECT_TRUE(Heard(0).empty()) << "not invoked";
}

TEST_F(EntityEventTest, KeysFireOnceInTimeOrderAsTheTimeCrossesThem)
{
    // Added out of time order on purpose: 1.0 comes before 0.5.
    Key(1.0f, "door;Other");
    Key(0.5f, "door;Ev");
    Key(2.0f, "scene;Ev");
    m_controller->UpdateAtTime(0.0f);
    m_controller->UpdateAtTime(1.0f);
    // An update covers the time from the last update up to, but not including, the current one.
    // From 0.0 to 1.0 that fires the key at 0.5 only; the key at 1.0 falls into the next step.
    EXPECT_THAT(Heard(0), ElementsAre("Ev( )")) << "a key at the current time waits for the next update";
    m_controller->UpdateAtTime(1.5f);
    EXPECT_THAT(Heard(0), ElementsAre("Other( )"));
    m_controller->UpdateAtTime(0.2f);
    m_controller->UpdateAtTime(0.8f);
    EXPECT_THAT(Heard(0), ElementsAre("Ev( )")) << "a jump back fires nothing and starts from there";
    m_controller->OnPlay();
    m_controller->UpdateAtTime(1.8f);
    // The key at 1.0 lies between 0.8 and 1.8 but stays silent, since after OnPlay the first
    // update only sets the starting point. The next one, from 1.8 to 2.5, fires the key at 2.0.
    EXPECT_TRUE(Heard(0).empty()) << "play starts a new interval";
    m_controller->UpdateAtTime(2.5f);
    EXPECT_THAT(Heard(1), ElementsAre("Ev( )"));
}

}  // namespace
}  // namespace cine_test
