// The cloth actuator: the clamped grid and the link layout of its particles, the mesh rewritten
// over the grid of the last build, shots that throw a triangle's particles, the proxy's wake-up by
// moving bodies only, the clone, the editable points and node moves, and builds that fail.
#include "quorv_glass_fixture.h"

#include "foundation/memory/malloc_wrap.h"
#include "quorv/actuators/cloth/actuator2_cloth.h"
#include "quorv/sim/quorv_colcache.h"

#include <cmath>
#include <memory>

namespace quorv_test {
namespace {

constexpr float kClothStep = 1.0f / 60.0f;

class ClothActuatorTest : public QuorvGlassTest {
protected:
    void SetUp() override
    {
        QuorvGlassTest::SetUp();
        Write("DATA/SHADERS/actuator_cloth.shader", kSolid);
        TakeLines();
    }
    void TearDown() override
    {
        m_cloths.clear();
        QuorvGlassTest::TearDown();
    }
    // A cloth of the half sizes and counts at the placement, built with the answer expected.
    CActuator2_Cloth* Cloth(float sx, float sy, int32_t nx, int32_t ny, const Matrix44& at = Placement(1, 0),
                            int built = 1)
    {
        m_cloths.push_back(std::make_unique<CActuator2_Cloth>(m_scene.get(), m_device.get()));
        CActuator2_Cloth* cloth = m_cloths.back().get();
        cloth->m_prop_cloth_sizex = sx;
        cloth->m_prop_cloth_sizey = sy;
        cloth->m_prop_cloth_numx = nx;
        cloth->m_prop_cloth_numy = ny;
        cloth->SetAttachTM(0, at);
        EXPECT_EQ(cloth->Rebuild(0), built);
        return cloth;
    }
    static std::vector<CActuatorMesh::t_vertex> Vertices(CActuator2_Cloth* cloth)
    {
        CActuatorMesh& mesh = cloth->GetMesh();
        EXPECT_EQ(mesh.Lock(), 1);
        std::vector<CActuatorMesh::t_vertex> out(mesh.GetLockedVertices(),
                                                 mesh.GetLockedVertices() + mesh.GetUsedVertexCount());
        EXPECT_EQ(mesh.Unlock(), 1);
        return out;
    }
    // A frame turned a quarter about y and moved: the sheet's first axis is world -z.
    static Matrix44 Turned()
    {
        Matrix44 m = MatrixRotationY(1.5707963f);
        m.SetTranslation(Vec3(3, 20, -2));
        return m;
    }

    std::vector<std::unique_ptr<CActuator2_Cloth>> m_cloths;
};

// Counts are clamped to 2-100 and stored so; every link is rigid at the squared grid distance,
// to the right neighbour or the one below (the last row has none along it); row 0 is pinned and
// the whole sheet is frozen after the build.
TEST_F(ClothActuatorTest, CountsAreClampedAndTheSheetHangsOnRigidGridLinks)
{
    const struct {
        int32_t nx, ny, wantX, wantY;
    } cases[] = {{1, 500, 2, 100}, {500, 2, 100, 2}, {3, 2, 3, 2}, {0, 10000, 2, 100}, {4, 3, 4, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nx << " x " << c.ny);
        CActuator2_Cloth* cloth = Cloth(4, 3, c.nx, c.ny, Turned());
        EXPECT_EQ(cloth->m_prop_cloth_numx, c.wantX);
        EXPECT_EQ(cloth->m_prop_cloth_numy, c.wantY);
        CQuorvParticleSystem* system = cloth->GetParticles();
        ASSERT_NE(system, nullptr);
        const int32_t nx = c.wantX, ny = c.wantY;
        ASSERT_EQ(system->GetCount(), nx * ny);
        ASSERT_EQ(cloth->GetMesh().GetUsedVertexCount(), nx * ny);
        EXPECT_EQ(system->GetLinkCount(), (ny - 1) * nx + (ny - 1) * (nx - 1));
        const std::vector<CActuatorMesh::t_vertex> vertices = Vertices(cloth);
        std::vector<int> down(size_t(nx * ny), 0);
        for (int32_t l = 0; l < system->GetLinkCount(); ++l) {
            const CQuorvParticleSystem::t_link& link = system->GetLink(l);
            EXPECT_EQ(link.kind, CQuorvParticleSystem::LINK_RIGID);
            const bool right = link.b == link.a + 1 && link.a % nx != nx - 1;
            const bool below = link.b == link.a + nx;
            EXPECT_TRUE(right || below) << link.a << "-" << link.b;
            EXPECT_LT(link.a / nx, ny - 1) << "no link along the last row";
            down[size_t(link.a)] += below;
            EXPECT_NEAR(link.param, Vec3LengthSq(Vec3Sub(vertices[size_t(link.a)].position,
                                                         vertices[size_t(link.b)].position)),
                        1e-4f);
        }
        for (int32_t i = 0; i < nx * (ny - 1); ++i)
            EXPECT_EQ(down[size_t(i)], 1) << "particle " << i << " holds the one below";
        for (int32_t i = 0; i < nx * ny; ++i) {
            const uint32_t flags = system->GetParticle(i).flags;
            EXPECT_EQ((flags & CQuorvParticleSystem::PF_DYNAMIC) != 0, i >= nx) << "particle " << i;
            EXPECT_NE(flags & CQuorvParticleSystem::PF_FROZEN, 0u);
        }
        // Particle i sits at attach matrix 0 times vertex i; row 0 is the top edge.
        const Matrix44 m = Turned();
        EXPECT_NEAR(Vec3Length(Vec3Sub(*system->GetParticlePosition(nx * ny - 1),
                                       m.TransformPoint(vertices.back().position))),
                    0.0f, 1e-4f);
        EXPECT_NEAR(system->GetParticlePosition(0)->y, 23.0f, 1e-4f);
        EXPECT_EQ(cloth->GetProxy()->GetCategoryMask(), CActuator2_Cloth::kProxyCategory);
        EXPECT_EQ(system->Settings().flags & CQuorvParticleSystem::SF_PAIRS, 0u);
    }
}

// Counts raised after a build are not read until the next build: the mesh keeps following its
// particles over the grid its buffers were made for, its normals recomputed from row 1 on.
TEST_F(ClothActuatorTest, RaisedCountsWaitForTheNextBuildWhileTheMeshFollowsItsParticles)
{
    CActuator2_Cloth* cloth = Cloth(4, 3, 3, 3, Turned());
    cloth->m_prop_cloth_numx = 100;
    cloth->m_prop_cloth_numy = 100;
    CQuorvParticleSystem* system = cloth->GetParticles();
    cloth->ApplyHit(Vec3(3, 20, -2), Vec3(1, 0, 0), 1.0f);
    for (int step = 0; step < 5; ++step) {
        ASSERT_EQ(system->Step(kClothStep), 1);
        cloth->OnPostStep(kClothStep);
    }
    EXPECT_EQ(cloth->GetGridColumns(), 3);
    const std::vector<CActuatorMesh::t_vertex> vertices = Vertices(cloth);
    ASSERT_EQ(vertices.size(), 9u);
    Matrix44 m = Turned(), inverse;
    Mat44InverseAffine(m, inverse);
    float moved = 0.0f;
    for (int32_t i = 0; i < 9; ++i) {
        const Vec3 local = inverse.TransformPoint(*system->GetParticlePosition(i));
        EXPECT_NEAR(Vec3Length(Vec3Sub(vertices[size_t(i)].position, local)), 0.0f, 1e-4f) << "vertex " << i;
        moved = std::max(moved, std::fabs(local.z));
        const float length = Vec3Length(vertices[size_t(i)].normal);
        EXPECT_NEAR(length, 1.0f, 1e-3f) << "vertex " << i;
    }
    EXPECT_GT(moved, 0.1f) << "the shot moved the sheet out of its plane";
    EXPECT_EQ(vertices[1].normal.z, -1.0f) << "row 0 keeps the grid's normal";
    ASSERT_EQ(cloth->Rebuild(0), 1);
    EXPECT_EQ(cloth->GetMesh().GetUsedVertexCount(), 100 * 100);
}

// A shot along the sheet's normal throws the three particles of the triangle it meets at 200 times
// the direction; a shot that misses (beside the sheet, or along it) changes nothing.
TEST_F(ClothActuatorTest, AShotThrowsTheParticlesOfTheTriangleItHits)
{
    const Vec3 into(1, 0, 0);  // the turned frame's third axis
    const struct {
        Vec3 point, direction;
        int thrown;
    } cases[] = {{Vec3(3, 21, -1), into, 3}, {Vec3(3, 21, -30), into, 0}, {Vec3(3, 40, -1), Vec3(0, 0, 1), 0}};
    for (const auto& c : cases) {
        CActuator2_Cloth* cloth = Cloth(4, 3, 5, 4, Turned());
        CQuorvParticleSystem* system = cloth->GetParticles();
        cloth->ApplyHit(c.point, c.direction, 0.0f);
        int thrown = 0;
        for (int32_t i = 0; i < system->GetCount(); ++i) {
            const Vec3 v = Velocity(system, i);
            if (Vec3Length(v) == 0.0f)
                continue;
            ++thrown;
            EXPECT_NEAR(Vec3Length(Vec3Sub(v, Vec3Scale(c.direction, 200.0f))), 0.0f, 1e-2f);
        }
        EXPECT_EQ(thrown, c.thrown);
        EXPECT_EQ(system->IsAllAsleep() != 0, c.thrown == 0);
    }
}

// A segment through the turned sheet hits at its world point; one that stops short misses, though
// the line it lies on meets the sheet.
TEST_F(ClothActuatorTest, ASegmentHitsTheSheetOnlyWhereItReachesIt)
{
    CActuator2_Cloth* cloth = Cloth(4, 3, 5, 4, Turned());
    const struct {
        float endX;
        int hit;
    } cases[] = {{5.0f, 1}, {2.5f, 0}};
    for (const auto& c : cases) {
        Vec3 from(0, 21, -1), to(c.endX, 21, -1);
        t_trace_hit hit;
        t_trace_query query;
        query.start = &from;
        query.end = &to;
        query.hits = &hit;
        ASSERT_EQ(cloth->RayPick(query), c.hit) << "ending at x " << c.endX;
        if (c.hit) {
            EXPECT_NEAR(hit.mesh_hit.point.x, 3.0f, 1e-4f);
            EXPECT_EQ(hit.object, cloth);
        }
    }
}

// The proxy's pairs wake the sheet only when the other body moves: a crate resting against it
// leaves it asleep; a box driven through the sheet by the real step wakes it and the mesh follows.
TEST_F(ClothActuatorTest, OnlyAMovingBodyAtTheProxyWakesTheSheet)
{
    CActuator2_Cloth* cloth = Cloth(4, 4, 6, 6, Placement(1, 0, Vec3(0, 20, 0)));
    CQuorvParticleSystem* system = cloth->GetParticles();
    auto* crate = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 4));
    crate->SetMass(1.0f);
    crate->SetPrimitiveBox(Vec3(1, 1, 1));
    crate->SetWorldTM(Placement(1, 0, Vec3(0, 20, -1)));
    crate->Sleep();
    CollisionContact contact{};
    contact.normal = Vec3(0, 0, 1);
    ASSERT_EQ(m_ctx->GetColCache()->AddBodyContact(cloth->GetProxy(), crate, contact), 1);
    cloth->OnPostStep(kClothStep);
    EXPECT_NE(system->IsAllAsleep(), 0) << "a sleeping body wakes nothing";
    m_ctx->DestroyPhysObj(crate);

    // The grids of a prepared context are built over a static body.
    auto* floor = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 2));
    floor->SetPrimitiveBox(Vec3(5, 1, 5));
    floor->SetWorldTM(Placement(1, 0, Vec3(80, 1, 80)));
    ASSERT_EQ(m_ctx->Prepare(), 1);
    auto* box = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 4));
    box->SetMass(1.0f);
    box->SetPrimitiveBox(Vec3(1, 1, 1));
    box->SetWorldTM(Placement(1, 0, Vec3(0, 20, -4)));
    const std::vector<CActuatorMesh::t_vertex> before = Vertices(cloth);
    int woke = 0;
    for (int frame = 0; frame < 20 && !woke; ++frame) {
        if (box->physBody) {
            box->physBody->m_vel = Vec3(0, 0, 60);
            box->WakeUp();
        }
        int stepped = 0;
        ASSERT_EQ(m_ctx->Step(kClothStep, &stepped), 1);
        woke = system->IsAllAsleep() == 0;
    }
    ASSERT_EQ(woke, 1) << "the box at the proxy woke the sheet";
    for (int frame = 0; frame < 10; ++frame) {
        int stepped = 0;
        ASSERT_EQ(m_ctx->Step(kClothStep, &stepped), 1);
    }
    const std::vector<CActuatorMesh::t_vertex> after = Vertices(cloth);
    Matrix44 m = Placement(1, 0, Vec3(0, 20, 0));
    float moved = 0.0f;
    for (size_t i = 6; i < after.size(); ++i) {
        EXPECT_NEAR(Vec3Length(Vec3Sub(m.TransformPoint(after[i].position), *system->GetParticlePosition(int32_t(i)))),
                    0.0f, 1e-3f);
        moved = std::max(moved, Vec3Length(Vec3Sub(after[i].position, before[i].position)));
    }
    EXPECT_GT(moved, 0.0f) << "the woken sheet moved";
}

// A clone has the six members (the shader its own copy) and is built at the same place.
TEST_F(ClothActuatorTest, ACloneCopiesTheSixMembersAndBuilds)
{
    CActuator2_Cloth* cloth = Cloth(3, 2, 7, 5, Placement(1, 0, Vec3(0, 2, 0)));
    cloth->SetName("curtain");
    cloth->m_prop_cloth_damping = 0.4f;
    std::unique_ptr<CSceneObject> made(cloth->Clone(m_scene.get()));
    auto* copy = dynamic_cast<CActuator2_Cloth*>(made.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_prop_cloth_sizex, 3.0f);
    EXPECT_EQ(copy->m_prop_cloth_sizey, 2.0f);
    EXPECT_STREQ(copy->m_prop_cloth_shader, cloth->m_prop_cloth_shader);
    EXPECT_NE(copy->m_prop_cloth_shader, cloth->m_prop_cloth_shader);
    EXPECT_EQ(copy->m_prop_cloth_numx, 7);
    EXPECT_EQ(copy->m_prop_cloth_numy, 5);
    EXPECT_EQ(copy->m_prop_cloth_damping, 0.4f);
    ASSERT_NE(copy->GetParticles(), nullptr);
    EXPECT_EQ(copy->GetParticles()->GetCount(), 35);
    EXPECT_EQ(copy->GetParticles()->Settings().damping, 0.4f);
    EXPECT_STREQ(copy->GetName(), "curtain");
    EXPECT_EQ(copy->GetLocalTM().GetTranslation().y, 2.0f);
}

// Corners resize the sheet around the opposite one, never to a negative width; moving the node
// re-centres attach matrix 0 and the mesh, and the particles stay until the next build.
TEST_F(ClothActuatorTest, CornersResizeTheSheetAndMovingTheNodeRecentresIt)
{
    CActuator2_Cloth* cloth = Cloth(4, 3, 4, 4);
    Matrix44 m;
    cloth->GetPointTM(3, &m);
    EXPECT_EQ(m.GetTranslation().x, 4.0f);
    EXPECT_EQ(m.GetTranslation().y, -3.0f);
    // Corner 1 dragged across corner 2 along the first axis: zero width at the drag.
    ASSERT_EQ(cloth->SetPointTM(1, Placement(1, 0, Vec3(-6, 5, 0))), 1);
    EXPECT_EQ(cloth->m_prop_cloth_sizex, 0.0f);
    EXPECT_EQ(cloth->m_prop_cloth_sizey, 4.0f);
    cloth->GetPointTM(0, &m);
    EXPECT_EQ(m.GetTranslation().x, -6.0f);
    EXPECT_EQ(m.GetTranslation().y, 1.0f);
    EXPECT_EQ(cloth->GetParticles()->GetCount(), 16) << "a sheet of zero width still builds";

    const Vec3 first = *cloth->GetParticles()->GetParticlePosition(0);
    ASSERT_EQ(cloth->SetLocalTransformUpdateLinks(Placement(1, 0, Vec3(0, 0, 9)), 1), 1);
    cloth->GetPointTM(0, &m);
    EXPECT_EQ(m.GetTranslation().z, 9.0f);
    EXPECT_EQ(cloth->GetMesh().GetLocalTM().GetTranslation().z, 9.0f);
    EXPECT_EQ(cloth->GetParticles()->GetParticlePosition(0)->z, first.z);
}

// Without shader nothing is built (1); a context that makes no body fails the build, releasing
// what it made.
TEST_F(ClothActuatorTest, BuildsWithoutShaderOrProxyLeaveNothing)
{
    CActuator2_Cloth* plain = Cloth(4, 3, 4, 4);
    delete[] plain->m_prop_cloth_shader;
    plain->m_prop_cloth_shader = StrDup("");
    EXPECT_EQ(plain->Rebuild(0), 1);
    EXPECT_EQ(plain->GetParticles(), nullptr);
    EXPECT_EQ(plain->GetMesh().GetUsedVertexCount(), 0);
    EXPECT_EQ(m_ctx->GetParticleSystemCount(), 0);

    m_ctx->m_refuse_bodies = 1;
    CActuator2_Cloth* refused = Cloth(4, 3, 4, 4, Placement(1, 0), 0);
    EXPECT_EQ(refused->GetParticles(), nullptr);
    EXPECT_EQ(refused->GetProxy(), nullptr);
    EXPECT_EQ(refused->GetPostStepCallback(), nullptr);
    EXPECT_EQ(refused->GetMesh().GetUsedVertexCount(), 0);
    EXPECT_EQ(m_ctx->GetParticleSystemCount(), 0);
    EXPECT_NE(TakeLines().find("has no proxy body"), std::string::npos);
}

}  // namespace
}  // namespace quorv_test
