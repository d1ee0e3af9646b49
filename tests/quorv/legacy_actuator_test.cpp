// The first-generation actuator: each kind's defaults, its block, its builds and meshes, the
// elevator and the shot; and the manager that converts kinds 1, 5 and 7 after a load.
#include "quorv_actuator_fixture.h"
#include "quorv_glass_fixture.h"

#include "foundation/memory/malloc_wrap.h"
#include "foundation/rtti/link_lists.h"
#include "geometry/model/anim_model.h"
#include "quorv/actuators/actuator2_pushwarp.h"
#include "quorv/actuators/legacy/actuator_legacy.h"
#include "quorv/actuators/legacy/actuator_mgr.h"
#include "quorv/actuators/rope/actuator2_rope.h"
#include "quorv/actuators/ropeex/actuator2_ropeex.h"
#include "quorv/joints/quorv_joint.h"
#include "quorv/ropeex/quorv_ropeex.h"

#include "physics/core/ph_joint.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace quorv_test {
namespace {

using PHYSICS::CPhJointLimit;

// An animated model whose physics object is the one it is given (not owned).
class CLegacyBodyModel : public CAnimModel {
public:
    using CAnimModel::CAnimModel;
    // The actuator reaches a bound object's body through this call, so a test can hang a joint on
    // a plain body without loading an animated model.
    CBaseObject* GetPhysObject() override { return m_phys; }
    CBaseObject* m_phys = nullptr;
};

// Nodes made through Legacy() belong to the scene, so tests hold plain pointers that last until
// TearDown or until the manager replaces the node.
class LegacyActuatorTest : public QuorvGlassTest {
protected:
    void SetUp() override
    {
        QuorvGlassTest::SetUp();
        // Both rope kinds name this shader by default, so it has to exist before the first of them
        // builds its mesh.
        Write("DATA/SHADERS/actuator_ropeex.shader", kSolid);
        TakeLines();
    }
    void TearDown() override
    {
        // The stored nodes go first: they release their joints and bodies through the context.
        for (auto it = m_scene->m_objects.rbegin(); it != m_scene->m_objects.rend(); ++it) {
            (*it)->UnmapFromSubdivision(*it);
            // Each node is unmapped just before it is deleted, so the subdivision keeps no pointer
            // to it. Going backwards removes later nodes, such as joints, before the models they
            // were bound to.
            delete *it;
        }
        // The list is emptied before the base teardown, which would otherwise find deleted nodes
        // in it.
        m_scene->m_objects.clear();
        QuorvGlassTest::TearDown();
    }
    // A stored legacy node of the kind, named, its ends at the two world points.
    CActuator* Legacy(int32_t kind, const char* name, const Vec3& a = Vec3(0, 10, 0), const Vec3& b = Vec3(8, 10, 0))
    {
        auto* node = new CActuator(m_scene.get(), m_device.get());
        node->SetName(name);
        // The kind comes before the ends because SetKind starts the base members over.
        node->SetKind(kind);
        node->SetAttachPoint(0, a);
        node->SetAttachPoint(1, b);
        // The node is stored but not built. Bodies, limits and attach frames are set by the test
        // first, and its own Rebuild call then makes the joint and mesh from them.
        m_scene->Store(node);
        return node;
    }
    // The node's record as text.
    static std::string Record(CActuator& node)
    {
        COStreamMem out;
        out.SetMode(0, &g_TextLexer);
        EXPECT_EQ(node.WriteRecord(&out), 1);
        const uint8_t* bytes = nullptr;
        size_t length = 0;
        out.GetFile()->GetData(&bytes, &length);
        // The bytes belong to the stream's memory file, so they are copied out before the stream
        // goes out of scope.
        return std::string(reinterpret_cast<const char*>(bytes), length);
    }
};

TEST_F(LegacyActuatorTest, EachKindStartsFromItsDefaultsWithMembersOfItsOwn)
{
    // One node is walked through the kinds in turn, so what a former kind leaves behind would show
    // up in the checks of the next.
    CActuator* node = Legacy(CActuator::KIND_ROPE, "rope");
    EXPECT_EQ(node->m_prop_rope_length, 10.0f);
    EXPECT_EQ(node->m_prop_rope_nsegments, 10);
    EXPECT_EQ(node->m_prop_rope_npoints, 5);
    EXPECT_EQ(node->m_prop_rope_r, 0.5f);
    EXPECT_STREQ(node->m_prop_rope_shader, "DATA\\SHADERS\\actuator_ropeex.shader");
    EXPECT_EQ(node->GetHandleCount(), 2);
    EXPECT_NE(TakeErrors().find("CActuator: the entity definition \"actuator_rope\" cannot be bound"),
              std::string::npos)
        << "a definition missing from the data is logged, not asserted";

    const struct {
        int32_t kind;
        int handles;
    } kinds[] = {{2, 4}, {3, 6}, {4, 3}, {5, 2}, {7, 2}};
    for (const auto& k : kinds) {
        // A value away from the default makes the reset visible: 0.7 before SetKind, 0.1 after it,
        // for every kind in the list.
        node->m_prop_correction = 0.7f;
        ASSERT_EQ(node->SetKind(k.kind), 1) << k.kind;
        EXPECT_EQ(node->m_prop_correction, 0.1f) << "the base members start again";
        EXPECT_EQ(node->GetHandleCount(), k.handles) << k.kind;
    }
    EXPECT_EQ(node->m_prop_rope_shader, nullptr) << "the last kind's shader went with its release";
    // The loop ended on kind 7, so the push-warp default can be read here without another SetKind.
    EXPECT_EQ(node->m_prop_pushwarp_impulse, 1.0f);
    node->SetKind(2);
    EXPECT_EQ(node->m_prop_bs_limitxlo, -45.0f);
    EXPECT_EQ(node->m_prop_bs_limitzhi, 45.0f);
    EXPECT_EQ(node->m_prop_bs_limitcf, 0.1f);
    node->SetKind(3);
    EXPECT_EQ(node->m_prop_slider_limitlo, -50.0f);
    EXPECT_EQ(node->m_prop_slider_limitcf, 2e21f);
    EXPECT_EQ(node->m_prop_slider_dampening, 0.1f);
    node->SetKind(4);
    EXPECT_EQ(node->m_prop_hinge_limithi, 45.0f);
    EXPECT_EQ(node->m_prop_hinge_limitcv, 1.0f);
    node->SetKind(5);
    EXPECT_EQ(node->m_prop_ropeex_length, 15.0f);
    EXPECT_EQ(node->m_prop_ropeex_r, 1.0f);
    EXPECT_EQ(node->m_prop_ropeex_nsegments, 5);
    EXPECT_STREQ(node->m_prop_ropeex_shader, "DATA\\SHADERS\\actuator_ropeex.shader");

    // A string member and the float beside it no longer share storage.
    node->m_prop_ropeex_length = 3.0f;
    EXPECT_STREQ(node->m_prop_ropeex_shader, "DATA\\SHADERS\\actuator_ropeex.shader");

    // A marker value: SetKind(9) returns 0 but must leave the 4 alone, where a known kind would
    // have released the old members and set its defaults.
    node->m_prop_rope_length = 4.0f;
    EXPECT_EQ(node->SetKind(9), 0);
    EXPECT_EQ(node->GetKind(), 9) << "an unknown kind is kept";
    EXPECT_EQ(node->m_prop_rope_length, 4.0f) << "and sets no kind member";
    EXPECT_EQ(node->Rebuild(), 0);
    EXPECT_EQ(node->GetHandleCount(), 0);
}

TEST_F(LegacyActuatorTest, ABlockOfEachKindReadsBackTheSame)
{
    // Kind 9 is in the list because an unknown kind must also survive a save and a load, although
    // it cannot be built.
    for (int32_t kind : {1, 2, 3, 4, 5, 7, 9}) {
        CActuator* node = Legacy(kind, "old", Vec3(1, 2, 3), Vec3(4, 5, 6));
        const std::string written = Record(*node);
        std::unique_ptr<CActuator> again(NewSceneObject<CActuator>(m_scene.get()));
        ASSERT_EQ(scene_support::ReadObjectRecord(again.get(), written, 0), 1) << kind;
        EXPECT_EQ(again->GetKind(), kind);
        // Comparing text with text covers every member the record holds without naming them.
        EXPECT_EQ(Record(*again), written) << kind;
        // A member that both the writer and the reader skipped would still give equal texts, so
        // one coordinate is also checked directly against the 6 that was set.
        EXPECT_EQ(again->GetStoredAttachPoint(1).z, 6.0f);
    }
    std::unique_ptr<CActuator> broken(NewSceneObject<CActuator>(m_scene.get()));
    // The kind is the first value in the block. With 1.5 in its place the read has to fail rather
    // than round to a kind.
    EXPECT_EQ(scene_support::ReadObjectRecord(broken.get(), "{ 1.5 1", 0), 0) << "a kind that is no INTEGER";
}

TEST_F(LegacyActuatorTest, MeshesOutsideEditorModeAndTheShots)
{
    // This is the address of the live variable. A change takes effect at the next Rebuild or
    // RebuildMesh, not on meshes already built.
    int32_t* editor_mode = m_core->GetVarAddrs().editor_mode;
    ASSERT_NE(editor_mode, nullptr);
    *editor_mode = 1;
    CActuator* slider = Legacy(CActuator::KIND_SLIDER, "slider");
    EXPECT_EQ(slider->Rebuild(), 1) << "kinds 1-4 build also without joint";
    EXPECT_EQ(slider->GetSysFlags() & SCENE_OBJECT_HIDDEN, 0u) << "editor mode shows the handles";
    *editor_mode = 0;
    EXPECT_EQ(slider->RebuildMesh(), 0) << "a slider is drawn in editor mode only";
    EXPECT_NE(slider->GetSysFlags() & SCENE_OBJECT_HIDDEN, 0u);
    EXPECT_EQ(slider->ElevatorMove(1.0f, 5.0f), 0) << "no joint";

    CActuator* ball = Legacy(CActuator::KIND_BALLSOCKET, "ball");
    *editor_mode = 1;
    EXPECT_EQ(ball->Rebuild(), 1);
    // The return value and the hidden flag are separate: a ball-socket reports success and is
    // hidden, whereas the slider above returned 0 outside editor mode.
    EXPECT_EQ(ball->RebuildMesh(), 1) << "never drawn, also in editor mode";
    EXPECT_NE(ball->GetSysFlags() & SCENE_OBJECT_HIDDEN, 0u);
    EXPECT_EQ(ball->Activate(), 0);
    *editor_mode = 0;

    CActuator* rope = Legacy(CActuator::KIND_ROPE, "rope");
    ASSERT_EQ(rope->Rebuild(), 1);
    EXPECT_EQ(rope->GetSysFlags() & SCENE_OBJECT_HIDDEN, 0u);
    EXPECT_GT(rope->GetUsedIndexCount(), 0);
    EXPECT_EQ(rope->GetJoint(), nullptr) << "world points: no joint";
    // The rope still gets its post-step record, even though it has no joint between two bodies.
    ASSERT_NE(rope->GetPostStepRecord(), nullptr);
    delete[] rope->m_prop_rope_shader;
    rope->m_prop_rope_shader = StrDup("");
    EXPECT_EQ(rope->RebuildMesh(), 0);
    EXPECT_EQ(rope->GetUsedIndexCount(), 0);
    EXPECT_NE(rope->GetSysFlags() & SCENE_OBJECT_HIDDEN, 0u);
    // Activating the rope does not depend on its mesh: it answers 1 with no indices in use.
    EXPECT_EQ(rope->Activate(), 1);

    CActuator* hinge = Legacy(CActuator::KIND_HINGE, "hinge");
    EXPECT_EQ(hinge->ElevatorMove(1.0f, 5.0f), 0) << "a hinge is no elevator";
    EXPECT_EQ(hinge->IsElevatorRunning(), 0);

    CActuator* push = Legacy(CActuator::KIND_PUSHWARP, "push");
    EXPECT_EQ(push->Rebuild(), 1);
    EXPECT_EQ(push->Activate(), 1) << "no object at end 0: nothing pushed";

    CActuator* chain = Legacy(CActuator::KIND_ROPEEX, "chain");
    ASSERT_EQ(chain->Rebuild(), 1);
    ASSERT_NE(chain->GetRope(), nullptr);
    EXPECT_EQ(chain->GetPhysObject(), chain->GetRope());
    // Five segments have six rings, and ten steps around take eleven vertices because the last one
    // closes the ring: 6 * 11 = 66.
    EXPECT_EQ(chain->GetUsedVertexCount(), 6 * 11) << "five segments, ten steps around";
    EXPECT_EQ(chain->Activate(), 1);
    EXPECT_EQ(chain->GetRope()->GetJoint(5), nullptr);
}

TEST_F(LegacyActuatorTest, AHingePointOnItsOriginKeepsTheStoredMatrix)
{
    CActuator* hinge = Legacy(CActuator::KIND_HINGE, "hinge", Vec3(0, 0, 0), Vec3(0, 3, 0));
    // Both ends get this frame, whose position is the origin. A hinge axis is taken from the
    // direction of the point, and a point of length zero has no direction to normalise.
    Matrix44 frame = Placement(1, 0, Vec3(0, 0, 0));
    hinge->SetAttachTM(0, frame);
    hinge->SetAttachTM(1, frame);  // point 1 lies along the kept second axis
    ASSERT_EQ(hinge->Rebuild(), 1);
    for (int end = 0; end < 2; ++end) {
        // The comparison is exact over all 16 entries: Rebuild must leave the matrix untouched,
        // not compute a similar one.
        const Matrix44& stored = hinge->GetStoredAttachTM(end);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(stored.m[i], frame.m[i]) << end << " " << i;
    }
    // Now the point has a direction. Its length is 5, so an axis copied without normalising would
    // fail the unit check below.
    hinge->SetAttachPoint(0, Vec3(0, 0, 5));
    ASSERT_EQ(hinge->Rebuild(), 1);
    const Matrix44& turned = hinge->GetStoredAttachTM(0);
    EXPECT_NEAR(Vec3Length(turned.GetAxisX()), 1.0f, 1e-5f) << "an axis from the point is made unit";
}

TEST_F(LegacyActuatorTest, AHingeOfMinus180To180IsUnlimitedAndOneDegreeLessIsLimited)
{
    // One door serves all four cases; only the hinge is made anew in each pass.
    auto* door = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 4));
    door->SetMass(1.0f);
    door->SetPrimitiveBox(Vec3(1, 2, 0.2f));
    auto* model = m_scene->Store(NewSceneObject<CLegacyBodyModel>(m_scene.get()));
    model->SetName("door");
    model->m_phys = door;
    // The hinge is free only when both sides reach a half turn. Values beyond it, such as -200 and
    // 300, count as reached, but -179 to 180 falls short on one side and stays limited.
    const struct {
        float lo, hi;
        int limited;
    } cases[] = {{-180.0f, 180.0f, 0}, {-200.0f, 300.0f, 0}, {-179.0f, 180.0f, 1}, {-45.0f, 45.0f, 1}};
    for (const auto& c : cases) {
        CActuator* hinge = Legacy(CActuator::KIND_HINGE, "hinge", Vec3(0, 0, 1), Vec3(0, 0, 1));
        hinge->SetBody(0, model);
        // The point is given again after SetBody, because the one passed to Legacy() was placed
        // while the end still belonged to the world. It lies off the origin so that it yields an
        // axis.
        hinge->SetAttachPoint(0, Vec3(0, 0, 1));
        hinge->m_prop_hinge_limitlo = c.lo;
        hinge->m_prop_hinge_limithi = c.hi;
        ASSERT_EQ(hinge->Rebuild(), 1);
        ASSERT_NE(hinge->GetJoint(), nullptr);
        ASSERT_NE(hinge->GetJoint()->GetCoreJoint(), nullptr);
        int enabled = -1;
        CPhJointLimit limit{};
        // The limit is read from the physics joint itself, which shows that the node's degrees
        // arrived there and not just that the members were stored.
        hinge->GetJoint()->GetCoreJoint()->GetLimit(0, &enabled, &limit);
        EXPECT_EQ(enabled != 0, c.limited == 1) << c.lo << " " << c.hi;
        if (c.limited) {
            // The joint works in radians: 45 degrees must read back as about 0.7854.
            EXPECT_NEAR(limit.upper, c.hi * 3.14159265f / 180.0f, 1e-5f);
        }
        // The joint is let go before the next pass; otherwise the earlier hinges would go on
        // holding the same door.
        hinge->Release(0);
    }
}

TEST_F(LegacyActuatorTest, AnElevatorAtItsTravelLimitStops)
{
    auto* crate = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 4));
    crate->SetMass(1.0f);
    crate->SetPrimitiveBox(Vec3(1, 1, 1));
    auto* model = m_scene->Store(NewSceneObject<CLegacyBodyModel>(m_scene.get()));
    model->SetName("cabin");
    model->m_phys = crate;
    // The body points back to its model, so the two are linked in both directions before the
    // slider is built on them.
    crate->m_owner = model;
    CActuator* lift = Legacy(CActuator::KIND_SLIDER, "lift");
    lift->SetBody(0, model);
    // Both ends share one frame at the origin, so the travel starts at 0 and equals the model's z,
    // the slider's third axis.
    lift->SetAttachTM(0, Placement(1, 0, Vec3(0, 0, 0)));
    lift->SetAttachTM(1, Placement(1, 0, Vec3(0, 0, 0)));
    // The flag and the limit are set before Rebuild, which prepares the joint and the post-step
    // record that later watches the travel.
    lift->m_prop_slider_elevator = 1;
    lift->m_prop_slider_limithi = 4.0f;
    ASSERT_EQ(lift->Rebuild(), 1);
    ASSERT_NE(lift->GetJoint(), nullptr);
    EXPECT_EQ(lift->GetJoint()->GetJointType(), 3);
    ASSERT_NE(lift->GetPostStepRecord(), nullptr);
    ASSERT_EQ(lift->ElevatorMove(2.0f, 50.0f), 1);
    EXPECT_EQ(lift->IsElevatorRunning(), 1);

    // The simulation never steps here: the test places the cabin and calls PostStep by hand. At
    // 3.9 the limit of 4 is not reached; at 4.0 it is, since the comparison includes the limit.
    model->SetLocalTM(Placement(1, 0, Vec3(0, 0, 3.9f)), 0);
    lift->PostStep();
    EXPECT_EQ(lift->IsElevatorRunning(), 1) << "inside the travel";
    model->SetLocalTM(Placement(1, 0, Vec3(0, 0, 4.0f)), 0);
    lift->PostStep();
    EXPECT_EQ(lift->IsElevatorRunning(), 0) << "exactly at the maximum: stopped";
}

TEST_F(LegacyActuatorTest, AnElevatorStoppedAtALimitCanLeaveItInward)
{
    auto* crate = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 4));
    crate->SetMass(1.0f);
    crate->SetPrimitiveBox(Vec3(1, 1, 1));
    auto* model = m_scene->Store(NewSceneObject<CLegacyBodyModel>(m_scene.get()));
    model->SetName("cabin");
    model->m_phys = crate;
    crate->m_owner = model;
    CActuator* lift = Legacy(CActuator::KIND_SLIDER, "lift");
    lift->SetBody(0, model);
    lift->SetAttachTM(0, Placement(1, 0, Vec3(0, 0, 0)));
    lift->SetAttachTM(1, Placement(1, 0, Vec3(0, 0, 0)));
    lift->m_prop_slider_elevator = 1;
    // Both limits are set close to the start so that the cases can stand at, beyond and between
    // them.
    lift->m_prop_slider_limitlo = -1.0f;
    lift->m_prop_slider_limithi = 4.0f;
    ASSERT_EQ(lift->Rebuild(), 1);
    // Where the cabin stands along the slider axis, the velocity it is sent off with, and whether
    // the elevator still runs after the next sub-step.
    const struct {
        float at, velocity;
        int running;
    } cases[] = {
        {4.0f, -2.0f, 1},  // at the upper limit, sent down
        {4.5f, -2.0f, 1},  // past it, sent back
        {4.0f, 2.0f, 0},   // sent on outward
        {-1.0f, 2.0f, 1},  // at the lower limit, sent up
        {-1.0f, -2.0f, 0},
        {-1.5f, 0.0f, 0},  // held past it
        {1.0f, -2.0f, 1},  // inside the travel
    };
    for (const auto& c : cases) {
        model->SetLocalTM(Placement(1, 0, Vec3(0, 0, c.at)), 0);
        // ElevatorMove accepts every start, even one that leads outward, and sets a stopped lift
        // running again for the next case. The decision to stop falls in PostStep.
        ASSERT_EQ(lift->ElevatorMove(c.velocity, 50.0f), 1);
        lift->PostStep();
        EXPECT_EQ(lift->IsElevatorRunning(), c.running) << c.at << " " << c.velocity;
    }
}

TEST_F(LegacyActuatorTest, AnElevatorStartedByTheScriptCarriesACrateAndStopsByItself)
{
    auto* floor = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 2));
    floor->SetPrimitiveBox(Vec3(5, 1, 5));
    // The floor stands at 80, 80, far from the cabin near the origin, so it cannot touch the lift.
    // It is in place before Prepare, and the moving crate is created afterwards.
    floor->SetWorldTM(Placement(1, 0, Vec3(80, 1, 80)));
    ASSERT_EQ(m_ctx->Prepare(), 1);
    auto* crate = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 4));
    crate->SetMass(1.0f);
    crate->SetPrimitiveBox(Vec3(1, 1, 1));
    auto* model = m_scene->Store(NewSceneObject<CLegacyBodyModel>(m_scene.get()));
    model->SetName("cabin");
    model->m_phys = crate;
    crate->m_owner = model;
    // The body takes the model's transform so that both start together and the travel is measured
    // from zero.
    crate->SetWorldTM(model->GetWorldTM());
    // The slider's axis (the third) points up.
    Matrix44 axis;
    axis.SetIdentity();
    // Turning the third axis up means turning the second as well, or the matrix would not be a
    // rotation: (1, 0, 0) x (0, 0, -1) = (0, 1, 0).
    axis.SetColumn(1, Vec3(0, 0, -1));
    axis.SetColumn(2, Vec3(0, 1, 0));
    CActuator* lift = Legacy(CActuator::KIND_SLIDER, "lift");
    lift->SetBody(0, model);
    lift->SetAttachTM(0, axis);
    lift->SetAttachTM(1, axis);
    lift->m_prop_slider_elevator = 1;
    lift->m_prop_slider_limitlo = -1.0f;
    lift->m_prop_slider_limithi = 4.0f;
    ASSERT_EQ(lift->Rebuild(), 1);
    ASSERT_NE(lift->GetJoint(), nullptr);
    ASSERT_EQ(lift->ElevatorMove(6.0f, 1000.0f), 1);
    // The crate is woken because a sleeping body would not be moved by the steps.
    crate->WakeUp();
    float highest = 0.0f;
    int frames = 0;
    // At 6 units a second the 4 units take about 40 frames. The cap of 240 ends the loop if the
    // elevator never stops, and the check after it then fails.
    for (; frames < 240 && lift->IsElevatorRunning(); ++frames) {
        int stepped = 0;
        ASSERT_EQ(m_ctx->Step(1.0f / 60.0f, &stepped), 1);
        // The peak is kept for each frame, because the height after the last step alone need not
        // be the highest one reached.
        highest = std::max(highest, crate->worldTM.GetTranslation().y);
    }
    EXPECT_EQ(lift->IsElevatorRunning(), 0) << "stopped at the upper limit by itself";
    EXPECT_GE(highest, 4.0f);
    // The stop follows a sub-step that has already reached the limit, so some overshoot is
    // expected. One frame at 6 units a second covers 0.1, well inside the allowance of 1.
    EXPECT_LT(highest, 5.0f);
    EXPECT_NEAR(crate->worldTM.GetTranslation().x, 0.0f, 0.01f) << "carried along the axis";
}

TEST_F(LegacyActuatorTest, AHingedDoorStaysWithinItsLimits)
{
    auto* floor = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 2));
    floor->SetPrimitiveBox(Vec3(5, 1, 5));
    floor->SetWorldTM(Placement(1, 0, Vec3(80, 1, 80)));
    ASSERT_EQ(m_ctx->Prepare(), 1);
    auto* door = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 4));
    door->SetMass(1.0f);
    // The box has a half width of 2 and is shifted by 2 along x, so it spans x from 0 to 4 and the
    // body's origin lies on the door's edge.
    door->SetPrimitiveOBB(Vec3(2, 2, 0.2f), Placement(1, 0, Vec3(2, 0, 0)));
    auto* model = m_scene->Store(NewSceneObject<CLegacyBodyModel>(m_scene.get()));
    model->SetName("door");
    model->m_phys = door;
    door->m_owner = model;
    CActuator* hinge = Legacy(CActuator::KIND_HINGE, "hinge", Vec3(2, 0, 0), Vec3(2, 0, 0));
    hinge->SetBody(0, model);
    // As in the limit test, the point of end 0 is set again once the door is bound to it.
    hinge->SetAttachPoint(0, Vec3(2, 0, 0));
    ASSERT_EQ(hinge->Rebuild(), 1);
    ASSERT_NE(hinge->GetJoint(), nullptr);
    EXPECT_EQ(hinge->GetJoint()->GetJointType(), 4);
    const Vec3 spin(0, 8.0f, 0);
    door->WakeUp();
    // At 8 radians a second for two seconds a free door would turn about 16 radians, so the limit
    // is certain to be tested.
    door->SetVelocity(nullptr, &spin);
    float widest = 0.0f;
    for (int frame = 0; frame < 120; ++frame) {
        int stepped = 0;
        ASSERT_EQ(m_ctx->Step(1.0f / 60.0f, &stepped), 1);
        const Vec3 x = door->worldTM.GetAxisX();
        // A turn by t about y takes the x axis to (cos t, 0, -sin t), so atan2(-z, x) gives t
        // back. The absolute value covers a rebound to the other side.
        widest = std::max(widest, std::fabs(std::atan2(-x.z, x.x)));
    }
    EXPECT_GT(widest, 0.5f) << "the door swung";
    // 45 degrees is about 0.785. The extra 0.05 leaves room for the solver, which may let the
    // joint pass its limit slightly.
    EXPECT_LT(widest, 45.0f * 3.14159265f / 180.0f + 0.05f) << "within its 45 degrees";
    EXPECT_NEAR(door->worldTM.GetTranslation().y, 0.0f, 0.05f) << "held on its hinge";
}

TEST_F(LegacyActuatorTest, TheManagerReplacesRopesRopeExAndPushWarpsAndLeavesTheRest)
{
    GetSceneLinkList().Walk(m_scene.get());
    CActuator* rope = Legacy(CActuator::KIND_ROPE, "old_rope");
    // The values differ from the defaults (12 for 10, 0.3 for 0.1, 3 for 5, 9 for 1), so a new
    // node that merely kept its own defaults would be noticed.
    rope->m_prop_rope_length = 12.0f;
    rope->m_prop_correction = 0.3f;
    CActuator* chain = Legacy(CActuator::KIND_ROPEEX, "old_chain");
    chain->m_prop_ropeex_nsegments = 3;
    CActuator* push = Legacy(CActuator::KIND_PUSHWARP, "old_push");
    push->m_prop_pushwarp_impulse = 9.0f;
    push->m_prop_correction = 0.5f;
    CActuator* ball = Legacy(CActuator::KIND_BALLSOCKET, "old_ball");

    std::unique_ptr<CBaseObject> made(m_scene->CreateByFactory("actuator_mgr"));
    // The interface pointer is borrowed from the object that made holds, so it is valid only while
    // that object lives.
    auto* manager = QueryCoreIface<CActuatorMgrIface>(made.get());
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->ConvertLegacyActuators(), 1);

    // The new nodes are looked up by name because the conversion deletes the old ones: rope, chain
    // and push dangle from here on, and only ball may still be used.
    auto* new_rope = dynamic_cast<CActuator2_Rope*>(m_scene->ObjectForName("old_rope"));
    auto* new_chain = dynamic_cast<CActuator2_RopeEx*>(m_scene->ObjectForName("old_chain"));
    auto* new_push = dynamic_cast<CActuator2_PushWarp*>(m_scene->ObjectForName("old_push"));
    ASSERT_NE(new_rope, nullptr);
    ASSERT_NE(new_chain, nullptr);
    ASSERT_NE(new_push, nullptr);
    EXPECT_EQ(m_scene->ObjectForName("old_ball"), ball) << "a ball-socket stays";
    // Three replacements and the untouched ball-socket make four. The manager itself is not in the
    // scene's list.
    EXPECT_EQ(m_scene->m_objects.size(), 4u) << "the old nodes are gone";
    EXPECT_NE(new_rope->GetFlags() & SO_MAPPED, 0u) << "the new node is mapped";

    EXPECT_EQ(new_rope->m_prop_rope_length, 12.0f);
    EXPECT_FLOAT_EQ(new_rope->m_prop_correction, 0.3f);
    // The 8 is the x of the second end that Legacy() sets by default, which shows that the attach
    // points are carried over too.
    EXPECT_EQ(new_rope->GetStoredAttachPoint(1).x, 8.0f);
    EXPECT_EQ(new_chain->m_prop_ropeex_nsegments, 3);
    EXPECT_EQ(new_chain->m_prop_ropeex_npoints, 10);
    EXPECT_EQ(new_chain->m_prop_ropeex_shootable, 1);
    // The test never calls Rebuild on the new chain, so the rope must have been built by the
    // conversion, and with the three segments copied from the old node.
    ASSERT_NE(new_chain->GetRope(), nullptr) << "rebuilt";
    EXPECT_EQ(new_chain->GetRope()->GetSegmentCount(), 3);
    EXPECT_EQ(new_push->m_prop_pushwarp_impulse, 9.0f);
    // The old node's correction was 0.5; it is dropped here, whereas the rope above kept its 0.3.
    EXPECT_FLOAT_EQ(new_push->m_prop_correction, 0.1f) << "a push-warp takes the impulse only";
}

} // namespace
} // namespace quorv_test
