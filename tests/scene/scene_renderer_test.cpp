// The scene renderer over a recording device and a recording back end: the
// camera-cut thresholds, the scene-changed event, invalid cameras, the
// frames without a scene or a callback, the device scene and the caller's
// flag, the frame context and the device statistics, the widescreen field of
// view, the stress flash lights' draws, the static occluders' compact mesh
// in the occlusion pass, and its reflected settings.
#include "scene_fixture.h"

#include "support/render/recording_rend_device.h"
#include "support/scene/box_node.h"
#include "support/scene/occluder_node.h"
#include "support/scene/world_node.h"

#include "core/attribute/attr_set.h"
#include "core/events/core_event.h"
#include "foundation/random/mt_random.h"
#include "foundation/rtti/link_lists.h"
#include "mesh/occlusion/visibility_hom_dx.h"
#include "render/core/core_render.h"
#include "render/view_callback.h"
#include "scene/helper/static_occluders_mesh.h"
#include "scene/helper/vis_helper.h"
#include "scene/helper/wrld_subdiv_helper.h"
#include "scene/render_view.h"
#include "scene/renderer/scene_renderer.h"
#include "scene/renderer/world_render_subdiv.h"
#include "scene/renderer/world_visible_set.h"
#include "scene/subdivision/daabb_subdiv.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace scene_test {
namespace {

using scene_support::CBoxNode;

// Records the flash lights spawned; the other effects do nothing.
class CRecordingFX : public IRenderFX {
public:
    struct t_light {
        Vec3 position;
        float radius, intensity;
        uint32_t colour, colour2;
        float duration;
    };
    int SpawnFlashLight(const Vec3& position, float radius, float intensity, uint32_t colour, uint32_t colour2,
                        float duration) override
    {
        // The braces fill t_light by position, so its fields must stay in the order of these
        // arguments; swapping radius and intensity there would still compile.
        m_lights.push_back({position, radius, intensity, colour, colour2, duration});
        return 1;
    }
    int StartCameraShake(float, float, float, float) override { return 1; }
    int ApplyCameraShake(CCamera*) override { return 1; }
    int AddExplosionBlur(CCamera*, const Vec3&) override { return 1; }
    int GatherExplosionBlurs(std::vector<t_blur_request>*) override { return 1; }
    int AddTexturedLine(const Vec3&, const Vec3&, uint32_t, uint32_t, float, float, float, float, CShader*) override
    {
        return 1;
    }
    std::vector<t_light> m_lights;
};

// Records the frames it is handed (a copy of the view and of its camera); shadows on; the render
// effects it is given.
class CRecordingBackend : public CBaseObject, public IRenderBackend {
public:
    int Init(CRenderDeviceIface*) override { return 1; }
    void Done(CRenderDeviceIface*) override {}
    void FlushCaches() override {}
    int BeginFrame(CCamera*, CRendDevice*, float, float) override
    {
        m_calls.push_back("BeginFrame");
        return 1;
    }
    // All three pointers in the view are dereferenced, so a frame must arrive with a camera, a
    // node list and a caster list. Each frame overwrites the one before, while m_calls keeps
    // growing until a test clears it.
    int RenderFrame(const CRenderView& view) override
    {
        m_calls.push_back("RenderFrame");
        // This copies the view's pointers, not what they point to. The camera and the two lists
        // are therefore copied separately below, so tests can read them after Render has returned.
        m_view = view;
        m_camera = *view.camera;
        m_nodes = *view.visible_nodes;
        m_casters = *view.shadow_casters;
        return 1;
    }
    int EndFrame(CRendDevice*) override
    {
        m_calls.push_back("EndFrame");
        return 1;
    }
    // Null unless a test sets m_fx, so the renderer must cope with a back end that has no effects.
    IRenderFX* GetRenderFX() override { return m_fx; }
    COcclQueryVisFilter* GetVisFilter() override { return nullptr; }
    void SetOcclusionStats(int, int, int) override {}
    int AreShadowsEnabled() override { return 1; }
    int SubmitElements(CShader*) override { return 0; }

    std::vector<std::string> m_calls;
    CRenderView m_view;
    CCamera m_camera;
    std::vector<CSceneObject*> m_nodes, m_casters;
    IRenderFX* m_fx = nullptr;
};

// Writes into the device's own journal instead of a list of its own, so the order of callbacks
// relative to BeginScene and EndScene can be checked.
class CRecordingCallback : public CRenderViewCallback {
public:
    explicit CRecordingCallback(CRecordingRendDevice* device) : m_device(device) {}
    void OnBeforeScene(float, CRendDevice*) override { m_device->m_journal.push_back("OnBeforeScene"); }
    void OnAfterScene(float, CRendDevice*) override { m_device->m_journal.push_back("OnAfterScene"); }
    CRecordingRendDevice* m_device;
};

// An occlusion map that accepts occluders and draws nothing.
class CQuietHOM : public CVisibilityHOM_DX {
public:
    CQuietHOM() : CVisibilityHOM_DX(nullptr) {}
    bool BeginOccluders(CCamera*, float, float) override { return true; }
    int Clear() override { return 1; }
    int EndOccluders() override { return 1; }
};

// A scene test core with a real core render object over a recording device and the recording back end.
class CRendererCore : public CSceneTestCore {
public:
    // The render object gets this core while the core is still being constructed. The
    // CSceneTestCore base is complete by then, but m_backend and m_hom are not, because members
    // are built in declaration order.
    explicit CRendererCore(const std::string& root) : CSceneTestCore(root), m_render(this) {}
    CCoreRenderIface* GetCoreRender() override { return &m_render; }
    CRenderDeviceIface* GetRenderDevice() override { return m_render.GetDevice(); }
    CRendererBackendIface* GetRenderer() override { return &m_backend; }
    // Null by default, so only tests that set m_hom run with an occlusion map.
    CBaseObject* GetAuxObject() override { return m_hom; }
    CCoreRender m_render;
    CRecordingBackend m_backend;
    CBaseObject* m_hom = nullptr;
};

// Builds a core, recording device, subdivision and renderer anew for each test, on top of the
// scene from SceneObjectTest. A test sets up the camera and scene, calls Frame, then reads what
// the back end and the device recorded.
class SceneRendererTest : public SceneObjectTest {
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        m_core = std::make_unique<CRendererCore>(m_root.Path());
        m_core->m_render.Init(m_core.get());
        m_device = new CRecordingRendDevice(m_core.get());
        m_device->Init(1024, 768, 0, 0, nullptr, nullptr);
        // From here the core render object owns the device, and m_device is only a borrowed
        // pointer that must not be deleted or used after m_core is reset.
        m_core->m_render.SetRenderDevice(m_device);
        ASSERT_EQ(GetCoreLinkList().Walk(m_core.get()), 0);
        m_sub.reset(dynamic_cast<CDAABBSubdiv*>(m_core->CreateObject("scene_subdiv_daabb")));
        // The scene keeps a plain pointer while m_sub owns the object, so TearDown has to clear
        // this pointer before freeing the subdivision.
        m_scene->m_subdivision = m_sub.get();
        m_renderer = std::make_unique<CSceneRendererImpl>(m_core.get());
        // The camera sits at the origin looking along +z, so boxes at positive z are ahead of it
        // and those at negative z are behind.
        m_camera.SetLookAt(Vec3(0, 0, 0), Vec3(0, 0, 1), 0.0f, nullptr);
        // Drops what device setup recorded, so the journal starts with the test's own calls.
        m_device->ClearJournal();
    }
    // Takes things apart in reverse: the renderer goes while its core still exists, the scene lets
    // go of the subdivision before it is freed, and the base class, which provides the scene,
    // comes last.
    void TearDown() override
    {
        m_renderer.reset();
        m_scene->m_subdivision = nullptr;
        m_sub.reset();
        m_core.reset();
        SceneObjectTest::TearDown();
    }
    // One frame of the camera with the scene (or none) → the request's result.
    int Frame(bool with_scene = true, uint32_t flags = 3, CRenderViewCallback* callback = nullptr)
    {
        t_render_request request;
        // The request carries pointers as integers, which lose their type. The cast to
        // IRenderCamera comes first because a base subobject can have a different address from the
        // whole object, and the reader must cast back to exactly the same type.
        request.a = reinterpret_cast<uintptr_t>(static_cast<IRenderCamera*>(&m_camera));
        request.b = with_scene ? reinterpret_cast<uintptr_t>(static_cast<CBaseObject*>(m_scene.get())) : 0;
        request.flags = flags;
        request.time = 2.5f;
        request.view_callback = callback;
        // Preset to a value that is neither 0 (no cut) nor 1 (cut), so a dropped frame cannot pass
        // for a frame without a cut.
        request.result = -1;
        // Render returns 0 even when the camera is rejected; the outcome of the frame is in
        // request.result.
        EXPECT_EQ(m_renderer->Render(request), 0);
        // The renderer adjusts a copy of the camera, and the request must still name the caller's
        // camera afterwards.
        EXPECT_EQ(request.a, reinterpret_cast<uintptr_t>(static_cast<IRenderCamera*>(&m_camera)));
        return request.result;
    }
    CRecordingBackend& Backend() { return m_core->m_backend; }
    CAttributeSet& CoreSettings() { return *m_core->GetAttributes(); }
    // Gives the address of the live setting, so a test switches widescreen by writing through it.
    // Tests assert that it is not null before writing. The core is rebuilt for each test, so the
    // change does not carry over.
    int32_t* Widescreen()
    {
        return static_cast<int32_t*>(CoreSettings().GetValueAddress("Render core\\widescreen"));
    }

    std::unique_ptr<CRendererCore> m_core;
    CRecordingRendDevice* m_device = nullptr;  // owned by the core render object
    std::unique_ptr<CDAABBSubdiv> m_sub;
    std::unique_ptr<CSceneRendererImpl> m_renderer;
    CCamera m_camera;
};

TEST_F(SceneRendererTest, CameraCutsFollowTheThresholds)
{
    // The pairs sit just either side of a threshold: a move of 29 against 30 is no cut and 31 is
    // one, and likewise 44 and 46 degrees against 45. In the last row both thresholds are 0, which
    // turns the checks off: even a move of 500 with a 90 degree turn is no cut.
    const struct {
        float move, turn_degrees, pos_threshold, rot_threshold;
        int cut;
    } cases[] = {
        {29, 0, 30, 45, 0}, {31, 0, 30, 45, 1}, {0, 44, 30, 45, 0}, {0, 46, 30, 45, 1}, {500, 90, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // A new renderer for each row has no previous camera, so its first frame is a cut and
        // nothing carries over from the row before.
        m_renderer = std::make_unique<CSceneRendererImpl>(m_core.get());
        m_renderer->cam_pos_invalidate_threshold = c.pos_threshold;
        m_renderer->cam_rot_invalidate_threshold = c.rot_threshold;
        m_camera.SetLookAt(Vec3(0, 0, 0), Vec3(0, 0, 1), 0.0f, nullptr);
        EXPECT_EQ(Frame(), 1) << "the first frame is a cut";
        const float a = c.turn_degrees * 3.14159265f / 180.0f;
        // The target moves along with the eye, so a pure move does not turn the camera. For 46
        // degrees, a is about 0.803 and the target lies about (0.719, 0, 0.695) from the eye.
        m_camera.SetLookAt(Vec3(c.move, 0, 0), Vec3(c.move + std::sin(a), 0, std::cos(a)), 0.0f, nullptr);
        EXPECT_EQ(Frame(), c.cut) << c.move << " " << c.turn_degrees;
        // The back end must see the same cut flag that the caller gets in the request's result.
        EXPECT_EQ(Backend().m_view.camera_cut, c.cut);
    }
}

TEST_F(SceneRendererTest, TheSceneChangedEventMakesTheNextFrameACut)
{
    EXPECT_EQ(Frame(), 1);
    EXPECT_EQ(Frame(), 0);
    // Neither the camera nor the scene passed in the request changes between these frames, so the
    // cut that follows can only come from this call.
    m_core->SetScene(nullptr);
    EXPECT_EQ(Frame(), 1);
}

TEST_F(SceneRendererTest, AnInvalidCameraDrawsNothingAndLeavesTheCallersCamera)
{
    // Also on a wide screen, where the copy's field of view changes before the camera is checked.
    m_device->Init(1280, 720, 0, 0, nullptr, nullptr);
    ASSERT_NE(Widescreen(), nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int32_t widescreen : {0, 1}) {
        *Widescreen() = widescreen;
        // One eye position is not a number and two are very far out, on different axes and with
        // different signs.
        for (const Vec3& eye : {Vec3(nan, 0, 0), Vec3(0, 100000.0f, 0), Vec3(0, 0, -100000.0f)}) {
            m_camera.SetLookAt(eye, Vec3(eye.x, eye.y, eye.z + 1.0f), 0.0f, nullptr);
            // Set again in every round so that the checks below can compare exact values; with
            // widescreen on, a renderer that wrote to the caller's camera would change them.
            m_camera.SetFovX(90.0f);
            m_camera.SetFovY(67.5f);
            const Matrix44 before = m_camera.GetViewMatrix();
            EXPECT_EQ(Frame(), -1);
            EXPECT_TRUE(Backend().m_calls.empty());
            EXPECT_TRUE(m_device->Lines("BeginScene").empty());
            // Compares bytes because the NaN eye puts NaN into the matrix, and NaN never equals
            // itself under ==.
            for (int i = 0; i < 16; ++i)
                EXPECT_TRUE(std::memcmp(&before.m[i], &m_camera.GetViewMatrix().m[i], sizeof(float)) == 0);
            EXPECT_EQ(m_camera.GetFovX(), 90.0f) << widescreen;
            EXPECT_EQ(m_camera.GetFovY(), 67.5f) << widescreen;
        }
    }
}

TEST_F(SceneRendererTest, WithoutASceneOnlyTheCallbackRunsInsideADeviceScene)
{
    // With neither a scene nor a callback there is nothing to draw, so the device must not be
    // touched at all.
    Frame(false, 3, nullptr);
    EXPECT_TRUE(m_device->m_journal.empty());
    CRecordingCallback callback(m_device);
    // Flags 3 has bit 0 set, which in a frame with a scene leaves BeginScene to the caller. Here
    // the renderer still opens and closes the device scene itself around the callback.
    Frame(false, 3, &callback);
    const std::vector<std::string> expected = {"BeginScene", "OnBeforeScene", "OnAfterScene", "EndScene 1"};
    std::vector<std::string> seen;
    for (const std::string& line : m_device->m_journal) {
        // The journal may hold other device calls too. rfind with position 0 matches only at the
        // start of the line, so it works as a prefix test.
        if (line == "BeginScene" || line.rfind("On", 0) == 0 || line.rfind("EndScene", 0) == 0)
            seen.push_back(line);
    }
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(Backend().m_calls.empty());
}

TEST_F(SceneRendererTest, TheCallersFlagDecidesWhoBeginsTheDeviceScene)
{
    for (uint32_t flags : {3u, 2u}) {
        m_device->ClearJournal();
        Frame(true, flags);
        // Bit 0 means the caller has already begun the device scene. Flags 3 has it, so no
        // BeginScene or EndScene is expected; flags 2 does not, so one of each is.
        const bool own = !(flags & 1u);
        EXPECT_EQ(m_device->Lines("BeginScene").size(), own ? 1u : 0u) << flags;
        EXPECT_EQ(m_device->Lines("EndScene").size(), own ? 1u : 0u) << flags;
        EXPECT_EQ(Backend().m_calls, (std::vector<std::string>{"BeginFrame", "RenderFrame", "EndFrame"}));
        Backend().m_calls.clear();
    }
}

TEST_F(SceneRendererTest, TheFrameCarriesTheVisibleSetAndTheStatisticsShowIt)
{
    CBoxNode* ahead = Make<CBoxNode>("ahead");
    ahead->SetBox(Vec3(-1, -1, 40), Vec3(1, 1, 42));
    // Only this box casts projected shadows, so it should be in both the visible list and the
    // caster list.
    ahead->SetSysFlags(SCENE_OBJECT_CAST_PROJECTED_SHADOWS);
    ahead->EstablishSceneLinks();
    CBoxNode* behind = Make<CBoxNode>("behind");
    // The mirror image of the first box, wholly behind the camera, so it must be culled from both
    // lists.
    behind->SetBox(Vec3(-1, -1, -42), Vec3(1, 1, -40));
    behind->EstablishSceneLinks();
    // Built after both boxes are placed and linked, so that the subdivision holds them at their
    // final positions.
    m_sub->Build();
    Frame(true, 7);
    const CRenderView& view = Backend().m_view;
    EXPECT_EQ(Backend().m_nodes, std::vector<CSceneObject*>{ahead});
    EXPECT_EQ(Backend().m_casters, std::vector<CSceneObject*>{ahead});
    EXPECT_EQ(view.scene, m_scene.get());
    // The near and far planes come from the render core's settings, not from the caller's camera.
    EXPECT_EQ(Backend().m_camera.GetNear(), *m_core->m_render.GetSettings()->clip_near);
    EXPECT_EQ(Backend().m_camera.GetFar(), *m_core->m_render.GetSettings()->clip_far);
    // The extents are six floats, the minimum corner followed by the maximum, so indices 2 and 5
    // are the z range. The visible box gives 40 to 42; the one behind would have pulled the
    // minimum down to -42.
    EXPECT_EQ(view.shadow_extents[2], 40.0f);
    EXPECT_EQ(view.shadow_extents[5], 42.0f);
    EXPECT_EQ(view.flags, 7u);
    EXPECT_EQ(view.time, 2.5f);
    EXPECT_EQ(view.camera_cut, 1);
    const t_render_stats& stats = *m_device->GetStats();
    EXPECT_EQ(stats[STAT_GEOMETRY], 1);
    EXPECT_EQ(stats[STAT_SUN_SHADOW_CASTERS], 1);
    EXPECT_EQ(stats[STAT_LIGHTS], 0);
    EXPECT_EQ(stats[STAT_LIGHTS_CULLED], 0);
}

TEST_F(SceneRendererTest, WorldGeometryComesFromTheLoadedWorldRenderSubdivision)
{
    ASSERT_EQ(DefineExtensions(""), 1);  // object records carry the data-extension block
    CCoreEvent ready(CE_DEVICE_READY);   // the world visible set makes its index buffer
    m_core->PostEvent(&ready);
    CBoxNode* ahead = Make<CBoxNode>("ahead");
    ahead->SetBox(Vec3(-1, -1, 40), Vec3(1, 1, 42));
    ahead->EstablishSceneLinks();
    const std::unique_ptr<CMeshSysMem> mesh = scene_support::MakeWorldMesh(10, Vec3(-10, -2, 30));
    auto* ground = Make<scene_support::CWorldModel>("ground");
    ground->AddPart(mesh.get(), "part");
    ground->SetBox(Vec3(-10, -2, 30), Vec3(10, -2, 31));
    ground->EstablishSceneLinks();
    m_sub->Build();
    Frame();
    // Without a render subdivision the ground is gathered like any other node, which gives two
    // nodes and no world set.
    EXPECT_EQ(Backend().m_view.world, nullptr) << "no world render subdivision yet";
    EXPECT_EQ(Backend().m_nodes.size(), 2u);

    // The helper as a scene load leaves it: read from its record, then bound.
    auto* built = Make<CWrldSubdivHelper>(CWrldSubdivHelper::kName);
    built->SetSubdivision(std::make_unique<CWorldRenderSubdivImpl>());
    ASSERT_EQ(built->GetSubdivision()->Build(m_scene.get(), 2, Vec3(1, 1, 1)), 1);
    const std::string record = WriteRecord(built);
    // The original goes before its replacement is made under the same name, so only the helper
    // read from the record can supply the subdivision.
    Destroy(built);
    auto* helper = Make<CWrldSubdivHelper>(CWrldSubdivHelper::kName);
    ASSERT_EQ(ReadRecord(helper, record), 1);
    helper->PostSceneLoad();
    ASSERT_NE(helper->GetSubdivision(), nullptr);

    Frame();
    CWorldVisibleSetCtxImpl* world = m_renderer->GetWorldVisibleSet();
    EXPECT_EQ(Backend().m_view.world, world);
    // The ground has now moved from the node list to the world set, as one item holding all 10
    // triangles of its mesh.
    ASSERT_EQ(world->GetDrawItems().size(), 1u);
    EXPECT_EQ(world->GetDrawItems()[0].model, ground);
    EXPECT_EQ(world->GetDrawItems()[0].triangles, 10);
    EXPECT_EQ(Backend().m_nodes, std::vector<CSceneObject*>{ahead}) << "world nodes are not gathered twice";
    // The box ahead starts at z 40 and the ground at z 30, so a minimum below 31 shows that the
    // world's bounds were merged in.
    EXPECT_LT(Backend().m_view.shadow_extents[2], 31.0f) << "the box holds the world's";
}

TEST_F(SceneRendererTest, WidescreenNarrowsTheVerticalFieldOfView)
{
    m_device->Init(1280, 720, 0, 0, nullptr, nullptr);
    m_camera.SetFovX(90.0f);
    m_camera.SetFovY(67.5f);
    Frame();
    EXPECT_EQ(Backend().m_camera.GetFovY(), 67.5f) << "widescreen off";
    ASSERT_NE(Widescreen(), nullptr);
    *Widescreen() = 1;
    Frame();
    const float fx = 90.0f * 1.05f, fy = 67.5f * 1.05f;
    // With numbers: fx is 94.5, fy is 70.875 and the screen is 16:9, so the divisor is about 1.778
    // and the vertical angle drops from 67.5 to about 53.16 degrees. The small term keeps the
    // division defined when fy is 0. The comparison below is exact, so the operations must follow
    // the renderer's order.
    const float expected = fx / ((1280.0f / 720.0f) * (fx / (fy + 0.00001f)) / 1.3333334f);
    EXPECT_EQ(Backend().m_camera.GetFovX(), fx);
    EXPECT_EQ(Backend().m_camera.GetFovY(), expected);
    EXPECT_EQ(m_camera.GetFovY(), 67.5f) << "the caller's camera keeps its own";
}

TEST_F(SceneRendererTest, StressFlashLightsDrawFromTheGlobalGeneratorInTheirOrder)
{
    CRecordingFX fx;
    Backend().m_fx = &fx;
    m_renderer->dbg_stress_flash_lights = 1;
    // Away from the origin, so the test fails if lights are placed around the world's origin
    // instead of the eye.
    const Vec3 eye(10, 20, 30);
    m_camera.SetLookAt(eye, Vec3(10, 20, 31), 0.0f, nullptr);
    // The frame's draws replayed: the count, then per light three offsets, radius, intensity, lifetime.
    CMTRandom replay = g_random;
    // The generator was copied before this call, so the copy yields the same numbers the frame
    // draws. Any other draw from g_random ahead of the lights would put the replay out of step.
    Frame();
    auto unit = [&] { return RandUnit(replay.RandInt()); };
    // The cast drops the fraction: a unit value of 0.5 gives 12.5 and so 12 lights.
    const size_t count = size_t(5.0f + 15.0f * unit());
    ASSERT_EQ(fx.m_lights.size(), count);
    for (const CRecordingFX::t_light& light : fx.m_lights) {
        // Elements of a braced list are evaluated left to right, so the three draws fall to x, y
        // and z in that order. Each offset runs from -100 to 100 for unit values from 0 to 1.
        const float offset[3] = {(2.0f * unit() - 1.0f) * 100.0f, (2.0f * unit() - 1.0f) * 100.0f,
                                 (2.0f * unit() - 1.0f) * 100.0f};
        EXPECT_NEAR(light.position.x, eye.x + offset[0], 1e-3f);
        EXPECT_NEAR(light.position.y, eye.y + offset[1], 1e-3f);
        EXPECT_NEAR(light.position.z, eye.z + offset[2], 1e-3f);
        // Radius, intensity and duration take one draw each, in this order. Reordering these
        // checks, or adding a draw between them, would shift every later value.
        EXPECT_FLOAT_EQ(light.radius, 20.0f + 20.0f * unit());
        EXPECT_FLOAT_EQ(light.intensity, 2.5f + unit());
        EXPECT_FLOAT_EQ(light.duration, 0.1f + 0.05f * unit());
        EXPECT_EQ(light.colour, 0xFFF97D22u);
        EXPECT_EQ(light.colour2, 0xFFF97D22u);
    }
    // fx is a local object, so the back end must not keep pointing to it after the test.
    Backend().m_fx = nullptr;
}

TEST_F(SceneRendererTest, TheVisHelperIsLookedUpOncePerScene)
{
    CQuietHOM hom;
    m_core->m_hom = &hom;
    m_renderer->OcclusionPrePass(&m_camera, m_scene.get());
    m_renderer->OcclusionPrePass(&m_camera, m_scene.get());
    // Two passes over the same scene share one lookup.
    EXPECT_EQ(m_renderer->GetVisHelperLookups(), 1);
    scene_support::CTestScene other(m_core.get());
    m_renderer->OcclusionPrePass(&m_camera, &other);
    EXPECT_EQ(m_renderer->GetVisHelperLookups(), 1) << "looked up again for the other scene";
    m_renderer->PreRender();
    // The map is a local object and the core lives on until TearDown, so its pointer is cleared
    // here.
    m_core->m_hom = nullptr;
}

TEST_F(SceneRendererTest, TheCompactOccluderMeshIsDrawnIntoTheOcclusionMapOncePerFrame)
{
    CQuietHOM hom;
    m_core->m_hom = &hom;
    scene_support::CTestScene scene(m_core.get());
    const auto square = scene_support::MakeOccluderMesh(scene_support::UnitSquareCorners());
    // The wall borrows the square mesh through a plain pointer. Locals are destroyed in reverse
    // order, so the wall goes before both the mesh and the scene it was made for; keep the
    // declarations in this order.
    std::unique_ptr<scene_support::COccluderNode> wall(NewSceneObject<scene_support::COccluderNode>(&scene));
    wall->m_parts = {square.get()};
    wall->SetSysFlags(wall->GetSysFlags() | SCENE_OBJECT_STATIC_OCCLUDER);
    scene.Store(wall.get());
    std::unique_ptr<CVisHelper> helper(NewSceneObject<CVisHelper>(&scene));
    helper->SetName(CVisHelper::kName);
    scene.Store(helper.get());
    // The compact mesh is gathered from the scene, so the wall has to be flagged as a static
    // occluder and stored before this call.
    ASSERT_EQ(helper->RebuildStaticOccluders(), 1);
    ASSERT_NE(helper->GetCompactOccluderMesh(), nullptr);
    m_device->ClearJournal();
    // Forgets draws made during setup, so that the count below covers only the two passes.
    m_device->m_draws.clear();
    m_renderer->OcclusionPrePass(&m_camera, &scene);
    m_renderer->OcclusionPrePass(&m_camera, &scene);
    EXPECT_EQ(m_renderer->GetVisHelperLookups(), 1);
    ASSERT_EQ(m_device->m_draws.size(), 2u) << "one draw of the whole mesh a frame";
    EXPECT_EQ(m_device->m_draws[1].call, "DrawIndexedPrimitive");
    // A square is two triangles, so a single draw covers the whole mesh.
    EXPECT_EQ(m_device->m_draws[1].primitives, 2);
    EXPECT_EQ(m_device->Lines("SetStreamSource 0 buffer").size(), 2u);
    EXPECT_TRUE(hom.HasOccluders());
    m_core->m_hom = nullptr;
}

TEST_F(SceneRendererTest, SettingsAreReflectedMembers)
{
    const CRTTI* rtti = m_renderer->GetRTTI();
    // Pins the number of reflected settings; adding or removing one means changing this count.
    ASSERT_EQ(rtti->GetMemberCount(), 13);
    auto type_of = [&](const std::string& name) {
        for (int i = 0; i < rtti->GetMemberCount(); ++i) {
            if (name == rtti->GetMembers()[i].name)
                return rtti->GetMembers()[i].type;
        }
        // A missing name gives -1, so a renamed or removed setting fails its type check instead of
        // reading past the list.
        return -1;
    };
    EXPECT_EQ(type_of("enable_contrib_culling"), MT_B4);
    EXPECT_EQ(type_of("use_vsd_margin"), MT_B4);
    EXPECT_EQ(type_of("widescreen_fov_scale"), MT_F4);
    EXPECT_EQ(type_of("cam_rot_invalidate_threshold"), MT_F4);
}

}  // namespace
}  // namespace scene_test
