// Draw-call throughput of the render device against the Direct3D layer it
// drives: 10,000 small batches per frame, alternating a 4-vertex fan drawn
// from memory and an indexed quad drawn from a vertex buffer, with a
// render-state change before each, through CRendDeviceDX8 (engine states
// mapped, statistics counted, the vertex-size cache) and straight through
// the same device's IDirect3DDevice9 (the peer), frame for frame in turn.
// Both bind the buffers before each indexed draw (DrawIndexedBuffers on the
// device), as a draw from memory unbinds them. Both run under the engine's
// allocator (the kernel is started). The device's rate is reported as a
// share of the layer's (device_to_layer): the median over the pairs of
// frames (bench_device.h), so that a machine under load still gives a
// steady figure.
#include "../platform/bench_device.h"
#include "core/core.h"
#include "foundation/kernel/kernel.h"
#include "platform/d3d9/d3d9.h"
#include "render/dx8/rend_device_dx8.h"
#include "support/render/files_core.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

constexpr int kBatches = 10000;
constexpr int kSize = 256;
constexpr uint32_t kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

struct t_vertex {
    float x, y, z, rhw;
    uint32_t colour;
};
const t_vertex kQuad[4] = {{10, 10, 0.5f, 1, 0xFFFFFFFF},
                           {20, 10, 0.5f, 1, 0xFFFFFFFF},
                           {20, 20, 0.5f, 1, 0xFF808080},
                           {10, 20, 0.5f, 1, 0xFF808080}};
const uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};

// A user folder of its own for the core, removed when the program ends, and the started kernel:
// both peers run under the engine's allocator.
struct t_environment {
    std::string path;
    t_environment()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
        if (!mkdtemp(templ.data()))
            std::abort();
        path = templ;
        setenv("XDG_DATA_HOME", path.c_str(), 1);
        KernelStartup();
    }
    ~t_environment()
    {
        KernelShutdown();
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};


// Waits for the GPU: reads one pixel of the back buffer back.
struct t_frame_end {
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;
    explicit t_frame_end(IDirect3DDevice9* device)
    {
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        device->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy);
    }
    void Wait(IDirect3DDevice9* device) { device->GetRenderTargetData(back, copy); }
    ~t_frame_end()
    {
        if (copy)
            copy->Release();
        if (back)
            back->Release();
    }
};

t_environment& Environment()
{
    static t_environment environment;
    return environment;
}

void BM_DrawBatches(benchmark::State& state)
{
    Environment();
    auto core = std::make_unique<CFilesCore>();
    auto device = std::make_unique<CRendDeviceDX8>(core.get());
    if (!device->Init(kSize, kSize, 0, DEVICE_INIT_DEPTH | DEVICE_INIT_STENCIL8, nullptr, nullptr)) {
        state.SkipWithError("no OpenGL 3.3 device");
        return;
    }
    t_vb_record* vertices = device->CreateVertexBuffer(4, 0x11, BUFFER_WRITEONLY | BUFFER_MANAGED);
    t_ib_record* indices = device->CreateIndexBuffer(6, BUFFER_WRITEONLY | BUFFER_MANAGED);
    std::memcpy(device->LockVertexBufferAll(vertices, 0, 0), kQuad, sizeof kQuad);
    device->UnlockVertexBuffer(vertices);
    std::memcpy(device->LockIndexBufferAll(indices, 0, 0), kIndices, sizeof kIndices);
    device->UnlockIndexBuffer(indices);
    device->SetRenderState(RENDERSTATE_ZENABLE, 0);
    device->EnableLighting(0);
    IDirect3DDevice9* d3d = device->GetD3DDevice();
    t_frame_end end(d3d);
    // The device's scenes come with its life: both frames begin and end theirs on the layer.
    auto device_frame = [&] {
        d3d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        d3d->BeginScene();
        device->SetVertexShader(kFvf);
        for (int i = 0; i < kBatches; ++i) {
            device->SetRenderState(RENDERSTATE_ALPHABLENDENABLE, (i >> 1) & 1);
            if (i & 1)
                device->DrawIndexedBuffers(PRIMITIVE_TRIANGLELIST, vertices, indices, 2);
            else
                device->DrawPrimitiveUP(PRIMITIVE_TRIANGLEFAN, kFvf, kQuad, 4);
        }
        d3d->EndScene();
        end.Wait(d3d);
    };
    auto layer_frame = [&] {
        d3d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        d3d->BeginScene();
        d3d->SetVertexShader(nullptr);
        d3d->SetFVF(kFvf);
        for (int i = 0; i < kBatches; ++i) {
            d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, (i >> 1) & 1);
            if (i & 1) {
                d3d->SetStreamSource(0, vertices->buffer, 0, sizeof(t_vertex));
                d3d->SetIndices(indices->buffer);
                d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
            } else {
                d3d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, kQuad, sizeof(t_vertex));
            }
        }
        d3d->EndScene();
        end.Wait(d3d);
    };
    state.counters["device_to_layer"] = PairedFrames(state, kBatches, device_frame, layer_frame);
    device->ReleaseIndexBuffer(indices);
    device->ReleaseVertexBuffer(vertices);
}

} // namespace

BENCHMARK(BM_DrawBatches)->Unit(benchmark::kMillisecond)->UseRealTime();
