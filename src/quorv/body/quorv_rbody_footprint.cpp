// The body's footprint for the navigation walls: the world vertices of its primitives, their
// convex hull seen from above, and one wall per hull edge.
#include "quorv/body/quorv_rbody.h"

#include "collide/tree/tree_node_reader.h"
#include "foundation/kernel/assert.h"
#include "quorv/hull/quorv_hull2d.h"
#include "quorv/shape/quorv_cd_shape.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Writes the vertex at out[3 * index] when out is given.
void QuorvPutVertex(float* out, int index, const Vec3& v)
{
    // A null out makes this a counting pass: callers still return their vertex counts, so the same
    // code sizes the buffer and fills it.
    if (!out)
        return;
    out[3 * index] = v.x;
    out[3 * index + 1] = v.y;
    out[3 * index + 2] = v.z;
}

// 16 vertices of a cylinder: per k = 0..7 a rim point of the p0 cap, then the same of the p1 cap.
int QuorvCylinderVertices(const Vec3& p0, const Vec3& p1, float radius, float* out)
{
    Vec3 d = Vec3Sub(p1, p0);
    const float length = Vec3Length(d);
    Vec3 u(1.0f, 0.0f, 0.0f), v(0.0f, 0.0f, 1.0f);  // any pair across a degenerate axis
    // Below this length the direction can't be normalised reliably, so the preset u and v stay and
    // the two caps nearly coincide.
    if (length >= 0.00001f) {
        Vec3ScaleInPlace(d, 1.0f / length);
        // Builds u perpendicular to d from z and the larger of x and y, which keeps the divisor
        // above zero. For d = (0, 1, 0) this gives u = (0, 0, -1), where the other branch would
        // divide by zero.
        if (std::fabs(d.y) > std::fabs(d.x))
            u = Vec3Scale(Vec3(0.0f, d.z, -d.y), 1.0f / std::sqrt(d.y * d.y + d.z * d.z));
        else
            u = Vec3Scale(Vec3(d.z, 0.0f, -d.x), 1.0f / std::sqrt(d.x * d.x + d.z * d.z));
        v = Vec3Cross(d, u);
    }
    const Vec3 axis = Vec3Scale(d, length);
    for (int k = 0; k < 8; ++k) {
        // Steps of 45 degrees: k = 2 gives p0 plus radius times v. The points lie on the circle,
        // so the straight edges between them run slightly inside it.
        const double angle = double(k) * 3.141592654 / 4.0;
        const Vec3 rim = Vec3Add(p0, Vec3Add(Vec3Scale(u, radius * float(std::cos(angle))),
                                             Vec3Scale(v, radius * float(std::sin(angle)))));
        QuorvPutVertex(out, 2 * k, rim);
        QuorvPutVertex(out, 2 * k + 1, Vec3Add(rim, axis));
    }
    return 16;
}

// 8 corners of an oriented box (axes the columns of rotation), by the sign bits of x, y, z.
int QuorvBoxVertices(const Matrix44& rotation, const Vec3& centre, const Vec3& half, float* out)
{
    const Vec3 axes[3] = {Vec3Scale(rotation.GetColumn(0), half.x), Vec3Scale(rotation.GetColumn(1), half.y),
                          Vec3Scale(rotation.GetColumn(2), half.z)};
    for (int corner = 0; corner < 8; ++corner) {
        Vec3 p = centre;
        // Bit i set adds axis i, clear subtracts it: corner 5 (binary 101) is +x, -y, +z.
        for (int i = 0; i < 3; ++i)
            p = (corner >> i) & 1 ? Vec3Add(p, axes[i]) : Vec3Sub(p, axes[i]);
        QuorvPutVertex(out, corner, p);
    }
    return 8;
}

Vec3 QuorvParam3(const float* params, int first) { return Vec3(params[first], params[first + 1], params[first + 2]); }

} // namespace

int CQuorvRBody::RecordWorldVertices(const int32_t* record, const Matrix44& tm, float* out)
{
    // A record may hold at most 16 floats; the oriented box reads 15 of them, 12 for its frame and
    // 3 for its half sizes.
    float params[16];
    std::memcpy(params, record + 1, sizeof(float) * size_t(PrimRecordFloatCount(record[0])));
    return PrimitiveWorldVertices(record[0], params, tm, out);
}

// Returns the vertex count for the kind whether or not out is given, so the count depends on the
// code alone and both passes agree.
int CQuorvRBody::PrimitiveWorldVertices(int32_t code, const float* params, const Matrix44& tm, float* out)
{
    const Vec3 t = tm.GetTranslation();
    switch (PrimCodeKind(code)) {
    case PRIM_CYLINDER:
        // The end points go through tm but the radius is used as given, so a scale in tm would not
        // widen the cylinder.
        return QuorvCylinderVertices(tm.TransformPoint(QuorvParam3(params, 0)), tm.TransformPoint(QuorvParam3(params, 3)),
                                     params[6], out);
    case CDS_CYLINDER:
        // This kind stores no end points: it starts at the translation and runs params[0] along
        // the third column.
        return QuorvCylinderVertices(t, Vec3Add(t, Vec3Scale(tm.GetColumn(2), params[0])), params[1], out);
    case PRIM_AABB:
        return QuorvBoxVertices(tm, tm.TransformPoint(QuorvParam3(params, 0)), QuorvParam3(params, 3), out);
    case PRIM_OBB: {
        Matrix44 local;
        std::memcpy(local.m, params, sizeof(float) * 12);
        // The record stores only the upper three rows, so the last row is filled in before
        // multiplying.
        local.m[12] = local.m[13] = local.m[14] = 0.0f;
        local.m[15] = 1.0f;
        const Matrix44 world = tm.Multiply(local);
        return QuorvBoxVertices(world, world.GetTranslation(), QuorvParam3(params, 12), out);
    }
    case CDS_BOX:
        return QuorvBoxVertices(tm, t, QuorvParam3(params, 0), out);
    case PRIM_TRIANGLE:
        for (int i = 0; i < 3; ++i)
            QuorvPutVertex(out, i, tm.TransformPoint(QuorvParam3(params, 3 * i)));
        return 3;
    case CDS_TRIANGLE:
        for (int i = 0; i < 3; ++i) {
            // Each corner is a pair of coordinates along the first and third columns, so the
            // triangle lies in the plane through the translation that those columns span.
            const Vec3 along = Vec3Add(Vec3Scale(tm.GetColumn(0), params[2 * i]), Vec3Scale(tm.GetColumn(2), params[2 * i + 1]));
            QuorvPutVertex(out, i, Vec3Add(t, along));
        }
        return 3;
    default:
        return 0;  // spheres, capsules, axis-aligned boxes, segments, ellipsoids, walls and the rest
    }
}

// The sign of node[0] selects the layout: 0 is a single record right after it, positive a node
// with two children, negative a leaf with a run of records. Returns the vertices found below the
// node, writing them in tree order.
int CQuorvRBody::CollectVertices(const int32_t* node, float* out) const
{
    if (node[0] == 0)
        return RecordWorldVertices(node + 1, worldTM, out);
    int32_t code = 0, trailing = 0;
    const int32_t* data = nullptr;
    const int32_t* inside = ReadTreeNode(node, &code, &data, &trailing);
    if (node[0] > 0) {
        const int first = CollectVertices(inside, out);
        // The first child's leading value, without its sign, is its length in ints, so the second
        // child begins right behind it.
        const int32_t* second = inside + std::abs(inside[0]);
        // A null out must stay null here; offsetting it would turn the counting pass into writes.
        return first + CollectVertices(second, out ? out + 3 * first : nullptr);
    }
    int count = 0;
    // A leaf's length is stored negated: with node[0] = -20 the records end at node + 20.
    const int32_t* end = node - node[0];
    const int32_t* record = inside;
    while (record < end) {
        count += RecordWorldVertices(record, worldTM, out ? out + 3 * count : nullptr);
        record = NextPrimitiveRecord(record);
    }
    CV_ASSERT(record == end);
    return count;
}

// Returns 1 when the walls are added or there is nothing to outline, and 0 when allocation, the
// hull or a wall fails. Walls added before a failure are not removed here.
int CQuorvRBody::BuildFootprint(CQuorvCDShapeRigid* target, float margin, float min_height, uint32_t group)
{
    const int32_t* root = GetPrimitiveRoot();
    if (!root)
        return 1;
    const int n = CollectVertices(root, nullptr);
    // A body made only of kinds without vertices, such as spheres, ends here with no walls.
    if (n <= 0)
        return 1;
    // The nothrow form turns a failed allocation into a null pointer, handled as a return of 0.
    // The second pass must then yield the same count as the first.
    std::unique_ptr<float[]> vertices(new (std::nothrow) float[3 * size_t(n)]);
    if (!vertices || CollectVertices(root, vertices.get()) != n)
        return 0;
    // Non-finite vertices are left out; y becomes z, so the array holds (x, z) pairs 12 bytes apart.
    int kept = 0;
    float bottom = 0.0f, top = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float* v = &vertices[3 * size_t(i)];
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
            continue;
        // The first finite vertex seeds both limits. They must be read before the write below,
        // because into can be the same vertex as v and into[1] replaces its y.
        bottom = kept == 0 || v[1] < bottom ? v[1] : bottom;
        top = kept == 0 || v[1] > top ? v[1] : top;
        // Packing in place works because kept never passes i, so no unread vertex is overwritten.
        float* into = &vertices[3 * size_t(kept++)];
        const float x = v[0], z = v[2];
        into[0] = x;
        into[1] = z;
        into[2] = z;
    }
    if (kept == 0)
        return 1;
    // The margin extends both ends: bottom 0, top 2 and margin 0.5 give height 3 from base -0.5. A
    // larger min_height raises only the top, as the base doesn't depend on it.
    float height = (top + margin) - (bottom - margin);
    if (min_height > height)
        height = min_height;
    const float base = bottom - margin;
    HullBuilder2D hull;
    if (hull.Build(vertices.get(), kept, 12) != 0)
        return 0;
    int from = 0, to = 0;
    for (int more = hull.FirstEdge(&from, &to); more; more = hull.NextEdge(&from, &to)) {
        // The hull's indices refer to the packed array, so its element 1 is z, and every wall
        // starts at the shared base height.
        const float* a = &vertices[3 * size_t(from)];
        const float* b = &vertices[3 * size_t(to)];
        const Vec3 p0(a[0], base, a[1]), p1(b[0], base, b[1]);
        if (target->AddWall(&p0, &p1, height) < 0)
            return 0;
        // The flags go to the wall added last, so this has to follow each successful AddWall.
        target->SetLastFlags(group);
    }
    return 1;
}
