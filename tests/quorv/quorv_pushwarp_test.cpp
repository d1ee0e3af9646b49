// The push-warp: its push through PushPhysObject, its placement and bounds, and the capped
// cylinder its editor arrow is picked by.
#include "quorv_actuator_fixture.h"

#include "quorv/actuators/actuator2_pushwarp.h"
#include "quorv/actuators/actuator_pick.h"
#include "support/physics/fake_sim_ctx.h"
#include "support/script/call_export.h"

namespace quorv_test {
namespace {

// A physics object that records the impulses it is given.
class CImpulseRecorder : public CFakeRigid {
public:
    struct t_impulse {
        Vec3 point, direction;
        float magnitude, extra;
        int flags;
    };
    // The point and direction arrive by pointer, so their values are copied into the record; a
    // kept pointer could dangle once the caller returns.
    void ApplyImpulse(const Vec3* point, const Vec3* direction, float magnitude, float extra, int flags) override
    {
        impulses.push_back({*point, *direction, magnitude, extra, flags});
    }
    std::vector<t_impulse> impulses;
};

// Binds both ends of a warp to one object, or to null for the tests that need no body, and leaves
// impulse and draw size at their defaults, which some expectations below rely on.
class QuorvPushWarpTest : public QuorvActuatorTest {
protected:
    // A push-warp bound at end 0 to the object, with world attach points p0 and p1.
    CActuator2_PushWarp* PushWarp(CSceneObject* body, const Vec3& p0, const Vec3& p1)
    {
        auto* warp = Make<CActuator2_PushWarp>("warp");
        warp->SetBody(0, body);
        warp->SetBody(1, body);
        warp->SetAttachPoint(0, p0);
        warp->SetAttachPoint(1, p1);
        return warp;
    }
};

TEST_F(QuorvPushWarpTest, ActivatePushesEndZerosBodyFromPointOneTowardsPointZero)
{
    CImpulseRecorder plain;
    CBodyNode* crate = Node("crate", Vec3(10, 0, 0), &plain);
    // P0 - P1 is (0, 0, 4), so the push expected below is the unit vector (0, 0, 1), applied at
    // P0.
    CActuator2_PushWarp* warp = PushWarp(crate, Vec3(10, 1, 0), Vec3(10, 1, -4));
    warp->m_prop_pushwarp_impulse = 7.5f;
    // This first push goes through the script export and the second calls the method directly, so
    // both ways in are covered.
    EXPECT_EQ(CallExportByName(*warp->GetScriptHolder(), "Activate", {}).value.i, 1);
    ASSERT_EQ(plain.impulses.size(), 1u);
    // This reference points into the vector and may dangle once a second impulse is appended, so
    // the later checks index the vector afresh.
    const auto& push = plain.impulses[0];
    EXPECT_EQ(push.point.x, 10.0f);
    EXPECT_EQ(push.point.y, 1.0f);
    EXPECT_EQ(push.direction.z, 1.0f) << "unit (P0 - P1)";
    EXPECT_EQ(Vec3Length(push.direction), 1.0f);
    EXPECT_EQ(push.magnitude, 7.5f);
    EXPECT_EQ(push.extra, -1.0f);
    EXPECT_EQ(push.flags, 0);

    // The points move with end 0's body.
    crate->SetLocalTM(Placement(1, 1, Vec3(0, 0, 0)), 0);
    // Relative to the crate, P0 is (0, 1, 0) and P1 is (0, 1, -4). With the crate turned at the
    // origin, the push along z becomes one along x and P0's x drops from 10 to 0.
    warp->Activate();
    ASSERT_EQ(plain.impulses.size(), 2u);
    EXPECT_NEAR(plain.impulses[1].direction.x, 1.0f, 1e-6f) << "turned a quarter about y";
    EXPECT_NEAR(plain.impulses[1].point.x, 0.0f, 1e-6f) << "the body moved to the origin";
}

// The answer is 1 whether or not a push happened, so the empty impulse list is what shows that the
// crate was left alone.
TEST_F(QuorvPushWarpTest, ActivateAnswersOneWithoutBodyOrDirectionAndPushesNothing)
{
    CImpulseRecorder plain;
    CBodyNode* crate = Node("crate", Vec3(0, 0, 0), &plain);
    EXPECT_EQ(PushWarp(nullptr, Vec3(0, 1, 0), Vec3(0, 0, 0))->Activate(), 1) << "no body at end 0";
    EXPECT_EQ(PushWarp(crate, Vec3(0, 1, 0), Vec3(0, 1, 0))->Activate(), 1) << "coincident points";
    // The gap is about 0.00000095, which a float still tells apart from zero, so a plain equality
    // test of the points would let this case through.
    EXPECT_EQ(PushWarp(crate, Vec3(0, 1, 0), Vec3(0, 1.000001f, 0))->Activate(), 1) << "closer than 0.00001";
    EXPECT_TRUE(plain.impulses.empty());
}

TEST_F(QuorvPushWarpTest, AnActuatorBodyTakesThePushAsAHit)
{
    auto* rope = Make<CTestActuator>("rope");
    PushWarp(rope, Vec3(0, 2, 0), Vec3(0, 0, 0))->Activate();
    ASSERT_EQ(rope->hits.size(), 1u);
    EXPECT_EQ(rope->hits[0].point.y, 2.0f);
    EXPECT_EQ(rope->hits[0].direction.y, 1.0f);
    EXPECT_EQ(rope->hits[0].strength, 0.1f) << "the default impulse";
}

TEST_F(QuorvPushWarpTest, RebuildPlacesTheNodeAtPointZeroAndBoundsSpanBothPointsWidened)
{
    CActuator2_PushWarp* warp = PushWarp(nullptr, Vec3(4, 5, 6), Vec3(0, 9, 6));
    // Hidden is set first so that the check after the rebuild can see it being cleared.
    warp->SetSysFlags(warp->GetSysFlags() | SCENE_OBJECT_HIDDEN);
    EXPECT_EQ(warp->Rebuild(0), 1);
    EXPECT_EQ(warp->GetSysFlags() & SCENE_OBJECT_HIDDEN, 0u);
    EXPECT_EQ(warp->GetWorldTM().GetTranslation().x, 4.0f);
    EXPECT_EQ(warp->GetWorldTM().GetTranslation().y, 5.0f);
    // The size changes after the rebuild, and the bounds must still follow it: the margin is 0.2 x
    // 5 = 1 on each side.
    warp->m_prop_drawsize = 5.0f;
    Vec3 lo, hi;
    EXPECT_EQ(warp->GetLocalBounds(&lo, &hi), 0);
    // World box (-1, 4, 5) .. (5, 10, 7), relative to the node at (4, 5, 6).
    EXPECT_EQ(lo.x, -5.0f);
    EXPECT_EQ(lo.y, -1.0f);
    EXPECT_EQ(lo.z, -1.0f);
    EXPECT_EQ(hi.x, 1.0f);
    EXPECT_EQ(hi.y, 5.0f);
    EXPECT_EQ(hi.z, 1.0f);

    Matrix44 moved;
    moved.SetIdentity();
    moved.SetTranslation(Vec3(-2, 0, 0));
    EXPECT_EQ(warp->SetPointTM(0, moved), 1);
    EXPECT_EQ(warp->GetWorldTM().GetTranslation().x, -2.0f) << "a moved point rebuilds";
    // Both points belong to end 0, which is why moving that body carries the whole arrow; an index
    // past the two points gives -1.
    EXPECT_EQ(warp->GetPointEnd(1), 0);
    EXPECT_EQ(warp->GetPointEnd(2), -1);
}

TEST_F(QuorvPushWarpTest, TheCappedCylinderIsHitOnItsSideItsCapsAndFromInside)
{
    // The cylinder from (0, 0, 0) to (0, 10, 0) of radius 1.
    const Vec3 p0(0, 0, 0), p1(0, 10, 0);
    const struct {
        const char* name;
        Vec3 start, end;
        // Fraction of the way from start to end, or -1 for a miss. In the side case x runs from -5
        // to 5 and meets the surface at -1, so t = 4 / 10 = 0.4.
        float t;
    } cases[] = {
        {"side", Vec3(-5, 5, 0), Vec3(5, 5, 0), 0.4f},
        {"cap", Vec3(0.5f, 20, 0), Vec3(0.5f, 10, 0), 1.0f},
        {"slanted onto the cap", Vec3(0, 14, 0), Vec3(1, 6, 0), 0.5f},
        {"parallel inside the radius", Vec3(0.5f, -10, 0), Vec3(0.5f, 10, 0), 0.5f},
        {"parallel outside the radius", Vec3(1.5f, -10, 0), Vec3(1.5f, 10, 0), -1.0f},
        {"starting inside: where it leaves", Vec3(0, 5, 0), Vec3(4, 5, 0), 0.25f},
        {"starting inside, parallel: at once", Vec3(0, 5, 0), Vec3(0, 25, 0), 0.0f},
        {"past the cap's edge", Vec3(-5, 11, 0), Vec3(5, 11, 0), -1.0f},
        {"pointing away", Vec3(5, 5, 0), Vec3(15, 5, 0), -1.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(CappedCylinderHit(c.start, c.end, p0, p1, 1.0f), c.t, 1e-6f) << c.name;
    EXPECT_EQ(CappedCylinderHit(Vec3(-5, 0, 0), Vec3(5, 0, 0), p0, p0, 1.0f), -1.0f) << "coincident points";
}

TEST_F(QuorvPushWarpTest, OnlyEditorPicksSeeTheArrow)
{
    CActuator2_PushWarp* warp = PushWarp(nullptr, Vec3(0, 10, 0), Vec3(0, 0, 0));
    const Vec3 start(-5, 5, 0), end(5, 5, 0);
    t_trace_hit hit;
    t_trace_query query;
    // The query holds pointers to these locals, so they must outlive each pick that uses it.
    query.start = &start;
    query.end = &end;
    query.hits = &hit;
    query.capacity = 1;
    EXPECT_EQ(warp->RayPick(query), 0) << "a query without the editor's flag, straight through";
    query.flags = 0x1000000;
    ASSERT_EQ(warp->RayPick(query), 1);
    EXPECT_EQ(hit.object, warp);
    // The segment enters at x = -0.4, so the radius is 0.4 and the untouched draw size must be 2.
    EXPECT_NEAR(hit.mesh_hit.point.x, -0.4f, 1e-6f) << "radius 0.2 x the draw size";
    // The query still carries the editor's flag here, so the 0 comes from the arrow having no
    // length.
    EXPECT_EQ(PushWarp(nullptr, Vec3(0, 5, 0), Vec3(0, 5, 0))->RayPick(query), 0) << "coincident points";
}

} // namespace
} // namespace quorv_test
