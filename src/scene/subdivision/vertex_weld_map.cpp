// CVertexWeldMap and WeldTriangleVertices.
#include "scene/subdivision/vertex_weld_map.h"

#include "mesh/tools/weld_hash.h"

#include <cmath>

// Returns the first stored position in the bucket that lies within tolerance. Stored positions are
// never moved or averaged, so indices already handed out keep their meaning.
uint32_t CVertexWeldMap::FindOrAdd(const Vec3& position)
{
    const float xyz[3] = {position.x, position.y, position.z};
    const uint32_t hash = HashQuantizedVec3(xyz);
    // Different positions can share a hash, so the per-axis test below still decides.
    auto [first, last] = m_buckets.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        const Vec3& stored = m_positions[it->second];
        if (std::fabs(stored.x - position.x) <= kTolerance && std::fabs(stored.y - position.y) <= kTolerance &&
            std::fabs(stored.z - position.z) <= kTolerance)
            return it->second;
    }
    const auto index = uint32_t(m_positions.size());
    m_positions.push_back(position);
    m_buckets.emplace(hash, index);
    return index;
}

void CVertexWeldMap::Clear()
{
    m_positions.clear();
    m_buckets.clear();
}

void WeldTriangleVertices(const Vec3* corners, size_t corner_count, std::vector<Vec3>* positions,
                          std::vector<uint32_t>* indices)
{
    // Two triangles that share an edge exactly give 6 indices but only 4 positions. *positions is
    // written after the loop, so corners may point into it.
    CVertexWeldMap map;
    indices->clear();
    indices->reserve(corner_count);
    for (size_t i = 0; i < corner_count; ++i)
        indices->push_back(map.FindOrAdd(corners[i]));
    *positions = map.GetPositions();
}
