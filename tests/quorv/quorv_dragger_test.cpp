// The dragger: its joint's axis modes, its block with the drag state, its build and the mend for a
// missing body, activation and "MoveParams", the speed profile along a short trajectory, the
// type-3 frame, and a crate dragged for real through the physics core.
#include "quorv_actuator_fixture.h"

#include "cinematics/trajectory/trajectory.h"
#include "physics/core/ph_manager.h"
#include "quorv/actuators/actuator2_dragger.h"
#include "support/core/dotted_path.h"
#include "support/script/call_export.h"

#include <cmath>
#include <initializer_list>

namespace quorv_test {
namespace {

// Checks a dragger, an actuator whose joint ties a body to a moving frame, from its build to a
// crate pulled along a track. The fixture supplies tracks, crates and draggers that are not yet
// built. A test sets the members, calls Rebuild to make the joint and take over the speed
// settings, then Activate to register a callback, and drives that callback one sub-step at a time.
// Each drag sub-step moves the position along the trajectory, and from it the frame, the joint's
// world side and the node. The callback disappears when the drag ends, which the loops use as
// their stop signal.
constexpr float kSubStep = 1.0f / 60;

class QuorvDraggerTest : public QuorvActuatorTest {
protected:
    // A built trajectory through the keys (times -1, 0, 1, ...: the curve runs from the second key
    // to the last but one).
    CTrajectory* Track(const char* name, std::initializer_list<Vec3> keys)
    {
        // The keys get the times -1, 0, 1, 2 and so on in list order. For the four keys of the
        // straight track this puts (0, 0, 0) at time 0 and (20, 0, 0) at time 1, with the outer
        // two only shaping the ends.
        auto* track = Make<CTrajectory>(name);
        float time = -1.0f;
        for (const Vec3& key : keys) {
            CTrajectory::t_key_record record;
            record.position = key;
            record.time = time++;
            track->AddKey(record, 1);
        }
        // The track is built here because the tests read its length and points directly, some of
        // them before or without a dragger that drags along it.
        EXPECT_EQ(track->Build(), 1);
        return track;
    }
    // The straight track from (0, 0, 0) to (20, 0, 0).
    CTrajectory* Straight() { return Track("track", {Vec3(-10, 0, 0), Vec3(0, 0, 0), Vec3(20, 0, 0), Vec3(30, 0, 0)}); }
    // A dragger of end 0 bound to the object at its origin, following the named trajectory (null:
    // a fixed frame) with the type.
    CActuator2_Dragger* Dragger(CSceneObject* body, const char* track, int type = 2)
    {
        // The dragger is returned unbuilt, so a test can still change its members before Rebuild
        // reads them.
        auto* dragger = Make<CActuator2_Dragger>("dragger");
        dragger->SetBody(0, body);
        if (body)
            dragger->SetAttachPoint(0, body->GetWorldTM().GetTranslation());
        // This point matters when there is no trajectory: the fixed frame then sits at (3, 4, 5),
        // which the axis mode test reads back.
        dragger->SetAttachPoint(1, Vec3(3, 4, 5));
        // A null track leaves the trajectory member unwritten, while an empty string is written
        // like any other name. The two are separate cases, and both must give a fixed frame.
        if (track) {
            t_value name;
            name.tuple.SetString(0, track);
            EXPECT_TRUE(dragger->WriteCVar(*CDottedPath("m_prop_dragger_trajectory"), name.tuple));
        }
        dragger->m_prop_dragger_type = type;
        return dragger;
    }
    // A crate node with a driven body at the position.
    CQuorvRBody* CrateAt(const Vec3& at, CBodyNode** node = nullptr)
    {
        // The node and its body are separate objects: the dragger is bound to the node, while the
        // physics checks need the body. Hence one is returned and the other handed out through the
        // pointer.
        CBodyNode* made = Node("crate", at);
        if (node)
            *node = made;
        return Crate(made);
    }
    // One sub-step of the drag as the start-of-step list calls it (the middle sub-step of a frame).
    static void Step(CActuator2_Dragger* dragger) { dragger->GetDragCallback()->OnStep(kSubStep, 0); }
};

TEST_F(QuorvDraggerTest, TheTypeChoosesTheJointsAxisModes)
{
    // The modes are bit sets: 0x41 has bits 0 and 6, 0x49 adds bit 3, and 0x9249 has bits 0, 3, 6,
    // 9, 12 and 15. Type 7 stands for a type without modes of its own: it gets 0, yet the build
    // still succeeds and makes a joint.
    const struct {
        int32_t type;
        uint32_t modes;
    } cases[] = {{1, 0x41}, {2, 0x49}, {0, 0x9249}, {3, 0x9249}, {7, 0}};
    for (const auto& c : cases) {
        CBodyNode* node = nullptr;
        CQuorvRBody* body = CrateAt(Vec3(1, 2, 3), &node);
        CActuator2_Dragger* dragger = Dragger(node, nullptr, c.type);
        dragger->m_prop_correction = 0.25f;
        ASSERT_EQ(dragger->Rebuild(0), 1) << c.type;
        EXPECT_EQ(CActuator2_Dragger::AxisModesOfType(c.type), c.modes);
        ASSERT_NE(dragger->GetJoint(), nullptr);
        // The mask keeps the low 18 bits of the joint's mode word, so other bits set there do not
        // disturb the comparison.
        EXPECT_EQ(dragger->GetJoint()->m_mode & 0x3ffffu, c.modes) << c.type;
        PHYSICS::CPhJointParams params;
        dragger->GetJoint()->GetParamBlock(params);
        EXPECT_EQ(params.errred, 0.25f);
        EXPECT_EQ(params.softmix, 0.0f);
        EXPECT_EQ(params.maxcorrvelocity, 2e21f);
        EXPECT_EQ(params.breakforce, 2e21f);
        // All three flags are masked but two expected: the joint has its own error reduction and
        // softness, and the break force flag must stay clear.
        EXPECT_EQ(params.flags & (PHYSICS::PH_JF_OWN_ERRRED | PHYSICS::PH_JF_OWN_SOFTMIX | PHYSICS::PH_JF_BREAKFORCE),
                  PHYSICS::PH_JF_OWN_ERRRED | PHYSICS::PH_JF_OWN_SOFTMIX);
        EXPECT_EQ(dragger->GetJoint()->m_body0, body->physBody);
        EXPECT_EQ(dragger->GetJoint()->m_body1, nullptr) << "held to the world";
        // Without a trajectory the frame is the translation to attach point 1, and the node sits there.
        EXPECT_EQ(dragger->m_drag_frame.GetTranslation().y, 4.0f);
        EXPECT_EQ(dragger->GetWorldTM().GetTranslation().z, 5.0f);
        EXPECT_EQ(dragger->GetDragCallback(), nullptr) << "idle";
    }
    CBodyNode* node = nullptr;
    CrateAt(Vec3(), &node);
    EXPECT_EQ(Dragger(node, "")->Rebuild(0), 1) << "an empty name (as entity data gives it) holds at a fixed frame";
}

TEST_F(QuorvDraggerTest, TheBlockCarriesTheDragStateAndDropsKeyEleven)
{
    // Five different values, so that two keys swapped in writing or reading would show up in the
    // text.
    CActuator2_Dragger* saved = Dragger(nullptr, nullptr);
    saved->m_position = 5.5f;
    saved->m_speed = -2.0f;
    saved->m_target_speed = -10.0f;
    saved->m_acceleration = 1.25f;
    saved->m_drag_frame.SetIdentity();
    saved->m_drag_frame.SetTranslation(Vec3(7, 8, 9));
    const std::string text = Record(*saved);
    EXPECT_NE(text.find("\n6 5.500000 \n7 -2.000000 \n8 -10.000000 \n9 1.250000 \n10 1.000000 0.000000 "),
              std::string::npos)
        << text;
    EXPECT_EQ(text.substr(text.size() - 4), " \n}\n") << "the drag frame's line closes the block";
    // Both formats are read back, but the result is always compared as text, so the binary form
    // must restore the same state to the printed precision.
    for (int binary : {0, 1}) {
        CActuator2_Dragger* loaded = Dragger(nullptr, nullptr);
        ASSERT_EQ(scene_support::ReadObjectRecord(loaded, Record(*saved, binary), binary), 1);
        EXPECT_EQ(Record(*loaded), text) << binary;
    }
    // Key 11 takes one INTEGER and drops it; a wrong token kind after a drag key ends the read.
    const std::string head = Head(*saved);
    const struct {
        const char* keys;
        int ok;
    } cases[] = {{"11 5 6 1.5", 1}, {"11 5.0", 0}, {"6 \"x\"", 0}, {"7 2", 0}, {"10 1.0 2.0", 0}, {"12 6 1.5", 1}};
    // In the first row key 11 must swallow the 5, so that 6 is read as the position's key with the
    // value 1.5. In the last row the unknown key 12 takes no value, so the 6 right after it is
    // again a key. The row "7 2" fails because an integer is not accepted where the speed's float
    // is due.
    for (const auto& c : cases) {
        CActuator2_Dragger* read = Dragger(nullptr, nullptr);
        EXPECT_EQ(scene_support::ReadObjectRecord(read, head + c.keys + "\n}\n", 0), c.ok) << c.keys;
        if (c.ok) {
            EXPECT_EQ(read->m_position, 1.5f) << c.keys;
        }
    }
}

TEST_F(QuorvDraggerTest, ACloneWritesTheSameBlockAndKeepsTheMembers)
{
    CBodyNode* node = nullptr;
    CrateAt(Vec3(1, 2, 3), &node);
    CActuator2_Dragger* dragger = Dragger(node, "track", 3);
    dragger->m_position = 2.5f;
    dragger->m_prop_dragger_velocity = 4.0f;
    dragger->m_prop_drawsize = 7.0f;
    // The clone belongs to the test through this pointer; the cast below only gives a typed view
    // of it.
    std::unique_ptr<CSceneObject> copy(dragger->Clone(m_scene.get()));
    auto* clone = dynamic_cast<CActuator2_Dragger*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(Record(*clone), Record(*dragger));
    EXPECT_STREQ(clone->m_prop_dragger_trajectory, "track");
    EXPECT_NE(clone->m_prop_dragger_trajectory, dragger->m_prop_dragger_trajectory) << "its own text";
    EXPECT_EQ(clone->m_prop_dragger_velocity, 4.0f);
    EXPECT_EQ(clone->m_prop_dragger_type, 3);
    EXPECT_EQ(clone->m_prop_drawsize, 7.0f);
    EXPECT_EQ(clone->GetBody(0), node);
    EXPECT_EQ(clone->CopyFrom(Make<CTestActuator>()), 0) << "another kind";
}

// Covers the ways a build can fail, and what a dragger that failed to build still does when it is
// activated or stepped.
TEST_F(QuorvDraggerTest, ABuildWithoutTrajectoryOrBodyDragsNothing)
{
    Straight();
    CBodyNode* bare = Node("bare", Vec3());
    CBodyNode* fixed = Node("fixed", Vec3());
    fixed->m_phys = m_ctx->CreatePhysObj(PHT_RIGID, 2);  // static: no physics-core body
    CQuorvRBody* body = CrateAt(Vec3());
    CSceneObject* crate = m_scene->ObjectForName("crate");
    EXPECT_EQ(Dragger(crate, "nowhere")->Rebuild(0), 0) << "a trajectory name that is not found";
    EXPECT_EQ(Dragger(crate, "crate")->Rebuild(0), 0) << "an object that is no trajectory";
    for (CSceneObject* owner : {static_cast<CSceneObject*>(nullptr), static_cast<CSceneObject*>(bare),
                                static_cast<CSceneObject*>(fixed)}) {
        // The track is valid in all three rounds, so the failure comes from the body: no node, a
        // node without a body, or a body unknown to the physics core.
        CActuator2_Dragger* dragger = Dragger(owner, "track");
        EXPECT_EQ(dragger->Rebuild(0), 0);
        EXPECT_EQ(dragger->GetJoint(), nullptr);
        ASSERT_NE(dragger->GetTrajectory(), nullptr) << "the trajectory stays";
        // Without a joint, Activate answers 1 and starts nothing.
        EXPECT_EQ(dragger->Activate(), 1);
        EXPECT_EQ(dragger->GetDragCallback(), nullptr);
        // DragStep is called directly because there is no callback here, and the Step helper would
        // go through a null pointer.
        dragger->DragStep(kSubStep);
        EXPECT_EQ(dragger->m_position, 0.0f);
    }
    // Done last, since the cases above need the context. Crate and track are both good here, so
    // the missing context alone makes the build fail.
    m_scene->m_sim_ctx = nullptr;
    EXPECT_EQ(Dragger(crate, "track")->Rebuild(0), 0) << "no context";
    EXPECT_NE(body, nullptr);
}

TEST_F(QuorvDraggerTest, ActivateReversesTheDragAndMoveParamsSetsTheProfile)
{
    Straight();
    CBodyNode* node = nullptr;
    CrateAt(Vec3(), &node);
    CActuator2_Dragger* dragger = Dragger(node, "track");
    // Both members are set before Rebuild, which copies them into the running values. The speed is
    // stored negated, -6 for 6, so that the first Activate, which flips the sign, runs forward.
    dragger->m_prop_dragger_velocity = 6.0f;
    dragger->m_prop_dragger_acceleration = 2.0f;
    ASSERT_EQ(dragger->Rebuild(0), 1);
    EXPECT_EQ(dragger->m_target_speed, -6.0f);
    EXPECT_EQ(dragger->m_acceleration, 2.0f);
    EXPECT_EQ(m_ctx->GetPreStepUpdaterCount(), 0);
    EXPECT_EQ(CallExportByName(*dragger->GetScriptHolder(), "Activate", {}).value.i, 1);
    EXPECT_EQ(dragger->m_target_speed, 6.0f) << "the first drag runs forward";
    ASSERT_NE(dragger->GetDragCallback(), nullptr);
    EXPECT_EQ(m_ctx->GetPreStepUpdaterCount(), 1);
    // One sub-step puts the drag in motion, so the second Activate has to reverse a running drag:
    // it resets the speed to 0 and keeps the callback already registered.
    Step(dragger);
    EXPECT_GT(dragger->m_position, 0.0f);
    EXPECT_EQ(dragger->Activate(), 1);
    EXPECT_EQ(dragger->m_target_speed, -6.0f) << "the second runs back";
    EXPECT_EQ(dragger->m_speed, 0.0f);
    EXPECT_EQ(m_ctx->GetPreStepUpdaterCount(), 1) << "one callback";

    CScriptObject& script = *dragger->GetScriptHolder();
    // MoveParams writes the running target speed and acceleration, not the members behind them,
    // and turns the integer 4 into 4.0. That is why the refresh further down brings back -6 and 2.
    EXPECT_EQ(CallExportByName(script, "MoveParams", {CScriptValue::Float(3.5f), CScriptValue::Int(4)}).value.i, 1);
    EXPECT_EQ(dragger->m_target_speed, 3.5f);
    EXPECT_EQ(dragger->m_acceleration, 4.0f);
    CallExportByName(script, "MoveParams", {CScriptValue::String("fast"), CScriptValue::Float(2.5f)});
    EXPECT_EQ(dragger->m_target_speed, 0.0f) << "a string counts 0";
    EXPECT_EQ(dragger->m_acceleration, 2.5f);
    dragger->UpdateDerivedParams();
    EXPECT_EQ(dragger->m_target_speed, -6.0f) << "a refresh takes the members again";
    EXPECT_EQ(dragger->m_acceleration, 2.0f);
}

TEST_F(QuorvDraggerTest, AShortTrajectoryIsDrivenToItsEndWithinTheBrakingDistance)
{
    CTrajectory* track = Straight();
    const float length = track->GetTotalLength();
    ASSERT_NEAR(length, 20.0f, 0.01f);
    CBodyNode* node = nullptr;
    CrateAt(Vec3(), &node);
    CActuator2_Dragger* dragger = Dragger(node, "track");
    ASSERT_EQ(dragger->Rebuild(0), 1);
    dragger->Activate();  // forward at up to 10 with acceleration 1: braking needs 50
    float fastest = 0.0f;
    int steps = 0;
    // The step limit only keeps a drag that never ends from hanging the test. Speeding up over 10
    // units and braking over 10 at acceleration 1 takes about 9 seconds, or some 540 sub-steps.
    for (; steps < 2000 && dragger->GetDragCallback(); ++steps) {
        Step(dragger);
        fastest = std::fmax(fastest, dragger->m_speed);
        // The remaining way always suffices to brake at the acceleration (within a sub-step's way).
        ASSERT_LE(dragger->m_speed * dragger->m_speed / 2.0f, length - dragger->m_position + 0.1f) << steps;
    }
    EXPECT_LT(steps, 2000);
    // With 20 units to cover at acceleration 1, the best possible peak comes at the halfway point:
    // the square root of 2 * 1 * 10, about 4.47, which equals the square root of the length.
    EXPECT_LT(fastest, std::sqrt(length)) << "never the target speed of 10";
    // The drag ends 0.001 short of the full length and is set to exactly that value, hence the
    // exact comparison.
    EXPECT_EQ(dragger->m_position, length - 0.001f);
    EXPECT_EQ(dragger->m_speed, 0.0f);
    EXPECT_EQ(m_ctx->GetPreStepUpdaterCount(), 0);
    EXPECT_NEAR(dragger->m_drag_frame.GetTranslation().x, 20.0f, 0.01f);
    EXPECT_NEAR(dragger->GetJoint()->m_frame1.GetTranslation().x, 20.0f, 0.01f) << "the joint's world side";
    EXPECT_NEAR(dragger->GetWorldTM().GetTranslation().x, 20.0f, 0.01f) << "the node follows the frame";
}

TEST_F(QuorvDraggerTest, ADragSavedHalfWayResumesAfterLoadingAndStopsWhenItsBodyGoes)
{
    Straight();
    CBodyNode* node = nullptr;
    CQuorvRBody* body = CrateAt(Vec3(), &node);
    CActuator2_Dragger* dragger = Dragger(node, "track");
    const std::string head = Head(*dragger);
    // The record holds a drag under way: position 8, speed 2, target 10, acceleration 1. Braking
    // from speed 2 takes 2 units and 12 remain, so the drag has room to go on.
    ASSERT_EQ(scene_support::ReadObjectRecord(dragger, head + "6 8.0 7 2.0 8 10.0 9 1.0\n}\n", 0), 1);
    EXPECT_EQ(dragger->OnLoaded(), 1);
    ASSERT_NE(dragger->GetDragCallback(), nullptr) << "no Activate needed";
    // A plain Rebuild would have set the target to the negated velocity, so a positive 10 shows
    // that loading keeps the saved value.
    EXPECT_EQ(dragger->m_target_speed, 10.0f) << "kept by a load";
    Step(dragger);
    EXPECT_GT(dragger->m_position, 8.0f);
    EXPECT_NEAR(dragger->m_drag_frame.GetTranslation().x, dragger->m_position, 0.05f);

    ASSERT_EQ(m_ctx->DestroyPhysObj(body), 1);
    // The node's pointer is cleared by hand after the body is destroyed, so the next sub-step
    // finds a node without a body. That sub-step must end the drag and leave the position alone.
    node->m_phys = nullptr;
    const float position = dragger->m_position;
    Step(dragger);
    EXPECT_EQ(dragger->GetDragCallback(), nullptr) << "the drag stopped";
    EXPECT_EQ(dragger->m_position, position);
}

TEST_F(QuorvDraggerTest, ATypeThreeFrameTurnsOntoTheTangent)
{
    CTrajectory* track =
        Track("bend", {Vec3(0, 0, -10), Vec3(0, 0, 0), Vec3(10, 5, 10), Vec3(20, 5, 10)});
    CActuator2_Dragger* dragger = Dragger(nullptr, "bend", 3);
    // The build fails for want of a body, but the trajectory is resolved and the first frame
    // placed before that, so the frame can be tested without any physics.
    EXPECT_EQ(dragger->Rebuild(0), 0) << "no body";
    const float length = track->GetTotalLength();
    Vec3 tangent;
    track->PointAtParam(0.0f, &tangent, CTrajectory::POINT_DIRECTION);
    // The direction is normalized because the dot product with the frame's unit Z axis is 1 for
    // parallel vectors only when both have length 1.
    Vec3Normalize(tangent);
    EXPECT_NEAR(Vec3Dot(dragger->m_drag_frame.GetAxisZ(), tangent), 1.0f, 1e-5f) << "the first frame";
    for (float at : {0.25f, 0.5f, 0.75f, 0.999f}) {
        // FrameAlong takes a distance along the curve, not a curve parameter, so the fractions are
        // scaled by the length and compared with PointAtLength.
        dragger->FrameAlong(at * length);
        track->PointAtLength(at * length, &tangent, CTrajectory::POINT_DIRECTION);
        Vec3Normalize(tangent);
        const Matrix44& frame = dragger->m_drag_frame;
        EXPECT_NEAR(Vec3Dot(frame.GetAxisZ(), tangent), 1.0f, 1e-3f) << at;
        EXPECT_NEAR(Vec3Dot(frame.GetAxisX(), frame.GetAxisZ()), 0.0f, 1e-4f) << "still a rotation";
        EXPECT_NEAR(Vec3Length(frame.GetAxisY()), 1.0f, 1e-4f);
        Vec3 point;
        track->PointAtLength(at * length, &point, CTrajectory::POINT_POSITION);
        EXPECT_EQ(frame.GetTranslation().x, point.x);
    }
}

TEST_F(QuorvDraggerTest, ACrateDraggedThroughThePhysicsCoreStopsNearTheEnd)
{
    Straight();
    CBodyNode* node = nullptr;
    CQuorvRBody* crate = CrateAt(Vec3(), &node);
    CActuator2_Dragger* dragger = Dragger(node, "track");
    ASSERT_EQ(dragger->Rebuild(0), 1);
    dragger->Activate();
    int steps = 0;
    for (; steps < 1000 && dragger->GetDragCallback(); ++steps) {
        // The drag moves the joint's frame first, and the physics step then pulls the crate after
        // it. The moving list is cleared and refilled each time so that it holds the crate just
        // once when the step runs.
        Step(dragger);
        m_ctx->ClearMovingList();
        m_ctx->ListMovingBody(crate);
        ASSERT_EQ(m_ctx->StepPhysics(kSubStep, 0, 1), 1);
    }
    EXPECT_LT(steps, 1000);
    // The crate's own transform is read, not the dragger's frame. The body follows through the
    // joint under gravity, so the tolerance is 0.5 where the frame itself was held to 0.01.
    const Vec3 at = crate->worldTM.GetTranslation();
    EXPECT_NEAR(at.x, 20.0f, 0.5f) << "held to the frame at the end, against gravity";
    EXPECT_NEAR(at.y, 0.0f, 0.5f);
    EXPECT_NEAR(at.z, 0.0f, 0.5f);
}

} // namespace
} // namespace quorv_test
