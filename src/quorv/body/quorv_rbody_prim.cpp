// The body's private primitive: one record in a 27-word block of its own, laid out as a compiled
// shape of one primitive, so that every reader of a shape's tree reads it too.
#include "quorv/body/quorv_rbody.h"

#include "collide/tree/tree_node_reader.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// Builds a one-primitive shape that the body itself owns. Each setter lays out the parameters and
// the bound of one kind and ends in SetPrivateRecord, which fetches the block, allocated on first
// use and then reused, and fills in code, parameters, bound and tag. ownsPrimitive tells whether
// primitives points at this block or at a shape from elsewhere; writing, tagging and freeing
// depend on it. Setters return 0 when the allocation fails and do not reweigh the body: that takes
// RefreshShape with kRefreshMass.
constexpr int kRecordFloatsMax = CQuorvRBody::kPrivateBlockWords - CQuorvRBody::kPrivateRecordWord - 2;
// The two words taken off above are the code before the parameters and the tag after them.
static_assert(kRecordFloatsMax >= 16, "the block holds the largest record and its tag");

} // namespace

int32_t* CQuorvRBody::PrivateBlock()
{
    // The cast is allowed because an owned block was allocated below as plain, writable words.
    if (ownsPrimitive)
        return const_cast<int32_t*>(primitives->Words());
    auto* block = new (std::nothrow) int32_t[kPrivateBlockWords]();
    if (!block)
        return nullptr;
    block[0] = CompiledShape::kRootOffset;
    block[CompiledShape::kRootOffset] = 0;  // one primitive, no tree
    // The old shape is let go only after the allocation has succeeded, so a failure leaves the
    // body with the primitives it had.
    shape = nullptr;
    primitives = reinterpret_cast<const CompiledShape*>(block);
    ownsPrimitive = 1;
    return block;
}

void CQuorvRBody::FreePrivateBlock()
{
    if (!ownsPrimitive)
        return;
    // Freed as the int32_t array it was allocated as, not as the CompiledShape it is viewed
    // through. The body has no primitives afterwards until new ones are set.
    delete[] primitives->Words();
    primitives = nullptr;
    ownsPrimitive = 0;
}

int CQuorvRBody::SetPrivateRecord(int32_t code, const float* params, int count, const float* bound_min,
                                  const float* bound_max)
{
    int32_t* block = PrivateBlock();
    if (!block)
        return 0;
    int32_t* record = block + kPrivateRecordWord;
    const int floats = PrimRecordFloatCount(code);
    record[0] = code;
    // A reused block still holds the previous record, and count may be smaller than the kind's
    // float count, so the whole parameter range is cleared first. count must not exceed that float
    // count.
    std::memset(record + 1, 0, sizeof(int32_t) * size_t(floats));
    std::memcpy(record + 1, params, sizeof(float) * size_t(count));
    auto* header = reinterpret_cast<CompiledShape*>(block);
    for (int i = 0; i < 3; ++i) {
        header->SetBound(i, bound_min[i]);
        header->SetBound(3 + i, bound_max[i]);
    }
    // Needs record[0] already written, since the tag's place follows from the code. Each new
    // record starts with tag 0, so a caller sets its tag after the shape.
    SetPrimitiveTag(0);
    return 1;
}

void CQuorvRBody::SetPrimitiveTag(int32_t tag)
{
    if (!ownsPrimitive)
        return;
    int32_t* record = const_cast<int32_t*>(primitives->Words()) + kPrivateRecordWord;
    // The tag sits right behind the parameters: for a kind with 4 floats it is record[5].
    record[1 + PrimRecordFloatCount(record[0])] = tag;
}

int32_t CQuorvRBody::GetPrimitiveTag() const
{
    if (!ownsPrimitive)
        return 0;
    const int32_t* record = primitives->Words() + kPrivateRecordWord;
    return record[1 + PrimRecordFloatCount(record[0])];
}

int CQuorvRBody::SetPrimitiveOBB(const Vec3& half, const Matrix44& tm)
{
    // The rotation columns made orthonormal: x along y x z, then y along z x x, then z unit.
    Matrix44 m = tm;
    const Vec3 x = Vec3GetNormalized(Vec3Cross(m.GetColumn(1), m.GetColumn(2)));
    m.SetColumn(0, x);
    m.SetColumn(1, Vec3GetNormalized(Vec3Cross(m.GetColumn(2), x)));
    m.SetColumn(2, Vec3GetNormalized(m.GetColumn(2)));
    // The matrix's last row holds nothing the record needs, so the half extents take its place:
    // floats 0 to 11 are rotation and centre, 12 to 14 the extents, as DistanceSqToPrimitive and
    // AddPrimitiveMass read them.
    m.m[12] = half.x;
    m.m[13] = half.y;
    m.m[14] = half.z;
    float lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
        // Each axis adds its share to the bound. Half extents 2, 1, 1 turned 45 degrees about z
        // give 0.707 * 2 + 0.707 * 1 = 2.12 along x.
        const float extent = std::fabs(m.m[4 * i]) * half.x + std::fabs(m.m[4 * i + 1]) * half.y +
                             std::fabs(m.m[4 * i + 2]) * half.z;
        lo[i] = m.m[4 * i + 3] - extent;
        hi[i] = m.m[4 * i + 3] + extent;
    }
    return SetPrivateRecord(PRIM_OBB, m.m, 16, lo, hi);
}

namespace {

// The bound -h .. h.
void QuorvSymmetricBound(const Vec3& h, float* lo, float* hi)
{
    lo[0] = -h.x;
    lo[1] = -h.y;
    lo[2] = -h.z;
    hi[0] = h.x;
    hi[1] = h.y;
    hi[2] = h.z;
}

} // namespace

int CQuorvRBody::SetSymmetricRecord(int32_t code, const Vec3& extents)
{
    float lo[3], hi[3];
    QuorvSymmetricBound(extents, lo, hi);
    const float params[3] = {extents.x, extents.y, extents.z};
    return SetPrivateRecord(code, params, 3, lo, hi);
}

int CQuorvRBody::SetPrimitiveBox(const Vec3& half) { return SetSymmetricRecord(CDS_BOX, half); }

int CQuorvRBody::SetPrimitiveAABB(const Vec3& half) { return SetSymmetricRecord(CDS_AABOX, half); }

// Only the translation of tm is used. Unlike the CDS_SPHERE record of SetPrimitiveSphere, which is
// a lone radius about the origin, this one stores its centre.
int CQuorvRBody::SetPrimitiveSphereAt(float radius, const Matrix44& tm)
{
    const Vec3 c = tm.GetTranslation();
    const float params[4] = {c.x, c.y, c.z, radius};
    const float lo[3] = {c.x - radius, c.y - radius, c.z - radius};
    const float hi[3] = {c.x + radius, c.y + radius, c.z + radius};
    return SetPrivateRecord(PRIM_SPHERE, params, 4, lo, hi);
}

int CQuorvRBody::SetPrimitiveSphere(float radius)
{
    float lo[3], hi[3];
    QuorvSymmetricBound(Vec3(radius, radius, radius), lo, hi);
    return SetPrivateRecord(CDS_SPHERE, &radius, 1, lo, hi);
}

// Codes 3 and 2 are read as two points and a radius: the full record, from the origin up the
// body's z axis.
int CQuorvRBody::SetPrimitiveCode3(float radius, float height, float)
{
    const float params[7] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, height, radius};
    const float lo[3] = {-radius, -radius, 0.0f};
    const float hi[3] = {radius, radius, height};
    return SetPrivateRecord(PRIM_CYLINDER, params, 7, lo, hi);
}

int CQuorvRBody::SetPrimitiveCode2(float radius, float height, float)
{
    const float params[7] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, height, radius};
    // The round ends reach a radius beyond both points: radius 0.5 and height 2 span z from -0.5
    // to 2.5, where the PRIM_CYLINDER record spans 0 to 2.
    const float lo[3] = {-radius, -radius, -radius};
    const float hi[3] = {radius, radius, height + radius};
    return SetPrivateRecord(PRIM_CAPSULE, params, 7, lo, hi);
}

int CQuorvRBody::SetPrimitiveCylinder(float radius, float height)
{
    // Height comes first in the record, the reverse of the arguments; AddPrimitiveMass reads p[0]
    // as the height and p[1] as the radius.
    const float params[2] = {height, radius};
    const float lo[3] = {-radius, -radius, 0.0f};
    const float hi[3] = {radius, radius, height};
    return SetPrivateRecord(CDS_CYLINDER, params, 2, lo, hi);
}

int CQuorvRBody::SetPrimitiveCode38(float radius, float, float height, float)
{
    // Resolves to the three-argument overload. The second and the last argument do not reach the
    // record.
    return SetPrimitiveCode38(radius, 0.0f, height);
}

int CQuorvRBody::SetPrimitiveCode38(float radius, float, float height)
{
    const float params[2] = {height, radius};
    const float lo[3] = {-radius, -radius, 0.0f};
    const float hi[3] = {radius, radius, height};
    return SetPrivateRecord(CDS_KIND14, params, 2, lo, hi);
}

int CQuorvRBody::SetPrimitiveCapsule(float radius, float length)
{
    const float params[2] = {length, radius};
    const float lo[3] = {-radius, -radius, -radius};
    const float hi[3] = {radius, radius, length + radius};
    return SetPrivateRecord(CDS_CAPSULE, params, 2, lo, hi);
}

int CQuorvRBody::SetPrimitiveEllipsoid(const Vec3& radii) { return SetSymmetricRecord(CDS_ELLIPSOID, radii); }

// Copies the 16 floats as they are, without the orthonormal pass of SetPrimitiveOBB. The bound is
// that of the box spanned by the three scaled axes; taking the absolute value of each product
// keeps a negative extent from shrinking it.
int CQuorvRBody::SetPrimitiveCode16(const float* record)
{
    float lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
        float extent = 0.0f;
        for (int j = 0; j < 3; ++j)
            extent += std::fabs(record[4 * i + j] * record[12 + j]);
        lo[i] = record[4 * i + 3] - extent;
        hi[i] = record[4 * i + 3] + extent;
    }
    return SetPrivateRecord(PRIM_ELLIPSOID, record, 16, lo, hi);
}

// Returns 0 without primitives or when ComputeMass finds nothing to weigh. Without the mass bit or
// a core body it does nothing and returns 1.
int CQuorvRBody::RefreshShape(int flags)
{
    if (!primitives)
        return 0;
    if ((flags & kRefreshMass) && physBody)
        return ComputeMass();
    return 1;
}
