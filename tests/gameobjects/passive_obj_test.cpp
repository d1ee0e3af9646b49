// Passive objects: the follow requests of scripts and command lists, the
// three cycle types, the use and end events, and a save in mid-trajectory.
#include "game_object_fixture.h"

#include "cinematics/trajectory/trajectory.h"
#include "core/entity/entity.h"
#include "core/events/core_event.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "gameobjects/vehicles/passive_obj.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gameobjects_test {
namespace {

// The tests move a passive object along a trajectory named "rail" and read back its x, direction,
// cycle type and the counters its script keeps. Requests arrive three ways: as exported script
// functions, as direct calls and as rows of a command list. The fixture builds the rail before the
// object and measures where its end keys lie, so the tests compare with measured positions instead
// of assumed ones. Time moves only through the fixture's step helper, and the log is drained
// between checks so that a message belongs to the call just made.
const char* const kPassiveScript = R"(variables G { int ends = 0; int uses = 0; }
C_OnTrajectoryEndReached() { global.ends = global.ends + 1; }
C_OnUseObject() { global.uses = global.uses + 1; }
Ends() { return global.ends; }
Uses() { return global.uses; }
Ping() { return PO_FollowTrajectory("rail", 0, 2, 1.0, 0.0, 0, 2); }
Short() { return PO_FollowTrajectory("rail", 0, 2, 1.0); }
)";

// Calls the object's exported function with the values → the int of its result.
int CallExport(CGameObject* object, const char* name, std::initializer_list<CScriptValue> values = {})
{
    // The handler only reads the values.
    t_script_params params{const_cast<CScriptValue*>(values.begin()), int32_t(values.size())};
    // Starts at 7, a value no test expects, so an export that leaves its result unwritten can't
    // pass for a 0 or a 1.
    CScriptValue result = CScriptValue::Int(7);
    object->CallExportFunc(object->GetExportedFuncHandle(name), &params, &result);
    return result.value.i;
}

class PassiveObjTest : public GameObjectTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the rail and the object are both made through the
        // base fixture.
        GameObjectTest::SetUp();
        // A straight rail along x: key k (the scripts' numbering) at x = 10 (k + 1), parameter k; the
        // curve runs from key 0 to key 2 (the outer keys only shape it).
        auto* rail = Make<CTrajectory>("rail");
        // Five keys get times -1 to 3 and x 0 to 40. For example i = 1 gives x 10 and time 0, the
        // key that scripts call 0.
        for (int i = 0; i < 5; ++i) {
            CTrajectory::t_key_record key;
            key.position = Vec3(float(i) * 10.0f, 0.0f, 0.0f);
            key.time = float(i - 1);
            rail->AddKey(key, 1);
        }
        ASSERT_EQ(rail->Build(), 1);
        // Where keys 0 and 2 of the scripts lie on the curve.
        for (auto [key, out] : {std::pair{1, &m_start_x}, std::pair{3, &m_end_x}}) {
            // The position is taken from the curve at the key's time, since the follower's x is
            // later compared with these values for exact equality.
            CTrajectory::t_key_record record;
            ASSERT_EQ(rail->GetKey(key, &record), 1);
            Vec3 at;
            rail->PointAtParam(record.time, &at, CTrajectory::POINT_POSITION);
            *out = at.x;

        }
        // The loop and backward checks read a smaller x as nearer the start, which holds only
        // while the rail runs toward +x.
        ASSERT_LT(m_start_x, m_end_x);
        m_object = MakeObject<CPassiveGObj>("prop", kPassiveScript);
        // Drops what the set-up logged, so a test that searches the log sees its own lines only.
        TakeLines();
    }
    // Advances the game time by step and updates the object → its x.
    float Step(CPassiveGObj* object, float step = 0.5f)
    {
        // The game clock and the time given to the update must agree, so the clock is advanced
        // first and then passed on.
        m_game->m_time += step;
        object->OnUpdate(m_game->m_time, step);
        return object->GetWorldMatrix().GetTranslation().x;
    }
    // Reads a counter of the fixture's own object through a getter in its script; other objects
    // need their own call.
    int Global(const char* getter) { return CallScript(m_object, getter).value.i; }

    CPassiveGObj* m_object = nullptr;
    float m_start_x = 0.0f, m_end_x = 0.0f;
};

// Each row gives the parameters, the expected result, the expected cycle and, for a refused call,
// the text to find in the log. A missing seventh parameter or a 3 gives cycle 0. Numbers may come
// as int or float: 2.2 in the seventh place counts as 2.
TEST_F(PassiveObjTest, TheScriptRequestTakesItsCycleOnlyFromASeventhParameterOfOneOrTwo)
{
    using V = CScriptValue;
    struct {
        std::initializer_list<CScriptValue> params;
        int result;
        uint32_t cycle;
        const char* error;
    } const kCases[] = {
        {{V::String("rail"), V::Int(0), V::Int(2), V::Float(1), V::Float(0), V::Int(0)}, 1, 0, nullptr},
        {{V::String("rail"), V::Int(0), V::Int(2), V::Float(1), V::Float(0), V::Int(0), V::Int(1)}, 1, 1, nullptr},
        {{V::String("rail"), V::Int(0), V::Int(2), V::Float(1), V::Float(0), V::Int(0), V::Int(2)}, 1, 2, nullptr},
        {{V::String("rail"), V::Int(0), V::Int(2), V::Float(1), V::Float(0), V::Int(0), V::Int(3)}, 1, 0, nullptr},
        {{V::String("rail"), V::Float(0.9f), V::Float(2.5f), V::Int(1), V::Int(0), V::Int(0), V::Float(2.2f)}, 1, 2,
         nullptr},
        {{V::String("rail"), V::Int(0), V::Int(2), V::Float(1), V::Float(0)}, 0, 0,
         "Follow trajectory - bad count of params"},
        {{V::String("rail"), V::Int(0), V::Int(2), V::String("fast"), V::Float(0), V::Int(0)}, 0, 0,
         "Error: Script function \"PO_FollowTrajectory\" - bad param 3 type"},
        {{V::String("nowhere"), V::Int(0), V::Int(2), V::Float(1), V::Float(0), V::Int(0), V::Int(1)}, 0, 1, nullptr},
    };
    // The last row names an unknown trajectory and fails, yet expects cycle 1. No earlier row
    // leaves a 1 behind after the second one, since the third sets 2 and the fourth 0, so the
    // cycle is taken even when the following can't start.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - kCases));
        // Without this a success in the previous row would leave the object following and hide a
        // failure in this one.
        m_object->StopFollowing();
        EXPECT_EQ(CallExport(m_object, "PO_FollowTrajectory", c.params), c.result);
        EXPECT_EQ(m_object->IsFollowing(), c.result);
        // Taken in every row, also when no error is expected, so that one row's messages don't
        // reach the next.
        const std::string lines = TakeLines();
        if (c.error) {
            EXPECT_NE(lines.find(c.error), std::string::npos) << lines;
            // For rows with an error text the cycle column isn't compared; its 0 is a filler.
            continue;
        }
        EXPECT_EQ(m_object->GetCycleType(), c.cycle);
    }
    // From a script: the seventh parameter passes, fewer than six are refused.
    EXPECT_EQ(CallScript(m_object, "Ping").value.i, 1);
    EXPECT_EQ(m_object->GetCycleType(), uint32_t(CPassiveGObj::CYCLE_PING_PONG));
    // "Short" passes four parameters, two below the least accepted count.
    EXPECT_EQ(CallScript(m_object, "Short").value.i, 0);
    EXPECT_NE(TakeLines().find("Follow trajectory - bad count of params"), std::string::npos);
}

TEST_F(PassiveObjTest, ARunOnceFollowerStopsAtTheEndAndTellsItsScriptOnce)
{
    ASSERT_EQ(CallExport(m_object, "PO_FollowTrajectory",
                         {CScriptValue::String("rail"), CScriptValue::Int(0), CScriptValue::Int(2),
                          CScriptValue::Float(1), CScriptValue::Float(0), CScriptValue::Int(0)}),
              1);
    float x = 0.0f;
    // Ten half-second steps are 5 seconds, while the path from key 0 to key 2 takes 2 at speed 1.
    // The spare steps show that the end is reported once and not on each later update.
    for (int i = 0; i < 10; ++i)
        x = Step(m_object);
    // Exact equality: the follower stops on the end key and doesn't overshoot it.
    EXPECT_EQ(x, m_end_x);
    EXPECT_EQ(m_object->IsFollowing(), 0);
    EXPECT_EQ(Global("Ends"), 1);

    // Stopped half-way it holds its place; continued it goes on from there.
    ASSERT_EQ(m_object->FollowTrajectoryRequest({"rail", 0, 2, 1.0f, 0.0f, 0}, CPassiveGObj::CYCLE_ONCE), 1);
    const float half = Step(m_object);
    EXPECT_EQ(CallExport(m_object, "PO_StopFollowTrajectory"), 1);
    // The clock still advances by half a second here, but a stopped object keeps its x.
    EXPECT_EQ(Step(m_object), half);
    EXPECT_EQ(CallExport(m_object, "PO_ContinueFollowTrajectory"), 1);
    EXPECT_EQ(m_object->IsFollowing(), 1);
    const float on = Step(m_object);
    EXPECT_GT(on, half);
    // Two moving steps make 1 second of a 2 second path, so the object must still be short of the
    // end.
    EXPECT_LT(on, m_end_x);
}

TEST_F(PassiveObjTest, APingPongFollowerTurnsAtEveryEndAndALoopStartsOver)
{
    ASSERT_EQ(m_object->FollowTrajectoryRequest({"rail", 0, 2, 1.0f, 0.0f, 0}, CPassiveGObj::CYCLE_PING_PONG), 1);
    // Four half-second steps reach the end; the fifth sees it and turns.
    std::vector<float> turns;
    int forward = m_object->IsForward();
    // A leg takes four moving steps and one that turns, so 30 steps hold 30 / 5 = 6 turns.
    for (int i = 0; i < 30; ++i) {
        const float x = Step(m_object);
        if (m_object->IsForward() != forward) {
            forward = m_object->IsForward();
            // On the turning step the object still stands on the end key, which is why the
            // recorded x equals the key's position exactly.
            turns.push_back(x);
        }
    }
    EXPECT_EQ(turns, (std::vector<float>{m_end_x, m_start_x, m_end_x, m_start_x, m_end_x, m_start_x}));
    EXPECT_EQ(m_object->IsFollowing(), 1);
    // The end event belongs to the run-once cycle; turning at an end doesn't raise it.
    EXPECT_EQ(Global("Ends"), 0);

    ASSERT_EQ(m_object->FollowTrajectoryRequest({"rail", 0, 2, 1.0f, 0.0f, 0}, CPassiveGObj::CYCLE_LOOP), 1);
    float last = 0.0f;
    int restarts = 0;
    for (int i = 0; i < 15; ++i) {
        const float x = Step(m_object);
        // A restart shows as an x below that of the previous step. As last begins at 0, where the
        // rail's outermost key lies, the first step isn't counted.
        restarts += x < last;
        last = x;
        // A loop jumps back to the start key and keeps its direction, unlike the ping-pong cycle.
        EXPECT_EQ(m_object->IsForward(), 1);
    }
    EXPECT_EQ(restarts, 2);
    EXPECT_EQ(Global("Ends"), 0);

    // A destroyed object no longer moves.
    m_object->SetDestroyed(1);
    // last still holds the x of the final loop step, so equality means that the update left the
    // object in place.
    EXPECT_EQ(Step(m_object), last);
}

TEST_F(PassiveObjTest, OnlyTheGameRuleEventUsesTheObject)
{
    CCoreEvent use(CE_GAME_RULE_EVENT);
    // This id differs from the one used further down in its last byte alone, so the whole id has
    // to be compared.
    const uint8_t other_id[8] = {0x0F, 0xB7, 0x2D, 0xAE, 0x04, 0xA9, 0xF7, 0xA4};
    CCoreEvent other(other_id);
    // The event is handled, as the counter shows, although the return value is 0.
    EXPECT_EQ(m_object->OnNotify(&use), 0);
    m_object->OnNotify(&other);
    EXPECT_EQ(Global("Uses"), 1);
    const uint8_t sent_id[8] = {0x0F, 0xB7, 0x2D, 0xAE, 0x04, 0xA9, 0xF7, 0xA3};
    CCoreEvent sent(sent_id);
    // An event built from raw bytes counts as well, so events are matched by the value of their id
    // and not by the object that carries it.
    m_object->OnNotify(&sent);
    EXPECT_EQ(Global("Uses"), 2);
}

// Adds an entity called "prop" to the fixture's object, because command lists are defined on and
// created from an entity.
class PassiveObjCmdTest : public PassiveObjTest {
protected:
    void SetUp() override
    {
        PassiveObjTest::SetUp();
        ASSERT_EQ(DefineEntities("scene\n{\n}\nprop\n{\n}\n"), 1) << TakeErrors();
        ASSERT_EQ(m_object->GetSceneObj()->SetEntity("prop"), 1);
    }
    // The list "seq" of the object's entity (the fixture's object without one) with the commands
    // ("name", "params").
    CCmdList* EntityList(const std::vector<std::pair<std::string, std::string>>& commands,
                         CPassiveGObj* object = nullptr)
    {
        CEntity* entity = (object ? object : m_object)->GetSceneObj()->GetEntity();
        CEntity::t_cmd_list* list = entity->AddCmdList("seq");
        // Emptied first, so the definition holds just the commands given, also when a test builds
        // "seq" more than once.
        list->m_commands.clear();
        for (const auto& [name, params] : commands) {
            list->m_commands.push_back(std::make_unique<t_cmd_record>());
            list->m_commands.back()->name = name.c_str();
            list->m_commands.back()->params = params.c_str();
        }
        // The caller takes over the created list: it is either wrapped, deleted or handed on to
        // SetCmdList.
        return entity->CreateCmdList("seq");
    }
    // Prepares a single command without running it and returns the first line of the error text,
    // or an empty string when the command is accepted.
    std::string CheckOne(const std::string& name, const std::string& params)
    {
        std::unique_ptr<CCmdList> list(EntityList({{name, params}}));
        TakeLines();
        const int valid = m_object->PrepareCommand(list.get(), 0, m_object);
        const std::string errors = TakeErrors();
        return valid ? "" : errors.substr(0, errors.find('\n'));
    }
};

TEST_F(PassiveObjCmdTest, FollowCommandsNeedSixTypedParametersAndAnExistingTrajectory)
{
    // The rows cover a count too low (five of six), a key that isn't a number ("x"), an unknown
    // trajectory, and a parameter for a command that takes none. Whole numbers such as "1" pass
    // where a float is wanted.
    struct {
        const char* name;
        const char* params;
        const char* error;
    } const kCases[] = {
        {"follow_traj", "rail 0 2 1.0 0.0 0", ""},
        {"follow_traj_ping", "rail 0 2 1 0 1", ""},
        {"follow_traj", "rail 0 2 1.0 0.0",
         "Error: Bad number of parameters in command list 'prop':'seq', in command 'follow_traj' at line 1"},
        {"follow_traj_loop", "rail 0 x 1.0 0.0 0",
         "Error: Bad type of parameters in command list 'prop':'seq', in command 'follow_traj_loop' at line 1"},
        {"follow_traj", "gone 0 2 1.0 0.0 0",
         "Error: Trajectory 'gone' referenced in command list 'prop':'seq', in command 'follow_traj' at line 1, "
         "doesn't exists"},
        {"stop_follow_traj", "", ""},
        {"continue_follow_traj", "1",
         "Error: Bad number of parameters in command list 'prop':'seq', in command 'continue_follow_traj' at line 1"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(CheckOne(c.name, c.params), c.error) << c.name << " " << c.params;
}

TEST_F(PassiveObjCmdTest, TheCommandsSetTheCycleAndFinishAtOnce)
{
    m_object->SetCmdList(EntityList({{"follow_traj_ping", "rail 0 2 1 0 0"}, {"sleep", "100"}}), 0);
    EXPECT_EQ(m_object->GetCycleType(), uint32_t(CPassiveGObj::CYCLE_PING_PONG));
    EXPECT_EQ(m_object->IsFollowing(), 1);
    // No update has run yet, so an index of 2 shows that both rows were taken up inside
    // SetCmdList.
    EXPECT_EQ(m_object->GetCmdIndex(), 2);
    // The stop and the new follow run in the same call, so the object ends up following with the
    // second row's cycle.
    m_object->SetCmdList(EntityList({{"stop_follow_traj", ""}, {"follow_traj_loop", "rail 0 2 1 0 0"}}), 0);
    EXPECT_EQ(m_object->GetCycleType(), uint32_t(CPassiveGObj::CYCLE_LOOP));
    EXPECT_EQ(m_object->IsFollowing(), 1);
}

TEST_F(PassiveObjCmdTest, ASaveInMidTrajectoryResumesTheListAndTheFollowing)
{
    const std::vector<std::pair<std::string, std::string>> commands = {{"follow_traj_ping", "rail 0 2 1 0 0"},
                                                                        {"sleep", "100"}};
    m_object->SetCmdList(EntityList(commands), 0);
    // Four steps reach the end, the fifth turns and the sixth moves back, which puts the save on
    // the backward leg.
    for (int i = 0; i < 6; ++i)
        Step(m_object);
    ASSERT_EQ(m_object->IsForward(), 0);
    const std::string bytes =
        scene_test::WrittenBytes(0, [&](COStream& out) { return m_object->WriteObject(&out, nullptr) ? 1 : 0; });

    auto* copy = MakeObject<CPassiveGObj>("copy", kPassiveScript);
    ASSERT_EQ(copy->GetSceneObj()->SetEntity("prop"), 1);
    // Called to define "seq" on the copy's entity, so that the saved list name can be found again;
    // the list it returns isn't needed.
    delete EntityList(commands, copy);
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    stream.OpenSource("prop.sav", &source, &g_TextLexer, 0);
    ASSERT_TRUE(copy->ReadObject(&stream, nullptr)) << bytes;
    // The restored state is checked after PostRead, the second half of loading that follows a
    // successful ReadObject.
    copy->PostRead();
    EXPECT_STREQ(copy->GetCmdListName(), "seq");
    EXPECT_EQ(copy->GetCmdIndex(), 2);
    EXPECT_EQ(copy->IsFollowing(), 1);
    EXPECT_EQ(copy->GetCycleType(), uint32_t(CPassiveGObj::CYCLE_PING_PONG));
    EXPECT_EQ(copy->IsForward(), 0);
    // Backward from the end key toward the start key.
    const float first = Step(copy);
    EXPECT_LT(first, m_end_x);
    // Two falling positions in a row show that the copy really moves backward and doesn't merely
    // report the direction.
    EXPECT_LT(Step(copy), first);

    // A truncated record fails the read.
    auto* broken = MakeObject<CPassiveGObj>("broken", kPassiveScript);
    // Half of the bytes ends the record early, and ReadObject must report that by returning false.
    const std::string head = bytes.substr(0, bytes.size() / 2);
    CSourceMem cut;
    cut.SetData(head.data(), head.size());
    CIStream cut_stream;
    cut_stream.OpenSource("cut.sav", &cut, &g_TextLexer, 0);
    EXPECT_FALSE(broken->ReadObject(&cut_stream, nullptr));
}

}  // namespace
}  // namespace gameobjects_test
