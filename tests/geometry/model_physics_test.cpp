// The model node's physics on the fake simulation context: the body each record kind asks for,
// the kinds that rules force, the collision shape or the fitted box, the option bits and the
// parameter order, records of every length, failures, the rebuild on a record change, matrices,
// clones and the physics debug shaders.
#include "model_scene_fixture.h"

#include "anim/anim_object.h"
#include "core/server/engine_core.h"
#include "foundation/math/matrix_utils.h"
#include "support/geometry/phys_model_support.h"
#include "physics/iface/phys_shape.h"
#include "support/physics/fake_sim_ctx.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace geometry_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// These tests run model nodes against a fake simulation context that keeps the bodies it makes
// and, on each body, a log of the calls made to it. A test builds a node with Prop or Crate, may
// attach a physics record and flags, calls CreatePhysics, and reads the result through Body.
// Records and flags have to be in place before CreatePhysics, because a body that already exists
// is kept; a later record change goes through OnDDEChanged instead. The record service, the shape
// service and the context belong to the fixture and must outlive the nodes that use them.
class ModelPhysicsTest : public ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        m_records = std::make_unique<CPhysRecordService>();
        // The base SetUp makes m_scene, so the context can be attached only after it has run.
        m_scene->m_sim_ctx = &m_ctx;
    }
    void TearDown() override
    {
        // Nodes, scene and cache go first, while the record and shape services still exist. The
        // base TearDown calls ReleaseModels again, which then finds empty members and does no
        // harm.
        ReleaseModels();
        m_records.reset();
        m_shapes.reset();
        ModelSceneTest::TearDown();
    }
    // A prop with the given number of usable collision shapes (version 7 model file).
    CAnimModel* Prop(int shapes)
    {
        if (!m_shapes)
            m_shapes = std::make_unique<CPhysShapeService>();
        // The shape count is part of the file name, so props with different counts do not
        // overwrite each other: Prop(2) writes shapes2.mdl and loads it as T\shapes2.
        const std::string path = "DATA\\MODELS\\T\\shapes" + std::to_string(shapes) + ".mdl";
        // The list is a count line followed by one entry per shape. For two shapes it reads 2,
        // then "s0" { 1 "box" } and "s1" { 1 "box" }.
        std::string list = std::to_string(shapes) + "\n";
        for (int n = 0; n < shapes; ++n)
            list += "\"s" + std::to_string(n) + "\" { 1 \"box\" }\n";
        WriteModel(path, PropText(7, "box", "1\n\"lid\" \"box\" 0 1 0 0 0 0 1 0 0 0 0 1 0\n", list));
        CAnimModel* node = NewModel();
        // EXPECT and not ASSERT, because a fatal assertion needs a function returning void. After
        // a failed load the test goes on with the node.
        EXPECT_EQ(node->LoadModel(("T\\shapes" + std::to_string(shapes)).c_str()), 1) << TakeLines();
        return node;
    }
    // The generated crate: no collision shapes.
    CAnimModel* Crate()
    {
        CAnimModel* node = NewModel();
        EXPECT_EQ(node->LoadModel("DEMO\\crate"), 1) << TakeLines();
        return node;
    }
    // The cast relies on the node's physics object coming from the fake context. A null object
    // stays null, so the tests can use the result as a check for a body.
    CFakeRigid* Body(CAnimModel* node) { return static_cast<CFakeRigid*>(node->GetPhysObject()); }

    FakeSimCtx m_ctx;
    std::unique_ptr<CPhysRecordService> m_records;
    std::unique_ptr<CPhysShapeService> m_shapes;
};

TEST_F(ModelPhysicsTest, EveryKindMakesItsObjectWithTheShapeBoundAndTheNodeAsOwner)
{
    struct t_case {
        uint32_t kind;
        int made;       // an object exists
        int type;       // its type
        int32_t flags;  // its creation flags
        int through_node;  // a creator given the node
    };
    // Kinds 1 to 4 give rigid bodies that differ in creation flags, with 2 and 4 alike. Kinds 5, 7
    // and 8 go through a creator that is given the node. Kinds 0, 6 and 9 make nothing.
    const t_case cases[] = {
        {0, 0, 0, 0, 0},           {1, 1, PHT_RIGID, 4, 0}, {2, 1, PHT_RIGID, 1, 0},
        {3, 1, PHT_RIGID, 2, 0},   {4, 1, PHT_RIGID, 1, 0}, {5, 1, PHT_RAGDOLL, 0, 1},
        {6, 0, 0, 0, 0},           {7, 1, PHT_CAR, 0, 1},   {8, 1, PHT_SCRIPTED, 0, 1},
        {9, 0, 0, 0, 0},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        CAnimModel* node = Prop(1);
        m_records->SetRecord(node, PhysRecordBytes(c.kind));
        // Drops the lines logged so far, so the check for kind 9 sees only what CreatePhysics
        // reports.
        TakeLines();
        // The answer is 1 even for kinds that make no object, so the body has to be checked
        // separately.
        ASSERT_EQ(node->CreatePhysics(), 1);
        CFakeRigid* body = Body(node);
        ASSERT_EQ(body != nullptr, c.made != 0);
        if (c.kind == 9) {
            EXPECT_THAT(TakeErrors(), HasSubstr("unknown physics kind 9"));
        }
        if (!body)
            continue;
        EXPECT_EQ(body->type, c.type);
        EXPECT_EQ(body->GetCreateFlags(), c.flags);
        EXPECT_EQ(body->m_owner, node);
        EXPECT_EQ(body->made_for, c.through_node ? node : nullptr);
        // The prop has a collision shape in every round, but only the rigid kinds 1 to 4 bind it;
        // for the other bodies the shape must stay null.
        const bool shaped = c.kind >= 1 && c.kind <= 4;
        EXPECT_EQ(static_cast<CBaseObject*>(body->shape),
                  shaped ? node->GetAnimObject()->GetCDShapes().front() : nullptr);
        ASSERT_EQ(node->ReleasePhysics(), 1);
        EXPECT_EQ(node->GetPhysObject(), nullptr);
        // The context's list must be empty again after the release, which also gives the next kind
        // a clean start.
        EXPECT_TRUE(m_ctx.created.empty()) << "released through the context";
    }
    CAnimModel* option = Prop(1);
    m_records->SetRecord(option, PhysRecordBytes(2, {}, 0x2));
    option->CreatePhysics();
    ASSERT_TRUE(Body(option));
    EXPECT_EQ(Body(option)->GetCreateFlags(), 1 | 8) << "option bit 0x2 adds the creation flag 8";
}

TEST_F(ModelPhysicsTest, RecordOptionsAndParametersAreSetInTheirOrder)
{
    CAnimModel* node = Prop(1);
    // The parameters are numbered by position, so each value in the call log tells which parameter
    // was passed.
    m_records->SetRecord(node, PhysRecordBytes(2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0x1 | 0x4 | 0x40));
    node->CreatePhysics();
    ASSERT_TRUE(Body(node));
    // ElementsAre pins the whole sequence. Flags 1, 4, 8, 16 and 32 are cleared before 1 and 32
    // are set, so a clear cannot undo a set. Binding a ready shape leaves no entry, unlike the
    // fitted box in the forced physics test.
    EXPECT_THAT(Body(node)->calls,
                ElementsAre("SetContactSwitches 1 1", "SetBodyFlag 1 0", "SetBodyFlag 4 0", "SetBodyFlag 8 0",
                            "SetBodyFlag 16 0", "SetBodyFlag 32 0", "SetBodyFlag 1 1", "SetBodyFlag 32 1",
                            "SetBodyFlag 2 0",
                            // P5, P2, P1, P4, P3, P6, P7
                            "SetVelocityDamping 6 7", "SetDensity 2", "SetMass 1", "SetInertiaScale 5",
                            "SetFrictionElasticity 3 4", "SetMaxVelocity 8 9", "SetShootEfficiency 10"));
    EXPECT_EQ(Body(node)->set_tm_calls, 1);
}

TEST_F(ModelPhysicsTest, DisabledPhysicsMakesAKindTwoRecordAStaticBody)
{
    CAnimModel* node = Prop(1);
    m_records->SetRecord(node, PhysRecordBytes(2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The flag has to be set before the body is made. The same kind without it gives creation
    // flags 1, as the table of the first test shows.
    node->SetRtFlags(node->GetRtFlags() | CAnimModel::RT_PHYSICS_DISABLED);
    node->CreatePhysics();
    ASSERT_TRUE(Body(node));
    EXPECT_EQ(Body(node)->GetCreateFlags(), 2) << "body type 2: static";
    EXPECT_THAT(Body(node)->calls, testing::Contains("SetBodyFlag 2 0")) << "a record clears flag 2";
    EXPECT_THAT(Body(node)->calls, testing::Contains("SetMass 1")) << "and sets the parameters";
}

TEST_F(ModelPhysicsTest, WithoutRecordAndShapesOnlyNoCdShapesGivesAStaticFittedBox)
{
    // No record, no shapes and no flag: nothing asks for a body.
    CAnimModel* plain = Crate();
    plain->CreatePhysics();
    EXPECT_EQ(plain->GetPhysObject(), nullptr);

    CAnimModel* node = Crate();
    node->GetAnimObject()->SetFlags(node->GetAnimObject()->GetFlags() | CAnimObject::FLAG_NO_CD_SHAPES);
    // Turned a quarter about z and moved: the box's offset stays in the node's own axes.
    Matrix44 place;
    MatrixFromEuler(place, 0.0f, 0.0f, float(M_PI / 2));
    place.SetTranslation(Vec3(5.0f, 1.0f, -3.0f));
    node->SetLocalTM(place, 0);
    Vec3 min, max;
    // Taken in the node's own axes, these bounds give the expected box whatever the node's
    // placement.
    node->GetLocalBounds(&min, &max);
    node->CreatePhysics();
    CFakeRigid* body = Body(node);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->GetCreateFlags(), 2);
    // Half the extent is (max - min) / 2 and the centre (max + min) / 2: bounds from -1 to 3 would
    // give 2 and 1.
    EXPECT_NEAR(body->shape_half.x, (max.x - min.x) * 0.5f, 1e-5f);
    EXPECT_NEAR(body->shape_half.y, (max.y - min.y) * 0.5f, 1e-5f);
    // Elements 3, 7 and 11 hold the translation. If the node's move to (5, 1, -3) were mixed into
    // the box's offset, these three checks would fail.
    EXPECT_NEAR(body->shape_local.m[3], (max.x + min.x) * 0.5f, 1e-5f);
    EXPECT_NEAR(body->shape_local.m[7], (max.y + min.y) * 0.5f, 1e-5f);
    EXPECT_NEAR(body->shape_local.m[11], (max.z + min.z) * 0.5f, 1e-5f);
    // With the node's quarter turn mixed in, this element would be about 0, the cosine of 90
    // degrees.
    EXPECT_EQ(body->shape_local.m[0], 1.0f) << "no rotation of its own";
    // Flag 2 is the last call here because no parameters follow without a record.
    EXPECT_EQ(body->calls.back(), "SetBodyFlag 2 1") << "kind 3 without a record keeps flag 2";

    CAnimModel* flagged = Crate();
    flagged->GetAnimObject()->SetFlags(flagged->GetAnimObject()->GetFlags() | CAnimObject::FLAG_NO_CD_SHAPES);
    // This system flag leaves the body itself in place and turns only the final flag 2 call from 1
    // to 0.
    flagged->SetSysFlags(flagged->GetSysFlags() | CAnimModel::SYS_PHYS_FLAG2_CLEAR);
    flagged->CreatePhysics();
    ASSERT_TRUE(Body(flagged));
    EXPECT_EQ(Body(flagged)->calls.back(), "SetBodyFlag 2 0");
}

TEST_F(ModelPhysicsTest, TheDemoFloorSaysNoCdShapesAndIsAStaticBox)
{
    // Model and configuration are written into the test's data tree before the load. The
    // configuration is read from the shipped file, so an edit there that drops the flag fails this
    // test.
    WriteModel("DATA\\MODELS\\DEMO\\floor.mdl", DemoModelText("floor"));
    WriteModel("DATA\\MODELS\\DEMO\\floor.cfg",
               fixture::ReadHostFile(CORVANE_SOURCE_DIR "/data/DATA/MODELS/DEMO/floor.cfg"));
    CAnimModel* floor = NewModel();
    ASSERT_EQ(floor->LoadModel("DEMO\\floor"), 1) << TakeLines();
    EXPECT_TRUE(floor->GetAnimObject()->GetFlags() & CAnimObject::FLAG_NO_CD_SHAPES);
    floor->CreatePhysics();
    ASSERT_TRUE(Body(floor));
    EXPECT_EQ(Body(floor)->GetCreateFlags(), 2);
}

TEST_F(ModelPhysicsTest, ForcedPhysicsGivesASwitchedOnBodyForAKindZeroRecord)
{
    CAnimModel* node = Crate();
    m_records->SetRecord(node, PhysRecordBytes(0));
    // A kind 0 record makes nothing by itself; the system flag is what produces the body. The
    // crate has no shapes, so the box has to be fitted.
    node->SetSysFlags(node->GetSysFlags() | CAnimModel::SYS_FORCED_PHYSICS);
    Matrix44 place;
    place.SetIdentity();
    place.SetTranslation(Vec3(2.0f, 0.0f, 4.0f));
    node->SetLocalTM(place, 0);
    node->CreatePhysics();
    CFakeRigid* body = Body(node);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->GetCreateFlags(), 1);
    // The node was placed before the body was made, so the body must start at the node's x of 2.
    EXPECT_EQ(body->world.m[3], 2.0f);
    EXPECT_EQ(body->enabled, 1);
    EXPECT_THAT(body->calls, ElementsAre(testing::StartsWith("SetShapeOrientedBox"), "SetContactSwitches 1 1"))
        << "a fitted box, switched on; no flags or parameters";

    CAnimModel* never = Crate();
    never->SetSysFlags(never->GetSysFlags() | CAnimModel::SYS_FORCED_PHYSICS | CAnimModel::SYS_NEVER_PHYSICAL);
    never->CreatePhysics();
    EXPECT_EQ(never->GetPhysObject(), nullptr) << "never physical wins";
}

TEST_F(ModelPhysicsTest, TwoShapesAreReportedAndTheFirstIsBound)
{
    CAnimModel* node = Prop(2);
    // The error line quotes the node's name, so the name must be set before CreatePhysics.
    node->SetName("twin");
    TakeLines();
    node->CreatePhysics();
    // A wrong shape count is reported but does not stop the body from being made; the front shape
    // of the list is used.
    EXPECT_THAT(TakeErrors(), HasSubstr("\"twin\" - invalid number of CD-shapes (model \"T\\shapes2\")"));
    ASSERT_TRUE(Body(node));
    EXPECT_EQ(static_cast<CBaseObject*>(Body(node)->shape), node->GetAnimObject()->GetCDShapes().front());
}

TEST_F(ModelPhysicsTest, AScaledNodeIsReportedAndGetsABodyAnyway)
{
    // The two factors lie on either side of the 1.05 limit: 1.04 passes silently, 1.2 is reported.
    for (float scale : {1.04f, 1.2f}) {
        CAnimModel* node = Prop(1);
        node->SetName("big");
        Matrix44 place;
        place.SetIdentity();
        // Only the x axis is stretched, so scale on a single axis has to be enough for the report.
        place.m[0] = scale;
        node->SetLocalTM(place, 0);
        TakeLines();
        node->CreatePhysics();
        const std::string errors = TakeErrors();
        // One comparison covers both directions: the line must appear for 1.2, and the 1.04 round
        // fails if it does.
        EXPECT_EQ(errors.find("Object \"big\" (T\\shapes1) contains scale, physics collisions will be incorrect") !=
                      std::string::npos,
                  scale > 1.05f)
            << scale << errors;
        EXPECT_TRUE(node->GetPhysObject());
    }
}

TEST_F(ModelPhysicsTest, RecordsShorterThanTheirFieldsCountAsMissing)
{
    // A kind-2 record cut to each length: whole, it makes an animated body; shorter, the node has
    // no record and its shape makes it static.
    const std::vector<uint8_t> whole = PhysRecordBytes(2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0x7F);
    // The loop runs past the needed size, up to 64 bytes. Where a length exceeds the original
    // bytes, resize pads with 0xFF, and the padding must not change the result.
    for (size_t length = 0; length <= 64; ++length) {
        SCOPED_TRACE(testing::Message() << length << " bytes");
        std::vector<uint8_t> bytes = whole;
        bytes.resize(length, 0xFF);
        CAnimModel* node = Prop(1);
        m_records->SetRecord(node, bytes);
        node->CreatePhysics();
        ASSERT_TRUE(Body(node));
        // At 45 bytes the record counts and option bit 0x2 adds flag 8, giving 1 | 8 = 9. At 44
        // bytes it is ignored as a whole and the shape alone gives the static body, flags 2.
        EXPECT_EQ(Body(node)->GetCreateFlags(), length >= 45 ? 1 | 8 : 2);
        EXPECT_EQ(Body(node)->calls.back(), length >= 45 ? "SetShootEfficiency 10" : "SetBodyFlag 2 1");
        node->ReleasePhysics();
    }
}

TEST_F(ModelPhysicsTest, FailuresAreReportedAndLeaveTheNodeWithoutPhysics)
{
    CAnimModel* node = Prop(1);
    node->SetName("prop");
    m_records->SetRecord(node, PhysRecordBytes(5));
    m_ctx.creation_fails = 1;
    TakeLines();
    // Failure does not show in the answer, which is still 1; the error line and the null object
    // are the signs of it.
    EXPECT_EQ(node->CreatePhysics(), 1);
    EXPECT_THAT(TakeErrors(), HasSubstr("\"prop\" - the simulation context made no physics object of kind 5"));
    EXPECT_EQ(node->GetPhysObject(), nullptr);
    // Creation works again from here, so the second failure can come only from binding the shape.
    m_ctx.creation_fails = 0;

    // A shape that is no collision shape of the physics does not bind.
    Prop(1);
    WriteModel("DATA\\MODELS\\T\\foreign.mdl",
               PropText(7, "box", "1\n\"lid\" \"box\" 0 1 0 0 0 0 1 0 0 0 0 1 0\n", "1\n\"foreign\" { 1 \"box\" }\n"));
    CAnimModel* other = NewModel();
    ASSERT_EQ(other->LoadModel("T\\foreign"), 1) << TakeLines();
    // The shape is counted like a usable one, so the node passes the count check, is treated as
    // kind 3, and fails only at the binding.
    ASSERT_EQ(other->GetAnimObject()->GetCDShapes().size(), 1u);
    other->SetName("foreign");
    TakeLines();
    EXPECT_EQ(other->CreatePhysics(), 1);
    EXPECT_THAT(TakeErrors(), HasSubstr("\"foreign\" - the CD-shape does not bind to the physics object of kind 3"));
    EXPECT_EQ(other->GetPhysObject(), nullptr);
    // The body existed before the binding failed. If it were not handed back, the context would
    // keep an object that no node points to.
    EXPECT_TRUE(m_ctx.created.empty()) << "the unshaped body went back to the context";
}

TEST_F(ModelPhysicsTest, WithoutContextNothingIsMadeAndAChangedRecordRebuildsTheBody)
{
    CAnimModel* node = Prop(1);
    m_scene->m_sim_ctx = nullptr;
    EXPECT_EQ(node->CreatePhysics(), 1);
    EXPECT_EQ(node->GetPhysObject(), nullptr);
    m_scene->m_sim_ctx = &m_ctx;

    node->CreatePhysics();
    CBaseObject* first = node->GetPhysObject();
    ASSERT_TRUE(first);
    node->CreatePhysics();
    EXPECT_EQ(node->GetPhysObject(), first) << "the first object stays";
    m_records->SetRecord(node, PhysRecordBytes(1));
    // CreatePhysics leaves an existing body alone, so the new record takes effect through this
    // call. The static body is replaced by one of kind 1, with creation flags 4.
    node->OnDDEChanged();
    ASSERT_TRUE(Body(node));
    EXPECT_EQ(Body(node)->GetCreateFlags(), 4);
    EXPECT_EQ(m_ctx.created.size(), 1u) << "the old one destroyed";

    // A new local matrix reaches the body; a clone gets a body of its own.
    Matrix44 place;
    place.SetIdentity();
    place.SetTranslation(Vec3(7.0f, 0.0f, 0.0f));
    node->SetLocalTM(place, 1);
    EXPECT_EQ(Body(node)->world.m[3], 7.0f);
    std::unique_ptr<CSceneObject> copy(node->Clone(m_scene.get()));
    ASSERT_TRUE(copy);
    auto* clone_body = static_cast<CFakeRigid*>(copy->GetPhysObject());
    ASSERT_TRUE(clone_body);
    EXPECT_NE(clone_body, Body(node));
    EXPECT_EQ(clone_body->m_owner, copy.get());
    // Flags 4 show that the clone has the record too: without one, its shape would give it a
    // static body with flags 2.
    EXPECT_EQ(clone_body->GetCreateFlags(), 4);
    copy.reset();
    EXPECT_EQ(m_ctx.created.size(), 1u) << "the clone's body goes with it";
}

TEST_F(ModelPhysicsTest, PhysicsDebugShaderFollowsTheObjectsStateFlagsAndKind)
{
    // The shaders are registered under their file names before LoadDebugShaders runs, so that it
    // can find them.
    for (const char* name : {"world", "animbody", "rigidbody", "sobstacle", "ragdoll", "car"})
        m_shaders->AddNamedShader(std::string("DATA\\SHADERS\\physobj_") + name + ".shader",
                                  "{ STAGE MTEX BLEND ONE ZERO 0 { } }");
    Core()->LoadDebugShaders();
    struct t_case {
        int32_t flags;
        int type;
        int fixed;
        int shader;  // -1: none
    };
    // Flag 0x1 wins over 0x4. Flag 0x2 is split by the fixed field, flag 0x4 by the object type; a
    // scripted object and flag 0x8 alone have no shader.
    const t_case cases[] = {
        {0x1 | 0x4, PHT_RIGID, 0, CAnimModel::DEBUG_SHADER_PHYS_ANIMBODY},
        {0x2, PHT_RIGID, 1, CAnimModel::DEBUG_SHADER_PHYS_SOBSTACLE},
        {0x2, PHT_RIGID, 0, CAnimModel::DEBUG_SHADER_PHYS_WORLD},
        {0x4, PHT_RIGID, 0, CAnimModel::DEBUG_SHADER_PHYS_RIGIDBODY},
        {0x4, PHT_RAGDOLL, 0, CAnimModel::DEBUG_SHADER_PHYS_RAGDOLL},
        {0x4, PHT_CAR, 0, CAnimModel::DEBUG_SHADER_PHYS_CAR},
        {0x4, PHT_SCRIPTED, 0, -1},
        {0x8, PHT_RIGID, 0, -1},
    };
    CAnimModel* node = Prop(1);
    // Both outputs start non-zero, so the checks prove that the call clears them when it answers
    // 0. The made-up shader pointer is never dereferenced.
    ShaderHandle handle = 1;
    CShader* shader = reinterpret_cast<CShader*>(&handle);
    EXPECT_EQ(node->GetPhysDebugShader(&handle, &shader), 0) << "no physics object";
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(shader, nullptr);
    node->CreatePhysics();
    ASSERT_TRUE(Body(node));
    for (const t_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " type " << c.type << " fixed " << c.fixed);
        // The fake's fields are overwritten in place, so one body serves the whole table without
        // being rebuilt.
        Body(node)->m_create_flags = c.flags;
        Body(node)->type = c.type;
        Body(node)->fixed = c.fixed;
        EXPECT_EQ(node->GetPhysDebugShader(&handle, &shader), c.shader >= 0 ? 1 : 0);
        EXPECT_EQ(handle, c.shader >= 0 ? Core()->GetDebugShaderHandle(c.shader) : 0u);
        EXPECT_EQ(shader != nullptr, c.shader >= 0);
    }
}

} // namespace
} // namespace geometry_test
