// CVertexWeldMap: welds positions as they come. Two positions are one when
// they differ by at most 0.01 on every axis and fall into the same bucket of
// HashQuantizedVec3 (tenths of a unit), so points on either side of a tenth
// stay apart even when close. WeldTriangleVertices turns a triangle list into
// its unique positions and 32-bit indices with it. The one weld of the scene,
// the render back end and the tools.
#pragma once

#include "foundation/math/vec3.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class CVertexWeldMap {
public:
    static constexpr float kTolerance = 0.01f;

    // The index of a stored position equal to this one, else the index of the position appended.
    uint32_t FindOrAdd(const Vec3& position);
    const std::vector<Vec3>& GetPositions() const { return m_positions; }
    void Clear();

private:
    std::vector<Vec3> m_positions;
    std::unordered_multimap<uint32_t, uint32_t> m_buckets;  // hash → index
};

// The triangles' corners (three positions a triangle) welded → the unique positions in first-use
// order into *positions and one index per corner into *indices.
void WeldTriangleVertices(const Vec3* corners, size_t corner_count, std::vector<Vec3>* positions,
                          std::vector<uint32_t>* indices);
