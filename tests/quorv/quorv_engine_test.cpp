// The plug-in's engine component: made by name, its shape factory, its path step, its refused
// member access, and shapes that outlive it.
#include "quorv_fixture.h"

#include "core/server/engine_core.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/rtti/link_lists.h"
#include "support/core/dotted_path.h"
#include "support/physics/fake_sim_ctx.h"
#include "support/scene/test_scene.h"

namespace quorv_test {
namespace {

// A core whose physics engine is the one a test gives.
class CEngineTestCore : public CEngineCore {
public:
    // Null until a test sets it, and borrowed: the test keeps ownership of the engine it points
    // to.
    CPhysicsEngineIface* GetPhysics() override { return physics; }
    CPhysicsEngineIface* physics = nullptr;
};

class QuorvEngineTest : public core_test::LoggingTest {
protected:
    void SetUp() override
    {
        LoggingTest::SetUp();
        m_core = std::make_unique<CEngineTestCore>();
        ASSERT_EQ(GetCoreLinkList().Walk(m_core.get()), 0);
        // Drops what the set-up logged, so a test starts from an empty log.
        TakeLines();
    }
    void TearDown() override
    {
        m_core.reset();
        LoggingTest::TearDown();
    }
    // Makes the engine through the core's factory by name and returns null if the name makes
    // nothing or an object of another type.
    std::unique_ptr<CQuorvPhysicsEngine> MakeEngine()
    {
        std::unique_ptr<CFactoryObject> made(m_core->CreateObject("quorv_physics_engine"));
        auto* engine = dynamic_cast<CQuorvPhysicsEngine*>(made.get());
        // Ownership moves only once the cast has succeeded; an object of another type stays with
        // made and is deleted on return.
        if (engine)
            made.release();
        return std::unique_ptr<CQuorvPhysicsEngine>(engine);
    }

    std::unique_ptr<CEngineTestCore> m_core;
};

TEST_F(QuorvEngineTest, IsMadeByNameAsACPhysicsSimAndMakesRigidShapesOnly)
{
    std::unique_ptr<CQuorvPhysicsEngine> engine = MakeEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_STREQ(engine->GetRTTI()->GetName(), "CPhysicsSim");
    EXPECT_STREQ(engine->GetFactoryName(), "quorv_physics_engine");
    // The query has to return the engine's own CPhysicsEngineIface base; the cast applies any base
    // offset, so the two addresses can be compared.
    EXPECT_EQ(QueryCoreIface<CPhysicsEngineIface>(engine.get()), static_cast<CPhysicsEngineIface*>(engine.get()));
    EXPECT_EQ(engine->CreateSimCtx(), nullptr);

    EXPECT_EQ(engine->CreateCDShape(1), nullptr);
    EXPECT_EQ(engine->m_shapeRecords.GetCount(), 0) << "a refused kind takes no record";
    // Capacity still 0 shows that the kind is checked before the record pool allocates anything.
    EXPECT_EQ(engine->m_shapeRecords.GetCapacity(), 0);
    std::unique_ptr<CPhysCDShape> shape(engine->CreateCDShape(0));
    ASSERT_NE(shape, nullptr);
    EXPECT_STREQ(shape->GetRTTI()->GetName(), "CQuorvCDShapeRigid");
    // An empty shape already holds one record, and this first one grows the pool from 0 to 64.
    EXPECT_EQ(engine->m_shapeRecords.GetCount(), 1);  // its head
    EXPECT_EQ(engine->m_shapeRecords.GetCapacity(), 64);
    EXPECT_EQ(engine->GetLiveShapeCount(), 1);
    shape.reset();
    EXPECT_EQ(engine->GetLiveShapeCount(), 0);
    // The head had index 0, the first record handed out, so the free list now starts there.
    EXPECT_EQ(engine->m_shapeRecords.GetFreeHead(), 0) << "the head went back to the pool";
}

TEST_F(QuorvEngineTest, TheShapeFactoryTakesTheCoresQuorvEngineOrMakesNothing)
{
    EXPECT_EQ(m_core->CreateObject("quorv_cd_shape_rigid"), nullptr) << "no physics engine";
    EXPECT_EQ(TakeErrors(),
              "quorv_cd_shape_rigid: the core's physics engine is not \"quorv_physics_engine\"; no shape made\n");
    CPhysicsSim other;
    m_core->physics = &other;
    EXPECT_EQ(m_core->CreateObject("quorv_cd_shape_rigid"), nullptr) << "another engine";
    // Clears the second refusal's message; otherwise the closing check for no errors would see it.
    TakeErrors();

    std::unique_ptr<CQuorvPhysicsEngine> engine = MakeEngine();
    m_core->physics = engine.get();
    EXPECT_EQ(CQuorvPhysicsEngine::OfCore(m_core.get()), engine.get());
    // Declared after the engine, so the shape is destroyed first and doesn't outlive its owner.
    std::unique_ptr<CFactoryObject> made(m_core->CreateObject("quorv_cd_shape_rigid"));
    auto* shape = dynamic_cast<CQuorvCDShapeRigid*>(made.get());
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetOwner(), engine.get());
    EXPECT_STREQ(shape->GetFactoryName(), "quorv_cd_shape_rigid");
    EXPECT_EQ(shape->AddSphere(1.0f), 0);
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(QuorvEngineTest, ThePathStepReachesTheCurrentScenesContextAndMembersAreRefused)
{
    std::unique_ptr<CQuorvPhysicsEngine> engine = MakeEngine();
    // Presets the count to -1, so a 0 afterwards must have been written by GetSubObject.
    auto step = [&](const char* item, int32_t* consumed) {
        CDottedPath path(item);
        *consumed = -1;
        return engine->GetSubObject(*path, consumed);
    };
    int32_t consumed = -1;
    EXPECT_EQ(step("core", &consumed), nullptr) << "no scene";
    EXPECT_EQ(consumed, 0);

    scene_support::CTestScene scene(m_core.get());
    FakeSimCtx ctx;
    scene.m_sim_ctx = &ctx;
    m_core->SetScene(&scene);
    // The item name matches in any letter case.
    for (const char* item : {"core", "CORE", "Core"}) {
        EXPECT_EQ(step(item, &consumed), &ctx) << item;
        EXPECT_EQ(consumed, 1) << item;
    }
    EXPECT_EQ(step("scene", &consumed), nullptr);
    EXPECT_EQ(consumed, 0);
    t_value numeric;
    numeric.tuple.SetInt(0, 1);
    EXPECT_EQ(engine->GetSubObject(numeric.tuple, &consumed), nullptr) << "not a text item";
    EXPECT_EQ(consumed, 0);
    // A known item is consumed even when it leads to null: with a scene but no context the count
    // is 1, whereas without a scene it was 0.
    scene.m_sim_ctx = nullptr;
    EXPECT_EQ(step("core", &consumed), nullptr) << "the scene's context, none here";
    EXPECT_EQ(consumed, 1);
    // The scene is a local, so the core must let go of it before it goes out of scope.
    m_core->SetScene(nullptr);

    CDottedPath member("physics_err_red");
    t_value value;
    value.tuple.SetFloat(0, 0.5f);
    EXPECT_FALSE(engine->ReadCVar(*member, value.tuple));
    EXPECT_FALSE(engine->WriteCVar(*member, value.tuple));
}

TEST_F(QuorvEngineTest, AnEngineDestroyedFirstReleasesItsShapesRecords)
{
    std::unique_ptr<CQuorvPhysicsEngine> engine = MakeEngine();
    CKeptShape first(engine.get()), second(engine.get());
    // The name is set because the refusal message checked at the end quotes it.
    first.SetName("first");
    const Vec3 size(1.0f, 1.0f, 1.0f);
    ASSERT_EQ(first.AddBox(&size), 0);
    const Vec3 vertices[3] = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, 1)};
    const int32_t indices[3] = {0, 1, 2};
    ASSERT_EQ(second.AddMesh(vertices, 3, 8, indices, 3, nullptr, 0), 0);
    // Destroys the engine while both shapes live. It has to detach them, leaving a null owner and
    // head -1, because their destructors run later, at the end of the test.
    engine.reset();
    EXPECT_EQ(TakeErrors(), "2 collision shape(s) outlive the physics engine; their primitives are released\n");
    EXPECT_EQ(first.GetOwner(), nullptr);
    EXPECT_EQ(first.GetHead(), -1);
    EXPECT_EQ(first.GetPrimitiveCount(), 0);
    // With the count at 0, index 0 is out of range and reads as CDK_OTHER.
    EXPECT_EQ(first.GetPrimitiveKind(0), CDK_OTHER);
    EXPECT_EQ(first.GetTree(), nullptr);
    // Without an owner there is no pool to take a record from, so the add returns -1 and the shape
    // logs the reason itself.
    EXPECT_EQ(first.AddSphere(1.0f), -1);
    EXPECT_EQ(first.lines,
              (std::vector<std::string>{"E CD-shape \"first\": no primitive can be added: the shape's physics engine is gone"}));
    first.Clear();  // nothing to give back, no head to take
    EXPECT_EQ(first.GetHead(), -1);
}

} // namespace
} // namespace quorv_test
