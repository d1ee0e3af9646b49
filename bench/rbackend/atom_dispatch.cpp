// The renderer's atom dispatch: RenderVisibleNodes over 4,000 atoms of 40
// materials (100 nodes of 40 atoms, the materials cycling, every fourth one
// two-sided and every fifth one alpha-tested) with the shipped effects. On
// the recording device (its Direct3D part the headless layer, which only
// compiles the effects) the figures are the dispatch's own cost: atoms and
// device state changes per millisecond. On the layer through the engine's
// Direct3D device the same atoms are drawn for real, one quad each, and a
// frame waits for the GPU by reading a pixel back: frame milliseconds. Beside
// it, raw GL draws the same frame (gl_frame_peer.h), frame for frame in turn
// with the layer: the layer's processor time over raw GL's. All run under
// the engine's allocator with the effects copied into a temporary working
// folder.
#include "../platform/bench_device.h"
#include "gl_frame_peer.h"
#include "renderer_bench.h"
#include "core/server/core_factory.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/kernel/kernel.h"
#include "rbackend/hlsl/hlsl_shader.h"
#include "rbackend/renderer/hlsl_renderer.h"
#include "render/dx8/rend_device_dx8.h"
#include "render/shader/shader_cache.h"
#include "script/server/script_server.h"
#include "support/render/files_core.h"
#include "support/render/recording_rend_device.h"
#include "support/scene/box_node.h"
#include "support/scene/test_scene.h"

#include <EGL/egl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMaterials = 40;
constexpr int kNodes = 100;
constexpr int kAtomsPerNode = 40;
constexpr int kAtoms = kNodes * kAtomsPerNode;
constexpr int kSize = 256;
constexpr uint32_t kFormat = 0x40A;  // position, normal, one texture coordinate set
const float kQuad[4][8] = {{-0.1f, -0.1f, 0.5f, 0, 0, -1, 0, 0},
                           {0.1f, -0.1f, 0.5f, 0, 0, -1, 1, 0},
                           {0.1f, 0.1f, 0.5f, 0, 0, -1, 1, 1},
                           {-0.1f, 0.1f, 0.5f, 0, 0, -1, 0, 1}};
const uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};

// The recording device with the layer behind it for the effects, and a shader cache.
class CBenchRecordingDevice : public CRecordingRendDevice {
public:
    explicit CBenchRecordingDevice(CEngineCore* core) : CRecordingRendDevice(core)
    {
        m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
        m_d3d_device = CreateBenchDevice(m_d3d, 64);
        m_cache = std::make_unique<CShaderCache>(this);
    }
    ~CBenchRecordingDevice() override
    {
        m_cache.reset();
        Shutdown();
        if (m_d3d_device)
            m_d3d_device->Release();
        m_d3d->Release();
    }
    IDirect3DDevice9* GetD3DDevice() override { return m_d3d_device; }
    CShaderCache* GetShaderCache() override { return m_cache.get(); }
    // Journal lines are not kept: a frame writes thousands.
    void ClearRecords()
    {
        m_journal.clear();
        m_draws.clear();
    }

private:
    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_d3d_device = nullptr;
    std::unique_ptr<CShaderCache> m_cache;
};

// A box node writing kAtomsPerNode atoms over the materials.
class CBenchNode : public scene_support::CBoxNode {
public:
    using CBoxNode::CBoxNode;
    int GetRenderAtoms(CRenderAtomRequest* request) override
    {
        request->count = 0;
        if (kAtomsPerNode > request->capacity)
            return 0;
        const int32_t serial = ++request->serial;
        for (int i = 0; i < kAtomsPerNode; ++i) {
            CRenderAtom& atom = request->out[i];
            atom = m_atoms[i];
            atom.serial = serial;
        }
        request->count = kAtomsPerNode;
        return 1;
    }
    CRenderAtom m_atoms[kAtomsPerNode];
};

// The core, the renderer on the device, the materials and the nodes.
struct t_world {
    std::unique_ptr<CBenchCore> core;
    std::unique_ptr<CBenchScripts> scripts;
    std::unique_ptr<CRendDevice> device;  // goes after everything drawn on it
    std::unique_ptr<scene_support::CTestScene> scene;
    std::vector<std::unique_ptr<CShader>> materials;
    std::vector<std::unique_ptr<CBenchNode>> nodes;
    std::vector<CSceneObject*> visible;
    std::unique_ptr<CHLSL_Renderer> renderer;
    CRenderView view;

    t_world()
    {
        core = std::make_unique<CBenchCore>(Environment().path);
        scripts = std::make_unique<CBenchScripts>(core.get());
        RegisterCoreFactory(core.get(), "dx_hlsl_shader", [] { return new CDX9_HLSL_Shader; });
        scene = std::make_unique<scene_support::CTestScene>(core.get());
    }
    // Starts the renderer and makes materials and nodes drawing from the buffers → whether it ran.
    bool Start(CRendDevice* device, t_vb_record* vb, t_ib_record* ib)
    {
        core->m_device = device;
        renderer = std::make_unique<CHLSL_Renderer>(core.get());
        if (!renderer->Init(device))
            return false;
        for (int i = 0; i < kMaterials; ++i) {
            std::string text = "{ STAGE MTEX BLEND ONE ZERO 1 { TOP_MUL 0 { }";
            text += i % 4 == 1 ? " CULLNONE" : "";
            text += i % 5 == 2 ? " ALPHATESTING" : "";
            text += " } }";
            auto shader = std::make_unique<CShader>(device);
            CSourceMem source;
            source.SetData(text.data(), text.size());
            CIStream stream;
            stream.OpenSource("DATA\\SHADERS\\bench.shader", &source, nullptr, 0);
            CShader* custom = nullptr;
            if (!shader->Init(&stream, &custom, {}, 1))
                return false;
            delete custom;
            materials.push_back(std::move(shader));
        }
        for (int n = 0; n < kNodes; ++n) {
            nodes.push_back(std::make_unique<CBenchNode>(scene.get()));
            CBenchNode* node = nodes.back().get();
            for (int i = 0; i < kAtomsPerNode; ++i) {
                CRenderAtom& atom = node->m_atoms[i];
                atom.node = node;
                atom.shader = materials[size_t((n + i) % kMaterials)].get();
                atom.vb = vb;
                atom.ib = ib;
                atom.vertex_format = kFormat;
                atom.prim_count = 2;
                atom.num_vertices = 4;
                atom.world[0] = atom.world[5] = atom.world[10] = 1.0f;
            }
            visible.push_back(node);
        }
        view.scene = scene.get();
        view.visible_nodes = &visible;
        return true;
    }
    ~t_world()
    {
        visible.clear();
        nodes.clear();
        materials.clear();
        renderer.reset();
        scene.reset();
    }
};

int StateChanges(const t_render_stats& stats)
{
    return stats[STAT_STATE_SETS] + stats[STAT_TEXTURE_SETS] + stats[STAT_VERTEX_SHADER_SETS] +
           stats[STAT_VERTEX_BUFFER_SETS] + stats[STAT_INDEX_BUFFER_SETS] + stats[STAT_EFFECT_PARAMS] +
           stats[STAT_TECHNIQUE_SETS];
}

// The GL context a device made current as it was created, made current
// again before that device's frames and its release when several devices
// take turns on the thread.
struct t_device_context {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    void Take()
    {
        display = eglGetCurrentDisplay();
        context = eglGetCurrentContext();
    }
    void MakeCurrent() const
    {
        if (context != EGL_NO_CONTEXT)
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
    }
};

// What each side of a frame holds: the world on its device, the device's
// GL context and the buffers of the quad the atoms draw. At its end the
// renderer goes, then the buffers, in the device's context.
struct t_frame_side {
    t_device_context gl;  // goes after the world, made current for its release
    t_world world;
    CRendDevice* rend = nullptr;  // the world's device
    t_vb_record* vb = nullptr;
    t_ib_record* ib = nullptr;
    bool started = false;

    // The world takes the device → the device.
    template <class T>
    T* Adopt(T* device)
    {
        world.device.reset(device);
        rend = device;
        return device;
    }
    // Starts the renderer over the buffers → null, or the reason it did not start.
    const char* StartRenderer()
    {
        if (!world.Start(rend, vb, ib))
            return "the renderer did not start";
        started = true;
        return nullptr;
    }
    void Dispatch() { benchmark::DoNotOptimize(world.renderer->RenderVisibleNodes(world.view, world.visible)); }
    ~t_frame_side()
    {
        gl.MakeCurrent();
        if (started)
            world.renderer->Done(rend);
        if (ib)
            rend->ReleaseIndexBuffer(ib);
        if (vb)
            rend->ReleaseVertexBuffer(vb);
    }
};

// Whether a side started (its Start answered no reason); else the benchmark skips with the reason.
bool SideStarted(benchmark::State& state, const char* error)
{
    if (error)
        state.SkipWithError(error);
    return !error;
}

// The atoms a frame dispatches, per millisecond of the benchmark's time.
void CountAtoms(benchmark::State& state)
{
    state.counters["atoms_per_ms"] =
        benchmark::Counter(double(kAtoms) / 1000.0, benchmark::Counter::kIsIterationInvariantRate);
}

// The recording device's side of a frame: the renderer started on it; a
// frame is RenderVisibleNodes alone (ClearRecords drops what it recorded).
struct t_recording_frame : t_frame_side {
    CBenchRecordingDevice* device = nullptr;

    // Whether the device and the renderer started (else the reason).
    const char* Start()
    {
        device = Adopt(new CBenchRecordingDevice(world.core.get()));
        if (!device->GetD3DDevice())
            return "no OpenGL 3.3 device";
        gl.Take();
        device->Init(kSize, kSize, 0, 0, nullptr, nullptr);
        vb = device->CreateVertexBuffer(4, kFormat, 0);
        ib = device->CreateIndexBuffer(6, 0);
        return StartRenderer();
    }
    void Frame() { Dispatch(); }
};

void BM_RenderVisibleNodesRecording(benchmark::State& state)
{
    Environment();
    t_recording_frame recording;
    if (!SideStarted(state, recording.Start()))
        return;
    int64_t changes = 0;
    for (auto _ : state) {
        *recording.device->GetStats() = t_render_stats();
        recording.Frame();
        changes += StateChanges(*recording.device->GetStats());
        state.PauseTiming();
        recording.device->ClearRecords();
        state.ResumeTiming();
    }
    CountAtoms(state);
    state.counters["state_changes_per_ms"] =
        benchmark::Counter(double(changes) / 1000.0, benchmark::Counter::kIsRate);
}

// The layer's side of a frame: the buffers of the quad the atoms draw, the
// renderer started over them, and the back buffer read back at a frame's end.
struct t_layer_frame : t_frame_side {
    CCapturingDeviceDX8* device = nullptr;
    IDirect3DDevice9* d3d = nullptr;
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;

    // Whether the device and the renderer started (else the reason).
    const char* Start()
    {
        device = Adopt(new CCapturingDeviceDX8(world.core.get()));
        if (!device->Init(kSize, kSize, 0, DEVICE_INIT_DEPTH | DEVICE_INIT_STENCIL8, nullptr, nullptr))
            return "no OpenGL 3.3 device";
        gl.Take();
        vb = device->CreateVertexBuffer(4, kFormat, BUFFER_WRITEONLY | BUFFER_MANAGED);
        ib = device->CreateIndexBuffer(6, BUFFER_WRITEONLY | BUFFER_MANAGED);
        std::memcpy(device->LockVertexBufferAll(vb, 0, 0), kQuad, sizeof kQuad);
        device->UnlockVertexBuffer(vb);
        std::memcpy(device->LockIndexBufferAll(ib, 0, 0), kIndices, sizeof kIndices);
        device->UnlockIndexBuffer(ib);
        if (const char* error = StartRenderer())
            return error;
        d3d = device->GetD3DDevice();
        // The read-back copies into a surface of the back buffer's own size and format (else it
        // is refused, and the frame would not wait for the driver).
        d3d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        D3DSURFACE_DESC desc = {};
        back->GetDesc(&desc);
        if (d3d->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy) != D3D_OK)
            return "no read-back surface";
        return nullptr;
    }
    // → whether the frame was read back.
    bool Frame()
    {
        d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        d3d->BeginScene();
        Dispatch();
        d3d->EndScene();
        return d3d->GetRenderTargetData(back, copy) == D3D_OK;
    }
    // The read-back surfaces go first, then the side's renderer and buffers.
    ~t_layer_frame()
    {
        gl.MakeCurrent();
        if (copy)
            copy->Release();
        if (back)
            back->Release();
    }
};

void BM_RenderVisibleNodesLayer(benchmark::State& state)
{
    Environment();
    t_layer_frame layer;
    if (!SideStarted(state, layer.Start()))
        return;
    for (auto _ : state)
        if (!layer.Frame()) {
            state.SkipWithError("the frame was not read back");
            break;
        }
    CountAtoms(state);
}

double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    return values.empty() ? 0.0 : values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// The layer's frame against raw GL drawing the same frame (gl_frame_peer.h)
// and against the recording device's dispatch of it: frames of the three in
// turn, the order rotating, after untimed warm-up frames. The benchmark's
// times are a round of the three; the counters give the processor time of
// this thread per frame (the driver's rasteriser threads are not in it):
// recording_ms, layer_ms and gl_ms, means; layer_to_gl, the median over the
// rounds of the layer's time over raw GL's, and layer_to_gl_wall the same of
// real time; layer_to_aim, the median of the layer's time over 1.5 times the
// recording's plus raw GL's (at most 1 where the layer costs at most 1.5
// times the dispatch beside the driver's own work). draws and uploads are the
// frame's draws and the uniform uploads raw GL makes in it.
void BM_RenderVisibleNodesLayerAgainstGL(benchmark::State& state)
{
    Environment();
    t_recording_frame recording;
    if (!SideStarted(state, recording.Start()))
        return;
    t_layer_frame layer;
    if (!SideStarted(state, layer.Start()))
        return;
    CGLFramePeer peer;  // goes first, with its own context current
    size_t draws = 0;
    {
        t_captured_frame frame;
        if (!layer.Frame() || !layer.Frame()) {
            state.SkipWithError("the frame was not read back");
            return;
        }
        layer.device->capture = &frame;
        layer.Frame();
        layer.device->capture = nullptr;
        draws = frame.draws.size();
        if (frame.unsupported || draws == 0 ||
            !peer.Create(frame, kQuad, sizeof kQuad, kIndices, std::size(kIndices), kSize)) {
            state.SkipWithError("the frame cannot be drawn by raw GL");
            return;
        }
    }
    // Each side's context is made current before its frame's timing starts.
    std::vector<double> layer_to_gl, layer_to_gl_wall, layer_to_aim;
    double seconds[3] = {};  // recording, layer, raw GL
    auto round = [&](int first, bool timed) {
        double cpu[3], wall[3];
        for (int k = 0; k < 3; ++k) {
            const int side = (first + k) % 3;
            side == 0 ? recording.gl.MakeCurrent() : side == 1 ? layer.gl.MakeCurrent() : peer.MakeCurrent();
            const auto t0 = std::chrono::steady_clock::now();
            const double c0 = ThreadSeconds();
            if (side == 0)
                recording.Frame();
            else if (side == 1)
                layer.Frame();
            else
                peer.Frame();
            cpu[side] = ThreadSeconds() - c0;
            wall[side] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (side == 0)
                recording.device->ClearRecords();
        }
        if (!timed)
            return;
        for (int side = 0; side < 3; ++side)
            seconds[side] += cpu[side];
        layer_to_gl.push_back(cpu[1] / cpu[2]);
        layer_to_gl_wall.push_back(wall[1] / wall[2]);
        layer_to_aim.push_back(cpu[1] / (1.5 * cpu[0] + cpu[2]));
    };
    for (int warm = 0; warm < 3; ++warm)
        round(warm, false);
    int first = 0;
    for (auto _ : state)
        round(first++ % 3, true);
    const double frames = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["recording_ms"] = seconds[0] * 1000.0 / frames;
    state.counters["layer_ms"] = seconds[1] * 1000.0 / frames;
    state.counters["gl_ms"] = seconds[2] * 1000.0 / frames;
    state.counters["layer_to_gl"] = Median(layer_to_gl);
    state.counters["layer_to_gl_wall"] = Median(layer_to_gl_wall);
    state.counters["layer_to_aim"] = Median(layer_to_aim);
    state.counters["draws"] = double(draws);
    state.counters["uploads"] = double(peer.Uploads());
}

} // namespace

BENCHMARK(BM_RenderVisibleNodesRecording)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderVisibleNodesLayer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderVisibleNodesLayerAgainstGL)->Unit(benchmark::kMillisecond)->UseRealTime();
