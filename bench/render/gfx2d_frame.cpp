// A 2-D frame of the HUD's kind at 1024 x 768 on a headless device: 200
// texts of 20 characters in the default font of the demo data and 200
// rectangles, through the 2-D layer (frames per second), beside the same
// frame drawn straight through the Direct3D layer as a hand-written 2-D
// renderer would (the same picture: opaque rectangles, blended text; the
// other states set once, the glyph quads built from the same charset, one
// draw per text and per rectangle). layer_to_direct is the
// layer's frame rate as a share of the direct one. Each frame ends by
// reading the back buffer back, so that it is finished.
#include "render_bench.h"

#include "foundation/io/istream.h"
#include "foundation/io/text_lexer.h"
#include "platform/d3d9/d3d9.h"
#include "render/gfx2d/gfx2d.h"

#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kItems = 200;
constexpr const char* kText = "Frames per second 60";  // 20 characters
static_assert(sizeof("Frames per second 60") == 21);

// The demo data's font folders in a working folder, converted in editor mode.
struct t_frame_scene {
    t_bench_device bench;
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;

    bool Create()
    {
        const std::filesystem::path demo = std::filesystem::path(CORVANE_DEMO_DIR) / "DATA";
        for (const char* file : {"TEXTURES/font_english.tga", "FONTS/font_english.tab"})
            fixture::WriteFile(bench.folder / (std::string("DATA/") + file), fixture::ReadHostFile(demo / file));
        if (!bench.Start(kWidth, kHeight, 1) || !bench.device->GetGFX2D()->GetDefaultFont())
            return false;
        IDirect3DDevice9* device = bench.device->GetD3DDevice();
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy);
        return back && copy;
    }
    ~t_frame_scene()
    {
        if (copy)
            copy->Release();
        if (back)
            back->Release();
    }
    // Waits for the frame by reading it back.
    void Finish() { bench.device->GetD3DDevice()->GetRenderTargetData(back, copy); }
    // Where item i goes, in virtual units.
    static float ItemX(int i) { return float(i % 4) * 256.0f; }
    static float ItemY(int i) { return float(i / 4) * 15.0f; }
};

// Runs the frames (one untimed first) and reports frames per second → the rate over real time.
template <class F>
double Frames(benchmark::State& state, F frame)
{
    frame();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        frame();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    return seconds.count() > 0 ? double(state.iterations()) / seconds.count() : 0.0;
}

double g_layer_rate = 0.0;

void BM_Layer2DFrame(benchmark::State& state)
{
    t_frame_scene scene;
    if (!scene.Create()) {
        state.SkipWithError("no OpenGL 3.3 device or no demo font");
        return;
    }
    CRendDeviceDX8* device = scene.bench.device.get();
    CGFX2D* layer = device->GetGFX2D();
    g_layer_rate = Frames(state, [&] {
        device->Clear(CLEAR_COLOR, 0, 0, 0, 255, 1.0f, 0);
        device->Begin2D();
        for (int i = 0; i < kItems; ++i) {
            layer->Rect(t_frame_scene::ItemX(i), t_frame_scene::ItemY(i), 240, 14, 0xC0203040);
            layer->Print(0xFFFFFFFF, t_frame_scene::ItemX(i), t_frame_scene::ItemY(i), 12, 14, "%s", kText);
        }
        device->End2D();
        scene.Finish();
    });
}

void BM_Direct2DFrame(benchmark::State& state)
{
    t_frame_scene scene;
    if (!scene.Create()) {
        state.SkipWithError("no OpenGL 3.3 device or no demo font");
        return;
    }
    CRendDeviceDX8* engine = scene.bench.device.get();
    const t_font& font = *engine->GetGFX2D()->GetDefaultFont();
    IDirect3DBaseTexture9* texture = engine->GetCachedBitmap(font.texture);
    IDirect3DDevice9* device = engine->GetD3DDevice();
    const DWORD rect_fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE, text_fvf = rect_fvf | D3DFVF_TEX1;
    std::vector<CGFX2D::t_text_vertex> vertices(80);
    std::vector<uint16_t> indices;
    for (uint16_t q = 0; q < 20; ++q)
        indices.insert(indices.end(), {uint16_t(4 * q), uint16_t(4 * q + 1), uint16_t(4 * q + 3), uint16_t(4 * q + 1),
                                       uint16_t(4 * q + 2), uint16_t(4 * q + 3)});
    const double rate = Frames(state, [&] {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        device->SetTexture(0, texture);
        for (int i = 0; i < kItems; ++i) {
            const float x = t_frame_scene::ItemX(i), y = t_frame_scene::ItemY(i);
            const CGFX2D::t_rect_vertex rect[4] = {{x, y, 0, 1, 0xC0203040}, {x + 240, y, 0, 1, 0xC0203040},
                                                  {x + 240, y + 14, 0, 1, 0xC0203040}, {x, y + 14, 0, 1, 0xC0203040}};
            // Rectangles are opaque, text blends: the same picture as the layer's.
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
            device->SetFVF(rect_fvf);
            device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, rect, sizeof rect[0]);
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
            float pen = x;
            for (int c = 0; c < 20; ++c) {
                const t_glyph& glyph = FontGlyph(font, uint8_t(kText[c]));
                const float right = pen + 12 * glyph.advance;
                vertices[size_t(c) * 4 + 0] = {pen, y, 0, 1, 0xFFFFFFFF, glyph.u0, glyph.v0};
                vertices[size_t(c) * 4 + 1] = {right, y, 0, 1, 0xFFFFFFFF, glyph.u1, glyph.v0};
                vertices[size_t(c) * 4 + 2] = {right, y + 14, 0, 1, 0xFFFFFFFF, glyph.u1, glyph.v1};
                vertices[size_t(c) * 4 + 3] = {pen, y + 14, 0, 1, 0xFFFFFFFF, glyph.u0, glyph.v1};
                pen = right;
            }
            device->SetFVF(text_fvf);
            device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 80, 40, indices.data(), D3DFMT_INDEX16,
                                           vertices.data(), sizeof vertices[0]);
        }
        scene.Finish();
    });
    // Above 1 the layer is the faster.
    if (g_layer_rate > 0 && rate > 0)
        state.counters["layer_to_direct"] = g_layer_rate / rate;
}

BENCHMARK(BM_Layer2DFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Direct2DFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
