// How a pane breaks: shots and their proxy switch, pieces that fall for want of a hold, the throw
// falloff, explosions, the life of a shard, the broken texture layout, bodies driven through the
// proxy, Activate, and the limits of the piece count, the step counts and a failed shatter.
#include "quorv_glass_fixture.h"

#include "mesh/render_atom.h"
#include "physics/core/ph_object.h"

#include <cmath>
#include <utility>

namespace quorv_test {
namespace {

using GlassBreakTest = QuorvGlassTest;

constexpr float kGlassStep = 1.0f / 60.0f;

// The triangles within the radius of a point of the pane (a locked collect over live triangles).
int32_t LiveWithin(CActuator2_Glass* pane, const Vec3& centre, float radius, int32_t* out = nullptr)
{
    int32_t scratch[64];
    CActuatorMesh& mesh = pane->GetMesh();
    EXPECT_EQ(mesh.Lock(), 1);
    const int32_t n = mesh.CollectTrianglesInSphere(centre, radius, out ? out : scratch, 64, 1);
    EXPECT_EQ(mesh.Unlock(), 1);
    return n;
}

TEST_F(GlassBreakTest, AShotBreaksThePiecesAroundItReportsOnceAndSwitchesTheProxy)
{
    CActuator2_Glass* pane = Pane();
    const int32_t hit = [&] {
        EXPECT_EQ(pane->Shatter(), 1);
        return LiveWithin(pane, Vec3(2, 1, 0), 2.0f);
    }();
    ASSERT_GT(hit, 0);
    const int32_t triangles = pane->GetMesh().GetUsedIndexCount() / 3;
    pane->ApplyHit(Vec3(2, 1, 0), Vec3(0, 0, 1), 1.0f);
    EXPECT_EQ(Reports(), 1);
    EXPECT_EQ(int32_t(pane->GetShards().size()), hit);
    EXPECT_EQ(pane->GetLiveEnd(), 3 * (triangles - hit));
    EXPECT_EQ(LiveWithin(pane, Vec3(2, 1, 0), 2.0f), 0);
    ExpectConsistent(pane);
    EXPECT_EQ(m_ctx->GetBodyFlags(pane->GetProxy()), CActuator2_Glass::kProxyBrokenFlags);
    EXPECT_EQ(pane->GetProxy()->GetCategoryMask(), 0x401u);
    EXPECT_EQ(m_ctx->GetPostStepUpdaterCount(), 1);
    // A shot that meets only pieces already gone breaks nothing.
    EXPECT_EQ(pane->BreakInSphere(Vec3(2, 1, 0), Vec3(0, 0, 1), 0.5f, nullptr, 1), 0);
    EXPECT_EQ(Reports(), 0);
    EXPECT_EQ(int32_t(pane->GetShards().size()), hit);
}

TEST_F(GlassBreakTest, AShotMeetingNothingLiveStillSwitchesTheProxy)
{
    CActuator2_Glass* pane = Pane();
    ASSERT_EQ(pane->Activate(), 1);
    EXPECT_EQ(pane->IsProxySwitched(), 0);
    EXPECT_EQ(pane->BreakInSphere(Vec3(40, 0, 0), Vec3(0, 0, 1), 1.0f, nullptr, 1), 0);
    EXPECT_EQ(pane->IsProxySwitched(), 1);
    EXPECT_EQ(m_ctx->GetBodyFlags(pane->GetProxy()), CActuator2_Glass::kProxyBrokenFlags);
}

// After two shots at the left corners one piece between them is held by neither border nor
// neighbour: it falls with the second shot's pieces, thrown with the same falloff, which gives a
// piece far outside the sphere a tenth of the throw.
TEST_F(GlassBreakTest, APieceLeftWithoutHoldFallsWithTheThrowFalloff)
{
    CActuator2_Glass* pane = Pane();
    pane->ApplyHit(Vec3(-8, -8, 0), Vec3(0, 0, 1), 2.5f);
    const size_t before = pane->GetShards().size();
    const int32_t hit = LiveWithin(pane, Vec3(-8, 8, 0), 5.0f);
    pane->ApplyHit(Vec3(-8, 8, 0), Vec3(0, 0, 1), 2.5f);
    ASSERT_GT(pane->GetShards().size(), before + size_t(hit)) << "a piece fell without being hit";
    ExpectConsistent(pane);
    CQuorvParticleSystem* system = pane->GetShardSystem();
    int tenth = 0;
    for (size_t i = before; i < pane->GetShards().size(); ++i) {
        for (uint16_t particle : pane->GetShards()[i].particles) {
            const Vec3 p = *system->GetParticlePosition(particle);
            const float share = std::max(0.1f, 1.0f - Vec3LengthSq(Vec3Sub(p, Vec3(-8, 8, 0))) / 25.0f);
            const Vec3 v = Velocity(system, particle);
            EXPECT_NEAR(v.z, 200.0f * share, 0.02f);
            EXPECT_NEAR(v.x, 0.0f, 1e-3f);
            tenth += share == 0.1f;
        }
    }
    EXPECT_GT(tenth, 0);
}

TEST_F(GlassBreakTest, AnExplosionOverThePaneThrowsEveryPieceRadially)
{
    CActuator2_Glass* pane = Pane(10, 10, 60, Placement(1, 0, Vec3(0, 20, 0)));
    pane->HitAt(Vec3(0, 20, -3), 20.0f, 1.0f, 1.0f);
    EXPECT_EQ(Reports(), 1);
    EXPECT_EQ(pane->GetLiveEnd(), 0);
    ASSERT_EQ(int32_t(pane->GetShards().size()), pane->GetMesh().GetUsedIndexCount() / 3);
    CQuorvParticleSystem* system = pane->GetShardSystem();
    for (const GlassShard& shard : pane->GetShards()) {
        for (uint16_t particle : shard.particles) {
            const Vec3 d = Vec3Sub(*system->GetParticlePosition(particle), Vec3(0, 20, -3));
            const float share = std::max(0.1f, 1.0f - Vec3LengthSq(d) / 400.0f);
            const Vec3 v = Velocity(system, particle);
            EXPECT_NEAR(Vec3Length(v), 100.0f * share, 0.02f);
            EXPECT_NEAR(Vec3Dot(v, d), Vec3Length(v) * Vec3Length(d), 0.01f * Vec3Length(d)) << "radial";
        }
    }
    ExpectConsistent(pane);
}

// With fps 60, a flight of 5 s and a fade of 0.5 s: flying for 299 post-steps, at rest on the
// 300th (its particles gone, and kept where it lies as a piece of the pane's fracture node),
// shrinking towards its centre over 30 and freed on the 331st, which cuts the draw range back to
// the pane; the pieces stay, drawn with the pane and inside its bounds.
TEST_F(GlassBreakTest, AShardFliesRestsShrinksAndGoesOnTime)
{
    CActuator2_Glass* pane = Pane();
    pane->ApplyHit(Vec3(0, 0, 0), Vec3(0, 0, 1), 1.0f);
    const size_t shards = pane->GetShards().size();
    ASSERT_GT(shards, 0u);
    CQuorvParticleSystem* system = pane->GetShardSystem();
    const uint16_t first = pane->GetShards()[0].firstVertex;
    for (int call = 1; call <= 299; ++call)
        pane->OnPostStep(kGlassStep);
    EXPECT_EQ(pane->GetShards()[0].remaining, 1);
    EXPECT_EQ(system->GetCount(), int32_t(3 * shards));
    EXPECT_EQ(pane->GetFracture().GetPieceCount(), 0) << "no shard has come to rest";
    pane->OnPostStep(kGlassStep);
    EXPECT_EQ(pane->GetShards()[0].remaining, 0);
    EXPECT_EQ(system->GetCount(), 0) << "resting shards leave the particle system";
    const std::vector<CActuatorMesh::t_vertex> rest = Vertices(pane);
    // Each shard at rest is a piece of one triangle, its box that of the shard's vertices.
    ASSERT_EQ(pane->GetFracture().GetPieceCount(), int32_t(shards));
    const CQuorvFracture::t_piece& piece = pane->GetFracture().GetPiece(0);
    EXPECT_EQ(piece.indexCount, 3);
    Vec3 lo = rest[first].position, hi = lo;
    for (uint16_t k = 1; k < 3; ++k) {
        Vec3MinInPlace(lo, rest[first + k].position);
        Vec3MaxInPlace(hi, rest[first + k].position);
    }
    for (const auto& [got, want] : {std::pair{piece.boxMin, lo}, std::pair{piece.boxMax, hi}})
        EXPECT_TRUE(got.x == want.x && got.y == want.y && got.z == want.z);
    for (int call = 301; call <= 315; ++call)
        pane->OnPostStep(kGlassStep);
    const std::vector<CActuatorMesh::t_vertex> half = Vertices(pane);
    const Vec3 c = Vec3Scale(Vec3Add(Vec3Add(rest[first].position, rest[first + 1u].position), rest[first + 2u].position),
                             1.0f / 3.0f);
    // Each fading step scales the stored (already shrunk) vertices by 1 - remaining / fadeSteps.
    double scale = 1.0;
    for (int j = 1; j <= 15; ++j)
        scale *= 1.0 - j / 30.0;
    EXPECT_NEAR(Vec3Length(Vec3Sub(half[first].position, c)), scale * Vec3Length(Vec3Sub(rest[first].position, c)),
                1e-5f);
    for (int call = 316; call <= 330; ++call)
        pane->OnPostStep(kGlassStep);
    EXPECT_EQ(pane->GetShards().size(), shards);
    pane->OnPostStep(kGlassStep);
    EXPECT_TRUE(pane->GetShards().empty());
    EXPECT_EQ(pane->GetMesh().GetUsedIndexCount(), pane->GetLiveEnd());
    EXPECT_EQ(pane->GetMesh().GetUsedVertexCount(), pane->GetLiveEnd());

    EXPECT_EQ(pane->GetFracture().GetPieceCount(), int32_t(shards)) << "the pieces stay";
    std::vector<CRenderAtom> atoms(shards + 1);
    CRenderAtomRequest request;
    request.out = atoms.data();
    request.capacity = int32_t(atoms.size());
    ASSERT_EQ(pane->GetRenderAtoms(&request), 1);
    EXPECT_EQ(request.count, int32_t(shards + 1)) << "the pane's atom and one for each piece";
    request.capacity = int32_t(shards);
    EXPECT_EQ(pane->GetRenderAtoms(&request), 0) << "no room for them all";
    // The pane stands at the origin: its bounds are in its own frame, as the pieces' boxes are.
    Vec3 low, high;
    pane->GetLocalBounds(&low, &high);
    for (int32_t i = 0; i < pane->GetFracture().GetPieceCount(); ++i) {
        const CQuorvFracture::t_piece& kept = pane->GetFracture().GetPiece(i);
        const Vec3 c = Vec3Scale(Vec3Add(kept.boxMin, kept.boxMax), 0.5f);
        EXPECT_TRUE(c.x >= low.x && c.x <= high.x && c.y >= low.y && c.y <= high.y && c.z >= low.z && c.z <= high.z)
            << "piece " << i << " outside the pane's bounds";
    }
    EXPECT_EQ(pane->Rebuild(0), 1);
    EXPECT_EQ(pane->GetFracture().GetPieceCount(), 0) << "a rebuilt broken pane keeps nothing";
}

TEST(GlassLayout, ATriangleNeedsANewQuarterByItsFreeEdgesAndWhereItLies)
{
    struct t_case {
        float u, v;
        int mask;
        int needs;
    } cases[] = {
        {0.2f, 0.7f, 7, 1},  {0.75f, 0.4f, 3, 0}, {0.75f, 0.4f, 5, 0}, {0.75f, 0.4f, 6, 0},
        {0.75f, 0.4f, 1, 1}, {0.75f, 0.2f, 7, 0}, {0.75f, 0.2f, 3, 1}, {0.9f, 0.6f, 1, 0},
        {0.9f, 0.6f, 2, 0},  {0.9f, 0.6f, 4, 0},  {0.9f, 0.6f, 3, 1},  {0.6f, 0.6f, 0, 0},
        {0.6f, 0.6f, 5, 1},
    };
    for (const t_case& c : cases) {
        const float uv[2] = {c.u, c.v};
        EXPECT_EQ(GlassNeedsCrackLayout(c.mask, uv, uv, uv), c.needs) << c.u << " " << c.v << " mask " << c.mask;
    }
}

// The crack build leaves every piece in the intact quarter, so the first break lays out each one
// by its free edges in one of the three cracked quarters.
TEST_F(GlassBreakTest, BrokenPiecesTakeTheLayoutOfTheirFreeEdges)
{
    const float edges[8][3][2] = {
        {},
        {{0.49f, 0.48f}, {0.49f, 0.02f}, {0.26f, 0.25f}},
        {{0.26f, 0.25f}, {0.49f, 0.48f}, {0.49f, 0.02f}},
        {{0.48f, 0.49f}, {0.25f, 0.26f}, {0.02f, 0.49f}},
        {{0.49f, 0.02f}, {0.26f, 0.25f}, {0.49f, 0.48f}},
        {{0.25f, 0.26f}, {0.02f, 0.49f}, {0.48f, 0.49f}},
        {{0.02f, 0.49f}, {0.48f, 0.49f}, {0.25f, 0.26f}},
        {{0.02f, 0.01f}, {0.48f, 0.01f}, {0.25f, 0.24f}},
    };
    const float inner[3][2] = {{0.01f, 0.02f}, {0.24f, 0.25f}, {0.01f, 0.48f}};
    CActuator2_Glass* pane = Pane();
    pane->ApplyHit(Vec3(3, 3, 0), Vec3(0, 0, 1), 2.0f);
    const std::vector<CActuatorMesh::t_vertex> v = Vertices(pane);
    const std::vector<uint16_t>& table = pane->GetMesh().m_neighbours;
    std::set<int> masks;
    for (size_t t = 0; t < v.size() / 3; ++t) {
        int mask = 0;
        for (int k = 0; k < 3; ++k)
            mask |= table[3 * t + size_t(k)] == CActuatorMesh::kRemovedNeighbour ? 1 << k : 0;
        masks.insert(mask);
        const float qu = v[3 * t].u >= 0.5f ? 0.5f : 0.0f, qv = v[3 * t].v >= 0.5f ? 0.5f : 0.0f;
        EXPECT_TRUE(qu + qv > 0.0f) << "triangle " << t << " left in the intact quarter";
        for (int k = 0; k < 3; ++k) {
            // A piece without free edges takes one of three turns of the same corner.
            int turn = 0;
            while (mask == 0 && turn < 3 &&
                   (std::fabs(v[3 * t].u - qu - inner[turn][0]) > 1e-5f ||
                    std::fabs(v[3 * t].v - qv - inner[turn][1]) > 1e-5f))
                ++turn;
            const float* want = mask ? edges[mask][k] : inner[(turn + k) % 3];
            EXPECT_NEAR(v[3 * t + size_t(k)].u - qu, want[0], 1e-5f) << "triangle " << t << " mask " << mask;
            EXPECT_NEAR(v[3 * t + size_t(k)].v - qv, want[1], 1e-5f) << "triangle " << t << " mask " << mask;
        }
    }
    EXPECT_GE(masks.size(), 3u) << "the shot left pieces with several kinds of free edges";
}

// A driven box pushed through the proxy of a shot pane breaks the pieces along its path, one report
// per post-step that broke some; through an unshot pane it breaks nothing.
TEST_F(GlassBreakTest, ABodyDrivenThroughTheProxyBreaksThePaneOnlyAfterAShot)
{
    auto* floor = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 2));
    floor->SetPrimitiveBox(Vec3(5, 1, 5));
    floor->SetWorldTM(Placement(1, 0, Vec3(80, 1, 80)));
    for (int shot : {0, 1}) {
        CActuator2_Glass* pane = Pane(10, 10, 60, Placement(1, 0, Vec3(0, 20, 0)));
        if (m_ctx->IsPrepared() == 0) {
            ASSERT_EQ(m_ctx->Prepare(), 1);
        }
        if (shot)
            pane->ApplyHit(Vec3(8, 28, 0), Vec3(0, 0, 1), 0.5f);
        Reports();
        auto* box = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 4));
        box->SetMass(1.0f);
        box->SetPrimitiveBox(Vec3(1, 1, 1));
        box->SetWorldTM(Placement(1, 0, Vec3(0, 20, -4)));
        int reports = 0, broke = 0;
        size_t shards = pane->GetShards().size();
        for (int frame = 0; frame < 20; ++frame) {
            if (box->physBody) {
                box->physBody->m_vel = Vec3(0, 0, 60);
                box->WakeUp();
            }
            int stepped = 0;
            ASSERT_EQ(m_ctx->Step(kGlassStep, &stepped), 1);
            const int now = Reports();
            EXPECT_LE(now, 1) << "frame " << frame;
            reports += now;
            broke += pane->GetShards().size() > shards;
            shards = pane->GetShards().size();
        }
        if (!shot) {
            EXPECT_EQ(pane->m_prop_glass_broken, 0);
            EXPECT_EQ(reports, 0);
        } else {
            EXPECT_GT(reports, 0);
            EXPECT_EQ(reports, broke);
            EXPECT_EQ(LiveWithin(pane, Vec3(0, 0, 0), 1.0f), 0) << "the pieces on the box's path are gone";
            ExpectConsistent(pane);
        }
        m_ctx->DestroyPhysObj(box);
        m_panes.clear();
    }
}

// Activate drops a random piece, which then lies among the shards with the broken texture, so
// that its end cuts off nothing of the pane.
TEST_F(GlassBreakTest, AnActivatedPieceLeavesThePaneLikeAHitOne)
{
    CActuator2_Glass* pane = Pane();
    ASSERT_EQ(pane->Activate(), 1);
    EXPECT_EQ(pane->m_prop_glass_broken, 1);
    EXPECT_EQ(Reports(), 0);
    ASSERT_EQ(pane->GetShards().size(), 1u);
    const int32_t live = pane->GetLiveEnd();
    EXPECT_EQ(live, pane->GetMesh().GetUsedIndexCount() - 3);
    EXPECT_EQ(pane->GetShards()[0].firstVertex, live);
    ExpectConsistent(pane);
    const std::vector<CActuatorMesh::t_vertex> v = Vertices(pane);
    EXPECT_GE(std::max(v[0].u, v[0].v), 0.5f) << "the pane takes its broken layout";
    for (int call = 0; call < 331; ++call)
        pane->OnPostStep(kGlassStep);
    EXPECT_TRUE(pane->GetShards().empty());
    EXPECT_EQ(pane->GetMesh().GetUsedIndexCount(), live) << "every piece of the pane still drawn";
}

// The piece count reaches the buffers and the crack build held to 1..21845; step counts held to
// what a 16-bit shard count can reach.
TEST_F(GlassBreakTest, ThePieceCountAndTheStepCountsStayWithinSixteenBits)
{
    for (int32_t pieces : {0, -5, 30000}) {
        CActuator2_Glass* pane = Pane(10, 10, pieces);
        const int32_t held = pieces > 0 ? 21845 : 1;
        EXPECT_EQ(pane->GetMesh().GetVertexCapacity(), std::max(3 * held, 6)) << pieces;
        ASSERT_EQ(pane->Shatter(), 1) << pieces;
        EXPECT_LE(pane->GetMesh().GetUsedIndexCount(), 3 * std::max(held, 2));
        EXPECT_GE(pane->GetMesh().GetUsedIndexCount(), 3 * (held - 1));
    }
    struct t_case {
        float seconds;
        int16_t flight, fade;
    } cases[] = {{5, 300, 300}, {600, 32767, 32767}, {-1, 0, 0}, {std::nanf(""), 0, 0}};
    CActuator2_Glass* pane = Pane();
    for (const t_case& c : cases) {
        pane->m_prop_glass_particletimeout = pane->m_prop_glass_fadetimeout = c.seconds;
        EXPECT_EQ(pane->FlightSteps(), c.flight) << c.seconds;
        EXPECT_EQ(pane->FadeSteps(), c.fade) << c.seconds;
    }
    // The longest fade still ends: a shard at the lowest count expires instead of flying again.
    pane->ApplyHit(Vec3(), Vec3(0, 0, 1), 1.0f);
    ASSERT_FALSE(pane->GetShards().empty());
    pane->m_prop_glass_fadetimeout = 600;
    for (int call = 0; call < 300 + 32768 + 1; ++call)
        pane->OnPostStep(kGlassStep);
    EXPECT_TRUE(pane->GetShards().empty());
}

// After a crack build that failed the pane keeps its two triangles and has no neighbour table:
// shots, explosions and Activate answer 0 and touch nothing.
TEST_F(GlassBreakTest, AfterAFailedShatterNothingBreaks)
{
    CActuator2_Glass* pane = Pane(10, 10, 20);
    pane->m_prop_glass_particlecount = 500;  // beyond the buffers made for 20
    EXPECT_EQ(pane->BreakInSphere(Vec3(), Vec3(0, 0, 1), 5.0f, nullptr, 1), 0);
    EXPECT_EQ(pane->HitAtRadius(Vec3(), 50.0f), 0);
    EXPECT_EQ(pane->Activate(), 0);
    TakeErrors();
    EXPECT_EQ(pane->m_prop_glass_broken, 0);
    EXPECT_EQ(pane->GetMesh().GetUsedIndexCount(), 6);
    EXPECT_TRUE(pane->GetShards().empty());
    EXPECT_EQ(pane->GetShardSystem(), nullptr);
    EXPECT_EQ(pane->IsProxySwitched(), 0);
}

}  // namespace
}  // namespace quorv_test
