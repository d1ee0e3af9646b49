// Drawing through an effect pass against hand-written GLSL on the same
// layer: 2,000 objects in one pass, each a SetMatrix of its world matrix,
// CommitChanges and a draw; the peer sets the same registers itself with
// SetVertexShaderConstantF between its draws, with shaders that compute the
// same, on the same device, frame for frame in turn. Reports draws per
// second and the effect's rate as a share of the peer's (effect_to_glsl,
// bench_device.h).
#include <cstring>

#include "bench_device.h"
#include "platform/effect/d3dx_effect.h"

namespace {

constexpr int kObjects = 2000;
constexpr UINT kSize = 256;

const float kQuad[4][3] = {{-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}};

const char kEffect[] = R"(
float4x4 World;
shared float4x4 ViewProj = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float4 Color = {1, 0.5, 0.25, 1};
float4 VS(float3 p : POSITION) : POSITION { return mul(mul(float4(p, 1), World), ViewProj); }
float4 PS() : COLOR0 { return Color; }
technique T { pass { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); CullMode = None; } }
)";

// The same in the layer's convention: World in c0-c3 and ViewProj in c4-c7,
// one register per column as the effect places them; the colour in c0.
const char kVertexShader[] =
    "uniform vec4 vs_c[8];\n"
    "in vec4 in_POSITION0;\n"
    "void main() {\n"
    "  vec4 world = vec4(in_POSITION0.xyz, 1.0) * mat4(vs_c[0], vs_c[1], vs_c[2], vs_c[3]);\n"
    "  gl_Position = d3d_clip_to_gl(world * mat4(vs_c[4], vs_c[5], vs_c[6], vs_c[7]));\n"
    "}\n";
const char kPixelShader[] =
    "uniform vec4 ps_c[1];\n"
    "out vec4 o_color;\n"
    "void main() { o_color = ps_c[0]; }\n";

// The world matrix of object i: a small square at its place, depth 0.5.
D3DXMATRIX World(int i)
{
    D3DXMATRIX world = {};
    world.m[0][0] = world.m[1][1] = world.m[2][2] = 0.05f;
    world.m[3][0] = float(i % 50) / 25.0f - 1.0f;
    world.m[3][1] = float(i / 50 % 40) / 20.0f - 1.0f;
    world.m[3][2] = 0.5f;
    world.m[3][3] = 1.0f;
    return world;
}

// A headless device with the quad in a vertex buffer and a frame read back
// at its end (which waits for the GL implementation).
struct t_scene {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexBuffer9* buffer = nullptr;
    IDirect3DSurface9 *back = nullptr, *copy = nullptr;

    bool Create()
    {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!(device = CreateBenchDevice(d3d, kSize)))
            return false;
        device->CreateVertexBuffer(sizeof kQuad, D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_MANAGED, &buffer);
        void* data = nullptr;
        buffer->Lock(0, 0, &data, 0);
        std::memcpy(data, kQuad, sizeof kQuad);
        buffer->Unlock();
        device->SetFVF(D3DFVF_XYZ);
        device->SetStreamSource(0, buffer, 0, sizeof kQuad[0]);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        device->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy);
        return back && copy;
    }

    template <class Draws>
    void Frame(Draws draws)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        draws();
        device->EndScene();
        device->GetRenderTargetData(back, copy);
    }

    ~t_scene()
    {
        for (CD3DUnknown* object : {static_cast<CD3DUnknown*>(copy), static_cast<CD3DUnknown*>(back),
                                    static_cast<CD3DUnknown*>(buffer), static_cast<CD3DUnknown*>(device)})
            if (object)
                object->Release();
        if (d3d)
            d3d->Release();
    }
};

void BM_EffectPass(benchmark::State& state)
{
    t_scene scene;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    ID3DXEffect* effect = nullptr;
    if (!scene.Create() || scene.device->CreateVertexShader(kVertexShader, &vs) != D3D_OK ||
        scene.device->CreatePixelShader(kPixelShader, &ps) != D3D_OK ||
        D3DXCreateEffect(scene.device, kEffect, sizeof kEffect - 1, nullptr, nullptr, 0, nullptr, &effect, nullptr) !=
            D3D_OK) {
        state.SkipWithError("no OpenGL 3.3 device or the shaders do not compile");
        return;
    }
    IDirect3DDevice9* device = scene.device;
    const FxHandle world = effect->GetParameterByName(nullptr, "World");
    auto effect_frame = [&] {
        scene.Frame([&] {
            UINT passes = 0;
            effect->Begin(&passes, 0);
            effect->BeginPass(0);
            for (int i = 0; i < kObjects; ++i) {
                const D3DXMATRIX matrix = World(i);
                effect->SetMatrix(world, &matrix);
                effect->CommitChanges();
                device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
            }
            effect->EndPass();
            effect->End();
        });
    };
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float color[4] = {1, 0.5f, 0.25f, 1};
    auto glsl_frame = [&] {
        scene.Frame([&] {
            device->SetVertexShader(vs);
            device->SetPixelShader(ps);
            device->SetVertexShaderConstantF(4, identity, 4);
            device->SetPixelShaderConstantF(0, color, 1);
            for (int i = 0; i < kObjects; ++i) {
                // Column registers: the transpose of the row-major matrix.
                const D3DXMATRIX matrix = World(i);
                float columns[4][4];
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c)
                        columns[c][r] = matrix.m[r][c];
                device->SetVertexShaderConstantF(0, columns[0], 4);
                device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
            }
            device->SetVertexShader(nullptr);
            device->SetPixelShader(nullptr);
        });
    };
    state.counters["effect_to_glsl"] = PairedFrames(state, kObjects, effect_frame, glsl_frame);
    effect->Release();
    vs->Release();
    ps->Release();
}

BENCHMARK(BM_EffectPass)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
