// Bipartite box pruning: the sort-and-sweep gives exactly the brute-force pairs, touching boxes
// included, on random sets and on the edge cases.
#include "platform/box_pruning/box_pruning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// The copy is sorted because the sweep's output order follows its sweep axis. The brute-force list
// is compared unsorted, so it has to come out in ascending (a, b) order already.
std::vector<std::pair<int32_t, int32_t>> Sorted(std::vector<std::pair<int32_t, int32_t>> pairs)
{
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

TEST(BoxPruning, TheSweepFindsExactlyTheBruteForcePairs)
{
    std::mt19937 random(40);
    std::uniform_real_distribution<float> position(-100.0f, 100.0f);
    std::uniform_real_distribution<float> extent(0.0f, 20.0f);
    const int kAxes[3] = {0, 2, 1};
    for (int round = 0; round < 20; ++round) {
        // The set sizes differ, so swapped arguments or counts show up: round 0 pairs 1 box with
        // 1, round 19 pairs 134 with 96.
        std::vector<t_prune_box> a(size_t(1 + round * 7)), b(size_t(1 + round * 5));
        for (auto* set : {&a, &b}) {
            for (t_prune_box& box : *set) {
                for (int axis = 0; axis < 3; ++axis) {
                    // Whole numbers make touching and shared low ends common.
                    box.centre[axis] = round % 2 ? std::floor(position(random) / 10.0f) : position(random);
                    // On odd rounds the extent divided by 10 lies in [0, 2), so floor leaves 0 or
                    // 1, and zero-size boxes are common.
                    box.extent[axis] = round % 2 ? std::floor(extent(random) / 10.0f) : extent(random);
                }
            }
        }
        std::vector<std::pair<int32_t, int32_t>> swept, brute;
        BipartiteBoxPruning(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), &swept, kAxes);
        BruteForceBipartiteBoxTest(a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), &brute);
        EXPECT_EQ(Sorted(swept), brute) << "round " << round;
        EXPECT_EQ(swept.size(), brute.size());
    }
}

TEST(BoxPruning, TouchingEqualAndEmptySets)
{
    const int kAxes[3] = {0, 1, 2};
    // Centre, then half size. a[0] ends at x = 1 where b[0] begins, the two points at x = 5
    // coincide, and b[2] starts at y = 2.1, above a[0]'s top of 1.
    const t_prune_box a[] = {{{0, 0, 0}, {1, 1, 1}}, {{5, 0, 0}, {0, 0, 0}}};
    const t_prune_box b[] = {{{2, 0, 0}, {1, 1, 1}}, {{5, 0, 0}, {0, 0, 0}}, {{0, 2.5f, 0}, {1, 0.4f, 1}}};
    // The stale pair must vanish: results replace the list, even when one set is empty.
    std::vector<std::pair<int32_t, int32_t>> pairs{{9, 9}};
    BipartiteBoxPruning(a, 2, b, 3, &pairs, kAxes);
    EXPECT_EQ(Sorted(pairs), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}}));
    BipartiteBoxPruning(a, 2, b, 0, &pairs, kAxes);
    EXPECT_TRUE(pairs.empty());
}

}  // namespace
