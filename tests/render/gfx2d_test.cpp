// The 2-D layer on the recording device (2048 x 1536, twice the virtual
// screen) with a small font in the working folder: the geometry of
// rectangles, text and thick lines, glyph look-up and measuring, the text
// states and batches, blend pushes, and the performance report's text.
#include "texture_fixture.h"

#include "foundation/perf/perf_monitor.h"
#include "support/render/recording_rend_device.h"

#include <gmock/gmock.h>

namespace render_test {
namespace {

using testing::HasSubstr;

// Glyph 0 is the space; 'C' (67) lies beyond the table, '!' (33) inside it without a glyph.
const char* const kCharset = "# test font\n"
                             "4\n"
                             "32 0.5 0.00 0.0 0.10 0.1\n"
                             "65 0.6 0.10 0.0 0.20 0.1  // A\n"
                             "66 0.7 0.20 0.0 0.30 0.1\n"
                             "37 0.8 0.30 0.0 0.40 0.1\n";

class GFX2DTest : public FilesDeviceTest {
protected:
    void SetUp() override
    {
        // The font file is written before Init, because the default font is expected to be there
        // as soon as the device is up. The journal and the draws are emptied last, so a test sees
        // nothing but its own calls.
        FilesDeviceTest::SetUp();
        Write("DATA/FONTS/font_english.tab", kCharset);
        m_recording = std::make_unique<CRecordingRendDevice>(m_core.get());
        ASSERT_EQ(m_recording->Init(2048, 1536, 0, 0, nullptr, nullptr), 1);
        ASSERT_NE(Layer(), nullptr);
        ASSERT_NE(Layer()->GetDefaultFont(), nullptr);
        Layer()->SetResolution(0, 0);
        m_recording->ClearJournal();
        m_recording->m_draws.clear();
    }
    void TearDown() override
    {
        // The recording device was built on the raw pointer of m_core, so it is destroyed before
        // the base fixture tears down.
        m_recording.reset();
        FilesDeviceTest::TearDown();
    }
    CGFX2D* Layer() { return m_recording->GetGFX2D(); }
    // Needs at least one recorded draw, since back() on an empty list is undefined. Clearing
    // m_draws ends the life of a reference obtained here.
    const CRecordingRendDevice::t_draw& LastDraw() { return m_recording->m_draws.back(); }
    // Reinterprets the recorded bytes as vertices by copying them, which avoids alignment trouble.
    // TVertex has to be the plain struct the draw was made with: a wrong type gives a wrong count
    // or shifted fields, and a remainder smaller than one vertex is dropped silently.
    template <typename TVertex>
    std::vector<TVertex> Vertices(const CRecordingRendDevice::t_draw& draw)
    {
        std::vector<TVertex> vertices(draw.vertex_bytes.size() / sizeof(TVertex));
        std::memcpy(vertices.data(), draw.vertex_bytes.data(), vertices.size() * sizeof(TVertex));
        return vertices;
    }
    // The u0 of the glyph each quad of the last text draw shows.
    std::vector<float> GlyphsDrawn()
    {
        std::vector<float> glyphs;
        const auto vertices = Vertices<CGFX2D::t_text_vertex>(LastDraw());
        // A glyph has four vertices and the first carries its left texture edge. The charset gives
        // each glyph its own u0, so the values read as text: 0.0 is the space, 0.1 is A, 0.2 is B
        // and 0.3 is the percent sign.
        for (size_t i = 0; i < vertices.size(); i += 4)
            glyphs.push_back(vertices[i].u);
        return glyphs;
    }

    std::unique_ptr<CRecordingRendDevice> m_recording;
};

TEST_F(GFX2DTest, RectanglesCoverTheScaledOutput)
{
    // The virtual screen is 1024 x 768, so an output of 2048 x 1536 gives a scale of 2, and the
    // 512 x 384 rectangle below ends at 1024 x 768.
    EXPECT_EQ(Layer()->GetScaleX(), 2.0f);
    Layer()->Rect(0, 0, 512, 384, 0xFF102030);
    const auto& draw = LastDraw();
    EXPECT_EQ(draw.call, "DrawPrimitiveUP");
    EXPECT_EQ(draw.kind, PRIMITIVE_TRIANGLEFAN);
    EXPECT_EQ(draw.fvf, uint32_t(D3DFVF_XYZRHW | D3DFVF_DIFFUSE));
    const auto rect = Vertices<CGFX2D::t_rect_vertex>(draw);
    ASSERT_EQ(rect.size(), 4u);
    // The fan runs from the top left corner to the top right, bottom right and bottom left.
    const float corners[4][2] = {{0, 0}, {1024, 0}, {1024, 768}, {0, 768}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rect[size_t(i)].x, corners[i][0]);
        EXPECT_EQ(rect[size_t(i)].y, corners[i][1]);
        EXPECT_EQ(rect[size_t(i)].colour, 0xFF102030u);
    }
    EXPECT_THAT(m_recording->Lines("SetRenderState 3"), testing::ElementsAre("SetRenderState 3 0", "SetRenderState 3 0"))
        << "depth writes off, and back to what they were";

    // Four different values show that the colours reach the vertices in argument order, one for
    // each corner.
    Layer()->RectRGB(10, 10, 1, 1, 1, 2, 3, 4);
    const auto corners_rgb = Vertices<CGFX2D::t_rect_vertex>(LastDraw());
    EXPECT_EQ((std::vector<uint32_t>{corners_rgb[0].colour, corners_rgb[1].colour, corners_rgb[2].colour,
                                     corners_rgb[3].colour}),
              (std::vector<uint32_t>{1, 2, 3, 4}));

    // The first two numbers shift the second texture coordinates and the last two scale their
    // extent. At the far corner u1 is 0.5 + 0.1 + (0.3 - 0.1) * 2 = 1.0 and v1 is 0.25 + 0.2 +
    // (0.6 - 0.2) * 4 = 2.05, while u0 and v0 stay as given.
    const float window[4] = {0.5f, 0.25f, 2.0f, 4.0f};
    Layer()->TexRect(0, 0, 0.1f, 0.2f, 0.3f, 0.6f, 100, 50, 0x80FFFFFF, 1, 0, window, 0.5f);
    const auto tex = Vertices<CGFX2D::t_texrect_vertex>(LastDraw());
    EXPECT_EQ(LastDraw().fvf, uint32_t(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2));
    EXPECT_EQ(tex[2].x, 200.0f);
    EXPECT_EQ(tex[2].z, 0.5f);
    EXPECT_EQ(std::make_pair(tex[2].u0, tex[2].v0), std::make_pair(0.3f, 0.6f));
    EXPECT_FLOAT_EQ(tex[2].u1, 0.6f + 0.2f * 2.0f);
    EXPECT_FLOAT_EQ(tex[2].v1, 0.45f + 0.4f * 4.0f);
    EXPECT_EQ(m_recording->GetRenderState(RENDERSTATE_ALPHABLENDENABLE), 0) << "the blend is undone";
}

TEST_F(GFX2DTest, TextQuadsFollowTheAdvancesAndUnknownCharactersDrawGlyphZero)
{
    // A width is the size times the sum of the advances, in virtual units without the output
    // scale: 10 * (0.6 + 0.7) = 13. Characters without a glyph count with the 0.5 of glyph 0, so
    // "C!" measures 10.
    EXPECT_FLOAT_EQ(Layer()->TextWidth(10, "AB"), 10 * 0.6f + 10 * 0.7f);
    EXPECT_FLOAT_EQ(Layer()->TextWidth(10, "C!"), 2 * 10 * 0.5f);
    EXPECT_EQ(Layer()->TextWidth(10, ""), 0.0f);
    EXPECT_EQ(Layer()->TextWidth(10, nullptr), 0.0f);
    EXPECT_FLOAT_EQ(Layer()->TextWidthW(10, u"BA\u4E00"), 10 * 0.7f + 10 * 0.6f + 10 * 0.5f);

    Layer()->Print(0xFFFFFFFF, 10, 20, 8, 16, "AB");
    const auto& draw = LastDraw();
    EXPECT_EQ(draw.call, "DrawIndexedPrimitiveUP");
    EXPECT_EQ(draw.fvf, uint32_t(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1));
    // Each quad is split into the triangles 0 1 3 and 1 2 3, and the second glyph uses the same
    // pattern moved on by four vertices.
    EXPECT_EQ(draw.indices, (std::vector<uint16_t>{0, 1, 3, 1, 2, 3, 4, 5, 7, 5, 6, 7}));
    const auto quads = Vertices<CGFX2D::t_text_vertex>(draw);
    ASSERT_EQ(quads.size(), 8u);
    // In output pixels: (20, 40), glyphs 16 x 32 at a size of 1, A 0.6 wide.
    EXPECT_EQ(std::make_pair(quads[0].x, quads[0].y), std::make_pair(20.0f, 40.0f));
    EXPECT_FLOAT_EQ(quads[2].x, 20.0f + 16 * 0.6f);
    EXPECT_EQ(quads[2].y, 72.0f);
    EXPECT_EQ(quads[4].x, quads[1].x) << "the next glyph starts where the last ended";
    EXPECT_EQ(std::make_pair(quads[1].u, quads[2].v), std::make_pair(0.2f, 0.1f));

    // The byte \xff is negative where char is signed, yet it has to end at glyph 0 like the other
    // three characters and not index in front of the table.
    Layer()->Print(0xFFFFFFFF, 0, 0, 8, 8, "C!\x01\xff");
    EXPECT_EQ(GlyphsDrawn(), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
    // The wide format puts its argument between A and B, so the text drawn is ABB.
    Layer()->Print2(0xFFFFFFFF, 0, 0, 8, 8, u"A%lsB", u"B");
    EXPECT_EQ(GlyphsDrawn(), (std::vector<float>{0.1f, 0.2f, 0.2f}));
}

TEST_F(GFX2DTest, PercentSignsInTheTextAreDrawn)
{
    // The percent sign arrives through an argument, so it must be drawn as it stands. Formatting
    // the finished text a second time would take it for the start of a conversion.
    Layer()->Print(0xFFFFFFFF, 0, 0, 8, 8, "%s", "A%B");
    EXPECT_EQ(GlyphsDrawn(), (std::vector<float>{0.1f, 0.3f, 0.2f}));
    // The result is "5%". The font has no 5, hence the u0 of glyph 0 in front of the percent sign.
    Layer()->Print(0xFFFFFFFF, 0, 0, 8, 8, "%d%%", 5);
    EXPECT_EQ(GlyphsDrawn(), (std::vector<float>{0.0f, 0.3f}));
    // Both percent signs come from the argument and both must survive. The shadow is drawn before
    // the text, which makes it the last draw but one. For glyphs of 10 x 20 it lies 1 unit right
    // and 2 units down, so the scaled position is (22, 24).
    Layer()->PrintWithShadow(0xFFFFFFFF, 0xFF000000, 10, 10, 10, 20, "%s", "%%");
    ASSERT_GE(m_recording->m_draws.size(), 2u);
    EXPECT_EQ(GlyphsDrawn(), (std::vector<float>{0.3f, 0.3f}));
    const auto shadow = Vertices<CGFX2D::t_text_vertex>(m_recording->m_draws[m_recording->m_draws.size() - 2]);
    EXPECT_EQ(shadow[0].colour, 0xFF000000u);
    EXPECT_FLOAT_EQ(shadow[0].x, (10 + 1.0f) * 2);
    EXPECT_FLOAT_EQ(shadow[0].y, (10 + 2.0f) * 2);
}

TEST_F(GFX2DTest, TextBeyond767CharactersIsCut)
{
    // The cut shows in all three counts: 767 characters give 3068 vertices, 4602 indices and 1534
    // triangles. The wide text is checked separately, since it enters through another method.
    const std::string long_text(1000, 'A');
    Layer()->Print4(CGFX2D::kDefaultFont, 0xFFFFFFFF, 0, 0, 1, 1, "%s", long_text.c_str());
    EXPECT_EQ(LastDraw().vertices, 767 * 4);
    EXPECT_EQ(LastDraw().indices.size(), 767u * 6);
    EXPECT_EQ(LastDraw().primitives, 767 * 2);
    std::u16string wide(900, u'B');
    Layer()->Print3(CGFX2D::kDefaultFont, 0xFFFFFFFF, 0, 0, 1, 1, wide.c_str());
    EXPECT_EQ(LastDraw().vertices, 767 * 4);
}

TEST_F(GFX2DTest, TextBatchesSetTheStatesOnceAndTakeTheirFormatBack)
{
    const RSValue blend_before = m_recording->GetRenderState(RENDERSTATE_ALPHABLENDENABLE);
    Layer()->BeginTextRendering(CGFX2D::kDefaultFont);
    EXPECT_EQ(m_recording->GetRenderState(RENDERSTATE_ALPHABLENDENABLE), 1);
    EXPECT_EQ(m_recording->GetSamplerState(0, SAMPLER_ALPHAARG1), TEXARG_TEXTURE);
    EXPECT_EQ(m_recording->GetStageAlphaOp(0), STAGEOP_MODULATE);
    // Emptied after the batch has begun, so the states set by BeginTextRendering do not count and
    // a blend state line found below must come from the drawing calls.
    m_recording->ClearJournal();
    Layer()->Print(0xFFFFFFFF, 0, 0, 8, 8, "A");
    Layer()->Rect(0, 0, 10, 10, 0xFF000000);
    Layer()->Print(0xFFFFFFFF, 0, 0, 8, 8, "B");
    EXPECT_THAT(m_recording->Lines("SetRenderState 12"), testing::IsEmpty()) << "no state set for each text";
    const uint32_t text_fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    EXPECT_EQ(LastDraw().fvf, text_fvf);
    EXPECT_EQ(m_recording->Lines("SetVertexShader").back(), "SetVertexShader 0x" + [&] {
        // The expected journal line is built from the same constant, in upper-case hexadecimal
        // with the prefix in front.
        char hex[16];
        std::snprintf(hex, sizeof(hex), "%X", text_fvf);
        return std::string(hex);
    }()) << "the text's format is selected again after the rectangle's";
    Layer()->EndTextRendering();
    EXPECT_EQ(m_recording->GetRenderState(RENDERSTATE_ALPHABLENDENABLE), blend_before);
    Layer()->EndTextRendering();  // a second end changes nothing
    EXPECT_EQ(m_recording->GetRenderState(RENDERSTATE_ALPHABLENDENABLE), blend_before);
}

TEST_F(GFX2DTest, BlendPushesAreLimitedAndPopsNeedAPush)
{
    // A known value below the first push, so that the final pop can be seen to restore it.
    m_recording->SetRenderState(RENDERSTATE_SRCBLEND, BLEND_ONE);
    // The limit is 15, so the last push has i = 14 and mode 14 % 5 = 4, whose blend factors are
    // the ones read back next.
    for (int i = 0; i < CGFX2D::kMaxBlendPushes; ++i)
        ASSERT_EQ(Layer()->PushTexOp(i % 5, 0), 1) << i;
    EXPECT_EQ(m_recording->GetRenderState(RENDERSTATE_SRCBLEND), BLEND_SRCALPHA) << "mode 4";
    EXPECT_EQ(m_recording->GetRenderState(RENDERSTATE_DESTBLEND), BLEND_INVSRCALPHA);
    TakeLines();
    EXPECT_EQ(Layer()->PushTexOp(2, 0), 0);
    EXPECT_THAT(TakeLines(), HasSubstr("PushTexOp(): 15 pushes are open"));
    // Exactly as many pops succeed as pushes did, which shows that the refused push took no place
    // on the stack. One pop more is refused.
    for (int i = 0; i < CGFX2D::kMaxBlendPushes; ++i)
        ASSERT_EQ(Layer()->PopTexOp(), 1) << i;
    EXPECT_EQ(m_recording->GetRenderState(RENDERSTATE_SRCBLEND), BLEND_ONE);
    EXPECT_EQ(Layer()->PopTexOp(), 0);
    EXPECT_THAT(TakeLines(), HasSubstr("PopTexOp(): no push is open"));
    // A new resolution empties the stack.
    Layer()->PushTexOp(0, 0);
    Layer()->SetResolution(0, 0);
    EXPECT_EQ(Layer()->PopTexOp(), 0);
}

TEST_F(GFX2DTest, ThickLinesFaceTheCameraAndFlushWhenTheQueueIsFull)
{
    Matrix44 view;
    view.SetIdentity();
    view.SetTranslation(Vec3(5, 0, 0));
    Layer()->Begin3D(view);
    // Made-up addresses that serve as identities; nothing on this path may dereference them. The
    // lower one is queued second but expected to be drawn first.
    auto* texture_a = reinterpret_cast<IDirect3DBaseTexture9*>(uintptr_t(0x1000));
    auto* texture_b = reinterpret_cast<IDirect3DBaseTexture9*>(uintptr_t(0x2000));
    Layer()->DrawThickLine(Vec3(0, 0, 0), Vec3(10, 0, 0), 1, 2, 4, 2, texture_b);
    Layer()->DrawThickLine(Vec3(0, 0, 0), Vec3(10, 0, 0), 1, 2, 4, 2, texture_a);
    Layer()->DrawThickLine(Vec3(0, 0, 0), Vec3(10, 0, 0), 1, 2, 4, 2, texture_b);
    // The queue holds b, a, b. Sorted it becomes a, b, b, so the texture is set twice, although
    // each line still has a draw of its own.
    Layer()->FlushQuads();
    ASSERT_EQ(m_recording->m_draws.size(), 3u);
    EXPECT_EQ(m_recording->Lines("SetTexture 0").size(), 2u) << "sorted by texture";
    EXPECT_EQ(m_recording->m_draws[0].texture0, texture_a);
    // Viewed along z, a line along x spreads along y: half of width 4 at p0, half of 2 at p1.
    const auto quad = Vertices<CGFX2D::t_quad_vertex>(m_recording->m_draws[0]);
    ASSERT_EQ(quad.size(), 4u);
    EXPECT_NEAR(quad[0].y, 2.0f, 0.01f);
    EXPECT_NEAR(quad[1].y, -2.0f, 0.01f);
    EXPECT_NEAR(quad[2].y, -1.0f, 0.01f);
    // Vertex 2 belongs to the end point, so it has x = 10, the second colour and half of the
    // second width.
    EXPECT_EQ(std::make_pair(quad[2].x, quad[2].colour), std::make_pair(10.0f, 2u));
    EXPECT_EQ(std::make_pair(quad[2].u, quad[2].v), std::make_pair(1.0f, 1.0f));
    EXPECT_EQ(m_recording->GetRenderState(RENDERSTATE_CULLMODE), 0) << "culling back as it was";

    m_recording->m_draws.clear();
    // Filling the queue to its limit draws nothing. The line after that finds no room, so the full
    // queue is flushed first and the new line remains queued alone until Commit draws it.
    for (int i = 0; i < CGFX2D::kMaxQuads; ++i)
        Layer()->DrawThickLine(Vec3(0, 0, 0), Vec3(1, 0, 0), 1, 1, 1, 1, texture_a);
    EXPECT_TRUE(m_recording->m_draws.empty());
    Layer()->DrawThickLine(Vec3(0, 0, 0), Vec3(1, 0, 0), 1, 1, 1, 1, texture_a);
    EXPECT_EQ(m_recording->m_draws.size(), size_t(CGFX2D::kMaxQuads)) << "the 513th first draws the 512 queued";
    EXPECT_EQ(Layer()->GetQueuedQuads(), 1);
    EXPECT_EQ(Layer()->Commit(), 1);
    EXPECT_EQ(Layer()->GetQueuedQuads(), 0);
}

TEST_F(GFX2DTest, ThePerformanceReportAndTheStatisticsLineDrawText)
{
    CV_PERF_MONITOR("GFX2DTest_Report", "GFX2D_TEST");
    ASSERT_NE(GetPerfMonitorMgr(), nullptr);
    // The group name given here is the one the monitor above was declared with, and the layer is
    // passed in as the target for the report's text.
    GetPerfMonitorMgr()->Report(4, 0, 0, 8, 12, 0xFFFFFFFF, Layer(), "GFX2D_TEST", 0);
    ASSERT_FALSE(m_recording->m_draws.empty());
    // The title line only (no interval has passed): "Perfomance samples \"GFX2D_TEST\" (<n> allocs)".
    ASSERT_EQ(m_recording->m_draws.size(), 1u);
    EXPECT_EQ(LastDraw().fvf, uint32_t(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1));
    // The compared string leaves out the allocation count. At four vertices a character, any count
    // of one digit or more makes the real title longer, so the check does not depend on the number
    // itself.
    EXPECT_GT(LastDraw().vertices, int(std::strlen("Perfomance samples \"GFX2D_TEST\" ( allocs)")) * 4);
    EXPECT_FALSE(Layer()->IsTextBatch());
    EXPECT_EQ(m_recording->GetRenderState(RENDERSTATE_ALPHABLENDENABLE), 0);

    m_recording->m_draws.clear();
    char line[512];
    // The expected line is formatted from the device's statistics just before PrintStats draws its
    // own. The number of quads in the second draw must match its length, spaces included.
    FormatStatsLine(*m_recording->GetStats(), line, int(sizeof(line)));
    m_recording->PrintStats(0, 25, 15, 20, 0xFFFFFFFF, 0xFF000040);
    ASSERT_EQ(m_recording->m_draws.size(), 2u);
    EXPECT_EQ(m_recording->m_draws[0].fvf, uint32_t(D3DFVF_XYZRHW | D3DFVF_DIFFUSE)) << "the box first";
    EXPECT_EQ(Vertices<CGFX2D::t_rect_vertex>(m_recording->m_draws[0])[0].colour, 0xFF000040u);
    EXPECT_EQ(m_recording->m_draws[1].vertices, int(std::strlen(line)) * 4);
}

TEST_F(GFX2DTest, WithoutAFontNothingIsWrittenOrMeasured)
{
    // The file has to be gone before CreateServers runs, because that is where the font is looked
    // for again. Layer() is asked anew each time, so no pointer is kept across the rebuild.
    std::filesystem::remove(m_dir / "DATA/FONTS/font_english.tab");
    m_recording->DestroyServers();
    ASSERT_EQ(m_recording->CreateServers(), 1);
    EXPECT_EQ(Layer()->GetDefaultFont(), nullptr);
    EXPECT_EQ(m_recording->GetTextureServer()->GetEntryCount(), 0) << "the font's texture went with it";
    Layer()->SetResolution(0, 0);
    m_recording->m_draws.clear();
    // Printing and measuring have to cope with the missing default font: no draw is recorded and
    // the width is 0.
    Layer()->Print(0xFFFFFFFF, 0, 0, 8, 8, "AB");
    EXPECT_TRUE(m_recording->m_draws.empty());
    EXPECT_EQ(Layer()->TextWidth(8, "AB"), 0.0f);
}

// The same layer on a headless Direct3D device, read back.
class GFX2DPixelsTest : public FilesDeviceTest {};

TEST_F(GFX2DPixelsTest, AQuarterOfTheVirtualScreenIsAQuarterOfTheBackBuffer)
{
    MakeDevice(nullptr, 2048, 1536);
    ASSERT_EQ(MissingDrawOperation(m_device.get()), "") << "the device's draw operations answer success";
    // Cleared to black, so each white pixel counted later comes from the rectangle.
    m_device->Clear(CLEAR_COLOR, 0, 0, 0, 255, 1.0f, 0);
    m_device->Begin2D();
    Layer()->Rect(0, 0, 512, 384, 0xFFFFFFFF);
    m_device->End2D();
    int width = 0;
    const std::vector<uint32_t> pixels = ReadBackBuffer(m_device->GetD3DDevice(), &width);
    // The loop below turns an index into a column and a row with a fixed width of 2048, so any
    // other width has to stop the test here.
    ASSERT_EQ(width, 2048);
    size_t lit = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The mask drops the alpha byte, so colour alone decides whether a pixel counts as lit.
        if ((pixels[i] & 0xFFFFFF) == 0xFFFFFF) {
            ++lit;
            EXPECT_LT(int(i % 2048), 1024);
            EXPECT_LT(int(i / 2048), 768);
        }
    }
    // Every lit pixel lies within the left 1024 columns and the top 768 rows, and each is counted
    // once. A total of 1024 * 768 = 786432 therefore means that the area is filled without a gap.
    EXPECT_EQ(lit, size_t(1024 * 768));
}

} // namespace
} // namespace render_test
