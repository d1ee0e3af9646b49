// Segment against box by separating axes: the box's three face normals, then the
// cross products of the segment with them. No point of contact is computed.
#include "collide/prim/box_overlap.h"
#include "collide/prim/prim_read.h"

#include <cmath>

namespace {

// The cross axes for the half segment w and its midpoint m relative to the box centre.
int CrossAxesPass(const Vec3& m, const Vec3& w, const float* h)
{
    if (std::fabs(m.y * w.z - w.y * m.z) > h[1] * std::fabs(w.z) + h[2] * std::fabs(w.y))
        return 0;
    if (std::fabs(m.x * w.z - w.x * m.z) > h[0] * std::fabs(w.z) + h[2] * std::fabs(w.x))
        return 0;
    if (std::fabs(m.x * w.y - w.x * m.y) > h[1] * std::fabs(w.x) + h[0] * std::fabs(w.y))
        return 0;
    return 1;
}

int AabbSegment(const float* box, const float* half, const float* p, const float* q)
{
    const Vec3 w = Vec3Scale(Vec3Sub(PrimPoint(q), PrimPoint(p)), 0.5f);
    const Vec3 m = Vec3Sub(Vec3Add(PrimPoint(p), w), PrimPoint(box));
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(Vec3Get(m, i)) > half[i] + std::fabs(Vec3Get(w, i)))
            return 0;
    }
    return CrossAxesPass(m, w, half);
}

int ObbSegment(const float* box, const float* half, const float* p, const float* q)
{
    const Vec3 along = Vec3Sub(PrimPoint(q), PrimPoint(p)), from = Vec3Sub(PrimPoint(p), MatrixTranslation(box));
    Vec3 w, m;
    for (int i = 0; i < 3; ++i) {
        const Vec3 axis = MatrixColumn(box, i);
        const float wi = Vec3Dot(axis, along) * 0.5f;
        const float mi = wi + Vec3Dot(axis, from);
        if (std::fabs(mi) > half[i] + std::fabs(wi))
            return 0;
        Vec3At(w, i) = wi;
        Vec3At(m, i) = mi;
    }
    return CrossAxesPass(m, w, half);
}

}  // namespace

int OverlapAabbSegment(const float* box, const float* p, const float* q) { return AabbSegment(box, box + 3, p, q); }

int OverlapAabbSegmentExpanded(const float* box, const float* p, const float* q, float margin)
{
    const float half[3] = {box[3] + margin, box[4] + margin, box[5] + margin};
    return AabbSegment(box, half, p, q);
}

int OverlapObbSegment(const float* box, const float* p, const float* q) { return ObbSegment(box, box + 12, p, q); }

int OverlapObbSegmentExpanded(const float* box, const float* p, const float* q, float margin)
{
    const float half[3] = {box[12] + margin, box[13] + margin, box[14] + margin};
    return ObbSegment(box, half, p, q);
}
