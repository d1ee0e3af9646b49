// CDecalPendingChunk: the projection's work chunk, where the clipped polygons
// of one (node, mesh) run gather before they go into a decal group. Its
// vertices are world-space positions welded as they come (CVertexWeldMap:
// within 0.01 on each axis, in the same tenth-of-a-unit cell), its indices a
// triangle list of 16-bit numbers; it holds at most one decal chunk's worth
// (64 vertices, 128 indices). Owned by the decal manager and reused by every
// projection; nothing here allocates once the storage has grown.
#pragma once

#include "foundation/math/vec3.h"
#include "scene/subdivision/vertex_weld_map.h"

#include <cstdint>
#include <vector>

class CDecalPendingChunk {
public:
    static constexpr int kMaxVertices = 64;
    static constexpr int kMaxIndices = 128;
    static constexpr int kMaxPolygon = 32;  // vertices of one polygon (the clipper's limit)

    CDecalPendingChunk() { m_indices.reserve(kMaxIndices); }

    // Whether a polygon of n vertices fits without welding (vertices + n at most 64, indices +
    // 3 (n - 2) at most 128).
    bool Fits(int n) const;
    // Welds the polygon's n vertices in and appends its fan (q0, qk, qk+1), k = 1 .. n - 2. The
    // caller has checked Fits; vertices past kMaxPolygon are ignored.
    void AddPolygon(const Vec3* polygon, int n);
    void Clear();
    bool IsEmpty() const { return m_indices.empty(); }

    const std::vector<Vec3>& GetPositions() const { return m_weld.GetPositions(); }
    const std::vector<uint16_t>& GetIndices() const { return m_indices; }

private:
    CVertexWeldMap m_weld;
    std::vector<uint16_t> m_indices;
};
