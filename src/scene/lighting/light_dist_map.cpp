/*
 * Records how far light travels in 1536 fixed directions and answers distance, bounds and
 * visibility queries from that table. SelectTexel and TexelDirection are the two halves of one
 * mapping between directions and texels and must change together. The builds, FillCone and the
 * bounds walk the table through ForEachTexel, while GetDistance looks up a single direction for
 * the debug rays and the corner test. The constructor allocates the faces, so the other methods
 * index them without a null check. m_max_dist is stored beside the texels and not derived from
 * them on demand.
 */
#include "scene/lighting/light_dist_map.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/serialize/serialization.h"
#include "render/debugdraw.h"
#include "scene/lighting/light_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CRTTI CLightDistMap::ms_rtti("CLightDistMap", sizeof(CLightDistMap), &CBaseObject::ms_rtti);
CRTTI CLightDistMapCube::ms_rtti("CLightDistMapCube", sizeof(CLightDistMapCube), &CLightDistMap::ms_rtti);

namespace {

constexpr int kTexels = CLightDistMapCube::kFaceSize * CLightDistMapCube::kFaceSize;
constexpr int kFaceBytes = kTexels * 4;
// Keeps u = 1 on the last texel.
constexpr float kTexelScale = 15.9984f;

// Both vectors must have unit length, since their dot product is compared with a bare cosine. The
// angle runs from the axis to the edge of the cone, half the full opening: a 60 degree cone needs
// 30 degrees in radians, which makes the limit 0.866.
bool InCone(const Vec3& direction, const Vec3& unit_axis, float cos_angle)
{
    return Vec3Dot(direction, unit_axis) >= cos_angle;
}

// Lets callers pass an axis of any length but zero, as InCone needs a unit one.
Vec3 UnitAxis(const Vec3& axis)
{
    Vec3 unit = axis;
    Vec3Normalize(unit);
    return unit;
}

}  // namespace

CLightDistMap* CLightDistMap::Create() { return new CLightDistMapCube(); }

void CLightDistMap::DrawRaysInCone(CRendDevice* device, const Vec3& position, int n, uint32_t colour,
                                   const Vec3& axis, float angle)
{
    DrawRaysWhere(device, position, n, colour, &axis, angle);
}

void CLightDistMap::DrawRays(CRendDevice* device, const Vec3& position, int n, uint32_t colour)
{
    DrawRaysWhere(device, position, n, colour, nullptr, 0.0f);
}

void CLightDistMap::DrawRaysWhere(CRendDevice* device, const Vec3& position, int n, uint32_t colour,
                                  const Vec3* axis, float angle)
{
    if (!IsValid() || n <= 0)
        return;
    const Vec3 unit_axis = axis ? UnitAxis(*axis) : Vec3();
    const float cos_angle = std::cos(angle);
    const float two_pi = 6.2831855f;
    for (int i = 0; i < n; ++i) {
        // Gives cos theta = 1 - 2i/n, so the rings are equally spaced in z and the rays spread
        // evenly over the sphere. With n = 4 the rings lie at z = 1, 0.5, 0 and -0.5; the first
        // ring is n copies of the +z ray.
        const float theta = 2.0f * std::acos(std::sqrt(1.0f - float(i) / float(n)));
        for (int j = 0; j < n; ++j) {
            const float phi = two_pi * float(j) / float(n);
            const Vec3 d(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
            if (axis && !InCone(d, unit_axis, cos_angle))
                continue;
            GuiDrawLine(device, position, Vec3Add(position, Vec3Scale(d, GetDistance(d))), colour);
        }
    }
}

CLightDistMapCube::CLightDistMapCube()
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"m_max_dist", 0, CV_MEMBER_OFFSET(m_max_dist), 4, MT_F4, MF_READ | MF_WRITE | MF_SERIALISE, nullptr},
    };
    // The table holds only m_max_dist; WriteObject and ReadObject carry the faces themselves.
    AttachMemberTableOnce(attached, this, ms_rtti, members, 1, "kernel/scene/lighting/light_dist_map");
    // Allocates the faces. Fill leaves m_max_dist alone, so a new map keeps -1.
    Fill(0.0f);
}

// Picks the face by the largest component, x winning ties over y and y over z, then divides the
// other two by it to get u and v in 0..1. For (2, 1, 0) the face is 0, u = 0.5 and v = 0.25, which
// gives column 7 and row 3.
void CLightDistMapCube::SelectTexel(const Vec3& direction, int* face, int* column, int* row)
{
    const float ax = std::fabs(direction.x), ay = std::fabs(direction.y), az = std::fabs(direction.z);
    float u = 0.5f, v = 0.5f;
    if (ax >= ay && ax >= az) {
        *face = direction.x >= 0.0f ? 0 : 1;
        // Only a zero vector arrives here with ax = 0; u and v then stay 0.5 and nothing is
        // divided by zero.
        if (ax > 0.0f) {
            u = direction.x >= 0.0f ? (1.0f - direction.z / ax) * 0.5f : (1.0f + direction.z / ax) * 0.5f;
            v = (1.0f - direction.y / ax) * 0.5f;
        }
    } else if (ay >= az) {
        *face = direction.y >= 0.0f ? 2 : 3;
        u = (1.0f + direction.x / ay) * 0.5f;
        v = direction.y >= 0.0f ? (1.0f + direction.z / ay) * 0.5f : (1.0f - direction.z / ay) * 0.5f;
    } else {
        *face = direction.z >= 0.0f ? 4 : 5;
        u = direction.z >= 0.0f ? (1.0f + direction.x / az) * 0.5f : (1.0f - direction.x / az) * 0.5f;
        v = (1.0f - direction.y / az) * 0.5f;
    }
    // A direction with NaN components lands on texel 0: the index never leaves the face.
    const auto index = [](float t) {
        const float scaled = std::floor(t * kTexelScale);
        return scaled >= 0.0f ? std::min(int(scaled), kFaceSize - 1) : 0;
    };
    *column = index(u);
    *row = index(v);
}

// Inverse of SelectTexel: each case solves that face's u and v formulas for the two smaller
// components. The half-texel offset keeps the point off the face edges, so selecting the returned
// direction gives the same texel again. Column 0 has u = 0.03125 and su = -0.9375.
Vec3 CLightDistMapCube::TexelDirection(int face, int column, int row)
{
    const float u = (float(column) + 0.5f) / float(kFaceSize), v = (float(row) + 0.5f) / float(kFaceSize);
    const float su = 2.0f * u - 1.0f, sv = 2.0f * v - 1.0f;
    Vec3 d;
    switch (face) {
    case 0: d = Vec3(1.0f, -sv, -su); break;
    case 1: d = Vec3(-1.0f, -sv, su); break;
    case 2: d = Vec3(su, 1.0f, sv); break;
    case 3: d = Vec3(su, -1.0f, -sv); break;
    case 4: d = Vec3(su, -sv, 1.0f); break;
    default: d = Vec3(-su, -sv, -1.0f); break;
    }
    return Vec3GetNormalized(d);
}

// Passes the texel by reference, so a visitor can write it as well as read it.
template <typename TVisit>
void CLightDistMapCube::ForEachTexel(TVisit&& visit)
{
    for (int face = 0; face < kFaceCount; ++face) {
        for (int row = 0; row < kFaceSize; ++row) {
            for (int column = 0; column < kFaceSize; ++column)
                visit(TexelDirection(face, column, row), Texel(face, column, row));
        }
    }
}

int CLightDistMapCube::BuildOmni(const Vec3& origin, void* user, ITracer* tracer)
{
    // Starts below any real distance, so the maximum is the largest traced value even if that is
    // negative.
    float largest = -1e9f;
    ForEachTexel([&](const Vec3& d, float& texel) {
        texel = tracer->Distance(origin, d, user);
        largest = std::max(largest, texel);
    });
    m_max_dist = largest;
    return 1;
}

int CLightDistMapCube::BuildSpot(const Vec3& origin, const Vec3& axis, float angle, float outside, void* user,
                                 ITracer* tracer)
{
    const Vec3 unit_axis = UnitAxis(axis);
    const float cos_angle = std::cos(angle);
    float largest = 0.0f;
    ForEachTexel([&](const Vec3& d, float& texel) {
        if (!InCone(d, unit_axis, cos_angle)) {
            // Kept out of the maximum: with traced distances up to 40 and outside = 500,
            // m_max_dist becomes 40.
            texel = outside;
            return;
        }
        texel = tracer->Distance(origin, d, user);
        largest = std::max(largest, texel);
    });
    m_max_dist = largest;
    return 1;
}

// Gives each face a new block, so a reference obtained from Texel before the call is no longer
// valid.
int CLightDistMapCube::Fill(float x)
{
    for (auto& face : m_faces) {
        face = std::make_unique<float[]>(size_t(kTexels));
        std::fill(face.get(), face.get() + kTexels, x);
    }
    return 1;
}

int CLightDistMapCube::FillCone(float inside, float outside, const Vec3& axis, float angle)
{
    const Vec3 unit_axis = UnitAxis(axis);
    const float cos_angle = std::cos(angle);
    ForEachTexel([&](const Vec3& d, float& texel) { texel = InCone(d, unit_axis, cos_angle) ? inside : outside; });
    m_max_dist = 0.0f;
    return 1;
}

// Reads one texel without blending, so the answer can jump at a texel border.
float CLightDistMapCube::GetDistance(const Vec3& direction)
{
    int face = 0, column = 0, row = 0;
    SelectTexel(direction, &face, &column, &row);
    return Texel(face, column, row);
}

// The limit caps each ray: a texel of 120 with limit 75 adds the point 75 d. Only texel centres
// are sampled, so with every texel at 75 the box reaches about 74.7 on each axis.
void CLightDistMapCube::GetBounds(Vec3* min, Vec3* max, float limit)
{
    *min = Vec3(1e9f, 1e9f, 1e9f);
    *max = Vec3(-1e9f, -1e9f, -1e9f);
    ForEachTexel([&](const Vec3& d, float& texel) { AABBExtendByPoint(min, max, Vec3Scale(d, std::min(texel, limit))); });
}

// Starting at the origin puts the apex of the cone in the box, and a cone too narrow to hold a
// texel centre gives that single point instead of an inverted box.
void CLightDistMapCube::GetBoundsInCone(Vec3* min, Vec3* max, float limit, const Vec3& axis, float angle)
{
    *min = Vec3();
    *max = Vec3();
    const Vec3 unit_axis = UnitAxis(axis);
    const float cos_angle = std::cos(angle);
    ForEachTexel([&](const Vec3& d, float& texel) {
        if (InCone(d, unit_axis, cos_angle))
            AABBExtendByPoint(min, max, Vec3Scale(d, std::min(texel, limit)));
    });
}

int CLightDistMapCube::CalcOBBVisibility(const ObbRecord& box, const Vec3& position, float* fraction)
{
    const Vec3 offset = Vec3Sub(position, box.Centre());
    bool inside = true;
    // Projects the offset on each box axis; comparing the result with the half extents relies on
    // unit axes.
    for (int axis = 0; axis < 3; ++axis)
        inside = inside && std::fabs(Vec3Dot(offset, box.Axis(axis))) <= box.Extent(axis);
    if (inside) {
        *fraction = 1.0f;
        return 1;
    }
    int lit = 0;
    for (int corner = 0; corner < 8; ++corner) {
        Vec3 c = box.Centre();
        for (int axis = 0; axis < 3; ++axis) {
            // Bits 0 to 2 of the corner number choose the sign on axes 0 to 2: corner 5 (binary
            // 101) is plus, minus, plus.
            const float sign = (corner >> axis) & 1 ? 1.0f : -1.0f;
            Vec3AddTo(c, Vec3Scale(box.Axis(axis), sign * box.Extent(axis)));
        }
        Vec3 v = Vec3Sub(c, position);
        const float d = Vec3Length(v);
        // A corner less than 3 units beyond the recorded distance still counts as lit: with a
        // texel of 50, one at 52 is lit and one at 53 is not. The test d > 0 comes first to keep
        // the division from a zero length.
        if (d > 0.0f && d < GetDistance(Vec3Scale(v, 1.0f / d)) + 3.0f)
            ++lit;
    }
    *fraction = float(lit) * 0.125f;
    return 1;
}

int CLightDistMapCube::CopyFrom(CLightDistMap* other)
{
    // The cast also yields null for a null argument, so both cases return before this map is
    // touched.
    auto* cube = dynamic_cast<CLightDistMapCube*>(other);
    if (!cube)
        return 0;
    for (int face = 0; face < kFaceCount; ++face) {
        // The texels are copied into a block of this map's own, so the two maps share no memory.
        m_faces[face] = std::make_unique<float[]>(size_t(kTexels));
        std::copy(cube->m_faces[face].get(), cube->m_faces[face].get() + kTexels, m_faces[face].get());
    }
    m_max_dist = cube->GetMaxDist();
    return 1;
}

// ReadObject expects exactly this order. A failing write returns at once and leaves a partial
// record in the stream.
bool CLightDistMapCube::WriteObject(COStream* stream, void* context)
{
    if (!stream->WriteInt(kRecordVersion) || !WriteRegisteredObject(*this, stream, context) ||
        !stream->WriteInt(kFaceSize))
        return false;
    uint8_t bytes[kFaceBytes];
    for (const auto& face : m_faces) {
        for (int i = 0; i < kTexels; ++i) {
            uint32_t bits = 0;
            memcpy(&bits, &face[size_t(i)], 4);
            // Shifting out the low byte first makes the block independent of the machine's byte
            // order: 1.0f (0x3F800000) is written as 00 00 80 3F.
            for (int b = 0; b < 4; ++b)
                bytes[4 * i + b] = uint8_t(bits >> (8 * b));
        }
        if (!stream->WriteBytes(bytes, kFaceBytes))
            return false;
    }
    return true;
}

// Any integer passes as the version. The members are read before the face size is checked, so
// m_max_dist may already have changed when the read fails.
bool CLightDistMapCube::ReadObject(CIStream* stream, void* context)
{
    CToken version = stream->NextToken();
    version.Clear();
    if (version.kind != TK_INTEGER || !ReadRegisteredObject(*this, stream, context))
        return false;
    CToken size = stream->NextToken();
    size.Clear();
    if (size.kind != TK_INTEGER || size.value.i != kFaceSize) {
        stream->Error("CLightDistMapCube: face size %d, expected %d", size.value.i, kFaceSize);
        return false;
    }
    uint8_t bytes[kFaceBytes];
    for (auto& face : m_faces) {
        // Each face is decoded only after its whole block has arrived, so a short block leaves
        // that face as it was.
        if (!stream->Read(bytes, kFaceBytes)) {
            stream->Error("CLightDistMapCube: short face block");
            return false;
        }
        for (int i = 0; i < kTexels; ++i) {
            uint32_t bits = 0;
            for (int b = 0; b < 4; ++b)
                bits |= uint32_t(bytes[4 * i + b]) << (8 * b);
            memcpy(&face[size_t(i)], &bits, 4);
        }
    }
    return true;
}
