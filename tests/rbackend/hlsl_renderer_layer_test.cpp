// The HLSL renderer started on the headless layer device with the shipped
// effect files: the start-up log, the post-effect targets and their bounds,
// texture filtering, device loss and reset, the post-effect save, shutdown
// leaving no shaders behind, a missing effect or a main effect that does not
// compile stopping the start-up with an Error that names it, and a pass whose
// technique is missing skipped with one Error.
#include "rbackend/renderer_layer_fixture.h"
#include "rbackend/renderer/hlsl_renderer.h"

#include "core/events/core_event.h"
#include "core/server/core_factory.h"
#include "foundation/ntuple/ntuple.h"
#include "platform/image/image.h"
#include "platform/image/image_file.h"
#include "rbackend/occlusion/occl_query_vis_filter.h"
#include "rbackend/pools/dgeom_pool.h"
#include "rbackend/shadow/sb_mgr.h"
#include "rbackend/shadow/sb_render.h"
#include "render/shader/shader_cache.h"
#include "render/targets/render_target_texture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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
    // Follows one renderer from start-up to Done. Done must bring the live targets and the shader
    // cache entries back to zero and drop the pools, while the renderer object itself stays alive
    // and can still be asked.
    MakeRenderer();
    ASSERT_EQ(Init(), 1);
    const std::string log = TakeLines();
    EXPECT_NE(log.find("CHLSL_Renderer: running on DX9 device"), std::string::npos) << log;
    // 640 x 480 pixels of 4 bytes are 1,228,800 bytes, which the log rounds to 1.2 MB. NONE stands
    // for the absent depth format.
    EXPECT_NE(log.find("Initialized post-FX render target 640x480, fmt A8R8G8B8:NONE, 1.2 MB"), std::string::npos)
        << log;
    EXPECT_EQ(m_renderer->Settings().is_dx9, 1);
    for (int i = 0; i < CHLSL_Renderer::kEffects; ++i)
        EXPECT_NE(m_renderer->GetEffect(i), nullptr) << i;
    ASSERT_NE(m_renderer->GetFxTarget(CHLSL_Renderer::FX_RT_DEPTH), nullptr);
    EXPECT_EQ(m_renderer->GetFxTarget(CHLSL_Renderer::FX_RT_DEPTH)->GetWidth(), 512);
    EXPECT_EQ(m_renderer->GetFxTarget(CHLSL_Renderer::FX_RT_DEPTH)->HasDepth(), 1);
    EXPECT_EQ(m_renderer->GetFxTarget(CHLSL_Renderer::FX_RT_PLAIN)->HasDepth(), 0);
    // The screen target plus the two fixed-size ones, FX_RT_DEPTH and FX_RT_PLAIN.
    EXPECT_EQ(m_device->m_live_targets, 3);
    EXPECT_NE(m_renderer->GetShadowBufferMgr(), nullptr);
    EXPECT_NE(m_renderer->GetTempShaderPool(), nullptr);
    EXPECT_NE(m_renderer->GetTempMatCtxPool(), nullptr);
    EXPECT_EQ(m_renderer->GetDynamicLightCount(), CSBRender::kDynamicMaps);  // the shadow-map pool's count
    // Each string has the form LoadTexture records: the name, a space and the flags in decimal. A
    // changed flag therefore fails the test just as a changed name does.
    const std::vector<std::string> expected = {
        "DATA\\TEXTURES\\white.tga 8", "DATA\\TEXTURES\\FUNCS\\water_bump.dds 8",
        "DATA\\TEXTURES\\SYSTEM\\spotlight.tga 8", "DATA\\TEXTURES\\SYSTEM\\env.dds 256",
        "DATA\\TEXTURES\\SYSTEM\\normalizercubemap.dds 296"};
    // Looks each load up anywhere in the list, so neither the order nor additional loads matter.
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
    // The script supplies negative sizes and page counts first; the loop below then overwrites the
    // members through their paths, so both ways of setting a value are covered.
    MakeRenderer("int fx_rt_sizex = -4;\nint screen_fx_min_rt_sizex = -9;\nint max_temp_shaders = -1;\n"
                 "int max_temp_matctxs = -1;\nint dgeom_pool_vb_page = -1;\n");
    const CRTTI* rtti = m_renderer->GetRTTI();
    // Two rounds on the same renderer object, one with -1 and one with the largest 32-bit integer.
    // The second round also shows that Init works again after Done.
    for (int32_t value : {-1, 2147483647}) {
        for (int32_t i = 0; i < rtti->GetMemberCount(); ++i) {
            const CRTTI::t_member_dscr& member = rtti->GetMembers()[i];
            // String members are left out because the loop writes numbers.
            if (member.type == MT_SS)
                continue;
            CNTuple::t_item path_items[1] = {}, value_items[1] = {};
            CNTuple path(path_items, 1), item(value_items, 1);
            path.SetString(0, member.name);
            // The item has to carry the member's own kind of number. As a float, 2147483647
            // becomes 2147483648, the nearest value a float can hold.
            if (member.type == MT_F4)
                item.SetFloat(0, float(value));
            else
                item.SetInt(0, value);
            // The result is ignored on purpose: a read-only member such as is_dx9 refuses the
            // write, and that is no failure here.
            m_renderer->WriteCVar(path, item);
        }
        // Init has to succeed with these values, and a frame is then begun and ended so that they
        // are also used outside start-up.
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
    // One row per rule. A back buffer 640 wide with a minimum of 800 gives 800, and one 1024 wide
    // with a maximum of 512 gives 512. A depth of 20 bits matches no format and gives no depth
    // surface, while 24 does. A zero fx_rt_sizex turns off both fixed targets but not the screen
    // target.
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
        // Set before Init, which derives the screen target's width from the back buffer.
        m_device->m_back_width = c.back_width;
        MakeRenderer(c.variables);
        ASSERT_EQ(Init(), 1);
        ASSERT_NE(m_renderer->GetScreenTarget(), nullptr);
        EXPECT_EQ(m_renderer->GetScreenTarget()->GetWidth(), c.width);
        EXPECT_EQ(m_renderer->GetScreenTarget()->HasDepth(), c.depth);
        // The 1 is the screen target, so the count is 3 in the usual rows and 1 in the row with
        // fx_rt_sizex = 0.
        EXPECT_EQ(m_device->m_live_targets, 1 + c.fixed_targets);
        const std::string errors = TakeErrors();  // the overdraw shader is not in this folder
        // The search is case-sensitive, so both spellings are looked for.
        EXPECT_EQ(errors.find("post-fx"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("post-FX"), std::string::npos) << errors;
        // Releases the targets before the next row, whose count would otherwise include them.
        m_renderer->Done(m_device.get());
    }
}

// "fx" reaches the render effects once a factory makes them; they go with Done.
TEST_F(HLSLRendererLayerTest, ReachesTheRenderEffectsThroughFx)
{
    // Registered before Init, because the render effects are created there; until then the path
    // lookup answers null.
    RegisterCoreFactory(m_core.get(), "render_fx", [] { return new CFakeRenderFX; });
    MakeRenderer();
    CNTuple::t_item items[1] = {};
    CNTuple path(items, 1);
    path.SetString(0, "FX");
    int32_t consumed = 0;
    EXPECT_EQ(m_renderer->GetSubObject(path, &consumed), nullptr);
    ASSERT_EQ(Init(), 1);
    ASSERT_NE(m_renderer->GetRenderFX(), nullptr);
    // GetSubObject answers a CBaseObject, which is a separate base of the fake beside IRenderFX.
    // The dynamic_cast crosses from one base to the other, so both sides are pointers to the same
    // subobject.
    EXPECT_EQ(m_renderer->GetSubObject(path, &consumed), dynamic_cast<CBaseObject*>(m_renderer->GetRenderFX()));
    // One path element was used up to reach the object.
    EXPECT_EQ(consumed, 1);
    m_renderer->Done(m_device.get());
    EXPECT_EQ(m_renderer->GetRenderFX(), nullptr);
}

TEST_F(HLSLRendererLayerTest, SetsTheStageFiltersFromTexFilter)
{
    MakeRenderer();
    ASSERT_EQ(Init(), 1);
    m_renderer->Settings().tex_anisotropy = 6;
    // Rows are tex_filter modes 0 to 4; columns are the min, mag and mip filters and the
    // anisotropy, in the order of kinds below. The values set before each call are 1, 0, 0, 3, so
    // a column equal to its starting value may be untouched. Mode 3 is the one that takes
    // tex_anisotropy, giving 6 instead of 3, and mode 4 ends with the starting values in every
    // column.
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
    // Start-up leaves a clear request. It is taken here so that the clear counted further down
    // belongs to the device reset.
    EXPECT_EQ(m_renderer->TakeClearRequest(), 1);
    CCoreEvent lost(CE_DEVICE_LOST);
    EXPECT_EQ(m_renderer->OnNotify(&lost), 0);
    EXPECT_EQ(m_renderer->GetScreenTarget(), nullptr);
    // Of three targets only the screen target goes when the device is lost; the two fixed-size
    // ones stay.
    EXPECT_EQ(m_device->m_live_targets, 2);
    CCoreEvent reset(CE_DEVICE_RESET);
    EXPECT_EQ(m_renderer->OnNotify(&reset), 0);
    ASSERT_NE(m_renderer->GetScreenTarget(), nullptr);
    EXPECT_EQ(m_renderer->GetScreenTarget()->GetWidth(), 640);
    // Empties the journal so that the count covers this one frame and not the rebuilding of the
    // target.
    m_device->m_journal.clear();
    CRenderView view;
    EXPECT_EQ(m_renderer->RenderFrame(view), 1);
    int clears = 0;
    for (const std::string& line : m_device->m_journal)
        clears += line.rfind("Clear", 0) == 0 ? 1 : 0;
    EXPECT_EQ(clears, 1);
    // The frame has used up the request, so the next one would not clear again.
    EXPECT_EQ(m_renderer->TakeClearRequest(), 0);
    m_renderer->Done(m_device.get());
}

TEST_F(HLSLRendererLayerTest, SavesThePostEffectTargetUnderTheUserFolder)
{
    const char* old_xdg = std::getenv("XDG_DATA_HOME");
    // Copied at once, because a later setenv may invalidate the pointer getenv returned. After
    // that old_xdg serves only to tell an unset variable from an empty one, so that the end of the
    // test can restore either state.
    const std::string saved_xdg = old_xdg ? old_xdg : "";
    // Points the user data folder into the temporary one before the renderer exists, so the save
    // does not land in the real home folder.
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
    // The test fixes only the file name; the folders between the data home and the file are found
    // by walking the tree.
    std::string saved;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir / "home"))
        if (entry.path().filename() == "post_fx.dds")
            saved = entry.path().string();
    ASSERT_FALSE(saved.empty());
    std::ifstream in(saved, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    CImage image;
    // Decoding the file shows that it is a complete image, and its width must be that of the
    // 640-wide screen target.
    ASSERT_TRUE(LoadImageFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, &image));
    EXPECT_EQ(image.GetWidth(), 640u);
    m_renderer->Done(m_device.get());
    if (old_xdg)
        setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST_F(HLSLRendererLayerTest, AMissingEffectStopsTheStartUpWithAnErrorThatNamesIt)
{
    // Removed before Init, which has to notice the gap by itself.
    std::filesystem::remove(m_dir / "DATA/HLSL10/shadows.shader");
    MakeRenderer();
    // Empties the log, so the errors read below come from Init alone.
    TakeLines();
    EXPECT_EQ(Init(), 0);
    // After the shader cache's own line about the file, one Error of the renderer names it.
    const std::string errors = TakeErrors();
    const std::string named = "Error loading shader \"DATA\\HLSL10\\shadows.shader\"\n";
    EXPECT_NE(errors.find(named), std::string::npos) << errors;
    // The first and the last occurrence are the same position, which means the message appears
    // exactly once.
    EXPECT_EQ(errors.find("Error loading shader"), errors.rfind("Error loading shader")) << errors;
    // Done is also called after a failed Init, so it has to cope with a renderer that is only
    // partly built.
    m_renderer->Done(m_device.get());
}

TEST_F(HLSLRendererLayerTest, AMainEffectThatDoesNotCompileStopsTheStartUpWithOneNamedError)
{
    // One syntax error in a copy of the shipped main effect.
    const std::filesystem::path file = m_dir / "DATA/HLSL10/shading.fx";
    std::string text = fixture::ReadHostFile(file.string());
    const size_t at = text.find("technique T_ZFILL");
    ASSERT_NE(at, std::string::npos);
    // The parameter list is never closed, which is a syntax error for the whole file, although
    // every technique is still present in the text.
    text.insert(at, "float4 broken(;\n");
    fixture::WriteFile(file, text);
    MakeRenderer();
    TakeLines();
    EXPECT_EQ(Init(), 0);
    const std::string lines = TakeLines();
    // The compiler's own message names the file; then the renderer's one Error, and none of the
    // techniques and parameters a started renderer would miss.
    EXPECT_NE(lines.find("shading.fx"), std::string::npos) << lines;
    EXPECT_NE(lines.find("CHLSL_Renderer: the main effect \"DATA\\HLSL10\\shading.shader\" did not compile; the "
                         "renderer cannot start"),
              std::string::npos)
        << lines;
    // These three messages belong to later start-up steps. Their absence shows that Init returned
    // right after the failed compile instead of going on with an unusable effect.
    EXPECT_EQ(lines.find("Missing r-technique"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("undefined shader param"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("rendering techniques scanned"), std::string::npos) << lines;
    m_renderer->Done(m_device.get());
}

TEST_F(HLSLRendererLayerTest, APassWhoseTechniqueIsMissingIsSkippedAndSaidOnce)
{
    const std::filesystem::path file = m_dir / "DATA/HLSL10/shading.fx";
    std::string text = fixture::ReadHostFile(file.string());
    // Each name includes the line end, so a longer technique name that merely begins the same way
    // does not match.
    for (const char* name : {"technique T_ZFILL\n", "technique T_DECAL\n", "technique T_OUTDOOR_DX9_CSM_TERRAIN\n",
                             "technique T_OCCL_QUERY\n"}) {
        const size_t at = text.find(name);
        ASSERT_NE(at, std::string::npos) << name;
        // Inserts just before the line end. For T_DECAL the search text has 18 characters, so the
        // suffix goes in at offset 17 and the line becomes "technique T_DECAL_GONE".
        text.insert(at + std::strlen(name) - 1, "_GONE");
    }
    fixture::WriteFile(file, text);
    MakeRenderer();
    ASSERT_EQ(Init(), 1);
    // Drops the lines of start-up, which succeeds despite the missing techniques, so that only
    // errors from the frames are compared.
    TakeLines();
    CRenderView view;
    // Two frames run each pass twice, yet each error may appear only once in the text compared
    // below.
    for (int frame = 0; frame < 2; ++frame) {
        view.time = float(frame);
        EXPECT_EQ(m_renderer->RenderFrame(view), 1);
        EXPECT_EQ(m_renderer->RenderTerrainAtoms({}, view), 1);
        // The decal list is empty and the error is still expected, so the technique is checked
        // before the number of atoms matters.
        m_renderer->RenderDecalAtoms(view, nullptr, 0);
    }
    // The whole text is compared, so order counts: first the passes inside RenderFrame, then the
    // terrain, then the decals, as the loop calls them.
    std::string expected = "RenderZFill: no technique T_ZFILL; the pass is skipped\n";
    // The visibility queries need an initialized occlusion filter. Without one that pass is not
    // reached and has nothing to report.
    if (m_renderer->GetOcclQueryFilter() && m_renderer->GetOcclQueryFilter()->IsInitialized())
        expected += "IssueDLightNodesVisQueries: no technique T_OCCL_QUERY; the pass is skipped\n";
    expected += "RenderTerrainAtoms: no technique T_OUTDOOR_DX9_CSM_TERRAIN; the pass is skipped\n"
                "RenderDecalAtoms: no technique T_DECAL; the pass is skipped\n";
    EXPECT_EQ(TakeErrors(), expected);
    m_renderer->Done(m_device.get());
}

} // namespace
} // namespace rbackend_test
