// The rigid body's mass properties: the primitives' block written into the physics core's body,
// prescribed masses, inertia scales, the parallel-axis rule, and the checks of the written block.
#include "quorv_sim_fixture.h"

#include "scene/object/scene_object.h"
#include "render/debugdraw.h"
#include "support/render/recording_rend_device.h"
#include "support/scene/test_scene.h"

#include <cmath>
#include <limits>

namespace quorv_test {
namespace {

using MassBlock = CQuorvRBody::MassBlock;

// The tests read the core body's mass block directly, since the body's own getters answer in other
// units: a mass in the block is a hundred-thousandth of what GetMass returns.
class QuorvMassTest : public QuorvSimTest {
protected:
    // A physics-core driven body (creation word 4) with the density.
    CQuorvRBody* Driven(float density)
    {
        CQuorvRBody* body = Body(4);
        body->SetDensity(density);
        return body;
    }
    // The block in the body's own frame; it needs a body that has a core body, as Driven makes
    // one.
    static const MassBlock& Local(const CQuorvRBody* body) { return body->physBody->m_local; }
};

// The tensor is a 3x3 matrix in nine floats, so the diagonal sits at 0, 4 and 8. The tolerance is
// absolute and has to suit the size of the entries: around 1e-5 for an inertia, tens of thousands
// for its inverse.
void ExpectDiagonal(const float* tensor, float xx, float yy, float zz, float tolerance)
{
    EXPECT_NEAR(tensor[0], xx, tolerance);
    EXPECT_NEAR(tensor[4], yy, tolerance);
    EXPECT_NEAR(tensor[8], zz, tolerance);
    for (int i : {1, 2, 3, 5, 6, 7})
        EXPECT_NEAR(tensor[i], 0.0f, tolerance) << "entry " << i;
}

TEST_F(QuorvMassTest, ASphereWeighsItsVolumeTimesTheDensityInHundredThousandthsOrItsPrescribedMass)
{
    CQuorvRBody* body = Driven(1.0f);
    body->SetPrimitiveSphere(1.0f);
    ASSERT_EQ(body->ComputeMass(), 1);
    // The volume of a unit sphere, 4/3 pi = 4.18879, in the block's units. A solid sphere's
    // inertia is 2/5 m r squared, which gives the 0.4 below.
    const float m = 4.1887903f * 0.00001f;
    EXPECT_NEAR(Local(body).mass, m, 1e-11f);
    EXPECT_NEAR(Local(body).inv_mass, 1.0f / m, 1.0f);
    EXPECT_NEAR(body->GetMass(), 4.18879f, 1e-5f);
    ExpectDiagonal(Local(body).inertia, 0.4f * m, 0.4f * m, 0.4f * m, 1e-12f);
    ExpectDiagonal(Local(body).inv_inertia, 1.0f / (0.4f * m), 1.0f / (0.4f * m), 1.0f / (0.4f * m), 2.0f);
    EXPECT_EQ(body->physBody->m_world.mass, Local(body).mass) << "the world block is written too";
    EXPECT_EQ(TakeLines(), "");

    body->SetMass(10.0f);
    ASSERT_EQ(body->ComputeMass(), 1);
    // A prescribed mass scales the block computed from the primitives by the ratio of the two
    // masses: 10 / 4.18879 = 2.387. The inertia grows by the same factor, so the distribution of
    // the mass is kept.
    const float g = 10.0f / 4.1887903f;
    EXPECT_NEAR(Local(body).mass, 10.0f * 0.00001f, 1e-10f);
    EXPECT_NEAR(Local(body).inv_mass, 10000.0f, 0.01f);
    ExpectDiagonal(Local(body).inertia, 0.4f * m * g, 0.4f * m * g, 0.4f * m * g, 1e-11f);
    EXPECT_NEAR(body->GetDensity(), 1.0f / g, 1e-6f);
    EXPECT_NEAR(body->GetMass(), 10.0f, 1e-5f);
}

TEST_F(QuorvMassTest, ACapsuleWeighsAsABoxFromItsBaseAlongZ)
{
    CQuorvRBody* body = Driven(1.0f);
    body->SetPrimitiveCapsule(0.5f, 2.0f);  // code 33: h 2, r 0.5
    ASSERT_EQ(body->ComputeMass(), 1);
    // The box has half sides 0.5, 0.5 and 2 / 2 + 0.5 = 1.5, the round ends counted in its length:
    // a volume of 8 * 0.375 = 3. Its centre is at half the height, z = 1. A box's inertia about an
    // axis is m / 3 times the sum of the squares of the other two half sides.
    const float m = 8.0f * 0.5f * 0.5f * 1.5f * 0.00001f;
    EXPECT_NEAR(Local(body).mass, m, 1e-11f);
    EXPECT_NEAR(Local(body).com_offset.z, 1.0f, 1e-6f);
    EXPECT_EQ(Local(body).com_offset.x, 0.0f);
    // About the centre of mass.
    ExpectDiagonal(Local(body).inertia, m / 3 * (0.25f + 2.25f), m / 3 * (0.25f + 2.25f), m / 3 * 0.5f, 1e-11f);
}

TEST_F(QuorvMassTest, TheInertiaScaleMultipliesTheTensorAndAboveAThousandthDividesTheSleepThreshold)
{
    struct Case {
        float scale;
        float tensor_factor;
        float threshold;
    };
    // The base threshold is 0.5, so a scale of 2 leaves 0.25. At 0.0005 the tensor is still scaled
    // but the threshold is not divided, and at 0.000005 the scale is ignored as if it were 0, so a
    // tiny scale cannot shrink the tensor to nothing.
    const Case cases[] = {{2.0f, 2.0f, 0.25f}, {0.0005f, 0.0005f, 0.5f}, {0.000005f, 1.0f, 0.5f}, {0.0f, 1.0f, 0.5f}};
    const float unscaled = 0.4f * 4.1887903f * 0.00001f;
    for (const Case& c : cases) {
        CQuorvRBody* body = Driven(1.0f);
        body->SetPrimitiveSphere(1.0f);
        body->SetInertiaScale(c.scale);
        ASSERT_EQ(body->ComputeMass(), 1);
        EXPECT_NEAR(Local(body).inertia[4] / unscaled, c.tensor_factor, 1e-5f) << c.scale;
        // The inverse has to follow the scaled tensor; a scale applied to one of them alone would
        // break this product.
        EXPECT_NEAR(Local(body).inertia[4] * Local(body).inv_inertia[4], 1.0f, 1e-5f) << c.scale;
        EXPECT_EQ(body->physBody->m_sleep_threshold, c.threshold) << c.scale;
        Ctx().DestroyPhysObj(body);
    }

    CQuorvRBody* body = Driven(1.0f);
    body->SetPrimitiveSphere(1.0f);
    ASSERT_EQ(body->ComputeMass(), 1);
    // ScaleInertia multiplies the stored scale, and 0 stands for no scaling, so a factor has no
    // effect until a nonzero scale is set. From 1 the factor 2 gives 2, and the core body's block
    // shows it without a call of ComputeMass here.
    body->ScaleInertia(3.0f);
    EXPECT_NEAR(Local(body).inertia[0], unscaled, 1e-12f) << "scale 0 times 3 stays 0: nothing changes";
    body->SetInertiaScale(1.0f);
    body->ScaleInertia(2.0f);
    EXPECT_NEAR(Local(body).inertia[0], 2.0f * unscaled, 1e-12f);
    EXPECT_EQ(body->physBody->m_sleep_threshold, 0.25f);
}

TEST_F(QuorvMassTest, TwoBoxesSideBySideWeighAboutTheirCommonCentre)
{
    CQuorvCDShapeRigid shape(m_engine.get());
    const Vec3 size(2, 2, 2);  // half extents 1
    // A cube's tensor is the same about any axes through its centre, so however a box is turned,
    // its shift alone matters here.
    const Matrix44 left = Placement(1, 0, Vec3(-1, 0, 0)), right = Placement(1, 1, Vec3(3, 0, 0));
    shape.AddBox(&size);
    shape.SetLastTM(&left);
    shape.AddBox(&size);
    shape.SetLastTM(&right);
    CQuorvRBody* body = Driven(1.0f);
    body->SetShape(&shape);
    ASSERT_NE(body->GetPrimitiveRoot()[0], 0) << "a tree";
    ASSERT_EQ(body->ComputeMass(), 1);
    // Equal masses at x = -1 and x = 3 put the common centre at x = 1, 2 away from either box. The
    // parallel-axis rule then adds m * 2 squared = 4 m per box about y and z, and nothing about x,
    // along which the boxes are shifted.
    const float each = 8.0f * 0.00001f;
    EXPECT_NEAR(Local(body).mass, 2 * each, 1e-10f);
    EXPECT_NEAR(Local(body).com_offset.x, 1.0f, 1e-6f);
    EXPECT_NEAR(Local(body).com_offset.y, 0.0f, 1e-6f);
    const float own = each / 3 * 2;  // a unit cube's diagonal entry
    ExpectDiagonal(Local(body).inertia, 2 * own, 2 * (own + each * 4), 2 * (own + each * 4), 1e-10f);
    // The shape is a local of this test and the body refers to it, so the body is destroyed first.
    Ctx().DestroyPhysObj(body);
}

TEST_F(QuorvMassTest, SegmentsAndPlacedPrimitivesTurnTheirBoxesIntoTheBodysAxes)
{
    // A capsule from (0,0,0) to (4,0,0) of radius 1: a box 1, 1, 2 lying along x, centred at x = 2.
    MassBlock block{};
    const float capsule[8] = {0, 0, 0, 0, 4, 0, 0, 1};
    int32_t record[8];
    // The floats are copied by their bits and the code then takes the place of the first one,
    // which is a mere placeholder.
    std::memcpy(record, capsule, sizeof(record));
    record[0] = PRIM_CAPSULE;
    // With a factor of 1 the result is plain volume, without the hundred-thousandth: half sides 1,
    // 1 and 4 / 2 = 2 make 8 * 2 = 16. Unlike the capsule record along z, the round ends add
    // nothing to the length.
    EXPECT_EQ(CQuorvRBody::AddPrimitiveMass(record, block, 1.0f), 1);
    EXPECT_NEAR(block.mass, 8.0f * 2.0f, 1e-5f);
    EXPECT_NEAR(block.com_offset.x, 2.0f, 1e-6f);
    const float m = block.mass;
    // Before centring, the tensor holds the parallel-axis terms of the offset (2, 0, 0).
    ExpectDiagonal(block.inertia, m / 3 * 2, m / 3 * 5 + m * 4, m / 3 * 5 + m * 4, 1e-4f);

    MassBlock none{};
    // Succeeding with zero mass is the case to watch: a centre found by dividing by the total mass
    // would become NaN here.
    const int32_t cone[3] = {CDS_KIND14, 0, 0};
    EXPECT_EQ(CQuorvRBody::AddPrimitiveMass(cone, none, 1.0f), 1);
    EXPECT_EQ(none.mass, 0.0f) << "a code without a mass row adds nothing";
    EXPECT_FALSE(std::isnan(none.com_offset.x));
}

TEST_F(QuorvMassTest, NoDensityNoMassTakesATenthAndNoMassFromThePrimitivesLeavesTheCoreBodyMassless)
{
    // With neither a mass nor a density the body falls back to a density of 0.1 and keeps it, so
    // the mass is a tenth of that in the first test; the fallback is reported but is not a
    // failure.
    CQuorvRBody* body = Driven(0.0f);
    body->SetPrimitiveSphere(1.0f);
    ASSERT_EQ(body->ComputeMass(), 1);
    EXPECT_EQ(TakeLines(), "CQuorvRBody: \"\"zero mass and zero density object\n");
    EXPECT_EQ(body->GetDensity(), 0.1f);
    EXPECT_NEAR(Local(body).mass, 4.1887903f * 0.000001f, 1e-12f);

    CQuorvRBody* cone = Driven(1.0f);
    cone->SetPrimitiveCode38(1.0f, 0.0f, 2.0f);
    // Prescribing a mass does not help when the primitives weigh nothing: the ratio would be 10 /
    // 0. The block stays at zero in both mass and inverse mass, and ComputeMass answers 0 on the
    // repeated call too.
    cone->SetMass(10.0f);
    EXPECT_EQ(cone->ComputeMass(), 0);
    EXPECT_EQ(cone->ComputeMass(), 0);
    EXPECT_EQ(Local(cone).mass, 0.0f) << "massless, not an infinite inverse mass";
    EXPECT_EQ(Local(cone).inv_mass, 0.0f);
    EXPECT_TRUE(cone->localFlags & QBL_NO_MASS);
    EXPECT_EQ(TakeLines(), "SPECIAL ASSERT: OBJECT:\"\" : invalid mass structure\n\n\n") << "reported once";
}

TEST_F(QuorvMassTest, TheCheckRefusesUpperBoundsAndNaNsAndNamesTheOwner)
{
    scene_support::CTestScene scene;
    CSceneObject owner(&scene);
    owner.SetName("crate_7");
    CQuorvRBody* body = Driven(1.0f);
    body->m_owner = &owner;
    body->SetPrimitiveSphere(1.0f);
    ASSERT_EQ(body->ComputeMass(), 1);
    EXPECT_EQ(CQuorvRBody::CheckMassStructure(body), 1);
    // A valid block to start from; the world block takes the same values, which is enough for a
    // check of ranges.
    const MassBlock good = Local(body);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float* field;
        float value;
    };
    MassBlock& local = body->physBody->m_local;
    // The fields point into the live blocks. The bounds themselves are refused, as 999999 and 1e8
    // show, and entries off the diagonal count too. Floats near 1e8 lie 8 apart, so the negative
    // value needs a step of 10 to end up beyond -1e8; a step of 1 would be rounded away.
    const Case cases[] = {
        {"mass 999999", &local.mass, 999999.0f},
        {"negative inverse mass", &local.inv_mass, -1.0f},
        {"inertia 1e8", &local.inertia[4], 100000000.0f},
        {"inverse inertia -1e8 - 10", &local.inv_inertia[2], -100000010.0f},
        {"NaN inertia", &local.inertia[7], nan},
        {"NaN world inverse mass", &body->physBody->m_world.inv_mass, nan},
    };
    for (const Case& c : cases) {
        // Both blocks are restored before each case, so that a refusal comes from the one field
        // written next.
        local = good;
        body->physBody->m_world = good;
        *c.field = c.value;
        EXPECT_EQ(CQuorvRBody::CheckMassStructure(body), 0) << c.what;
        EXPECT_EQ(TakeLines(), "SPECIAL ASSERT: OBJECT:\"crate_7\" : invalid mass structure\n\n\n") << c.what;
    }
    // The damage stays in place for both checks that follow, along with the NaN left in the world
    // block by the last case. An answer of 1 therefore means the check was skipped, not that the
    // values passed.
    local.inertia[4] = nan;
    body->physBody->m_world.mass = 0.0f;
    body->categoryFlags |= QBC_PLAYER;
    EXPECT_EQ(CQuorvRBody::CheckMassStructure(body), 1) << "a player's body is not checked";
    body->categoryFlags &= ~uint32_t(QBC_PLAYER);
    local.mass = 0.0f;
    EXPECT_EQ(CQuorvRBody::CheckMassStructure(body), 1) << "a massless body is not checked";
    EXPECT_EQ(TakeLines(), "");
    // The owner is a local of this test, so the body lets go of it before it is destroyed.
    body->m_owner = nullptr;
    Ctx().DestroyPhysObj(body);
}

TEST_F(QuorvMassTest, TheMassMarkerCrossesTheWorldCentreAndDrawsTheCoreBodysAxes)
{
    CRecordingRendDevice device;
    Body(1)->DrawMassDebug(&device);
    EXPECT_TRUE(device.m_lines.empty()) << "no core body: nothing";
    CQuorvRBody* body = Driven(1.0f);
    body->SetPrimitiveCapsule(0.5f, 2.0f);  // centre of mass at z = 1
    body->SetWorldTM(Placement(0, 1, Vec3(5, 0, 0)));  // a quarter turn about x: z goes to -y
    // The matrix is set first and then carried over to the core body, whose axes the marker draws.
    body->SyncPhysObject();
    body->DrawMassDebug(&device);
    ASSERT_EQ(device.m_lines.size(), 6u);
    // The centre of mass (0, 0, 1) turns to (0, -1, 0) and is then shifted by (5, 0, 0).
    const Vec3 centre(5, -1, 0);
    // The first three lines form the red cross. Their midpoints are compared, so neither their
    // length nor their direction is fixed by the test.
    for (int i = 0; i < 3; ++i) {
        const auto& cross = device.m_lines[size_t(i)];
        EXPECT_NEAR(Vec3Length(Vec3Sub(Vec3Scale(Vec3Add(cross.from, cross.to), 0.5f), centre)), 0.0f, 1e-5f) << i;
        // The top byte is masked out, so the alpha of the colour is left open.
        EXPECT_EQ(cross.colour & 0xffffffu, 0xff0000u);
    }
    const uint32_t colours[3] = {0xff0000u, 0x00ff00u, 0x0000ffu};
    for (int axis = 0; axis < 3; ++axis) {
        const auto& line = device.m_lines[size_t(3 + axis)];
        EXPECT_NEAR(Vec3Length(Vec3Sub(line.from, centre)), 0.0f, 1e-5f) << axis;
        // The other three lines start at the centre and run 5 units along the columns of the core
        // body's matrix: red for x, green for y, blue for z.
        const Vec3 expected = Vec3Add(centre, Vec3Scale(body->physBody->m_tm.GetColumn(axis), 5.0f));
        EXPECT_NEAR(Vec3Length(Vec3Sub(line.to, expected)), 0.0f, 1e-5f) << axis;
        EXPECT_EQ(line.colour & 0xffffffu, colours[axis]) << axis;
    }
    Ctx().DestroyPhysObj(body);
}

} // namespace
} // namespace quorv_test
