// The support mappings of the GJK family: per kind, its reference point and the
// point of the shape farthest along a direction, relative to that reference point.
// Each is built once per call from its record (axis lengths and unit axes are
// computed there) and evaluated inline in the loop of gjk_loop.h.
//
// kUnitDirection: the mapping needs the direction at unit length (the loop then makes it unit
// with FastInvSqrt2 before the first such mapping). Valid(): 0 for a cylinder or cone whose
// axis is shorter than 1e-5, which the loop answers as apart.
#pragma once

#include "collide/fast_math.h"
#include "collide/prim/prim_read.h"

namespace gjk {

constexpr float kTolerance = 0.00001f;
// The gap the loop may end within and still answer overlap: the square root of kTolerance.
constexpr float kTouching = 0.0031623f;

// The part of u across the unit axis, scaled to length r; zero when it is no longer than 1e-5.
// The length is taken first, then each component is multiplied by its reciprocal.
inline Vec3 RimPart(const Vec3& across, float r)
{
    const float length = Vec3Length(across);
    if (!(length > kTolerance))
        return Vec3();
    return Vec3Scale(Vec3Scale(across, 1.0f / length), r);
}

// The axis p1 - p0 of a cylinder or cone record: its length (a real square root) and direction.
struct t_record_axis {
    Vec3 offset;  // p1 - p0
    Vec3 unit;
    float length;

    explicit t_record_axis(const float* record) : offset(Vec3Sub(PrimPoint(record + 3), PrimPoint(record)))
    {
        unit = offset;
        Vec3NormalizeGetLength(unit, length);
    }
    bool Valid() const { return length >= kTolerance; }
};

struct CSphereSupport {
    static constexpr bool kUnitDirection = true;
    const float* m_record;

    explicit CSphereSupport(const float* record) : m_record(record) {}
    bool Valid() const { return true; }
    Vec3 Reference() const { return PrimPoint(m_record); }
    Vec3 Support(const Vec3& u) const { return Vec3Scale(u, m_record[3]); }
};

struct CCapsuleSupport {
    static constexpr bool kUnitDirection = true;
    const float* m_record;
    Vec3 m_axis;

    explicit CCapsuleSupport(const float* record)
        : m_record(record), m_axis(Vec3Sub(PrimPoint(record + 3), PrimPoint(record)))
    {
    }
    bool Valid() const { return true; }
    Vec3 Reference() const { return PrimPoint(m_record); }
    Vec3 Support(const Vec3& u) const
    {
        const Vec3 round = Vec3Scale(u, m_record[6]);
        return Vec3Dot(m_axis, u) > 0.0f ? Vec3Add(round, m_axis) : round;
    }
};

// A cylinder given by its cap centres p0, p1 and radius; referred to the midpoint.
struct CCylinderSupport {
    static constexpr bool kUnitDirection = false;
    const float* m_record;
    t_record_axis m_axis;

    explicit CCylinderSupport(const float* record) : m_record(record), m_axis(record) {}
    bool Valid() const { return m_axis.Valid(); }
    Vec3 Reference() const { return Vec3Scale(Vec3Add(PrimPoint(m_record), PrimPoint(m_record + 3)), 0.5f); }
    Vec3 Support(const Vec3& u) const
    {
        const float t = Vec3Dot(u, m_axis.unit);
        const Vec3 radial = RimPart(Vec3Sub(u, Vec3Scale(m_axis.unit, t)), m_record[6]);
        const float half = m_axis.length / 2.0f;
        return Vec3Add(radial, Vec3Scale(m_axis.unit, t >= 0.0f ? half : -half));
    }
};

// A cylinder in axis form: centre, unit axis, half length, radius (8 floats).
struct CAxisCylinderSupport {
    static constexpr bool kUnitDirection = false;
    const float* m_record;
    Vec3 m_axis;

    explicit CAxisCylinderSupport(const float* record) : m_record(record), m_axis(PrimPoint(record + 3)) {}
    bool Valid() const { return true; }
    Vec3 Reference() const { return PrimPoint(m_record); }
    Vec3 Support(const Vec3& u) const
    {
        const float t = Vec3Dot(u, m_axis);
        const Vec3 across = Vec3Sub(u, Vec3Scale(m_axis, t));
        const float y = FastInvSqrt2(Vec3LengthSq(across));
        const Vec3 radial = y * kTolerance >= 1.0f ? Vec3() : Vec3Scale(across, m_record[7] * y);
        return Vec3Add(radial, Vec3Scale(m_axis, t >= 0.0f ? m_record[6] : -m_record[6]));
    }
};

// A cone with base centre p0, apex p1 and base radius; referred to p0.
struct CConeSupport {
    static constexpr bool kUnitDirection = false;
    const float* m_record;
    t_record_axis m_axis;

    explicit CConeSupport(const float* record) : m_record(record), m_axis(record) {}
    bool Valid() const { return m_axis.Valid(); }
    Vec3 Reference() const { return PrimPoint(m_record); }
    Vec3 Support(const Vec3& u) const
    {
        const float t = Vec3Dot(u, m_axis.unit), r = m_record[6], l = m_axis.length;
        if (t > 0.0f && l * l * (t * t) > r * r * (Vec3LengthSq(u) - t * t))
            return m_axis.offset;
        return RimPart(Vec3Sub(u, Vec3Scale(m_axis.unit, t)), r);
    }
};

struct CAabbSupport {
    static constexpr bool kUnitDirection = false;
    const float* m_record;

    explicit CAabbSupport(const float* record) : m_record(record) {}
    bool Valid() const { return true; }
    Vec3 Reference() const { return PrimPoint(m_record); }
    Vec3 Support(const Vec3& u) const
    {
        const float* h = m_record + 3;
        return Vec3(u.x > 0.0f ? h[0] : -h[0], u.y > 0.0f ? h[1] : -h[1], u.z > 0.0f ? h[2] : -h[2]);
    }
};

// The oriented-box layout: axes in the matrix columns, centre as translation, half extents.
struct CObbSupport {
    static constexpr bool kUnitDirection = false;
    const float* m_record;
    Vec3 m_axes[3];

    explicit CObbSupport(const float* record)
        : m_record(record), m_axes{MatrixColumn(record, 0), MatrixColumn(record, 1), MatrixColumn(record, 2)}
    {
    }
    bool Valid() const { return true; }
    Vec3 Reference() const { return MatrixTranslation(m_record); }
    Vec3 Support(const Vec3& u) const
    {
        Vec3 point;
        for (int i = 0; i < 3; ++i) {
            const float h = m_record[12 + i];
            point = Vec3Add(point, Vec3Scale(m_axes[i], Vec3Dot(m_axes[i], u) > 0.0f ? h : -h));
        }
        return point;
    }
};

// The ellipsoid in the oriented-box layout with the three radii in place of the half extents.
struct CEllipsoidSupport {
    static constexpr bool kUnitDirection = true;
    const float* m_record;
    Vec3 m_axes[3];

    explicit CEllipsoidSupport(const float* record)
        : m_record(record), m_axes{MatrixColumn(record, 0), MatrixColumn(record, 1), MatrixColumn(record, 2)}
    {
    }
    bool Valid() const { return true; }
    Vec3 Reference() const { return MatrixTranslation(m_record); }
    Vec3 Support(const Vec3& u) const
    {
        float q[3];
        for (int i = 0; i < 3; ++i)
            q[i] = m_record[12 + i] * Vec3Dot(m_axes[i], u);
        const float k = 1.0f / Sqrtf(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        Vec3 point;
        for (int i = 0; i < 3; ++i)
            point = Vec3Add(point, Vec3Scale(m_axes[i], m_record[12 + i] * q[i] * k));
        return point;
    }
};

// A triangle referred to its first vertex.
struct CTriangleSupport {
    static constexpr bool kUnitDirection = false;
    const float* m_record;
    Vec3 m_e1, m_e2;

    explicit CTriangleSupport(const float* record)
        : m_record(record),
          m_e1(Vec3Sub(PrimPoint(record + 3), PrimPoint(record))),
          m_e2(Vec3Sub(PrimPoint(record + 6), PrimPoint(record)))
    {
    }
    bool Valid() const { return true; }
    Vec3 Reference() const { return PrimPoint(m_record); }
    Vec3 Support(const Vec3& u) const
    {
        const float s1 = Vec3Dot(m_e1, u), s2 = Vec3Dot(m_e2, u);
        if (s1 <= 0.0f && s2 <= 0.0f)
            return Vec3();
        return s1 <= s2 ? m_e2 : m_e1;
    }
};

}  // namespace gjk
