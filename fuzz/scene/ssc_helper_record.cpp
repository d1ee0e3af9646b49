// Reads arbitrary bytes as a "static_shadow_casters" record (the first byte
// chooses the form: even text, odd binarized) into a "$sun_ssc" helper of a
// stand-in scene whose core draws on a recording render device. A helper
// that reads holds a set whose buffers have exactly the counts read and whose
// draw mesh draws only the set's triangles from the set's vertices; it draws
// all and the elements a walk of its draw mesh finds, is written in the same form, that is read into
// a fresh helper, which must succeed, and written again: the two writes must
// be identical. A failed read must leave no set.
#include "../core/quiet_kernel.h"
#include "../render/input_journal.h"
#include "../core/written_bytes.h"
#include "fuzz_device_world.h"
#include "support/scene/test_scene.h"

#include "foundation/platform_services.h"
#include "mesh/subdiv/draw_subdiv.h"
#include "render/buffers/index_buffer.h"
#include "render/buffers/vertex_buffer.h"
#include "scene/helper/shadow_casters_set.h"
#include "scene/helper/ssc_helper.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The set's buffers hold exactly its counts, and the draw mesh's ranges and indices stay inside
// the set's triangles and vertices.
void CheckSet(CStaticShadowCastersSetHelper* helper)
{
    CShadowCastersSet* set = helper->GetSubdivision();
    if (!set)
        return;
    const bool has_data = set->GetTriangleCount() > 0;
    if (has_data != (set->GetVertexBuffer() != nullptr) || has_data != (set->GetIndexBuffer() != nullptr))
        std::abort();
    if (has_data && (set->GetVertexBuffer()->GetCount() != set->GetVertexCount() ||
                     set->GetIndexBuffer()->GetCount() != 3 * set->GetTriangleCount()))
        std::abort();
    CMeshDrawSubdivImpl* mesh = set->GetDrawMesh();
    if (!mesh)
        return;
    if (mesh->GetIndexCount() != 3 * set->GetTriangleCount())
        std::abort();
    for (const CMeshDrawSubdivImpl::t_element& element : mesh->GetElements()) {
        if (element.triangle_count > 0 &&
            (element.first_index < 0 || element.first_index + 3 * element.triangle_count > mesh->GetIndexCount() ||
             element.min_vertex < 0 || element.max_vertex >= set->GetVertexCount()))
            std::abort();
    }
    std::vector<int32_t> indices;
    if (mesh->GetIndices())
        mesh->GetIndices()->ReadToList(&indices);
    for (int32_t index : indices) {
        if (index < 0 || index >= set->GetVertexCount())
            std::abort();
    }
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
    std::unique_ptr<CStaticShadowCastersSetHelper> first(NewSceneObject<CStaticShadowCastersSetHelper>(&scene));
    if (!first)
        return 0;
    if (!scene_support::ReadObjectRecord(first.get(), bytes, binary)) {
        if (first->GetSubdivision())
            std::abort();
    } else {
        CheckSet(first.get());
        first->DrawAll(world.device);
        if (CMeshDrawSubdivImpl* mesh = first->GetDrawMesh()) {
            CMeshDrawSubdivImpl::t_vis_request request;
            std::vector<CMeshDrawSubdivImpl::t_visible_element> visible;
            mesh->GetVisibleElements(request, &visible);
            first->DrawVisible(world.device, visible);
        }
        const std::string written = WrittenBytes(binary, [&](COStream& out) { return first->WriteRecord(&out); });
        std::unique_ptr<CStaticShadowCastersSetHelper> second(NewSceneObject<CStaticShadowCastersSetHelper>(&scene));
        if (!scene_support::ReadObjectRecord(second.get(), written, binary))
            std::abort();
        CheckSet(second.get());
        if (WrittenBytes(binary, [&](COStream& out) { return second->WriteRecord(&out); }) != written)
            std::abort();
    }
    world.device->ClearJournal();
    world.device->m_draws.clear();
    GetHeadlessPlatformServices().m_shown.clear();
    return 0;
}
