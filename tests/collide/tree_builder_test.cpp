/*
 * Checks the boxes computed for primitives and the binary trees built over them. Records are
 * packed into one word array, the builder makes a tree whose leaves keep record offsets, and
 * Serialize writes it, with the records copied in, as nested blocks behind headers. Boxes are
 * compared with ones worked out in double precision, written trees are walked block by block, and
 * built trees are read through GetNode. A record's tag is its number, which lets the walks show
 * that each record occurs once. Serialising needs a finished tree with one root and the same
 * record words that were given to Build.
 */
#include "collide/prim_types.h"
#include "collide/tree/prim_bounds.h"
#include "collide/tree/tree_builder.h"
#include "collide/tree/tree_node_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace {

// An absolute slack. The random primitives stay below 16 in each coordinate, where neighbouring
// floats are about 0.000001 apart, so it covers some two hundred such steps.
constexpr float kTolerance = 2e-4f;

// Packed input records: code word (kind, two extra words), floats, tag (the record's number), flags.
struct t_records {
    std::vector<int32_t> words;
    // Rises with each record, so it can be compared directly with a sorted list of leaf offsets.
    std::vector<int32_t> offsets;

    void Add(int kind, const std::vector<float>& floats, int32_t flags)
    {
        // The offset is taken before the code word goes in and the tag after the offset is stored,
        // so the first record has offset 0 and tag 0. A sphere takes 1 + 4 + 2 = 7 words, which
        // puts a second sphere at offset 7.
        offsets.push_back(int32_t(words.size()));
        words.push_back(PrimCodeWord(kind, 2));
        for (float f : floats)
            words.push_back(std::bit_cast<int32_t>(f));
        words.push_back(int32_t(offsets.size() - 1));
        words.push_back(flags);
    }
    int Count() const { return int(offsets.size()); }
};

std::vector<float> Sphere(float x, float y, float z, float r) { return {x, y, z, r}; }

// Random primitives of every kind with a bound, in a cube of side 20.
class CPrimitiveMaker {
public:
    explicit CPrimitiveMaker(uint32_t seed) : m_random(seed) {}

    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_random); }
    // C++ leaves the order in which constructor arguments are evaluated to the compiler, so the
    // same seed can give its three draws to different axes under gcc and clang.
    Vec3 Point() { return Vec3(Uniform(-10, 10), Uniform(-10, 10), Uniform(-10, 10)); }

    // Returns the floats in the order of the kind's record, or none for a kind without a rule. The
    // draws come from one running sequence, so adding or moving one changes the later shapes of
    // the same seed and with them the stored tree hashes.
    std::vector<float> Make(int kind)
    {
        const Vec3 p = Point();
        const Vec3 q = Vec3Add(p, Vec3(Uniform(-2, 2), Uniform(-2, 2), Uniform(-2, 2)));
        const float r = Uniform(0.05f, 1.0f);
        switch (kind) {
        case PRIM_SPHERE:
            return {p.x, p.y, p.z, r};
        case PRIM_CAPSULE:
        case PRIM_CYLINDER:
        case PRIM_CONE:
            return {p.x, p.y, p.z, q.x, q.y, q.z, r};
        case PRIM_OBB:
        case PRIM_ELLIPSOID: {
            // A rotation from a random unit quaternion; axes in the columns.
            float w = Uniform(-1, 1), x = Uniform(-1, 1), y = Uniform(-1, 1), z = Uniform(-1, 1);
            // The terms below form a rotation only for a quaternion of length 1; otherwise the
            // axes would not be unit vectors and the half extents would no longer be true lengths.
            const float n = 1.0f / std::sqrt(w * w + x * x + y * y + z * z);
            w *= n, x *= n, y *= n, z *= n;
            // Each row holds three axis terms and one centre coordinate, then come the half
            // extents and the reserved 1. ExactBox relies on this when it reads row i, axis j as
            // f[4 * i + j].
            return {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),     p.x,
                    2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),     p.y,
                    2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y), p.z,
                    Uniform(0.1f, 1.5f),     Uniform(0.1f, 1.5f),     Uniform(0.1f, 1.5f),     1.0f};
        }
        case PRIM_TRIANGLE: {
            const Vec3 s = Vec3Add(p, Vec3(Uniform(-2, 2), Uniform(-2, 2), Uniform(-2, 2)));
            return {p.x, p.y, p.z, q.x, q.y, q.z, s.x, s.y, s.z};
        }
        // The height may be negative, so a wall can hang below its two end points.
        case PRIM_WALL:
            return {p.x, p.y, p.z, q.x, q.y, q.z, Uniform(-3, 3)};
        }
        return {};
    }

private:
    std::mt19937 m_random;
};

// Mixed sets step through this list by record number, so its order and length decide which shape
// each record gets, and the stored hashes depend on that.
constexpr int kBoundedKinds[] = {PRIM_SPHERE, PRIM_CAPSULE, PRIM_CYLINDER, PRIM_CONE,
                                 PRIM_OBB,    PRIM_ELLIPSOID, PRIM_TRIANGLE, PRIM_WALL};

// The exact axis-aligned box of a primitive, worked out in double precision: lo, hi.
void ExactBox(int kind, const float* f, double lo[3], double hi[3])
{
    auto extend = [&](int i, double v) {
        lo[i] = std::min(lo[i], v);
        hi[i] = std::max(hi[i], v);
    };
    // Starting with the ends inverted lets the first extend set both of them.
    for (int i = 0; i < 3; ++i) {
        lo[i] = 1e30;
        hi[i] = -1e30;
    }
    double u[3] = {}, length = 0;  // the axis of a cylinder or cone
    // The two ends have to differ, or there is no direction to divide out. The cone of length 0 is
    // therefore tested on its own and not through this function.
    if (kind == PRIM_CYLINDER || kind == PRIM_CONE) {
        for (int i = 0; i < 3; ++i)
            length += double(f[3 + i] - f[i]) * (f[3 + i] - f[i]);
        length = std::sqrt(length);
        for (int i = 0; i < 3; ++i)
            u[i] = (f[3 + i] - f[i]) / length;
    }
    for (int i = 0; i < 3; ++i) {
        // A circle of radius r across the unit axis u reaches r * sqrt(1 - u[i]^2) along axis i.
        // For u = (0.6, 0.8, 0) the factors are 0.8, 0.6 and 1. Rounding can push u[i]^2 just
        // above 1, and the max keeps the root from becoming NaN.
        const double across = std::sqrt(std::max(0.0, 1 - u[i] * u[i]));
        switch (kind) {
        case PRIM_SPHERE:
            extend(i, double(f[i]) - f[3]);
            extend(i, double(f[i]) + f[3]);
            break;
        case PRIM_CAPSULE:
            for (int end : {0, 3}) {
                extend(i, double(f[end + i]) - f[6]);
                extend(i, double(f[end + i]) + f[6]);
            }
            break;
        case PRIM_CYLINDER:  // the rims of both caps
            for (int end : {0, 3}) {
                extend(i, f[end + i] - f[6] * across);
                extend(i, f[end + i] + f[6] * across);
            }
            break;
        case PRIM_CONE:  // the base rim and the apex
            extend(i, f[i] - f[6] * across);
            extend(i, f[i] + f[6] * across);
            extend(i, f[3 + i]);
            break;
        case PRIM_OBB:
        case PRIM_ELLIPSOID: {
            // A box reaches the sum of its axes' absolute parts, an ellipsoid the root of the sum
            // of their squares. With a row (0.6, 0.8, 0) and half sizes of 1, that is 1.4 for the
            // box and 1.0 for the ellipsoid.
            double half = 0;
            for (int j = 0; j < 3; ++j) {
                const double a = double(f[4 * i + j]) * f[12 + j];
                half += kind == PRIM_OBB ? std::fabs(a) : a * a;
            }
            if (kind == PRIM_ELLIPSOID)
                half = std::sqrt(half);
            extend(i, f[4 * i + 3] - half);
            extend(i, f[4 * i + 3] + half);
            break;
        }
        case PRIM_TRIANGLE:
            for (int v = 0; v < 3; ++v)
                extend(i, f[3 * v + i]);
            break;
        case PRIM_WALL:
            // Only y gets the height, so the four corners are the two ends and the same ends moved
            // up or down. Extending by each corner makes the sign of the height irrelevant.
            for (int end : {0, 3}) {
                extend(i, f[end + i]);
                extend(i, f[end + i] + (i == 1 ? f[6] : 0.0f));
            }
            break;
        }
    }
}

// Whether a box holds the exact box of the primitive (tight: within the tolerance of its faces).
testing::AssertionResult BoxHolds(const float* centre_half, int kind, const float* f, bool tight)
{
    double lo[3], hi[3];
    ExactBox(kind, f, lo, hi);
    for (int i = 0; i < 3; ++i) {
        // Widening to double before the subtraction keeps the check from adding float rounding of
        // its own.
        const double box_lo = double(centre_half[i]) - centre_half[3 + i];
        const double box_hi = double(centre_half[i]) + centre_half[3 + i];
        if (box_lo > lo[i] + kTolerance || box_hi < hi[i] - kTolerance)
            return testing::AssertionFailure() << "kind " << kind << " axis " << i << ": [" << box_lo << ", "
                                               << box_hi << "] misses [" << lo[i] << ", " << hi[i] << "]";
        // The tight form is for a primitive's own box. A node's box spans several primitives and
        // may be wider than any one of them, so the tree checks leave it off.
        if (tight && (box_lo < lo[i] - kTolerance || box_hi > hi[i] + kTolerance))
            return testing::AssertionFailure() << "kind " << kind << " axis " << i << ": [" << box_lo << ", "
                                               << box_hi << "] is wider than [" << lo[i] << ", " << hi[i] << "]";
    }
    return testing::AssertionSuccess();
}

std::vector<float> RecordFloats(const int32_t* record)
{
    std::vector<float> floats;
    for (int i = 0; i < PrimRecordFloatCount(record[0]); ++i)
        floats.push_back(std::bit_cast<float>(record[1 + i]));
    return floats;
}

// Walks a serialised tree with ReadTreeNode and checks its structure.
class CTreeWalk {
public:
    CTreeWalk(int records, int bucket) : m_seen(size_t(records), 0), m_bucket(bucket) {}

    // Checks the node at `node` → its leaf count; adds to `flags` the OR of its records' flags.
    int Node(const int32_t* node, int32_t& flags)
    {
        // A header is nine words: the signed size, the code, centre and half extents in words 2 to
        // 7, and the flags in word 8. The size counts the header and everything below it.
        int32_t code, trailing;
        const int32_t* data;
        const int32_t* next = ReadTreeNode(node, &code, &data, &trailing);
        EXPECT_EQ(code, 261);
        EXPECT_EQ(next, node + 9);
        float box[6];
        for (int i = 0; i < 6; ++i)
            box[i] = std::bit_cast<float>(data[i]);
        // The sign of the size only tells what follows the header: records if negative, two child
        // nodes otherwise. Its magnitude is the length.
        const int32_t* end = node + std::abs(node[0]);
        int32_t below = 0, leaves = 0;
        if (node[0] < 0) {
            // The records lie back to back with no count, so reaching the end of the block is what
            // stops the walk.
            for (const int32_t* record = next; record < end; record = NextPrimitiveRecord(record), ++leaves) {
                const std::vector<float> floats = RecordFloats(record);
                const int32_t n = PrimRecordFloatCount(record[0]);
                EXPECT_TRUE(BoxHolds(box, PrimCodeKind(record[0]), floats.data(), false));
                // The tag is the first word after the floats and the flags the second. at() throws
                // on a tag out of range, so a misread record fails the test instead of writing
                // past the counts.
                ++m_seen.at(size_t(record[1 + n]));
                below |= record[2 + n];
            }
            // A single record is accepted whatever the bucket, because a leaf cannot be split
            // further; that is the only way a bucket of 0 can be met.
            EXPECT_TRUE(leaves == 1 || leaves <= m_bucket) << leaves << " records after one header";
        } else {
            // No link to the second child is stored: it starts where the first one's block ends,
            // so a wrong size in the first child breaks everything after it.
            const int32_t* second = next + std::abs(next[0]);
            leaves = Node(next, below) + Node(second, below);
            // The two children have to fill the parent's block exactly, with no gap and no
            // overrun.
            EXPECT_EQ(second + std::abs(second[0]), end);
            // A subtree that fits the bucket has to be written as one header with its records, so
            // an inner node must hold more leaves than that.
            EXPECT_GT(leaves, m_bucket);
            ChildInside(box, next);
            ChildInside(box, second);
        }
        EXPECT_EQ(trailing, below) << "the header's flags word";
        flags |= below;
        return leaves;
    }

    const std::vector<int>& Seen() const { return m_seen; }

private:
    static void ChildInside(const float* box, const int32_t* child)
    {
        // Boxes are kept as centre and half extents, so working out their faces rounds; without
        // the slack a child sharing a face with its parent could seem to stick out.
        for (int i = 0; i < 3; ++i) {
            const float c = std::bit_cast<float>(child[2 + i]), h = std::bit_cast<float>(child[5 + i]);
            EXPECT_GE(c - h, box[i] - box[3 + i] - kTolerance);
            EXPECT_LE(c + h, box[i] + box[3 + i] + kTolerance);
        }
    }

    std::vector<int> m_seen;
    int m_bucket;
};

std::vector<int32_t> Serialized(CTreeBuilder& builder, const t_records& records, int bucket)
{
    // A negative size means there is no single tree to write. The empty vector passes that on, and
    // callers that need a tree have to check for it.
    const int size = builder.GetSerializedSize(records.words.data(), bucket);
    if (size < 0)
        return {};
    // The filler is not 0, so a word that Serialize leaves out does not pass for an empty flags
    // word or a zero coordinate.
    std::vector<int32_t> out(size_t(size), 0x7eadbeef);
    EXPECT_EQ(builder.Serialize(records.words.data(), out.data(), bucket), size);
    return out;
}

// The leaves' offsets below a node of the builder.
void CollectLeaves(const CTreeBuilder& builder, int node, std::vector<int>& out)
{
    // child0 has two meanings: in a leaf it is the offset of the record in the input, in an inner
    // node the index of another node. The leaf flag has to be tested before it is followed.
    const CTreeBuilder::t_node& n = builder.GetNode(node);
    if (n.flags & TREE_NODE_LEAF) {
        out.push_back(n.child0);
        return;
    }
    CollectLeaves(builder, n.child0, out);
    CollectLeaves(builder, n.child1, out);
}

TEST(PrimitiveBounds, EveryBoxIsTheExactBoxOfItsPrimitive)
{
    CPrimitiveMaker maker(7);
    for (int kind : kBoundedKinds) {
        for (int i = 0; i < 200; ++i) {
            const std::vector<float> f = maker.Make(kind);
            const t_prim_box box = PrimitiveBounds(kind, f.data());
            // Centre first, then half extents, the same order as in a written header, so BoxHolds
            // serves both.
            const float centre_half[6] = {box.centre.x, box.centre.y, box.centre.z, box.half.x, box.half.y, box.half.z};
            ASSERT_TRUE(BoxHolds(centre_half, kind, f.data(), true)) << "sample " << i;
        }
    }
    // Degenerate shapes: an axis-parallel cylinder, a cone of length 0, a downward wall.
    const float cylinder[7] = {0, 0, 0, 0, 4, 0, 1};
    const t_prim_box c = PrimitiveBounds(PRIM_CYLINDER, cylinder);
    EXPECT_FLOAT_EQ(c.centre.y, 2.0f);
    EXPECT_NEAR(c.half.x, 1.0f, 1e-5f);  // the rim direction is made unit by the fast estimate
    EXPECT_FLOAT_EQ(c.half.y, 2.0f);
    // Both ends coincide, so the axis has no direction and dividing by its length would give NaN.
    // Only a finite half extent that is not negative is asked for.
    const float flat_cone[7] = {1, 1, 1, 1, 1, 1, 2};
    const t_prim_box k = PrimitiveBounds(PRIM_CONE, flat_cone);
    EXPECT_TRUE(std::isfinite(k.half.x) && k.half.x >= 0.0f);
    // The ends are at y = 5 and 7 and the height of -3 adds 2 and 4, so the box has to run from 2
    // to 7.
    const float wall[7] = {0, 5, 0, 4, 7, 0, -3};
    const t_prim_box w = PrimitiveBounds(PRIM_WALL, wall);
    EXPECT_FLOAT_EQ(w.centre.y - w.half.y, 2.0f);
    EXPECT_FLOAT_EQ(w.centre.y + w.half.y, 7.0f);
}

TEST(PrimitiveBounds, KindsWithoutARuleGetAnEmptyBoxAtTheirFirstPoint)
{
    // These kinds get a box of size 0 at (1, 2, 3), so the far end (7, 8, 9) is not covered. Such
    // a primitive is not bounded by its tree node.
    const float segment[6] = {1, 2, 3, 7, 8, 9};
    for (int kind : {PRIM_POINT, PRIM_SEGMENT, PRIM_RAY, PRIM_OBB_ROWS}) {
        const t_prim_box box = PrimitiveBounds(kind, segment);
        EXPECT_EQ(box.centre.x, 1.0f);
        EXPECT_EQ(box.centre.z, 3.0f);
        EXPECT_EQ(box.half.x + box.half.y + box.half.z, 0.0f);
    }
    // With a single float there are not three coordinates to read, so the box falls back to the
    // origin.
    const t_prim_box shape = PrimitiveBounds(37, segment);  // one float: no point
    EXPECT_EQ(shape.centre.x + shape.centre.y + shape.centre.z, 0.0f);
}

TEST(TreeBuilder, NoRecordsFailAndOneRecordIsTheRoot)
{
    CTreeBuilder builder;
    t_records records;
    // The last two arguments limit the number of merges and the size of a merged box; -1 and -1.0f
    // switch them off.
    EXPECT_EQ(builder.Build(records.words.data(), 0, -1, -1.0f), 0);
    EXPECT_EQ(builder.GetRoot(), -1);
    EXPECT_EQ(builder.GetSerializedSize(records.words.data(), 10), -1);

    records.Add(PRIM_SPHERE, Sphere(1, 2, 3, 0.5f), 0x40);
    ASSERT_EQ(builder.Build(records.words.data(), 1, -1, -1.0f), 1);
    const CTreeBuilder::t_node& root = builder.GetNode(builder.GetRoot());
    EXPECT_EQ(root.flags, TREE_NODE_ACCEPTED | TREE_NODE_LEAF);
    // This is the record's offset, not a node index.
    EXPECT_EQ(root.child0, 0);
    const std::vector<int32_t> out = Serialized(builder, records, 10);
    // One header of 9 words and a sphere record of 7. The size is written as -16 because records
    // and not child nodes follow, and the record itself is copied word for word.
    ASSERT_EQ(out.size(), 9u + 7u);
    EXPECT_EQ(out[0], -16);
    EXPECT_EQ(out[8], 0x40);
    EXPECT_TRUE(std::equal(records.words.begin(), records.words.end(), out.begin() + 9));
}

TEST(TreeBuilder, PrimitivesOfRadiusZeroStillMerge)
{
    // Without the smallest search radius of 0.00002 the radius would stay 0 and no pass would end.
    for (bool coincident : {false, true}) {
        // The second layout puts all centres on one point. The first has rows of seven spheres,
        // 0.00002 apart within a row and 1 apart between rows, so very small and ordinary
        // distances meet in one tree.
        t_records records;
        for (int i = 0; i < 40; ++i)
            records.Add(PRIM_SPHERE, coincident ? Sphere(3, 3, 3, 0) : Sphere(0.00002f * float(i % 7), float(i / 7), 0, 0), 0);
        CTreeBuilder builder;
        ASSERT_EQ(builder.Build(records.words.data(), records.Count(), -1, -1.0f), 1) << coincident;
        std::vector<int> leaves;
        CollectLeaves(builder, builder.GetRoot(), leaves);
        std::sort(leaves.begin(), leaves.end());
        // Equality with the offsets shows that no record was lost or used twice.
        EXPECT_EQ(leaves, records.offsets);
    }
}

TEST(TreeBuilder, FarRecordsMergeOnceTheRadiusReachesThem)
{
    t_records records;
    records.Add(PRIM_SPHERE, Sphere(-500, 0, 0, 1), 1);
    records.Add(PRIM_SPHERE, Sphere(500, 0, 0, 1), 2);
    CTreeBuilder builder;
    ASSERT_EQ(builder.Build(records.words.data(), 2, -1, -1.0f), 1);
    const CTreeBuilder::t_node& root = builder.GetNode(builder.GetRoot());
    // The offsets are 0 and 7 and the children may come in either order, so their sum is compared.
    EXPECT_EQ(builder.GetNode(root.child0).child0 + builder.GetNode(root.child1).child0, records.offsets[1]);
    EXPECT_EQ(root.prim_flags, 3);
    // The spheres reach from -501 to 501, which makes the half extent 501.
    EXPECT_FLOAT_EQ(root.box.half.x, 501.0f);
}

// Three spheres of radius 1 on a line, both neighbour pairs within the first search radius (2 x
// sqrt 3): the closer pair is merged, the other candidate sharing the middle sphere is dropped.
// With one merge allowed, that merge is the root.
TEST(TreeBuilder, TheSmallestOfCandidatesSharingAChildIsMerged)
{
    struct Case {
        // In the first case the gaps between centres are 3 and 3.4, so records 0 and 1 go
        // together; in the second they are 3.4 and 3, so records 1 and 2 do.
        float a, b, c;  // x of the three spheres of radius 1
        int pair[2];    // the records of the first merge
    } cases[] = {
        {0, 3, 6.4f, {0, 1}},
        {0, 3.4f, 6.4f, {1, 2}},
    };
    for (const Case& c : cases) {
        t_records records;
        for (float x : {c.a, c.b, c.c})
            records.Add(PRIM_SPHERE, Sphere(x, 0, 0, 1), 0);
        const std::vector<int> pair = {records.offsets[size_t(c.pair[0])], records.offsets[size_t(c.pair[1])]};
        for (int max_merges : {-1, 1}) {
            CTreeBuilder builder;
            ASSERT_EQ(builder.Build(records.words.data(), 3, max_merges, -1.0f), 1);
            const CTreeBuilder::t_node& root = builder.GetNode(builder.GetRoot());
            int first = builder.GetRoot();
            // In a full tree of three records one child of the root is a lone leaf and the other
            // is the pair, in either order. With one merge allowed the root is already the pair.
            if (max_merges == -1)
                first = builder.GetNode(root.child0).flags & TREE_NODE_LEAF ? root.child1 : root.child0;
            std::vector<int> leaves;
            CollectLeaves(builder, first, leaves);
            std::sort(leaves.begin(), leaves.end());
            EXPECT_EQ(leaves, pair) << c.b << " merges " << max_merges;
        }
    }
}

TEST(TreeBuilder, ABucketOfAllLeavesIsOneHeaderAndTheRecords)
{
    CPrimitiveMaker maker(3);
    t_records records;
    for (int i = 0; i < 12; ++i)
        records.Add(PRIM_SPHERE, maker.Make(PRIM_SPHERE), 1 << i);
    CTreeBuilder builder;
    ASSERT_EQ(builder.Build(records.words.data(), records.Count(), -1, -1.0f), 1);
    // 12 is exactly the number of records and must still fit in one bucket; 100 shows that a
    // larger bucket changes nothing.
    for (int bucket : {12, 100}) {
        const std::vector<int32_t> out = Serialized(builder, records, bucket);
        ASSERT_EQ(out.size(), 9 + records.words.size());
        EXPECT_EQ(out[0], -int32_t(out.size()));
        // Each record has one bit of its own, bits 0 to 11, so a lost record would leave a hole in
        // the OR.
        EXPECT_EQ(out[8], 0xfff);
        CTreeWalk walk(records.Count(), bucket);
        int32_t flags = 0;
        EXPECT_EQ(walk.Node(out.data(), flags), 12);
    }
}

TEST(TreeBuilder, SerialisedTreesHoldEveryRecordOnceInsideTheirBoxes)
{
    struct Case {
        bool mixed;  // every bounded kind, else spheres only
        int count;
        // 0 and 1 both give each record its own header; the larger buckets mix inner nodes with
        // blocks of several records.
        int bucket;
    } cases[] = {{false, 100, 10}, {true, 100, 10}, {true, 100, 0}, {true, 64, 1}, {true, 300, 25}};
    for (const Case& c : cases) {
        CPrimitiveMaker maker(uint32_t(c.count + c.bucket));
        t_records records;
        for (int i = 0; i < c.count; ++i) {
            const int kind = c.mixed ? kBoundedKinds[i % std::size(kBoundedKinds)] : PRIM_SPHERE;
            // The shift stays at 30 or below, clear of the sign bit; records 31 apart share a
            // flag.
            records.Add(kind, maker.Make(kind), 1 << (i % 31));
        }
        CTreeBuilder builder;
        ASSERT_EQ(builder.Build(records.words.data(), records.Count(), -1, -1.0f), 1);
        EXPECT_EQ(builder.CountLeaves(builder.GetRoot()), c.count);
        const std::vector<int32_t> out = Serialized(builder, records, c.bucket);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(std::abs(out[0]), int32_t(out.size()));
        CTreeWalk walk(records.Count(), c.bucket);
        int32_t flags = 0;
        EXPECT_EQ(walk.Node(out.data(), flags), c.count);
        // A lost record would leave a 0 here and one written twice a 2, which the leaf total alone
        // could miss if both happened.
        EXPECT_EQ(walk.Seen(), std::vector<int>(size_t(c.count), 1)) << c.mixed << " bucket " << c.bucket;
    }
}

TEST(TreeBuilder, ASizeLimitLeavesAForestOfUnmergedRoots)
{
    t_records records;
    for (int i = 0; i < 8; ++i)
        records.Add(PRIM_SPHERE, Sphere(float(i / 2) * 50.0f + float(i % 2) * 2.0f, 0, 0, 1), 0);
    CTreeBuilder builder;
    // The centres are 0, 2, 50, 52 and so on. A pair's box is 4 x 2 x 2, within the limit of 5,
    // while two pairs together would be 54 long. The build still succeeds; it just ends without a
    // single root, so there is nothing to serialise.
    ASSERT_EQ(builder.Build(records.words.data(), records.Count(), -1, 5.0f), 1);
    EXPECT_EQ(builder.GetRoot(), -1);
    EXPECT_EQ(builder.GetSerializedSize(records.words.data(), 10), -1);
    // Four pairs of spheres 2 apart, 50 between the pairs: each pair is one root of the forest.
    std::vector<int> leaves;
    int roots = 0;
    for (int i = 0; i < builder.GetNodeCount(); ++i) {
        const CTreeBuilder::t_node& n = builder.GetNode(i);
        // A node still marked as a candidate was not merged into the forest, so it is passed over
        // even if it carries the root flag.
        if (!(n.flags & TREE_NODE_FOREST_ROOT) || (n.flags & TREE_NODE_CANDIDATE))
            continue;
        ++roots;
        EXPECT_FALSE(n.flags & TREE_NODE_LEAF);
        CollectLeaves(builder, i, leaves);
    }
    EXPECT_EQ(roots, 4);
    std::sort(leaves.begin(), leaves.end());
    EXPECT_EQ(leaves, records.offsets);
}

TEST(TreeBuilder, NonFiniteInputFailsInsteadOfSearchingForever)
{
    t_records records;
    records.Add(PRIM_SPHERE, Sphere(0, 0, 0, 1), 0);
    records.Add(PRIM_SPHERE, Sphere(NAN, 0, 0, 1), 0);
    records.Add(PRIM_SPHERE, Sphere(3, 0, 0, 1), 0);
    CTreeBuilder builder;
    // One NaN centre fails the whole build, although the other two spheres could be joined.
    EXPECT_EQ(builder.Build(records.words.data(), records.Count(), -1, -1.0f), 0);
    EXPECT_EQ(builder.GetSerializedSize(records.words.data(), 10), -1);
}

TEST(TreeBuilder, ARebuildGivesTheTreeOfAFreshBuilderAndClearEndsTheTree)
{
    CPrimitiveMaker maker(11);
    t_records first, second;
    // Both sets have the same number of records but different kinds, so boxes or nodes left over
    // from the first build would show in the second tree.
    for (int i = 0; i < 150; ++i) {
        first.Add(PRIM_CAPSULE, maker.Make(PRIM_CAPSULE), i);
        second.Add(PRIM_OBB, maker.Make(PRIM_OBB), i);
    }
    CTreeBuilder reused, fresh;
    ASSERT_EQ(reused.Build(first.words.data(), first.Count(), -1, -1.0f), 1);
    ASSERT_EQ(reused.Build(second.words.data(), second.Count(), -1, -1.0f), 1);
    ASSERT_EQ(fresh.Build(second.words.data(), second.Count(), -1, -1.0f), 1);
    EXPECT_EQ(Serialized(reused, second, 10), Serialized(fresh, second, 10));
    EXPECT_EQ(fresh.EvaluateNode(fresh.GetRoot(), 3, 1.0f), 0) << "the build's steps need a running build";
    // 2 is the answer outside a running build, expected here with a finished tree and again below
    // after Clear.
    EXPECT_EQ(fresh.FindCandidates(1.0f), 2);
    reused.Clear();
    EXPECT_EQ(reused.GetSerializedSize(second.words.data(), 10), -1);
    EXPECT_EQ(reused.FindCandidates(1.0f), 2);
}

TEST(TreeBuilder, RecordsWithoutAFlagsWordCountAsFlagsZero)
{
    // Two extra words carry the flags in the second; with fewer there is none (and the last record
    // must not be read past).
    std::vector<int32_t> words;
    for (int i = 0; i < 3; ++i) {
        // The middle record has one extra word, which is a tag and not flags, so its 0x55 must not
        // turn up in the root's flags.
        words.push_back(PrimCodeWord(PRIM_SPHERE, i == 1 ? 1 : 0));
        for (float f : Sphere(float(i), 0, 0, 0.5f))
            words.push_back(std::bit_cast<int32_t>(f));
        if (i == 1)
            words.push_back(0x55);
    }
    CTreeBuilder builder;
    ASSERT_EQ(builder.Build(words.data(), 3, -1, -1.0f), 1);
    EXPECT_EQ(builder.GetNode(builder.GetRoot()).prim_flags, 0);
    // Three records fit the bucket of 10, so there is one header and the records of 5, 6 and 5
    // words: 25 in all.
    EXPECT_EQ(builder.GetSerializedSize(words.data(), 10), 9 + int(words.size()));
}

TEST(TreeBuilder, TriangleTreesHoldEveryTriangleOnce)
{
    CPrimitiveMaker maker(5);
    std::vector<float> triangles;
    for (int i = 0; i < 300; ++i) {
        const std::vector<float> t = maker.Make(PRIM_TRIANGLE);
        triangles.insert(triangles.end(), t.begin(), t.end());
    }
    CTreeBuilder builder;
    ASSERT_EQ(builder.BuildFromTriangles(triangles.data(), 300), 1);
    std::vector<int> leaves;
    CollectLeaves(builder, builder.GetRoot(), leaves);
    std::sort(leaves.begin(), leaves.end());
    ASSERT_EQ(leaves.size(), 300u);
    // A triangle tree has no records, so a leaf keeps the index of the triangle's first float, 9
    // apart from one triangle to the next.
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(leaves[size_t(i)], 9 * i);
    const t_prim_box root = builder.GetNode(builder.GetRoot()).box;
    const float box[6] = {root.centre.x, root.centre.y, root.centre.z, root.half.x, root.half.y, root.half.z};
    for (int i = 0; i < 300; ++i)
        EXPECT_TRUE(BoxHolds(box, PRIM_TRIANGLE, triangles.data() + 9 * i, false));
    // The null record pointer is fine only because the call has to refuse before reading any
    // record.
    EXPECT_EQ(builder.GetSerializedSize(nullptr, 10), -1) << "a triangle tree has no serialised form";
}

// FNV-1a over 32-bit words.
uint64_t WordsHash(const int32_t* words, size_t count)
{
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < count; ++i) {
        // The hash takes a whole word per step instead of a byte, so it differs from a byte-wise
        // FNV-1a of the same memory. The cast to unsigned keeps a negative word from filling the
        // upper 32 bits with ones.
        hash ^= uint32_t(words[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}

TEST(TreeBuilder, TreesWithoutLimitsAreExactShallowAndStayTheTreesTheirSplitsGive)
{
    // A build without limits splits the records top-down. Its trees hold every record once, each
    // inner node the exact box of its leaves' boxes and the OR of their flags, within a depth that
    // grows as log n; and they stay the trees they were, word for word: the tree decides the order
    // in which the narrow phase meets a shape's primitives. A terrain of equal triangles (equal
    // centres along rows and columns), a soup of triangles and a mix of every bounded kind.
    // Each hash as the gcc build computes it, then as the clang build does: the two compile the
    // primitive maker's arithmetic differently, so the soups' shapes (and trees) differ between them.
    struct Case {
        const char* name;
        int kind;  // PRIM_TRIANGLE in a terrain of quads (-1), any kind (0), a soup of one kind
        int count;
        // 3200 leaves need at least 12 levels, since 2^11 is 2048, and the other two sets need 11;
        // the limit leaves two or three levels for uneven splits.
        int depth;               // the deepest leaf's depth at most
        uint64_t serialised[2];  // the hash of the tree written with buckets of 10
        uint64_t walk[2];        // the hash of the tree's node indices and leaves, child 0 first
    } cases[] = {{"terrain", -1, 3200, 14, {3440633587289660709ull, 3440633587289660709ull},
                  {10708716726320119367ull, 10708716726320119367ull}},
                 {"triangle soup", PRIM_TRIANGLE, 2000, 14, {5501873496229432739ull, 13059533407759177375ull},
                  {8078863792886445287ull, 18353508220379958623ull}},
                 {"every kind", 0, 1500, 14, {18286354052295584651ull, 13657376067869881098ull},
                  {7405841994120107943ull, 94832291401834175ull}}};
#if defined(__clang__)
    // Selects the column of stored hashes; a compiler that does not define __clang__ is held to
    // the gcc values.
    const int compiler = 1;
#else
    const int compiler = 0;
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The seed is the record count, so changing a count changes the shapes too, and the hashes
        // have to be taken again.
        CPrimitiveMaker maker(uint32_t(c.count));
        t_records records;
        for (int i = 0; i < c.count; ++i) {
            if (c.kind == -1) {  // a 40 x 40 quad terrain, heights from the maker
                // Two triangles make a quad and 80 triangles a row: i = 83 is the second triangle
                // of column 1, row 1. The height is drawn per triangle, so the two halves of a
                // quad have boxes with the same centre in x and z and differ only in y.
                const float x = float(i / 2 % 40), z = float(i / 80), y = maker.Uniform(0, 0.25f);
                if (i % 2 == 0)
                    records.Add(PRIM_TRIANGLE, {x, y, z, x, y, z + 1, x + 1, y, z}, 0);
                else
                    records.Add(PRIM_TRIANGLE, {x + 1, y, z, x, y, z + 1, x + 1, y, z + 1}, 0);
                continue;
            }
            const int kind = c.kind ? c.kind : kBoundedKinds[i % std::size(kBoundedKinds)];
            records.Add(kind, maker.Make(kind), 1 << (i % 31));
        }
        CTreeBuilder builder;
        ASSERT_EQ(builder.Build(records.words.data(), records.Count(), -1, -1.0f), 1);

        // Pre-order with depths; in reverse every child comes before its parent.
        struct t_visit {
            int32_t node, depth;
        };
        // The vector is also the work queue: children are appended behind their parent, so the
        // nodes are listed level by level. The reference n points into the builder, so it survives
        // the vector growing.
        std::vector<t_visit> order{{builder.GetRoot(), 0}};
        for (size_t i = 0; i < order.size(); ++i) {
            const CTreeBuilder::t_node& n = builder.GetNode(order[i].node);
            if (!(n.flags & TREE_NODE_LEAF)) {
                order.push_back({n.child0, order[i].depth + 1});
                order.push_back({n.child1, order[i].depth + 1});
            }
        }
        std::vector<int> seen(size_t(c.count), 0);
        std::vector<std::array<float, 6>> corners(size_t(builder.GetNodeCount()));
        std::vector<int32_t> flags(size_t(builder.GetNodeCount()), 0);
        int depth = 0, exact = 0, inner = 0;
        // The test runs before the decrement, so the unsigned index ends after 0 without wrapping.
        // Going backwards, both children's corners and flags are ready when their parent is
        // reached.
        for (size_t i = order.size(); i-- > 0;) {
            const int32_t at = order[i].node;
            const CTreeBuilder::t_node& n = builder.GetNode(at);
            std::array<float, 6>& box = corners[size_t(at)];
            if (n.flags & TREE_NODE_LEAF) {
                depth = std::max(depth, order[i].depth);
                ++seen.at(size_t(records.words[size_t(n.child0) + 1 + PrimRecordFloatCount(records.words[size_t(n.child0)])]));
                // Corners are worked out once, at the leaves, and only min and max are applied on
                // the way up, so no further rounding enters them before an inner node is compared.
                box = {n.box.centre.x - n.box.half.x, n.box.centre.y - n.box.half.y, n.box.centre.z - n.box.half.z,
                       n.box.centre.x + n.box.half.x, n.box.centre.y + n.box.half.y, n.box.centre.z + n.box.half.z};
                flags[size_t(at)] = n.prim_flags;
                continue;
            }
            const std::array<float, 6>& a = corners[size_t(n.child0)];
            const std::array<float, 6>& b = corners[size_t(n.child1)];
            for (int k = 0; k < 3; ++k) {
                box[size_t(k)] = std::min(a[size_t(k)], b[size_t(k)]);
                box[size_t(k + 3)] = std::max(a[size_t(k + 3)], b[size_t(k + 3)]);
            }
            flags[size_t(at)] = flags[size_t(n.child0)] | flags[size_t(n.child1)];
            // The comparison below has no tolerance, so the order of operations counts: add or
            // subtract the corners first, then halve. A builder that joined its children's centres
            // and half extents directly could be off in the last bit and fail.
            const float expected[6] = {(box[0] + box[3]) * 0.5f, (box[1] + box[4]) * 0.5f, (box[2] + box[5]) * 0.5f,
                                       (box[3] - box[0]) * 0.5f, (box[4] - box[1]) * 0.5f, (box[5] - box[2]) * 0.5f};
            const float got[6] = {n.box.centre.x, n.box.centre.y, n.box.centre.z, n.box.half.x, n.box.half.y, n.box.half.z};
            exact += std::equal(expected, expected + 6, got) ? 1 : 0;
            ++inner;
            EXPECT_EQ(n.prim_flags, flags[size_t(at)]);
        }
        EXPECT_EQ(seen, std::vector<int>(size_t(c.count), 1));
        EXPECT_EQ(exact, inner) << "inner nodes whose box is the exact box of their leaves";
        EXPECT_LE(depth, c.depth);

        const std::vector<int32_t> out = Serialized(builder, records, 10);
        // Only node indices are hashed, in the order of the queue. This pins how the builder
        // numbers its nodes and which child comes first, so a harmless-looking renumbering also
        // changes the hash.
        std::vector<int32_t> walk;
        for (const t_visit& visit : order)
            walk.push_back(visit.node);
        // The written form includes box bits and the order of the records within a bucket, so a
        // change in either shows here even if every check above still passes.
        EXPECT_EQ(WordsHash(out.data(), out.size()), c.serialised[compiler]);
        EXPECT_EQ(WordsHash(walk.data(), walk.size()), c.walk[compiler]);
    }
}

}  // namespace
