// The turning joint on the small gun model and the active object's paced
// sensation and damage: angle steps and limits, the look angles, binding
// failures, a target that goes away, the bone under the joint's control only
// while it is not idle, and the active object's schedule.
#include "active_object_fixture.h"

#include "anim/bone_access.h"
#include "foundation/math/matrix_utils.h"
#include "foundation/random/mt_random.h"
#include "foundation/rtti/link_lists.h"
#include "gameplay/active/custom_active_object.h"
#include "gameplay/active/custom_security_camera.h"
#include "gameplay/active/custom_sentry_gun.h"
#include "gameplay/active/turning_joint_ctrl.h"

#include <cmath>
#include <cstring>

namespace gameplay_test {
namespace {

// The point 10 units from the dummy bone (1 unit above a gun at the origin) at the look angles.
Vec3 JointTargetAt(float pitch, float yaw)
{
    // Zero angles give (0, 1, 10), straight ahead on +z. A positive yaw swings the point toward -x
    // and a positive pitch lifts it: yaw 1 with pitch 0 gives about (-8.41, 1, 5.40). The tests
    // that expect a given yaw back rely on this sign.
    return Vec3(-10.0f * std::sin(yaw) * std::cos(pitch), 1.0f + 10.0f * std::sin(pitch),
                10.0f * std::cos(yaw) * std::cos(pitch));
}

// Takes the largest difference of a single element rather than a sum, so a limit such as 1e-6
// holds for the rotation and the translation elements alike.
float JointMatrixGap(const Matrix44& a, const Matrix44& b)
{
    float most = 0.0f;
    for (int i = 0; i < 16; ++i)
        most = std::fmax(most, std::fabs(a.m[i] - b.m[i]));
    return most;
}

using TurningJointTest = ActiveObjectTest;

TEST(JointAngleTest, StepsAtTheSpeedAndStopsOnTheTargetFromEitherSide)
{
    // steps[i] is the angle after call i and arrived[i] is what that call returned. At pi radians
    // a second and 0.1 s a call moves at most 0.31416: from 0 to 1 that is three full steps to
    // 0.94248, then the remaining 0.05752 is cut short so the angle lands on the target instead of
    // passing it. The second row does the same downwards, and the third is there from its first
    // call.
    struct Case {
        float from, target;
        float steps[4];
        bool arrived[4];
    } cases[] = {
        {0.0f, 1.0f, {0.31415927f, 0.62831855f, 0.94247782f, 1.0f}, {false, false, false, true}},
        {0.5f, -0.5f, {0.18584073f, -0.12831855f, -0.44247782f, -0.5f}, {false, false, false, true}},
        {0.2f, 0.2f, {0.2f, 0.2f, 0.2f, 0.2f}, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        // The angle is carried from call to call, so the rows check the whole walk and not four
        // separate steps.
        float angle = c.from;
        for (int i = 0; i < 4; ++i) {
            // This call also moves the angle, so it has to come before the check of the value
            // below.
            EXPECT_EQ(MoveAngle(c.target, angle, CTurningJointCtrl::kPi, 0.1f), c.arrived[i]) << c.from << " step " << i;
            EXPECT_NEAR(angle, c.steps[i], 1e-6f) << c.from << " step " << i;
        }
    }
    float still = 0.0f;
    EXPECT_FALSE(MoveAngle(1.0f, still, 0.0f, 0.1f));  // no speed: never there
    EXPECT_EQ(still, 0.0f);
}

// A round trip: the angles found for a direction are turned back into a matrix, whose z axis must
// be that direction. Comparing directions and not angles leaves either sign of a half turn
// acceptable for (0, 0, -1).
TEST(JointAngleTest, TheLookAnglesPutTheDirectionOnTheZAxisOfTheirMatrix)
{
    const Vec3 directions[] = {Vec3(0, 0, 1),   Vec3(1, 0, 0),    Vec3(-1, 0, 0),  Vec3(0, 0, -1),
                               Vec3(1, 1, 1),   Vec3(-2, -1, 0.5f), Vec3(0.3f, -3, -1), Vec3(0, 0.2f, -1)};
    // Taken by value, because the normalising works in place and the table is const.
    for (Vec3 d : directions) {
        Vec3Normalize(d);
        float pitch = 0.0f, yaw = 0.0f;
        JointLookAngles(d, &pitch, &yaw);
        Matrix44 m;
        MatrixFromEuler(m, pitch, yaw, 0.0f);
        const Vec3 z = m.GetAxisZ();
        EXPECT_NEAR(z.x, d.x, 1e-5f) << d.x << " " << d.y << " " << d.z;
        EXPECT_NEAR(z.y, d.y, 1e-5f) << d.x << " " << d.y << " " << d.z;
        EXPECT_NEAR(z.z, d.z, 1e-5f) << d.x << " " << d.y << " " << d.z;
    }
    // Straight above or below: the yaw stays, the pitch is a right angle.
    float pitch = 0.0f, yaw = 0.7f;
    // The direction is 0.0005 off the vertical and still counts as vertical: plain trigonometry
    // would give a pitch about 0.0005 short of the right angle and a yaw of 0. The yaw is
    // therefore an input as well as an output, and callers must pass the current one in.
    JointLookAngles(Vec3(0.0f, 1.0f, 0.0005f), &pitch, &yaw);
    EXPECT_FLOAT_EQ(yaw, 0.7f);
    EXPECT_FLOAT_EQ(pitch, CTurningJointCtrl::kPi / 2);
    JointLookAngles(Vec3(0.0f, -1.0f, 0.0f), &pitch, &yaw);
    EXPECT_FLOAT_EQ(yaw, 0.7f);
    EXPECT_FLOAT_EQ(pitch, -CTurningJointCtrl::kPi / 2);
}

TEST_F(TurningJointTest, AJointReachesATargetOneRadianAwayInFourStepsAndStopsAtItsYawLimit)
{
    CSoldierModel* gun = GunModel("gun");
    CTurningJointCtrl joint;
    ASSERT_TRUE(joint.Init(gun, "tripod_kloub", "tripod_kloub_dummy"));
    EXPECT_TRUE(joint.HasReferenceBone());
    joint.SetTargetPoint(JointTargetAt(0.0f, 1.0f));
    const float yaws[] = {0.31415927f, 0.62831855f, 0.94247782f, 1.0f};
    // The joint's own speed gives the same 0.31416 per 0.1 s as in the MoveAngle table, so it
    // arrives in the fourth update and must not report the target earlier.
    for (int i = 0; i < 4; ++i) {
        joint.Update(0.0f, 0.1f);
        EXPECT_NEAR(joint.GetYaw(), yaws[i], 1e-5f) << i;
        EXPECT_NEAR(joint.GetPitch(), 0.0f, 1e-5f) << i;
        EXPECT_EQ(joint.IsOnTarget(), i == 3) << i;
    }
    // Behind the yaw limit: the yaw stops there, the pitch arrives, and the free angle reports.
    joint.SetLimits(-0.5f, 0.5f, -CTurningJointCtrl::kPi, CTurningJointCtrl::kPi);
    // The joint still stands at yaw 1.0 from the first half, outside the new range, so it has to
    // come back to 0.5 although the target lies further out at 2.0. The pitch of 0.3 is less than
    // one step, and twenty updates leave ample time for both.
    joint.SetTargetPoint(JointTargetAt(0.3f, 2.0f));
    for (int i = 0; i < 20; ++i)
        joint.Update(0.0f, 0.1f);
    EXPECT_FLOAT_EQ(joint.GetYaw(), 0.5f);
    EXPECT_NEAR(joint.GetPitch(), 0.3f, 1e-5f);
}

TEST_F(TurningJointTest, TheBoneTurnsUntilTheJointIsBackAtRestThenFollowsTheAnimationAlone)
{
    // The gun stands at x = 5 and the crate 10 units from its dummy bone at yaw 0.4, so the aim
    // takes two updates (0.314, then 0.4) and the third holds it.
    CSoldierModel* gun = GunModel("gun", Vec3(5.0f, 0.0f, 0.0f));
    CHelperObject* crate = Make<CHelperObject>("crate");
    crate->SetPosition(Vec3(5.0f - 10.0f * std::sin(0.4f), 1.0f, 10.0f * std::cos(0.4f)));
    CTurningJointCtrl joint;
    ASSERT_TRUE(joint.Init(gun, "tripod_kloub", "tripod_kloub_dummy"));
    CBoneInterface muzzle(gun->GetAnimObject());
    ASSERT_EQ(muzzle.Bind("muzzle_1"), 1);
    // Copied before a target is set, while the idle joint leaves the bone to the animation. The
    // later comparisons measure against this pose.
    const Matrix44 rest = muzzle.GetMatrix();
    joint.SetTargetObject(crate);
    for (int i = 0; i < 3; ++i)
        joint.Update(0.0f, 0.1f);
    EXPECT_TRUE(joint.IsOnTarget());
    // The muzzle now points at the crate's box centre.
    Matrix44 world;
    ASSERT_EQ(muzzle.GetBoneMatrix(gun->GetWorldTM(), &world), 1);
    Vec3 minimum, maximum;
    crate->GetCurrentWorldBox(&minimum, &maximum);
    // The direction is taken from the muzzle itself, in world space, so it checks the posed bone
    // and not just the joint's angles. The limit of 0.99 allows about 8 degrees.
    Vec3 to_crate = Vec3Sub(Vec3Scale(Vec3Add(minimum, maximum), 0.5f), world.GetTranslation());
    Vec3Normalize(to_crate);
    EXPECT_GT(Vec3Dot(world.GetAxisZ(), to_crate), 0.99f);
    // The crate goes: the joint heads home and keeps the bone until both angles are 0.
    scene_test::SceneObjectTest::Destroy(crate);
    // The update that finds the target gone changes the state without a step: after two updates
    // the yaw has come back by one step, from 0.4 to 0.0858. The third covers the rest and lets
    // the bone go.
    joint.Update(0.0f, 0.1f);
    EXPECT_EQ(joint.GetState(), CTurningJointCtrl::JS_RETURNING);
    joint.Update(0.0f, 0.1f);
    EXPECT_NEAR(joint.GetYaw(), 0.4f - 0.31415927f, 1e-5f);
    // On the way home the joint must still drive the bone; released early, it would jump to the
    // animation's pose.
    EXPECT_GT(JointMatrixGap(muzzle.GetMatrix(), rest), 0.01f);
    joint.Update(0.0f, 0.1f);
    EXPECT_EQ(joint.GetState(), CTurningJointCtrl::JS_IDLE);
    EXPECT_LT(JointMatrixGap(muzzle.GetMatrix(), rest), 1e-6f);
    // ReturnToRest from a turned joint: driven on the way, idle at 0.
    joint.SetTargetPoint(JointTargetAt(-0.2f, 0.0f));
    // The point is measured from a gun at the origin, while this one stands at x = 5, so the joint
    // has to turn in both angles: about 0.47 in yaw, of which this update covers 0.314, and about
    // -0.18 in pitch, which it reaches.
    joint.Update(0.0f, 0.1f);
    joint.ReturnToRest();
    // Half the time gives half the step, 0.157, so the yaw is halfway home here and the joint
    // still returning. The second half brings it to 0 and to idle.
    joint.Update(0.0f, 0.05f);
    EXPECT_EQ(joint.GetState(), CTurningJointCtrl::JS_RETURNING);
    EXPECT_GT(JointMatrixGap(muzzle.GetMatrix(), rest), 0.01f);
    joint.Update(0.0f, 0.05f);
    EXPECT_EQ(joint.GetState(), CTurningJointCtrl::JS_IDLE);
    EXPECT_LT(JointMatrixGap(muzzle.GetMatrix(), rest), 1e-6f);
}

TEST_F(TurningJointTest, AMissingJointBoneFailsInitAndAMissingReferenceBoneIsLoggedAndTolerated)
{
    CSoldierModel* gun = GunModel("gun");
    CHelperObject* helper = Make<CHelperObject>("helper");
    CTurningJointCtrl joint;
    EXPECT_FALSE(joint.Init(helper, "tripod_kloub", "tripod_kloub_dummy"));  // no animated model
    EXPECT_FALSE(joint.Init(gun, "no_such_joint", "tripod_kloub_dummy"));
    // Drops what the failed attempts logged, so the message looked for below can only come from
    // the next Init. That Init uses the same joint, which shows that a failed one leaves it fit
    // for another try.
    Lines();
    EXPECT_TRUE(joint.Init(gun, "tripod_kloub", "no_such_dummy"));
    EXPECT_NE(Lines().find("Sentry gun \"gun\" cannot bound bone \"no_such_dummy\""), std::string::npos);
    EXPECT_FALSE(joint.HasReferenceBone());
    // The model's own frame is the reference: a gun turned a quarter about y sees a point on its
    // own z axis straight ahead.
    Matrix44 turned = MatrixRotationY(CTurningJointCtrl::kPi / 2);
    gun->SetLocalTM(turned, 1);
    // In the gun's own frame this point is (0, 0, 10), so the yaw is 0. Measured in world axes it
    // would be a quarter turn, five steps of 0.314, and one update could not reach it.
    joint.SetTargetPoint(turned.TransformPoint(Vec3(0.0f, 0.0f, 10.0f)));
    joint.Update(0.0f, 0.1f);
    EXPECT_TRUE(joint.IsOnTarget());
    EXPECT_NEAR(joint.GetYaw(), 0.0f, 1e-5f);
}

// ---- the active object ----

CGameObjectEvent ActiveDamageFrom(CGameObject* author, float amount)
{
    // Builds the event as a sender would: the author travels as the slot and serial of its handle,
    // not as a pointer.
    CGameObjectEvent event;
    event.type = OE_DAMAGE;
    event.sender_slot = author->GetHandle().GetSlot();
    event.sender_serial = author->GetHandle().GetSerial();
    t_damage_payload payload;
    payload.amount = amount;
    payload.unconditional = 1;
    // The payload travels as raw bytes, so its type must stay trivially copyable and fit in the
    // event's buffer.
    std::memcpy(event.payload, &payload, sizeof(payload));
    return event;
}

// The handler counts in a script global and Hits() reads it back, so a changed count proves that
// the script itself ran.
constexpr const char* kActiveScript = R"(variables G { int activated_flag = 1; int hits = 0; }
C_OnTakeDamage(handle author) { global.hits = global.hits + 1; }
Hits() { return global.hits; }
)";

TEST_F(TurningJointTest, AnActiveObjectSensesEveryEightyToHundredTwentyMillisecondsOnlyWhileActivated)
{
    // A fixed seed makes the random waits the same on every run.
    g_random.Seed(169);
    auto* active = Active<CCustomActiveObject>("box", kActiveScript);
    int model_updates = 0;
    // Stands in for the model's update and counts its calls; the comma expression returns 1 after
    // counting.
    active->SetUpdateFilter([&](float) { return ++model_updates, 1; });
    EXPECT_EQ(active->GetNextSensationTime(), -1.0f);
    float last = -1.0f;
    int sensed = 0;
    // The time is computed from the frame number rather than summed, so rounding does not build up
    // over the 201 frames.
    for (int frame = 0; frame <= 200; ++frame) {
        const float now = frame * 0.01f;
        active->OnUpdate(now, 0.01f);
        // A changed time is the sign that this frame sensed. The first one has no predecessor,
        // hence the check of last before the gap is measured.
        if (active->GetLastSensationTime() != last) {
            EXPECT_FLOAT_EQ(active->GetLastSensationTime(), now);
            if (last >= 0.0f) {
                EXPECT_GE(now - last, 0.08f - 1e-4f) << now;
            }
            const float wait = active->GetNextSensationTime() - now;
            EXPECT_GE(wait, 0.08f);
            EXPECT_LE(wait, 0.12f);
            last = now;
            ++sensed;
        }
    }
    // Two seconds hold at least 16 whole waits of 0.12 s and at most 25 of 0.08 s; with the
    // sensation at the start that makes 17 to 26.
    EXPECT_GE(sensed, 17);
    EXPECT_LE(sensed, 26);
    EXPECT_EQ(model_updates, 201);
    active->Part().SetActivated(false);
    // Time 5.0 is well past any scheduled sensation, so the cleared activation alone holds it
    // back. The model is still updated, which makes the count 202.
    active->OnUpdate(5.0f, 0.01f);
    EXPECT_FLOAT_EQ(active->GetLastSensationTime(), last);
    EXPECT_EQ(model_updates, 202);
    EXPECT_EQ(active->GetCustomObject(), nullptr);  // a plain active object answers no part
    EXPECT_EQ(active->GameRTTI(), 100001);
}

TEST_F(TurningJointTest, DamageReachesTheScriptOnlyUndestroyedWithTheDamageSenseAndIsConsumedAlways)
{
    auto* active = Active<CCustomActiveObject>("box", kActiveScript);
    CGameObject* shooter = MakeObject<CGameObject>("shooter", "");
    const CGameObjectEvent damage = ActiveDamageFrom(shooter, 10.0f);
    // The hits add up over the rows: 0, 1, 1, 2, 2. The count rises where the mask contains 4 and
    // the object is not destroyed; 15 contains it and 3 does not. OnEvent returns 1 in all five
    // rows, whether the script heard of the damage or not.
    struct Case {
        uint32_t destroyed;
        uint32_t mask;
        int hits;
    } cases[] = {{0, 0, 0}, {0, 4, 1}, {1, 4, 1}, {0, 15, 2}, {0, 3, 2}};
    for (const Case& c : cases) {
        active->is_destroyed = c.destroyed;
        active->Part().sensation_mask = int32_t(c.mask);
        EXPECT_EQ(active->OnEvent(damage), 1);
        EXPECT_EQ(gameobjects_test::CallScript(active, "Hits").value.i, c.hits) << c.destroyed << " " << c.mask;
    }
}

TEST_F(TurningJointTest, TheGameMakesEachActiveClassByItsFactoryName)
{
    // Has to run before the loop, which asks the game for the classes by their factory names.
    GetGamesLinkList().Walk(m_game.get());
    CSoldierModel* gun = GunModel("gun");
    CHelperObject* helper = Make<CHelperObject>("helper");
    const struct {
        const char* factory;
        int class_id;
        const char* descriptor;
        bool answers_part;
    } kClasses[] = {
        {"co_active_object", 100001, "CCustomActiveObject", false},
        {"co_sentry_gun", 100008, "CCustomSentryGun", true},
        {"co_security_camera", 100003, "CCustomSecurityCamera", true},
    };
    for (const auto& c : kClasses) {
        CGameSimObjectIface* made = m_game->CreateObjectByClass(c.factory, gun);
        ASSERT_NE(made, nullptr) << c.factory;
        // The test owns what the factory made. Taking it over before the next assertion frees it
        // even when that one leaves the test early.
        std::unique_ptr<CBaseObject> owner(made->GetObject());
        auto* object = dynamic_cast<CCustomActiveObject*>(made->GetObject());
        ASSERT_NE(object, nullptr) << c.factory;
        EXPECT_STREQ(object->GetClassId(), c.factory);
        EXPECT_EQ(object->GameRTTI(), c.class_id) << c.factory;
        EXPECT_EQ(object->GetEditorCategory(), "\\Custom active object") << c.factory;
        EXPECT_STREQ(object->GetRTTI()->GetName(), c.descriptor) << c.factory;
        EXPECT_EQ(object->GetCustomObject() != nullptr, c.answers_part) << c.factory;
        EXPECT_EQ(object->IsCompatible(gun), 1) << c.factory;
        // The plain active object accepts a helper without an animated model; the two classes that
        // answer a part refuse it.
        EXPECT_EQ(object->IsCompatible(helper), c.answers_part ? 0 : 1) << c.factory;
    }
}

}  // namespace
}  // namespace gameplay_test
