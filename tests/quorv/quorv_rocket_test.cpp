// The rocket: Init and its body, the homing step (no turn for a goal straight behind, the rest
// speed, the turn limit and its direction, half a length ahead per turning step, the swept box,
// arrival), targets that go away, the end checks over cached pairs and the lifetime, and a rocket
// fired at a static box through the whole step, from inside its launcher's body too.
#include "quorv_model_fixture.h"

#include "quorv/rocket/quorv_rocket.h"

#include <cmath>
#include <memory>
#include <utility>

namespace quorv_test {
namespace {

// Each test flies a rocket in the fixture's simulation context and reads the outcome from its
// body, its impact flag and the context's updater counts. Step steers the body and sets its
// velocity, and CheckImpact ends the flight on a cached pair or on age. Some tests call one of the
// two alone, with the context's clock m_time set by hand, while the last two let the context's own
// Step carry the whole flight. The end of a flight takes the body away but leaves the rocket
// object, so rockets from Rocket() are still handed back through DestroyPhysObj.
constexpr float kDt = 1.0f / 60.0f;

// Helpers shared by the tests. They reach the velocity through the rocket for reading and through
// its body for writing, so SetSpeed needs a rocket whose flight has not ended.
class QuorvRocketTest : public QuorvModelTest {
protected:
    // A rocket made ready at the origin (nose +z), its body half a length (6) ahead.
    CQuorvRocket* Rocket()
    {
        // CreateRocket answers the base type, so the cast relies on the context making a
        // CQuorvRocket here. The body check stops at an EXPECT, because a helper that returns a
        // value cannot use ASSERT.
        auto* rocket = static_cast<CQuorvRocket*>(Ctx().CreateRocket(nullptr));
        EXPECT_NE(rocket->GetBody(), nullptr);
        return rocket;
    }
    static Vec3 Velocity(CQuorvRocket* rocket)
    {
        Vec3 linear, angular;
        rocket->GetVelocity(&linear, &angular);
        return linear;
    }
    static void SetSpeed(CQuorvRocket* rocket, const Vec3& v)
    {
        const Vec3 none;
        rocket->GetBody()->SetVelocity(&v, &none);
    }
};

// The updater counts are compared with those taken before the rocket was made, so the check does
// not depend on what else is registered. Ending the flight twice, by OnImpact and then by
// SetEnabled(0), must take each updater off just once, and the ended rocket must still be
// destroyable.
TEST_F(QuorvRocketTest, InitPlacesTheBodyHalfALengthAheadAndRegistersBothUpdatersUntilItEnds)
{
    const int32_t pre = Ctx().GetPreStepUpdaterCount(), post = Ctx().GetPostStepUpdaterCount();
    CQuorvRocket* rocket = Rocket();
    EXPECT_EQ(rocket->GetPhysType(), PHT_ROCKET);
    EXPECT_EQ(rocket->IsPhysicsEnabled(), 1);
    EXPECT_EQ(Ctx().GetPreStepUpdaterCount(), pre + 1);
    EXPECT_EQ(Ctx().GetPostStepUpdaterCount(), post + 1);
    EXPECT_EQ(rocket->GetBody()->GetWorldTM().GetTranslation().z, 6.0f);
    Matrix44 at = Placement(1, 1, Vec3(1, 2, 3));  // nose along -x
    rocket->SetTM(&at);
    const Vec3 body = rocket->GetBody()->GetWorldTM().GetTranslation();
    // Elements 2 and 10 are the x and z parts of the z axis, the nose. With the nose along -x they
    // are -1 and 0, which puts the body at x = 1 - 6 = -5 and leaves z at 3.
    EXPECT_FLOAT_EQ(body.x, 1.0f + 6.0f * at.m[2]);
    EXPECT_FLOAT_EQ(body.z, 3.0f + 6.0f * at.m[10]);
    rocket->OnImpact();
    rocket->SetEnabled(0);
    EXPECT_EQ(rocket->IsPhysicsEnabled(), 0);
    EXPECT_EQ(Ctx().GetPreStepUpdaterCount(), pre);
    EXPECT_EQ(Ctx().GetPostStepUpdaterCount(), post);
    EXPECT_EQ(Ctx().DestroyPhysObj(rocket), 1);
}

// Two type numbers, 4 and 10, both give a helicopter. The RTTI name is that of the base class for
// both kinds, so GetPhysType is what tells them apart.
TEST_F(QuorvRocketTest, TheContextMakesBareHelicoptersAndRocketsByType)
{
    // Only the first element spells out std::pair: the list's element type is deduced from it, and
    // the braced pairs after it are converted to that type.
    for (auto [type, phys_type] : {std::pair{4, PHT_HELICOPTER}, {10, PHT_HELICOPTER}, {11, PHT_ROCKET}}) {
        CPhysObjBase* object = Ctx().CreatePhysObj(type, 1);
        ASSERT_NE(object, nullptr) << type;
        EXPECT_EQ(object->GetPhysType(), phys_type);
        EXPECT_EQ(object->IsPhysicsEnabled(), 0) << "no body before it is attached or made ready";
        EXPECT_STREQ(object->GetRTTI()->GetName(), "CPhysObjBase");
        EXPECT_EQ(Ctx().DestroyPhysObj(object), 1);
    }
    EXPECT_EQ(Ctx().GetBodyCount(), 0);
}

// A rocket without a body is still a valid object: creation hands it back, disabled and with no
// pre-step updater registered, and a second Init that fails the same way answers 1 again. Callers
// therefore have to look at IsPhysicsEnabled or GetBody, not at Init's result.
TEST_F(QuorvRocketTest, InitAnswersOneEvenWhenNoBodyCanBeMade)
{
    class CNoBodyCtx : public CQuorvSimCtx {
    public:
        using CQuorvSimCtx::CQuorvSimCtx;
        CPhysObjBase* CreatePhysObj(int type, int flags) override
        {
            // Only the rigid type is refused. The rocket itself goes through to the base class, so
            // the failure comes when the rocket asks for its body.
            return type == PHT_RIGID ? nullptr : CQuorvSimCtx::CreatePhysObj(type, flags);
        }
    };
    CNoBodyCtx ctx(nullptr, m_engine.get());
    // Declared after the context, so it is destroyed before the context it was made by.
    std::unique_ptr<CPhysObjBase> rocket(ctx.CreateRocket(nullptr));
    ASSERT_NE(rocket, nullptr);
    EXPECT_EQ(rocket->IsPhysicsEnabled(), 0);
    EXPECT_EQ(ctx.GetPreStepUpdaterCount(), 0);
    EXPECT_EQ(static_cast<CQuorvRocket*>(rocket.get())->Init(nullptr), 1);
    TakeLines();
}

// Every case starts from a fresh rocket whose body is at z = 6, so goals are meant relative to
// that point: (1000, 0, 6) is exactly to the side, a quarter turn away, and (10, 0, 1006) is 10
// across and 1000 ahead, about 0.01 rad.
TEST_F(QuorvRocketTest, TheFlightStepTurnsTowardTheGoalWithinTheTurnRateAndSetsTheSpeed)
{
    struct t_case {
        const char* what;
        Vec3 velocity;
        Vec3 goal;
        float speed;       // expected after the step
        float turn;        // expected angle between the old and the new nose
    };
    // One step adds 500 / 60 = 8.33 to the speed, so 100 becomes 108.33. The turn limit for the
    // same step is 2pi / 60 = 0.105 rad, or 6 degrees, which cuts the sideways case short and
    // leaves the slight one whole.
    const float gain = 500.0f * kDt;
    const t_case cases[] = {
        {"goal straight behind: no turn, accelerating", Vec3(0, 0, 100), Vec3(0, 0, -1000), 100 + gain, 0.0f},
        {"at rest: the body's z at 0.01", Vec3(0, 0, 0), Vec3(0, 0, 1000), 0.01f + gain, 0.0f},
        {"a goal to the side: at most 2pi/60", Vec3(0, 0, 100), Vec3(1000, 0, 6), 100 + gain, 6.28318548f * kDt},
        {"a slight turn: the whole angle", Vec3(0, 0, 100), Vec3(10, 0, 1006), 100 + gain, std::atan2(10.0f, 1000.0f)},
        {"at the top speed: kept", Vec3(0, 0, 1000), Vec3(0, 0, 5000), 1000.0f, 0.0f},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.what);
        CQuorvRocket* rocket = Rocket();
        SetSpeed(rocket, c.velocity);
        rocket->SetTarget(nullptr, c.goal);
        const Vec3 before = rocket->GetBody()->GetWorldTM().GetTranslation();
        rocket->Step(kDt);
        const Matrix44& tm = rocket->GetBody()->GetWorldTM();
        const Vec3 nose = tm.GetAxisZ();
        // Rounding can leave nose.z a little above 1, where acos would give NaN. Close to 1 the
        // angle also magnifies any error in the cosine, hence a wider tolerance than for the
        // direction below.
        EXPECT_NEAR(std::acos(std::fmin(nose.z, 1.0f)), c.turn, 2e-4f);
        EXPECT_NEAR(Vec3Length(Velocity(rocket)), c.speed, 1e-3f);
        EXPECT_NEAR(Vec3Dot(Vec3GetNormalized(Velocity(rocket)), nose), 1.0f, 1e-5f) << "flies along its nose";
        if (c.turn > 0.0f) {
            EXPECT_GT(nose.x, 0.0f) << "turned toward the goal";
            // The displacement comes from the turn alone. Step sets the velocity but does not
            // travel by it, which is why the straight cases below expect z to be exactly what it
            // was.
            const Vec3 moved = Vec3Sub(tm.GetTranslation(), before);
            EXPECT_NEAR(Vec3Length(Vec3Sub(moved, Vec3Scale(nose, 6.0f))), 0.0f, 1e-4f)
                << "a turning step adds half a length along the new nose";
        } else {
            EXPECT_EQ(tm.GetTranslation().z, before.z) << "no turn, no move";
        }
        Vec3 lo, hi;
        rocket->GetBody()->GetLocalAABB(&lo, &hi);
        // The box reaches the half length plus the way flown in one step at the new speed: 108.33
        // / 60 + 6 = 7.81, and 1000 / 60 + 6 = 22.67 at top speed. A fast rocket thus meets a thin
        // body within the step instead of passing over it.
        EXPECT_NEAR(hi.z, c.speed * kDt + 6.0f, 1e-4f) << "the box is swept over one step";
        EXPECT_NEAR(hi.x, 1.0f, 1e-6f);
        Ctx().DestroyPhysObj(rocket);
    }
}

// The first goal is 0.0005 ahead of the body, near enough to count as reached, and the body is
// gone at once. In the second half one step would give a speed of 1e9 / 60, about 1.7e7; such a
// velocity is not passed to the body, which stays at rest.
TEST_F(QuorvRocketTest, ReachingTheGoalEndsTheFlightAndAnInsaneSpeedSendsNone)
{
    CQuorvRocket* rocket = Rocket();
    rocket->SetTarget(nullptr, Vec3(0, 0, 6.0005f));
    rocket->Step(kDt);
    EXPECT_EQ(rocket->HasImpacted(), 1);
    EXPECT_EQ(rocket->GetBody(), nullptr);
    Ctx().DestroyPhysObj(rocket);

    rocket = Rocket();
    rocket->m_max_speed = 1e9f;
    rocket->m_acceleration = 1e9f;
    rocket->SetTarget(nullptr, Vec3(0, 0, 1000));
    rocket->Step(kDt);
    EXPECT_EQ(Vec3LengthSq(Velocity(rocket)), 0.0f);
    Ctx().DestroyPhysObj(rocket);
}

// With a target the stored point is an offset from it: (0, 5, 0) on a model at x = 100 gives a
// goal at x = 100. Once the model is destroyed the same numbers are read as world coordinates, so
// the goal falls back to (0, 5, 0).
TEST_F(QuorvRocketTest, TheGoalRidesOnTheTargetWhileItLivesThenTheStoredPointIsAWorldPoint)
{
    CQuorvRocket* rocket = Rocket();
    EXPECT_EQ(rocket->GoalPoint().x, 0.0f) << "the goal starts at zero";
    m_models.push_back(MakeTestAnimModel(&m_anim_engine, &m_scene, TestSkeletonBlock(), "target.mdl"));
    m_models.back()->SetLocalTM(Placement(1, 0, Vec3(100, 0, 0)), 0);
    rocket->SetTarget(m_models.back().get(), Vec3(0, 5, 0));
    EXPECT_EQ(rocket->GoalPoint().x, 100.0f);
    CSceneObject* target = nullptr;
    Vec3 point;
    rocket->GetTarget(&target, &point);
    EXPECT_EQ(target, m_models.back().get());
    // Destroys the model while the rocket still targets it. GetTarget must then answer null, not
    // the old pointer.
    m_models.pop_back();
    rocket->GetTarget(&target, &point);
    EXPECT_EQ(target, nullptr);
    EXPECT_EQ(rocket->GoalPoint().x, 0.0f);
    EXPECT_EQ(rocket->GoalPoint().y, 5.0f);
    Ctx().DestroyPhysObj(rocket);
}

// CheckImpact is called alone on pairs the test puts in the cache. Clearing the clock before each
// rocket is made lets m_time serve as the rocket's age, which decides the two player cases:
// ignored at 0.1 s, hit at 0.3 s.
TEST_F(QuorvRocketTest, CachedPairsEndTheFlightUnlessMarkedAndTheLifetimeEndsItAnyway)
{
    struct t_case {
        const char* what;
        uint32_t category;
        uint32_t body_flags;  // added
        float age;
        int hit;
    };
    const t_case cases[] = {
        {"a plain body", 0x600, 0, 0.5f, 1},
        {"the player within 0.2 s", 0x620, 0, 0.1f, 0},
        {"the player after 0.2 s", 0x620, 0, 0.3f, 1},
        {"the navigation walls", 0x602, 0, 0.5f, 0},
        {"the player walls", 0x604, 0, 0.5f, 0},
        {"a body of group 3", 0x600, 0x40, 0.5f, 0},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.what);
        Ctx().m_time = 0.0f;
        CQuorvRocket* rocket = Rocket();
        CQuorvRBody* other = DrivenBox(Vec3(0, 0, 6));
        other->categoryFlags = c.category;
        Ctx().SetBodyFlags(other, Ctx().GetBodyFlags(other) | c.body_flags);
        CollideWithAll(rocket->GetBody());
        // Without this a case expecting no hit would also pass when no pair had been cached at
        // all. The box sits on the body's own place, so the two overlap.
        ASSERT_GE(Ctx().GetColCache()->FirstPair(rocket->GetBody()), 0);
        Ctx().m_time = c.age;
        rocket->CheckImpact(kDt, 0);
        EXPECT_EQ(rocket->HasImpacted(), c.hit);
        EXPECT_EQ(rocket->IsPhysicsEnabled(), 1 - c.hit);
        Ctx().DestroyPhysObj(rocket);
        Ctx().DestroyPhysObj(other);
    }
    Ctx().m_time = 0.0f;
    CQuorvRocket* rocket = Rocket();
    // Nothing touches this rocket, as the boxes of the cases above are destroyed, so age alone can
    // end it. The limit is strict: exactly 5 s still flies.
    Ctx().m_time = 5.0f;
    rocket->CheckImpact(kDt, 1);
    EXPECT_EQ(rocket->HasImpacted(), 0) << "five seconds are still within the lifetime";
    Ctx().m_time = 5.01f;
    rocket->CheckImpact(kDt, 1);
    EXPECT_EQ(rocket->HasImpacted(), 1);
    EXPECT_EQ(rocket->IsPhysicsEnabled(), 0);
    Ctx().DestroyPhysObj(rocket);
}

// Box sizes are half extents, so the wall spans z = 58 to 62. The goal at z = 1000 lies far behind
// it, so the wall has to stop the rocket.
TEST_F(QuorvRocketTest, ARocketFiredAtAStaticBoxEndsOnItWithTheImpactFlagSet)
{
    CQuorvRBody* wall = StaticBox(Vec3(30, 30, 2), Vec3(0, 20, 60));
    ASSERT_EQ(Ctx().Prepare(), 1);
    CQuorvRocket* rocket = Rocket();
    Matrix44 at = Placement(1, 0, Vec3(0, 20, -40));
    rocket->SetTM(&at);
    rocket->SetTarget(nullptr, Vec3(0, 20, 1000));
    int frames = 0;
    // At most 120 frames, or 2 s, well inside the lifetime of 5 s, so a flight that ends here did
    // not end by age.
    for (; frames < 120 && !rocket->HasImpacted(); ++frames) {
        int stepped = 0;
        ASSERT_EQ(Ctx().Step(kDt, &stepped), 1);
    }
    EXPECT_EQ(rocket->HasImpacted(), 1);
    EXPECT_LT(frames, 120);
    EXPECT_EQ(rocket->IsPhysicsEnabled(), 0);
    Matrix44 tm;
    // Element 11 is the z of the position, which the rocket still answers after its body is gone.
    rocket->GetTM(&tm);
    EXPECT_GT(tm.m[11], 0.0f) << "it flew toward the wall";
    EXPECT_LT(tm.m[11], 58.0f) << "and ended at it, not beyond";
    // Under the sanitizer this also shows that the body the rocket destroys in its post-step
    // leaves the step's moving list, which the sub-step walks once more at its end.
    Ctx().DestroyPhysObj(rocket);
    (void)wall;
}

// The launcher spans z = -60 to -20 and the body starts inside it at z = -34. Marked as launcher
// it is passed over until the rocket is clear of it, while unmarked it ends the flight like any
// other body.
TEST_F(QuorvRocketTest, ARocketLaunchedInsideItsLaunchersBodyLeavesItAndEndsOnTheWallBeyond)
{
    // A launcher's box round the launch point (a helicopter's cabin), the wall 100 ahead.
    CQuorvRBody* launcher = StaticBox(Vec3(10, 10, 20), Vec3(0, 20, -40));
    CQuorvRBody* wall = StaticBox(Vec3(30, 30, 2), Vec3(0, 20, 60));
    ASSERT_EQ(Ctx().Prepare(), 1);
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "the launcher marked" : "no launcher");
        // Both rounds start from the same clock and share the static boxes, so only the launcher
        // mark differs between them.
        Ctx().m_time = 0.0f;
        CQuorvRocket* rocket = Rocket();
        Matrix44 at = Placement(1, 0, Vec3(0, 20, -40));
        rocket->SetTM(&at);
        rocket->SetTarget(nullptr, Vec3(0, 20, 1000));
        if (marked)
            rocket->SetLauncher(launcher);
        int frames = 0;
        for (; frames < 120 && !rocket->HasImpacted(); ++frames) {
            int stepped = 0;
            ASSERT_EQ(Ctx().Step(kDt, &stepped), 1);
        }
        EXPECT_EQ(rocket->HasImpacted(), 1);
        Matrix44 tm;
        rocket->GetTM(&tm);
        if (marked) {
            EXPECT_GT(tm.m[11], 40.0f) << "it ended at the wall";
            EXPECT_EQ(rocket->GetLauncher(), nullptr) << "clear of the launcher, it forgot it";
        } else {
            // The launcher's front is at -20, so this bound leaves 5 of slack and is still far
            // from the wall's face at 58.
            EXPECT_LT(tm.m[11], -15.0f) << "it ended inside the launcher";
        }
        Ctx().DestroyPhysObj(rocket);
    }
    (void)wall;
}

} // namespace
} // namespace quorv_test
