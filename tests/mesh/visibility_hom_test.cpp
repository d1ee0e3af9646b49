// The hierarchical occlusion map on a recording device (its Direct3D part a
// headless layer device) with the test effect shader: sizing, the depth
// formats it tries, the occluder pass, occluders it refuses, the tests it
// does not make, and the statistics line.
#include "mesh/hom_device_fixture.h"

#include "game/camera/camera.h"
#include "mesh/hom_fixture.h"
#include "render/targets/dx_surfaces.h"
#include "render/vertex/fvf_vertex.h"
#include "render/targets/render_target_texture.h"

#include <gmock/gmock.h>

namespace mesh_test {
namespace {

using testing::HasSubstr;
using Lines = std::vector<std::string>;

// Runs the occlusion map against a device that records its calls, so the tests can compare the
// exact requests, states and draws. Init sizes the map and creates its target; Begin then hands
// over camera and projection and opens the occluder pass, in which occluders are drawn until
// EndOccluders restores the device. Box queries and the statistics line read what the pass has
// gathered. Since a failed Init can leave the map without a target, tests check its result before
// they begin a pass.
class VisibilityHOMTest : public HOMDeviceTest {
protected:
    void SetUp() override
    {
        HOMDeviceTest::SetUp();
        m_recording = MakeRecordingDevice();
        MakeHOM();
        m_camera.SetLookAt(Vec3(0, 0, 0), Vec3(0, 0, 1), 0.0f, nullptr);
        // Setting up the device and the map may log lines that would otherwise mix with those a
        // test looks for.
        TakeLines();
    }
    // Begins the occluder pass of the initialised map with the fixture's camera.
    void Begin()
    {
        // The device and the map each get their own copy of the projection. The two must agree, or
        // boxes would be tested under another view than the one the occluders are drawn with.
        const Matrix44 projection = PerspectiveFov90(1.0f, 1000.0f);
        m_recording->SetTransform(TRANSFORM_PROJECTION, projection);
        m_hom->SetViewerPos(m_camera.GetPosition());
        m_hom->SetViewMatrix(m_camera.GetViewMatrix());
        m_hom->SetProjMatrix(projection);
        // A failed ASSERT leaves only this helper, not the calling test, which would then go on
        // without a pass.
        ASSERT_TRUE(m_hom->BeginOccluders(&m_camera, 1.0f, 1000.0f));
    }
    std::string Stats()
    {
        char line[256];
        m_hom->FormatStats(line, int(sizeof(line)));
        return line;
    }

    CHOMRecordingDevice* m_recording = nullptr;
    CCamera m_camera;
};

TEST_F(VisibilityHOMTest, InitSizesThePyramidFromASquarePowerOfTwo)
{
    // Each halving of the width costs one level: 64 gives 5 and 32 gives 4. The order of the rows
    // matters, since the three refused sizes (no power of two, not square, no power of two) must
    // still report the 4 levels of the 32x32 map before them.
    const struct {
        int width, height;
        bool ok;
        int levels;  // afterwards (a refused size keeps the previous map)
    } cases[] = {
        {64, 64, true, 5}, {32, 32, true, 4}, {31, 31, false, 4}, {64, 32, false, 4}, {48, 48, false, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(m_hom->Init(c.width, c.height), c.ok) << TakeErrors();
        EXPECT_EQ(m_hom->GetLevelCount(), c.levels);
        // The tester counts one level more than the map does.
        EXPECT_EQ(m_hom->GetTester().GetLevelCount(), c.levels + 1);
        if (c.ok) {
            EXPECT_EQ(m_hom->GetWidth(), c.width);
            EXPECT_NE(m_hom->GetLevels()[c.levels - 1], nullptr);
            // A null pointer follows the last level, so the list can be walked without its count.
            EXPECT_EQ(m_hom->GetLevels()[c.levels], nullptr);
            // The coarsest level starts on a 64-byte boundary.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(m_hom->GetLevels()[0]) % 64, 0u);
            EXPECT_THAT(TakeLines(), HasSubstr("CVisibilityHOM_DX: Init " + std::to_string(c.width) + "x" +
                                               std::to_string(c.width) + ", readback : "));
        } else {
            EXPECT_THAT(TakeErrors(), HasSubstr("CVisibilityHOM_DX: Init: "));
        }
    }
    // The first depth format tried is D32.
    EXPECT_EQ(m_recording->m_target_requests.front(), "64x64 color 0 depth 1 21");
}

TEST_F(VisibilityHOMTest, InitTriesD32ThenD24S8ThenD16)
{
    // With the first two formats refused, Init must go on to the third. The last number of each
    // recorded request is the depth format, so the list shows both the choice and the order.
    m_recording->m_refused_depth_formats = {PIXELFORMAT_DEPTH32, PIXELFORMAT_DEPTH24STENCIL8};
    ASSERT_TRUE(m_hom->Init(64, 64)) << TakeErrors();
    EXPECT_EQ(m_recording->m_target_requests,
              (Lines{"64x64 color 0 depth 1 21", "64x64 color 0 depth 1 22", "64x64 color 0 depth 1 20"}));
    EXPECT_EQ(m_hom->GetTarget()->GetDepthFormat(), PIXELFORMAT_DEPTH16);

    m_recording->m_target_requests.clear();
    m_recording->m_refused_depth_formats.insert(PIXELFORMAT_DEPTH16);
    TakeLines();
    // A refused size keeps the previous map, but a failure to create the target does not: the
    // 64x64 map made above is gone, with its levels, target and effect.
    EXPECT_FALSE(m_hom->Init(64, 64));
    EXPECT_EQ(m_recording->m_target_requests.size(), 3u);
    EXPECT_EQ(TakeErrors(), "CVisibilityHOM_DX: cannot create render target (64x64 A8R8G8B8:D32/D24S8/D16)\n");
    EXPECT_EQ(m_hom->GetTarget(), nullptr);
    EXPECT_EQ(m_hom->GetLevelCount(), 0);
    EXPECT_EQ(m_hom->GetOccluderEffect(), nullptr);
    EXPECT_FALSE(m_hom->BeginOccluders(&m_camera, 1.0f, 1000.0f)) << "no pass without a technique";
    // An empty map hides nothing.
    EXPECT_EQ(m_hom->IsAABBVisible(BoxQuery(Vec3(-0.01f, -0.01f, 50), Vec3(0.01f, 0.01f, 51))), 1);
}

TEST_F(VisibilityHOMTest, TheOccluderPassHoldsTheTargetTheEffectAndStagesZeroToThree)
{
    ASSERT_TRUE(m_hom->Init(64, 64));
    // Clears what Init recorded, so the counts below belong to the pass alone.
    m_recording->ClearJournal();
    Begin();
    EXPECT_EQ(m_hom->GetPassDepth(), 1);
    EXPECT_EQ(m_recording->GetActiveRenderTarget(), m_hom->GetTarget());
    EXPECT_NE(m_hom->GetOccluderEffect(), nullptr);
    const Lines samplers = m_recording->Lines("SetSamplerState");
    // Four sampler states on each of the stages 0 to 3 make 16 calls, from stage 0, state 0 to
    // stage 3, state 3.
    ASSERT_EQ(samplers.size(), 16u);
    EXPECT_EQ(samplers[0], "SetSamplerState 0 0 0");
    EXPECT_EQ(samplers[15], "SetSamplerState 3 3 2");
    for (int stage = 0; stage < 4; ++stage)
        EXPECT_EQ(m_recording->GetTexture(stage), static_cast<IDirect3DBaseTexture9*>(m_hom->GetRampTexture()));
    // 15 enables all four colour channels. The encoded depth fills the whole texel, so masking one
    // channel would lose part of it.
    EXPECT_EQ(m_recording->GetRenderState(RENDERSTATE_COLORWRITEENABLE), 15);
    ASSERT_EQ(m_hom->Clear(), 1);
    // Flags 0x3 clear colour and depth together in Direct3D. White with alpha 255 leaves
    // 0xFFFFFFFF in each texel, the value that stands for no occluder.
    EXPECT_EQ(m_recording->Lines("Clear"), (Lines{"Clear 0x3 255 255 255 255 1 0"}));

    m_recording->ClearJournal();
    EXPECT_EQ(m_hom->EndOccluders(), 1);
    EXPECT_EQ(m_hom->GetPassDepth(), 0);
    EXPECT_EQ(m_recording->GetActiveRenderTarget(), nullptr);
    EXPECT_EQ(m_recording->Lines("SetSamplerState").size(), 16u) << "every pushed state popped";
    EXPECT_EQ(m_recording->Lines("SetRenderState 41"), (Lines{"SetRenderState 41 0"}));
    // Goes through every stage the device has, not just the four the pass used.
    for (int stage = 0; stage < m_recording->GetMaxTextureStages(); ++stage)
        EXPECT_EQ(m_recording->GetTexture(stage), nullptr) << stage;

    // The ramp: row r holds the column number in byte r / 2 of each texel.
    void* bits = nullptr;
    int pitch = 0;
    ASSERT_EQ(DxLockTextureLevel(m_hom->GetRampTexture(), 0, &bits, &pitch, 1, 0), 1);
    const auto* bytes = static_cast<const uint8_t*>(bits);
    // 256 texels of 4 bytes each, with no padding between rows.
    EXPECT_EQ(pitch, 1024);
    EXPECT_EQ(bytes[0 * pitch + 4 * 7 + 0], 7);
    // Row 3 uses byte 3 / 2 = 1, so column 200 is found at 3 * 1024 + 4 * 200 + 1 = 3873. Rows 0
    // and 7 check the first and the last byte in the same way.
    EXPECT_EQ(bytes[3 * pitch + 4 * 200 + 1], 200);
    EXPECT_EQ(bytes[7 * pitch + 4 * 255 + 3], 255);
    DxUnlockTextureLevel(m_hom->GetRampTexture(), 0);
}

TEST_F(VisibilityHOMTest, OccludersAndTheStatisticsLine)
{
    ASSERT_TRUE(m_hom->Init(64, 64));
    Begin();
    m_hom->SetOptQueries(3);
    CBaseObject other;
    t_occluder_state_cache cache;
    Matrix44 world;
    world.SetIdentity();
    // An object that is not an occlusion mesh is refused and leaves all the counters at 0.
    EXPECT_FALSE(m_hom->RenderOccluder(&other, &cache, world));
    EXPECT_FALSE(m_hom->HasOccluders());
    EXPECT_THAT(Stats(), testing::EndsWith("OptQueries 3, Occ 0, OccVerts 0, OccTris 0"));

    COcclusionMeshHW empty;
    EXPECT_TRUE(m_hom->RenderOccluder(&empty, &cache, world)) << "no buffers: drawn as nothing";
    COcclusionMeshHW quad;
    quad.m_vertex_buffer = m_recording->CreateVertexBuffer(4, FVF_XYZ, 0);
    quad.m_index_buffer = m_recording->CreateIndexBuffer(6, 0);
    quad.m_declaration = m_recording->GetVertexDecl(FVF_XYZ);
    quad.m_index_count = 6;
    quad.m_vertex_count = 4;
    m_recording->ClearJournal();
    EXPECT_TRUE(m_hom->RenderOccluder(&quad, &cache, world));
    // The same cache goes into both draws. The second finds its buffers already bound and issues
    // only the draw call, which is why two draws go with one stream and one index binding.
    EXPECT_TRUE(m_hom->RenderOccluder(&quad, &cache, world));
    EXPECT_EQ(m_recording->Lines("SetStreamSource").size(), 1u) << "the cache skips a repeated binding";
    EXPECT_EQ(m_recording->Lines("SetIndices").size(), 1u);
    EXPECT_EQ(m_recording->Lines("DrawIndexedPrimitive").size(), 2u);
    // Triangles come before vertices here. The two quads gave 2 * 2 = 4 triangles and 2 * 4 = 8
    // vertices, so the line must end with 4 + 10 = 14 triangles and 8 + 20 = 28 vertices.
    m_hom->AddOccluderStats(10, 20);
    m_hom->IncOccluderCount();
    EXPECT_TRUE(m_hom->HasOccluders());
    EXPECT_EQ(m_hom->IsAABBVisible(BoxQuery(Vec3(-5, -5, 50), Vec3(5, 5, 60))), 1);
    EXPECT_EQ(m_hom->IsAABBVisible(BoxQuery(Vec3(-0.01f, -0.01f, 50), Vec3(0.01f, 0.01f, 51))), 0);
    // The timings differ from run to run, so only their form is matched. The bracket holds hidden
    // boxes over tested ones: of the two queries above, one answered 0.
    EXPECT_THAT(Stats(), testing::MatchesRegex("Rdbck [0-9.]+ KC Build [0-9.]+ KC, Query [0-9.]+ KC \\[1\\\\2\\], "
                                               "OptQueries 3, Occ 4, OccVerts 28, OccTris 14"));
    m_hom->EndOccluders();

    m_recording->ClearJournal();
    EXPECT_TRUE(m_hom->DrawStats(m_recording, 10, 20, 600, 12));
    EXPECT_FALSE(m_recording->m_draws.empty());
    EXPECT_TRUE(m_hom->DrawTarget(m_recording));
    // The mesh only carries the buffer pointers; the test created the buffers and gives them back
    // while the device still exists.
    m_recording->ReleaseVertexBuffer(quad.m_vertex_buffer);
    m_recording->ReleaseIndexBuffer(quad.m_index_buffer);
}

// No Init is needed, since these tests never look at the map. Answering 1 errs on the side of
// drawing, so nothing visible gets lost. Shaft queries still have their own counter, and none of
// these calls adds to the count of box queries.
TEST_F(VisibilityHOMTest, TestsOtherThanBoxesAnswerVisible)
{
    t_oriented_box box;
    CVisibilityHOM_DX::t_shaft_query shaft;
    EXPECT_EQ(m_hom->IsOBBVisible(box), 1);
    EXPECT_EQ(m_hom->IsAABBShaftVisible(shaft), 1);
    EXPECT_EQ(m_hom->IsAABBShaftVisible(shaft), 1);
    EXPECT_EQ(m_hom->GetShaftQueries(), 2);
    EXPECT_EQ(m_hom->IsOBBShaftVisible(&shaft), 1);
    EXPECT_EQ(m_hom->IsSphereVisible(&shaft), 1);
    EXPECT_EQ(m_hom->IsPolygonVisible(&shaft), 1);
    EXPECT_EQ(m_hom->GetAABBQueries(), 0);
}

} // namespace
} // namespace mesh_test
