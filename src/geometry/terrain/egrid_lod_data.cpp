// The level-of-detail data of the elevation grid: the error metric of the
// node centres and the min/max tree, built whole or brought up to date
// around an edited rectangle.
//
// The error metric follows the continuous level of detail for height fields
// of Roettger et al.: node centres of half-size e are the samples
// (e + 2e i, e + 2e j); a node's own error is the largest deviation of its
// edge midpoints and centre from the means of their corners, per sample of
// node width, raised to its children's values and to K times the values of
// the children of the nodes beside it, K = C / (2 (C - 1)).
#include "geometry/terrain/regular_egrid.h"

#include <algorithm>
#include <cmath>

namespace {

// Skipped neighbour pairs count as this.
constexpr double kNoNeighbour = -1e9;

int32_t FloorDiv(int32_t a, int32_t b)
{
    const int32_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int32_t CeilDiv(int32_t a, int32_t b)
{
    return -FloorDiv(-a, b);
}

// The first index of the tree's entries at the depth: 4^depth.
int DepthStride(int depth)
{
    return 1 << (2 * depth);
}

} // namespace

double CRegularEGrid::OwnError(int32_t col, int32_t row, int32_t e) const
{
    auto height = [this](int32_t c, int32_t r) { return double(m_heights[Index(c, r)]); };
    const double c00 = height(col - e, row - e), c10 = height(col + e, row - e);
    const double c01 = height(col - e, row + e), c11 = height(col + e, row + e);
    const double deviations[6] = {
        height(col, row - e) - (c00 + c10) / 2, height(col + e, row) - (c10 + c11) / 2,
        height(col, row + e) - (c01 + c11) / 2, height(col - e, row) - (c00 + c01) / 2,
        height(col, row) - (c00 + c11) / 2,     height(col, row) - (c10 + c01) / 2,
    };
    double largest = 0.0;
    for (double deviation : deviations)
        largest = std::max(largest, std::fabs(deviation));
    return std::ceil(largest / (2.0 * e));
}

uint8_t CRegularEGrid::NodeError(int32_t col, int32_t row, int32_t e) const
{
    double value = OwnError(col, row, e);
    if (e >= 2) {
        auto stored = [this](int32_t c, int32_t r) { return double(m_error_metric[Index(c, r)]); };
        const int32_t half = e / 2, far = 3 * e / 2;
        const double children = std::max({stored(col - half, row - half), stored(col + half, row - half),
                                          stored(col - half, row + half), stored(col + half, row + half)});
        double neighbours = kNoNeighbour;
        if (col - far >= 1)
            neighbours = std::max({neighbours, stored(col - far, row - half), stored(col - far, row + half)});
        if (row - far >= 1)
            neighbours = std::max({neighbours, stored(col - half, row - far), stored(col + half, row - far)});
        if (col + far < m_size)
            neighbours = std::max({neighbours, stored(col + far, row - half), stored(col + far, row + half)});
        if (row + far < m_size)
            neighbours = std::max({neighbours, stored(col - half, row + far), stored(col + half, row + far)});
        // C x b / (2 (C - 1)) in one division, so that a whole result (C = 8, b = 7: 4) is not
        // rounded up past itself.
        const double c = double(m_min_resolution);
        const double propagated = std::ceil(c * neighbours / (2.0 * (c - 1.0)));
        value = std::max({value, children, propagated});
    }
    return uint8_t(std::clamp(value, 0.0, 255.0));
}

void CRegularEGrid::ComputeErrorMetric()
{
    for (int32_t e = 1; 2 * e < m_size; e *= 2) {
        for (int32_t row = e; row < m_size; row += 2 * e)
            for (int32_t col = e; col < m_size; col += 2 * e)
                m_error_metric[Index(col, row)] = NodeError(col, row, e);
    }
}

CRegularEGrid::t_height_range CRegularEGrid::SquareRange(int32_t col, int32_t row, int32_t h) const
{
    t_height_range range{32767, -32768};
    for (int32_t r = row - h; r <= row + h; ++r)
        for (int32_t c = col - h; c <= col + h; ++c) {
            const int16_t height = m_heights[Index(c, r)];
            range.min = std::min(range.min, height);
            range.max = std::max(range.max, height);
        }
    return range;
}

void CRegularEGrid::BuildNode(int32_t col, int32_t row, int32_t h, int depth, int index, const t_region* region)
{
    if (region && (col + h < region->col0 - h || col - h > region->col1 + h || row + h < region->row0 - h ||
                   row - h > region->row1 + h))
        return;
    t_height_range& node = m_nodes[size_t(index)];
    // Nodes of the deepest level take their samples; so do nodes of one sample's half-size, which
    // grids below 129 samples reach before that level (their children would all share one centre).
    if (depth == kTreeDepths - 1 || h <= 1) {
        node = SquareRange(col, row, h);
        return;
    }
    const int32_t child_h = h / 2;
    const int stride = DepthStride(depth);
    t_height_range range{32767, -32768};
    for (int k = 1; k <= 4; ++k) {
        const int child = index + k * stride;
        BuildNode(col + kEGridChildDx[k] * child_h, row + kEGridChildDz[k] * child_h, child_h, depth + 1, child, region);
        range.min = std::min(range.min, m_nodes[size_t(child)].min);
        range.max = std::max(range.max, m_nodes[size_t(child)].max);
    }
    node = range;
}

void CRegularEGrid::BuildNodeTree()
{
    if (m_size <= 0)
        return;
    const int32_t half = (m_size - 1) / 2;
    BuildNode(half, half, half, 0, 0, nullptr);
}

void CRegularEGrid::UpdateRegion(int32_t col0, int32_t row0, int32_t width, int32_t height)
{
    if (m_size <= 0 || width <= 0 || height <= 0)
        return;
    // Samples far outside the grid change nothing: the rectangle is kept within one grid size of it.
    auto limit = [this](int64_t value) { return int32_t(std::clamp<int64_t>(value, -m_size, 2 * int64_t(m_size))); };
    const int32_t col1 = limit(int64_t(col0) + width - 1), row1 = limit(int64_t(row0) + height - 1);
    col0 = limit(col0);
    row0 = limit(row0);
    // Level by level, finest first, the window of node centres whose squares (with their
    // neighbours' children) can see the rectangle. Only centres are written: the bytes between them
    // mean nothing and stay as a full computation leaves them.
    for (int32_t f = 2; f < m_size; f *= 2) {
        const int32_t g = f / 2;
        const int32_t x0 = std::max(g, g + f * FloorDiv(col0 - g, f));
        const int32_t x1 = std::min(m_size - 1 - g, g + f * CeilDiv(col1 - g, f));
        const int32_t z0 = std::max(g, g + f * FloorDiv(row0 - g, f));
        const int32_t z1 = std::min(m_size - 1 - g, g + f * CeilDiv(row1 - g, f));
        for (int32_t row = z0; row <= z1; row += f)
            for (int32_t col = x0; col <= x1; col += f)
                m_error_metric[Index(col, row)] = NodeError(col, row, g);
    }
    const t_region region{col0, row0, col1, row1};
    const int32_t half = (m_size - 1) / 2;
    BuildNode(half, half, half, 0, 0, &region);
}
