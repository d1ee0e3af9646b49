/*
 * Gives the core its animation engine first, then makes the one-part animated object from a mesh
 * that has two materials.
 */
#include "support/geometry/lmap_model.h"

#include "mesh/meshes/mesh_sys_mem.h"

#include <vector>

namespace lmap_test {

CLMapModel::CLMapModel()
{
    m_core.m_anim = &m_engine;
    auto* mesh = new CMeshSysMem(&m_meshes);
    std::vector<CMesh::t_material> materials(2);
    materials[1].triangle_count = 7;
    mesh->SetMaterials(materials);
    m_owner.m_object.reset(CAnimObject::CreateFromMeshes(&m_core, {mesh}, "Body"));
}

}  // namespace lmap_test
