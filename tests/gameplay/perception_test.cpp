// What a sensation part's owner sees: the vision model's distances over the
// angle, the early rejections, the test points of the sight lines, the
// perception coefficient, and the script's answers to the interest test and
// the tactical events. The game answers the sight lines from a list of
// blocked end points and records every end it is asked about.
#include "ai_scene_fixture.h"
#include "../npc/fake_explosive.h"
#include "support/script/call_export.h"

#include "foundation/perf/perf_monitor.h"
#include "scene/object/scene_object.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace gameplay_test {
namespace {

constexpr float kPi = 3.14159265f;

// Stands in for the rules game so that a test decides which sight lines are free without building
// geometry. Tests set the blocking fields first, run a perception call, then read the recorded
// ends to learn which points were tried and in what order.
class CSightRulesGame : public CAIRulesGame {
public:
    using CAIRulesGame::CAIRulesGame;
    // The end is recorded before the answer is worked out, so blocked attempts count too, and an
    // empty record proves that no sight line was asked for. Ends are compared within 1e-3 rather
    // than exactly, because the part computes its points in floats separately from the test.
    bool IsSightLineFree(int32_t, CBaseObject*, const Vec3&, CBaseObject*, const Vec3& end) override
    {
        m_ends.push_back(end);
        for (const Vec3& blocked : m_blocked)
            if (Vec3Length(Vec3Sub(blocked, end)) < 1e-3f)
                return false;
        return !m_all_blocked;
    }
    std::vector<Vec3> m_blocked;
    std::vector<Vec3> m_ends;
    bool m_all_blocked = false;
};

// A counter that does not exist yet reads as 0, as does a missing monitor manager, so callers can
// compare differences without checking for either.
uint32_t Calls(const char* label)
{
    const CPerfMonitor* counter = GetPerfMonitorMgr() ? GetPerfMonitorMgr()->Find(label, "AI") : nullptr;
    return counter ? counter->m_samples : 0;
}

// The slot picks the bone: 1 is the default, and the arm tests pass 2 and 3. The check is an
// EXPECT because a fatal gtest assertion cannot be used in a function that returns a value.
Vec3 HeadOf(CAgent* agent, int slot = 1)
{
    Matrix44 bone;
    EXPECT_TRUE(agent->GetBoneTM(slot, &bone));
    return bone.GetTranslation();
}

// Height of the world-space box along y, the input of the size term in the coefficient test.
float BoxHeight(CGameObject* object)
{
    Vec3 low, high;
    object->GetSceneObj()->GetCurrentWorldBox(&low, &high);
    return high.y - low.y;
}

// Runs the AI scene fixture with the sight-recording game swapped in, so the fixture's helpers and
// the part under test both work against it.
class PerceptionTest : public AISceneTest {
protected:
    void SetUp() override
    {
        AISceneTest::SetUp();
        // The fixture's game must leave the engine before the move into m_game below destroys it;
        // otherwise the engine would still hold a pointer to a dead object.
        m_engine->PopGame();
        auto game = std::make_unique<CSightRulesGame>(m_engine.get());
        m_sight = game.get();
        m_rules = game.get();
        m_game = std::move(game);
        m_engine->PushGame(m_game.get());
        // The AI scene was made by the base set-up, before this game existed, so the new game has
        // to be given it here.
        m_rules->m_ai_scene = m_ai.get();
    }
    // A target on the horizontal plane of the observer at the origin, at the angle off its z axis.
    CPartOwner* TargetAt(const std::string& name, float degrees, float distance)
    {
        // Zero degrees lies on +z and the angle turns towards +x: 90 degrees at distance 10 gives
        // (10, 0, 0), and 180 degrees gives (0, 0, -10).
        const float a = degrees * kPi / 180.0f;
        return Owner(name, "", Vec3(std::sin(a) * distance, 0.0f, std::cos(a) * distance));
    }
    // With the target object left null, the script's interest test does not decide the result: the
    // eyes used this way have no such function, which would otherwise reject everything. The
    // coefficient is dropped; tests that need it call the part directly.
    bool Sees(CCustomObject& part, CGameObject* target, CGameObject* target_object = nullptr)
    {
        float coefficient = -1.0f;
        return part.MakeComplexVisibilityTest(target_object, target->GetSceneObj(), &coefficient);
    }
    // Not owned: it points into m_game and is valid only as long as that game lives.
    CSightRulesGame* m_sight = nullptr;
};

TEST_F(PerceptionTest, TheSectorModelSeesAsFarAsTheInterpolatedSectorAllowsAndNeverBeyondTheRadius)
{
    // The rows at multiples of 45 degrees are the sector distances themselves; the other two lie
    // halfway between neighbours and prove the interpolation: 22.5 gives (500 + 400) / 2 = 450,
    // and 157.5 gives (70 + 45) / 2 = 57.5.
    struct {
        float degrees;
        float reach;
    } const cases[] = {{0, 500}, {22.5f, 450}, {45, 400}, {90, 180}, {135, 70}, {157.5f, 57.5f}, {180, 45}};
    CPartOwner* eye = Owner("eye");
    int n = 0;
    for (const auto& c : cases) {
        // Targets half a unit either side of the reach pin it down to within one unit. The running
        // number keeps the object names distinct across rows.
        CPartOwner* near = TargetAt("near" + std::to_string(n), c.degrees, c.reach - 0.5f);
        CPartOwner* far = TargetAt("far" + std::to_string(n++), c.degrees, c.reach + 0.5f);
        EXPECT_TRUE(Sees(eye->m_part, near)) << c.degrees;
        EXPECT_FALSE(Sees(eye->m_part, far)) << c.degrees;
    }
    // Sector distances beyond the radius do not stretch it.
    CPartOwner* wide = Owner("wide", "variables G { float sense_vision_xz_angle_0_max_dist = 800; }\n");
    EXPECT_EQ(wide->m_part.Init(), 1);
    EXPECT_TRUE(Sees(wide->m_part, TargetAt("ahead", 0, 499)));
    float coefficient = -1.0f;
    EXPECT_FALSE(wide->m_part.MakeComplexVisibilityTest(nullptr, TargetAt("beyond", 0, 501)->GetSceneObj(),
                                                         &coefficient));
    // Starting from -1, the 0 shows that a rejection by range writes the coefficient.
    EXPECT_EQ(coefficient, 0.0f);
}

TEST_F(PerceptionTest, TheSimpleModelSeesWithinItsConeAndDistance)
{
    CPartOwner* eye = Owner("eye", "variables G { int sense_vision_use_simple = 1; }\n");
    // The pairs bracket one limit at a time: 199 against 201 at the same angle for the distance,
    // and 59 against 61 degrees for the cone, the latter at distance 100 so that range cannot be
    // the cause.
    EXPECT_TRUE(Sees(eye->m_part, TargetAt("in", 59, 199)));
    EXPECT_FALSE(Sees(eye->m_part, TargetAt("farther", 59, 201)));
    EXPECT_FALSE(Sees(eye->m_part, TargetAt("aside", 61, 100)));
}

TEST_F(PerceptionTest, InactiveUninterestingOrHiddenTargetsAreNotSeen)
{
    const std::string interest = R"(variables G { int answer = 0; }
C_CallbackTest_IsInteresting(handle t) { if (global.answer == 1) return TRUE; if (global.answer == 2) return 1; }
Answer(int a) { global.answer = param.a; }
)";
    CPartOwner* eye = Owner("eye", interest);
    CPartOwner* target = Owner("target", "variables G { int activated_flag = 1; }\n", Vec3(0.0f, 0.0f, 50.0f));
    float coefficient = -1.0f;
    target->m_part.SetActivated(false);
    EXPECT_FALSE(eye->m_part.MakeComplexVisibilityTest(target, target->GetSceneObj(), &coefficient));
    EXPECT_EQ(coefficient, -1.0f);  // untouched
    target->m_part.SetActivated(true);
    // Nothing, an int 1, then a bool true.
    for (int answer : {0, 2, 1}) {
        // Answer 2 makes the script return an int 1, which must not pass for TRUE. Answer 1 comes
        // last on purpose: it leaves the script interested and the coefficient set by a successful
        // test, and the checks after the loop need both.
        gameobjects_test::CallScript(eye, "Answer", {CScriptValue::Int(answer)});
        EXPECT_EQ(eye->m_part.TestIsInteresting(target), answer == 1) << answer;
        EXPECT_EQ(eye->m_part.MakeComplexVisibilityTest(target, target->GetSceneObj(), &coefficient), answer == 1);
    }
    EXPECT_GT(coefficient, 0.0f);
    // The target is still active and interesting here, so the sight line alone causes the failure,
    // and this time the coefficient is reset to 0.
    m_sight->m_all_blocked = true;
    EXPECT_FALSE(eye->m_part.MakeComplexVisibilityTest(target, target->GetSceneObj(), &coefficient));
    EXPECT_EQ(coefficient, 0.0f);
    // Without a script function nothing is interesting.
    EXPECT_FALSE(target->m_part.TestIsInteresting(eye));
}

TEST_F(PerceptionTest, AnAgentTargetIsTriedAtItsHeadThenItsArmsOnlyWhenAllPointsAreAsked)
{
    CPartOwner* eye = Owner("eye", "", Vec3(0.0f, 10.0f, -100.0f));
    CCustomAgent* npc = Npc("npc");
    m_sight->m_blocked = {HeadOf(npc, 1)};
    const Vec3 from(0.0f, 10.0f, -100.0f);
    // A starting value that is no expected result, so the -1 below must have been written by the
    // call.
    int32_t index = 7;
    EXPECT_FALSE(eye->m_part.TestLineOfSight_C(0, eye->GetSceneObj(), from, npc->GetSceneObj(), false, &index));
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(eye->m_part.TestLineOfSight_C(0, eye->GetSceneObj(), from, npc->GetSceneObj(), true, &index));
    // The index is the slot of the bone that was seen. With the head blocked, slot 3 is tried
    // before slot 2, as the next step shows by blocking 3 and getting 2.
    EXPECT_EQ(index, 3);
    m_sight->m_blocked.push_back(HeadOf(npc, 3));
    EXPECT_TRUE(eye->m_part.TestLineOfSight_C(0, eye->GetSceneObj(), from, npc->GetSceneObj(), true, &index));
    EXPECT_EQ(index, 2);
    m_sight->m_blocked.push_back(HeadOf(npc, 2));
    EXPECT_FALSE(eye->m_part.TestLineOfSight_C(0, eye->GetSceneObj(), from, npc->GetSceneObj(), true, &index));
    EXPECT_EQ(index, -1);
    // The NPC's aim point is the visible bone.
    m_sight->m_blocked = {HeadOf(npc, 1)};
    Vec3 point;
    EXPECT_TRUE(eye->m_part.GetAimPoint(0, eye->GetSceneObj(), npc->GetSceneObj(), 1, &index, &point));
    EXPECT_EQ(index, 3);
    EXPECT_LT(Vec3Length(Vec3Sub(point, HeadOf(npc, 3))), 1e-3f);
}

TEST_F(PerceptionTest, AnyOtherTargetIsTriedAtItsBoxCentreThreeQuartersAQuarterThenItsPosition)
{
    CPartOwner* eye = Owner("eye");
    CPartOwner* target = Owner("target", "", Vec3(3.0f, 1.0f, 40.0f));
    Vec3 low, high;
    target->GetSceneObj()->GetCurrentWorldBox(&low, &high);
    ASSERT_GT(high.y, low.y);
    const float cx = (low.x + high.x) * 0.5f, cz = (low.z + high.z) * 0.5f;
    // The order matters, as the recorded ends are compared one by one. For a box from y 0 to 8 the
    // heights would be 4, 6 and 2, followed by the object's own position.
    const std::vector<Vec3> expected = {Vec3(cx, (low.y + high.y) * 0.5f, cz),
                                        Vec3(cx, low.y + 0.75f * (high.y - low.y), cz),
                                        Vec3(cx, low.y + 0.25f * (high.y - low.y), cz), Vec3(3.0f, 1.0f, 40.0f)};
    m_sight->m_all_blocked = true;
    int32_t index = 0;
    EXPECT_FALSE(eye->m_part.TestLineOfSight_C(0, eye->GetSceneObj(), Vec3(), target->GetSceneObj(), true, &index));
    ASSERT_EQ(m_sight->m_ends.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_LT(Vec3Length(Vec3Sub(m_sight->m_ends[i], expected[i])), 1e-3f) << i;
    // The first free point ends the search.
    m_sight->m_all_blocked = false;
    m_sight->m_blocked = {expected[0]};
    // Without this the four ends of the first search would stay in the count, giving 6 instead of
    // 2.
    m_sight->m_ends.clear();
    EXPECT_TRUE(eye->m_part.TestLineOfSight_C(0, eye->GetSceneObj(), Vec3(), target->GetSceneObj(), true, &index));
    // A target that is not an agent has no bone to report, so the index is -1 even though the
    // target was seen.
    EXPECT_EQ(index, -1);
    EXPECT_EQ(m_sight->m_ends.size(), 2u);
}

TEST_F(PerceptionTest, ADeadNpcCloseInTheCentreScoresEveryTermAndAnExplosiveCountsTwice)
{
    CCustomAgent* npc = Npc("body");
    // Death is one of the scored conditions, so the health must be zero before the coefficient is
    // taken.
    npc->GetCustomObject()->SetHealth(0.0f);
    const Vec3 head = HeadOf(npc);
    CPartOwner* eye = Owner("eye", "C_CallbackTest_IsInteresting(handle t) { return TRUE; }\n",
                            Vec3(head.x, head.y, head.z - 10.0f));
    float coefficient = 0.0f;
    ASSERT_TRUE(eye->m_part.MakeComplexVisibilityTest(npc, npc->GetSceneObj(), &coefficient));
    // The size term is the squared ratio of the height to 20, capped at 1: a height of 10 gives
    // 0.25, and 20 or more gives 1. The total therefore lies between 12 and 13.
    const float size = std::fmin(std::pow(BoxHeight(npc) / 20.0f, 2.0f), 1.0f);
    EXPECT_NEAR(coefficient, 8.0f + size + 1.5f + 2.5f, 1e-3f);

    CGameObject* plain = MakeObject<CGameObject>("plain", "", Vec3(0.0f, 0.0f, 30.0f));
    CGameObject* bomb = MakeObject<CFakeExplosive>("bomb", "", Vec3(0.0f, 0.0f, 30.0f));
    // Both objects stand at the same place and get the same arguments, so the doubling can come
    // only from the object's kind.
    const float base = eye->m_part.GetVisualPerceptionCoefficient(plain->GetSceneObj(), 0, 0.1f, 40.0f, 200.0f);
    EXPECT_GT(base, 0.0f);
    EXPECT_NEAR(eye->m_part.GetVisualPerceptionCoefficient(bomb->GetSceneObj(), 0, 0.1f, 40.0f, 200.0f), 2.0f * base,
                1e-4f);
}

TEST_F(PerceptionTest, EqualDistanceBoundsGiveTheFullDistanceTermNotANumberThatIsNone)
{
    CPartOwner* eye = Owner("eye");
    CGameObject* target = MakeObject<CGameObject>("t", "", Vec3(0.0f, 0.0f, 50.0f));
    // Simple model (no angle term) with the bounds equal to the target's distance.
    const float at = eye->m_part.GetVisualPerceptionCoefficient(target->GetSceneObj(), -1, 0.0f, 50.0f, 50.0f);
    // Here the target at 50 is nearer than both bounds and earns the full term. At exactly 50 an
    // unguarded interpolation would divide 0 by 0, so the two results must agree.
    const float near = eye->m_part.GetVisualPerceptionCoefficient(target->GetSceneObj(), -1, 0.0f, 60.0f, 60.0f);
    EXPECT_TRUE(std::isfinite(at));
    EXPECT_FLOAT_EQ(at, near);
    EXPECT_GE(at, 8.0f);
}

TEST_F(PerceptionTest, FieldOfViewTestsMeasureFromTheEyeAndTheHorizontalFormIgnoresHeight)
{
    CPartOwner* eye = Owner("eye");
    CPartOwner* high = Owner("high", "", Vec3(0.0f, 100.0f, 100.0f));
    float angle = 0.0f;
    EXPECT_FALSE(eye->m_part.TestIsInFov(false, high->GetSceneObj(), 0.5f, &angle));
    // The offset is 100 up and 100 ahead, hence 45 degrees, about 0.785 and over the 0.5 limit.
    // The angle is reported even though the test fails.
    EXPECT_NEAR(angle, kPi / 4.0f, 1e-4f);
    EXPECT_TRUE(eye->m_part.TestIsInFovX(false, high->GetSceneObj(), 0.01f, &angle));
    EXPECT_NEAR(angle, 0.0f, 1e-3f);
    EXPECT_NEAR(eye->m_part.GetTargetAngleInFov(TargetAt("behind", 180, 10)->GetSceneObj()), kPi, 1e-3f);
    int32_t index = 0;
    // Range and field of view reject before any sight line is asked for.
    EXPECT_FALSE(eye->m_part.TestTargetVisible(TargetAt("far", 0, 600)->GetSceneObj(), 1.0f, true, false, &index));
    EXPECT_FALSE(eye->m_part.TestTargetInFov(TargetAt("side", 90, 10)->GetSceneObj(), true, false, true, &index));
    EXPECT_TRUE(m_sight->m_ends.empty());
    EXPECT_TRUE(eye->m_part.TestTargetInFov(TargetAt("front", 80, 10)->GetSceneObj(), true, true, true, &index));
    Vec3 position;
    float time = 0.0f;
    EXPECT_FALSE(eye->m_part.GetLastSeenPosition(high->GetSceneObj(), &position, &time));
}

TEST_F(PerceptionTest, TheMemoryAnswersTheViewTestWhenAskedAndKeepsTheLastSighting)
{
    CPartOwner* eye = Owner("eye");
    CPartOwner* behind = TargetAt("behind", 180, 10);
    CPartOwner* heard = TargetAt("heard", 0, 10);
    CSceneObject* target = behind->GetSceneObj();
    // The part owns the memory; the raw pointer fetched below is only borrowed from it.
    eye->m_part.I_CustomMemory.memory = std::make_unique<CCustomMemory>(eye);
    CCustomMemory* memory = eye->m_part.GetMemory();
    memory->UpdatePMRecord(5.0f, target, CCustomMemory::SENSATION_VISUAL, 0);
    memory->UpdatePMRecord(5.0f, heard->GetSceneObj(), CCustomMemory::SENSATION_AUDIO, 1);
    int32_t index = 7;
    // Seen 1.5 s ago still counts, out of view and with no sight line asked for; later it does not.
    struct {
        // The sighting is stamped 5.0, and these values are exact in floats, so 6.5 gives an age
        // of exactly 1.5 and shows that the limit itself still counts. The second row repeats that
        // time without memory, proving that the view alone rejects a target behind the eye.
        float now;
        bool use_memory;
        bool seen;
    } const cases[] = {{6.5f, true, true}, {6.5f, false, false}, {6.6f, true, false}};
    for (const auto& c : cases) {
        m_sight->m_time = c.now;
        EXPECT_EQ(eye->m_part.TestTargetInFov(target, c.use_memory, false, true, &index), c.seen) << c.now;
        EXPECT_EQ(index, -1);
    }
    EXPECT_TRUE(m_sight->m_ends.empty());
    // The last sighting, from the part and through the NPC's interface; a sound is no sighting.
    CCustomObjectIface* part = &eye->m_part;
    Vec3 position;
    float time = 0.0f;
    ASSERT_TRUE(part->GetLastSeenPosition(target, &position, &time));
    EXPECT_FLOAT_EQ(time, 5.0f);
    EXPECT_NEAR(Vec3Length(Vec3Sub(position, target->GetWorldMatrix().GetTranslation())), 0.0f, 1e-4f);
    EXPECT_FALSE(part->GetLastSeenPosition(heard->GetSceneObj(), &position, &time));
    EXPECT_FALSE(part->GetLastSeenPosition(eye->GetSceneObj(), &position, &time));
}

TEST_F(PerceptionTest, TacticalEventsAnswerOnlyABoolTrueFromTheScript)
{
    // The int 1 from the lost-sight handler checks that only a bool is accepted. The variable
    // starts at -1, so reading 4 later proves that the sound's type reached the script.
    CPartOwner* eye = Owner("eye", R"(variables G { int heard = -1; }
C_TactEvent_Visual(handle o) { return TRUE; }
C_TactEvent_VisualLost(handle o) { return 1; }
C_TactEvent_Audio(handle o, int type) { global.heard = param.type; if (param.type == 4) return TRUE; return FALSE; }
Heard() { return global.heard; }
)");
    CPartOwner* other = Owner("other");
    EXPECT_TRUE(eye->m_part.TryGenerateEvent_Visual(1.0f, other->GetSceneObj()));
    EXPECT_FALSE(eye->m_part.TryGenerateEvent_VisualLost(1.0f, other->GetSceneObj()));
    EXPECT_TRUE(eye->m_part.TryGenerateEvent_Audio(1.0f, other->GetSceneObj(), 4));
    EXPECT_EQ(gameobjects_test::CallScript(eye, "Heard").value.i, 4);
    EXPECT_FALSE(eye->m_part.TryGenerateEvent_Audio(1.0f, other->GetSceneObj(), 3));
    // A missing function, or a scene object without a game object.
    EXPECT_FALSE(other->m_part.TryGenerateEvent_Visual(1.0f, eye->GetSceneObj()));
    // The eye's handler would answer TRUE, so the refusal comes from the null target.
    EXPECT_FALSE(eye->m_part.TryGenerateEvent_Visual(1.0f, nullptr));
}

TEST_F(PerceptionTest, EachTestCountsItsCallsUnderItsOwnLabel)
{
    CPartOwner* eye = Owner("eye");
    CPartOwner* target = TargetAt("target", 0, 20);
    float out = 0.0f;
    int32_t index = 0;
    eye->m_part.TestIsInFov(false, target->GetSceneObj(), 1.0f, &out);  // the counters exist from here on
    const char* const labels[] = {"CCustomObject_TestIsInFov", "CCustomObject_TestIsInFovX",
                                  "CCustomObject_TestLineOfSight_C", "CCustomObject_TestLineOfSight_D",
                                  "CCustomObject_MakeComplexVisibilityTest", "CCustomObject_TryGenerateEvent_Visual"};
    // Taken after the warm-up call, which has itself been counted, and compared as differences so
    // that earlier calls do not matter.
    std::vector<uint32_t> before;
    for (const char* label : labels)
        before.push_back(Calls(label));
    for (int i = 0; i < 2; ++i) {
        eye->m_part.TestIsInFov(false, target->GetSceneObj(), 1.0f, &out);
        eye->m_part.TestIsInFovX(false, target->GetSceneObj(), 1.0f, &out);
        eye->m_part.TestLineOfSight_C(0, eye->GetSceneObj(), Vec3(), target->GetSceneObj(), false, &index);
        eye->m_part.TestLineOfSight_D(0, eye->GetSceneObj(), Vec3(), target->GetSceneObj(), Vec3(1, 1, 1));
        eye->m_part.MakeComplexVisibilityTest(nullptr, target->GetSceneObj(), &out);
        eye->m_part.TryGenerateEvent_Visual(0.0f, target->GetSceneObj());
    }
    // The visibility test makes one sight-line test of its own per call.
    const uint32_t expected[] = {2, 2, 4, 2, 2, 2};
    for (size_t i = 0; i < std::size(labels); ++i)
        EXPECT_EQ(Calls(labels[i]), before[i] + expected[i]) << labels[i];
}

}  // namespace
}  // namespace gameplay_test
