// A deferred batch of 100 textures outside editor mode: each a cached
// 256 x 256 DXT1 file with its full mip chain, requested, loaded in one
// LoadDeferred on a headless device and released again (milliseconds per
// texture), beside the image layer's bare decode of the same 100 files read
// from the disk (LoadImageFromMemory), and beside the same files read and
// made into textures by the image layer's D3DX call alone
// (D3DXCreateTextureFromFileInMemoryEx with the batch's arguments: the file's
// format and chain). batch_to_decode and batch_to_create are the batch's time
// per texture as a multiple of each; worst_ms_per_texture is the slowest
// iteration's. Each benchmark runs one untimed pass on its scene first: the
// first pass grows the heap (thousands of fresh pages, slow to touch on a
// loaded machine) and, when it alone outlasts the minimum time, the library
// would take that one cold pass as the measurement.
#include "render_bench.h"

#include "platform/image/d3dx_texture.h"
#include "platform/image/image_file.h"
#include "platform/image/pixel_convert.h"
#include "render/texture/tex_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kTextures = 100;

std::string TextureName(int i)
{
    char name[64];
    std::snprintf(name, sizeof(name), "DATA\\TEXTURES\\bench_%03d.tga", i);
    return name;
}

// The cache folder with the 100 converted files, and a device on it.
struct t_batch_scene {
    t_bench_device bench;
    std::vector<std::string> cached;  // host paths

    bool Create()
    {
        for (int i = 0; i < kTextures; ++i) {
            CImage argb, dxt;
            argb.Create(256, 256, D3DFMT_A8R8G8B8, 0);
            for (uint32_t level = 0; level < argb.GetLevelCount(); ++level) {
                auto* texels = reinterpret_cast<uint32_t*>(argb.Level(0, level).data.data());
                for (size_t t = 0; t < argb.Level(0, level).data.size() / 4; ++t)
                    texels[t] = 0xFF000000u | uint32_t(i * 2654435761u + t * 40503u);
            }
            std::vector<uint8_t> bytes;
            if (!ConvertImage(argb, D3DFMT_DXT1, false, &dxt) || !SaveImageToMemory(dxt, EImageFileType::DDS, &bytes))
                return false;
            std::string path = TextureCachePath("TEXCACHE", TextureName(i).c_str(), 0);
            for (char& c : path)
                c = c == '\\' ? '/' : c;
            fixture::WriteFile(bench.folder / path, std::string(bytes.begin(), bytes.end()));
            cached.push_back(bench.folder / path);
        }
        return bench.Start(64, 64, 0);
    }
};

double g_batch_ms = 0.0;

// Runs one untimed warm pass, then the iterations, and reports milliseconds per texture → that figure.
template <class F>
double PerTexture(benchmark::State& state, F run)
{
    run();
    using t_clock = std::chrono::steady_clock;
    std::chrono::duration<double, std::milli> worst{0};
    const auto start = t_clock::now();
    for (auto _ : state) {
        const auto begin = t_clock::now();
        run();
        worst = std::max<std::chrono::duration<double, std::milli>>(worst, t_clock::now() - begin);
    }
    const std::chrono::duration<double, std::milli> elapsed = t_clock::now() - start;
    const double ms = state.iterations() ? elapsed.count() / double(state.iterations() * kTextures) : 0.0;
    state.counters["ms_per_texture"] = ms;
    state.counters["worst_ms_per_texture"] = worst.count() / kTextures;
    state.SetItemsProcessed(int64_t(state.iterations()) * kTextures);
    return ms;
}

void BM_DeferredTextureBatch(benchmark::State& state)
{
    t_batch_scene scene;
    if (!scene.Create()) {
        state.SkipWithError("no OpenGL 3.3 device");
        return;
    }
    CTextureServer* server = scene.bench.device->GetTextureServer();
    std::vector<TexHandle> handles(kTextures);
    g_batch_ms = PerTexture(state, [&] {
        for (int i = 0; i < kTextures; ++i)
            handles[size_t(i)] = server->LoadTexture(TextureName(i).c_str(), 0);
        server->LoadDeferred(0);
        for (TexHandle handle : handles) {
            if (!server->GetCachedBitmap(handle))
                state.SkipWithError("a cached texture did not load");
            server->ReleaseTexture(handle);
        }
    });
}

void BM_BareDecode(benchmark::State& state)
{
    t_batch_scene scene;
    if (!scene.Create()) {
        state.SkipWithError("no OpenGL 3.3 device");
        return;
    }
    const double ms = PerTexture(state, [&] {
        for (const std::string& path : scene.cached) {
            std::vector<uint8_t> bytes;
            CImage image;
            if (!ReadWholeFile(path.c_str(), &bytes) || !LoadImageFromMemory(bytes.data(), bytes.size(), 0, &image))
                state.SkipWithError("a cached file did not decode");
            benchmark::DoNotOptimize(image.GetLevelCount());
        }
    });
    if (g_batch_ms > 0 && ms > 0)
        state.counters["batch_to_decode"] = g_batch_ms / ms;
}

void BM_CreateFromFile(benchmark::State& state)
{
    t_batch_scene scene;
    if (!scene.Create()) {
        state.SkipWithError("no OpenGL 3.3 device");
        return;
    }
    IDirect3DDevice9* device = scene.bench.device->GetD3DDevice();
    const double ms = PerTexture(state, [&] {
        for (const std::string& path : scene.cached) {
            std::vector<uint8_t> bytes;
            IDirect3DTexture9* texture = nullptr;
            if (!ReadWholeFile(path.c_str(), &bytes) ||
                FAILED(D3DXCreateTextureFromFileInMemoryEx(device, bytes.data(), UINT(bytes.size()), D3DX_DEFAULT,
                                                           D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                                           D3DPOOL_MANAGED, D3DX_FILTER_TRIANGLE, D3DX_FILTER_BOX, 0,
                                                           nullptr, nullptr, &texture)))
                state.SkipWithError("a cached file did not make a texture");
            else
                texture->Release();
        }
    });
    if (g_batch_ms > 0 && ms > 0)
        state.counters["batch_to_create"] = g_batch_ms / ms;
}

BENCHMARK(BM_DeferredTextureBatch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CreateFromFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
