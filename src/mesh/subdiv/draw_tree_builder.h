// CMeshDrawTreeBuilder: the box hierarchy under a subdivided draw mesh's
// build, from the collide library's CTreeBuilder over triangles (one
// triangle per leaf, paired bottom-up), read back node by node.
//
// Lifecycle: Build replaces the previous tree; the tree stays until the
// next Build or the destruction.
#pragma once

#include "collide/tree/tree_builder.h"
#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"

#include <vector>

// The primitives a tree is built over.
class CMeshDrawTreeSource {
public:
    virtual ~CMeshDrawTreeSource() = default;
    virtual int GetPrimitiveCount() = 0;
    virtual int GetPrimitiveVertexCount(int primitive) = 0;
    // Vertex j of the primitive → 1, or 0 when it cannot be read.
    virtual int GetPrimitiveVertex(int primitive, int j, Vec3* position) = 0;
};

class CMeshDrawTreeBuilder : public CBaseObject {
public:
    // Frees the previous tree; builds over the source's triangles → 1; 0 for no primitives, a
    // primitive that is not a triangle, an unreadable vertex, or a tree that does not hold every
    // triangle exactly once.
    int Build(CMeshDrawTreeSource* source);
    // The root node, -1 without a tree.
    int GetRoot() const { return m_builder.GetRoot(); }
    // 2 for an inner node, 0 for a leaf.
    int GetChildCount(int node) const;
    int GetChild(int node, int i) const;
    // Leaves below the node (1 for a leaf).
    int GetPrimitiveCount(int node) const { return m_builder.GetNode(node).leaf_count; }
    // The triangle of a leaf.
    int GetPrimitive(int node) const { return m_builder.GetNode(node).child0 / 9; }

private:
    CTreeBuilder m_builder;
    std::vector<float> m_positions;  // nine floats a triangle
};
