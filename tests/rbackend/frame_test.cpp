// The renderer's frame on the layer recording device with the shipped
// effects: the classification of the visible nodes (z-fill candidates by
// coverage, particle systems, the stamps, the light buffer's light-mapped
// receivers with their lights, shadow casters on the reduced path), the clears (the first frame's colour clear, ui_only), a ui_only
// view without lists, the frame constants reaching the shading effect, the
// 1027-wide light-buffer view and the sky's occlusion query deciding the
// next frame's colour writes, and the dynamic lights pairing the visible
// nodes with the view's lights.
#include "rbackend/renderer_layer_fixture.h"

#include "core/attribute/attr_set.h"
#include "game/camera/camera.h"
#include "platform/d3d9/d3d9.h"
#include "platform/effect/d3dx_effect.h"
#include "rbackend/dlight/dlight_culler.h"
#include "rbackend/dlight_fixture.h"
#include "render/targets/render_target_texture.h"
#include "render/view_callback.h"
#include "scene/sky/sky_dome.h"
#include "support/scene/box_node.h"
#include "support/scene/test_scene.h"

#include "rbackend/shadow/csm_params.h"
#include "rbackend/shadow/sb_render.h"
#include "scene/helper/shadow_casters_set.h"
#include "scene/helper/ssc_helper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace rbackend_test {
namespace {

// The layer recording device with one occlusion query whose answer the test sets.
class CFrameDevice : public CRendererLayerDevice {
public:
    using CRendererLayerDevice::CRendererLayerDevice;
    int IsOcclusionQuerySupported() override { return 1; }
    // The handle is just the address of m_pixels, a non-null token that the other overrides
    // ignore. Every query created here therefore shares one answer, and deleting one has nothing
    // to free.
    t_occlusion_query* CreateOcclusionQuery() override { return reinterpret_cast<t_occlusion_query*>(&m_pixels); }
    int DeleteOcclusionQuery(t_occlusion_query*) override { return 1; }
    int BeginOcclusionQuery(t_occlusion_query*) override
    {
        m_journal.push_back("BeginOcclusionQuery");
        return 1;
    }
    int EndOcclusionQuery(t_occlusion_query*) override
    {
        m_journal.push_back("EndOcclusionQuery");
        return 1;
    }
    // Answers at once with the count stored in m_pixels. The journal entry lets a test tell
    // whether a frame asked for a result at all.
    int GetOcclusionQueryResult(t_occlusion_query*, uint32_t* pixels, int) override
    {
        m_journal.push_back("GetOcclusionQueryResult");
        *pixels = m_pixels;
        return 1;
    }
    uint32_t m_pixels = 0;
};

// A sky dome of one atom (the shading effect as its shader, buffers of the device).
class CTestSky : public CSkyDome {
public:
    using CSkyDome::CSkyDome;
    int GetRenderAtoms(CRenderAtomRequest* request) override
    {
        // Counted before the shader check, so m_asked tells how often the dome was asked, even
        // when it hands out no atom.
        ++m_asked;
        request->count = 0;
        // Without a shader the request still succeeds, with a count of 0.
        if (!m_shader)
            return 1;
        CRenderAtom& atom = request->out[0];
        atom = CRenderAtom();
        atom.shader = m_shader;
        atom.prim_count = 1;
        atom.num_vertices = 3;
        // The serial comes from the request's running counter, which is raised first so that the
        // atom gets a new number.
        atom.serial = ++request->serial;
        atom.world[0] = atom.world[5] = atom.world[10] = 1.0f;
        request->count = 1;
        return 1;
    }
    // Not owned. It stays null until Start() has an initialised renderer to take the shading
    // effect from.
    CShader* m_shader = nullptr;
    int m_asked = 0;
};

class CSkyScene : public scene_support::CTestScene {
public:
    CBaseObject* GetSkyDome() override { return &m_sky; }
    // The sun's static casters under "$sun_ssc" when the test gives the helper.
    CSceneObject* ObjectForName(const char* name) override
    {
        // Both conditions are needed: with no helper set, even the helper's own name goes to the
        // base scene's lookup.
        return m_sun_casters && std::strcmp(name, CStaticShadowCastersSetHelper::kName) == 0
                   ? m_sun_casters
                   : scene_support::CTestScene::ObjectForName(name);
    }
    CTestSky m_sky{this};
    // Not owned. A test that points it at a local helper sets it back to null before that helper
    // goes out of scope.
    CSceneObject* m_sun_casters = nullptr;
};

// Keeps the time of each OnAfterScene call, so the length of m_times is the number of frames that
// called back.
class CCallback : public CRenderViewCallback {
public:
    void OnBeforeScene(float, CRendDevice*) override {}
    void OnAfterScene(float time, CRendDevice*) override { m_times.push_back(time); }
    std::vector<float> m_times;
};

// Runs single frames of m_view through the renderer and reads the outcome from the device journal,
// the renderer's lists and the nodes' stamps. SetUp prepares the device and view, Start() creates
// the renderer, and Frame() draws. Settings are changed between Start() and Frame(), because they
// belong to the renderer.
class FrameTest : public HLSLRendererLayerTest {
protected:
    void SetUp() override
    {
        HLSLRendererLayerTest::SetUp();
        // The frame device in place of the fixture's.
        m_device.reset();
        auto device = std::make_unique<CFrameDevice>(m_core.get());
        // m_device holds the same object through its base type. This second pointer gives tests
        // access to m_pixels.
        m_frame_device = device.get();
        m_device = std::move(device);
        // The core keeps a plain pointer to its device, so it has to be redirected now that the
        // fixture's first device has been destroyed.
        static_cast<CHLSLCore*>(m_core.get())->m_device = m_device.get();
        ASSERT_EQ(m_device->Init(64, 64, 0, 0, nullptr, nullptr), 1);
        // The cache belongs to the device and is built on it, so the replacement device needs one
        // of its own.
        m_device->m_cache = std::make_unique<CShaderCache>(m_device.get());
        m_camera.SetLookAt(Vec3(0, 0, -10), Vec3(0, 0, 0), 0.0f, nullptr);
        m_view.scene = m_scene.get();
        m_view.camera = &m_camera;
        // The view holds the addresses of the lists, not their contents. Nodes, lights and casters
        // added later in a test reach the next frame without touching the view again.
        m_view.visible_nodes = &m_nodes;
        m_view.view_lights = &m_lights;
        m_view.shadow_casters = &m_casters;
        m_view.frame_callback = &m_callback;
        m_view.time = 3.5f;
    }
    void TearDown() override
    {
        // Done needs the device, so it runs before the base TearDown. The renderer may be absent
        // when a test has reset it or never called Start().
        if (m_renderer)
            m_renderer->Done(m_device.get());
        // The boxes were built on the scene, so they go before it.
        m_boxes.clear();
        m_scene.reset();  // its settings before the kernel goes
        HLSLRendererLayerTest::TearDown();
    }
    void Start()
    {
        MakeRenderer();
        ASSERT_EQ(Init(), 1);
        // Only possible after Init, since the effect is fetched from the renderer.
        m_scene->m_sky.m_shader = m_renderer->GetEffect(REFFECT_SHADING);
        TakeLines();
    }
    // Adds a box with the two screen coverage bytes. m_boxes owns it and m_nodes only lists it, so
    // clearing m_nodes takes it out of the view while the returned pointer stays valid until
    // TearDown.
    scene_support::CBoxNode* AddNode(uint8_t coverage0, uint8_t coverage1)
    {
        m_boxes.push_back(std::make_unique<scene_support::CBoxNode>(m_scene.get()));
        scene_support::CBoxNode* node = m_boxes.back().get();
        node->m_lod_factor[0] = coverage0;
        node->m_lod_factor[1] = coverage1;
        m_nodes.push_back(node);
        return node;
    }
    int Frame()
    {
        // Emptied before each frame, so Lines and Count speak of the latest frame alone.
        m_device->ClearJournal();
        return m_renderer->RenderFrame(m_view);
    }
    // Whether a Clear of the frame cleared the colour target.
    bool ClearedColour() const
    {
        // The journal writes the flags in hexadecimal after the six characters of "Clear ".
        // Testing the bit finds a colour clear even when depth or stencil is cleared by the same
        // call.
        for (const std::string& line : m_device->Lines("Clear "))
            if (std::stoul(line.substr(6), nullptr, 16) & CLEAR_COLOR)
                return true;
        return false;
    }
    // The frame's first colour-write mask.
    std::string FirstColourWrites() const
    {
        const std::vector<std::string> lines = m_device->Lines("SetRenderState 41 ");
        // An empty string when the frame set no mask, so a comparison with an expected line fails
        // instead of reading past the list.
        return lines.empty() ? "" : lines.front();
    }
    int Count(const std::string& line) const
    {
        // Compares whole lines: an entry that carries arguments is counted only when they are
        // given in full.
        return int(std::count(m_device->m_journal.begin(), m_device->m_journal.end(), line));
    }

    CFrameDevice* m_frame_device = nullptr;
    std::unique_ptr<CSkyScene> m_scene = std::make_unique<CSkyScene>();
    CCamera m_camera;
    CCallback m_callback;
    std::vector<std::unique_ptr<scene_support::CBoxNode>> m_boxes;
    std::vector<CSceneObject*> m_nodes, m_lights, m_casters;
    CRenderView m_view;
};

// Coverage is a byte where 255 is the full screen, so a fifth is 51. The value 50 (about 0.196) on
// either axis alone rules the node out, however large the other one is.
TEST_F(FrameTest, ZFillCandidatesCoverAFifthOfTheScreenBothWays)
{
    struct {
        int32_t enable_zfill;
        uint8_t coverage0, coverage1;
        size_t candidates;
    } const cases[] = {
        {1, 51, 51, 1},
        {1, 50, 255, 0},
        {1, 255, 50, 0},
        {0, 255, 255, 0},
    };
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.enable_zfill) + " " + std::to_string(c.coverage0) + "/" +
                     std::to_string(c.coverage1));
        m_renderer->Settings().enable_zfill = c.enable_zfill;
        // Each case starts from an empty view, so the sizes below refer to its single node.
        m_nodes.clear();
        AddNode(c.coverage0, c.coverage1);
        EXPECT_EQ(Frame(), 1);
        EXPECT_EQ(m_renderer->GetNodeList(CHLSL_Renderer::NL_ZFILL).size(), c.candidates);
        // Being a z-fill candidate is an addition: the node is in the visible geometry in all four
        // cases.
        EXPECT_EQ(m_renderer->GetVisibleGeometry().size(), 1u);
    }
}

TEST_F(FrameTest, StampsTheVisibleNodesAndSetsParticleSystemsApart)
{
    class CParticleNode : public scene_support::CBoxNode {
    public:
        using CBoxNode::CBoxNode;
        // This value is what sends the node to NL_PARTICLES instead of the visible geometry.
        int GetHelperType() override { return 6; }
    };
    Start();
    scene_support::CBoxNode* node = AddNode(0, 0);
    // Stale values and a set flag are planted first, so the checks after the frame can pass only
    // if the frame itself resets them.
    node->m_light_set = 7;
    node->m_lit_mark = 1;
    node->SetRtFlags(node->GetRtFlags() | SO_VIS_SMALL_CULLED);
    node->SetSysFlags(node->GetSysFlags() | 0x10000);  // never cached
    CParticleNode particles(m_scene.get());
    m_nodes.push_back(&particles);
    EXPECT_EQ(Frame(), 1);
    EXPECT_EQ(node->m_light_set, -1);
    EXPECT_EQ(node->m_lit_mark, 0);
    EXPECT_EQ(node->m_light_cache_id, -2);
    EXPECT_EQ(node->GetRtFlags() & SO_VIS_SMALL_CULLED, 0u);
    EXPECT_EQ(node->m_last_render_time, 3.5f);
    EXPECT_EQ(node->m_last_render_frame, int32_t(m_renderer->GetFrameCounter()));
    EXPECT_EQ(particles.m_last_render_time, 3.5f);
    ASSERT_EQ(m_renderer->GetNodeList(CHLSL_Renderer::NL_PARTICLES).size(), 1u);
    EXPECT_EQ(m_renderer->GetVisibleGeometry().size(), 1u);
    // The particle system gets its time stamp but is not counted here; only the box is.
    EXPECT_EQ((*m_device->GetStats())[STAT_GEOMETRY], 1);
}

TEST_F(FrameTest, LightMappedNodesBecomeTheLightBuffersReceiversAndTakeTheirLights)
{
    // A node with a light-map node set (the set itself is never read here).
    class CLightMappedNode : public scene_support::CBoxNode {
    public:
        using CBoxNode::CBoxNode;
        // The renderer only needs a non-null answer to take the node as light-mapped, so the
        // node's own address will do.
        ILightMapNodeSet* GetLightMapNode() override { return reinterpret_cast<ILightMapNodeSet*>(this); }
    };
    Start();
    CDAABBSubdiv subdivision(nullptr);
    m_scene->m_subdivision = &subdivision;
    scene_support::CBoxNode* plain = AddNode(0, 0);
    CLightMappedNode mapped(m_scene.get());
    CLightMappedNode selected(m_scene.get());
    // Selection outweighs the light map: this node differs from mapped only in the flag, and it is
    // expected in the visible geometry instead of among the receivers.
    selected.SetSysFlags(selected.GetSysFlags() | SCENE_OBJECT_SELECTED);
    m_nodes.push_back(&mapped);
    m_nodes.push_back(&selected);
    mapped.SetBox(Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f));
    subdivision.AddObject(&mapped);
    dlight_test::CTestLight light(m_scene.get(), IMeshLight::LIGHT_OMNI, 10.0f);
    // The light stands 1.5 units from the nearest face of the box, at x = 0.5.
    light.SetPosition(Vec3(2, 0, 0), 1);
    m_lights.push_back(&light);
    EXPECT_EQ(Frame(), 1);
    EXPECT_EQ(m_renderer->GetVisibleGeometry(), (std::vector<CSceneObject*>{plain, &selected}));
    EXPECT_EQ(m_renderer->GetLightMapReceivers(), (std::vector<CSceneObject*>{&mapped}));
    // Two nodes in the visible geometry and one receiver: light-mapped nodes still count as
    // geometry.
    EXPECT_EQ((*m_device->GetStats())[STAT_GEOMETRY], 3);
    EXPECT_EQ(mapped.m_last_render_frame, int32_t(m_renderer->GetFrameCounter()));
    // The receiver takes the light that reaches it, as the light buffer's spot lights need.
    std::vector<CLight*> lights;
    m_renderer->GetReceiverLights(&mapped, &lights);
    EXPECT_EQ(lights, std::vector<CLight*>{&light});
    // The scene outlives this function, while the subdivision and the node are locals. The node is
    // taken out and the scene's pointer cleared before either is destroyed.
    subdivision.RemoveObject(&mapped);
    m_scene->m_subdivision = nullptr;
}

TEST_F(FrameTest, ShadowCastersOnlyOnTheFullPath)
{
    struct {
        int32_t force_dx8_mode;
        size_t casters;
    } const cases[] = {{0, 1}, {1, 0}};
    scene_support::CBoxNode caster(m_scene.get());
    scene_support::CBoxNode excluded(m_scene.get());  // 0x20 set
    scene_support::CBoxNode hidden(m_scene.get());    // in the sun's shadow
    caster.SetSysFlags(SCENE_OBJECT_CAST_PROJECTED_SHADOWS | SCENE_OBJECT_WORLD_NODE);
    // The rejected casters carry the same two casting flags as the accepted one. The single extra
    // bit on each is therefore what keeps it out: 0x20 here, the sun visibility mark on hidden.
    excluded.SetSysFlags(SCENE_OBJECT_CAST_PROJECTED_SHADOWS | SCENE_OBJECT_WORLD_NODE | 0x20);
    hidden.SetSysFlags(SCENE_OBJECT_CAST_PROJECTED_SHADOWS | SCENE_OBJECT_WORLD_NODE);
    hidden.SetRtFlags(hidden.GetRtFlags() | SO_SUN_VIS_MARK);
    m_casters = {&caster, &excluded, &hidden};
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.force_dx8_mode);
        m_renderer->Settings().force_dx8_mode = c.force_dx8_mode;
        // Set again for each case, so a cleared mark must come from that case's frame. It is
        // checked only where the caster is accepted.
        caster.m_lit_mark = 1;
        EXPECT_EQ(Frame(), 1);
        ASSERT_EQ(m_renderer->GetVisibleShadowCasters().size(), c.casters);
        if (c.casters) {
            EXPECT_EQ(caster.m_lit_mark, 0);
        }
    }
}

TEST_F(FrameTest, TheSunCascadesTakeTheFramesCastersUnlessSscOnlyAndTheHelpersStaticSet)
{
    scene_support::CBoxNode caster(m_scene.get());
    caster.SetSysFlags(SCENE_OBJECT_CAST_PROJECTED_SHADOWS | SCENE_OBJECT_WORLD_NODE);
    m_casters = {&caster};
    Start();
    ASSERT_TRUE(m_renderer->GetSBRender());
    // A reference to the renderer's own parameters, not a copy, so the checks after each frame see
    // what that frame filled in.
    const t_csm_params& params = *m_renderer->GetSBRender()->GetCSMParams();
    // Without "$sun_ssc" the static set is null; the frame's caster is handed over.
    EXPECT_EQ(Frame(), 1);
    EXPECT_EQ(params.ssc_set, nullptr);
    ASSERT_EQ(params.caster_count, 1);
    EXPECT_EQ(params.caster_nodes[0], &caster);
    EXPECT_EQ(params.csm, m_renderer->GetSBRender()->GetCSM());
    EXPECT_EQ(params.camera, &m_camera);
    // 63 is binary 111111: the six lowest cascade bits are set.
    EXPECT_EQ(params.cascade_mask, 63u);

    // With the helper its set; with csm_ssc_only no dynamic casters at all.
    CStaticShadowCastersSetHelper helper(m_scene.get());
    helper.SetSubdivision(new CShadowCastersSet(m_core.get()));
    m_scene->m_sun_casters = &helper;
    m_renderer->Settings().csm_ssc_only = 1;
    EXPECT_EQ(Frame(), 1);
    EXPECT_EQ(params.ssc_set, helper.GetSubdivision());
    // m_casters still holds the caster, so the null list and the zero count come from csm_ssc_only
    // and not from an empty view.
    EXPECT_EQ(params.caster_nodes, nullptr);
    EXPECT_EQ(params.caster_count, 0);
    m_scene->m_sun_casters = nullptr;
}

TEST_F(FrameTest, TheFirstFrameClearsColourAndTheSecondDoesNotUnlessPostEffectsOrTheSceneAsk)
{
    Start();
    // Post effects ask for a clear on their own, which would hide whether the first-frame rule
    // works.
    m_renderer->Settings().enable_postfx = 0;
    EXPECT_EQ(Frame(), 1);
    EXPECT_TRUE(ClearedColour());
    // The same settings as the frame before, so the only difference is that it is no longer the
    // first.
    EXPECT_EQ(Frame(), 1);
    EXPECT_FALSE(ClearedColour());
    m_renderer->Settings().clear_framebuffer = 1;
    EXPECT_EQ(Frame(), 1);
    EXPECT_TRUE(ClearedColour());
    m_renderer->Settings().clear_framebuffer = 0;
    // The post effects read the whole frame: every frame they run on starts from the clear colour,
    // or where nothing is drawn the glow of the frames before would be added again.
    ASSERT_EQ(m_renderer->GetDeviceKind().kind, DEVICE_DX9);
    m_renderer->Settings().enable_postfx = 1;
    EXPECT_EQ(Frame(), 1);
    EXPECT_TRUE(ClearedColour());
    m_renderer->Settings().enable_postfx = 0;
    // Turning post effects off again ends the clearing at once; the request does not carry over to
    // later frames.
    EXPECT_EQ(Frame(), 1);
    EXPECT_FALSE(ClearedColour());
    // With both renderer settings back at 0, the scene's attribute alone has to bring the clear
    // about.
    ASSERT_TRUE(m_scene->GetSettings()->AddBool("Environment\\always clear screen", 1));
    EXPECT_EQ(Frame(), 1);
    EXPECT_TRUE(ClearedColour());
}

TEST_F(FrameTest, AUiOnlyViewClearsColourDrawsNoWorldAndStillCallsBack)
{
    Start();
    scene_support::CBoxNode* node = AddNode(0, 0);
    // One atom gives the box something to draw, so the absence of draw calls below comes from
    // ui_only.
    node->m_atom_count = 1;
    // Uses up the clear that any first frame makes, so the next one can only come from ui_only.
    EXPECT_EQ(Frame(), 1);  // the first frame's clear
    m_view.ui_only = 1;
    // The ordinary frame has already asked the sky and called back, so the checks compare against
    // these starting counts.
    const int sky_before = m_scene->m_sky.m_asked;
    const size_t calls_before = m_callback.m_times.size();
    EXPECT_EQ(Frame(), 1);
    EXPECT_TRUE(ClearedColour());
    EXPECT_EQ(m_scene->m_sky.m_asked, sky_before);
    EXPECT_EQ(m_callback.m_times.size(), calls_before + 1);
    EXPECT_TRUE(m_device->Lines("DrawIndexedPrimitive").empty());

    // A view of the user interface only, without scene, camera or lists.
    CRenderView bare;
    bare.ui_only = 1;
    bare.frame_callback = &m_callback;
    // Frame() would draw m_view, so this view is rendered directly and the journal has to be
    // emptied by hand.
    m_device->ClearJournal();
    EXPECT_EQ(m_renderer->RenderFrame(bare), 1);
    EXPECT_TRUE(ClearedColour());
    // One callback from each of the two ui_only frames, on top of the first frame's.
    EXPECT_EQ(m_callback.m_times.size(), calls_before + 2);
}

TEST_F(FrameTest, SetsTheSunColourAndDirectionIntoTheShadingEffect)
{
    Start();
    CAttributeSet* settings = m_scene->GetSettings();
    ASSERT_NE(settings, nullptr);
    *static_cast<uint32_t*>(settings->GetValueAddress("Environment\\Default sun color")) = 0xFFFFFFFFu;
    *static_cast<float*>(settings->GetValueAddress("Environment\\Sun intensity")) = 4.0f;
    EXPECT_EQ(Frame(), 1);
    CDX9_HLSL_Shader* shading = m_renderer->GetEffect(REFFECT_SHADING);
    float sun[4] = {};
    ASSERT_EQ(shading->GetEffect()->GetFloatArray(shading->GetParamHandle("SunColor", nullptr), sun, 4), D3D_OK);
    // White at intensity 4 gives 1 * 4 / 4 = 1 per channel, with the raw 4 in the last float.
    EXPECT_EQ(sun[0], 1.0f);
    EXPECT_EQ(sun[3], 4.0f);
    float light_dir[4] = {};
    ASSERT_EQ(shading->GetEffect()->GetFloatArray(shading->GetParamHandle("LightDir", nullptr), light_dir, 4),
              D3D_OK);
    const Vec3 expected = m_scene->GetSunDirection();
    EXPECT_FLOAT_EQ(light_dir[0], expected.x);
    EXPECT_FLOAT_EQ(light_dir[1], expected.y);
    // The fourth float is 0, as for a direction and not a point.
    EXPECT_EQ(light_dir[3], 0.0f);
    float camera_plane[4] = {};
    ASSERT_EQ(shading->GetEffect()->GetFloatArray(shading->GetParamHandle("CamPlane", nullptr), camera_plane, 4),
              D3D_OK);
    EXPECT_FLOAT_EQ(camera_plane[2], 1.0f);  // looking along +z from z = -10
    // The plane is z + 10 = 0: it passes through the eye at z = -10, and the origin lies 10 units
    // in front of it.
    EXPECT_FLOAT_EQ(camera_plane[3], 10.0f);
}

TEST_F(FrameTest, ShowsTheLightBufferStretchedTo1027By768)
{
    Start();
    m_renderer->Settings().dbg_show_postfx_rt = 1;
    EXPECT_EQ(Frame(), 1);
    // Holds the largest x among the vertices of the draws that show the screen target. It stays 0
    // if there is no such draw, which fails the final check.
    float widest = 0.0f;
    for (const CRecordingRendDevice::t_draw& draw : m_device->m_draws) {
        // Other textures are of no interest, and draws without vertex bytes are passed over before
        // the division by the vertex count below.
        if (draw.texture0 != m_renderer->GetScreenTarget()->GetTexture() || draw.vertex_bytes.empty())
            continue;
        // The size of one vertex is worked out from the recorded bytes, so the test does not
        // depend on the vertex format, except that x must come first.
        const size_t stride = draw.vertex_bytes.size() / size_t(draw.vertices);
        for (size_t at = 0; at < draw.vertex_bytes.size(); at += stride) {
            float x = 0.0f;
            // Copied out because the bytes are a plain buffer with no promise of float alignment.
            std::memcpy(&x, &draw.vertex_bytes[at], sizeof(x));
            widest = std::max(widest, x);
        }
    }
    // 1027 of the 2-D layer's 1024 units across, on the 640 pixels of the back buffer.
    EXPECT_NEAR(widest, 1027.0f * 640.0f / 1024.0f, 0.5f);
}

// The answer is used one frame late: a frame issues the query, and the next one reads it and picks
// the colour mask. The cases sit on either side of the limit, with 15 pixels turning colour writes
// off and 16 leaving all four channels on.
TEST_F(FrameTest, TheSkyQueryOfOneFrameDecidesTheNextFramesColourWrites)
{
    struct {
        uint32_t pixels;
        const char* colour_writes;
    } const cases[] = {{15, "SetRenderState 41 0"}, {16, "SetRenderState 41 15"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixels);
        // Each case gets a new renderer, so its first frame has no earlier query to read.
        Start();
        // The z-fill's, the filter's and the sun cascades' colour-write masks come first otherwise.
        m_renderer->Settings().enable_zfill = 0;
        m_renderer->Settings().use_occl_query_filter = 0;
        m_renderer->Settings().enable_shadows = 0;
        EXPECT_EQ(Frame(), 1);  // draws the sky visible and issues the query
        EXPECT_EQ(Count("BeginOcclusionQuery"), 1);
        EXPECT_EQ(Count("GetOcclusionQueryResult"), 0);
        // With no answer to go by, the sky counts as visible and writes colour.
        EXPECT_EQ(FirstColourWrites(), "SetRenderState 41 15");
        // Set between the frames, so it is the second frame that reads this count.
        m_frame_device->m_pixels = c.pixels;
        EXPECT_EQ(Frame(), 1);
        EXPECT_EQ(Count("GetOcclusionQueryResult"), 1);
        EXPECT_EQ(FirstColourWrites(), c.colour_writes);
        // Done runs while the device is alive; the reset then lets the next Start() begin afresh
        // and keeps TearDown from calling Done on this renderer again.
        m_renderer->Done(m_device.get());
        m_renderer.reset();
    }
    // Without use_sky_occl the sky writes colour and no query is issued.
    Start();
    m_renderer->Settings().enable_zfill = 0;
    m_renderer->Settings().use_occl_query_filter = 0;
    m_renderer->Settings().enable_shadows = 0;
    m_renderer->Settings().use_sky_occl = 0;
    // A count of 0 would switch colour writes off if it were consulted, so writes that stay on
    // show that no answer is used.
    m_frame_device->m_pixels = 0;
    // Two frames, because the result of a query would show only in the second.
    for (int frame = 0; frame < 2; ++frame) {
        EXPECT_EQ(Frame(), 1);
        EXPECT_EQ(Count("BeginOcclusionQuery"), 0);
        EXPECT_EQ(FirstColourWrites(), "SetRenderState 41 15");
    }
}

TEST_F(FrameTest, TheDynamicLightsPairTheVisibleNodesWithTheViewLights)
{
    Start();
    // As many frame lights as the shadow-buffer renderer has dynamic shadow maps.
    ASSERT_TRUE(m_renderer->GetSBRender());
    EXPECT_EQ(m_renderer->GetDLightCuller()->GetCuller()->GetFrameLightLimit(), m_renderer->GetSBRender()->GetDSMCount());
    CDAABBSubdiv subdivision(nullptr);
    m_scene->m_subdivision = &subdivision;
    scene_support::CBoxNode* node = AddNode(0, 0);
    // The box is given before the node enters the subdivision, and the light at x = 2 lies close
    // to it.
    node->SetBox(Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f));
    subdivision.AddObject(node);
    dlight_test::CTestLight light(m_scene.get(), IMeshLight::LIGHT_OMNI, 10.0f);
    light.SetPosition(Vec3(2, 0, 0), 1);
    m_lights.push_back(&light);
    EXPECT_EQ(Frame(), 1);
    // Index 0 is the frame's first light set, and -1 means the node has none.
    EXPECT_EQ(node->m_light_set, 0);
    EXPECT_EQ(m_renderer->GetNodeList(CHLSL_Renderer::NL_SHADOW_LIGHTS), std::vector<CSceneObject*>{&light});
    // Starting values that differ from the expected 1 and 0, so outputs left unwritten would fail
    // the checks.
    int lights = 0, sh_lights = -1;
    m_renderer->GetDynamicLightCounts(&lights, &sh_lights);
    EXPECT_EQ(lights, 1);
    EXPECT_EQ(sh_lights, 0);
    // A frame that drops the light takes the node's light set away.
    m_lights.clear();
    EXPECT_EQ(Frame(), 1);
    EXPECT_EQ(node->m_light_set, -1);
    EXPECT_TRUE(m_renderer->GetNodeList(CHLSL_Renderer::NL_SHADOW_LIGHTS).empty());
    // The subdivision is a local while the node and the scene live until TearDown, so both links
    // are cut before it is destroyed.
    subdivision.RemoveObject(node);
    m_scene->m_subdivision = nullptr;
}

} // namespace
} // namespace rbackend_test
