// The oriented-box volume ("volume_obb"): its scene record, its node-space
// bounds, the scale folding of its transform, and its answers to line traces
// and collision queries.
#include "collide/prim/box_overlap.h"
#include "foundation/geometry/box_queries.h"
#include "foundation/geometry/primitive_isec.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/text_token_reader.h"
#include "foundation/rtti/link_lists.h"
#include "geometry/volume/volume.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"
#include "scene/helper/helper_records.h"
#include "scene/subdivision/scene_queries.h"

#include <cmath>

CRTTI CVolumeOBB::ms_rtti("CVolumeOBB", sizeof(CVolumeOBB), &CVolume::ms_rtti);

namespace {

// Kept for its initialiser alone, which hands the factory registration to AddSceneLink during
// static initialisation.
[[maybe_unused]] const int g_volume_obb_registered = AddSceneLink(RegisterSceneClassFactory<CVolumeOBB>);

// The next token as a float (INTEGER or REAL; reals beyond the float range clamped) → true; false
// for any other token.
bool NextFloat(CIStream* stream, float* out)
{
    CToken token = stream->NextToken();
    token.Clear();
    if (token.kind == TK_INTEGER)
        *out = float(token.Number());
    else if (token.kind == TK_REAL || token.kind == TK_REALD)
        *out = RealToFloat(token.Number());
    else
        return false;
    return true;
}

// The point in the box's frame: its coordinate along each axis, from the centre.
Vec3 IntoBox(const ObbRecord& box, const Vec3& point)
{
    // Dot products give the box coordinates only while the axes are unit length and perpendicular
    // to each other.
    const Vec3 offset = Vec3Sub(point, box.Centre());
    return Vec3(Vec3Dot(box.Axis(0), offset), Vec3Dot(box.Axis(1), offset), Vec3Dot(box.Axis(2), offset));
}

// The inverse of IntoBox: the centre plus each axis times its coordinate.
Vec3 OutOfBox(const ObbRecord& box, const Vec3& local)
{
    Vec3 point = box.Centre();
    point = Vec3Add(point, Vec3Scale(box.Axis(0), local.x));
    point = Vec3Add(point, Vec3Scale(box.Axis(1), local.y));
    return Vec3Add(point, Vec3Scale(box.Axis(2), local.z));
}

}  // namespace

CVolumeOBB::CVolumeOBB(CScene* scene) : CVolume(scene) {}

CVolumeOBB::~CVolumeOBB()
{
    // Comes before ~CVolume gives the physics box back, so observers hear of the volume while it
    // is still whole.
    NotifyDestroyed();
}

CSceneObject* CVolumeOBB::Clone(CScene* scene, int)
{
    auto* copy = NewSceneObject<CVolumeOBB>(scene);
    // A failed copy deletes the half-made volume, which runs its destructor and so notifies
    // observers too.
    if (copy && !copy->CopyFrom(this)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

int CVolumeOBB::CopyFrom(CSceneObject* other)
{
    // The base call must come first: it refuses objects of another kind, and the cast below relies
    // on that.
    if (!CVolume::CopyFrom(other))
        return 0;
    auto* source = static_cast<CVolumeOBB*>(other);
    m_obb = source->m_obb;
    m_local_min = source->m_local_min;
    m_local_max = source->m_local_max;
    // The next GetLocalBounds therefore works from the copied box and not from the copied bounds.
    m_bounds_dirty = 1;
    return 1;
}

void CVolumeOBB::SetOBB(const float values[16])
{
    for (int i = 0; i < 16; ++i)
        m_obb.m[i] = values[i];
    m_bounds_dirty = 1;
}

void CVolumeOBB::SetOBBFromAABB(const Vec3& min, const Vec3& max)
{
    // Rows 0-2 hold an axis each, with one centre coordinate in the fourth column; row 3 holds the
    // half extents. Corners (-1, 0, 2) and (3, 2, 8) give centre (1, 1, 5) and half extents (2, 1,
    // 3).
    const float values[16] = {1.0f, 0.0f, 0.0f, (min.x + max.x) * 0.5f,
                              0.0f, 1.0f, 0.0f, (min.y + max.y) * 0.5f,
                              0.0f, 0.0f, 1.0f, (min.z + max.z) * 0.5f,
                              (max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, (max.z - min.z) * 0.5f, 0.0f};
    SetOBB(values);
}

int CVolumeOBB::Init(CIStream* stream)
{
    CLexerGuard lexer(stream);
    if (!NextTokenOf(stream, TK_LBRACE) || !NextTokenOf(stream, TK_INTEGER) || !CGeometryNode::Init(stream))
        return 0;
    // Read aside first, so a bad number leaves the old box whole, although the node record has
    // already been taken in. A missing closing brace is noticed only after the new box is set.
    float values[16];
    for (float& value : values) {
        if (!NextFloat(stream, &value))
            return 0;
    }
    SetOBB(values);
    return NextTokenOf(stream, TK_RBRACE) ? 1 : 0;
}

int CVolumeOBB::WriteRecord(COStream* stream)
{
    COutLexerGuard lexer(stream);
    if (!stream->Printf("{\n") || !stream->Printf("%d\n", kRecordVersion) || !CGeometryNode::WriteRecord(stream))
        return 0;
    for (int row = 0; row < 4; ++row) {
        const float* m = m_obb.m + 4 * row;
        // Six decimals make the text form lossy: a half extent of 0.0000004 is written as 0.000000
        // and reads back as zero.
        if (!stream->Printf("%.6f %.6f %.6f %.6f\n", double(m[0]), double(m[1]), double(m[2]), double(m[3])))
            return 0;
    }
    return stream->Printf("}\n") ? 1 : 0;
}

int CVolumeOBB::GetLocalBounds(Vec3* min, Vec3* max)
{
    if (!m_bounds_dirty) {
        *min = m_local_min;
        *max = m_local_max;
        return 0;
    }
    // Starting values beyond the expected corners, so that the first corner replaces them;
    // coordinates past 1e9 would not be bounded correctly.
    float lo[3] = {1000000000.0f, 1000000000.0f, 1000000000.0f};
    float hi[3] = {-1000000000.0f, -1000000000.0f, -1000000000.0f};
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit of the corner number picks the side along one axis: corner 5 (binary 101) is
        // plus, minus, plus.
        const float sign[3] = {corner & 1 ? 1.0f : -1.0f, corner & 2 ? 1.0f : -1.0f, corner & 4 ? 1.0f : -1.0f};
        for (int i = 0; i < 3; ++i) {
            // Coordinate i of the corner: the centre's, then the signed half extent times
            // component i of each axis. With half extents (2, 1, 3) and the box turned 90 degrees
            // about z, x spans 1 either side of the centre and y spans 2.
            float value = m_obb.m[4 * i + 3];
            for (int j = 0; j < 3; ++j)
                value += sign[j] * m_obb.Extent(j) * m_obb.m[4 * j + i];
            lo[i] = std::fmin(lo[i], value);
            hi[i] = std::fmax(hi[i], value);
        }
    }
    m_local_min = Vec3(lo[0], lo[1], lo[2]);
    m_local_max = Vec3(hi[0], hi[1], hi[2]);
    m_bounds_dirty = 0;
    *min = m_local_min;
    *max = m_local_max;
    return 1;
}

void CVolumeOBB::AdjustNewLocalTM(Matrix44* new_local)
{
    float lengths[3];
    // All three columns are measured before anything is changed, so a refusal never leaves the box
    // partly scaled.
    for (int i = 0; i < 3; ++i) {
        const Vec3 column = new_local->GetColumn(i);
        lengths[i] = std::sqrt(Vec3Dot(column, column));
        // Written as a negated comparison so that a NaN length is refused as well.
        if (!(lengths[i] > 0.0f) || !std::isfinite(lengths[i])) {
            Error("Volume \"%s\": a transform with an axis of length %g refused, the box stays",
                  GetName() ? GetName() : "", double(lengths[i]));
            *new_local = GetLocalTM();
            return;
        }
    }
    for (int i = 0; i < 3; ++i) {
        // Scale accumulates in the box: a column of length 2 turns a half extent of 3 into 6, and
        // a later column of length 2 makes it 12. Lengths are positive, so a mirrored axis keeps
        // its direction in the matrix.
        m_obb.m[12 + i] *= lengths[i];
        for (int row = 0; row < 3; ++row)
            new_local->m[4 * row + i] /= lengths[i];
    }
    m_bounds_dirty = 1;
}

int CVolumeOBB::RayPick(t_trace_query& query)
{
    const uint32_t flags = query.flags;
    // A query with both line flags needs both blocking bits; one with neither flag can hit the
    // volume whatever its bits are.
    if (!query.start || !query.end || !query.hits || (flags & kTraceNeverVolumes) ||
        ((flags & kTraceLineOfSight) && !(m_block_flags & BLOCK_LINE_OF_SIGHT)) ||
        ((flags & kTraceLineOfFire) && !(m_block_flags & BLOCK_LINE_OF_FIRE)))
        return 0;
    const Matrix44& inverse = GetInvWorldTM();
    // Both ends go from world to node space and then into the box's frame, where the box is
    // axis-aligned about the origin and a plain segment test is enough.
    const Vec3 p0 = IntoBox(m_obb, inverse.TransformPoint(*query.start));
    const Vec3 p1 = IntoBox(m_obb, inverse.TransformPoint(*query.end));
    const Vec3 half(m_obb.Extent(0), m_obb.Extent(1), m_obb.Extent(2));
    Vec3 entry;
    const int met = SegmentIntersectsAABB(Vec3(-half.x, -half.y, -half.z), half, p0, p1, &entry);
    if (met == SEGMENT_MISSES_BOX || (met == SEGMENT_STARTS_INSIDE && (flags & kTraceIgnoreStartInside)))
        return 0;
    t_trace_hit& hit = query.hits[0];
    // Clears the whole mesh part first, so that no field from an earlier hit survives beside the
    // point and normal set below.
    hit.mesh_hit = CMesh::t_trace_hit{};
    // The entry point takes the same two steps back in reverse order: box frame to node space,
    // then to world.
    hit.mesh_hit.point = GetWorldTM().TransformPoint(OutOfBox(m_obb, entry));
    hit.mesh_hit.normal = Vec3(0.0f, 1.0f, 0.0f);
    hit.object = this;
    return 1;
}

int CVolumeOBB::CollideShape(t_collide_query& query)
{
    // Set before the early return, so the caller never sees a stale result; the returned 1 does
    // not mean overlap.
    query.result = 0;
    if (!(query.flags & 0x3))
        return 1;
    BoundingVolume local;
    TransformBoundingVolume(query.primitive, local, GetInvWorldTM());
    // The choice goes by the kind of the transformed copy, since that is the data being tested;
    // other kinds keep result 0.
    if (local.kind == BOUNDING_AABB)
        query.result = OBBIntersectsAABB(Vec3(local.data[0], local.data[1], local.data[2]),
                                         Vec3(local.data[3], local.data[4], local.data[5]), m_obb);
    else if (local.kind == BOUNDING_OBB)
        query.result = OverlapBoxes3x4(local.data, m_obb.m);
    return 1;
}
