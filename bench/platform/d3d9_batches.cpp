// Draw-call throughput of the Direct3D layer on the GL implementation at
// hand (llvmpipe in CI): 10,000 small batches per iteration, each after a
// change of texture, transform and render or stage states, as a scene of
// many small objects does. Reports draws per second and the hit rate of
// the fixed-function program cache. The argument is how many batches in a
// row share a texture: 1 switches the texture at every draw, 64 stands for
// batches sorted by texture (llvmpipe copies its whole texture binding
// table into the frame at every texture change, which dominates the first).
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/d3d9/d3d9.h"

namespace {

constexpr int kBatches = 10000;

struct t_vertex {
    float x, y, z, nx, ny, nz;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

void BM_SmallBatchesWithStateChanges(benchmark::State& state)
{
    const int texture_run = int(state.range(0));
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = 256;
    pp.BackBufferHeight = 256;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = 1;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    IDirect3DDevice9* device = nullptr;
    if (!d3d || d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                  &device) != D3D_OK) {
        state.SkipWithError("no OpenGL 3.3 device");
        return;
    }
    // Two small textures, one quad in a vertex buffer, a light and a material.
    IDirect3DTexture9* textures[2] = {};
    for (int t = 0; t < 2; ++t) {
        device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &textures[t]);
        D3DLOCKED_RECT locked;
        textures[t]->LockRect(0, &locked, nullptr, 0);
        for (int i = 0; i < 64; ++i)
            static_cast<uint32_t*>(locked.pBits)[i] = t ? 0xFF20C040u : 0x80FF8000u;
        textures[t]->UnlockRect(0);
    }
    const t_vertex quad[4] = {{-0.5f, 0.5f, 0, 0, 0, -1, 0xFFFFFFFF, 0, 0},
                              {0.5f, 0.5f, 0, 0, 0, -1, 0xFFFFFFFF, 1, 0},
                              {-0.5f, -0.5f, 0, 0, 0, -1, 0xFFFFFFFF, 0, 1},
                              {0.5f, -0.5f, 0, 0, 0, -1, 0xFFFFFFFF, 1, 1}};
    IDirect3DVertexBuffer9* buffer = nullptr;
    device->CreateVertexBuffer(sizeof quad, D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_MANAGED, &buffer);
    void* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, quad, sizeof quad);
    buffer->Unlock();
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, 1};
    device->SetLight(0, &light);
    device->LightEnable(0, 1);
    D3DMATERIAL9 material = {{1, 1, 1, 1}, {0.2f, 0.2f, 0.2f, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};
    device->SetMaterial(&material);
    device->SetFVF(kFvf);
    device->SetStreamSource(0, buffer, 0, sizeof(t_vertex));
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    IDirect3DSurface9 *back = nullptr, *copy = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    device->CreateOffscreenPlainSurface(256, 256, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy);

    auto frame = [&] {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        for (int i = 0; i < kBatches; ++i) {
            // Each batch: its own place and size, texture, blending and stage operation.
            D3DMATRIX world = {};
            world.m[0][0] = world.m[1][1] = world.m[2][2] = 0.05f;
            world.m[3][0] = float(i % 40) / 20.0f - 1.0f;
            world.m[3][1] = float(i / 40 % 40) / 20.0f - 1.0f;
            world.m[3][2] = 0.5f;
            world.m[3][3] = 1.0f;
            device->SetTransform(D3DTS_WORLD, &world);
            device->SetTexture(0, textures[(i / texture_run) & 1]);
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, (i >> 1) & 1);
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            device->SetTextureStageState(0, D3DTSS_COLOROP, (i >> 2) & 1 ? D3DTOP_ADD : D3DTOP_MODULATE);
            device->SetRenderState(D3DRS_LIGHTING, (i >> 3) & 1);
            device->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR(i));
            device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        }
        device->EndScene();
        device->GetRenderTargetData(back, copy);  // waits for the frame
    };
    // The first frame compiles the programs (and the GL implementation's state variants); the
    // hit rate counts it, the timing does not.
    const t_d3d_program_cache_stats before = device->ProgramCacheStats();
    frame();
    for (auto _ : state)
        frame();
    const t_d3d_program_cache_stats after = device->ProgramCacheStats();
    const double lookups = double(after.hits - before.hits + after.misses - before.misses);
    state.counters["program_builds"] = double(after.misses - before.misses);
    state.SetItemsProcessed(state.iterations() * kBatches);
    state.counters["draws_per_s"] = benchmark::Counter(double(state.iterations()) * kBatches,
                                                       benchmark::Counter::kIsRate);
    state.counters["cache_hit_rate"] = lookups > 0 ? double(after.hits - before.hits) / lookups : 0.0;

    copy->Release();
    back->Release();
    buffer->Release();
    textures[0]->Release();
    textures[1]->Release();
    device->Release();
    d3d->Release();
}
BENCHMARK(BM_SmallBatchesWithStateChanges)->Arg(1)->Arg(64)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
