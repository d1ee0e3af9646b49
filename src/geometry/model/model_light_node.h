// CModelLightNode: a model node as the mesh library's light-geometry
// interactions read it (IMeshLightNode): the node's handle and transform
// stamp, its world matrix, the triangles of its parts' meshes inside a box in
// the node's space, and its parts with their node and local matrices. The
// model owns it (CAnimModel::GetMeshLightNode), so it lives exactly as long as
// the handle it answers resolves. Main thread only.
#pragma once

#include "mesh/mesh_imports.h"

class CAnimModel;

class CModelLightNode : public IMeshLightNode {
public:
    explicit CModelLightNode(CAnimModel* model) : m_model(model) {}

    CObjRef GetNodeRef() override;
    uint32_t GetTransformStamp() override;
    // 1 while the model has an animated object.
    int IsAnimModel() override;
    Matrix44 GetWorldMatrix() override;
    // The rigid parts' triangles inside the box (node space) → their count, at most capacity; 0
    // without an animated object.
    int CollideOBB(const ObbRecord& box, t_part_hit* hits, int capacity) override;
    // Part i of the animated object: its mesh, its bone's model-space matrix (identity without a
    // bone) and its local matrix → 1; 0 for an unknown part.
    int GetPart(int part, CMesh** mesh, Matrix44* node, Matrix44* local) override;

private:
    CAnimModel* m_model;
};
