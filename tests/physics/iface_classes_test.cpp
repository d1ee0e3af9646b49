/*
 * Exercises the physics interfaces through base pointers, using the small test classes for the
 * pure slots and the base classes' own defaults for the rest. The engine tests follow a named
 * shape from creation through registration, reference counting and release. The object and agent
 * tests cover class lookup, mass rules, default answers and the speed estimate. The trace tests
 * call AcceptTraceHit directly on hand-filled queries, so they need no world. Output arguments are
 * often preset to a wrong value, which shows whether a slot really writes them.
 */
#include "iface_test_classes.h"
#include "physics/iface/phys_sim.h"
#include "support/physics/fake_sim_ctx.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace physics_test {
namespace {

// An output object that keeps the lines logged through it.
class CLogLines : public CBaseObject {
public:
    // Formats into a fixed buffer; vsnprintf cuts a longer line at 255 characters and still
    // terminates it.
    void Log(const char* format, ...) override
    {
        char line[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        lines.push_back(line);
    }
    std::vector<std::string> lines;
};

// An engine whose shape creator (slot 2) makes test shapes.
class CTestEngine : public CPhysicsSim {
public:
    // Each shape gets the address of this engine's counter, so a shape must be deleted before the
    // engine goes out of scope. Kinds other than 0 give null.
    CPhysCDShape* CreateCDShape(int kind) override { return kind == 0 ? new CTestShape(&deleted) : nullptr; }
    int deleted = 0;
};

// Makes a kind 0 shape and names it before registration, since the registry files it under that
// name. The caller owns the result until RegisterCDShape returns 1.
CPhysCDShape* NamedShape(CPhysicsSim* engine, const char* name)
{
    CPhysCDShape* shape = engine->CreateCDShape(0);
    shape->SetName(name);
    return shape;
}

TEST(PhysicsSim, ShapeRegistryCountsReferencesAndComparesNamesByByte)
{
    CTestEngine engine;
    CPhysicsSim* sim = &engine;
    EXPECT_EQ(sim->CreateSimCtx(), nullptr);
    EXPECT_EQ(sim->CreateCDShape(1), nullptr);
    CPhysCDShape* box = NamedShape(sim, "box");
    CPhysCDShape* upper = NamedShape(sim, "Box");
    ASSERT_EQ(sim->RegisterCDShape(box), 1);
    ASSERT_EQ(sim->RegisterCDShape(upper), 1);  // letter case makes a second entry
    CPhysCDShape* again = NamedShape(sim, "box");
    EXPECT_EQ(sim->RegisterCDShape(again), 0);  // a taken name: the caller keeps its shape
    delete again;
    EXPECT_EQ(sim->GetCDShapeCount(), 2);
    EXPECT_EQ(sim->FindCDShape("box"), box);
    // Registration counts as the first reference, so these two calls bring "box" to 3.
    EXPECT_EQ(sim->AddRefCDShape("box"), box);
    EXPECT_EQ(sim->AddRefCDShape("box"), box);
    EXPECT_EQ(sim->AddRefCDShape("missing"), nullptr);
    // Deleting the rejected duplicate has already raised the counter to 1, so it is cleared before
    // the releases are watched.
    engine.deleted = 0;
    for (int release = 0; release < 3; ++release) {
        // Checked ahead of each release: the first two lower the count from 3 to 2 and then to 1,
        // and the shape must still exist.
        EXPECT_EQ(engine.deleted, 0);
        EXPECT_EQ(sim->ReleaseCDShape("box"), 1);
    }
    EXPECT_EQ(engine.deleted, 1);  // the third release of count 3 deletes it
    EXPECT_EQ(sim->ReleaseCDShape("box"), 0);
    EXPECT_EQ(sim->FindCDShape("box"), nullptr);
    EXPECT_EQ(sim->FindCDShape("Box"), upper);
    // Gives up the last reference, because the engine's destructor would leave the shape
    // allocated.
    sim->ReleaseCDShape("Box");
}

TEST(PhysicsSim, DumpListsShapesWithCountsAndTheMaterialCount)
{
    CTestEngine engine;
    engine.RegisterCDShape(NamedShape(&engine, "crate"));
    CLogLines out;
    engine.Dump(&out);
    EXPECT_EQ(out.lines, (std::vector<std::string>{"--------- Physics Manager dump ---------",
                                                   "--------- 1 CD-shapes ---------",
                                                   "CD-Shape \"crate\" , ref_cnt 1",
                                                   "--------- 0 materials ---------"}));
    EXPECT_EQ(engine.GetMaterialByIndex(0), nullptr);
    EXPECT_EQ(engine.FindMaterial("stone"), nullptr);
    // The dump takes no reference of its own, so this single release removes the shape.
    engine.ReleaseCDShape("crate");
}

TEST(PhysicsSim, DestroyingTheEngineDeletesNoRegisteredShape)
{
    int deleted = 0;
    auto* shape = new CTestShape(&deleted);
    {
        // The inner scope ends the engine while the shape is still registered. The counter lives
        // outside it and can be read afterwards, and the test then deletes the shape itself.
        CPhysicsSim engine;
        shape->SetName("kept");
        ASSERT_EQ(engine.RegisterCDShape(shape), 1);
    }
    EXPECT_EQ(deleted, 0);
    delete shape;
}

TEST(PhysCDShape, RigidShapeAnswersThroughTheBaseAndItsDefaults)
{
    CTestShape rigid;
    CPhysCDShape* shape = &rigid;
    EXPECT_EQ(shape->GetKind(), 0);
    EXPECT_EQ(shape->GetName(), nullptr);
    shape->SetName("hull");
    shape->SetSourceName("models/hull");
    EXPECT_STREQ(shape->GetName(), "hull");
    EXPECT_STREQ(shape->GetSourceName(), "models/hull");
    // A null name is accepted and clears the stored one, so GetName goes back to null.
    shape->SetName(nullptr);
    EXPECT_EQ(shape->GetName(), nullptr);
    EXPECT_EQ(shape->Validate(), 1);
    EXPECT_EQ(rigid.AddMeshTriangles(nullptr, 48), -1);
    int count = 7;
    EXPECT_EQ(rigid.GetMeshTriangleCount(0, &count), 0);
    EXPECT_EQ(rigid.GetMeshTriangleDataSize(0), 0);
    EXPECT_EQ(rigid.GetPrimitiveMaterial(3), -1);
    // The lookup matches ancestors by name too: the object's own class is CPhysCDShapeRigid, yet
    // it counts as a CPhysCDShape.
    EXPECT_TRUE(IsKindOfClass(shape->GetRTTI(), "CPhysCDShape"));
    EXPECT_STREQ(shape->GetRTTI()->GetName(), "CPhysCDShapeRigid");
}

TEST(PhysObj, ClassesAreTestedThroughTheRegistry)
{
    CFakeRigid rigid;
    CTestAgentAI agent;
    CBaseObject* plain = &agent;
    const struct {
        const CRTTI* rtti;
        const char* name;
        bool kind_of;
    } cases[] = {
        {rigid.GetRTTI(), "CPhysObjRigid", true},
        {rigid.GetRTTI(), "CPhysObjBase", true},
        {rigid.GetRTTI(), "CPhysObjPrimary", true},
        {plain->GetRTTI(), "CPhysObjBase", true},  // the movers are not registered
        {plain->GetRTTI(), "CPhysObjRigid", false},
        {CPhysSimCtx::ms_rtti.GetParent(), "CBaseObject", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsKindOfClass(c.rtti, c.name), c.kind_of) << c.name;
    // A mover without an entry of its own reports its nearest registered ancestor, so its RTTI
    // can't tell an AI agent from a player.
    EXPECT_STREQ(agent.GetRTTI()->GetName(), "CPhysObjBase");
}

TEST(PhysObj, BaseSlotsAnswerTheirDefaults)
{
    CFakeRigid rigid(PHCF_FIXED);
    CPhysObjBase* object = &rigid;
    EXPECT_EQ(object->GetPhysType(), PHT_RIGID);
    EXPECT_EQ(object->GetCreateFlags(), PHCF_FIXED);
    EXPECT_EQ(object->m_owner, nullptr);
    EXPECT_EQ(object->SetShapeBox(nullptr), 0);
    EXPECT_FLOAT_EQ(object->GetDensity(), -1.0f);
    EXPECT_EQ(object->StartAction("open"), 0);
    // All six components start at 1, so the sum would be 6 if GetVelocity left them alone.
    Vec3 linear(1, 1, 1), angular(1, 1, 1);
    object->GetVelocity(&linear, &angular);
    EXPECT_FLOAT_EQ(linear.x + linear.y + linear.z + angular.x + angular.y + angular.z, 0.0f);
    EXPECT_EQ(object->Clone(nullptr, nullptr), nullptr);
}

TEST(PhysSimCtx, ObjectMassFollowsKindAndCreationFlags)
{
    // All three bodies can carry the same mass of 80, yet static and immovable ones must report
    // 1e9: the creation flags win over the stored mass. Null and non-physical objects are told
    // apart from both by -1.
    CFakeRigid dynamic, fixed(PHCF_STATIC), both(PHCF_IMMOVABLE);
    dynamic.mass = 80.0f;
    fixed.mass = 80.0f;
    CLogLines not_physical;
    const struct {
        CBaseObject* object;
        float mass;
    } cases[] = {{nullptr, -1.0f}, {&not_physical, -1.0f}, {&dynamic, 80.0f}, {&fixed, 1e9f}, {&both, 1e9f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(CPhysSimCtx::GetObjectMass(c.object), c.mass);
}

// Stands in for a caller that handles hits itself. It dirties the fraction so the test can see the
// slot being reset, and returns 5, a value AcceptTraceHit would not produce by itself here.
int32_t CountingCallback(const t_phys_ray_query* query)
{
    query->hit_cursor->fraction = 0.5f;  // the callback consumed it
    return 5;
}

TEST(PhysSimCtx, AcceptTraceHitCountsUpToTheLimit)
{
    t_phys_ray_hit slots[3];
    t_phys_ray_query query;
    query.hits = slots;
    query.hit_cursor = slots;
    query.hit_limit = 1;
    EXPECT_EQ(CPhysSimCtx::AcceptTraceHit(&query), 0);  // the first hit is counted, the trace stops
    EXPECT_EQ(query.hit_count, 1);
    EXPECT_EQ(CPhysSimCtx::AcceptTraceHit(&query), 0);  // already at the limit: not counted
    EXPECT_EQ(query.hit_count, 1);

    // A fresh query drops the count of 1 left by the previous case, so the slots and the limit
    // have to be set again.
    query = t_phys_ray_query{};
    query.hits = slots;
    query.hit_cursor = slots;
    query.hit_limit = 3;
    // A leftover fraction in the next slot: accepting the hit must reset it to 1 when the cursor
    // moves there, or the next hit would be compared with 0.25.
    slots[1].fraction = 0.25f;
    EXPECT_EQ(CPhysSimCtx::AcceptTraceHit(&query), 1);
    EXPECT_EQ(query.hit_cursor, slots + 1);
    EXPECT_FLOAT_EQ(slots[1].fraction, 1.0f);  // a fresh slot

    query = t_phys_ray_query{};
    query.hit_cursor = slots;
    query.hit_limit = 3;
    query.callback = CountingCallback;
    // The callback's return value is passed on unchanged, and the hit is counted even though the
    // cursor stays where it was.
    EXPECT_EQ(CPhysSimCtx::AcceptTraceHit(&query), 5);
    EXPECT_EQ(query.hit_cursor, slots);  // the slot is used again
    EXPECT_FLOAT_EQ(slots[0].fraction, 1.0f);
    EXPECT_EQ(query.hit_count, 1);
}

TEST(PhysSimCtx, BaseSlotsAnswerNothing)
{
    CTestCtx base;
    CPhysSimCtx* ctx = &base;
    EXPECT_FLOAT_EQ(ctx->GetTimeScale(), 1.0f);
    EXPECT_EQ(ctx->Prepare(), 0);
    // Old text in the buffer shows that the base writes an empty string as well as returning 0.
    char text[8] = "stale";
    EXPECT_EQ(ctx->GetInfoText(text, sizeof(text)), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(ctx->CreatePhysObj(PHT_RIGID, 0), nullptr);
    EXPECT_EQ(ctx->CreateJoint(1, nullptr, nullptr), nullptr);
    CPhysSimCtx::t_contact_set set;
    EXPECT_EQ(ctx->ImpactCallback(&set), 1);
    EXPECT_FLOAT_EQ(ctx->GetImpactSpeed(&set), 0.0f);
    t_phys_ray_query ray;
    EXPECT_EQ(ctx->TraceRay(ray), 0);
    int32_t result = 3;
    t_phys_prim_query query;
    query.out_result = &result;
    EXPECT_EQ(ctx->QueryPrimitive(query), 0);
    t_phys_query_cursor cursor;
    EXPECT_EQ(ctx->FirstQueryResult(0, &cursor), nullptr);
    // The base finds nothing for any query, and the helper reads that as free space.
    EXPECT_EQ(CPhysQueryHelper::IsSphereFree(ctx, Vec3(0, 0, 0), 1.0f), 1);
}

TEST(PhysAgent, MoversAreDrivenThroughTheirInterfaces)
{
    CTestAgentAI ai;
    CFakeRigid target;
    CPhysAgentAI* agent = &ai;
    EXPECT_EQ(agent->SetMoveTarget(&target), 1);
    // The 4 comes from CTestAgentAI::SetMoveTarget, which sets it together with the target.
    EXPECT_EQ(agent->GetMoveMode(), 4);
    EXPECT_EQ(ai.m_target, &target);
    EXPECT_EQ(agent->QueryProxy(0), 0);

    CTestAgentPlayer mover;
    CPhysAgentPlayer* player = &mover;
    EXPECT_EQ(player->Jump(80.0f), 1);
    EXPECT_FLOAT_EQ(mover.m_jump, 80.0f);
    EXPECT_FLOAT_EQ(player->GetMaxAcceleration(), 1e9f);
    EXPECT_FLOAT_EQ(player->GetLimit(), 1e9f);
    // Preset to 3 to show that the default slot writes 0 even though it returns 0.
    float clearance = 3.0f;
    EXPECT_EQ(player->GetGroundClearance(&clearance), 0);
    EXPECT_FLOAT_EQ(clearance, 0.0f);
    EXPECT_EQ(player->GetPhysType(), PHT_PLAYER);
}

TEST(PhysAgent, CurrentSpeedIsTheVectorLengthByTheFastEstimate)
{
    CTestAgentAI ai;
    CPhysAgentProxy* proxy = &ai;
    ai.m_velocity = Vec3(3.0f, 4.0f, 0.0f);
    // The length of (3, 4, 0) is 5, and the estimate may be off by 0.2 percent, so 4.99 to 5.01
    // passes.
    EXPECT_NEAR(proxy->GetCurrentSpeed(), 5.0f, 5.0f * 0.002f);
    ai.m_velocity = Vec3(0.0f, 0.0f, 0.0f);
    const float zero = proxy->GetCurrentSpeed();
    // An agent at rest therefore reports a tiny positive speed, and code that compares the speed
    // with exactly 0 would not recognise it as standing still.
    EXPECT_GT(zero, 0.0f);  // the estimate of 1/sqrt(0) is finite
    EXPECT_LT(zero, 1e-18f);
}

} // namespace
} // namespace physics_test
