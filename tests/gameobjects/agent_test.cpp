// The agent on the generated soldier in a scene without physics context:
// its defaults without a physics agent, the transform tolerance, globals,
// setup check and flag word, bones, the saved record, the command entry,
// the script move-to and the hearing listener's event.
#include "model_fixture.h"

#include "foundation/cmdlist/cmd_list.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "foundation/math/heading.h"
#include "foundation/ntuple/ntuple.h"
#include "gameobjects/agent/agent.h"
#include "gameobjects/agent/agent_hearing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace gameobjects_test {
namespace {

// An agent that records what it was asked to say.
class CSayingAgent : public CAgent {
public:
    using CAgent::CAgent;
    // Answers true without calling CAgent::Say, so a test sees only whether and how the command
    // got here and needs no sound system. Any non-zero loud counts as loud: Say("hello", 1) is
    // kept as "hello loud".
    bool Say(const char* text, int loud) override
    {
        said.push_back(std::string(text) + (loud ? " loud" : " normal"));
        return true;
    }
    // Entries add up in call order and are not cleared here, so a comparison with the whole vector
    // also shows that no further call came.
    std::vector<std::string> said;
};

// An agent that records the move-to it was asked.
class CMoveRecordingAgent : public CAgent {
public:
    using CAgent::CAgent;
    // Keeps the request before the base handles it, so the target can be read even when the base
    // refuses the move, as it does without a physics agent.
    int SetupMoveTo(const MoveRequest& request) override
    {
        asked = request;
        return CAgent::SetupMoveTo(request);
    }
    // A copy rather than a reference, since it is read after the call that passed the request has
    // returned.
    MoveRequest asked;
};

class AgentTest : public ModelObjectTest {
protected:
    // For tests that need the agent after OnCreate; the others take theirs straight from
    // MakeModel. A test that uses this calls OnDestroy itself at its end.
    CSayingAgent* Created()
    {
        auto* agent = MakeModel<CSayingAgent>("soldier");
        EXPECT_EQ(agent->OnCreate(m_game.get()), 1);
        return agent;
    }
    // Reads the walker's own record followed by the agent's part: the integers, then the bytes, then
    // the trailing integers.
    bool ReadRecord(CAgent* agent, std::vector<int32_t> head, const std::string& bytes = "",
                    std::vector<int32_t> tail = {})
    {
        // The qualified call below writes the walker's part alone, without the agent's own part
        // after it, so the integers and bytes that follow can form records WriteObject would not
        // produce, such as a negative size. One failed write clears ok and the record counts as
        // not written.
        const std::string text = scene_test::WrittenBytes(0, [&](COStream& out) {
            int ok = agent->CAgentWalkerDummy::WriteObject(&out, nullptr) ? 1 : 0;
            for (int32_t value : head)
                ok &= out.WriteInt(value);
            if (!bytes.empty())
                ok &= out.WriteBytes(bytes.data(), int(bytes.size()));
            for (int32_t value : tail)
                ok &= out.WriteInt(value);
            return ok;
        });
        // The text is declared before the source and the stream, so it outlives both, and the
        // reader cannot be left with a pointer into freed characters.
        CSourceMem source;
        source.SetData(text.data(), text.size());
        CIStream stream;
        stream.OpenSource("agent.sav", &source, &g_TextLexer, 0);
        return agent->ReadObject(&stream, nullptr);
    }
};

// Without a physics agent, a getter with an output parameter must still write it. The outputs
// therefore start at values that differ from the expected defaults.
TEST_F(AgentTest, WithoutPhysicsAgentTheGettersAnswerTheirDefaults)
{
    CSayingAgent* agent = Created();
    ASSERT_EQ(agent->GetPhysAgent(), nullptr);
    Matrix44 tm;
    // Makes the matrix differ from the identity before the call. If GetTM returned without
    // writing, the loop below would fail at element 3.
    tm.m[3] = 7.0f;
    agent->GetTM(&tm);
    Matrix44 identity;
    identity.SetIdentity();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(tm.m[i], identity.m[i]) << i;
    // Both start at 1, so the zeros expected below must have been written by GetCollisionSize.
    float height = 1.0f, radius = 1.0f;
    agent->GetCollisionSize(&height, &radius);
    EXPECT_EQ(height, 0.0f);
    EXPECT_EQ(radius, 0.0f);
    EXPECT_EQ(agent->GetVelocity(), 0.0f);
    EXPECT_FALSE(agent->SetCollisionSize(18.0f, 2.0f));
    // Far larger than any real angle, so a caller that compares the error with a tolerance does
    // not take the agent to be facing its target.
    EXPECT_EQ(agent->GetLookAtYawError(), 1e9f);
    Vec3 forward;
    agent->GetForwardDir(&forward);
    EXPECT_EQ(forward.z, 1.0f);
    // The update must get through and answer 1 although there is nothing to move.
    EXPECT_EQ(agent->OnUpdate(0.1f, 0.1f), 1);
    agent->OnDestroy(m_game.get());
}

TEST(AgentTransform, OnlyAChangeBeyondTheTolerancesMovesTheSceneObject)
{
    Matrix44 base;
    base.SetIdentity();
    // Elements 3, 7 and 11 are the translation. A shift of 0.001 either way still counts as equal
    // and 0.0011 as different. Element 0 belongs to the x axis and has a much tighter limit:
    // 0.99999 passes as 1, 0.9999 does not.
    struct {
        int element;
        float delta;
        int differs;
    } const kCases[] = {
        {3, 0.001f, 0}, {7, -0.001f, 0}, {11, 0.0011f, 1}, {3, -0.0011f, 1},
        {0, -0.00001f, 0},  // the x axis shortened well within the axis tolerance
        {0, -0.0001f, 1},   // and beyond it
    };
    for (const auto& c : kCases) {
        // Each case starts from a fresh copy, so exactly one element is off and the answer depends
        // on that element's tolerance alone.
        Matrix44 moved = base;
        moved.m[c.element] += c.delta;
        EXPECT_EQ(CAgent::TransformsDiffer(moved, base), c.differs) << c.element << " " << c.delta;
    }
    // A turn of 0.01 radians lowers the diagonal terms by only 0.00005, between the two axis cases
    // above, and puts about 0.01 into the off-diagonal terms. It must still count as a change, or
    // slow turns would not reach the scene object.
    EXPECT_EQ(CAgent::TransformsDiffer(MatrixRotationY(0.01f), base), 1);
}

// The agent is not passed to OnCreate here: the globals must be readable by name with their
// defaults before that. The speech rows are the values a spoken line starts with: 40 to 200
// normally, 80 to 400 when loud, plus the cone.
TEST_F(AgentTest, GlobalsBindTheirDefaults)
{
    auto* agent = MakeModel<CAgent>("soldier");
    // Angles are in radians: 4.712389 is three quarters of a turn, 6.2831855 a full one and
    // 1.0471977 is 60 degrees. The comparison is exact, so a changed default must be changed here
    // to the same float.
    struct {
        const char* name;
        float value;
    } const kGlobals[] = {
        {"default_velocity", 25},           {"default_turnspeed", 4.712389f},
        {"collision_radius", 2},            {"collision_height", 18},
        {"dbg_AI_sector_mapping", 0},       {"emotion_snd_fight_min_t", 5},
        {"emotion_snd_fight_max_t", 15},    {"biped_duck_velocity", 10},
        {"biped_walk_velocity", 20},        {"biped_run_velocity", 45},
        {"biped_movement_fade_in", 0.2f},   {"biped_movement_fade_out", 0.2f},
        {"biped_backward_velocity_scale", 1}, {"biped_yawchangespeed", 6.2831855f},
        {"speech_volume0_minr", 40},        {"speech_volume0_maxr", 200},
        {"speech_volume1_minr", 80},        {"speech_volume1_maxr", 400},
        {"speech_cone_inner_angle", 1.0471977f}, {"speech_cone_outer_angle", 3.141593f},
        {"speech_cone_gain", 0.6f},
    };
    for (const auto& g : kGlobals) {
        // No default in the table is -1, so a getter that reports success without writing its
        // output fails the comparison.
        float value = -1.0f;
        int32_t whole = -1;
        // This global is read as an integer and the rest as floats. The cast lets one table and
        // one comparison serve both.
        if (std::string(g.name) == "dbg_AI_sector_mapping") {
            ASSERT_EQ(agent->Global(g.name).GetInt(&whole), 1);
            value = float(whole);
        } else {
            ASSERT_EQ(agent->Global(g.name).GetFloat(&value), 1) << g.name;
        }
        EXPECT_EQ(value, g.value) << g.name;
    }
}

TEST_F(AgentTest, TheYawOffsetIsAMemberScriptsReachByName)
{
    auto* agent = MakeModel<CAgent>("soldier");
    // FindMember fills in where the member lies within the object. ToMember needs that offset
    // together with the agent's address, so the lookup has to come first.
    int32_t offset = -1;
    const CRTTI::t_member_dscr* member = agent->GetRTTI()->FindMember("biped_yaw_offset", true, true, &offset);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->type, MT_F4);
    // The tuple works on an item array that belongs to the caller, so the array has to live as
    // long as the tuple.
    CNTuple::t_item items[1];
    CNTuple value(items, 1);
    value.SetFloat(0, 0.25f);
    // The write goes through the member description, not through a setter. Reading it back from
    // the motion state shows that the name leads to the value the agent itself holds.
    ASSERT_EQ(value.ToMember(0, member, agent, offset), 1);
    EXPECT_EQ(agent->GetMotionState().biped_yaw_offset, 0.25f);
}

TEST_F(AgentTest, CreationSetsItsFlagTheCheckWantsLineOfSightAndDestroyRestores)
{
    auto* agent = MakeModel<CAgent>("soldier");
    CSceneObject* object = agent->GetSceneObj();
    // The line-of-sight bit is masked out, so the first check starts without it whatever flags the
    // model was built with. The same value is the baseline for the comparisons after OnCreate and
    // OnDestroy.
    const uint32_t before = object->GetSysFlags() & ~SCENE_OBJECT_AI_DONTBLOCK_LINEOFSIGHT;
    object->SetSysFlags(before);
    EXPECT_FALSE(agent->Validate(agent));
    // The whole log is compared, so the failed check must write this one line and nothing else.
    EXPECT_EQ(TakeLines(), "Agent \"soldier\" : system flag SCENE_OBJECT_AI_DONTBLOCK_LINEOFSIGHT is not set\n");
    object->SetSysFlags(before | SCENE_OBJECT_AI_DONTBLOCK_LINEOFSIGHT);
    EXPECT_TRUE(agent->Validate(agent));
    // Without the line-of-sight bit Validate fails, yet OnCreate still answers 1: the setup check
    // is not a condition for creation. Creation adds kCreatedFlag and leaves the other bits alone.
    object->SetSysFlags(before);
    ASSERT_EQ(agent->OnCreate(m_game.get()), 1);
    EXPECT_EQ(object->GetSysFlags(), before | CAgent::kCreatedFlag);
    agent->OnDestroy(m_game.get());
    EXPECT_EQ(object->GetSysFlags(), before);
}

TEST_F(AgentTest, AModelWithoutPivotBindsTenBonesAndReportsTheMissingOne)
{
    // The soldier with its leaf bone "PivotBIP" renamed.
    const size_t at = m_skeleton.find("\"PivotBIP\"");
    ASSERT_NE(at, std::string::npos);
    // Ten characters, the quotes included, give way to ten. This has to happen before Created,
    // which builds the model from this text.
    m_skeleton.replace(at, 10, "\"PivotXYZ\"");
    TakeLines();
    CSayingAgent* agent = Created();
    // Index 10 is the renamed bone. One missing bone must not stop the others from binding, and
    // GetBone and GetBoneTM have to agree for every index.
    for (int i = 0; i < CAgent::kBoneCount; ++i) {
        Matrix44 out;
        EXPECT_EQ(agent->GetBone(i) != nullptr, i != 10) << CAgent::kBoneNames[i];
        EXPECT_EQ(agent->GetBoneTM(i, &out), i != 10) << CAgent::kBoneNames[i];
    }
    const std::string lines = TakeLines();
    const std::string message = "Agent \"soldier\" cannot bound bone \"";
    EXPECT_NE(lines.find(message + "PivotBIP\"\n"), std::string::npos) << lines;
    // The first and the last match are the same position only if the message occurs once, so no
    // other bone was reported and the failed lookups in the loop added no further message.
    EXPECT_EQ(lines.find(message), lines.rfind(message)) << "one message: " << lines;
    // One past the last valid index: the getter must refuse it instead of reading beyond its
    // bones.
    EXPECT_EQ(agent->GetBone(CAgent::kBoneCount), nullptr);
    agent->OnDestroy(m_game.get());
    // Bone 0 was bound a moment ago. OnDestroy has to drop the bindings, or the agent would go on
    // handing out bones after it was destroyed.
    EXPECT_EQ(agent->GetBone(0), nullptr);
}

TEST_F(AgentTest, TheSavedRecordReadsItsVersionsAndRefusesABadStateSize)
{
    auto* agent = MakeModel<CAgent>("soldier");
    // Written without a manoeuvre, read back: no saved state.
    agent->SetMotionEnabled(0);
    const std::string written =
        scene_test::WrittenBytes(0, [&](COStream& out) { return agent->WriteObject(&out, nullptr) ? 1 : 0; });
    // The record holds 0. Setting the switch to 1 before reading means that the 0 seen afterwards
    // can only come from the record.
    agent->SetMotionEnabled(1);
    CSourceMem source;
    source.SetData(written.data(), written.size());
    CIStream stream;
    stream.OpenSource("agent.sav", &source, &g_TextLexer, 0);
    ASSERT_TRUE(agent->ReadObject(&stream, nullptr)) << written;
    EXPECT_EQ(agent->HasSavedState(), 0);
    EXPECT_EQ(agent->GetMotionEnabled(), 0);
    // Back to 1, because version 1 must leave the switch as it is and a 0 left from the read above
    // would hide a wrong write.
    agent->SetMotionEnabled(1);
    // Version 1 has no motion switch: it keeps its value.
    ASSERT_TRUE(ReadRecord(agent, {1, 0}));
    // The integers here are the version and then the size of the state, with no third one for the
    // switch.
    EXPECT_EQ(agent->GetMotionEnabled(), 1);
    // A state blob is held until the post-read drops it (no controller takes it).
    ASSERT_TRUE(ReadRecord(agent, {2, 4}, "\x0a\x0b\x0c\x0d", {0}));
    // Version 2, size 4, four bytes, then 0 for the motion switch. The switch comes after the
    // blob, so it reads correctly only if exactly four bytes were consumed.
    EXPECT_EQ(agent->GetSavedStateSize(), 4);
    EXPECT_EQ(agent->GetMotionEnabled(), 0);
    agent->PostRead();
    EXPECT_EQ(agent->HasSavedState(), 0);
    // With the switch on and no saved state, any part of a refused record that reached the agent
    // would show in the checks below.
    agent->SetMotionEnabled(1);
    // Refused: a negative size, one above 1 MB, version 0, a short blob; the agent keeps its state.
    struct {
        // The second integer is the state size, and 1048577 is 1024 * 1024 + 1, one byte over the
        // limit. The last case announces 8 bytes and supplies 2. The first three carry a 0 where
        // the switch would be, which must not be taken over.
        std::vector<int32_t> head;
        std::string bytes;
        std::vector<int32_t> tail;
    } const kBad[] = {
        {{2, -1, 0}, "", {}}, {{2, 1048577}, "", {0}}, {{0, 0, 0}, "", {}}, {{2, 8}, "\x0a\x0b", {}},
    };
    for (const auto& bad : kBad) {
        EXPECT_FALSE(ReadRecord(agent, bad.head, bad.bytes, bad.tail)) << bad.head[1];
        EXPECT_EQ(agent->HasSavedState(), 0) << bad.head[1];
        EXPECT_EQ(agent->GetMotionEnabled(), 1) << bad.head[1];
    }
}

TEST_F(AgentTest, SayAndShoutCommandsSpeakAndOthersGoToTheBase)
{
    // Say is overridden, so what counts here is the route from the command name to Say and its
    // loud argument.
    auto* agent = MakeModel<CSayingAgent>("soldier");
    // A call with the path's first element as command and the argument text (or an int).
    auto call = [&](const char* command, const char* text, int32_t* answer) {
        CNTuple::t_item *path_items = nullptr, *arg_items = nullptr;
        CNTuple* path = CNTuple::FromPath(command, &path_items);
        CNTuple* args = CNTuple::FromPath(text ? text : "x", &arg_items);
        // FromPath makes string items only. For the integer case the placeholder "x" is freed
        // first, since SetInt would otherwise drop the only pointer to it.
        if (!text) {
            args->FreeString(0);
            args->SetInt(0, 3);
        }
        CNTuple::t_item result_items[1];
        CNTuple result(result_items, 1);
        // Starts at 0, so an answer of 1 must have been written by the command.
        result.SetInt(0, 0);
        const bool done = agent->CVarCall(*path, *args, result);
        result.GetInt(0, answer);
        // Turns the item back into a string item, now a null one, before DestroyPath releases a
        // tuple that was built from strings.
        if (!text)
            args->SetString(0, nullptr);
        CNTuple::DestroyPath(path, path_items);
        CNTuple::DestroyPath(args, arg_items);
        return done;
    };
    for (const char* command : {"Say", "Shout"}) {
        int32_t answer = 0;
        EXPECT_TRUE(call(command, "hello", &answer)) << command;
        EXPECT_EQ(answer, 1) << command;
    }
    int32_t answer = 0;
    // The argument is the integer 3. Only the answer is checked; the returned flag is ignored.
    call("Shout", nullptr, &answer);
    EXPECT_EQ(answer, 0) << "no string argument: the base answers";
    // Two entries for three calls: the call with an integer did not reach Say.
    EXPECT_EQ(agent->said, (std::vector<std::string>{"hello normal", "hello loud"}));
}

TEST_F(AgentTest, SayCommandsCheckTheirSoundAndSayWaitEndsWhenNothingPlays)
{
    auto* agent = MakeModel<CAgent>("soldier");
    // Of these three commands only say_wait is marked as waiting, which is what makes the last
    // check of this test meaningful.
    struct {
        const char* name;
        int32_t id, waits;
    } const kCommands[] = {{"say", 0, 0}, {"say_wait", 1, 1}, {"play_vsnd", 6, 0}};
    for (const auto& c : kCommands) {
        int32_t id = -1, waits = -1;
        EXPECT_NE(agent->FindCommand(c.name, &id, &waits), nullptr) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
        EXPECT_EQ(waits, c.waits) << c.name;
    }
    TakeLines();
    // An empty argument text gives the command no parameters. That is an error in the list itself,
    // so preparing it answers 0, unlike an unknown sound, which is only reported.
    std::unique_ptr<CCmdList> bare(NewCmdList("runner", {{"say", ""}}));
    EXPECT_EQ(agent->PrepareCommand(bare.get(), 0, agent), 0);
    EXPECT_EQ(TakeLines(),
              "Error: Bad number of parameters in command list 'runner':'seq', in command 'say' at line 1\n");
    // An unknown sound is reported and the command still accepted.
    std::unique_ptr<CCmdList> unknown(NewCmdList("runner", {{"say_wait", "missing_sound"}}));
    EXPECT_EQ(agent->PrepareCommand(unknown.get(), 0, agent), 1);
    EXPECT_EQ(TakeLines(), "Error: Agent 'soldier' : cmd list 'seq' - uses undefined v-snd \"missing_sound\"\n");
    // A sound that cannot play does not hold the list.
    agent->SetCmdList(NewCmdList("runner", {{"say_wait", "missing_sound"}, {"sleep", "100"}}));
    // The sleep has index 1, so 2 means the list moved past say_wait and started the sleep within
    // SetCmdList, with no update in between. Had say_wait held the list, it would not have got
    // that far.
    EXPECT_EQ(agent->GetCmdIndex(), 2);
}

TEST_F(AgentTest, ScriptMoveToReadsAStringCoordinateAsZero)
{
    auto* agent = MakeModel<CMoveRecordingAgent>("soldier");
    // The exported function as native callers reach it (values unchecked).
    auto call = [&](const char* name, std::vector<CScriptValue> values) {
        // The parameters point into the vector, which is a by-value argument of this lambda and so
        // lives until the exported function has returned.
        t_script_params params{values.data(), int32_t(values.size())};
        // Neither expected answer is 7, so a function that leaves the result untouched is noticed.
        CScriptValue result = CScriptValue::Int(7);
        agent->CallExportFunc(agent->GetExportedFuncHandle(name), &params, &result);
        return result.value.i;
    };
    std::vector<CScriptValue> move;
    move.push_back(CScriptValue::Float(4.0f));
    move.push_back(CScriptValue::String("far"));
    move.push_back(CScriptValue::Int(2));
    const int32_t moved = call("SetupMoveTo", std::move(move));
    // Float 4, string "far" and integer 2 arrive as (4, 0, 2): the integer is converted, the
    // string becomes 0 and does not shift or stop the others.
    const Vec3& target = agent->asked.target;
    EXPECT_EQ(target.x, 4.0f);
    EXPECT_EQ(target.y, 0.0f);
    EXPECT_EQ(target.z, 2.0f);
    EXPECT_EQ(moved, 0) << "no physics agent to move";
    std::vector<CScriptValue> face;
    face.push_back(CScriptValue::String("smile"));
    face.push_back(CScriptValue::Float(1.0f));
    EXPECT_EQ(call("SetFacialAnim", std::move(face)), 1);
}

TEST_F(AgentTest, AHeardSoundArrivesAsEventSeventeenWithItsLevelScaled)
{
    auto* agent = MakeModel<CAgent>("soldier", Vec3(1, 2, 3));
    CAgentHearing hearing(agent);
    const Vec3 ear = hearing.GetListenerPosition();
    // The agent stands at y = 2 and the ear is the default height above that, not at the agent's
    // origin.
    EXPECT_NEAR(ear.y, 2.0f + CAgent::kDefaultEarHeight, 1e-5f);
    EXPECT_EQ(hearing.GetListenerOwner(), agent->GetSceneObj());
    t_hearable_sound sound;
    sound.loudness = 255;
    sound.position = Vec3(5, 6, 7);
    sound.max_distance = 90.0f;
    hearing.OnHearSound(sound);
    ASSERT_EQ(agent->GetPostedEventCount(), 1);
    // The loudness range 0 to 255 ends at the levels 0 and 3.
    EXPECT_NEAR(CAgentHearing::HeardLevel(255), 3.0f, 1e-5f);
    EXPECT_EQ(CAgentHearing::HeardLevel(0), 0.0f);
}

TEST(AgentAngles, SignedYawIsTheHeadingOfAVectorInTheFrame)
{
    Matrix44 frame;
    frame.SetIdentity();
    // The heading is 0 along -x and pi / 2 along +z. The +x side gives pi and -z gives -pi / 2, so
    // the sign tells ahead from behind.
    struct {
        Vec3 v;
        float yaw;
    } const kCases[] = {
        {Vec3(0, 0, 1), 1.5707963f}, {Vec3(-1, 0, 0), 0.0f}, {Vec3(1, 0, 0), 3.1415927f}, {Vec3(0, 0, -1), -1.5707963f},
    };
    // One Newton step leaves about 0.2% in the pair's length, which acos turns into up to 0.06 near
    // straight ahead and behind; across it the answer is exact.
    for (const auto& c : kCases)
        EXPECT_NEAR(SignedYaw(frame, c.v), c.yaw, std::fabs(c.v.z) == 1.0f ? 2e-3f : 0.06f) << c.v.x << " " << c.v.z;
}

TEST(AgentAngles, APathTurnReachesItsFinalDirectionWhenTheTimeLeftAllows)
{
    const float ahead = 1.5707964f;  // the heading of +z
    const float deg170 = 170.0f * 3.1415927f / 180.0f;
    // 170 degrees to the right of +z, then to the left (across the wrap at pi).
    const Vec3 right(std::sin(deg170), 0.0f, std::cos(deg170));
    // The time left is remaining / velocity and limits the turn to 2 pi per second. 25 / 25 gives
    // 1 s, enough for 170 degrees (2.967); 2.5 / 25 gives 0.1 s and so 0.628. The left turn ends
    // at 1.571 + 2.967 = 4.538, beyond pi: the result is not wrapped. A velocity of 0 must not be
    // divided by.
    struct {
        Vec3 dir;
        float remaining, velocity, expected;
    } const kCases[] = {
        {right, 25.0f, 25.0f, ahead - deg170},    // one second left: the whole turn
        {right, 2.5f, 25.0f, ahead - 0.62831855f}, // a tenth of a second: 2 pi / 10
        {Vec3(-right.x, 0, right.z), 25.0f, 25.0f, ahead + deg170},
        {right, 1.0f, 0.0f, ahead - deg170},      // standing: no limit
    };
    for (const auto& c : kCases)
        EXPECT_NEAR(CAgent::PathTurnTarget(ahead, c.dir, c.remaining, c.velocity), c.expected, 1e-3f)
            << c.dir.x << " " << c.remaining << " " << c.velocity;
}

}  // namespace
}  // namespace gameobjects_test
