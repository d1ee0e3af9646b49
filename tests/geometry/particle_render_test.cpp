// Particle drawing on the recording device: ribbon quads, and one emitter's
// particles as billboards, rotating billboards and streaks in the device's
// particle stream, with the blend states and texture set only on change.
#include "geometry/particles/emitter_def.h"
#include "geometry/particles/emitter_renderer.h"
#include "geometry/particles/particle_vertex.h"
#include "geometry/particles/psys_render_ctx.h"
#include "geometry/particles/ribbon_quad.h"
#include "support/render/recording_rend_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace geometry_test {
namespace {

constexpr float kTolerance = 0.003f;  // FastInvSqrt's error on unit lengths

class ParticleRenderTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_list = std::make_unique<ParticleList>();
        m_ctx.device = &m_device;
        m_ctx.batch = m_device.GetParticleRenderer();
        m_ctx.view.SetIdentity();
        m_ctx.camera.SetIdentity();
        m_ctx.time = 1.0f;
        m_def.src_blend = 5;
        m_def.dst_blend = 2;
        m_def.fade_in = 0.0f;
        m_def.fade_out = 1.0f;
    }
    void TearDown() override { m_list.reset(); }
    // A particle born at 0 that lives 10 s, of size 1 and opaque white, at the point.
    Particle& Add(const Vec3& at)
    {
        Particle p;
        p.life = 10.0f;
        p.size_start = p.size_end = 1.0f;
        p.color_start = p.color_end = 0xFFFFFFFFu;
        p.position = p.prev_position = at;
        return *m_list->Add(p);
    }
    int Render() { return GetEmitterRenderer().Render(m_def, m_texture, *m_list, &m_ctx); }
    // Every vertex the stream's draws hold, in order.
    std::vector<t_particle_vertex> Vertices() const
    {
        std::vector<t_particle_vertex> out;
        for (const auto& draw : m_device.m_draws) {
            const size_t count = draw.vertex_bytes.size() / sizeof(t_particle_vertex);
            const size_t first = out.size();
            out.resize(first + count);
            std::memcpy(&out[first], draw.vertex_bytes.data(), count * sizeof(t_particle_vertex));
        }
        return out;
    }

    CRecordingRendDevice m_device;
    PSysRenderCtx m_ctx;
    EmitterDef m_def{};
    TexHandle m_texture = 0;
    ParticlePool m_pool;
    std::unique_ptr<ParticleList> m_list;
};

void ExpectAt(const t_particle_vertex& v, float x, float y, float z, const char* what)
{
    EXPECT_NEAR(v.x, x, kTolerance) << what;
    EXPECT_NEAR(v.y, y, kTolerance) << what;
    EXPECT_NEAR(v.z, z, kTolerance) << what;
}

TEST_F(ParticleRenderTest, ARibbonQuadRunsBetweenItsPointsAcrossTheViewingAxis)
{
    m_ctx.batch->BeginBatch();
    ASSERT_TRUE(BuildRibbonQuad(m_ctx.batch, Vec3(0, 0, 0), Vec3(2, 0, 0), 1.0f, 3.0f, m_ctx.camera, 0xFF000001u,
                                0xFF000002u));
    m_ctx.batch->EndBatch();
    const std::vector<t_particle_vertex> v = Vertices();
    ASSERT_EQ(v.size(), 6u);
    // Side = (end - start) x (0, 0, 1) = -y: A = start + y/2, B = start - y/2, C = end - 1.5 y, D = end + 1.5 y.
    struct t_corner {
        float x, y, u, v;
        uint32_t colour;
    };
    const t_corner a{0, 0.5f, 0, 0, 0xFF000001u}, b{0, -0.5f, 1, 0, 0xFF000001u}, c{2, -1.5f, 1, 1, 0xFF000002u},
        d{2, 1.5f, 0, 1, 0xFF000002u};
    const t_corner order[6] = {a, c, b, a, d, c};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        ExpectAt(v[i], order[i].x, order[i].y, 0.0f, "corner");
        EXPECT_EQ(v[i].u, order[i].u);
        EXPECT_EQ(v[i].v, order[i].v);
        EXPECT_EQ(v[i].colour, order[i].colour);
    }
}

TEST_F(ParticleRenderTest, AFullBatchIsDrawnAndBegunAgainAndANonFiniteQuadIsNotWritten)
{
    static_cast<CRecordingParticleStream*>(m_ctx.batch)->SetParticlesPerBatch(1);
    m_ctx.batch->BeginBatch();
    ASSERT_TRUE(BuildRibbonQuad(m_ctx.batch, Vec3(0, 0, 0), Vec3(1, 0, 0), 1, 1, m_ctx.camera, 0, 0));
    EXPECT_FALSE(BuildRibbonQuad(m_ctx.batch, Vec3(0, 0, 0), Vec3(NAN, 0, 0), 1, 1, m_ctx.camera, 0, 0));
    m_ctx.batch->EndBatch();
    const std::vector<std::string> expected{"BeginBatch", "EndBatch 3 vertices", "BeginBatch", "EndBatch 3 vertices",
                                            "BeginBatch", "EndBatch 0 vertices"};
    EXPECT_EQ(m_device.m_journal, expected);
}

// With room in the batch: a quad goes in whole whatever its colour's bits (all set, or those of an
// infinity read as a float), and one infinity or NaN in any coordinate of any vertex keeps it out.
TEST_F(ParticleRenderTest, AQuadWithRoomIsRefusedForAnyCoordinateNotFiniteButNotForItsColour)
{
    const t_particle_vertex plain{1.0f, 2.0f, 3.0f, 0xFFFFFFFFu, 0.5f, 0.25f};
    m_ctx.batch->BeginBatch();
    for (const uint32_t colour : {0xFFFFFFFFu, 0x7F800000u, 0xFF800000u, 0x7FC00000u}) {
        t_particle_vertex quad[6];
        std::fill(std::begin(quad), std::end(quad), plain);
        for (t_particle_vertex& v : quad)
            v.colour = colour;
        EXPECT_TRUE(PutParticleQuad(m_ctx.batch, quad)) << std::hex << colour;
    }
    const float bad_values[] = {INFINITY, -INFINITY, NAN};
    for (int vertex = 0; vertex < 6; ++vertex) {
        for (float t_particle_vertex::*field : {&t_particle_vertex::x, &t_particle_vertex::y, &t_particle_vertex::z,
                                                &t_particle_vertex::u, &t_particle_vertex::v}) {
            for (const float bad : bad_values) {
                t_particle_vertex quad[6];
                std::fill(std::begin(quad), std::end(quad), plain);
                quad[vertex].*field = bad;
                EXPECT_FALSE(PutParticleQuad(m_ctx.batch, quad)) << vertex << " " << bad;
            }
        }
    }
    EXPECT_EQ(m_ctx.batch->GetWritten(), 24);
    m_ctx.batch->EndBatch();
}

// A batch of twelve vertices: the first quad has room to spare, the second fills the batch with
// its last vertex (drawn and begun again), the third starts the new batch.
TEST_F(ParticleRenderTest, QuadsFillABatchToItsLastVertexBeforeItIsDrawn)
{
    static_cast<CRecordingParticleStream*>(m_ctx.batch)->SetParticlesPerBatch(4);
    m_ctx.batch->BeginBatch();
    t_particle_vertex quad[6];
    for (int i = 0; i < 3; ++i) {
        std::fill(std::begin(quad), std::end(quad), t_particle_vertex{float(i), 0.0f, 0.0f, 0u, 0.0f, 0.0f});
        ASSERT_TRUE(PutParticleQuad(m_ctx.batch, quad));
    }
    m_ctx.batch->EndBatch();
    const std::vector<std::string> expected{"BeginBatch", "EndBatch 12 vertices", "BeginBatch",
                                            "EndBatch 6 vertices"};
    EXPECT_EQ(m_device.m_journal, expected);
    const std::vector<t_particle_vertex> v = Vertices();
    ASSERT_EQ(v.size(), 18u);
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_EQ(v[i].x, float(i / 6)) << i;
}

TEST_F(ParticleRenderTest, AnEmptyEmitterBeginsAndDrawsItsBatchWithNothingInIt)
{
    EXPECT_EQ(Render(), 1);
    EXPECT_EQ(m_device.Lines("BeginBatch").size(), 1u);
    EXPECT_EQ(m_device.Lines("EndBatch"), std::vector<std::string>{"EndBatch 0 vertices"});
    EXPECT_TRUE(m_device.m_draws.empty());
}

TEST_F(ParticleRenderTest, BillboardsFaceTheCameraWithTheirCellAndFarParticlesComeFirst)
{
    // The camera looks down from above: camera x is world x, camera y is world -z.
    Matrix44 camera;
    camera.SetIdentity();
    camera.m[5] = 0.0f;
    camera.m[6] = 1.0f;
    camera.m[9] = -1.0f;
    camera.m[10] = 0.0f;
    m_ctx.camera = camera;
    Particle& near = Add(Vec3(1, 0, 0));
    near.size_start = near.size_end = 2.0f;
    near.cell_offset_u = 0.5f;
    near.cell_offset_v = 0.25f;
    near.cell_scale_u = 0.5f;
    near.cell_scale_v = 0.25f;
    Add(Vec3(0, 0, 50));  // far from the eye at the origin of the identity view
    m_device.GetStats()->words[STAT_TRIANGLES] = 0;
    ASSERT_EQ(Render(), 1);
    const std::vector<t_particle_vertex> v = Vertices();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_NEAR(v[0].z, 50.0f, 1.0f) << "the far particle first";
    // The near one: corners 0, 2, 1, 0, 3, 2 at distance 2 on the diagonals.
    const float h = 2.0f * 0.70710677f;
    const float corner[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const int order[6] = {0, 2, 1, 0, 3, 2};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const t_particle_vertex& out = v[6 + i];
        ExpectAt(out, 1.0f + corner[order[i]][0], 0.0f, -corner[order[i]][1], "corner");
        EXPECT_EQ(out.u, uv[order[i]][0] * 0.5f + 0.5f);
        EXPECT_EQ(out.v, uv[order[i]][1] * 0.25f + 0.25f);
        EXPECT_EQ(out.colour, 0xFFFFFFFFu);
    }
    EXPECT_EQ(m_device.GetStats()->words[STAT_TRIANGLES], 4);
    EXPECT_EQ(m_device.GetStats()->words[STAT_VERTICES], 12);
}

// Distances from under one unit to thousands (keys of one to four bytes) with ties of equal
// distance: far to near by the rounded squared distance, equal ones in list order.
TEST_F(ParticleRenderTest, ParticlesOfEveryDistanceComeFarToNearAndTiesInListOrder)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> scale(-3.0f, 3.5f), unit(-1.0f, 1.0f);
    std::vector<std::pair<int64_t, uint32_t>> expected;  // key, colour
    for (uint32_t i = 0; i < 700; ++i) {
        Vec3 at(unit(random), unit(random), unit(random));
        if (i % 7 == 3)
            at = Vec3(float(i % 5), 0.0f, 0.0f);  // ties: five distances shared by a hundred particles
        else
            at = Vec3(at.x * std::pow(10.0f, scale(random)), at.y, at.z);
        Particle& p = Add(at);
        p.color_start = p.color_end = 0xFF000000u | i;
        expected.push_back({std::llround(at.x * at.x + at.y * at.y + at.z * at.z), p.color_start});
    }
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    ASSERT_EQ(Render(), 1);
    const std::vector<t_particle_vertex> v = Vertices();
    ASSERT_EQ(v.size(), 6 * expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(v[6 * i].colour, expected[i].second) << i;
}

TEST_F(ParticleRenderTest, RotatingBillboardsTurnByTheirAngleAtTheirAge)
{
    m_def.flags = 0x10;
    Particle& p = Add(Vec3(0, 0, 0));
    p.rot_start = 0.0f;
    p.rot_end = 5.0f * 3.1415927f;  // at t = 0.1 (age 1 of 10): pi / 2, a quarter turn
    ASSERT_EQ(Render(), 1);
    const std::vector<t_particle_vertex> v = Vertices();
    ASSERT_EQ(v.size(), 6u);
    // Corner 0 (-d, -d) becomes (c·x + s·y, c·y - s·x) = (-d, d) at a quarter turn.
    const float d = 0.70710677f;
    ExpectAt(v[0], -d, d, 0.0f, "corner 0 turned");
}

TEST_F(ParticleRenderTest, ParticlesPastTheirLifeOrNotFiniteAreSkippedButCounted)
{
    Add(Vec3(0, 0, 0)).life = 0.5f;  // t = 2
    Add(Vec3(NAN, 0, 0));
    Add(Vec3(0, 0, 0)).life = -0.00001f;  // would divide by zero
    Add(Vec3(3, 0, 0));
    m_device.GetStats()->words[STAT_TRIANGLES] = 0;
    ASSERT_EQ(Render(), 1);
    const std::vector<t_particle_vertex> v = Vertices();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_NEAR(v[0].x, 3.0f, 1.0f);
    EXPECT_EQ(m_device.GetStats()->words[STAT_TRIANGLES], 8) << "every particle of the list is counted";
}

TEST_F(ParticleRenderTest, ColoursBlendAtTheAgeAndFadeInAndOut)
{
    struct t_case {
        float fade_in, fade_out, time;
        uint32_t colour;
    };
    // Colour 0xFE204060 at birth to 0xFE6080A0 at death (life 10).
    const t_case cases[] = {
        {0.0f, 1.0f, 5.0f, 0xFE406080u},  // half-way, no fading
        {0.1f, 1.0f, 0.5f, 0x7F234363u},  // t = 0.05 with fade_in 0.1: half the alpha
        {0.0f, 0.5f, 7.5f, 0x7F507090u},  // t = 0.75 after fade_out 0.5: half the alpha
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.time);
        m_list->Clear();
        m_device.m_draws.clear();
        m_def.fade_in = c.fade_in;
        m_def.fade_out = c.fade_out;
        m_ctx.time = c.time;
        Particle& p = Add(Vec3(0, 0, 0));
        p.color_start = 0xFE204060u;
        p.color_end = 0xFE6080A0u;
        p.life = 10.0f - 0.00001f;
        ASSERT_EQ(Render(), 1);
        const std::vector<t_particle_vertex> v = Vertices();
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ(v[0].colour, c.colour);
    }
}

TEST_F(ParticleRenderTest, StreaksStretchAlongTheTrailByTheirSpeed)
{
    m_def.flags = 0x40;
    m_def.streak_length = 2.0f;
    m_def.speed_max = 10.0f;
    Particle& still = Add(Vec3(0, 0, 0));
    still.prev_position = Vec3(0.000005f, 0, 0);  // did not move since the last step
    Particle& moving = Add(Vec3(1, 0, 0));
    moving.prev_position = Vec3(1.5f, 0, 0);
    moving.velocity = Vec3(-5, 0, 0);
    moving.size_start = moving.size_end = 0.5f;
    ASSERT_EQ(Render(), 1);
    const std::vector<t_particle_vertex> v = Vertices();
    ASSERT_EQ(v.size(), 6u) << "the particle without a trail is skipped";
    // k = 0.8 · 5 / 10 + 0.2 = 0.6, L = 1.2, J = 0.5: end = position + 2.4 · trail = (2.2, 0, 0).
    ExpectAt(v[0], 1.0f, 0.25f, 0.0f, "A at the position");
    ExpectAt(v[1], 2.2f, -0.25f, 0.0f, "C at the end");
}

// Without a positive reference speed a moving streak takes its whole length: no division by 0,
// no clamp to a range whose top lies below its bottom.
TEST_F(ParticleRenderTest, StreaksWithoutAReferenceSpeedTakeTheirWholeLength)
{
    m_def.flags = 0x40;
    m_def.streak_length = 2.0f;
    Particle& moving = Add(Vec3(1, 0, 0));
    moving.prev_position = Vec3(1.5f, 0, 0);
    moving.velocity = Vec3(-5, 0, 0);
    for (float speed_max : {0.0f, -1.0f}) {
        m_def.speed_max = speed_max;
        m_device.m_draws.clear();
        ASSERT_EQ(Render(), 1);
        const std::vector<t_particle_vertex> v = Vertices();
        ASSERT_EQ(v.size(), 6u) << speed_max;
        // L = 2, J = 0.5: end = position + 4 · trail = (3, 0, 0).
        ExpectAt(v[1], 3.0f, -0.5f, 0.0f, "C at the end");
    }
}

TEST_F(ParticleRenderTest, StatesAndTextureChangeOnlyWhenTheyDiffer)
{
    m_texture = 7;
    ASSERT_EQ(Render(), 1);
    EXPECT_EQ(m_ctx.src_blend, 5);
    EXPECT_EQ(m_ctx.dst_blend, 2);
    EXPECT_EQ(m_ctx.texture, 7u);
    EXPECT_EQ(m_ctx.src_blend_changes, 1);
    EXPECT_EQ(m_ctx.dst_blend_changes, 1);
    EXPECT_EQ(m_ctx.texture_changes, 1);
    EXPECT_EQ(m_device.Lines("SetRenderState").size(), 2u);

    m_device.ClearJournal();
    ASSERT_EQ(Render(), 1) << "a second emitter with the same states";
    EXPECT_EQ(m_ctx.src_blend_changes + m_ctx.dst_blend_changes + m_ctx.texture_changes, 3);
    EXPECT_TRUE(m_device.Lines("SetRenderState").empty());
    EXPECT_TRUE(m_device.Lines("SetTexture").empty());
}

}  // namespace
}  // namespace geometry_test
