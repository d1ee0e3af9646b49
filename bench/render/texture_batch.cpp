// A deferred batch of 100 textures outside editor mode: each a cached
// 256 x 256 DXT1 file with its full mip chain, requested, loaded in one
// LoadDeferred on a headless device and released again (milliseconds per
// texture), beside the image layer's bare decode of the same 100 files read
// from the disk (LoadImageFromMemory), and beside the same files read and
// made into textures by the image layer's D3DX call alone
// (D3DXCreateTextureFromFileInMemoryEx with the batch's arguments: the file's
// format and chain); worst_ms_per_texture is the slowest iteration's. Each of
// these runs one untimed pass on its scene first: the first pass grows the
// heap (thousands of fresh pages, slow to touch on a loaded machine) and, when
// it alone outlasts the minimum time, the library would take that one cold
// pass as the measurement.
// batch_to_decode and batch_to_create are the batch's time as a multiple of
// each peer's, taken from passes of the two run in turn on one scene
// (PairedFrames, bench_device.h): the median over the pairs, so that a load
// that comes and goes on a shared machine falls on both sides alike.
#include "../platform/bench_device.h"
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

    // The batch: the 100 textures requested, loaded in one LoadDeferred and released → false when one did not load.
    bool BatchPass()
    {
        CTextureServer* server = bench.device->GetTextureServer();
        TexHandle handles[kTextures];
        for (int i = 0; i < kTextures; ++i)
            handles[i] = server->LoadTexture(TextureName(i).c_str(), 0);
        server->LoadDeferred(0);
        bool loaded = true;
        for (TexHandle handle : handles) {
            loaded = loaded && server->GetCachedBitmap(handle);
            server->ReleaseTexture(handle);
        }
        return loaded;
    }
    // The bare decode of the 100 files → false when one did not decode.
    bool DecodePass()
    {
        bool decoded = true;
        for (const std::string& path : cached) {
            std::vector<uint8_t> bytes;
            CImage image;
            decoded = ReadWholeFile(path.c_str(), &bytes) &&
                      LoadImageFromMemory(bytes.data(), bytes.size(), 0, &image) && decoded;
            benchmark::DoNotOptimize(image.GetLevelCount());
        }
        return decoded;
    }
    // D3DX creation alone of the 100 files, each texture released at once → false when one was not made.
    bool CreatePass()
    {
        IDirect3DDevice9* device = bench.device->GetD3DDevice();
        bool created = true;
        for (const std::string& path : cached) {
            std::vector<uint8_t> bytes;
            IDirect3DTexture9* texture = nullptr;
            if (!ReadWholeFile(path.c_str(), &bytes) ||
                FAILED(D3DXCreateTextureFromFileInMemoryEx(device, bytes.data(), UINT(bytes.size()), D3DX_DEFAULT,
                                                           D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                                           D3DPOOL_MANAGED, D3DX_FILTER_TRIANGLE, D3DX_FILTER_BOX, 0,
                                                           nullptr, nullptr, &texture)))
                created = false;
            else
                texture->Release();
        }
        return created;
    }
};

// Runs one untimed warm pass, then the iterations, and reports milliseconds per texture.
template <class F>
void PerTexture(benchmark::State& state, F run)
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
    state.counters["ms_per_texture"] = state.iterations() ? elapsed.count() / double(state.iterations() * kTextures) : 0.0;
    state.counters["worst_ms_per_texture"] = worst.count() / kTextures;
    state.SetItemsProcessed(int64_t(state.iterations()) * kTextures);
}

// Times one of the scene's passes alone.
template <bool (t_batch_scene::*Pass)()>
void BM_Pass(benchmark::State& state, const char* failure)
{
    t_batch_scene scene;
    if (!scene.Create()) {
        state.SkipWithError("no OpenGL 3.3 device");
        return;
    }
    PerTexture(state, [&] {
        if (!(scene.*Pass)())
            state.SkipWithError(failure);
    });
}

void BM_DeferredTextureBatch(benchmark::State& state)
{
    BM_Pass<&t_batch_scene::BatchPass>(state, "a cached texture did not load");
}

void BM_BareDecode(benchmark::State& state)
{
    BM_Pass<&t_batch_scene::DecodePass>(state, "a cached file did not decode");
}

void BM_CreateFromFile(benchmark::State& state)
{
    BM_Pass<&t_batch_scene::CreatePass>(state, "a cached file did not make a texture");
}

// The batch against a peer pass, run in turn on one scene: the counter is the batch's time as a multiple of the
// peer's (per_s is the batch's textures per second, peer_per_s the peer's).
template <bool (t_batch_scene::*Peer)()>
void BM_BatchAgainst(benchmark::State& state, const char* counter)
{
    t_batch_scene scene;
    if (!scene.Create()) {
        state.SkipWithError("no OpenGL 3.3 device");
        return;
    }
    bool passed = true;
    const double share = PairedFrames(
        state, kTextures, [&] { passed = scene.BatchPass() && passed; }, [&] { passed = (scene.*Peer)() && passed; });
    if (!passed)
        state.SkipWithError("a cached file did not load");
    else if (share > 0)
        state.counters[counter] = 1.0 / share;
}

void BM_BatchToDecode(benchmark::State& state) { BM_BatchAgainst<&t_batch_scene::DecodePass>(state, "batch_to_decode"); }

void BM_BatchToCreate(benchmark::State& state) { BM_BatchAgainst<&t_batch_scene::CreatePass>(state, "batch_to_create"); }

BENCHMARK(BM_DeferredTextureBatch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CreateFromFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BatchToDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BatchToCreate)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
