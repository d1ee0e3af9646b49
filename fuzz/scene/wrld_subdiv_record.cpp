// Reads arbitrary bytes as a "world_render_subdiv" helper record (the first
// byte chooses the form: even text, odd binarized) into a
// "$wrld_render_subdiv" helper of a stand-in scene that holds a fake
// world-node model ("house" with parts "p0" and "p1", "p1" light-mapped). The
// helper then binds its subdivision or drops it, as after a scene load. A
// subdivision that stays is written in the same form, read back (which must
// succeed, bind and write the same bytes) and asked for a visible set from a camera
// into a world visible set over a recording render device: keys naming
// entries or ranges the record does not hold must be skipped, never followed.
// A failed read must leave no subdivision.
#include "../core/quiet_kernel.h"
#include "../render/input_journal.h"
#include "../core/written_bytes.h"
#include "fuzz_device_world.h"
#include "support/scene/test_scene.h"
#include "support/scene/world_node.h"

#include "core/events/core_event.h"
#include "foundation/platform_services.h"
#include "game/camera/camera.h"
#include "scene/helper/wrld_subdiv_helper.h"
#include "scene/renderer/world_render_subdiv.h"
#include "scene/renderer/world_visible_set.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The device world with the scene, its model and the visible set, made once per process.
struct t_world : t_fuzz_device_world {
    t_world()
    {
        scene = new scene_support::CTestScene(core);
        model = NewSceneObject<scene_support::CWorldModel>(scene);
        model->SetName("house");
        meshes[0] = scene_support::MakeWorldMesh(40, Vec3(0, 0, 10), 3).release();
        meshes[1] = scene_support::MakeWorldMesh(20, Vec3(0, 0, 14), 2).release();
        model->AddPart(meshes[0], "p0");
        model->AddPart(meshes[1], "p1");
        lmap = new scene_support::CFakeLightMapSet;
        lmap->AddProxy("p1", scene_support::MakeWorldMesh(20, Vec3(0, 0, 14), 1));
        lmap->m_proxies[0].elements.assign(20, 1);
        model->m_lmap = lmap;
        scene->Store(model);
        set = new CWorldVisibleSetCtxImpl(core);
        CCoreEvent ready(CE_DEVICE_READY);
        set->OnNotify(&ready);
        camera.SetLookAt(Vec3(40, 10, -100), Vec3(40, 0, 12), 0.0f, nullptr);
        camera.SetNear(1.0f);
        camera.SetFar(1000.0f);
    }
    scene_support::CTestScene* scene = nullptr;
    scene_support::CWorldModel* model = nullptr;
    CMeshSysMem* meshes[2] = {};
    scene_support::CFakeLightMapSet* lmap = nullptr;
    CWorldVisibleSetCtxImpl* set = nullptr;
    CCamera camera;
};

// Gathers the subdivision's visible set and its records and elements; every item must lie inside
// the frame's indices.
void DrawFrame(t_world& world, CWorldRenderSubdivImpl* subdivision)
{
    CWorldRenderSubdivImpl::t_vis_query query;
    query.camera = &world.camera;
    query.set = world.set;
    query.use_sun_casters = 1;
    subdivision->CalcVisibleSet(query);
    for (const auto& item : world.set->GetDrawItems()) {
        if (item.start < 0 || item.triangles < 0 || item.start + 3 * item.triangles > world.set->GetIndexTotal())
            std::abort();
    }
    CRenderAtom atoms[8];
    CWorldVisibleSetCtxImpl::t_render_request request;
    request.flags = 0x300;
    request.out = atoms;
    request.capacity = 8;
    world.set->GetRenderRecords(request, 0, 0);
    request.count = 0;
    world.set->GetLightmappedRenderRecords(request, 0, 0);
    std::vector<CRElement> elements;
    CWorldVisibleSetCtxImpl::t_element_request element_request;
    element_request.limit = 8;
    world.set->GetRenderElements(&elements, element_request);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static t_world& world = *new t_world;
    const CInputJournal journal(*world.device);
    if (size == 0)
        return 0;
    const int binary = data[0] & 1;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::unique_ptr<CWrldSubdivHelper> first(NewSceneObject<CWrldSubdivHelper>(world.scene));
    if (!first)
        return 0;
    if (!scene_support::ReadObjectRecord(first.get(), bytes, binary)) {
        if (first->GetSubdivision())
            std::abort();
    } else {
        first->PostSceneLoad();
        if (CWorldRenderSubdivImpl* subdivision = first->GetSubdivision()) {
            const std::string written = WrittenBytes(binary, [&](COStream& out) { return first->WriteRecord(&out); });
            std::unique_ptr<CWrldSubdivHelper> second(NewSceneObject<CWrldSubdivHelper>(world.scene));
            if (!scene_support::ReadObjectRecord(second.get(), written, binary))
                std::abort();
            second->PostSceneLoad();
            if (!second->GetSubdivision() ||
                WrittenBytes(binary, [&](COStream& out) { return second->WriteRecord(&out); }) != written)
                std::abort();
            DrawFrame(world, subdivision);
        }
    }
    world.set->Clear();
    GetHeadlessPlatformServices().m_shown.clear();
    return 0;
}
