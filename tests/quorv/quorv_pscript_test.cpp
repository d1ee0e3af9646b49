// The physics-script reader: the top level, values, parameter keywords and body blocks.
#include "quorv_pscript_fixture.h"

#include <cfloat>

namespace {

using namespace quorv_test;

TEST_F(QuorvPScriptTest, BlocksStartFromTheDefaultsAboveThem)
{
    // Top-level words set the values each later block starts from; a block's own words change only
    // its copy, which is why "d" does not see the density of "b".
    ASSERT_EQ(Read("{ density(3) flags(walkable, push) maxvelocity(inf, 10)\n"
                   "  rbody { name(\"a\") primaddbox(1, 1, 1) }\n"
                   "  rbody { name(\"b\") density(halfdist(\"root\", \"hand\")) primaddsphere(0.5) }\n"
                   "  rbody { name(\"c\") mass(5) density(3) flags(collide) primaddbox(1, 1, 1) }\n"
                   "  RBODY { Name(\"d\") MASS(7) PrimAddBox(1, 1, 1) } }"),
              1)
        << TakeLines();
    ASSERT_EQ(m_iface->GetBodyCount(), 4);
    CQuorvRBody* a = BodyNamed("a");
    EXPECT_FLOAT_EQ(a->GetDensity(), 3.0f);
    EXPECT_EQ(a->GetCategoryMask(), 0x1200u);
    // The word inf is read as FLT_MAX, the largest finite float, not as an infinity.
    EXPECT_EQ(a->GetMaxLinearVelocity(), FLT_MAX);
    EXPECT_FLOAT_EQ(a->GetMaxAngularVelocity(), 10.0f);
    // Half the distance of bones 4 apart; the block's own density for this block only.
    EXPECT_FLOAT_EQ(BodyNamed("b")->GetDensity(), 2.0f);
    EXPECT_FLOAT_EQ(BodyNamed("c")->GetDensity(), 3.0f);
    // Mass and density displace each other and the later one stands: mass(5) followed by
    // density(3) leaves a mass of 0.
    EXPECT_EQ(BodyNamed("c")->mass, 0.0f);
    // A block's flags add to the inherited ones: collide brings 0x400, and 0x1200 | 0x400 is
    // 0x1600.
    EXPECT_EQ(BodyNamed("c")->GetCategoryMask(), 0x1600u);
    // Keywords match in any case, and the block's own mass wins over the default density. The body
    // stores it scaled by kMassUnit.
    EXPECT_FLOAT_EQ(BodyNamed("d")->mass, 7.0f * CQuorvRBody::kMassUnit);
    EXPECT_TRUE(m_iface->m_flags & CQuorvModelInterface::FLAG_SCRIPTED);
}

TEST_F(QuorvPScriptTest, BodiesArePlacedAtBonesAndShapedInTheirOwnFrame)
{
    ASSERT_EQ(Read("{ density(1) rbody { name(\"arm\") affecting(\"hand\") tm(\"arm\") move(0, 1, 0)\n"
                   "          primaddcapsule(2, 0.25) primmove(0, 0, 1) shift_com(1, 0, 0) }\n"
                   "  abody { name(\"ghost\") shift_com(1, 0, 0) primaddsphere(1) } }"),
              1)
        << TakeLines();
    CQuorvRBody* arm = BodyNamed("arm");
    ASSERT_NE(arm, nullptr);
    const Vec3 at = arm->worldTM.GetTranslation();
    // tm puts the body at the bone "arm", (2, 0, 0), and move adds (0, 1, 0) to that.
    EXPECT_FLOAT_EQ(at.x, 2.0f);
    EXPECT_FLOAT_EQ(at.y, 1.0f);
    // The bone the body drives comes from affecting, not from tm or from the body's name, which
    // both say "arm" here.
    EXPECT_EQ(m_iface->m_bodies[0].bone, m_iface->FindBone("hand"));
    // The capsule (radius first in the shape) moved along its own z axis.
    auto* shape = static_cast<CQuorvCDShapeRigid*>(arm->GetShape());
    Matrix44 prim;
    ASSERT_EQ(shape->GetPrimitiveTM(0, &prim), 1);
    EXPECT_FLOAT_EQ(prim.GetTranslation().z, 1.0f);
    // The rigid body is weighed and its centre shifted; the animated one has no core body.
    Vec3 centre;
    ASSERT_EQ(arm->GetCentreOfMass(&centre), 1);
    // The centre is in world space: the body's x of 2 plus the shift of 1. The capsule's own move
    // is along z and leaves x alone.
    EXPECT_NEAR(centre.x, 3.0f, 1e-4f);
    EXPECT_EQ(BodyNamed("ghost")->physBody, nullptr);
}

TEST_F(QuorvPScriptTest, BinarizedScriptsReadAsText)
{
    // The second argument makes the fixture binarize the same text and open the stream in binary
    // mode.
    ASSERT_EQ(Read("{ density(4) rbody { name(\"a\") primaddbox(1, 2, 3) } }", 1), 1) << TakeLines();
    ASSERT_EQ(m_iface->GetBodyCount(), 1);
    EXPECT_FLOAT_EQ(BodyNamed("a")->GetDensity(), 4.0f);
}

TEST_F(QuorvPScriptTest, BodyWithoutPrimitivesLeavesNoBodyAndNoShape)
{
    const int32_t bodies = Ctx().GetBodyCount();
    // The read succeeds although primadd(0) adds no primitive: an empty body is dropped quietly,
    // not treated as an error.
    ASSERT_EQ(Read("{ rbody { name(\"empty\") primadd(0) density(2) } }"), 1) << TakeLines();
    EXPECT_EQ(m_iface->GetBodyCount(), 0);
    // The context and the engine are checked too, since a body or shape could be gone from the
    // interface and still be alive there.
    EXPECT_EQ(Ctx().GetBodyCount(), bodies);
    EXPECT_EQ(m_engine->GetCDShapeCount(), 0);
    EXPECT_EQ(m_engine->GetLiveShapeCount(), 0);
}

// Each broken script fails the read; clearing the interface leaves no body or shape behind.
TEST_F(QuorvPScriptTest, BrokenScriptsFailAndLeaveNothingAfterClear)
{
    const int32_t bodies = Ctx().GetBodyCount();
    // Some faults come at once, others after work has been done: the script with two rbody blocks
    // fails in the second, when the first body is already complete.
    const char* const kBroken[] = {
        "rbody { }",
        "{ flags() }",
        "{ flags(walkable, shiny) }",
        "{ density 2 }",
        "{ nosuchword(1) }",
        "{ rbody { primaddbox(1, 1, 1) tm(\"nobone\") } }",
        "{ rbody { primaddbox(1, 1, 1) primadd(1.5) } }",
        "{ density(1) rbody { primaddbox(1, 1, 1) }\n"
        "  rbody { density(dist(\"root\", \"nobone\")) primaddbox(1, 1, 1) } }",
        "{ rbody { primaddbox(1, 1, 1) }",
        "{ 5 }",
        "",
    };
    for (const char* script : kBroken) {
        EXPECT_EQ(Read(script), 0) << script;
        // Clear comes before the counts because a failed read may leave the bodies it had finished
        // in the interface. Without it they would also carry over into the next script.
        m_iface->Clear();
        EXPECT_EQ(Ctx().GetBodyCount(), bodies) << script;
        EXPECT_EQ(m_engine->GetCDShapeCount(), 0) << script;
    }
    TakeLines();
}

} // namespace
