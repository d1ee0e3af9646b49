// The HLSL renderer started on the headless layer device with the shipped
// effect files: the start-up log, the post-effect targets and their bounds,
// texture filtering, device loss and reset, the post-effect save, shutdown
// leaving no shaders behind, and a missing effect stopping the start-up.
#include "rbackend/renderer_layer_fixture.h"
#include "rbackend/renderer/hlsl_renderer.h"

#include "core/events/core_event.h"
#include "core/server/core_factory.h"
#include "foundation/kernel/html_log.h"
#include "foundation/ntuple/ntuple.h"
#include "platform/image/image.h"
#include "platform/image/image_file.h"
#include "rbackend/pools/dgeom_pool.h"
#include "rbackend/shadow/sb_mgr.h"
#include "rbackend/shadow/sb_render.h"
#include "render/shader/shader_cache.h"
#include "render/targets/render_target_texture.h"
#include "support/html_log_lines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace rbackend_test {
namespace {

// Render effects that do nothing, for the "fx" path element.
class CFakeRenderFX : public CBaseObject, public IRenderFX {
public:
    int SpawnFlashLight(const Vec3&, float, float, uint32_t, uint32_t, float) override { return 1; }
    int StartCameraShake(float, float, float, float) override { return 1; }
    int ApplyCameraShake(CCamera*) override { return 1; }
    int AddExplosionBlur(CCamera*, const Vec3&) override { return 1; }
    int GatherExplosionBlurs(std::vector<t_blur_request>*) override { return 1; }
    int AddTexturedLine(const Vec3&, const Vec3&, uint32_t, uint32_t, float, float, float, float, CShader*) override
    {
        return 1;
    }
};

TEST_F(HLSLRendererLayerTest, StartsOnTheLayerAndShutsDownLeavingNothing)
{
    MakeRenderer();
    ASSERT_EQ(Init(), 1);
    const std::string log = TakeLines();
    EXPECT_NE(log.find("CHLSL_Renderer: running on DX9 device"), std::string::npos) << log;
    EXPECT_NE(log.find("Initialized post-FX render target 640x480, fmt A8R8G8B8:NONE, 1.2 MB"), std::string::npos)
        << log;
    EXPECT_EQ(m_renderer->Settings().is_dx9, 1);
    for (int i = 0; i < CHLSL_Renderer::kEffects; ++i)
        EXPECT_NE(m_renderer->GetEffect(i), nullptr) << i;
    ASSERT_NE(m_renderer->GetFxTarget(CHLSL_Renderer::FX_RT_DEPTH), nullptr);
    EXPECT_EQ(m_renderer->GetFxTarget(CHLSL_Renderer::FX_RT_DEPTH)->GetWidth(), 512);
    EXPECT_EQ(m_renderer->GetFxTarget(CHLSL_Renderer::FX_RT_DEPTH)->HasDepth(), 1);
    EXPECT_EQ(m_renderer->GetFxTarget(CHLSL_Renderer::FX_RT_PLAIN)->HasDepth(), 0);
    EXPECT_EQ(m_device->m_live_targets, 3);
    EXPECT_NE(m_renderer->GetShadowBufferMgr(), nullptr);
    EXPECT_NE(m_renderer->GetTempShaderPool(), nullptr);
    EXPECT_NE(m_renderer->GetTempMatCtxPool(), nullptr);
    EXPECT_EQ(m_renderer->GetDynamicLightCount(), CSBRender::kDynamicMaps);  // the shadow-map pool's count
    const std::vector<std::string> expected = {
        "DATA\\TEXTURES\\white.tga 8", "DATA\\TEXTURES\\FUNCS\\water_bump.dds 8",
        "DATA\\TEXTURES\\SYSTEM\\spotlight.tga 8", "DATA\\TEXTURES\\SYSTEM\\env.dds 256",
        "DATA\\TEXTURES\\SYSTEM\\normalizercubemap.dds 296"};
    for (const std::string& load : expected)
        EXPECT_NE(std::find(m_device->m_loads.begin(), m_device->m_loads.end(), load), m_device->m_loads.end())
            << load;

    m_renderer->Done(m_device.get());
    EXPECT_EQ(m_device->m_live_targets, 0);
    EXPECT_EQ(m_device->m_cache->GetEntryCount(), 0);
    EXPECT_EQ(m_renderer->GetTempShaderPool(), nullptr);
    EXPECT_EQ(m_renderer->GetDGeomPool(), nullptr);
}

// Every member written through its path with values out of any sensible range, then a start-up
// and a shutdown: nothing breaks.
TEST_F(HLSLRendererLayerTest, StartsWithEveryMemberOutOfRange)
{
    MakeRenderer("int fx_rt_sizex = -4;\nint screen_fx_min_rt_sizex = -9;\nint max_temp_shaders = -1;\n"
                 "int max_temp_matctxs = -1;\nint dgeom_pool_vb_page = -1;\n");
    const CRTTI* rtti = m_renderer->GetRTTI();
    for (int32_t value : {-1, 2147483647}) {
        for (int32_t i = 0; i < rtti->GetMemberCount(); ++i) {
            const CRTTI::t_member_dscr& member = rtti->GetMembers()[i];
            if (member.type == MT_SS)
                continue;
            CNTuple::t_item path_items[1] = {}, value_items[1] = {};
            CNTuple path(path_items, 1), item(value_items, 1);
            path.SetString(0, member.name);
            if (member.type == MT_F4)
                item.SetFloat(0, float(value));
            else
                item.SetInt(0, value);
            m_renderer->WriteCVar(path, item);
        }
        ASSERT_EQ(Init(), 1);
        m_renderer->SetTextureFiltering(0);
        m_renderer->BeginFrame(nullptr, m_device.get(), 0.0f, 0.0f);
        m_renderer->EndFrame(m_device.get());
        m_renderer->Done(m_device.get());
    }
    EXPECT_EQ(m_device->m_live_targets, 0);
}

TEST_F(HLSLRendererLayerTest, SizesThePostEffectTargetsFromTheScript)
{
    struct t_case {
        const char* variables;
        int back_width;
        int width;         // of the screen target
        int depth;         // whether it has a depth surface
        int fixed_targets; // of fx_rt_sizex x fx_rt_sizey
    } const cases[] = {
        {"int screen_fx_min_rt_sizex = 800;\n", 640, 800, 0, 2},
        {"int screen_fx_max_rt_sizex = 512;\n", 1024, 512, 0, 2},
        {"", 640, 640, 0, 2},
        {"int screen_fx_depth_bits = 20;\n", 640, 640, 0, 2},
        {"int screen_fx_depth_bits = 24;\n", 640, 640, 1, 2},
        {"int fx_rt_sizex = 0;\n", 640, 640, 0, 0},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.variables);
        m_device->m_back_width = c.back_width;
        MakeRenderer(c.variables);
        ASSERT_EQ(Init(), 1);
        ASSERT_NE(m_renderer->GetScreenTarget(), nullptr);
        EXPECT_EQ(m_renderer->GetScreenTarget()->GetWidth(), c.width);
        EXPECT_EQ(m_renderer->GetScreenTarget()->HasDepth(), c.depth);
        EXPECT_EQ(m_device->m_live_targets, 1 + c.fixed_targets);
        const std::string errors = TakeErrors();  // the overdraw shader is not in this folder
        EXPECT_EQ(errors.find("post-fx"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("post-FX"), std::string::npos) << errors;
        m_renderer->Done(m_device.get());
    }
}

// "fx" reaches the render effects once a factory makes them; they go with Done.
TEST_F(HLSLRendererLayerTest, ReachesTheRenderEffectsThroughFx)
{
    RegisterCoreFactory(m_core.get(), "render_fx", [] { return new CFakeRenderFX; });
    MakeRenderer();
    CNTuple::t_item items[1] = {};
    CNTuple path(items, 1);
    path.SetString(0, "FX");
    int32_t consumed = 0;
    EXPECT_EQ(m_renderer->GetSubObject(path, &consumed), nullptr);
    ASSERT_EQ(Init(), 1);
    ASSERT_NE(m_renderer->GetRenderFX(), nullptr);
    EXPECT_EQ(m_renderer->GetSubObject(path, &consumed), dynamic_cast<CBaseObject*>(m_renderer->GetRenderFX()));
    EXPECT_EQ(consumed, 1);
    m_renderer->Done(m_device.get());
    EXPECT_EQ(m_renderer->GetRenderFX(), nullptr);
}

TEST_F(HLSLRendererLayerTest, SetsTheStageFiltersFromTexFilter)
{
    MakeRenderer();
    ASSERT_EQ(Init(), 1);
    m_renderer->Settings().tex_anisotropy = 6;
    const RSValue expected[5][4] = {{0, 0, 1, 3}, {1, 1, 1, 3}, {1, 1, 2, 3}, {2, 1, 2, 6}, {1, 0, 0, 3}};
    for (int mode = 0; mode < 5; ++mode) {
        SCOPED_TRACE(mode);
        // A state the filter leaves alone keeps these.
        m_device->SetSamplerState(1, SAMPLER_MINFILTER, 1);
        m_device->SetSamplerState(1, SAMPLER_MAGFILTER, 0);
        m_device->SetSamplerState(1, SAMPLER_MIPFILTER, 0);
        m_device->SetSamplerState(1, SAMPLER_MAXANISOTROPY, 3);
        m_renderer->Settings().tex_filter = mode;
        m_renderer->SetTextureFiltering(1);
        const int kinds[4] = {SAMPLER_MINFILTER, SAMPLER_MAGFILTER, SAMPLER_MIPFILTER, SAMPLER_MAXANISOTROPY};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(m_device->GetSamplerState(1, kinds[k]), expected[mode][k]) << "kind " << kinds[k];
    }
    m_renderer->Done(m_device.get());
}

TEST_F(HLSLRendererLayerTest, RebuildsTheScreenTargetAfterDeviceResetAndClearsOnce)
{
    MakeRenderer();
    ASSERT_EQ(Init(), 1);
    EXPECT_EQ(m_renderer->TakeClearRequest(), 1);
    CCoreEvent lost(CE_DEVICE_LOST);
    EXPECT_EQ(m_renderer->OnNotify(&lost), 0);
    EXPECT_EQ(m_renderer->GetScreenTarget(), nullptr);
    EXPECT_EQ(m_device->m_live_targets, 2);
    CCoreEvent reset(CE_DEVICE_RESET);
    EXPECT_EQ(m_renderer->OnNotify(&reset), 0);
    ASSERT_NE(m_renderer->GetScreenTarget(), nullptr);
    EXPECT_EQ(m_renderer->GetScreenTarget()->GetWidth(), 640);
    m_device->m_journal.clear();
    CRenderView view;
    EXPECT_EQ(m_renderer->RenderFrame(view), 1);
    int clears = 0;
    for (const std::string& line : m_device->m_journal)
        clears += line.rfind("Clear", 0) == 0 ? 1 : 0;
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(m_renderer->TakeClearRequest(), 0);
    m_renderer->Done(m_device.get());
}

TEST_F(HLSLRendererLayerTest, SavesThePostEffectTargetUnderTheUserFolder)
{
    const char* old_xdg = std::getenv("XDG_DATA_HOME");
    const std::string saved_xdg = old_xdg ? old_xdg : "";
    setenv("XDG_DATA_HOME", (m_dir / "home").c_str(), 1);
    MakeRenderer();
    ASSERT_EQ(Init(), 1);
    CNTuple::t_item path_items[1] = {}, result_items[1] = {};
    CNTuple path(path_items, 1), none(nullptr, 0), result(result_items, 1);
    path.SetString(0, "SavePostFX_RT");
    EXPECT_TRUE(m_renderer->CVarCall(path, none, result));
    int32_t answer = 0;
    EXPECT_TRUE(result.GetInt(0, &answer));
    EXPECT_EQ(answer, 1) << TakeLines();
    std::string saved;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir / "home"))
        if (entry.path().filename() == "post_fx.dds")
            saved = entry.path().string();
    ASSERT_FALSE(saved.empty());
    std::ifstream in(saved, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    CImage image;
    ASSERT_TRUE(LoadImageFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, &image));
    EXPECT_EQ(image.GetWidth(), 640u);
    m_renderer->Done(m_device.get());
    if (old_xdg)
        setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST_F(HLSLRendererLayerTest, AMissingEffectStopsTheStartUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::filesystem::remove(m_dir / "DATA/HLSL10/shadows.shader");
    MakeRenderer();
    // The dying child's log goes to a file of this test's folder, flushed line by line. The child
    // runs the test again with a folder of its own: it learns the parent's file from the
    // environment.
    static constexpr const char* kLogVariable = "CORVANE_TEST_START_UP_LOG";
    const char* inherited = std::getenv(kLogVariable);
    const std::string log = inherited ? std::string(inherited) : std::string(m_dir / "start_up.html");
    if (!inherited)
        setenv(kLogVariable, log.c_str(), 1);
    EXPECT_EXIT(
        {
            // The dying child's own folder goes with it (its fixture is never torn down).
            static std::string s_child_dir;
            s_child_dir = m_dir.Path();
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(s_child_dir, ignored);
            });
            OpenHtmlLog(log.c_str());
            Init();
        },
        ::testing::ExitedWithCode(255), "hlsl_renderer_init");
    unsetenv(kLogVariable);
    bool reported = false;
    for (const test_support::t_log_line& line : test_support::ReadHtmlLogLines(log.c_str()))
        reported = reported || line.text == "Error loading shader \"DATA\\HLSL10\\shadows.shader\"";
    EXPECT_TRUE(reported) << "the missing effect is named before the start-up stops";
}

} // namespace
} // namespace rbackend_test
