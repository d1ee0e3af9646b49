// The security camera on the small gun model: observing a dummy for ever or
// along a chain of reference targets, the end of a chain, the turning range,
// death that keeps the head and the camera's registration, and the script
// functions' failures.
#include "active_object_fixture.h"

#include "gameplay/active/custom_security_camera.h"
#include "gameplay/active/turning_joint_ctrl.h"

#include <cmath>
#include <cstring>
#include <string>

namespace gameplay_test {
namespace {

using gameobjects_test::CallScript;

// Observe fixes the timeout at 2, while ObserveFor passes on its own value, so a test can ask for
// endless observing. The deaths counter rises only in C_OnDeathBegin, which lets a test tell one
// death from a repeated one.
constexpr const char* kCameraScript = R"(variables G { int activated_flag = 1; string camera_bone = "tripod_kloub";
  string svar_camera_dummy_bone = "tripod_kloub_dummy"; float camera_rotate_angle = 180.0; int deaths = 0; }
C_OnDeathBegin(string author) { global.deaths = global.deaths + 1; }
Deaths() { return global.deaths; }
Lock(handle target) { return LockTarget(param.target); }
Unlock() { return UnlockTarget(); }
Observe(string name) { return ObserveTarget(param.name, 2); }
ObserveFor(string name, float timeout) { return ObserveTarget(param.name, param.timeout); }
)";

class SecurityCameraTest : public ActiveObjectTest {
protected:
    // The extra text becomes part of the variables block, so it must be written as whole
    // declarations ending in a semicolon.
    CCustomSecurityCamera* Camera(const std::string& extra = "")
    {
        std::string script = kCameraScript;
        // The first closing brace is the one that ends the variables block, so the extra
        // declarations land after the defaults. The ninety degree test declares
        // camera_rotate_angle a second time this way and relies on the later value winning.
        script.insert(script.find('}'), extra);
        return Active<CCustomSecurityCamera>("camera", script);
    }
    // A dummy 20 units from the head (1 unit above the origin) at the yaw (radians).
    CHelperObject* Dummy(const std::string& name, float yaw)
    {
        CHelperObject* dummy = Make<CHelperObject>(name);
        // Yaw 0 points along +Z and a positive yaw turns towards -X: 0.5 rad gives about (-9.59,
        // 1, 17.55). The height equals the head's, so looking at a dummy needs no pitch.
        dummy->SetPosition(Vec3(-20.0f * std::sin(yaw), 1.0f, 20.0f * std::cos(yaw)));
        return dummy;
    }
};

TEST_F(SecurityCameraTest, AChainOfDummiesIsSweptEachForItsTimeoutAndMinusOneLooksForEver)
{
    CCustomSecurityCamera* camera = Camera();
    CHelperObject* a = Dummy("A", 0.0f);
    CHelperObject* b = Dummy("B", 0.5f);
    CHelperObject* c = Dummy("C", -0.5f);
    // The three links close a ring, A to B to C to A, so this chain has no end and the sweep can
    // come back to A.
    a->AddRefTarget(b, "", "");
    b->AddRefTarget(c, "", "");
    c->AddRefTarget(a, "", "");
    ASSERT_EQ(CallScript(camera, "Observe", {CScriptValue::String("A")}).value.i, 1);
    const float start = camera->m_observing_time;
    // A power of two adds up without rounding when the start time is itself a multiple of it. The
    // == tests below depend on that.
    const float step = 1.0f / 64.0f;
    // Each dummy is looked at until the first frame more than 2 s after it was taken.
    const struct {
        // Seconds after start. Each handover shifts the next one by a frame: B is taken at 2 +
        // 1/64, is still held at 4 + 1/64 and gives way to C at 4 + 2/64.
        float at;
        CSceneObject* dummy;
    } expected[] = {{2.0f, a}, {2.0f + step, b}, {4.0f + step, b}, {4.0f + 2 * step, c}, {6.0f + 2 * step, c},
                    {6.0f + 3 * step, a}};
    size_t next = 0;
    // The index moves on only when a time matches exactly, so the loop ends only after every
    // expected moment has been met.
    for (float now = start + step; next < std::size(expected); now += step) {
        camera->OnUpdate(now, step);
        if (now - start == expected[next].at) {
            EXPECT_EQ(camera->GetObservedDummy(), expected[next].dummy) << expected[next].at;
            ++next;
        }
        // By now B has been observed for almost two seconds, enough for the joint to settle on its
        // yaw of 0.5.
        if (now - start == 4.0f) {
            EXPECT_NEAR(camera->GetJoint()->GetYaw(), 0.5f, 1e-4f) << "the head looks at B";
        }
    }
    // For ever: the first dummy stays.
    ASSERT_EQ(CallScript(camera, "ObserveFor", {CScriptValue::String("B"), CScriptValue::Float(-1.0f)}).value.i, 1);
    // A single jump of 100 s would overrun an ordinary timeout and pass on to C, the reference
    // target of B.
    camera->OnUpdate(start + 100.0f, step);
    EXPECT_EQ(camera->GetObservedDummy(), b);
    EXPECT_EQ(camera->m_observing_flag, 1u);
}

TEST_F(SecurityCameraTest, ADummyWithoutReferenceTargetsEndsObservingAndRestsTheHead)
{
    CCustomSecurityCamera* camera = Camera();
    Dummy("lonely", 0.3f);
    ASSERT_TRUE(camera->Observe("lonely", 1.0f));
    const float start = camera->m_observing_time;
    // Four quarter-second updates, the last exactly at the 1 s timeout. The timeout has to be
    // exceeded, not just reached, so the dummy is still observed after them.
    for (float now = start + 0.25f; now <= start + 1.0f; now += 0.25f)
        camera->OnUpdate(now, 0.25f);
    EXPECT_NEAR(camera->GetJoint()->GetYaw(), 0.3f, 1e-4f);
    // At 1.25 s the timeout is over and there is no next dummy. The same update ends observing and
    // steps the joint home, which for 0.3 rad in 0.25 s takes a speed of at least 1.2 rad/s.
    camera->OnUpdate(start + 1.25f, 0.25f);
    EXPECT_EQ(camera->m_observing_flag, 0u);
    EXPECT_EQ(camera->GetJoint()->GetState(), CTurningJointCtrl::JS_IDLE) << "0.3 rad home in one quarter second";
    EXPECT_EQ(camera->GetJoint()->GetYaw(), 0.0f);
}

TEST_F(SecurityCameraTest, ARotateAngleOfNinetyLimitsTheHeadToFortyFiveDegreesEachWay)
{
    CCustomSecurityCamera* camera = Camera("float camera_rotate_angle = 90.0;");
    // 1.4 rad is about 80 degrees, well past the 45 degrees that half of the 90 degree range
    // allows.
    Dummy("far_left", 1.4f);
    CHelperObject* high = Make<CHelperObject>("high");
    // Seen from the head at height 1 this is 20 up and 5 ahead, about 76 degrees of pitch, so the
    // pitch must stop at the limit too. With x at 0 the yaw has to come back to zero.
    high->SetPosition(Vec3(0.0f, 21.0f, 5.0f));
    ASSERT_TRUE(camera->Observe("far_left", -1.0f));
    for (int i = 0; i < 10; ++i)
        camera->OnUpdate(1.0f + 0.1f * float(i), 0.1f);
    EXPECT_FLOAT_EQ(camera->GetJoint()->GetYaw(), 0.7853982f);
    ASSERT_TRUE(camera->Observe("high", -1.0f));
    for (int i = 0; i < 20; ++i)
        camera->OnUpdate(3.0f + 0.1f * float(i), 0.1f);
    EXPECT_FLOAT_EQ(camera->GetJoint()->GetPitch(), 0.7853982f);
    EXPECT_NEAR(camera->GetJoint()->GetYaw(), 0.0f, 1e-5f);
}

TEST_F(SecurityCameraTest, ACameraKilledByDamageKeepsItsHeadAndItsSingleRegistration)
{
    CCustomSecurityCamera* camera = Camera();
    // The script above sets no bone called "lens". The camera logs the failed binding and is still
    // created and registered.
    EXPECT_NE(Lines().find("Camera \"camera\" cannot bound bone \"lens\""), std::string::npos);
    ASSERT_NE(m_ai->FindRegistered("camera"), nullptr);
    CGameObject* shooter = MakeObject<CGameObject>("shooter", "");
    Dummy("A", 0.4f);
    ASSERT_TRUE(camera->Observe("A", -1.0f));
    camera->OnUpdate(1.0f, 0.1f);
    // Taken just before the damage, as the value that the dead head must keep.
    const float yaw = camera->GetJoint()->GetYaw();
    CGameObjectEvent damage;
    damage.type = OE_DAMAGE;
    damage.sender_slot = shooter->GetHandle().GetSlot();
    damage.sender_serial = shooter->GetHandle().GetSerial();
    t_damage_payload payload;
    payload.amount = 150.0f;
    // An event carries its payload as raw bytes, so the typed struct is copied in.
    std::memcpy(damage.payload, &payload, sizeof(payload));
    EXPECT_EQ(camera->OnEvent(damage), 1);
    EXPECT_EQ(CallScript(camera, "Deaths").value.i, 1);
    EXPECT_EQ(camera->m_update_flag, 0u);
    EXPECT_EQ(camera->m_observing_flag, 0u);
    // Updates go on after death to show that they no longer move the joint. It stays in
    // JS_TRACKING instead of going home as it does after UnlockTarget.
    for (int i = 0; i < 5; ++i)
        camera->OnUpdate(1.1f + 0.1f * float(i), 0.1f);
    EXPECT_EQ(camera->GetJoint()->GetYaw(), yaw);
    EXPECT_EQ(camera->GetJoint()->GetState(), CTurningJointCtrl::JS_TRACKING);
    const std::string lines = Lines();
    EXPECT_EQ(lines.find("Registration of registered"), std::string::npos) << lines;
    EXPECT_NE(m_ai->FindRegistered("camera"), nullptr);
    EXPECT_EQ(camera->OnEvent(damage), 1);  // dead: consumed, no second death
    EXPECT_EQ(CallScript(camera, "Deaths").value.i, 1);
}

TEST_F(SecurityCameraTest, LockingNothingAndObservingAnUnknownNameFail)
{
    CCustomSecurityCamera* camera = Camera();
    CHelperObject* a = Dummy("A", 0.2f);
    CGameObject* target = MakeObject<CGameObject>("walker", "", Vec3(5.0f, 1.0f, 20.0f));
    // Reading the log also empties it, so the search below sees only what the failed lock writes.
    Lines();
    EXPECT_EQ(CallScript(camera, "Lock", {CScriptValue::Handle(nullptr)}).value.i, 0);
    EXPECT_NE(Lines().find("LockTarget(): cannot begin lock"), std::string::npos);
    EXPECT_EQ(CallScript(camera, "Observe", {CScriptValue::String("nobody")}).value.i, 0);
    EXPECT_EQ(camera->m_observing_flag, 0u);
    // Lock and observe exclude each other; observing keeps the locked target stored.
    ASSERT_EQ(CallScript(camera, "Lock", {CScriptValue::Handle(target)}).value.i, 1);
    EXPECT_EQ(camera->m_locked_target.Get(), target);
    ASSERT_TRUE(camera->Observe("A", 3.0f));
    EXPECT_EQ(camera->m_locked_target.Get(), target);
    ASSERT_EQ(CallScript(camera, "Lock", {CScriptValue::Handle(target)}).value.i, 1);
    // Locking ends observing at once, although the 3 s asked for have not passed.
    EXPECT_EQ(camera->m_observing_flag, 0u);
    EXPECT_EQ(CallScript(camera, "Unlock").value.i, 1);
    EXPECT_EQ(camera->m_update_flag, 0u);
    EXPECT_EQ(camera->GetJoint()->GetState(), CTurningJointCtrl::JS_RETURNING);
    // Neither the lock nor the unlock clears the dummy: A is still stored although it is no longer
    // observed. Test m_observing_flag, not this pointer, to learn whether the camera observes.
    EXPECT_EQ(camera->GetObservedDummy(), a);
}

}  // namespace
}  // namespace gameplay_test
