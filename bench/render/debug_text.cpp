// Debug text: frames of 24 lines of 48 characters printed with the render
// device's debug font (CDXFont::Print: its states applied and restored
// through two state blocks, the glyphs through one dynamic vertex buffer
// drawn every 50 characters). The peer draws the same glyph quads from user
// memory (DrawPrimitiveUP, one call per line) with the same states set one by
// one and nothing saved or restored: what text costs without the font's
// machinery. Both draw on one device, frame for frame in turn, and wait for
// each frame by reading the back buffer back; the font's rate is reported as
// a share of the peer's (font_to_peer, bench_device.h).
#include "../platform/bench_device.h"

#include "render/framework/dx_font.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr UINT kSize = 512;
constexpr int kLines = 24;

struct t_vertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};

std::vector<std::string> Lines()
{
    std::vector<std::string> lines;
    for (int i = 0; i < kLines; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "Frame %5d: %5.1f fps, %4d draws, %3d state sets", 1000 + i, 59.9, 1500 + i,
                      32 + i);
        lines.emplace_back(line);
    }
    return lines;
}

int Characters(const std::vector<std::string>& lines)
{
    int count = 0;
    for (const std::string& line : lines)
        count += int(line.size());
    return count;
}

// A device with the debug font built and restored, and the back buffer's read-back.
struct t_text_scene {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    CDXFont font{"Arial", 10, DXFONT_BOLD};
    IDirect3DSurface9 *back = nullptr, *copy = nullptr;

    bool Create()
    {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        device = CreateBenchDevice(d3d, kSize);
        if (!device || FAILED(font.Build(device)) || FAILED(font.Restore()))
            return false;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        device->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy);
        return true;
    }
    ~t_text_scene()
    {
        font.Release();
        for (IDirect3DSurface9* surface : {back, copy})
            if (surface)
                surface->Release();
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
    }
    void WaitForFrame() { device->GetRenderTargetData(back, copy); }
};

void BM_DebugFontPrint(benchmark::State& state)
{
    t_text_scene scene;
    if (!scene.Create()) {
        state.SkipWithError("no OpenGL 3.3 device or no system font");
        return;
    }
    IDirect3DDevice9* device = scene.device;
    const CDXFont& font = scene.font;
    const std::vector<std::string> lines = Lines();
    auto font_frame = [&] {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        for (int i = 0; i < kLines; ++i)
            scene.font.Print(4.0f, float(4 + 20 * i), 0xFFFFFF00u, lines[size_t(i)].c_str(), DXTEXT_FILTERED);
        device->EndScene();
        scene.WaitForFrame();
    };
    const float spacing = float(font.GetSpacing());
    std::vector<t_vertex> vertices;
    auto peer_frame = [&] {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        for (int i = 0; i < kLines; ++i) {
            device->SetTexture(0, font.GetTexture());
            device->SetRenderState(D3DRS_ZENABLE, 0);
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
            device->SetRenderState(D3DRS_ALPHAREF, 0x08);
            device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
            device->SetRenderState(D3DRS_LIGHTING, 0);
            device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
            device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
            device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
            device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
            vertices.clear();
            float x = 4.0f - spacing;
            const float y = float(4 + 20 * i);
            for (char c : lines[size_t(i)]) {
                const float* tex = font.GetTexCoords(static_cast<unsigned char>(c));
                const float w = (tex[2] - tex[0]) * float(font.GetTextureWidth());
                const float h = (tex[3] - tex[1]) * float(font.GetTextureHeight());
                if (c != ' ') {
                    const t_vertex a = {x - 0.5f, y + h - 0.5f, 0.9f, 1.0f, 0xFFFFFF00u, tex[0], tex[3]};
                    const t_vertex b = {x - 0.5f, y - 0.5f, 0.9f, 1.0f, 0xFFFFFF00u, tex[0], tex[1]};
                    const t_vertex d = {x + w - 0.5f, y + h - 0.5f, 0.9f, 1.0f, 0xFFFFFF00u, tex[2], tex[3]};
                    const t_vertex e = {x + w - 0.5f, y - 0.5f, 0.9f, 1.0f, 0xFFFFFF00u, tex[2], tex[1]};
                    vertices.insert(vertices.end(), {a, b, d, e, d, b});
                }
                x += w - 2.0f * spacing;
            }
            device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(vertices.size() / 3), vertices.data(), sizeof(t_vertex));
        }
        device->EndScene();
        scene.WaitForFrame();
    };
    state.counters["font_to_peer"] = PairedFrames(state, Characters(lines), font_frame, peer_frame);
}

} // namespace

BENCHMARK(BM_DebugFontPrint)->Unit(benchmark::kMillisecond)->UseRealTime();
