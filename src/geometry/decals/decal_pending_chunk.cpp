// CDecalPendingChunk.
#include "geometry/decals/decal_pending_chunk.h"

#include <algorithm>

// Collects clipped polygons as welded triangle fans; callers ask Fits first, which counts every
// corner as new and so may refuse a polygon that welding would let in.
bool CDecalPendingChunk::Fits(int n) const
{
    return int(GetPositions().size()) + n <= kMaxVertices && int(m_indices.size()) + 3 * (n - 2) <= kMaxIndices;
}

void CDecalPendingChunk::AddPolygon(const Vec3* polygon, int n)
{
    n = std::min(n, kMaxPolygon);
    uint16_t welded[kMaxPolygon];
    for (int i = 0; i < n; ++i)
        welded[i] = uint16_t(m_weld.FindOrAdd(polygon[i]));
    // Five corners give (0,1,2), (0,2,3) and (0,3,4), nine indices.
    for (int k = 1; k + 1 < n; ++k) {
        m_indices.push_back(welded[0]);
        m_indices.push_back(welded[k]);
        m_indices.push_back(welded[k + 1]);
    }
}

void CDecalPendingChunk::Clear()
{
    m_weld.Clear();
    m_indices.clear();
}
