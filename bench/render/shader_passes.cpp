// Shader passes and scripts.
// - BeginPass and EndPass of a two-stage pass (the restore block captured, the
//   apply block applied, the restore block applied) per second on the
//   Direct3D device (headless), beside the same states set one by one through
//   the device: each read, set to the pass's value, and set back. Runs of
//   1,000 of each alternate; pass_cost is the time of a pass over the time
//   of the states one by one (the median over the pairs of runs).
// - Scripts read per second by CShader::Init, the text form beside the
//   binarized form of the same script (no device: reading only).
#include "../platform/bench_device.h"
#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/kernel/kernel.h"
#include "render/dx8/rend_device_dx8.h"
#include "render/shader/shader.h"
#include "support/render/files_core.h"
#include "support/render/shader_binarize.h"

#include <benchmark/benchmark.h>

#include <iterator>
#include <memory>
#include <string>

namespace {

// Two stages; light maps, so that nothing is loaded.
const char* kPassScript = "{ STAGE MTEX BLEND SRCALPHA INVSRCALPHA 2 {\n"
                          "  TOP_MUL 0 { MAP LIGHTMAP TEXADDRESS CLAMP }\n"
                          "  TOP_ADD 1 { MAP LIGHTMAP MINFILTER FILTERLINEAR MAGFILTER FILTERLINEAR }\n"
                          "  DEPTHFUNC CMP_ALWAYS DISABLE_DEPTH_WRITE CULLNONE } }";

// A script of the size and variety of the game's surfaces.
std::string ReadScript()
{
    return "// water surface\n"
           "{ SORTVALUE 20 DONT_CAST_SHADOWS NOCOLLISIONS\n"
           "  IF (version = 2 & (2 > 1 | 0)) { SKIP_VFOG } ELSE { INVISIBLE }\n"
           "  STAGE MTEX BLEND SRCALPHA INVSRCALPHA 3 {\n"
           "    TOP_MUL 0 { MAP \"DATA\\TEXTURES\\WATER\\water_base.dds\" TCMOD TCSHIFT 0.05 0.02\n"
           "                TCMOD TCROTATE SINE 4 10 0 0 0.5 0.5 MINFILTER FILTERLINEAR MIPFILTER FILTERLINEAR }\n"
           "    TOP_USER COLOROP_MODULATE2 ALPHAOP_MODULATE 1 { ANIMMAP 4 \"DATA\\TEXTURES\\WATER\\ripple_0.dds\" 0.1\n"
           "                \"DATA\\TEXTURES\\WATER\\ripple_1.dds\" 0.1 \"DATA\\TEXTURES\\WATER\\ripple_2.dds\" 0.1\n"
           "                \"DATA\\TEXTURES\\WATER\\ripple_3.dds\" 0.1 TCMOD TCSTRETCH SINE 0.1 3 0 1 SINE 0.1 4 0.5 1 }\n"
           "    TOP_ADD 0 { CUBEMAP \"DATA\\TEXTURES\\SKY\\sky_cube.dds\" TCGEN TC_REFLECTION TEXADDRESS CLAMP\n"
           "                COLORARG1 TEXTUREARG_TEXTURE COLORARG2 TEXTUREARG_CURRENT }\n"
           "    ALPHAREF SQUARE 128 1 1 0 0 ALPHATESTING ALPHAFUNC CMP_GREATER DISABLE_DEPTH_WRITE CULLNONE\n"
           "    FOG 10.5 2000 0xFF8090A0 TEXTUREFACTOR 0x80FFFFFF\n"
           "  }\n"
           "  STAGE MTEX BLEND DSTCOLOR ZERO 1 {\n"
           "    TOP_MUL 0 { MAP \"DATA\\TEXTURES\\WATER\\caustics.dds\" TEXMATRIX 0 0.5 0 0 0 0 0.5 0 0 0 0 1 0 }\n"
           "    DEPTHFUNC CMP_EQUAL ENABLE_SPECULARLIGHT 1 1 1 32\n"
           "  }\n"
           "}\n";
}


// The core and the headless device on it.
struct t_device {
    t_device()
    {
        KernelStartup();
        core = std::make_unique<CFilesCore>();
        device = std::make_unique<CRendDeviceDX8>(core.get());
        ready = device->Init(64, 64, 0, DEVICE_INIT_DEPTH, nullptr, nullptr);
    }
    std::unique_ptr<CEngineCore> core;
    std::unique_ptr<CRendDeviceDX8> device;
    int ready = 0;
};

t_device& Device()
{
    static t_device device;
    return device;
}

// Reads the script (binarized when binary is set) into the shader → Init's result.
bool Read(CShader& shader, const std::string& bytes, int binary)
{
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    stream.OpenSource("DATA\\SHADERS\\bench.shader", &source, nullptr, binary);
    return shader.Init(&stream, nullptr, ShaderSymbolSources(), 1);
}

constexpr int kPassesPerRun = 1000;

void BM_ShaderPass(benchmark::State& state)
{
    t_device& d = Device();
    if (!d.ready)
        return state.SkipWithError("no headless Direct3D device (OpenGL 3.3 needed)");
    CShader shader(d.device.get());
    if (!Read(shader, kPassScript, 0) || !shader.GetPass(0)->apply_block)
        return state.SkipWithError("the pass recorded no state blocks");
    auto passes = [&] {
        for (int i = 0; i < kPassesPerRun; ++i) {
            shader.BeginPass(0, d.device.get());
            shader.EndPass(0, d.device.get());
        }
    };
    // The states the pass records, set one by one: read, set, and set back afterwards.
    CRendDevice& device = *d.device;
    struct t_render {
        int id;
        RSValue value;
    };
    const t_render render[] = {{RENDERSTATE_ALPHABLENDENABLE, 1}, {RENDERSTATE_SRCBLEND, BLEND_SRCALPHA},
                               {RENDERSTATE_DESTBLEND, BLEND_INVSRCALPHA}, {RENDERSTATE_ZFUNC, CMP_ALWAYS},
                               {RENDERSTATE_ZWRITEENABLE, 0}, {RENDERSTATE_CULLMODE, CULL_NONE}};
    struct t_sampler {
        int stage, kind;
        RSValue value;
    };
    const t_sampler samplers[] = {{0, SAMPLER_ADDRESS, 2},   {0, SAMPLER_MINFILTER, 0}, {0, SAMPLER_MAGFILTER, 0},
                                  {0, SAMPLER_MIPFILTER, 0}, {0, SAMPLER_ALPHAARG1, 1}, {1, SAMPLER_ADDRESS, 0},
                                  {1, SAMPLER_MIPFILTER, 0}, {1, SAMPLER_ALPHAARG1, 1}};
    const int ops[] = {STAGEOP_MODULATE, STAGEOP_ADD};
    RSValue saved_render[std::size(render)];
    RSValue saved_samplers[std::size(samplers)];
    int saved_ops[2][2];
    auto one_by_one = [&] {
        for (int run = 0; run < kPassesPerRun; ++run) {
            for (size_t i = 0; i < std::size(render); ++i) {
                saved_render[i] = device.GetRenderState(render[i].id);
                device.SetRenderState(render[i].id, render[i].value);
            }
            for (int s = 0; s < 2; ++s) {
                saved_ops[s][0] = device.GetStageColorOp(s);
                saved_ops[s][1] = device.GetStageAlphaOp(s);
                device.SetTextureStageOperation(s, ops[s]);
            }
            for (size_t i = 0; i < std::size(samplers); ++i) {
                saved_samplers[i] = device.GetSamplerState(samplers[i].stage, samplers[i].kind);
                device.SetSamplerState(samplers[i].stage, samplers[i].kind, samplers[i].value);
            }
            for (size_t i = 0; i < std::size(render); ++i)
                device.SetRenderState(render[i].id, saved_render[i]);
            for (int s = 0; s < 2; ++s) {
                device.SetStageColorOp(s, saved_ops[s][0]);
                device.SetStageAlphaOp(s, saved_ops[s][1]);
            }
            for (size_t i = 0; i < std::size(samplers); ++i)
                device.SetSamplerState(samplers[i].stage, samplers[i].kind, saved_samplers[i]);
        }
    };
    const double share = PairedFrames(state, kPassesPerRun, passes, one_by_one);
    state.counters["pass_cost"] = share > 0 ? 1.0 / share : 0.0;
}
BENCHMARK(BM_ShaderPass);

void ReadScripts(benchmark::State& state, int binary)
{
    const std::string bytes = binary ? BinarizeShaderScript(ReadScript()) : ReadScript();
    for (auto _ : state) {
        CShader shader;
        if (!Read(shader, bytes, binary))
            return state.SkipWithError("the script does not read");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
    state.counters["scripts_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
void BM_ReadScriptText(benchmark::State& state) { ReadScripts(state, 0); }
void BM_ReadScriptBinarized(benchmark::State& state) { ReadScripts(state, 1); }
BENCHMARK(BM_ReadScriptText);
BENCHMARK(BM_ReadScriptBinarized);

} // namespace
