// The hardware visibility filter on the engine's Direct3D device, headless:
// a frame collects the last frame's 2,000 box queries, asks the cached
// answer of each key (half of them asked every frame, so the cache hits half
// the time) and queues and issues 2,000 new boxes with the renderer's query
// technique. The peer does the same queries straight on the layer: a world
// transform per box on the fixed-function path, the query around one indexed
// draw of the same box mesh, and a waiting read of every result. Figures:
// boxes per second of both (per_s, peer_per_s; a frame of ours takes
// 2,000 / per_s seconds), our throughput as a share of the peer's (ratio, the median
// of the frame pairs) and the cache's hit share (cache_hits).
#include "../platform/bench_device.h"
#include "renderer_bench.h"

#include "core/server/core_factory.h"
#include "game/camera/camera.h"
#include "mesh/subdiv/cache_table.h"
#include "rbackend/hlsl/hlsl_shader.h"
#include "rbackend/occlusion/occl_box_mesh.h"
#include "rbackend/occlusion/occl_query_vis_filter.h"
#include "rbackend/renderer/hlsl_renderer.h"
#include "render/dx8/rend_device_dx8.h"
#include "render/vertex/fvf_vertex.h"
#include "support/scene/test_scene.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kBoxes = 2000;
constexpr int kColumns = 50;
constexpr int kSize = 256;
constexpr float kDistance = 10.0f;
constexpr float kHalf = 0.08f;
constexpr float kCot30 = 1.7320508f;

// The centre of box i on a 50 x 40 grid across the view.
Vec3 BoxCentre(int i)
{
    return Vec3(-4.5f + 9.0f * float(i % kColumns) / float(kColumns - 1),
                -3.5f + 7.0f * float(i / kColumns) / float(kBoxes / kColumns - 1), kDistance);
}

// The peer: its own queries and the box mesh, drawn through the layer directly.
struct t_peer {
    IDirect3DDevice9* d3d = nullptr;
    std::vector<IDirect3DQuery9*> queries;
    t_vb_record* vb = nullptr;
    t_ib_record* ib = nullptr;
    CRendDevice* device = nullptr;

    t_peer(CRendDevice* owner, IDirect3DDevice9* layer) : d3d(layer), device(owner)
    {
        const t_occl_box_mesh mesh = BuildOcclBoxMesh();
        vb = device->CreateVertexBuffer(t_occl_box_mesh::kVertices, FVF_XYZ | FVF_NORMAL, BUFFER_MANAGED);
        ib = device->CreateIndexBuffer(t_occl_box_mesh::kIndices, BUFFER_MANAGED);
        std::memcpy(device->LockVertexBufferAll(vb, 0, 0), mesh.vertices, sizeof mesh.vertices);
        device->UnlockVertexBuffer(vb);
        std::memcpy(device->LockIndexBufferAll(ib, 0, 0), mesh.indices, sizeof mesh.indices);
        device->UnlockIndexBuffer(ib);
        queries.resize(kBoxes);
        for (IDirect3DQuery9*& query : queries)
            d3d->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query);
    }
    ~t_peer()
    {
        for (IDirect3DQuery9* query : queries)
            if (query)
                query->Release();
        device->ReleaseVertexBuffer(vb);
        device->ReleaseIndexBuffer(ib);
    }
    void Frame(bool collect)
    {
        DWORD pixels = 0;
        for (int i = 0; collect && i < kBoxes; ++i)
            while (queries[size_t(i)]->GetData(&pixels, sizeof pixels, D3DGETDATA_FLUSH) == S_FALSE) {
            }
        D3DMATRIX identity = {};
        identity.m[0][0] = identity.m[1][1] = identity.m[2][2] = identity.m[3][3] = 1.0f;
        d3d->SetTransform(D3DTS_VIEW, &identity);
        d3d->SetTransform(D3DTS_PROJECTION, &identity);
        d3d->SetVertexShader(nullptr);
        d3d->SetPixelShader(nullptr);
        d3d->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
        d3d->SetStreamSource(0, vb->buffer, 0, 24);
        d3d->SetIndices(ib->buffer);
        d3d->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
        d3d->SetRenderState(D3DRS_ZWRITEENABLE, 0);
        d3d->BeginScene();
        for (int i = 0; i < kBoxes; ++i) {
            const Vec3 centre = BoxCentre(i);
            D3DMATRIX world = {};
            world.m[0][0] = world.m[1][1] = kHalf * kCot30 / kDistance;
            world.m[2][2] = 0.01f;
            world.m[3][0] = centre.x * kCot30 / kDistance;
            world.m[3][1] = centre.y * kCot30 / kDistance;
            world.m[3][2] = 0.5f;
            world.m[3][3] = 1.0f;
            d3d->SetTransform(D3DTS_WORLD, &world);
            queries[size_t(i)]->Issue(D3DISSUE_BEGIN);
            d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, t_occl_box_mesh::kVertices, 0,
                                      t_occl_box_mesh::kTriangles);
            queries[size_t(i)]->Issue(D3DISSUE_END);
        }
        d3d->EndScene();
        d3d->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
        d3d->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    }
};

void BM_OcclQueryFilterFrame(benchmark::State& state)
{
    Environment();
    auto core = std::make_unique<CBenchCore>(Environment().path);
    CBenchScripts scripts(core.get());
    RegisterCoreFactory(core.get(), "dx_hlsl_shader", [] { return new CDX9_HLSL_Shader; });
    auto device = std::make_unique<CRendDeviceDX8>(core.get());
    if (!device->Init(kSize, kSize, 0, DEVICE_INIT_DEPTH | DEVICE_INIT_STENCIL8, nullptr, nullptr)) {
        state.SkipWithError("no OpenGL 3.3 device");
        return;
    }
    core->m_device = device.get();
    {
        CHLSL_Renderer renderer(core.get());
        COcclQueryVisFilterImpl* filter = renderer.Init(device.get()) ? renderer.GetOcclQueryFilter() : nullptr;
        if (!filter || !filter->IsInitialized()) {
            state.SkipWithError("the renderer or its filter did not start");
            return;
        }
        scene_support::CTestScene scene(core.get());
        CCamera camera;
        camera.SetLookAt(Vec3(0, 0, 0), Vec3(0, 0, 1), 0.0f, nullptr);
        device->SetPerspective(60.0f, 60.0f, 0.1f, 100.0f);
        CRenderView view;
        view.scene = &scene;
        view.camera = &camera;
        renderer.SetFrameConstants(view);
        IDirect3DDevice9* d3d = device->GetD3DDevice();
        t_peer peer(device.get(), d3d);

        int frame = 0;
        std::vector<t_vis_key> asked(kBoxes);
        auto ours = [&] {
            int gathered = 0, issued = 0, occluded = 0;
            filter->AsyncGetResults(&gathered, &issued, &occluded);
            for (const t_vis_key& key : asked)
                benchmark::DoNotOptimize(filter->NodeVisibleOpt2(key, float(frame) * 0.04f));
            ++frame;
            for (int i = 0; i < kBoxes; ++i) {
                // The first half keeps its keys (cache hits), the second takes new ones every frame.
                const uint32_t id = i < kBoxes / 2 ? uint32_t(i) : uint32_t(frame * kBoxes + i);
                asked[size_t(i)] = t_vis_key{id, COcclQueryVisFilter::kTagSceneNode};
                const Vec3 centre = BoxCentre(i);
                filter->AddAABBQuery(Vec3(centre.x - kHalf, centre.y - kHalf, centre.z - kHalf),
                                     Vec3(centre.x + kHalf, centre.y + kHalf, centre.z + kHalf), asked[size_t(i)]);
            }
            d3d->BeginScene();
            renderer.IssueDLightNodesVisQueries(view);
            d3d->EndScene();
        };
        bool peer_collects = false;
        auto theirs = [&] {
            peer.Frame(peer_collects);
            peer_collects = true;
        };
        const double ratio = PairedFrames(state, kBoxes, ours, theirs);
        state.counters["ratio"] = ratio;
        const CacheTable4096Owner* cache = filter->GetVisCache();
        state.counters["cache_hits"] = cache->m_lookups ? double(cache->m_hits) / double(cache->m_lookups) : 0.0;
        renderer.Done(device.get());
    }
}

} // namespace

BENCHMARK(BM_OcclQueryFilterFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
