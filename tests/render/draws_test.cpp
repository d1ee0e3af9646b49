// Draw calls of the Direct3D device with their statistics, the debug line
// batches and polygons, shaders and their stacks, declarations, the overdraw
// view and occlusion queries (a waiting read bounded by real time), seen
// through the statistics and the pixels.
#include "render_fixture.h"

#include <chrono>
#include <vector>

namespace render_test {
namespace {

// Masks off the alpha byte, so that comparisons depend on the colour alone.
constexpr uint32_t kRGB = 0x00FFFFFF;
constexpr uint32_t kLineFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// The device reads this struct as raw memory laid out by kLineFvf: three floats, then the colour
// at byte 12, 16 bytes in all. Changing the fields means changing the format too.
struct t_coloured_vertex {
    float x, y, z;
    uint32_t colour;
};

class DrawsTest : public RenderDeviceTest {
protected:
    void SetUp() override
    {
        RenderDeviceTest::SetUp();
        PrepareClipSpaceDraws();
        // Opaque black, so a masked pixel of 0 later means that nothing coloured was drawn there.
        ASSERT_EQ(m_device->Clear(CLEAR_COLOR, 0, 0, 0, 255, 1.0f, -1), 1);
    }
    // A clip-space line across the screen at the pixel row.
    void AddRow(int row, uint32_t colour)
    {
        // Aims at the centre of the row: clip space runs from 1 at the top to -1 at the bottom, so
        // one row is 2 / kSize high. Row 0 gives 1 - 1 / kSize, half a row below the top edge.
        const float y = 1.0f - (float(row) + 0.5f) * 2.0f / kSize;
        m_device->AddLine3D(Vec3(-1, y, 0.5f), Vec3(1, y, 0.5f), colour);
    }
    // Returns a copy, because the device goes on counting in its own record and a kept pointer
    // would make before and after equal.
    t_render_stats Stats() { return *m_device->GetStats(); }
};

TEST_P(DrawsTest, ImmediateDrawsCountTheirPrimitivesAndVertices)
{
    // All vertices share one point, so the triangles cover no pixels; the statistics count what is
    // submitted, not what becomes visible.
    std::vector<t_coloured_vertex> vertices(7, {0, 0, 0.5f, 0xFFFFFFFF});
    const t_render_stats before = Stats();
    ASSERT_EQ(m_device->SetVertexShader(kLineFvf), 1);
    ASSERT_EQ(m_device->DrawPrimitiveUP(PRIMITIVE_TRIANGLELIST, kLineFvf, vertices.data(), 7), 1);
    t_render_stats after = Stats();
    EXPECT_EQ(after[STAT_VERTICES] - before[STAT_VERTICES], 7);
    // 7 / 3 gives two whole triangles; the odd vertex is left out here but still counted among the
    // vertices.
    EXPECT_EQ(after[STAT_TRIANGLES] - before[STAT_TRIANGLES], 2);
    EXPECT_EQ(after[STAT_DRAW_CALLS] - before[STAT_DRAW_CALLS], 1);

    const uint16_t indices[6] = {0, 1, 2, 3, 2, 1};
    ASSERT_EQ(m_device->DrawIndexedPrimitiveUP(PRIMITIVE_TRIANGLESTRIP, kLineFvf, vertices.data(), 4, indices, 6, 0),
              1);
    const t_render_stats strip = Stats();
    EXPECT_EQ(strip[STAT_TRIANGLES] - after[STAT_TRIANGLES], 2);
    // The indexed call adds the 4 vertices it was given, not its 6 indices.
    EXPECT_EQ(strip[STAT_VERTICES] - after[STAT_VERTICES], 4);
    ASSERT_EQ(m_device->DrawPrimitiveUP(PRIMITIVE_LINELIST, kLineFvf, vertices.data(), 6), 1);
    // Lines count as a draw but leave the triangle count alone.
    EXPECT_EQ(Stats()[STAT_TRIANGLES], strip[STAT_TRIANGLES]);
}

TEST_P(DrawsTest, TheThousandTwentyFourthLineFlushesTheOthersAndWaits)
{
    // One line short of the limit, all on row 8. The next goes to row 40, so two pixels can tell
    // the flushed lines from the waiting one.
    for (int i = 0; i < 1023; ++i)
        AddRow(8, 0xFFFF0000);
    EXPECT_EQ(Pixel(20, 8) & kRGB, 0u) << "nothing drawn before the batch fills";
    AddRow(40, 0xFF00FF00);
    EXPECT_EQ(Pixel(20, 8) & kRGB, 0xFF0000u) << "the 1024th line flushed the 1023 before it";
    EXPECT_EQ(Pixel(20, 40) & kRGB, 0u) << "and waits in the batch itself";
    const t_render_stats before = Stats();
    // A batch that is not full needs an explicit flush, or its lines never reach the target.
    ASSERT_EQ(m_device->FlushLines3D(), 1);
    EXPECT_EQ(Pixel(20, 40) & kRGB, 0x00FF00u);
    EXPECT_EQ(Stats()[STAT_DRAW_CALLS], before[STAT_DRAW_CALLS]) << "debug lines are not counted";

    // 2D lines take pixel coordinates and have a batch and a flush of their own.
    m_device->AddLine2D(0.0f, 50.0f, float(kSize), 50.0f, 0xFF0000FF);
    ASSERT_EQ(m_device->FlushLines2D(), 1);
    EXPECT_EQ(Pixel(30, 50) & kRGB, 0x0000FFu);
}

TEST_P(DrawsTest, PolygonsOfSixtyThreePointsDrawAndOfSixtyFourAreRefused)
{
    std::vector<float> points;
    // The step is 1/63 of a turn, so the first 63 points close the circle and the 64th falls on
    // the first again. It is there so that the refused call below has 64 real points behind its
    // count.
    for (int i = 0; i < 64; ++i) {
        const float angle = float(i) * 6.2831853f / 63.0f;
        points.insert(points.end(), {0.8f * std::cos(angle), 0.8f * std::sin(angle), 0.5f});
    }
    // The stride is in bytes: three floats make 12. The outline of doubles below uses 24.
    ASSERT_EQ(m_device->DrawPolygon(points.data(), 12, 63, 0xFFFFFF00), 1);
    EXPECT_EQ(Pixel(kSize / 2, kSize / 2) & kRGB, 0xFFFF00u);
    EXPECT_EQ(m_device->DrawPolygon(points.data(), 12, 64, 0xFFFFFF00), 0);
    std::vector<double> square = {-0.5, -0.5, 0.5, 0.5, -0.5, 0.5, 0.5, 0.5, 0.5, -0.5, 0.5, 0.5};
    // Clears away the filled polygon, which covers the centre pixel that the outline must leave
    // black.
    ASSERT_EQ(m_device->Clear(CLEAR_COLOR, 0, 0, 0, 255, 1.0f, -1), 1);
    ASSERT_EQ(m_device->DrawPolygonOutlineD(square.data(), 24, 4, 0xFF00FFFF), 1);
    EXPECT_EQ(Pixel(kSize / 2, kSize / 2) & kRGB, 0u) << "an outline leaves the inside";
    EXPECT_EQ(Pixel(kSize / 4, kSize / 2) & kRGB, 0x00FFFFu) << "its closing edge runs back to the first point";
}

TEST_P(DrawsTest, ThePixelShaderStackHoldsEightAndRefusesANinthAndAnEmptyPop)
{
    IDirect3DPixelShader9* shader =
        m_device->CreatePixelShader("#version 330\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n");
    ASSERT_NE(shader, nullptr);
    TakeLines();
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(m_device->PushPixelShader(shader), 1) << i;
    EXPECT_EQ(m_device->PushPixelShader(shader), 0);
    EXPECT_NE(TakeErrors().find("pixel-shader stack overflow"), std::string::npos);
    // Eight pops succeed only if the refused ninth push took no place on the stack.
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(m_device->PopPixelShader(), 1) << i;
    // Starts out non-null, so the null found below must have been written by the call.
    IDirect3DPixelShader9* bound = shader;
    ASSERT_EQ(D3D()->GetPixelShader(&bound), D3D_OK);
    // A push saves the shader bound before it, so the last pop brings back the state from before
    // the first push, here no shader.
    EXPECT_EQ(bound, nullptr) << "the first push saved no shader";
    EXPECT_EQ(m_device->PopPixelShader(), 0);
    EXPECT_NE(TakeErrors().find("pixel-shader stack underflow"), std::string::npos);
    EXPECT_EQ(m_device->ReleasePixelShader(shader), 1);
}

TEST_P(DrawsTest, VertexShadersAndDeclarationsLiveInTheDevicesTables)
{
    const VShaderHandle shader = m_device->CreateVertexShader(
        "#version 330\nin vec3 in_POSITION0;\nvoid main() { gl_Position = d3d_clip_to_gl(vec4(in_POSITION0, 1.0)); }\n");
    // Slots are numbered from 1, and the extra bit tells a handle from an FVF code, since
    // SetVertexShader takes both.
    EXPECT_EQ(shader, kVShaderSlotBit | 1u);
    ASSERT_EQ(m_device->SetVertexShader(shader), 1);
    IDirect3DVertexShader9* bound = nullptr;
    ASSERT_EQ(D3D()->GetVertexShader(&bound), D3D_OK);
    EXPECT_NE(bound, nullptr);
    // GetVertexShader adds a reference that the caller has to give back.
    bound->Release();
    const int formats = (*m_device->GetStats())[STAT_VERTEX_FORMAT_SETS];
    ASSERT_EQ(m_device->SetVertexShaderCounted(kLineFvf), 1);
    ASSERT_EQ(D3D()->GetVertexShader(&bound), D3D_OK);
    EXPECT_EQ(bound, nullptr) << "an FVF code unbinds the shader";
    EXPECT_EQ((*m_device->GetStats())[STAT_VERTEX_FORMAT_SETS], formats + 1);
    EXPECT_EQ(m_device->ReleaseVertexShader(shader), 1);
    // The first release empties the slot, so the same handle then answers 0.
    EXPECT_EQ(m_device->ReleaseVertexShader(shader), 0);

    const t_vertex_element good[2] = {{D3DDECLUSAGE_POSITION, D3DDECLTYPE_FLOAT3, 0},
                                      {D3DDECLUSAGE_COLOR, D3DDECLTYPE_D3DCOLOR, 0}};
    const t_vertex_element twice[2] = {{D3DDECLUSAGE_POSITION, D3DDECLTYPE_FLOAT3, 0},
                                       {D3DDECLUSAGE_POSITION, D3DDECLTYPE_FLOAT3, 0}};
    EXPECT_EQ(m_device->CreateVertexDeclaration(good, 2), 1u);
    EXPECT_EQ(m_device->CreateVertexDeclaration(twice, 2), 0u) << "Direct3D refuses a usage given twice";
    // Ids come from a counter that also moves on for a refused declaration: 1, then 2 lost, then
    // 3. Callers must not expect ids without gaps.
    EXPECT_EQ(m_device->CreateVertexDeclaration(good, 2), 3u) << "the refused call used up its id";
    // The first request for a format builds its declaration under the next id, 4; a second request
    // gets the same one back.
    const uint32_t mesh = m_device->GetVertexDecl(1034);
    EXPECT_EQ(mesh, 4u);
    EXPECT_EQ(m_device->GetVertexDecl(1034), mesh);
    ASSERT_EQ(m_device->SetVertexDeclaration(mesh), 1);
}

TEST_P(DrawsTest, TheOverdrawViewCountsOnTheStencilAndGivesItsStatesBack)
{
    // Values that counting does not use itself, so a state that End fails to restore shows up.
    // Nothing is drawn in this first round; it checks the states only.
    ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_STENCILFUNC, CMP_LESS), 1);
    ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_STENCILPASS, STENCILOP_ZERO), 1);
    ASSERT_EQ(m_device->SetRenderState(RENDERSTATE_STENCILREF, 7), 1);
    ASSERT_EQ(m_device->Clear(CLEAR_STENCIL, 0, 0, 0, 0, 1.0f, 0), 1);
    ASSERT_EQ(m_device->BeginOverdrawCount(), 1);
    // Every drawn pixel adds one to the stencil, and the count stops at its maximum instead of
    // wrapping to 0.
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_STENCILPASS), STENCILOP_INCRSAT);
    ASSERT_EQ(m_device->EndOverdrawCount(0), 1);
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_STENCILENABLE), 0);
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_STENCILFUNC), CMP_LESS);
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_STENCILPASS), STENCILOP_ZERO);
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_STENCILREF), 7);

    // Drawn once the left half shows red, three times the right half red and green.
    ASSERT_EQ(m_device->BeginOverdrawCount(), 1);
    DrawRect(0, 0, kSize / 2, kSize, 0xFFFFFFFF);
    for (int i = 0; i < 3; ++i)
        DrawRect(kSize / 2, 0, kSize, kSize, 0xFFFFFFFF);
    // With 1 instead of 0 the end also paints the counts over the target, which is why the white
    // rectangles come out red and yellow.
    ASSERT_EQ(m_device->EndOverdrawCount(1), 1);
    EXPECT_EQ(Pixel(8, 8) & kRGB, 0xFF0000u);
    EXPECT_EQ(Pixel(kSize - 8, 8) & kRGB, 0xFFFF00u);
    // The painted view leaves depth testing off, so later draws that need it have to turn it on.
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_ZENABLE), 0);
}

TEST_P(DrawsTest, AnOcclusionQueryCountsAQuadsPixelsAndGivesUpOnALostDevice)
{
    t_occlusion_query* query = m_device->CreateOcclusionQuery();
    ASSERT_NE(query, nullptr);
    ASSERT_EQ(m_device->BeginOcclusionQuery(query), 1);
    // The arguments are corners, not a size: 10 wide and 20 high gives the 200 pixels expected
    // below.
    DrawRect(10, 10, 20, 30, 0xFFFFFFFF);
    ASSERT_EQ(m_device->EndOcclusionQuery(query), 1);
    uint32_t pixels = 0;
    const int waits = (*m_device->GetStats())[STAT_QUERY_WAITS];
    // The last argument asks the call to wait for the result; a wait that succeeds adds one to the
    // statistic.
    ASSERT_EQ(m_device->GetOcclusionQueryResult(query, &pixels, 1), 1);
    EXPECT_EQ(pixels, 200u);
    EXPECT_EQ((*m_device->GetStats())[STAT_QUERY_WAITS], waits + 1);

    ASSERT_EQ(m_device->BeginOcclusionQuery(query), 1);
    DrawRect(0, 0, 4, 4, 0xFFFFFFFF);
    ASSERT_EQ(m_device->EndOcclusionQuery(query), 1);
    // The loss comes after the query has ended but before it is read, so a waiting read has to
    // notice it instead of polling on.
    D3D()->SimulateDeviceLoss(1000);
    EXPECT_EQ(m_device->GetOcclusionQueryResult(query, &pixels, 1), 0);
    // The variable still held 200 from the first read, so a failed read clears the result instead
    // of leaving an old count.
    EXPECT_EQ(pixels, 0u);
    EXPECT_EQ(m_device->DeleteOcclusionQuery(query), 1);
}

TEST_P(DrawsTest, AWaitForAQueryThatNeverEndsGivesUpAfterItsLimitOfRealTime)
{
    // Begun and never ended: its result never arrives.
    t_occlusion_query* query = m_device->CreateOcclusionQuery();
    ASSERT_NE(query, nullptr);
    ASSERT_EQ(m_device->BeginOcclusionQuery(query), 1);
    m_device->SetQueryWaitLimit(20.0);
    const int waits = (*m_device->GetStats())[STAT_QUERY_WAITS];
    // Any value but 0 would do; it proves that giving up writes the zero.
    uint32_t pixels = 7;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(m_device->GetOcclusionQueryResult(query, &pixels, 1), 0);
    // A guard against a wait counted in polls, not a measure: the limit is 20 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(pixels, 0u);
    // A wait that is given up does not count as a wait in the statistics.
    EXPECT_EQ((*m_device->GetStats())[STAT_QUERY_WAITS], waits);
    // The query is still open after the failed read, so it is ended before it is deleted.
    ASSERT_EQ(m_device->EndOcclusionQuery(query), 1);
    EXPECT_EQ(m_device->DeleteOcclusionQuery(query), 1);
}

RENDER_BACKENDS(DrawsTest);

} // namespace
} // namespace render_test
