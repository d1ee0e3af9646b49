// What the broad phase's passes share: the closed box test of two records, the centre statistics
// that choose an axis and the sort key of a box extent.
#pragma once

#include "quorv/sim/quorv_sim_ctx.h"
#include "quorv/sim/quorv_sim_profile.h"

#include <cmath>
#include <limits>

namespace quorv_broad {

// Closed boxes: touching counts.
inline bool BoxesOverlap(const float* min_a, const float* max_a, const float* min_b, const float* max_b)
{
    return min_a[0] <= max_b[0] && min_b[0] <= max_a[0] && min_a[1] <= max_b[1] && min_b[1] <= max_a[1] &&
           min_a[2] <= max_b[2] && min_b[2] <= max_a[2];
}
inline bool RecordsOverlap(const SubdivEntry& a, const SubdivEntry& b) { return BoxesOverlap(a.min, a.max, b.min, b.max); }

// Per axis the sum and the sum of squares of the box centres.
struct t_centre_stats {
    float sum[3] = {};
    float squares[3] = {};

    void Add(const float* min, const float* max)
    {
        for (int a = 0; a < 3; ++a) {
            const float c = (min[a] + max[a]) * 0.5f;
            sum[a] += c;
            squares[a] += c * c;
        }
    }
    // The axis of largest variance over n centres: x before y on a tie, z only when strictly
    // larger than the better of the two.
    int Axis(int32_t n) const
    {
        float v[3];
        for (int a = 0; a < 3; ++a)
            v[a] = squares[a] - sum[a] * sum[a] / float(n);
        const int axis = v[1] > v[0] ? 1 : 0;
        return v[2] > v[axis] ? 2 : axis;
    }
};

// A box extent as a sort key: NaN sorts after everything, so that an order stays an order.
inline float SortKey(float v) { return std::isnan(v) ? std::numeric_limits<float>::infinity() : v; }

}  // namespace quorv_broad
