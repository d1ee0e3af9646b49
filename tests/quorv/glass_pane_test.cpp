// The glass pane as a node: the intact triangles and their texture quarter, the proxy body, a pane
// stored as broken or without shader, rebuilds without a context, handles and corner drags,
// clones, and the ray test with its pass-through counters.
#include "quorv_glass_fixture.h"

#include "foundation/memory/malloc_wrap.h"
#include "scene/subdivision/scene_queries.h"

namespace quorv_test {
namespace {

using GlassPaneTest = QuorvGlassTest;

TEST_F(GlassPaneTest, AnIntactPaneIsTwoTrianglesInTheTopLeftQuarterAndAProxyBox)
{
    // The node is turned and moved, yet the expected vertices below lie around the origin, because
    // the mesh stays in the pane's own space and only the node and its proxy take the placement.
    CActuator2_Glass* pane = Pane(4, 2, 60, Placement(1, 1, Vec3(5, 6, 7)));
    const std::vector<CActuatorMesh::t_vertex> v = Vertices(pane);
    ASSERT_EQ(v.size(), 6u);
    // Sixty pieces at three unshared vertices each make 180, so the intact build already reserves
    // room for the whole crack pattern.
    EXPECT_EQ(pane->GetMesh().GetVertexCapacity(), 180);
    // Each row is x, y, u, v. The texture runs from 0 to 0.49 across the pane: u = 0.49 * (x + 4)
    // / 8 and v = 0.49 * (y + 2) / 4, so the corner (4, -2) gets (0.49, 0).
    const float expected[6][4] = {{-4, 2, 0, 0.49f}, {4, 2, 0.49f, 0.49f}, {-4, -2, 0, 0},
                                  {4, 2, 0.49f, 0.49f}, {4, -2, 0.49f, 0}, {-4, -2, 0, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[size_t(i)].position.x, expected[i][0]) << i;
        EXPECT_EQ(v[size_t(i)].position.y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(v[size_t(i)].u, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(v[size_t(i)].v, expected[i][3]) << i;
        // The intact triangles face -z, while the crack pattern built over them has normals along
        // +z.
        EXPECT_EQ(v[size_t(i)].normal.z, -1.0f);
    }
    CQuorvRBody* proxy = pane->GetProxy();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(m_ctx->GetBodyFlags(proxy), CActuator2_Glass::kProxyFlags);
    EXPECT_EQ(proxy->GetCategoryMask(), CActuator2_Glass::kProxyCategory);
    EXPECT_EQ(proxy->m_owner, pane);
    Vec3 lo, hi;
    proxy->GetLocalAABB(&lo, &hi);
    EXPECT_EQ(hi.x, 4.0f);
    EXPECT_EQ(hi.y, 2.0f);
    EXPECT_EQ(hi.z, 1.0f) << "a flat pane's box is one unit thick on each side";
    EXPECT_EQ(proxy->GetWorldTM().GetTranslation().x, 5.0f);
    EXPECT_EQ(pane->GetWorldTM().m[2], Placement(1, 1).m[2]) << "the node takes the placement";
}

TEST_F(GlassPaneTest, APaneThinnerThanOneStillGetsAProxyOfHalfExtentOne)
{
    // The minimum works on each axis by itself: 0.25 is raised to 1, while 3 passes through
    // unchanged.
    CActuator2_Glass* pane = Pane(0.25f, 3.0f);
    Vec3 lo, hi;
    pane->GetProxy()->GetLocalAABB(&lo, &hi);
    EXPECT_EQ(hi.x, 1.0f);
    EXPECT_EQ(hi.y, 3.0f);
}

TEST_F(GlassPaneTest, APaneStoredAsBrokenOrWithoutShaderBuildsNothing)
{
    // Each pass has one reason to build nothing: the first is flagged broken and keeps its shader,
    // the second is unbroken and loses it.
    for (int broken : {1, 0}) {
        auto pane = std::make_unique<CActuator2_Glass>(m_scene.get(), m_device.get());
        pane->m_prop_glass_broken = broken;
        if (!broken) {
            delete[] pane->m_prop_glass_shader;
            // Nulled after the delete so that the pane reads as having no shader and holds no
            // freed pointer.
            pane->m_prop_glass_shader = nullptr;
        }
        const int32_t bodies = m_ctx->GetBodyCount();
        TakeLines();
        // Having nothing to build counts as success, unlike the refused proxy in the next test,
        // which makes Rebuild return 0.
        EXPECT_EQ(pane->Rebuild(0), 1);
        EXPECT_EQ(pane->GetMesh().GetVertexCapacity(), 0);
        EXPECT_EQ(pane->GetProxy(), nullptr);
        EXPECT_EQ(m_ctx->GetBodyCount(), bodies);
        // A hit on a pane without mesh or proxy must do nothing: no shard system appears and no
        // error is logged.
        pane->ApplyHit(Vec3(), Vec3(0, 0, 1), 1.0f);
        EXPECT_EQ(pane->Activate(), 0);
        EXPECT_EQ(pane->GetShardSystem(), nullptr);
        EXPECT_EQ(TakeErrors(), "");
    }
}

TEST_F(GlassPaneTest, ARebuildWithoutProxyLeavesNothingHalfMade)
{
    CActuator2_Glass* pane = Pane();
    // The hit breaks the pane first, so the failing rebuild below has a shard system, a post-step
    // callback and shards to clear away as well as its own partial work.
    pane->ApplyHit(Vec3(), Vec3(0, 0, 1), 1.0f);
    ASSERT_EQ(pane->m_prop_glass_broken, 1);
    ASSERT_NE(pane->GetShardSystem(), nullptr);
    // Without this reset the pane would count as stored broken, and Rebuild would return 1 before
    // it ever asked for a proxy.
    pane->m_prop_glass_broken = 0;
    m_ctx->m_refuse_bodies = 1;
    EXPECT_EQ(pane->Rebuild(0), 0);
    EXPECT_NE(TakeErrors(), "");
    m_ctx->m_refuse_bodies = 0;
    // A failed rebuild ends in the empty state, not in the previous one: buffers, proxy, particle
    // system, updater and shard list are all gone, and the live end is back at -1.
    EXPECT_EQ(pane->GetMesh().GetVertexCapacity(), 0);
    EXPECT_EQ(pane->GetProxy(), nullptr);
    EXPECT_EQ(pane->GetShardSystem(), nullptr);
    EXPECT_EQ(pane->GetPostStepCallback(), nullptr);
    EXPECT_EQ(m_ctx->GetParticleSystemCount(), 0);
    EXPECT_EQ(m_ctx->GetPostStepUpdaterCount(), 0);
    EXPECT_EQ(m_ctx->GetBodyCount(), 0);
    EXPECT_EQ(pane->GetShards().size(), 0u);
    EXPECT_EQ(pane->GetLiveEnd(), -1);
    // The same node must be able to recover once bodies are granted again, with the two triangles
    // of an intact pane.
    EXPECT_EQ(pane->Rebuild(0), 1);
    EXPECT_EQ(pane->GetMesh().GetUsedIndexCount(), 6);
}

TEST_F(GlassPaneTest, HandlesAreTheCentreAndCorners)
{
    CActuator2_Glass* pane = Pane(2, 3);
    EXPECT_EQ(pane->GetPointCount(), 5);
    // Handle 0 is the centre. Corners 1 to 4 are ordered so that i and 5 - i are opposite: 1 faces
    // 4 and 2 faces 3.
    const Vec3 corners[5] = {{0, 0, 0}, {2, 3, 0}, {-2, 3, 0}, {2, -3, 0}, {-2, -3, 0}};
    for (int i = 0; i < 5; ++i) {
        Matrix44 m;
        pane->GetPointTM(i, &m);
        EXPECT_EQ(m.GetTranslation().x, corners[i].x) << i;
        EXPECT_EQ(m.GetTranslation().y, corners[i].y) << i;
        EXPECT_EQ(pane->GetPointEnd(i), -1);
    }
}

TEST_F(GlassPaneTest, DraggingACornerResizesAroundTheOppositeOneAndNeverBelowZero)
{
    CActuator2_Glass* pane = Pane(2, 3);
    // Corner 1 moves from (2, 3) to (4, 5) while corner 4 stays at (-2, -3). The sides become 6
    // and 8, so the half sizes are 3 and 4 and the centre shifts to (1, 1).
    ASSERT_EQ(pane->SetPointTM(1, Placement(1, 0, Vec3(4, 5, 0))), 1);
    EXPECT_EQ(pane->m_prop_glass_sizex, 3.0f);
    EXPECT_EQ(pane->m_prop_glass_sizey, 4.0f);
    Matrix44 m;
    pane->GetPointTM(4, &m);
    EXPECT_EQ(m.GetTranslation().x, -2.0f) << "the opposite corner stays";
    EXPECT_EQ(m.GetTranslation().y, -3.0f);
    // Corner 1 dragged past corner 4 along x: zero width at the drag.
    ASSERT_EQ(pane->SetPointTM(1, Placement(1, 0, Vec3(-7, 5, 0))), 1);
    // The width from -2 to -7 would be negative, so it is held at 0 and the centre goes to the
    // dragged x. In this case the opposite corner does not keep its place.
    EXPECT_EQ(pane->m_prop_glass_sizex, 0.0f);
    pane->GetPointTM(0, &m);
    EXPECT_EQ(m.GetTranslation().x, -7.0f);
    // Handle 0 moves the whole pane, and the proxy follows without a separate Rebuild call here.
    ASSERT_EQ(pane->SetPointTM(0, Placement(1, 0, Vec3(1, 1, 1))), 1);
    EXPECT_EQ(pane->GetProxy()->GetWorldTM().GetTranslation().z, 1.0f);
}

TEST_F(GlassPaneTest, ACloneKeepsSizeShaderTimeoutsPiecesAndTheBrokenFlag)
{
    CActuator2_Glass* pane = Pane(3, 4, 77, Placement(1, 0, Vec3(0, 2, 0)));
    delete[] pane->m_prop_glass_shader;
    pane->m_prop_glass_shader = StrDup("DATA\\SHADERS\\solid.shader");
    pane->m_prop_glass_particletimeout = 2;
    pane->m_prop_glass_fadetimeout = 0.25f;
    for (int broken : {0, 1}) {
        pane->m_prop_glass_broken = broken;
        // The caller owns the clone; the unique_ptr frees it at the end of each pass.
        std::unique_ptr<CSceneObject> made(pane->Clone(m_scene.get()));
        auto* copy = dynamic_cast<CActuator2_Glass*>(made.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->m_prop_glass_sizex, 3.0f);
        EXPECT_EQ(copy->m_prop_glass_sizey, 4.0f);
        EXPECT_STREQ(copy->m_prop_glass_shader, "DATA\\SHADERS\\solid.shader");
        // Equal text at a different address: each node needs its own copy, since the string is
        // replaced with delete[] and StrDup per node.
        EXPECT_NE(copy->m_prop_glass_shader, pane->m_prop_glass_shader);
        EXPECT_EQ(copy->m_prop_glass_particletimeout, 2.0f);
        EXPECT_EQ(copy->m_prop_glass_fadetimeout, 0.25f);
        EXPECT_EQ(copy->m_prop_glass_particlecount, 77);
        EXPECT_EQ(copy->m_prop_glass_broken, broken);
        // A clone builds itself according to the copied flag, so a broken pane's copy has no
        // proxy.
        EXPECT_EQ(copy->GetProxy() != nullptr, broken == 0);
        EXPECT_EQ(copy->GetLocalTM().GetTranslation().y, 2.0f);
    }
}

// The pass-through flags against the shader's surface flags; otherwise the segment meets the
// pane (here turned a quarter about y and moved) at its world point.
TEST_F(GlassPaneTest, RaysPassSeeAndShootThroughPanesAndHitOthersAtTheirWorldPoint)
{
    // The glass shader lets 0x20000 through and counts it in pass_count[1]. The shoot-through
    // shader lets 0x40000 through and counts it in pass_count[0]. The solid one stops a ray that
    // carries both bits, and a stopped ray counts nothing.
    struct t_case {
        const char* shader;
        uint32_t flags;
        int hit;
        int32_t first, second;
    } cases[] = {
        {"DATA\\SHADERS\\actuator_glass.shader", 0x20000, 0, 0, 1},
        {"DATA\\SHADERS\\actuator_glass.shader", 0x40000, 1, 0, 0},
        {"DATA\\SHADERS\\shoot_through.shader", 0x40000, 0, 1, 0},
        {"DATA\\SHADERS\\shoot_through.shader", 0x20000, 1, 0, 0},
        {"DATA\\SHADERS\\solid.shader", 0x60000, 1, 0, 0},
    };
    for (const t_case& c : cases) {
        m_panes.push_back(std::make_unique<CActuator2_Glass>(m_scene.get(), m_device.get()));
        CActuator2_Glass* pane = m_panes.back().get();
        delete[] pane->m_prop_glass_shader;
        pane->m_prop_glass_shader = StrDup(c.shader);
        // The quarter turn puts the pane in the plane x = 10, so a segment along x from 0 to 20 at
        // y 7, z 3 meets it at (10, 7, 3). The shader and placement are set before Rebuild reads
        // them.
        pane->SetAttachTM(0, Placement(1, 1, Vec3(10, 5, 0)));
        ASSERT_EQ(pane->Rebuild(0), 1);
        const Vec3 start(0, 7, 3), end(20, 7, 3);
        t_trace_hit hit;
        t_trace_query query;
        query.start = &start;
        query.end = &end;
        query.flags = c.flags;
        query.hits = &hit;
        EXPECT_EQ(pane->RayPick(query), c.hit) << c.shader << " " << c.flags;
        EXPECT_EQ(query.pass_count[0], c.first);
        EXPECT_EQ(query.pass_count[1], c.second);
        if (c.hit) {
            // Only x needs a tolerance: it comes from the intersection with the turned plane,
            // while y is constant along the segment.
            EXPECT_NEAR(hit.mesh_hit.point.x, 10.0f, 1e-4f);
            EXPECT_EQ(hit.mesh_hit.point.y, 7.0f);
            EXPECT_EQ(hit.object, pane);
        }
    }
    // This segment runs 25 above the pane's centre. The last pane is the solid one, so the 0 comes
    // from the geometry and not from a pass-through flag.
    const Vec3 start(0, 30, 3), end(20, 30, 3);
    t_trace_query miss;
    miss.start = &start;
    miss.end = &end;
    EXPECT_EQ(m_panes.back()->RayPick(miss), 0);
}

}  // namespace
}  // namespace quorv_test
