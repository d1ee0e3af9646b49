// The mesh view and the tree build of the collision kit.
#include "platform/collkit/collkit_model.h"

#include "platform/collkit/collkit_tests.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Model building runs in a fixed order: drop the old tree, check the settings and indices, take a
// new serial, then let a temporary CTreeBuilder measure the triangles, fix the quantization grid
// and write the nodes straight into the model's vector. The grid must exist before the first node,
// since node bounds are stored as steps on it. Rounding goes outward at each stage, so a node's
// box never ends up smaller than its triangles' boxes. The mesh is a borrowed view read only
// through its pointers.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr uint32_t kQuantMax = CCollKitModel::kQuantMax;

// Relative and absolute margins around each triangle's box: wider than the rounding of any
// collider's tests and than the ray test's barycentric tolerance.
constexpr float kRelativeMargin = 1e-4f;
constexpr float kMagnitudeMargin = 1e-5f;

// Starts at 1 because 0 is the serial of a model that has not been built.
uint64_t g_next_serial = 1;

struct t_box {
    float min[3], max[3];
};

// The box of a triangle with its margin; a NaN bound opens that side to infinity.
t_box TriangleBox(const Vec3 corners[3])
{
    t_box box;
    for (int axis = 0; axis < 3; ++axis) {
        float lo = kInf, hi = -kInf;
        bool nan = false;
        for (int c = 0; c < 3; ++c) {
            const float value = CollKitAxis(corners[c], axis);
            // std::min and std::max as called here keep the old bound when the value is NaN, so
            // without this flag a NaN corner would vanish and leave a box that is too small.
            nan |= std::isnan(value);
            lo = std::min(lo, value);
            hi = std::max(hi, value);
        }
        if (nan) {
            lo = -kInf;
            hi = kInf;
        }
        // For a triangle spanning 100 to 200 this gives 0.01 + 0.002 = 0.012, so the side becomes
        // 99.988 to 200.012. The magnitude term still gives a flat triangle some thickness when it
        // lies away from zero.
        const float margin = kRelativeMargin * (hi - lo) + kMagnitudeMargin * std::max(std::fabs(lo), std::fabs(hi));
        // An infinite side makes the margin infinite or NaN; applying it could turn a good bound
        // into NaN, so such sides stay as they are.
        if (std::isfinite(margin)) {
            lo -= margin;
            hi += margin;
        }
        box.min[axis] = lo;
        box.max[axis] = hi;
    }
    return box;
}

// The centroid coordinate used for sorting: NaN sorts last.
float SortKey(float value) { return std::isnan(value) ? kInf : value; }

// A pending node, already allocated, and the half-open range of m_order it has to cover; ranges
// queued here hold at least two triangles.
struct t_work {
    uint32_t node;
    uint32_t begin, end;
    int depth;
};

class CTreeBuilder {
public:
    CTreeBuilder(const CCollKitMesh& mesh, std::vector<CCollKitModel::t_node>& nodes) : m_nodes(nodes)
    {
        const uint32_t count = mesh.GetTriangleCount();
        m_boxes.resize(count);
        m_centroids.resize(count);
        m_order.resize(count);
        for (uint32_t face = 0; face < count; ++face) {
            Vec3 corners[3];
            mesh.GetTriangle(face, corners);
            m_boxes[face] = TriangleBox(corners);
            m_centroids[face] = Vec3((corners[0].x + corners[1].x + corners[2].x) / 3.0f,
                                     (corners[0].y + corners[1].y + corners[2].y) / 3.0f,
                                     (corners[0].z + corners[1].z + corners[2].z) / 3.0f);
            m_order[face] = face;
        }
    }

    // The model's box over the finite bounds of all triangle boxes.
    void ModelBounds(float origin[3], float scale[3]) const
    {
        for (int axis = 0; axis < 3; ++axis) {
            float lo = kInf, hi = -kInf;
            for (const t_box& box : m_boxes) {
                for (float value : {box.min[axis], box.max[axis]}) {
                    // An infinite bound would make the step infinite and the grid useless. Such
                    // boxes are clamped to the grid's ends when quantized.
                    if (std::isfinite(value)) {
                        lo = std::min(lo, value);
                        hi = std::max(hi, value);
                    }
                }
            }
            if (lo > hi)
                lo = hi = 0.0f;
            origin[axis] = lo;
            // The smallest step whose top bound reaches hi.
            float step = float((double(hi) - double(lo)) / kQuantMax);
            // Narrowing the step to float may round it down, leaving step 65535 short of hi; the
            // step grows by the smallest float increments until the top is reached.
            while (lo + float(kQuantMax) * step < hi)
                step = std::nextafter(step, kInf);
            scale[axis] = step;
        }
    }

    // Builds the nodes → false when the tree would be deeper than the walks allow.
    bool Build(uint32_t* root, const float origin[3], const float scale[3])
    {
        m_origin = origin;
        m_scale = scale;
        const uint32_t count = uint32_t(m_order.size());
        if (count == 1) {
            *root = CCollKitModel::kTriangleBit;
            return true;
        }
        // n triangles make exactly n - 1 nodes, so the vector does not reallocate while building.
        // A lone triangle needs no node and was answered above as the root itself.
        m_nodes.reserve(count - 1);
        m_nodes.emplace_back();
        *root = 0;
        std::vector<t_work> work{{0, 0, count, 1}};
        while (!work.empty()) {
            // Copied, not referenced, because the entry is popped at once and later pushes may
            // reuse its place.
            const t_work item = work.back();
            work.pop_back();
            if (item.depth > CCollKitModel::kMaxDepth)
                return false;
            Quantize(item.begin, item.end, m_nodes[item.node]);
            const uint32_t middle = Split(item.begin, item.end);
            const uint32_t ranges[2][2] = {{item.begin, middle}, {middle, item.end}};
            for (int side = 0; side < 2; ++side) {
                const uint32_t begin = ranges[side][0], end = ranges[side][1];
                uint32_t child;
                if (end - begin == 1) {
                    // The top bit is free for the mark because the model refuses meshes with 2^31
                    // or more triangles.
                    child = m_order[begin] | CCollKitModel::kTriangleBit;
                } else {
                    child = uint32_t(m_nodes.size());
                    m_nodes.emplace_back();
                    work.push_back({child, begin, end, item.depth + 1});
                }
                m_nodes[item.node].child[side] = child;
            }
        }
        return true;
    }

private:
    // Sets the node's bounds to the quantized union of the range's boxes, rounded outward.
    void Quantize(uint32_t begin, uint32_t end, CCollKitModel::t_node& node) const
    {
        for (int axis = 0; axis < 3; ++axis) {
            float lo = kInf, hi = -kInf;
            for (uint32_t i = begin; i < end; ++i) {
                const t_box& box = m_boxes[m_order[i]];
                lo = std::min(lo, box.min[axis]);
                hi = std::max(hi, box.max[axis]);
            }
            node.qmin[axis] = uint16_t(QuantizeDown(lo, axis));
            node.qmax[axis] = uint16_t(QuantizeUp(hi, axis));
        }
    }
    float Dequantized(uint32_t q, int axis) const { return m_origin[axis] + float(q) * m_scale[axis]; }
    uint32_t QuantizeDown(float value, int axis) const
    {
        // Written as a negated comparison so that NaN, like minus infinity, lands on step 0. A
        // zero step means the axis has no extent, and dividing by it must be avoided.
        if (!(value > m_origin[axis]) || m_scale[axis] <= 0.0f)
            return 0;
        const double steps = std::floor((double(value) - m_origin[axis]) / m_scale[axis]);
        uint32_t q = steps >= kQuantMax ? kQuantMax : uint32_t(steps);
        // The division is done in double but walks decode in float, so the decoded bound is
        // checked and stepped down if it lies above the value. With origin 0 and step 0.5, 1.3
        // gives step 2, which decodes to 1.0.
        while (q > 0 && Dequantized(q, axis) > value)
            --q;
        return q;
    }
    uint32_t QuantizeUp(float value, int axis) const
    {
        if (!(value < Dequantized(kQuantMax, axis)) || m_scale[axis] <= 0.0f)
            return kQuantMax;
        const double steps = std::ceil((double(value) - m_origin[axis]) / m_scale[axis]);
        uint32_t q = steps <= 0.0 ? 0 : steps >= kQuantMax ? kQuantMax : uint32_t(steps);
        // Mirror of the lower bound: with origin 0 and step 0.5, 1.3 gives step 3, which decodes
        // to 1.5.
        while (q < kQuantMax && Dequantized(q, axis) < value)
            ++q;
        return q;
    }

    // Reorders the range in two and answers where the second part begins: at the centroids' mean
    // on the axis of greatest spread, or at the median when that leaves a part too small.
    uint32_t Split(uint32_t begin, uint32_t end)
    {
        double sum[3] = {}, sum_sq[3] = {};
        uint32_t finite = 0;
        for (uint32_t i = begin; i < end; ++i) {
            const Vec3& c = m_centroids[m_order[i]];
            // One NaN or infinite centroid would spoil the sums for the whole range, so it has no
            // say in the axis or the mean, yet still gets a side below.
            if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z))
                continue;
            ++finite;
            for (int axis = 0; axis < 3; ++axis) {
                const double value = CollKitAxis(c, axis);
                sum[axis] += value;
                sum_sq[axis] += value * value;
            }
        }
        int axis = 0;
        double mean = 0.0;
        if (finite > 0) {
            double best = -1.0;
            for (int a = 0; a < 3; ++a) {
                const double m = sum[a] / finite;
                // Variance as the mean of squares less the squared mean: centroids 0, 1, 2, 9 have
                // mean 3 and variance 86 / 4 - 9 = 12.5. Equal variances keep the lower axis.
                const double variance = sum_sq[a] / finite - m * m;
                if (variance > best) {
                    best = variance;
                    axis = a;
                    mean = m;
                }
            }
        }
        const uint32_t count = end - begin;
        // With 16 triangles a side needs at least 2, so a 15 to 1 split goes to the median at 8.
        // The minimum of 1 keeps small ranges from yielding an empty side, which would never
        // shrink.
        const uint32_t least = std::max(1u, count / 8);
        auto first = m_order.begin() + begin, last = m_order.begin() + end;
        // A NaN coordinate compares false and goes to the right part.
        auto middle = std::partition(first, last, [&](uint32_t face) {
            return double(CollKitAxis(m_centroids[face], axis)) < mean;
        });
        const uint32_t left = uint32_t(middle - first);
        if (left >= least && count - left >= least)
            return begin + left;
        middle = first + count / 2;
        // The comparison must be a strict ordering, which raw NaN would break, hence SortKey. The
        // index settles ties, so even triangles with identical centroids split into the same
        // halves.
        std::nth_element(first, middle, last, [&](uint32_t a, uint32_t b) {
            const float ka = SortKey(CollKitAxis(m_centroids[a], axis)), kb = SortKey(CollKitAxis(m_centroids[b], axis));
            return ka < kb || (ka == kb && a < b);
        });
        return begin + count / 2;
    }

    std::vector<CCollKitModel::t_node>& m_nodes;
    std::vector<t_box> m_boxes;
    std::vector<Vec3> m_centroids;
    // The only array that is permuted: boxes and centroids stay indexed by triangle, and each
    // node's triangles are one contiguous range here.
    std::vector<uint32_t> m_order;
    // Borrowed from the caller of Build and unset before it, so the quantizing methods may run
    // only from there.
    const float* m_origin = nullptr;
    const float* m_scale = nullptr;
};

} // namespace

void CCollKitMesh::Set(const Vec3* vertices, uint32_t vertex_count, const uint32_t* triangles,
                       uint32_t triangle_count)
{
    m_vertices = vertices;
    m_vertex_count = vertex_count;
    m_triangles = triangles;
    m_triangle_count = triangle_count;
}

bool CCollKitMesh::IndicesInRange() const
{
    // Widened before multiplying, since three times a large triangle count can exceed 32 bits.
    for (size_t corner = 0; corner < 3 * size_t(m_triangle_count); ++corner) {
        if (m_triangles[corner] >= m_vertex_count)
            return false;
    }
    return true;
}

bool CCollKitModel::Build(const CCollKitMesh* mesh, const t_collkit_build& settings)
{
    // Cleared before the checks, so a refused build leaves an empty model and not the previous
    // tree.
    m_nodes.clear();
    m_has_root = false;
    m_mesh = nullptr;
    // The null test must come first, and the index scan comes last because it reads every corner.
    // The builder fetches vertices unchecked and relies on that scan. The rules field is not
    // consulted.
    if (!mesh || settings.leaf_limit != 1 || !settings.no_leaf || !settings.quantized || settings.keep_original ||
        mesh->GetTriangleCount() >= kTriangleBit || !mesh->IndicesInRange())
        return false;
    m_mesh = mesh;
    m_serial = g_next_serial++;
    if (mesh->GetTriangleCount() == 0)
        return true;
    CTreeBuilder builder(*mesh, m_nodes);
    builder.ModelBounds(m_origin, m_scale);
    if (!builder.Build(&m_root, m_origin, m_scale)) {
        // A build stopped by the depth limit leaves nodes whose children were never filled in, so
        // they are thrown away.
        m_nodes.clear();
        m_mesh = nullptr;
        return false;
    }
    m_has_root = true;
    return true;
}

// Counts nodes in use, not the vector's spare capacity, and leaves out the borrowed mesh arrays.
size_t CCollKitModel::GetUsedBytes() const { return sizeof(*this) + m_nodes.size() * sizeof(t_node); }

bool CCollKitModel::GetRoot(uint32_t* child) const
{
    *child = m_root;
    // The child word is written either way, but it means something only when this is true; after
    // an empty build it may still hold an earlier root.
    return m_has_root;
}
