// The GJK property test's ground truth: primitive records of random poses
// with their support mapping and inside test in double precision, points
// sampled inside them and the largest support gap between two of them. A
// library of its own (collide_test_support), which the sanitizer build
// compiles optimised and without instrumentation: this arithmetic is the
// test's, not the engine's, and took nine tenths of the test's time there.
#pragma once
#include <array>
#include <random>
#include <vector>

namespace collide_test {

using D3 = std::array<double, 3>;

// A primitive record of one kind (a PRIM_ value) with its support mapping and inside test.
struct t_shape {
    int kind;
    std::vector<float> r;

    D3 Support(const D3& u) const;
    bool Inside(const D3& p) const;
    // Inside with its six neighbours at `margin`: at least margin / sqrt(3) deep.
    bool Deep(const D3& p, double margin) const;
    // Up to 600 points inside the solid (on a triangle), drawn from the generator.
    std::vector<D3> Samples(std::mt19937& random) const;
};

// The largest support gap min_A(u . x) - max_B(u . x) over many directions, refined locally.
double LargestGap(const t_shape& a, const t_shape& b);

// A random record of a kind within a few units of the origin.
t_shape RandomShape(int kind, std::mt19937& random);

}  // namespace collide_test
