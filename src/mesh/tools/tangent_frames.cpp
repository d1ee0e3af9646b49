// Tangent frames of CMeshTools and their packing into quaternions.
#include "mesh/tools/mesh_tools.h"

#include "foundation/math/quat.h"
#include "mesh/tools/unit_quantize.h"

#include <cmath>
#include <cstring>

namespace {

// Derives a tangent and binormal per vertex from the texture mapping of the triangles, and packs
// such frames into quaternions of four unsigned codes. ComputeTangentFrames sums unit axes over
// the triangles at each vertex, then normalises the sums and fills a missing axis from the vertex
// normal. The two packing methods share PackFrames, which rebuilds the third axis from the other
// two and so needs no normals. kShort is the limit below which a texture determinant or a summed
// axis counts as zero.
constexpr float kShort = 0.00001f;

// Copies the bytes because a vertex element sits at a byte offset set by the format, which need
// not be aligned for a Vec3.
Vec3 ReadFrameVec3(const uint8_t* bytes)
{
    Vec3 v;
    std::memcpy(&v, bytes, 12);
    return v;
}

Vec3 Normalized(Vec3 v)
{
    Vec3Normalize(v);
    return v;
}

// Any orthonormal tangent and binormal around the normal; a zero normal gets the identity frame.
void FrameAroundNormal(const Vec3& n, Vec3* tangent, Vec3* binormal)
{
    // Pairing z with the larger of |x| and |y| makes the length zero only for a zero normal. For
    // (0,0,1) the tangent is (0,-1,0) and the binormal (1,0,0), whose cross product is the normal
    // again.
    const bool x_major = std::fabs(n.y) < std::fabs(n.x);
    const float length = x_major ? Sqrtf(n.x * n.x + n.z * n.z) : Sqrtf(n.y * n.y + n.z * n.z);
    if (!(length > 0.0f)) {
        *tangent = Vec3(1.0f, 0.0f, 0.0f);
        *binormal = Vec3(0.0f, 1.0f, 0.0f);
        return;
    }
    *tangent = x_major ? Vec3(n.z / length, 0.0f, -n.x / length) : Vec3(0.0f, -n.z / length, n.y / length);
    *binormal = Vec3Cross(n, *tangent);
}

// The frame (tangent, binormal, their normalised cross product) orthonormalised column by column,
// as the columns of a rotation matrix.
Matrix44 FrameMatrix(Vec3 t, Vec3 b)
{
    // The order matters: the tangent keeps its direction, the binormal loses its part along the
    // tangent, and the normal gives way to both. From t = (2,0,0) and b = (1,1,0) come the columns
    // (1,0,0), (0,1,0), (0,0,1).
    Vec3 n = Normalized(Vec3Cross(t, b));
    Vec3Normalize(t);
    b = Normalized(Vec3Sub(b, Vec3Scale(t, Vec3Dot(b, t))));
    n = Normalized(Vec3Sub(n, Vec3Add(Vec3Scale(t, Vec3Dot(n, t)), Vec3Scale(b, Vec3Dot(n, b)))));
    Matrix44 m;
    m.SetIdentity();
    m.SetColumn(0, t);
    m.SetColumn(1, b);
    m.SetColumn(2, n);
    return m;
}

Quat NormalizedQuat(Quat q)
{
    const float length = Sqrtf(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Written as a negated test so that a NaN length also ends here instead of reaching the
    // divisions.
    if (!(length > 0.0f))
        return Quat();
    return Quat(q.x / length, q.y / length, q.z / length, q.w / length);
}

// The largest angle between a column of the frame and the same column of the decoded quaternion's
// matrix (the decoded quaternion normalised, so that its columns are unit axes).
float AxisError(const Matrix44& frame, const Quat& decoded)
{
    Matrix44 back;
    QuatToMatrix(NormalizedQuat(decoded), back);
    float error = 0.0f;
    for (int c = 0; c < 3; ++c) {
        // Rounding can push the dot product of two unit axes just past 1, where acos would return
        // NaN.
        const float dot = Clamp(Vec3Dot(frame.GetColumn(c), back.GetColumn(c)), -1.0f, 1.0f);
        error = std::fmax(error, std::fabs(std::acos(dot)));
    }
    return error;
}

// Packs every frame with `half` as the quantiser's half range; make(codes) forms one packed entry
// of the four codes x, y, z, w.
template <class TPacked, class TMake>
int PackFrames(const std::vector<Vec3>& tangents, const std::vector<Vec3>& binormals, float half,
               std::vector<TPacked>* out_packed, float* out_max_error, TMake make)
{
    // Lists of different length are refused before any output is changed.
    if (tangents.size() != binormals.size())
        return 0;
    out_packed->resize(tangents.size());
    float max_error = 0.0f;
    for (size_t i = 0; i < tangents.size(); ++i) {
        const Matrix44 frame = FrameMatrix(tangents[i], binormals[i]);
        const Quat q = NormalizedQuat(QuatFromMatrix(frame));
        // With half 127.5 a component of 0.5 becomes 191.25, cut to code 191, and decodes to about
        // 0.498; 0 becomes 127 and decodes to about -0.004.
        const uint32_t codes[4] = {QuantizeUnit(q.x, half), QuantizeUnit(q.y, half), QuantizeUnit(q.z, half),
                                   QuantizeUnit(q.w, half)};
        (*out_packed)[i] = make(codes);
        // Decoding is done only when the caller wants the error, which is the largest axis angle
        // over all frames in radians, and 0 for an empty list.
        if (out_max_error) {
            const Quat decoded(DequantizeUnit(codes[0], half), DequantizeUnit(codes[1], half),
                               DequantizeUnit(codes[2], half), DequantizeUnit(codes[3], half));
            max_error = std::fmax(max_error, AxisError(frame, decoded));
        }
    }
    if (out_max_error)
        *out_max_error = max_error;
    return 1;
}

} // namespace

int CMeshTools::ComputeTangentFrames(std::vector<Vec3>* out_tangents, std::vector<Vec3>* out_binormals,
                                     int* out_degenerate)
{
    if (!CheckView("ComputeTangentFrames"))
        return 0;
    if ((m_format & (FVF_NORMAL | FVF_UV0)) != (FVF_NORMAL | FVF_UV0)) {
        Error("CMeshTools::ComputeTangentFrames: vertex format 0x%X lacks normals or texture set 0", m_format);
        return 0;
    }
    out_tangents->assign(size_t(m_vertex_count), Vec3());
    out_binormals->assign(size_t(m_vertex_count), Vec3());
    const int uv_offset = m_offsets.offset[FVFOffsets::UV0];
    auto vertex = [&](int index) { return m_vertices + ptrdiff_t(index) * m_stride; };

    for (int t = 0; t < m_triangle_count; ++t) {
        const uint16_t* corner = m_indices + 3 * t;
        // Positions at the start of the vertex, texture coordinates of set 0.
        const Vec3 p0 = ReadFrameVec3(vertex(corner[0])), p1 = ReadFrameVec3(vertex(corner[1])), p2 = ReadFrameVec3(vertex(corner[2]));
        float uv[3][2];
        for (int k = 0; k < 3; ++k)
            std::memcpy(uv[k], vertex(corner[k]) + uv_offset, 8);
        const Vec3 face = Normalized(Vec3Cross(Normalized(Vec3Sub(p1, p0)), Normalized(Vec3Sub(p2, p0))));
        const Vec3 e1 = Vec3Sub(p1, p0), e2 = Vec3Sub(p2, p0);
        const float ds1 = uv[1][0] - uv[0][0], dt1 = uv[1][1] - uv[0][1];
        const float ds2 = uv[2][0] - uv[0][0], dt2 = uv[2][1] - uv[0][1];
        // Solves e1 = ds1 T + dt1 B and e2 = ds2 T + dt2 B for T and B. For texture coordinates
        // (0,0), (2,0), (0,1) the determinant is 2, T is e1 / 2 and B is e2.
        const float det = ds1 * dt2 - ds2 * dt1;
        Vec3 tangent, binormal;
        if (std::fabs(det) >= kShort) {
            tangent = Vec3Scale(Vec3Sub(Vec3Scale(e1, dt2), Vec3Scale(e2, dt1)), 1.0f / det);
            binormal = Vec3Scale(Vec3Sub(Vec3Scale(e2, ds1), Vec3Scale(e1, ds2)), 1.0f / det);
        }
        // Unit axes give each triangle the same weight at its corners, whatever its size or
        // texture density.
        Vec3Normalize(tangent);
        Vec3Normalize(binormal);
        // A mirrored mapping makes the cross product oppose the face. With (0,0), (-1,0), (0,1) T
        // is along -e1 and B along e2, so B is turned to -e2 and the frame can be stored as a
        // rotation.
        if (Vec3Dot(Vec3Cross(tangent, binormal), face) < 0.0f)
            binormal = Vec3Negate(binormal);
        for (int k = 0; k < 3; ++k) {
            Vec3AddTo((*out_tangents)[corner[k]], tangent);
            Vec3AddTo((*out_binormals)[corner[k]], binormal);
        }
    }

    const int normal_offset = m_offsets.offset[FVFOffsets::NORMAL];
    int degenerate = 0;
    for (int v = 0; v < m_vertex_count; ++v) {
        Vec3& tangent = (*out_tangents)[size_t(v)];
        Vec3& binormal = (*out_binormals)[size_t(v)];
        // A sum can be short because no usable triangle touches the vertex or because the axes of
        // its triangles cancel out.
        const bool tangent_ok = Vec3Length(tangent) >= kShort, binormal_ok = Vec3Length(binormal) >= kShort;
        if (tangent_ok && binormal_ok) {
            Vec3Normalize(tangent);
            Vec3Normalize(binormal);
            continue;
        }
        // Counts vertices, not axes: one with both sums short adds 1.
        ++degenerate;
        const Vec3 n = ReadFrameVec3(vertex(v) + normal_offset);
        if (tangent_ok) {
            Vec3Normalize(tangent);
            // The operand order here and in the next branch keeps tangent x binormal on the
            // normal's side: n = (0,0,1) and tangent (1,0,0) give binormal (0,1,0).
            binormal = Normalized(Vec3Cross(n, tangent));
        } else if (binormal_ok) {
            Vec3Normalize(binormal);
            tangent = Normalized(Vec3Cross(binormal, n));
        } else {
            FrameAroundNormal(n, &tangent, &binormal);
        }
    }
    if (out_degenerate)
        *out_degenerate = degenerate;
    return 1;
}

int CMeshTools::PackTangentFramesQuat16(const std::vector<Vec3>& tangents, const std::vector<Vec3>& binormals,
                                        std::vector<t_quat16>* out_packed, float* out_max_error)
{
    return PackFrames(tangents, binormals, kUnitHalf16, out_packed, out_max_error, [](const uint32_t* codes) {
        return t_quat16{uint16_t(codes[0]), uint16_t(codes[1]), uint16_t(codes[2]), uint16_t(codes[3])};
    });
}

int CMeshTools::PackTangentFramesQuat8(const std::vector<Vec3>& tangents, const std::vector<Vec3>& binormals,
                                       std::vector<uint32_t>* out_packed, float* out_max_error)
{
    // The x code takes the lowest byte. QuantizeUnit clamps its input, so a code is at most 255
    // and cannot spill into the next byte; the quaternion (0,0,0,1) packs to 0xFF7F7F7F.
    return PackFrames(tangents, binormals, kUnitHalf8, out_packed, out_max_error, [](const uint32_t* codes) {
        return codes[0] | codes[1] << 8 | codes[2] << 16 | codes[3] << 24;
    });
}
