// Reads arbitrary bytes as the body of a "scene_decals" section (the first
// byte chooses the form: even text, odd binarized) into the decal manager of
// a core without files on the recording device (no material name resolves,
// so every group has the material 0 and the name ""), then asks for the render atoms of two
// visible parts: a node "n" with an unnamed mesh (key 1958995931) and no
// node with no mesh. The atoms stay inside the buffers and the atom array; a
// body that reads is also consumed by the merge skip, and what the manager
// writes reads back and is written again at the same length (the groups of a
// set may change places: reading takes new material handles).
#include "../core/quiet_kernel.h"
#include "../render/input_journal.h"
#include "support/geometry/lmap_streams.h"
#include "support/geometry/lmap_test_device.h"
#include "support/scene/test_scene.h"

#include "geometry/decals/decal_mgr.h"
#include "geometry/decals/decal_render_buffers.h"
#include "mesh/meshes/mesh_sys_mem.h"
#include "mesh/render_atom.h"
#include "scene/object/helper_object.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct t_decal_fuzz_world {
    CLMapTestCore* core = nullptr;
    scene_support::CTestScene* scene = nullptr;
    CHelperObject* node = nullptr;
    CMeshSysMem* mesh = nullptr;
    CDecalMgr* mgr = nullptr;
};

t_decal_fuzz_world& World()
{
    static t_decal_fuzz_world* world = [] {
        auto* made = new t_decal_fuzz_world;
        made->core = new CLMapTestCore("");
        made->core->m_device.Init(64, 64, 0, 0, nullptr, nullptr);
        made->scene = new scene_support::CTestScene(made->core);
        made->node = NewSceneObject<CHelperObject>(made->scene);
        made->node->SetName("n");
        made->mesh = new CMeshSysMem;
        made->mgr = new CDecalMgr(made->core);
        if (!made->mgr->GetRenderVB() || !made->mgr->GetRenderIB())
            std::abort();
        return made;
    }();
    return *world;
}

// The atoms of the frame stay inside the buffers, and every index of an atom inside its vertices.
void CheckAtoms(CDecalMgr* mgr, const CRenderAtom* atoms, int count, int capacity)
{
    if (count < 0 || count > capacity)
        std::abort();
    auto* indices = static_cast<const uint16_t*>(mgr->GetRenderIB()->Lock(0, CDecalMgr::kRenderIndices, 0));
    if (!indices)
        std::abort();
    for (int i = 0; i < count; ++i) {
        const CRenderAtom& atom = atoms[i];
        if (atom.start_index < 0 || atom.start_index + 3 * atom.prim_count > CDecalMgr::kRenderIndices ||
            atom.min_index < 0 || atom.min_index + atom.num_vertices > CDecalMgr::kRenderVertices)
            std::abort();
        for (int k = atom.start_index; k < atom.start_index + 3 * atom.prim_count; ++k)
            if (indices[k] < atom.min_index || indices[k] >= atom.min_index + atom.num_vertices)
                std::abort();
    }
    mgr->GetRenderIB()->Unlock();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    t_decal_fuzz_world& world = World();
    const CInputJournal journal(world.core->m_device);
    if (size == 0)
        return 0;
    const int binary = data[0] & 1;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    CDecalMgr* mgr = world.mgr;
    const int read = lmap_test::ReadBytes(bytes, binary, [&](CIStream* in) { return mgr->Read(in); });

    static int32_t frame = 0;
    t_decal_visible_part parts[2];
    parts[0].node = world.node;
    parts[0].mesh = world.mesh;
    parts[0].world[0] = parts[0].world[5] = parts[0].world[10] = 1.0f;
    constexpr int kCapacity = 4;
    CRenderAtom atoms[kCapacity];
    int count = 0;
    mgr->Update(float(frame), 0.0f);
    if (mgr->GetRenderDecals(parts, 2, atoms, &count, kCapacity, ++frame))
        CheckAtoms(mgr, atoms, count, kCapacity);

    if (read) {
        if (!lmap_test::ReadBytes(bytes, binary, [](CIStream* in) { return SkipDecalSection(in); }))
            std::abort();
        const std::string written = lmap_test::WriteBytes([&](COStream* out) { return mgr->Write(out); }, binary);
        if (!lmap_test::ReadBytes(written, binary, [&](CIStream* in) { return mgr->Read(in); }) ||
            lmap_test::WriteBytes([&](COStream* out) { return mgr->Write(out); }, binary).size() != written.size())
            std::abort();
    }
    return 0;
}
