// Reads arbitrary bytes as a "vis_helper" record (the first byte chooses the
// form: even text, odd binarized) into a visibility helper of a stand-in
// scene whose core draws on a recording render device. A helper that reads
// holds buffers of exactly the counts read; it is written in the same form,
// that is read into a fresh helper, which must succeed, and written again:
// the two writes must be identical. A failed read must leave no mesh.
#include "../core/quiet_kernel.h"
#include "../render/input_journal.h"
#include "../core/written_bytes.h"
#include "fuzz_device_world.h"
#include "support/scene/test_scene.h"

#include "foundation/platform_services.h"
#include "render/buffers/index_buffer.h"
#include "render/buffers/vertex_buffer.h"
#include "scene/helper/static_occluders.h"
#include "scene/helper/static_occluders_mesh.h"
#include "scene/helper/vis_helper.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The helper's mesh buffers hold exactly its counts (none without a mesh).
void CheckBuffers(CVisHelper* helper)
{
    CSceneStaticOccludersMeshImpl* mesh = helper->GetCompactOccluderMesh();
    if (!mesh)
        return;
    const bool has_data = mesh->GetNumTriangles() > 0;
    if (has_data != (mesh->GetVertexBuffer() != nullptr) || has_data != (mesh->GetIndexBuffer() != nullptr))
        std::abort();
    if (has_data && (mesh->GetVertexBuffer()->GetCount() != mesh->GetNumVertices() ||
                     mesh->GetIndexBuffer()->GetCount() != 3 * mesh->GetNumTriangles()))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    static t_fuzz_device_world& world = *new t_fuzz_device_world;
    const CInputJournal journal(*world.device);
    if (size == 0)
        return 0;
    const int binary = data[0] & 1;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    scene_support::CTestScene scene(world.core);
    std::unique_ptr<CVisHelper> first(NewSceneObject<CVisHelper>(&scene));
    if (!first)
        return 0;
    if (!scene_support::ReadObjectRecord(first.get(), bytes, binary)) {
        if (first->GetCompactOccluderMesh())
            std::abort();
    } else {
        CheckBuffers(first.get());
        const std::string written = WrittenBytes(binary, [&](COStream& out) { return first->WriteRecord(&out); });
        std::unique_ptr<CVisHelper> second(NewSceneObject<CVisHelper>(&scene));
        if (!scene_support::ReadObjectRecord(second.get(), written, binary))
            std::abort();
        CheckBuffers(second.get());
        if (WrittenBytes(binary, [&](COStream& out) { return second->WriteRecord(&out); }) != written)
            std::abort();
    }
    GetHeadlessPlatformServices().m_shown.clear();
    return 0;
}
