// The oriented box's frame and the clip of a polygon or a segment
// against a face rectangle, shared by the box-box, box-triangle and capsule-box
// generators.
#pragma once

#include "collide/prim/prim_read.h"

#include <cstdint>

// An oriented-box record's unit axes, centre and half extents.
struct t_boxFrame {
    Vec3 axes[3];
    Vec3 centre;
    float h[3];
    explicit t_boxFrame(const float* box)
        : axes{MatrixColumn(box, 0), MatrixColumn(box, 1), MatrixColumn(box, 2)}, centre(MatrixTranslation(box)),
          h{box[12], box[13], box[14]}
    {
    }
    Vec3 ToLocal(const Vec3& p) const
    {
        const Vec3 d = Vec3Sub(p, centre);
        return Vec3(Vec3Dot(axes[0], d), Vec3Dot(axes[1], d), Vec3Dot(axes[2], d));
    }
    Vec3 Rotate(const Vec3& v) const
    {
        return Vec3Add(Vec3Add(Vec3Scale(axes[0], v.x), Vec3Scale(axes[1], v.y)), Vec3Scale(axes[2], v.z));
    }
    Vec3 ToWorld(const Vec3& p) const { return Vec3Add(centre, Rotate(p)); }
    // p in the box's frame, in double precision (the float inputs' products are exact there).
    void ToLocalPrecise(const Vec3& p, double out[3]) const
    {
        const double d[3] = {double(p.x) - double(centre.x), double(p.y) - double(centre.y),
                             double(p.z) - double(centre.z)};
        for (int i = 0; i < 3; ++i)
            out[i] = double(axes[i].x) * d[0] + double(axes[i].y) * d[1] + double(axes[i].z) * d[2];
    }
};

// a . b of two float vectors in double precision.
inline double PreciseDot(const Vec3& a, const Vec3& b)
{
    return double(a.x) * double(b.x) + double(a.y) * double(b.y) + double(a.z) * double(b.z);
}

// A clip vertex (x, y, z, w): x and y on the face rectangle's axes, z along its normal. Double
// precision: an edge nearly parallel to a face boundary crosses it where the two small excesses
// of its ends over the bound say, and in single precision those excesses carry the rounding of
// coordinates near the bound (a box turned 1e-6 rad put its crossings 0.015 off).
// tag names the features the vertex lies on: bits 0-3 the edges of the clipped polygon (edge k
// from vertex k to vertex k + 1, set by the caller on its input), bits 4-7 the rectangle's sides
// (ClipSideBit). A crossing keeps the features its edge's two ends share and adds the side it
// crossed, so the same features give the same tag from step to step.
struct t_clipVertex {
    double v[4];
    uint32_t tag = 0;
};

// The tag bit of the rectangle's side on axis 0 (x) or 1 (y), side -1 or +1.
constexpr uint32_t ClipSideBit(int axis, int side)
{
    return 1u << (4 + 2 * axis + (side > 0 ? 1 : 0));
}

// Room for any clip result: every edge emits at most three vertices per pass.
constexpr int kClipRoom = 64;

// Clips the n vertices of a closed polygon (or, with closed = false, the segment of the first
// two) to |x| <= hx w, then |y| <= hy w, in place (poly has room for kClipRoom vertices).
// Intersections are divided out (w = 1); bounds are inclusive.
// Returns the vertices left: 0 when every vertex lies beyond one and the same bound; a segment
// that keeps fewer than two points after a pass gives 0.
int ClipToFaceRect(t_clipVertex* poly, int n, bool closed, double hx, double hy);
