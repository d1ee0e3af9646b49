// The particle pass on the engine's Direct3D device, headless: the draw list
// of the particle renderer (its capacity from the configuration script, the
// order of render order, batch key and distance, the distance of a camera
// inside a box), the states and technique around the emitters' drawing, and
// whole frames in which the pass blends the emitters' quads far first over
// the cleared frame.
#include "rbackend/pixel_fixture.h"

#include "core/attribute/attr_set.h"
#include "foundation/fs_fixture.h"
#include "game/camera/camera.h"
#include "geometry/particles/particle_vertex.h"
#include "platform/d3d9/d3d9.h"
#include "geometry/particles/psys_render_ctx.h"
#include "rbackend/psys/psys_renderer.h"
#include "render/particles/particle_stream.h"
#include "render/render_fixture.h"
#include "scene/particle_system.h"
#include "support/scene/test_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace rbackend_test {
namespace {

// One emitter's draw as a fake system saw it, with the states the pass had set.
struct t_emitter_draw {
    std::string system;
    int emitter = 0;
    RSValue src_blend = 0, dst_blend = 0, alpha_blend = 0, z_write = 0, colour_mask = 0;
};

// A particle system of fixed emitters (render order and batch key each) in a fixed world box;
// its emitters note their draws and, given a colour, draw one square of that colour with the
// texture across the view at depth z.
class CFakePSys : public CParticleSystem {
public:
    struct t_emitter {
        int32_t order = 0;
        uint32_t key = 0;
        uint32_t colour = 0;  // 0: draws nothing
        float z = 0.0f;
    };

    CFakePSys(CScene* scene, const char* name, const Vec3& min, const Vec3& max, std::vector<t_emitter> emitters,
              std::vector<t_emitter_draw>* draws)
        : CParticleSystem(scene), m_min(min), m_max(max), m_emitters(std::move(emitters)), m_draws(draws)
    {
        SetName(name);
    }
    int GetLocalBounds(Vec3* min, Vec3* max) override
    {
        *min = m_min;
        *max = m_max;
        return 1;
    }
    int GetEmitterCount() override { return int(m_emitters.size()); }
    uint32_t GetEmitterSortKey(int index, int32_t* order) override
    {
        *order = m_emitters[index].order;
        return m_emitters[index].key;
    }
    int RenderEmitter(int index, PSysRenderCtx* ctx) override
    {
        CRendDevice* device = ctx->device;
        m_draws->push_back({GetName(), index, device->GetRenderState(RENDERSTATE_SRCBLEND),
                            device->GetRenderState(RENDERSTATE_DESTBLEND),
                            device->GetRenderState(RENDERSTATE_ALPHABLENDENABLE),
                            device->GetRenderState(RENDERSTATE_ZWRITEENABLE),
                            device->GetRenderState(RENDERSTATE_COLORWRITEENABLE)});
        const t_emitter& emitter = m_emitters[index];
        if (!emitter.colour || !ctx->batch)
            return 1;
        device->SetTexture(0, m_texture);
        const float z = emitter.z;
        const t_particle_vertex corners[4] = {{-10, -10, z, emitter.colour, 0, 1},
                                              {-10, 10, z, emitter.colour, 0, 0},
                                              {10, 10, z, emitter.colour, 1, 0},
                                              {10, -10, z, emitter.colour, 1, 1}};
        const t_particle_vertex quad[6] = {corners[0], corners[1], corners[2], corners[0], corners[2], corners[3]};
        ctx->batch->BeginBatch();
        PutParticleQuad(ctx->batch, quad);
        ctx->batch->EndBatch();
        return 1;
    }

private:
public:
    IDirect3DBaseTexture9* m_texture = nullptr;

private:
    Vec3 m_min, m_max;
    std::vector<t_emitter> m_emitters;
    std::vector<t_emitter_draw>* m_draws;
};

class PSysPassTest : public RendererPixelTest {
protected:
    void SetUp() override
    {
        RendererPixelTest::SetUp();
        if (HasFatalFailure())
            return;
        m_scene = std::make_unique<scene_support::CTestScene>(m_core.get());
        m_camera.SetLookAt(Vec3(0, 0, 0), Vec3(0, 0, 1), 0.0f, nullptr);
        ASSERT_EQ(m_device->GetD3DDevice()->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_white),
                  D3D_OK);
        D3DLOCKED_RECT rect = {};
        ASSERT_EQ(m_white->LockRect(0, &rect, nullptr, 0), D3D_OK);
        const uint32_t white = 0xFFFFFFFFu;
        std::memcpy(rect.pBits, &white, sizeof white);
        m_white->UnlockRect(0);
    }
    void TearDown() override
    {
        if (m_device)
            m_device->SetTexture(0, nullptr);
        if (m_white)
            m_white->Release();
        m_systems.clear();
        m_list.clear();
        m_scene.reset();
        RendererPixelTest::TearDown();
    }
    // A system of the emitters in the box, in the pass's list.
    void Add(const char* name, const Vec3& min, const Vec3& max, std::vector<CFakePSys::t_emitter> emitters)
    {
        m_systems.push_back(std::make_unique<CFakePSys>(m_scene.get(), name, min, max, std::move(emitters), &m_draws));
        m_systems.back()->m_texture = m_white;
        m_list.push_back(m_systems.back().get());
    }
    // The draws of a pass of the renderer's particle renderer, as "system:emitter".
    std::vector<std::string> Pass(CPSysRenderer* renderer = nullptr)
    {
        m_draws.clear();
        CPSysRenderer* pass = renderer ? renderer : m_renderer->GetPSysRenderer();
        EXPECT_EQ(pass->Render(1.0f, m_list, &m_camera, m_device.get()), 1);
        std::vector<std::string> order;
        for (const t_emitter_draw& draw : m_draws)
            order.push_back(draw.system + ":" + std::to_string(draw.emitter));
        return order;
    }

    std::unique_ptr<scene_support::CTestScene> m_scene;
    CCamera m_camera;
    std::vector<std::unique_ptr<CFakePSys>> m_systems;
    std::vector<CSceneObject*> m_list;
    std::vector<t_emitter_draw> m_draws;
    IDirect3DTexture9* m_white = nullptr;
};

TEST_F(PSysPassTest, TheScriptedCapacityDrawsOnlyTheFirstEmittersInGatheringOrder)
{
    EXPECT_EQ(m_renderer->GetPSysRenderer()->GetCapacity(), CPSysRenderer::kDefaultCapacity)
        << "the shipped script keeps the default";
    fixture::WriteFile(m_dir / "DATA/SCRIPTS/CONFIG/RENDERER/psys_renderer.script",
                       "variables PSysRenderer {\n    int max_visible_psystems = 3;\n}\n");
    CCoreScripts scripts(m_core.get());  // a server that has not compiled the shipped script
    CPSysRenderer renderer(m_core.get(), m_renderer->GetEffect(REFFECT_SHADING));
    EXPECT_EQ(renderer.GetCapacity(), 3);
    Add("a", Vec3(0, 0, 5), Vec3(1, 1, 6), {{0, 1}, {0, 1}});
    Add("b", Vec3(0, 0, 5), Vec3(1, 1, 6), {{0, 1}, {0, 1}});
    const std::vector<std::string> drawn = Pass(&renderer);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "b:1"), 0) << "the fourth emitter gathered is left out";
}

TEST_F(PSysPassTest, EmittersDrawByOrderThenBatchKeyThenFarFirst)
{
    const Vec3 near_min(-1, -1, 2), near_max(1, 1, 3);
    const Vec3 far_min(-1, -1, 50), far_max(1, 1, 51);
    // Keys fold as (k ^ (k >> 16)) & 0xFFFF: 0x00010003 folds to 2, below 0x0005.
    Add("near", near_min, near_max, {{0, 0x0005}, {0, 0x00010003}, {-1, 0x0009}});
    Add("far", far_min, far_max, {{0, 0x0005}, {0, 0x0002}});
    EXPECT_EQ(Pass(), (std::vector<std::string>{"near:2", "far:1", "near:1", "far:0", "near:0"}))
        << "order -1 first whatever its key and distance; equal keys far first";
}

TEST_F(PSysPassTest, ACameraInsideABoxGivesItsEmittersDistanceZero)
{
    Add("around", Vec3(-5, -5, -5), Vec3(5, 5, 5), {{0, 7}});
    Add("beyond", Vec3(-1, -1, 10), Vec3(1, 1, 12), {{0, 7}});
    EXPECT_EQ(Pass(), (std::vector<std::string>{"beyond:0", "around:0"}));
    const EmitterDrawEntry* entries = m_renderer->GetPSysRenderer()->GetEntries();
    EXPECT_EQ(entries[0].distance, 100u) << "10 units to the box's near face";
    EXPECT_EQ(entries[1].distance, 0u);
    EXPECT_EQ(BoxDistanceKey(Vec3(1.0e6f, 0, 0), Vec3(0, 0, 0), Vec3(1, 1, 1)), 0xFFFFFFFFu)
        << "a distance past 32 bits saturates";
}

TEST_F(PSysPassTest, EmittersDrawUnderTheSharedStatesWhichThePassRestores)
{
    Add("a", Vec3(0, 0, 5), Vec3(1, 1, 6), {{0, 1}});
    const RSValue before[5] = {m_device->GetRenderState(RENDERSTATE_SRCBLEND),
                               m_device->GetRenderState(RENDERSTATE_DESTBLEND),
                               m_device->GetRenderState(RENDERSTATE_ALPHABLENDENABLE),
                               m_device->GetRenderState(RENDERSTATE_ZWRITEENABLE),
                               m_device->GetRenderState(RENDERSTATE_COLORWRITEENABLE)};
    Pass();
    ASSERT_EQ(m_draws.size(), 1u);
    EXPECT_EQ(m_draws[0].src_blend, RSValue(BLEND_SRCALPHA));
    EXPECT_EQ(m_draws[0].dst_blend, RSValue(BLEND_INVSRCALPHA));
    EXPECT_EQ(m_draws[0].alpha_blend, 1);
    EXPECT_EQ(m_draws[0].z_write, 0);
    EXPECT_EQ(m_draws[0].colour_mask, 7);
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_SRCBLEND), before[0]);
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_DESTBLEND), before[1]);
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_ALPHABLENDENABLE), before[2]);
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_ZWRITEENABLE), before[3]);
    EXPECT_EQ(m_device->GetRenderState(RENDERSTATE_COLORWRITEENABLE), before[4]);
    m_list.clear();
    EXPECT_EQ(m_renderer->GetPSysRenderer()->Render(1.0f, m_list, &m_camera, m_device.get()), 0)
        << "no systems: nothing drawn";
}

// Whole frames: the level clears to red; an opaque green emitter far away and a half-transparent
// black one near, handed over near first, blend far first into half green; a ui_only view draws
// no particles.
TEST_F(PSysPassTest, TheFrameBlendsTheEmittersFarFirstOverTheClearedFrame)
{
    *static_cast<uint32_t*>(m_scene->GetSettings()->GetValueAddress("Environment\\Clear screen color")) =
        0xFFFF0000u;
    Add("near", Vec3(-10, -10, 5), Vec3(10, 10, 5), {{0, 1, 0x80000000u, 5.0f}});
    Add("far", Vec3(-10, -10, 8), Vec3(10, 10, 8), {{0, 1, 0xFF00FF00u, 8.0f}});
    ASSERT_EQ(m_device->SetPerspective(60.0f, 60.0f, 0.1f, 100.0f), 1);
    auto frame = [&](int ui_only) {
        CRenderView view;
        view.scene = m_scene.get();
        view.camera = &m_camera;
        view.visible_nodes = &m_list;
        view.time = 1.0f;
        view.ui_only = ui_only;
        const std::vector<uint32_t> pixels = DrawFrame(view);
        return pixels[size_t(kSize / 2) * size_t(kSize) + size_t(kSize / 2)] & 0xFFFFFFu;
    };
    const uint32_t centre = frame(0);
    EXPECT_LE((centre >> 16) & 0xFF, 1u) << std::hex << centre;
    EXPECT_NEAR(double((centre >> 8) & 0xFF), 127.0, 2.0) << std::hex << centre;
    EXPECT_EQ(centre & 0xFF, 0u) << std::hex << centre;
    EXPECT_EQ(frame(1), 0xFF0000u) << "a ui_only view draws no particles";
}

}  // namespace
}  // namespace rbackend_test
