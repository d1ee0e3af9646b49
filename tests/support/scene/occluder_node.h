// Occluder models of the static occluders' tests: a system-memory mesh that
// says whether it is occluder geometry, made from unwelded triangle corners,
// and a box node whose model may carry occluder meshes, each part handed on
// with the node's placement and own matrix (identity until a test sets them).
#pragma once

#include "mesh/meshes/mesh_sys_mem.h"
#include "support/scene/box_node.h"

#include <memory>
#include <vector>

namespace scene_support {

class COccluderMesh : public CMeshSysMem {
public:
    int IsOccluder() override { return m_occluder; }
    int m_occluder = 1;
};

// A positions-only mesh of the triangles (three corners each, one vertex a corner).
std::unique_ptr<COccluderMesh> MakeOccluderMesh(const std::vector<Vec3>& corners, int occluder = 1);
// The unit square in z = 0 as two unwelded triangles.
std::vector<Vec3> UnitSquareCorners();

class COccluderNode : public CBoxNode {
public:
    explicit COccluderNode(CScene* scene);
    int IsOccluderModel() override { return m_occluder_model; }
    int VisitMeshParts(IMeshPartVisitor* visitor) override;

    int m_occluder_model = 1;
    std::vector<CMesh*> m_parts;  // not owned
    Matrix44 m_placement, m_local;
};

}  // namespace scene_support
