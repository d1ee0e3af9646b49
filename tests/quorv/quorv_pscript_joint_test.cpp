// The physics-script reader: joint and actuator blocks.
#include "quorv_actuator_fixture.h"
#include "quorv_pscript_fixture.h"

#include "physics/core/ph_joint_6dof.h"
#include "physics/core/ph_joint_hinge2.h"
#include "quorv/actuators/actuator2.h"
#include "scene/graph/scene_factory.h"

#include <string>
#include <vector>

namespace {

using namespace quorv_test;

// Two rigid boxes "a" (at the root) and "b" (at the arm), an animated sphere "ghost".
const std::string kBodies = "density(1) rbody { name(\"a\") primaddbox(1, 1, 1) }\n"
                            "rbody { name(\"b\") tm(\"arm\") primaddbox(1, 1, 1) }\n"
                            "abody { name(\"ghost\") primaddsphere(1) }\n";

// Puts the joint block under test behind the defaults and the three bodies of kBodies, so the
// names it uses belong to bodies already read.
class QuorvPScriptJointTest : public QuorvPScriptTest {
protected:
    int ReadJoint(const std::string& block, const std::string& defaults = "")
    {
        // The defaults stand at the top level ahead of everything else, so a word such as
        // breakable(100) is in force when the joint block starts.
        return Read("{ " + defaults + kBodies + "joint { " + block + " } }");
    }
    // Counts in the physics manager of the context, not in the interface, so a joint that a failed
    // block made and kept would still show.
    int32_t ManagedJoints() { return Ctx().GetPhysManager()->l_joints.count; }
};

TEST_F(QuorvPScriptJointTest, HingeTakesItsLimitInDegreesAndItsParameterBlock)
{
    ASSERT_EQ(ReadJoint("type(hinge) body(0, \"a\") body(1, \"b\") tm(0, \"arm\") pos(1, \"arm\")\n"
                        "limit(0, 30, 60, 0, 0, angle, 0, 0) motor(0, 2, 50, 0) damping(0, 5)",
                        "breakable(100) errred(0.2) "),
              1)
        << TakeLines();
    ASSERT_EQ(m_iface->GetJointCount(), 1);
    // Bodies are referred to by their index in file order: "a" is 0 and "b" is 1.
    EXPECT_EQ(m_iface->m_joints[0].body0, 0);
    EXPECT_EQ(m_iface->m_joints[0].body1, 1);
    auto* hinge = static_cast<PHYSICS::CPhJointHinge2F*>(m_iface->GetJoint(0));
    const PHYSICS::CPhJointLimit& limit = hinge->m_limit;
    // The script's degrees are stored as radians: 30 becomes pi/6, 0.5236, and 60 becomes pi/3,
    // 1.0472.
    EXPECT_FLOAT_EQ(limit.lower, 0.52359876f);
    EXPECT_FLOAT_EQ(limit.upper, 1.0471975f);
    EXPECT_EQ(limit.reserved[0], 0.0f);
    // The limit has an errred of its own. The default errred(0.2) goes to the joint's parameter
    // block, checked below, and leaves this one at 0.
    EXPECT_EQ(limit.errred, 0.0f);
    EXPECT_EQ(limit.flags, 0x80u);
    // In a joint block the velocity comes before the force: motor(0, 2, 50, 0) gives a target
    // velocity of 2 and a maximum force of 50.
    EXPECT_FLOAT_EQ(hinge->m_motor.max_force, 50.0f);
    EXPECT_FLOAT_EQ(hinge->m_motor.target_velocity, 2.0f);
    PHYSICS::CPhJointParams params;
    hinge->GetParamBlock(params);
    EXPECT_FLOAT_EQ(params.errred, 0.2f);
    EXPECT_FLOAT_EQ(params.breakforce, 100.0f);
    // Only the top byte is compared. It is 0x1a here, with breakable and errred given, and 0x18 in
    // the six-axis test, which gives neither.
    EXPECT_EQ(params.flags & 0xff000000u, 0x1a000000u);
    // Both frames at the arm bone (x 2) in world space.
    EXPECT_NEAR(hinge->WorldFrame0().GetTranslation().x, 2.0f, 1e-5f);
    EXPECT_NEAR(hinge->WorldFrame1().GetTranslation().x, 2.0f, 1e-5f);
}

TEST_F(QuorvPScriptJointTest, SixAxisModesAndUnbreakableParameters)
{
    ASSERT_EQ(ReadJoint("type(sixdof, free, fixed, limited, powered, limitedpowered, free) body(0, \"a\") "
                        "body(1, \"nobody\") Name"),
              1)
        << TakeLines();
    auto* joint = static_cast<PHYSICS::CPhJoint6DofF*>(m_iface->GetJoint(0));
    // One mode for each word after sixdof, in axis order: free is 0, fixed 1, limited 2 and
    // powered 4, and limitedpowered is the two bits together, 2 + 4 = 6.
    const int kModes[6] = {0, 1, 2, 4, 6, 0};
    for (int axis = 0; axis < 6; ++axis)
        EXPECT_EQ(joint->AxisMode(axis), kModes[axis]) << axis;
    // An unknown name for body 1 is no error: the joint is made with a null second body and index
    // -1. Body 0 is stricter and must name an rbody.
    EXPECT_EQ(joint->m_body1, nullptr);
    EXPECT_EQ(m_iface->m_joints[0].body1, -1);
    // The bare word, without parentheses or quotes, is itself taken as the joint's name.
    EXPECT_STREQ(m_iface->m_joints[0].name.GetTextOrEmpty(), "Name");
    PHYSICS::CPhJointParams params;
    joint->GetParamBlock(params);
    EXPECT_EQ(params.flags & 0xff000000u, 0x18000000u);
}

// Each block fails; a joint it made is released, not left in the physics manager.
TEST_F(QuorvPScriptJointTest, BrokenJointBlocksFailAndKeepNoJoint)
{
    struct t_case {
        const char* block;
        const char* message;  // logged, or null
    } const kCases[] = {
        {"", "Body 0 must specified and must be rbody"},
        {"type(hinge)", "Body 0 must specified and must be rbody"},
        {"type(hinge) body(0, \"ghost\")", "Body 0 must be rbody (instead of ghost)"},
        {"body(0, \"a\")", nullptr},
        {"type(hinge) body(0, \"a\") limit(4, 0, 0, 0, 0, none, 0, 0)", nullptr},
        {"type(hinge) body(0, \"a\") motor(-1, 0, 0, 0)", nullptr},
        {"type(hinge) body(0, \"a\") rot(4, 0, 0, 0)", nullptr},
        {"type(hinge) body(0, \"a\") move(-1, 0, 0, 0)", nullptr},
        {"type(hinge) body(0, \"a\") limit(0, 0, 0, 0, 0, sideways, 0, 0)", nullptr},
        {"type(spring) body(0, \"a\")", nullptr},
        {"type(hinge) type(slider) body(0, \"a\") name(\"x\")", nullptr},
    };
    for (const t_case& c : kCases) {
        // Counted afresh for each case and compared before Clear runs, so the reader itself must
        // have released the joint; the interface's cleanup cannot hide a leak.
        const int32_t joints = ManagedJoints();
        EXPECT_EQ(ReadJoint(c.block), 0) << c.block;
        const std::string lines = TakeLines();
        if (c.message) {
            EXPECT_NE(lines.find(c.message), std::string::npos) << c.block << "\n" << lines;
        }
        EXPECT_EQ(ManagedJoints(), joints) << c.block;
        // The bodies ahead of the broken block were read, so they are dropped here before the next
        // case adds "a", "b" and "ghost" again.
        m_iface->Clear();
    }
}

TEST_F(QuorvPScriptJointTest, SecondTypeReplacesTheFirstJoint)
{
    const int32_t joints = ManagedJoints();
    ASSERT_EQ(ReadJoint("type(hinge) type(fixed) body(0, \"a\")"), 1) << TakeLines();
    // One more joint and not two: the hinge made by the first type is gone once the second type
    // makes the fixed joint.
    EXPECT_EQ(ManagedJoints(), joints + 1);
    EXPECT_EQ(m_iface->GetJoint(0)->GetType(), PHYSICS::PH_JOINT_FIXED);
}

TEST_F(QuorvPScriptJointTest, ActuatorBlockBindsTheRopeEndsToBones)
{
    // No factory is registered for the rope yet. The reader turns type(rope) into the class name
    // Actuator2_Rope, fails to make one and logs that name.
    EXPECT_EQ(Read("{ actuator { type(rope) } }"), 0);
    EXPECT_NE(TakeLines().find("Actuator2_Rope"), std::string::npos);
    m_iface->Clear();
    ASSERT_EQ(m_scene.RegisterSceneFactory(new CSceneClassFactory<CTestActuator>("Actuator2_Rope")), 1);
    // The factory exists now, but tm comes before type, when there is no actuator whose end it
    // could bind. The order matters within the block.
    EXPECT_EQ(Read("{ actuator { tm(0, \"arm\", 1) type(rope) } }"), 0);
    m_iface->Clear();
    ASSERT_EQ(Read("{ actuator { type(rope) rope_params tm(0, \"arm\", 1) tm(1, \"leg\", 0) } }"), 1) << TakeLines();
    ASSERT_EQ(m_iface->m_actuators.size(), 1u);
    CActuator2* rope = m_iface->m_actuators[0];
    EXPECT_STREQ(rope->GetName(), "Actuator2_Rope");
    // The last argument of tm decides whether the end is tied to the model: 1 for end 0 gives the
    // model as its body, 0 for end 1 leaves the body null.
    EXPECT_EQ(rope->GetBody(0), m_model);
    EXPECT_EQ(rope->GetBody(1), nullptr);
    Vec3 end;
    // End 1 has no body but still has a place, that of the bone "leg" at y -2.
    ASSERT_EQ(rope->GetAttachPointWorld(1, &end), 1);
    EXPECT_FLOAT_EQ(end.y, -2.0f);
    EXPECT_TRUE(m_iface->m_flags & CQuorvModelInterface::FLAG_ACTUATORS);
    // One of the scene's actuators, built once with its ends bound; the interface's Clear takes it
    // out of the scene again.
    EXPECT_EQ(m_scene.ObjectForName("Actuator2_Rope"), rope);
    EXPECT_EQ(static_cast<CTestActuator*>(rope)->rebuilds, std::vector<int>{0});
    m_iface->Clear();
    EXPECT_EQ(m_scene.ObjectForName("Actuator2_Rope"), nullptr);
    // A refused block leaves nothing in the scene.
    EXPECT_EQ(Read("{ actuator { type(rope) tm(0, \"nobone\", 1) } }"), 0);
    // No Clear runs before this check: type(rope) was accepted before the unknown bone was met, so
    // the failing read has to take the actuator out itself.
    EXPECT_EQ(m_scene.ObjectForName("Actuator2_Rope"), nullptr);
}

} // namespace
