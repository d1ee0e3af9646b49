// The post effects on the engine's Direct3D device, headless, with the
// shipped img_process effect: which effects run (counted as the device's
// draw calls, one per pass), the bloom iterations' limits, the frame running
// them with its view's requests unless it shows the user interface only, a
// missing technique skipping only its own pass, and whole frames whose bloom
// brightens the black around a white square but leaves a mid-grey frame and
// the demo level's sky well away from white, and whose Poisson blur softens
// its edges; the frame counts the post effects and the overlays in counters of
// their own.
#include "rbackend/pixel_fixture.h"

#include "foundation/perf/perf_monitor.h"
#include "rbackend/postfx/post_effects.h"
#include "render/render_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace rbackend_test {
namespace {

t_blur_request Request(int32_t type, float f1, float f2, float f3)
{
    t_blur_request request;
    const float values[3] = {f1, f2, f3};
    int32_t words[7] = {type};
    std::memcpy(&words[1], values, sizeof(values));
    std::memcpy(&request, words, sizeof(request));
    return request;
}

class PostEffectsTest : public RendererPixelTest {
protected:
    // Fixed-size targets of 128 x 128: a texel of their quarter covers two of the 64 pixels.
    void AdjustShippedData() override
    {
        fixture::WriteFile(m_dir / "DATA/SCRIPTS/CONFIG/RENDERER/hlsl_renderer.script",
                           "variables R {\n    int fx_rt_sizex = 128;\n    int fx_rt_sizey = 128;\n}\n");
    }
    void SetUp() override
    {
        RendererPixelTest::SetUp();
        if (HasFatalFailure())
            return;
        CHLSL_Renderer::t_settings& settings = m_renderer->Settings();
        settings.enable_postfx = 1;
        settings.enable_bloom = 0;
        settings.enable_blur = 0;
        settings.enable_rblur = 0;
        settings.enable_expl_rblur = 0;
        settings.bloom_blur_iters = 1;
    }
    // The draw calls of one ApplyPostEffects with the inputs (the renderer's by default).
    int Passes(const std::vector<t_blur_request>* requests, const t_postfx_inputs* inputs = nullptr)
    {
        const t_postfx_inputs own = PostEffectInputs(*m_renderer);
        t_render_stats& stats = *m_device->GetStats();
        m_device->BeginScene();
        const int before = stats[STAT_DRAW_CALLS];
        CPostEffects(inputs ? *inputs : own).ApplyPostEffects(requests);
        const int passes = stats[STAT_DRAW_CALLS] - before;
        m_device->EndScene(0);
        return passes;
    }
    CHLSL_Renderer::t_settings& Settings() { return m_renderer->Settings(); }
    // A rectangle of the frame cleared to one colour.
    struct t_patch {
        int x, y, width, height;
        uint8_t red, green, blue;
    };
    // Two frames without post effects (the first clears to black), the patches cleared in their
    // order, then the post effects (enable_postfx as given) on that frame buffer → the back buffer.
    // A frame that runs post effects starts from its clear colour, so they run here on their own.
    std::vector<uint32_t> FrameOver(const std::vector<t_patch>& patches, int postfx)
    {
        Settings().enable_postfx = 0;
        CRenderView view;
        view.time = 1.0f;
        EXPECT_EQ(m_renderer->RenderFrame(view), 1);
        EXPECT_EQ(m_renderer->RenderFrame(view), 1);
        t_viewport full;
        m_device->GetViewport(&full);
        for (const t_patch& patch : patches) {
            t_viewport area = full;
            area.x = float(patch.x);
            area.y = float(patch.y);
            area.width = float(patch.width);
            area.height = float(patch.height);
            m_device->SetViewport(area);
            m_device->Clear(CLEAR_COLOR, patch.red, patch.green, patch.blue, 255, 1.0f, 0);
        }
        m_device->SetViewport(full);
        Settings().enable_postfx = postfx;
        m_device->BeginScene();
        CPostEffects(PostEffectInputs(*m_renderer)).ApplyPostEffects(nullptr);
        m_device->EndScene(0);
        int width = 0;
        std::vector<uint32_t> pixels = render_test::ReadBackBuffer(m_device->GetD3DDevice(), &width);
        EXPECT_EQ(width, kSize);
        return pixels;
    }
    // A white square of 16 x 16 pixels in the middle of black.
    std::vector<uint32_t> FrameOverWhiteSquare(int postfx)
    {
        return FrameOver({{0, 0, kSize, kSize, 0, 0, 0}, {24, 24, 16, 16, 255, 255, 255}}, postfx);
    }
    static int Green(const std::vector<uint32_t>& pixels, int x, int y)
    {
        return int((pixels[size_t(y * kSize + x)] >> 8) & 0xFF);
    }
};

TEST_F(PostEffectsTest, EveryEffectRunsOnlyWithPostFxOnADX9Device)
{
    CHLSL_Renderer::t_settings& settings = Settings();
    settings.enable_bloom = 1;
    settings.enable_blur = 1;
    settings.enable_rblur = 1;
    settings.enable_expl_rblur = 1;
    const std::vector<t_blur_request> requests = {Request(BLUR_POISSON, 0.0f, 2.0f, 0.0f),
                                                  Request(BLUR_RADIAL, 0.0f, -0.1f, -0.2f)};
    struct {
        int postfx;
        int kind;
        int passes;  // bloom 6 (one iteration), two requests, blur, radial, explosion
    } const cases[] = {
        {1, DEVICE_DX9, 11}, {0, DEVICE_DX9, 0}, {1, DEVICE_DX8_PLUS, 0}, {1, DEVICE_DX8, 0}, {1, DEVICE_GENERIC, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "postfx " << c.postfx << " kind " << c.kind);
        settings.enable_postfx = c.postfx;
        t_postfx_inputs inputs = PostEffectInputs(*m_renderer);
        inputs.kind.kind = c.kind;
        EXPECT_EQ(Passes(&requests, &inputs), c.passes);
    }
}

TEST_F(PostEffectsTest, BlurRequestsRunInTheirOrderAndOtherTypesAreSkipped)
{
    const std::vector<t_blur_request> requests = {
        Request(BLUR_POISSON, 0.0f, 2.0f, 0.0f), Request(2, 1.0f, 1.0f, 1.0f),
        Request(BLUR_RADIAL, 0.0f, -0.1f, -0.2f), Request(BLUR_EXPLOSION_RADIAL, 1.0f, -0.2f, -0.1f)};
    EXPECT_EQ(Passes(&requests), 3);
    const std::vector<t_blur_request> only_unknown = {Request(2, 1.0f, 1.0f, 1.0f), Request(7, 0.0f, 0.0f, 0.0f)};
    EXPECT_EQ(Passes(&only_unknown), 0);
    EXPECT_EQ(Passes(nullptr), 0);
    EXPECT_FLOAT_EQ(BlurRequestValue(requests[3], 1), 1.0f);
    EXPECT_FLOAT_EQ(BlurRequestValue(requests[3], 2), -0.2f);
    EXPECT_FLOAT_EQ(BlurRequestValue(requests[3], 7), 0.0f);
}

TEST_F(PostEffectsTest, BloomBlursAtLeastOnceAndAtMost999Times)
{
    Settings().enable_bloom = 1;
    struct {
        int configured, iterations;
    } const cases[] = {{-3, 1}, {0, 1}, {1, 1}, {3, 3}, {999, 999}, {5000, 999}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configured);
        EXPECT_EQ(BloomBlurIterations(c.configured), c.iterations);
    }
    // Bright pass, two downsamples, two blurs per iteration and the glow.
    for (const auto& c : {cases[1], cases[3], cases[5]}) {
        SCOPED_TRACE(c.configured);
        Settings().bloom_blur_iters = c.configured;
        EXPECT_EQ(Passes(nullptr), 4 + 2 * c.iterations);
    }
}

TEST_F(PostEffectsTest, FramesRunThemWithTheRequestsOfTheirViewUnlessUserInterfaceOnly)
{
    Settings().enable_bloom = 1;
    std::vector<t_blur_request> requests = {Request(BLUR_POISSON, 0.0f, 2.0f, 0.0f)};
    t_render_request request;
    request.post_effects = &requests;
    CRenderView view;
    view.request = &request;
    t_render_stats& stats = *m_device->GetStats();
    auto frame_draws = [&](int postfx) {
        Settings().enable_postfx = postfx;
        const int before = stats[STAT_DRAW_CALLS];
        EXPECT_EQ(m_renderer->RenderFrame(view), 1);
        return stats[STAT_DRAW_CALLS] - before;
    };
    for (int ui_only : {0, 1}) {
        SCOPED_TRACE(ui_only);
        view.ui_only = ui_only;
        const int without = frame_draws(0);
        EXPECT_EQ(frame_draws(1) - without, ui_only ? 0 : 6 + 1) << "bloom and the request";
    }
}

// The samples of the "Render" counter of that label so far (0 while it has none).
uint32_t RenderSamples(const char* label)
{
    if (CPerfMonitorMgr* manager = GetPerfMonitorMgr())
        for (CPerfMonitor* monitor : manager->GetMonitors())
            if (monitor->m_label && monitor->m_group && !std::strcmp(monitor->m_label, label) &&
                !std::strcmp(monitor->m_group, "Render"))
                return monitor->m_samples;
    return 0;
}

TEST_F(PostEffectsTest, TheFrameCountsThePostEffectsAndTheOverlaysInTheirOwnCounters)
{
    CRenderView view;
    const uint32_t post = RenderSamples("CPostEffects_ApplyPostEffects");
    const uint32_t overlays = RenderSamples("CHLSL_Renderer_DrawOverlays");
    EXPECT_EQ(m_renderer->RenderFrame(view), 1);
    EXPECT_EQ(RenderSamples("CPostEffects_ApplyPostEffects"), post + 1);
    EXPECT_EQ(RenderSamples("CHLSL_Renderer_DrawOverlays"), overlays + 1);
}

// The shipped effect without the PS3 horizontal Gaussian and the PS3 Poisson blur.
class PostEffectsMissingTechniqueTest : public PostEffectsTest {
protected:
    void AdjustShippedData() override
    {
        PostEffectsTest::AdjustShippedData();
        const std::string path = m_dir / "DATA/HLSL10/img_process.fx";
        std::string text = fixture::ReadHostFile(path);
        for (const char* name : {"technique T_GAUSSIAN_BLUR_H_PS3\n", "technique T_POISSON_BLUR_PS3\n"}) {
            const size_t at = text.find(name);
            ASSERT_NE(at, std::string::npos) << name;
            text.insert(at + std::strlen(name) - 1, "_UNUSED");
        }
        fixture::WriteFile(path, text);
    }
};

TEST_F(PostEffectsMissingTechniqueTest, AMissingTechniqueSkipsOnlyItsPass)
{
    CHLSL_Renderer::t_settings& settings = Settings();
    settings.enable_bloom = 1;
    settings.bloom_blur_iters = 2;
    settings.enable_blur = 1;
    settings.enable_rblur = 1;
    // Bloom without its two horizontal blurs, no Poisson blur, the radial blur.
    EXPECT_EQ(Passes(nullptr), 6 + 0 + 1);
}

TEST_F(PostEffectsTest, BloomBrightensTheBlackAroundAWhiteSquare)
{
    Settings().enable_bloom = 1;
    Settings().bloom_blur_iters = 2;
    for (int postfx : {1, 0}) {
        SCOPED_TRACE(postfx);
        const std::vector<uint32_t> pixels = FrameOverWhiteSquare(postfx);
        ASSERT_EQ(pixels.size(), size_t(kSize * kSize));
        EXPECT_EQ(Green(pixels, 32, 32), 255) << "the square stays white";
        const int beside = Green(pixels, 20, 32);  // four pixels left of the square
        const int above = Green(pixels, 32, 20);
        const int corner = Green(pixels, 1, 1);
        if (postfx) {
            EXPECT_GT(beside, 40) << "the glow reaches beside the square";
            EXPECT_GT(above, 40);
            EXPECT_LT(corner, beside / 2) << "and fades away from it";
        } else {
            EXPECT_EQ(beside, 0);
            EXPECT_EQ(above, 0);
            EXPECT_EQ(corner, 0);
        }
    }
}

TEST_F(PostEffectsTest, BloomLeavesAMidGreyFrameAndTheDemoSkyWellAwayFromWhite)
{
    Settings().enable_bloom = 1;
    Settings().bloom_blur_iters = 2;
    // A uniform frame of each colour: with bloom no channel reaches 255 and none moves more than
    // half of its distance to white.
    struct {
        const char* what;
        uint8_t red, green, blue;
    } const frames[] = {{"mid-grey", 128, 128, 128}, {"the demo level's sky", 115, 153, 217}};
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.what);
        const std::vector<uint32_t> pixels =
            FrameOver({{0, 0, kSize, kSize, frame.red, frame.green, frame.blue}}, 1);
        ASSERT_EQ(pixels.size(), size_t(kSize * kSize));
        int brightest[3] = {};
        for (uint32_t pixel : pixels)
            for (int c = 0; c < 3; ++c)
                brightest[c] = std::max(brightest[c], int((pixel >> (16 - 8 * c)) & 0xFF));
        const int before[3] = {frame.red, frame.green, frame.blue};
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(c);
            EXPECT_LT(brightest[c], 255);
            EXPECT_LE(brightest[c], before[c] + (255 - before[c]) / 2);
        }
    }
}

TEST_F(PostEffectsTest, ThePoissonBlurSoftensTheSquaresEdges)
{
    Settings().enable_blur = 1;
    const std::vector<uint32_t> pixels = FrameOverWhiteSquare(1);
    ASSERT_EQ(pixels.size(), size_t(kSize * kSize));
    EXPECT_EQ(Green(pixels, 32, 32), 255) << "the square's middle stays white";
    EXPECT_GT(Green(pixels, 22, 32), 10) << "light spreads two pixels out";
    EXPECT_LT(Green(pixels, 25, 32), 250) << "dark spreads in";
    EXPECT_EQ(Green(pixels, 1, 1), 0);
}

}  // namespace
}  // namespace rbackend_test
