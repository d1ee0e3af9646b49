// Creating a two-technique, four-pass effect (eight distinct shaders, a
// dozen parameters with annotations, a texture and a sampler_state): cold,
// with the compile cache emptied before every creation, and from the cache.
// The peer is glslang alone compiling the same eight shaders to SPIR-V with
// the same settings, which is the least any creation compiling through it
// must pay.
#define ENABLE_HLSL 1  // glslang's HLSL options, as the layer builds with

#include <benchmark/benchmark.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <string>

#include "platform/effect/d3dx_effect.h"
#include "platform/effect/fx_glslang.h"

namespace {

// Plain HLSL: what both sides compile.
const char kShaders[] = R"(
float4x4 World;
float4x4 ViewProj;
float4x3 Bones[24];
float3 LightDir;
float4 LightColor;
float4 Ambient;
float4 FogParams;
float Time;
sampler2D DiffuseSampler;
sampler2D NormalSampler;

struct VS_OUT { float4 pos : POSITION; float2 uv : TEXCOORD0; float3 normal : TEXCOORD1; float fog : TEXCOORD2; };

VS_OUT Transform(float4 p, float3 n, float2 uv)
{
    VS_OUT o;
    float4 world = mul(p, World);
    o.pos = mul(world, ViewProj);
    o.uv = uv + Time * 0.01;
    o.normal = normalize(mul(n, (float3x3)World));
    o.fog = saturate((o.pos.z - FogParams.x) * FogParams.y);
    return o;
}
VS_OUT VS_Static(float4 p : POSITION, float3 n : NORMAL, float2 uv : TEXCOORD0) { return Transform(p, n, uv); }
VS_OUT VS_Skinned(float4 p : POSITION, float3 n : NORMAL, float2 uv : TEXCOORD0, float4 w : BLENDWEIGHT,
                  float4 i : BLENDINDICES)
{
    float3 skinned = 0;
    for (int k = 0; k < 4; ++k)
        skinned += mul(p, Bones[int(i[k])]) * w[k];
    return Transform(float4(skinned, 1), n, uv);
}
VS_OUT VS_Wave(float4 p : POSITION, float3 n : NORMAL, float2 uv : TEXCOORD0)
{
    p.y += sin(p.x * 0.1 + Time) * 0.5;
    return Transform(p, n, uv);
}
float4 VS_Depth(float4 p : POSITION) : POSITION { return mul(mul(p, World), ViewProj); }

float4 Lit(float2 uv, float3 normal)
{
    float3 bump = tex2D(NormalSampler, uv).xyz * 2 - 1;
    float diffuse = saturate(dot(normalize(normal + bump), -LightDir));
    return tex2D(DiffuseSampler, uv) * (Ambient + LightColor * diffuse);
}
float4 PS_Lit(VS_OUT i) : COLOR0 { return Lit(i.uv, i.normal); }
float4 PS_LitFog(VS_OUT i) : COLOR0 { return lerp(Lit(i.uv, i.normal), float4(0.5, 0.6, 0.7, 1), i.fog); }
float4 PS_Unlit(VS_OUT i) : COLOR0 { return tex2D(DiffuseSampler, i.uv); }
float4 PS_Depth() : COLOR0 { return 0; }
)";

// Appended to kShaders to form the effect source. The annotations, techniques and passes stay in
// this half because glslang alone is given only kShaders, as plain HLSL. The four passes name each
// of the eight entry points exactly once, so both sides compile the same set; a pass added or
// changed here must be matched in kEntries.
const char kEffectParts[] = R"(
texture DiffuseMap < string name = "rock.dds"; int tmu = 0; >;
float4 Tint < string UIName = "Tint"; float UIMin = 0; float UIMax = 1; > = {1, 1, 1, 1};
technique T_SCENE < int order = 1; >
{
    pass Static { VertexShader = compile vs_3_0 VS_Static(); PixelShader = compile ps_3_0 PS_Lit(); }
    pass Skinned { VertexShader = compile vs_3_0 VS_Skinned(); PixelShader = compile ps_3_0 PS_LitFog();
                   AlphaBlendEnable = TRUE; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha; }
}
technique T_EFFECTS
{
    pass Wave { VertexShader = compile vs_3_0 VS_Wave(); PixelShader = compile ps_3_0 PS_Unlit(); CullMode = None; }
    pass Depth { VertexShader = compile vs_3_0 VS_Depth(); PixelShader = compile ps_3_0 PS_Depth();
                 ColorWriteEnable = 0; ZFunc = LessEqual; }
}
)";

// The order carries meaning: entries 0 to 3 are vertex shaders and 4 to 7 pixel shaders, and the
// peer picks the stage from the index alone.
const char* const kEntries[8] = {"VS_Static", "VS_Skinned", "VS_Wave",  "VS_Depth",
                                 "PS_Lit",    "PS_LitFog",  "PS_Unlit", "PS_Depth"};

// Answers null when d3d is null or the device cannot be created; otherwise the caller owns the
// returned reference. No depth buffer is asked for, since nothing is drawn.
IDirect3DDevice9* HeadlessDevice(IDirect3D9* d3d)
{
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = 1;
    IDirect3DDevice9* device = nullptr;
    if (!d3d || d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                  &device) != D3D_OK)
        return nullptr;
    return device;
}

// Times creation and release of the whole effect on one device. The two benchmarks differ only in
// cold, which decides whether the compile cache is emptied before each timed creation.
void CreateEffects(benchmark::State& state, bool cold)
{
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9* device = HeadlessDevice(d3d);
    if (!device) {
        state.SkipWithError("no OpenGL 3.3 device");
        return;
    }
    const std::string text = std::string(kShaders) + kEffectParts;
    // The release is part of the timed work, and it keeps effects from piling up over the
    // iterations.
    auto create = [&] {
        ID3DXEffect* effect = nullptr;
        if (D3DXCreateEffect(device, text.data(), UINT(text.size()), nullptr, nullptr, D3DXFX_NOT_CLONEABLE, nullptr,
                             &effect, nullptr) != D3D_OK)
            return false;
        effect->Release();
        return true;
    };
    // Starts from an empty cache whatever ran earlier in the process, then creates the effect once
    // untimed, so that the cached variant finds its shaders from the first timed iteration on.
    FxClearCompileCache();
    // No return is needed here: after SkipWithError the timed loop runs no iteration, and control
    // falls through to the releases.
    if (!create())
        state.SkipWithError("the effect does not compile");
    for (auto _ : state) {
        // Inside the timed region, so the cold figure includes the cost of emptying the cache.
        if (cold)
            FxClearCompileCache();
        if (!create()) {
            state.SkipWithError("the effect does not compile");
            break;
        }
    }
    // One item is one whole effect; in the peer it is one pass over all eight shaders, so the two
    // item rates compare directly.
    state.SetItemsProcessed(state.iterations());
    device->Release();
    d3d->Release();
}

void BM_CreateEffectCold(benchmark::State& state)
{
    CreateEffects(state, true);
}
BENCHMARK(BM_CreateEffectCold)->Unit(benchmark::kMillisecond);

void BM_CreateEffectCached(benchmark::State& state)
{
    CreateEffects(state, false);
}
// Reported in microseconds, while the cold run and the peer use milliseconds: convert before
// comparing.
BENCHMARK(BM_CreateEffectCached)->Unit(benchmark::kMicrosecond);

// The peer: the same eight shaders through glslang alone.
void BM_GlslangCompileSameShaders(benchmark::State& state)
{
    // Done once ahead of the loop, so the library's set-up is not timed.
    FxInitGlslang();
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i) {
            // For example, i = 3 is VS_Depth, a vertex shader, and i = 4 is PS_Lit, a fragment
            // shader.
            const EShLanguage stage = i < 4 ? EShLangVertex : EShLangFragment;
            // Declared before the program so that it is destroyed after it: glslang requires a
            // shader to outlive the program it was added to.
            glslang::TShader shader(stage);
            // The full source is parsed again for every entry point, eight times per iteration.
            // setStrings keeps the pointers without copying, so this array must live until parse.
            const char* strings[] = {kShaders};
            shader.setStrings(strings, 1);
            shader.setEntryPoint(kEntries[i]);
            FxSetUpShader(&shader, stage);
            glslang::TProgram program;
            program.addShader(&shader);
            // Linking is attempted only after a successful parse.
            if (!shader.parse(GetDefaultResources(), 100, false, FxGlslangMessages()) ||
                !program.link(FxGlslangMessages())) {
                state.SkipWithError(shader.getInfoLog());
                return;
            }
            std::vector<unsigned> spirv;
            glslang::GlslangToSpv(*program.getIntermediate(stage), spirv);
            // Keeps the compiler from discarding the otherwise unused SPIR-V.
            benchmark::DoNotOptimize(spirv.data());
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GlslangCompileSameShaders)->Unit(benchmark::kMillisecond);

}  // namespace
