// The collision kit's mesh interface and model: a view of welded positions
// and 32-bit triangles, and a compressed bounding-volume tree over those
// triangles that the ray and volume colliders (collkit_colliders.h) walk.
//
// The tree is a "no-leaf" tree: every node has two children, each either a
// further node or one triangle, so n triangles take n - 1 nodes; node boxes
// are quantized to 16 bits per bound against the model's box. Every node box
// encloses its triangles with a margin, so that a walk of the tree finds
// exactly what testing every triangle finds. Splits follow the centroids:
// the axis where they spread most, at their mean; a split that leaves fewer
// than an eighth on one side falls back to the median, which bounds the
// depth. Non-finite positions build without harm; their triangles simply
// get boxes that reach the model's bounds.
#pragma once

#include "foundation/math/vec3.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Splitting rules a model build may ask for (the kit always splits the same way).
enum ECollKitSplitRules : uint32_t {
    COLLKIT_SPLIT_SPLATTER_POINTS = 0x2,  // the axis of greatest centroid spread
    COLLKIT_SPLIT_GEOM_CENTER = 0x20,     // at the centroids' mean
};

// Settings of a model build. The kit offers exactly one kind of tree: leaf limit 1, no-leaf,
// quantized, without keeping the uncompressed tree.
struct t_collkit_build {
    uint32_t leaf_limit = 1;
    uint32_t rules = COLLKIT_SPLIT_SPLATTER_POINTS | COLLKIT_SPLIT_GEOM_CENTER;
    bool no_leaf = true;
    bool quantized = true;
    bool keep_original = false;
};

// A view of a triangle mesh: positions and three vertex indices per triangle, borrowed from the
// caller, who keeps both arrays alive and unchanged while any model built over the view lives.
class CCollKitMesh {
public:
    void Set(const Vec3* vertices, uint32_t vertex_count, const uint32_t* triangles, uint32_t triangle_count);
    uint32_t GetVertexCount() const { return m_vertex_count; }
    uint32_t GetTriangleCount() const { return m_triangle_count; }
    const Vec3* GetVertices() const { return m_vertices; }
    const uint32_t* GetTriangles() const { return m_triangles; }
    // The three corners of a triangle (face below the triangle count).
    void GetTriangle(uint32_t face, Vec3 corners[3]) const
    {
        const uint32_t* t = m_triangles + 3 * size_t(face);
        corners[0] = m_vertices[t[0]];
        corners[1] = m_vertices[t[1]];
        corners[2] = m_vertices[t[2]];
    }
    // True when every corner names one of the vertices.
    bool IndicesInRange() const;

private:
    const Vec3* m_vertices = nullptr;
    uint32_t m_vertex_count = 0;
    const uint32_t* m_triangles = nullptr;
    uint32_t m_triangle_count = 0;
};

class CCollKitModel {
public:
    // A child word with this bit names a triangle, else a node.
    static constexpr uint32_t kTriangleBit = 0x80000000u;
    // Deepest walk the colliders' fixed stacks allow (the median fall-back keeps trees far below).
    static constexpr int kMaxDepth = 480;
    // The last quantized step of a bound.
    static constexpr uint32_t kQuantMax = 65535;

    struct t_node {
        uint16_t qmin[3], qmax[3];
        uint32_t child[2];
    };

    // Builds the tree over the mesh's triangles → true. False, with nothing built, for other
    // settings than the kit offers, for a mesh whose corners name missing vertices, or for more
    // than 2^31 triangles. A mesh without triangles builds an empty model that nothing touches.
    bool Build(const CCollKitMesh* mesh, const t_collkit_build& settings);
    // Bytes the model holds (its nodes and its own record).
    size_t GetUsedBytes() const;
    const CCollKitMesh* GetMesh() const { return m_mesh; }
    // A number no other build of this process had: caches know their model by it.
    uint64_t GetSerial() const { return m_serial; }

    // The root's child word (a node, or the single triangle); false for an empty model.
    bool GetRoot(uint32_t* child) const;
    const t_node& GetNode(uint32_t index) const { return m_nodes[index]; }
    // Where quantized step 0 lies and how long one step is, on each axis.
    const float* GetOrigin() const { return m_origin; }
    const float* GetScale() const { return m_scale; }
    // The box a node's quantized bounds stand for; it encloses the exact box. Inline: every walk
    // of the tree calls it once per node.
    void Dequantize(const t_node& node, Vec3& min, Vec3& max) const
    {
        min = Vec3(m_origin[0] + float(node.qmin[0]) * m_scale[0], m_origin[1] + float(node.qmin[1]) * m_scale[1],
                   m_origin[2] + float(node.qmin[2]) * m_scale[2]);
        max = Vec3(m_origin[0] + float(node.qmax[0]) * m_scale[0], m_origin[1] + float(node.qmax[1]) * m_scale[1],
                   m_origin[2] + float(node.qmax[2]) * m_scale[2]);
    }

private:
    const CCollKitMesh* m_mesh = nullptr;
    std::vector<t_node> m_nodes;
    uint32_t m_root = 0;
    bool m_has_root = false;
    float m_origin[3] = {};
    float m_scale[3] = {};
    uint64_t m_serial = 0;
};
