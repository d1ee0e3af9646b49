/*
 * Builds occluder meshes by creating, locking, filling and unlocking them, and lets a node offer
 * its list of parts to a visitor.
 */
#include "support/scene/occluder_node.h"

#include "render/vertex/fvf_vertex.h"

#include <cstring>

namespace scene_support {

// Six corners give six vertices, two triangles and the indices 0 to 5. The result is null when
// Create fails, and indices are 16-bit, so a mesh can address at most 65536 corners.
std::unique_ptr<COccluderMesh> MakeOccluderMesh(const std::vector<Vec3>& corners, int occluder)
{
    auto mesh = std::make_unique<COccluderMesh>();
    mesh->m_occluder = occluder;
    if (!mesh->Create(int(corners.size()), int(corners.size() / 3), FVF_XYZ))
        return nullptr;
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    int vertex_count = 0, index_count = 0, stride = 0;
    uint32_t format = 0;
    mesh->Lock(&vertices, &vertex_count, &indices, &index_count, &stride, &format, 0);
    for (size_t i = 0; i < corners.size(); ++i) {
        // Steps by the stride that Lock reports, not by the size of Vec3.
        std::memcpy(static_cast<uint8_t*>(vertices) + i * size_t(stride), &corners[i], sizeof(Vec3));
        indices[i] = uint16_t(i);
    }
    mesh->Unlock(0);
    return mesh;
}

// Both triangles wind the same way, counter-clockwise seen from positive z.
std::vector<Vec3> UnitSquareCorners() { return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}}; }

COccluderNode::COccluderNode(CScene* scene) : CBoxNode(scene)
{
    m_placement.SetIdentity();
    m_local.SetIdentity();
}

int COccluderNode::VisitMeshParts(IMeshPartVisitor* visitor)
{
    for (CMesh* part : m_parts) {
        // A null or unnamed part is still visited, with an empty name in place of a null pointer.
        const char* name = part && part->GetPartName() ? part->GetPartName() : "";
        // A zero from the visitor ends the walk, and the remaining parts are skipped.
        if (!visitor->VisitMeshPart(part, m_placement, m_local, name))
            return 0;
    }
    return 1;
}

}  // namespace scene_support
