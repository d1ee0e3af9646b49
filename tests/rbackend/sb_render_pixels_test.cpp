// A spot light's depth map on the engine's Direct3D device, headless: a box
// hanging over a floor is drawn into a pooled map the way the spot shadow
// masks draw one (colour writes off, the renderer's depth bias, the depth
// fill, the map as target, RenderSpotLightDSM), then the floor is drawn from
// above by an effect that compares its own light depth with the map through
// the comparison sampler. The floor is dark behind the box and lit beside it.
#include "rbackend/pixel_fixture.h"

#include "foundation/math/look_at.h"
#include "geometry/model/anim_model.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_state.h"
#include "rbackend/shadow/sb_render.h"
#include "rbackend/shadow/sbr_element_cache.h"
#include "rbackend/shadow/smap_surf_pool.h"
#include "render/render_fixture.h"
#include "scene/lighting/light.h"
#include "scene/lighting/light_math.h"
#include "support/scene/test_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace rbackend_test {
namespace {

// The receiver: white where the point's depth along the light is not behind the map's.
constexpr const char* kReceiverEffect = R"(
float4x4 World;
float4x4 ViewProj;
float4x4 LightViewProj;
float4 LightPlane;
Texture2D ShadowMap;
SamplerComparisonState ShadowCompare : register(s1) = sampler_state
{
    MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; AddressV = Clamp;
};
struct VS_OUT { float4 position : POSITION; float4 light : TEXCOORD0; float depth : TEXCOORD1; };
VS_OUT VS(float4 position : POSITION)
{
    VS_OUT o;
    float4 world = mul(position, World);
    o.position = mul(world, ViewProj);
    o.light = mul(world, LightViewProj);
    o.depth = dot(float4(world.xyz, 1), LightPlane);
    return o;
}
float4 PS(VS_OUT i) : COLOR0
{
    float2 uv = i.light.xy / i.light.w * float2(0.5, -0.5) + 0.5;
    float lit = ShadowMap.SampleCmpLevelZero(ShadowCompare, uv, i.depth);
    return float4(lit.xxx, 1);
}
technique Receiver { pass { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); CullMode = None; } }
)";

// The unit cube of every model it is asked for.
class CCubeElements : public ISBElementGenerator {
public:
    int32_t Generate(CSceneObject* node, t_sb_element* out, int32_t capacity, int32_t) override
    {
        if (capacity < 1)
            return 0;
        out[0] = t_sb_element();
        out[0].vb = m_cube.vb;
        out[0].ib = m_cube.ib;
        out[0].decl = t_unit_cube::kFormat;
        out[0].prim_count = 12;
        out[0].max_index = 23;
        std::copy(node->GetWorldTM().m, node->GetWorldTM().m + 12, out[0].world);
        out[0].world[15] = 1.0f;
        out[0].node = node;
        return 1;
    }
    t_unit_cube m_cube;
};

using SBRenderPixelsTest = RendererPixelTest;

TEST_F(SBRenderPixelsTest, ASpotDepthMapDarkensTheFloorBehindTheBoxAndNotBesideIt)
{
    CCubeElements cubes;
    cubes.m_cube = MakeUnitCube(m_device.get());
    CSBRender sb(m_core.get(), m_device.get(), m_renderer->GetEffect(REFFECT_SHADOWS), &cubes);
    ASSERT_TRUE(sb.Init()) << TakeErrors();
    ASSERT_NE(sb.GetSMapPool(), nullptr);

    // The box spans y 1.5 to 2.5 over the floor at y 0; the light 8 above it looks down at the
    // origin, so the box's shadow lies around (0, 0, 0.25).
    scene_support::CTestScene scene;
    CAnimModel box(&scene);
    box.SetSysFlags(SCENE_OBJECT_CAST_PROJECTED_SHADOWS);
    box.SetPosition(Vec3(0, 2, 0), 1);
    CLight light(&scene);
    const Vec3 light_pos(0, 10, -1);
    Vec3 dir(0, -10, 1);
    Vec3Normalize(dir);
    Vec3 x_axis = Vec3Cross(Vec3(0, 1, 0), dir);
    Vec3Normalize(x_axis);
    Matrix44 placement;
    placement.SetIdentity();
    placement.SetColumn(0, x_axis);
    placement.SetColumn(1, Vec3Cross(dir, x_axis));
    placement.SetColumn(2, dir);
    placement.SetTranslation(light_pos);
    light.SetLocalTM(placement, 1);

    CSMapSurfPool* pool = sb.GetSMapPool();
    const int32_t handle = pool->Alloc(512);
    ASSERT_NE(handle, 0);
    const CHLSL_Renderer::t_settings& settings = m_renderer->Settings();
    ASSERT_EQ(m_device->BeginScene(), 1);
    m_device->PushRenderState(RENDERSTATE_COLORWRITEENABLE, 0);
    m_device->PushRenderState(RENDERSTATE_DEPTHBIAS, RSValue(D3DFloatState(settings.dsm_depth_bias)));
    m_device->PushRenderState(RENDERSTATE_SLOPESCALEDEPTHBIAS, RSValue(D3DFloatState(settings.dsm_depth_slope)));
    ASSERT_TRUE(sb.BeginDepthFill());
    ASSERT_TRUE(sb.BeginSMapTarget(pool->GetSurface(512, handle), 512));
    int32_t signature = 0;
    sb.BeginFrame();
    EXPECT_TRUE(sb.RenderSpotLightDSM(nullptr, -1, &light, {&box}, &signature, 3, 1, false, false));
    EXPECT_TRUE(sb.EndSMapTarget());
    sb.EndFill();
    m_device->PopRenderState(RENDERSTATE_SLOPESCALEDEPTHBIAS);
    m_device->PopRenderState(RENDERSTATE_DEPTHBIAS);
    m_device->PopRenderState(RENDERSTATE_COLORWRITEENABLE);
    EXPECT_EQ(sb.Stats().dsm_elements, 1);
    EXPECT_EQ(signature, box.GetTransformStamp());

    fixture::WriteFile(m_dir / "DATA/HLSL10/receiver.fx", kReceiverEffect);
    CDX9_HLSL_Shader receiver;
    receiver.SetDevice(m_device.get());
    ASSERT_TRUE(receiver.LoadFXFile("DATA\\HLSL10\\receiver.fx")) << TakeErrors();
    Matrix44 view, projection;
    BuildLookAtMatrix(Vec3(0, 10, -6), Vec3(0, 0, 0), Vec3(0, 1, 0), 0.0f, view);
    BuildPerspective(&projection, 60.0f, 60.0f, 0.5f, 100.0f);
    const Matrix44 view_proj = projection.Multiply(view);
    Matrix44 identity;
    identity.SetIdentity();
    const float light_plane[4] = {dir.x / 499.0f, dir.y / 499.0f, dir.z / 499.0f, -Vec3Dot(dir, light_pos) / 499.0f};
    receiver.SetMatrix(receiver.GetParamHandle("World", nullptr), identity);
    receiver.SetMatrix(receiver.GetParamHandle("ViewProj", nullptr), view_proj);
    receiver.SetMatrix(receiver.GetParamHandle("LightViewProj", nullptr),
                       light.GetSpotViewProj(CSBRender::kSpotNear, CSBRender::kSpotFar));
    receiver.SetValue(receiver.GetParamHandle("LightPlane", nullptr), light_plane, sizeof(light_plane));
    m_device->Clear(CLEAR_COLOR | CLEAR_DEPTH, 255, 0, 0, 255, 1.0f, 0);
    m_device->SetTexture(1, pool->GetTexture(512, handle));
    const float floor[6][3] = {{-6, 0, -6}, {-6, 0, 6}, {6, 0, 6}, {-6, 0, -6}, {6, 0, 6}, {6, 0, -6}};
    int passes = 0;
    ASSERT_EQ(receiver.BeginTechnique(receiver.FindTechnique("Receiver"), &passes), 1);
    ASSERT_EQ(receiver.BeginEffectPass(0), 1);
    m_device->SetFVF(D3DFVF_XYZ);
    EXPECT_EQ(m_device->DrawPrimitiveUP(PRIMITIVE_TRIANGLELIST, D3DFVF_XYZ, floor, 6), 1);
    receiver.EndEffectPass();
    receiver.End();
    m_device->SetTexture(1, nullptr);
    m_device->EndScene(0);

    int width = 0;
    const std::vector<uint32_t> pixels = render_test::ReadBackBuffer(m_device->GetD3DDevice(), &width);
    ASSERT_EQ(width, 64);
    auto grey = [&](const Vec3& p) {
        int x = 0, y = 0;
        ScreenPixel(view_proj, p, 64, &x, &y);
        EXPECT_TRUE(x >= 0 && x < 64 && y >= 0 && y < 64) << x << ", " << y;
        return int((pixels[size_t(std::clamp(y, 0, 63) * 64 + std::clamp(x, 0, 63))] >> 8) & 0xFF);
    };
    EXPECT_LT(grey(Vec3(0, 0, 0.25f)), 32) << "behind the box";
    EXPECT_GT(grey(Vec3(2.5f, 0, 0.25f)), 224) << "beside the box";
    EXPECT_GT(grey(Vec3(-2.5f, 0, 0.25f)), 224) << "beside the box";
    EXPECT_GT(grey(Vec3(0, 0, 2.5f)), 224) << "beyond the shadow";

    EXPECT_TRUE(pool->Free(512, handle));
    sb.ReleaseSurfaces();
    ReleaseUnitCube(m_device.get(), cubes.m_cube);
}

} // namespace
} // namespace rbackend_test
