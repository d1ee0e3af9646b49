// The world visible set of a 200,000-triangle world: 400 world-node models
// of 500 triangles in 8 materials on a 20 x 20 grid, under one world render
// subdivision, seen in turn from 20 fixed cameras on a circle around it.
// BM_WorldVisibleSet is a whole frame (the draw mesh's walk, tagging,
// sorting and the build that copies the visible indices into the dynamic
// index buffer); its peer BM_WorldDrawMeshWalk is the same walk alone, so
// the ratio of their frames per second shows what the set's build costs.
// Counters: frames per second, and indices copied per frame (the set) or
// triangles found per frame (the walk).
#include "support/render/files_core.h"
#include "support/render/recording_rend_device.h"
#include "support/scene/test_scene.h"
#include "support/scene/world_node.h"

#include "core/events/core_event.h"
#include "foundation/kernel/kernel.h"
#include "game/camera/camera.h"
#include "scene/renderer/world_render_subdiv.h"
#include "scene/renderer/world_visible_set.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds one static world, then times two ways of finding what a camera sees in it. The
// constructor of t_world brings up the core, the recording device, the scene with its models, the
// render subdivision, the visible set and the cameras, each step relying on earlier ones. Both
// benchmarks take the cameras in the same order, starting from the first: one fills the visible
// set through the subdivision, the other asks the subdivision's draw mesh directly and collects
// runs of triangles.
constexpr int kModels = 400;
constexpr int kTrianglesPerModel = 500;
constexpr int kMaterials = 8;
constexpr int kCameras = 20;
// The spacing leaves gaps of 12 units in x and 8 in z between neighbouring models.
constexpr float kCellX = 140.0f, kCellZ = 24.0f;  // a model covers 128 x 16 units

class CBenchCore : public CFilesCore {
public:
    explicit CBenchCore(const std::string& root) : CFilesCore(root) {}
    CRenderDeviceIface* GetRenderDevice() override { return m_device; }
    // Not owned. It stays null until t_world has initialised the device, because the device needs
    // the core for its own construction.
    CRenderDeviceIface* m_device = nullptr;
};

struct t_world {
    t_world()
    {
        KernelStartup();
        std::string templ = (std::filesystem::temp_directory_path() / "corvane-world-bench-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the string's writable buffer,
        // and templ then holds the real path. On failure it returns null and the run aborts.
        folder = mkdtemp(templ.data()) ? templ : std::string();
        if (folder.empty())
            std::abort();
        core = std::make_unique<CBenchCore>(folder);
        device = std::make_unique<CRecordingRendDevice>(core.get());
        if (!device->Init(64, 64, 0, 0, nullptr, nullptr))
            std::abort();
        core->m_device = device.get();
        scene = std::make_unique<scene_support::CTestScene>(core.get());
        for (int i = 0; i < kModels; ++i) {
            auto* model = new scene_support::CWorldModel(scene.get());
            model->SetName(("m" + std::to_string(i)).c_str());
            // The index gives column, height and row. Model 47 is in column 7 and row 2 with
            // height 5, so its origin is (980, 5, 48).
            const Vec3 origin(float(i % 20) * kCellX, float(i % 7), float(i / 20) * kCellZ);
            meshes.push_back(scene_support::MakeWorldMesh(kTrianglesPerModel, origin, kMaterials));
            // The part is passed as a plain pointer while meshes keeps ownership, so the meshes
            // have to outlive the models.
            model->AddPart(meshes.back().get(), "part");
            models.emplace_back(model);
            scene->Store(model);
        }
        if (!subdivision.Build(scene.get(), 256, Vec3(32, 32, 32)))
            std::abort();
        set = std::make_unique<CWorldVisibleSetCtxImpl>(core.get());
        CCoreEvent ready(CE_DEVICE_READY);
        // The event is delivered by hand, after the core has its device and before the first frame
        // is requested.
        set->OnNotify(&ready);
        const Vec3 centre(10 * kCellX, 0.0f, 10 * kCellZ);
        for (int c = 0; c < kCameras; ++c) {
            const float angle = 6.2831853f * float(c) / float(kCameras);
            CCamera& camera = cameras[c];
            camera.SetFovX(90.0f);
            camera.SetFovY(70.0f);
            // The cameras are 18 degrees apart, 1600 units from the centre (1400, 0, 240). Camera
            // 5 is at 90 degrees, at about (1400, 60, 1840).
            camera.SetLookAt(Vec3(centre.x + 1600.0f * std::cos(angle), 60.0f, centre.z + 1600.0f * std::sin(angle)),
                             centre, 0.0f, nullptr);
            camera.SetNear(1.0f);
            // The farthest model origin is about 3,020 units from a camera on the ground plane, so
            // the far plane does not cut the grid.
            camera.SetFar(4000.0f);
        }
    }
    // Takes things down from user to used: the models go before the meshes they point to, and the
    // device before its core. The subdivision is a direct member that outlives this body, so it is
    // emptied here while the models still exist. The error code keeps a failed folder removal from
    // throwing out of the destructor.
    ~t_world()
    {
        set.reset();
        subdivision.Clear();
        models.clear();
        scene.reset();
        meshes.clear();
        device.reset();
        core.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        KernelShutdown();
    }

    std::string folder;
    std::unique_ptr<CBenchCore> core;
    std::unique_ptr<CRecordingRendDevice> device;
    std::unique_ptr<scene_support::CTestScene> scene;
    std::vector<std::unique_ptr<CMeshSysMem>> meshes;
    std::vector<std::unique_ptr<scene_support::CWorldModel>> models;
    CWorldRenderSubdivImpl subdivision;
    std::unique_ptr<CWorldVisibleSetCtxImpl> set;
    CCamera cameras[kCameras];
};

t_world& World()
{
    // Built on the first call and shared by both benchmarks. They call this before their timed
    // loops, so the set-up is not measured.
    static t_world world;
    return world;
}

void BM_WorldVisibleSet(benchmark::State& state)
{
    t_world& world = World();
    CWorldRenderSubdivImpl::t_vis_query query;
    query.set = world.set.get();
    query.use_sun_casters = 1;
    int64_t indices = 0, frame = 0;
    for (auto _ : state) {
        // The remainder wraps the frame number, so frame 20 returns to camera 0. Averages weigh
        // the cameras evenly only when the frame count is a multiple of 20.
        query.camera = &world.cameras[frame++ % kCameras];
        world.subdivision.CalcVisibleSet(query);
        indices += world.set->GetIndexTotal();
    }
    // kIsRate divides the frame count by the measured time: 3000 frames in 1.5 seconds give 2000.
    state.counters["fps"] = benchmark::Counter(double(frame), benchmark::Counter::kIsRate);
    state.counters["indices/frame"] = double(indices) / double(frame > 0 ? frame : 1);
}
BENCHMARK(BM_WorldVisibleSet)->Unit(benchmark::kMicrosecond);

void BM_WorldDrawMeshWalk(benchmark::State& state)
{
    t_world& world = World();
    std::vector<CMeshDrawSubdivImpl::t_visible_element> runs;
    // The vector lives outside the loop and clear() keeps its capacity, so repeated frames seldom
    // pay for allocation.
    runs.reserve(1024);
    int64_t triangles = 0, frame = 0;
    for (auto _ : state) {
        CCamera& camera = world.cameras[frame++ % kCameras];
        CMeshDrawSubdivImpl::t_vis_request request;
        request.transform.SetIdentity();
        // Uses the camera's own near and far distances, 1 and 4000 as set in t_world.
        camera.GetFrustumPlanes(camera.GetNear(), camera.GetFar(), request.planes);
        request.viewer = camera.GetPosition();
        runs.clear();
        world.subdivision.GetDrawMesh()->GetVisibleElements(request, &runs);
        for (const auto& run : runs)
            triangles += run.triangle_count;
        benchmark::DoNotOptimize(runs.data());
    }
    state.counters["fps"] = benchmark::Counter(double(frame), benchmark::Counter::kIsRate);
    state.counters["triangles/frame"] = double(triangles) / double(frame > 0 ? frame : 1);
}
BENCHMARK(BM_WorldDrawMeshWalk)->Unit(benchmark::kMicrosecond);

}  // namespace
