// ConvertShapeRecord: one stored primitive record (a compiled shape's record in the shape's frame,
// or a body's private record in the body's frame) brought under an affine transform into a
// collision primitive of the collision library. Every narrow-phase driver and the primitive query
// use this one function, so a record converts the same way everywhere.
#pragma once

#include "collide/prim_types.h"

#include <cstdint>

// The plug-in's own codes of a body's private primitive (stored without extra words): a shape
// along the body's local z axis from its origin, a box, a triangle in its x-z plane, an ellipsoid.
enum EQuorvBodyPrimCode : int32_t {
    QBP_CYLINDER = 32,      // length, radius
    QBP_CAPSULE = 33,       // length, radius
    QBP_BOX = 34,           // half extents
    QBP_AXIS_BOX = 35,      // half extents; stays aligned with the target frame's axes
    QBP_SPHERE = 37,        // radius
    QBP_CONE = 38,          // length, base radius
    QBP_TRIANGLE = 40,      // (x, z) of three vertices
    QBP_ELLIPSOID = 46,     // radii
};

namespace quorv_convert {
inline void Point(const float* m, const float* p, float* out)
{
    out[0] = m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3];
    out[1] = m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7];
    out[2] = m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11];
}
inline void Vector(const float* m, const float* v, float* out)
{
    out[0] = m[0] * v[0] + m[1] * v[1] + m[2] * v[2];
    out[1] = m[4] * v[0] + m[5] * v[1] + m[6] * v[2];
    out[2] = m[8] * v[0] + m[9] * v[1] + m[10] * v[2];
}
// t + a * column(ca) + b * column(cb) of m (a point in the body's plane or on its z axis).
inline void Along(const float* m, int ca, float a, int cb, float b, float* out)
{
    for (int row = 0; row < 3; ++row)
        out[row] = m[row * 4 + 3] + a * m[row * 4 + ca] + b * m[row * 4 + cb];
}
// The 3x4 matrix m * b (both row-major, translation in elements 3, 7, 11).
inline void Compose(const float* m, const float* b, float* out)
{
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col) {
            float sum = m[row * 4] * b[col] + m[row * 4 + 1] * b[4 + col] + m[row * 4 + 2] * b[8 + col];
            out[row * 4 + col] = col == 3 ? sum + m[row * 4 + 3] : sum;
        }
    }
}
inline void Copy(const float* from, int count, float* out)
{
    for (int i = 0; i < count; ++i)
        out[i] = from[i];
}
} // namespace quorv_convert

// Writes the primitive of the record (code word, parameters) under m (4x4 row-major, fourth row
// 0 0 0 1) into *kind and out[16]; floats the kind does not use are left as they were. Scalars
// (radii, lengths, half extents) are copied, never scaled. Codes without a conversion (kinds 1, 7,
// 8, 11, 13, 15, the codes 36, 39, 41-45, and body codes stored with extra words) give kind 0,
// which no test or generator accepts: copying them untransformed would hand on data in the wrong
// frame, and no shape or body stores them. Cannot fail; allocates nothing.
inline void ConvertShapeRecord(int32_t code, const float* p, const float* m, int32_t* kind, float* out)
{
    namespace qc = quorv_convert;
    switch (PrimCodeKind(code)) {
    case PRIM_CAPSULE:
    case PRIM_CYLINDER:
    case PRIM_CONE:
    case PRIM_WALL:
        *kind = PrimCodeKind(code);
        qc::Point(m, p, out);
        qc::Point(m, p + 3, out + 3);
        out[6] = p[6];
        return;
    case PRIM_SPHERE:
        *kind = PRIM_SPHERE;
        qc::Point(m, p, out);
        out[3] = p[3];
        return;
    case PRIM_AABB: {
        *kind = PRIM_OBB;
        float centre[3];
        qc::Point(m, p, centre);
        for (int row = 0; row < 3; ++row) {
            qc::Copy(m + row * 4, 3, out + row * 4);
            out[row * 4 + 3] = centre[row];
        }
        qc::Copy(p + 3, 3, out + 12);
        out[15] = m[15];
        return;
    }
    case PRIM_OBB:
    case PRIM_ELLIPSOID:
        *kind = PrimCodeKind(code);
        qc::Compose(m, p, out);
        qc::Copy(p + 12, 3, out + 12);
        out[15] = 1.0f;
        return;
    case PRIM_SEGMENT:
        *kind = PRIM_SEGMENT;
        qc::Point(m, p, out);
        qc::Point(m, p + 3, out + 3);
        return;
    case PRIM_TRIANGLE:
        *kind = PRIM_TRIANGLE;
        qc::Point(m, p, out);
        qc::Point(m, p + 3, out + 3);
        qc::Point(m, p + 6, out + 6);
        return;
    case PRIM_DIRECTED_POINT:
        *kind = PRIM_DIRECTED_POINT;
        qc::Point(m, p, out);
        qc::Vector(m, p + 3, out + 3);
        out[6] = p[6];
        return;
    default:
        break;
    }
    switch (code) {
    case QBP_CYLINDER:
    case QBP_CAPSULE:
    case QBP_CONE:
        *kind = code == QBP_CYLINDER ? PRIM_CYLINDER : code == QBP_CAPSULE ? PRIM_CAPSULE : PRIM_CONE;
        qc::Along(m, 2, 0.0f, 2, 0.0f, out);
        qc::Along(m, 2, p[0], 2, 0.0f, out + 3);
        out[6] = p[1];
        return;
    case QBP_BOX:
    case QBP_ELLIPSOID:
        *kind = code == QBP_BOX ? PRIM_OBB : PRIM_ELLIPSOID;
        qc::Copy(m, 12, out);
        qc::Copy(p, 3, out + 12);
        out[15] = 1.0f;
        return;
    case QBP_AXIS_BOX:
        *kind = PRIM_AABB;
        out[0] = m[3];
        out[1] = m[7];
        out[2] = m[11];
        qc::Copy(p, 3, out + 3);
        return;
    case QBP_SPHERE:
        *kind = PRIM_SPHERE;
        out[0] = m[3];
        out[1] = m[7];
        out[2] = m[11];
        out[3] = p[0];
        return;
    case QBP_TRIANGLE:
        *kind = PRIM_TRIANGLE;
        for (int i = 0; i < 3; ++i)
            qc::Along(m, 0, p[2 * i], 2, p[2 * i + 1], out + 3 * i);
        return;
    default:
        *kind = 0;
        return;
    }
}

// The kind ConvertShapeRecord writes for a record of the code, without converting it.
constexpr int32_t ConvertedRecordKind(int32_t code)
{
    switch (PrimCodeKind(code)) {
    case PRIM_CAPSULE:
    case PRIM_CYLINDER:
    case PRIM_CONE:
    case PRIM_WALL:
    case PRIM_SPHERE:
    case PRIM_OBB:
    case PRIM_ELLIPSOID:
    case PRIM_SEGMENT:
    case PRIM_TRIANGLE:
    case PRIM_DIRECTED_POINT:
        return PrimCodeKind(code);
    case PRIM_AABB:
        return PRIM_OBB;
    default:
        break;
    }
    switch (code) {
    case QBP_CYLINDER: return PRIM_CYLINDER;
    case QBP_CAPSULE: return PRIM_CAPSULE;
    case QBP_CONE: return PRIM_CONE;
    case QBP_BOX: return PRIM_OBB;
    case QBP_ELLIPSOID: return PRIM_ELLIPSOID;
    case QBP_AXIS_BOX: return PRIM_AABB;
    case QBP_SPHERE: return PRIM_SPHERE;
    case QBP_TRIANGLE: return PRIM_TRIANGLE;
    default: return 0;
    }
}
