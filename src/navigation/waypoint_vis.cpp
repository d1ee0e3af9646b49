// The visibility tables of a waypoint set: their queries, the build, the
// stored section's check and the target set.
#include "navigation/waypoint_data.h"

#include "foundation/math/vec3.h"
#include "navigation/waypoint_vis_table.h"
#include "physics/iface/phys_ctx.h"
#include "scene/graph/scene.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// The bearing of b seen from a in the X-Z plane (the build casts a waypoint's rays in this order).
float BearingXZ(const Vec3& a, const Vec3& b)
{
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float h = Sqrtf(dx * dx + dz * dz);
    // Points on one vertical line have no bearing; returning 0 keeps the divisions below away from
    // a zero length.
    if (!(h > 0.0001f))
        return 0.0f;
    // Rounding can push dx / h just past 1, where acos gives NaN, and NaN keys would break the
    // ordering std::sort relies on. acos covers 0 to pi, so the sign of dz picks the half: dx 0
    // and dz -1 give -pi / 2.
    const float bearing = std::acos(Clamp(dx / h, -1.0f, 1.0f));
    return dz / h < 0.0f ? -bearing : bearing;
}

Vec3 Raised(const Vec3& point, float height) { return Vec3(point.x, point.y + height, point.z); }

// Both waypoints are rows of the triangular table.
bool InTriangularTable(const CWaypointVisTable1& table, int32_t a, int32_t c)
{
    return a >= 0 && c >= 0 && a < table.GetCount() && c < table.GetCount();
}

}  // namespace

// With the triangular table the result is a mask of height pairs, where bit (level at a) x height
// count + (level at c) is set for a clear line. With two heights that is three bits, so a waypoint
// sees itself with 7. The targeted table gives a plain 0 or 1, with c counting the target's
// waypoints. Without a table, or for an index outside it, the result is 0.
int CWaypointData::GetVisibility(int32_t a, int32_t c) const
{
    if (m_vis_tri) {
        if (!InTriangularTable(*m_vis_tri, a, c))
            return 0;
        if (a == c)
            return 7;
        if (a < c)
            return m_vis_tri->GetEntry(a, c);
        // Stored for (c, a): bit 1 is c at level0 and a at level1; swap to the callers' order.
        const int bits = m_vis_tri->GetEntry(c, a);
        // Bit 0 has level0 at both ends and needs no swap. Stored bits 3 (bits 0 and 1) come back
        // as 5 (bits 0 and 2).
        return (bits & ~6) | ((bits & 2) << 1) | ((bits & 4) >> 1);
    }
    return m_vis_rect ? m_vis_rect->Get(a, c) : 0;
}

// Callers should test the result for nonzero, since the triangular table returns the masked bit
// itself, such as 4, and not 1. The targeted table ignores both heights.
int CWaypointData::GetVisibilityAt(int32_t a, int height_a, int32_t c, int height_c) const
{
    if (m_vis_tri) {
        if (!InTriangularTable(*m_vis_tri, a, c))
            return 0;
        if (a == c)
            return 1;
        // The heights follow their waypoints into stored order. For a = 5 at height 0 and c = 2 at
        // height 1, low is 1 and high is 0, which with two heights is bit 2 of entry (2, 5).
        const int low = a < c ? height_a : height_c, high = a < c ? height_c : height_a;
        const int bit = low * m_height_count + high;
        // The pair with the top height at both ends has no stored bit: with two heights it would
        // be bit 3 of a 3-bit entry, so it reads as 0.
        if (low < 0 || high < 0 || low >= m_height_count || high >= m_height_count ||
            bit >= m_vis_tri->GetBitsPerPair())
            return 0;
        return m_vis_tri->GetEntry(std::min(a, c), std::max(a, c)) & (1 << bit);
    }
    return m_vis_rect ? m_vis_rect->Get(a, c) : 0;
}

// Tells which table a stored section fits: 1 for triangular, 2 for targeted, 0 for neither. Here
// second is the bits per pair or the column count. The row count must equal the present waypoint
// count, so a section built for another number of waypoints is refused.
int CWaypointData::MatchVisTable(int64_t byte_length, int32_t first, int32_t second) const
{
    if (first != m_count || second < 0)
        return 0;
    if (m_visibility_target.GetLength() > 0)
        return CWaypointBitTable::ByteLengthFor(int64_t(first) * second) == byte_length ? 2 : 0;
    if (m_height_count * m_height_count != second + 1)
        return 0;
    // Four waypoints with 3 bits a pair make 30 bits, so the section must have (30 + 8) >> 3 = 4
    // bytes.
    return CWaypointBitTable::ByteLengthFor(CWaypointVisTable1::BitCountFor(first, second)) == byte_length ? 1 : 0;
}

// Returns the zeroed buffer for the caller to fill; the set keeps ownership. The old table is gone
// even when the result is null.
uint8_t* CWaypointData::AllocVisTable(int64_t byte_length, int32_t first, int32_t second)
{
    FreeVisibility();
    const int kind = MatchVisTable(byte_length, first, second);
    if (kind == 1) {
        m_vis_tri = std::make_unique<CWaypointVisTable1>();
        if (m_vis_tri->Init(first, second))
            return m_vis_tri->GetData();
    } else if (kind == 2) {
        m_vis_rect = std::make_unique<CWaypointVisTable2>();
        if (m_vis_rect->Init(first, second))
            return m_vis_rect->GetData();
    }
    // A table whose Init failed still exists and has its counts but no bytes. The queries test
    // only the table pointer, so it must be dropped here.
    FreeVisibility();
    return nullptr;
}

// The values come in the order MatchVisTable takes them. Without a table the outputs stay
// unwritten.
int CWaypointData::GetVisTableInfo(int64_t* byte_length, int32_t* first, int32_t* second) const
{
    if (m_vis_tri) {
        *byte_length = m_vis_tri->GetByteLength();
        *first = m_vis_tri->GetCount();
        *second = m_vis_tri->GetBitsPerPair();
        return 1;
    }
    if (m_vis_rect) {
        *byte_length = m_vis_rect->GetByteLength();
        *first = m_vis_rect->GetRows();
        *second = m_vis_rect->GetColumns();
        return 1;
    }
    return 0;
}

const uint8_t* CWaypointData::GetVisTableData() const
{
    return m_vis_tri ? m_vis_tri->GetData() : m_vis_rect ? m_vis_rect->GetData() : nullptr;
}

int CWaypointData::FreeVisibility()
{
    m_vis_tri.reset();
    m_vis_rect.reset();
    return 1;
}

int CWaypointData::ResolveVisibilityTarget()
{
    CScene* scene = GetScene();
    if (!scene)
        return 0;
    if (m_visibility_target.GetLength() == 0)
        return 1;
    CSceneObject* target = scene->FindObject(m_visibility_target.GetText());
    // A name that finds no object clears the reference, and the call still returns 1; only a
    // missing scene gives 0.
    m_target = target ? CObjRef(*target->GetSceneObjectRef()) : CObjRef();
    return 1;
}

CSceneObject* CWaypointData::GetVisibilityTarget() const
{
    return dynamic_cast<CSceneObject*>(static_cast<CBaseObject*>(m_target.Get()));
}

// The old table is freed before the target is checked, so a failed build leaves the set without
// one. A resolved target selects the rectangular table, otherwise the triangular one is built.
// Once BeginVisibilityBuild has run, both exits pass through EndVisibilityBuild.
int CWaypointData::BuildVisibility()
{
    FreeVisibility();
    ResolveVisibilityTarget();
    CSceneObject* target_object = GetVisibilityTarget();
    auto* target = dynamic_cast<CWaypointData*>(target_object);
    if (target_object && !target) {
        Error("CWaypointData: the visibility target \"%s\" is not a waypoint set: no visibility table",
              target_object->GetName() ? target_object->GetName() : "");
        return 0;
    }
    BeginVisibilityBuild();
    int built = 1;
    if (target) {
        m_vis_rect = std::make_unique<CWaypointVisTable2>();
        built = m_vis_rect->Init(m_count, target->m_count);
        if (built) {
            Log("CWaypointData: Starting Targeted Visibility Build (%s): 0 from %d",
                target->GetName() ? target->GetName() : "", m_count);
            for (int32_t i = 0; i < m_count; ++i) {
                if (i % 100 == 0)
                    Log("%d", i);
                for (int32_t j = 0; j < target->m_count; ++j)
                    m_vis_rect->Set(i, j, TestTargetVisibility(m_waypoints[i].position, target->m_waypoints[j].position,
                                                               m_heights, m_visibility_target_se));
            }
        }
    } else {
        m_vis_tri = std::make_unique<CWaypointVisTable1>();
        built = m_vis_tri->Init(m_count, m_height_count * m_height_count - 1);
        if (built) {
            Log("CWaypointData: Starting Visibility Build: 0 from %d %s", m_count, "Sorted");
            std::vector<std::pair<float, int32_t>> candidates;
            for (int32_t i = 0; i < m_count; ++i) {
                if (i % 100 == 0)
                    Log("%d", i);
                // Each waypoint's rays sweep around it, so that the blocker cache meets the same
                // wall again.
                candidates.clear();
                // Each unordered pair is tested once, from its lower index, which is the order
                // SetEntry accepts.
                for (int32_t k = i + 1; k < m_count; ++k)
                    candidates.emplace_back(BearingXZ(m_waypoints[i].position, m_waypoints[k].position), k);
                std::sort(candidates.begin(), candidates.end());
                for (const auto& [bearing, k] : candidates)
                    m_vis_tri->SetEntry(i, k, TestPairVisibility(i, k, m_height_count, m_heights));
            }
        }
    }
    if (!built) {
        Error("CWaypointData: the visibility table of %d waypoint(s) cannot be allocated", m_count);
        FreeVisibility();
        EndVisibilityBuild();
        return 0;
    }
    Log("CWaypointData: Done");
    EndVisibilityBuild();
    return 1;
}

// Bit m stands for height m / count at a and m % count at b, so a must be the lower index for the
// mask to match the table. With two heights, m = 0, 1, 2 are (0,0), (0,1), (1,0), and the last
// pair is left out. The mask is an int, which fits up to five heights (24 bits). Pairs farther
// apart than node_visibility get 0 without casting rays.
int CWaypointData::TestPairVisibility(int32_t a, int32_t b, int count, const float* heights)
{
    const Vec3& pa = m_waypoints[a].position;
    const Vec3& pb = m_waypoints[b].position;
    if (Vec3LengthSq(Vec3Sub(pa, pb)) > node_visibility * node_visibility)
        return 0;
    const int stored = count * count - 1;
    int bits = 0;
    for (int m = 0; m < stored; ++m) {
        if (IsSegmentClear(Raised(pa, heights[m / count]), Raised(pb, heights[m % count])))
            bits |= 1 << m;
    }
    return bits;
}

// Casts a fan of rays that start side by side around a and meet at b, and reports 1 only if they
// are all clear. It reads heights[0] for a and heights[1] for b, so both must exist.
int CWaypointData::TestTargetVisibility(const Vec3& a, const Vec3& b, const float* heights, float spread)
{
    if (Vec3LengthSq(Vec3Sub(a, b)) > node_visibility * node_visibility)
        return 0;
    const Vec3 from = Raised(a, heights[0]);
    const Vec3 to = Raised(b, heights[1]);
    const Vec3 along = Vec3Sub(to, from);
    // Turning the direction by a right angle in X-Z gives a level vector across the line of sight.
    Vec3 side(-along.z, 0.0f, along.x);
    const float length = Vec3Length(side);
    // A vertical line has no sideways direction to normalise, so it gets a single ray, as does a
    // spread of zero or less.
    if (length < 0.001f || spread <= 0.0f)
        return IsSegmentClear(from, to);
    Vec3ScaleInPlace(side, 1.0f / length);
    for (float t : {-spread, -spread * 0.5f, 0.0f, spread * 0.5f, spread}) {
        if (!IsSegmentClear(Vec3Add(from, Vec3Scale(side, t)), to))
            return 0;
    }
    return 1;
}

int CWaypointData::IsSegmentClear(const Vec3& from, const Vec3& to)
{
    // Without a simulation context nothing can block, so every pair within range counts as
    // visible.
    if (!m_sim_ctx)
        return 1;
    float fraction = 1.0f;
    t_phys_ray_hit hit;
    t_phys_ray_query ray;
    ray.start = from;
    ray.end = to;
    ray.flags = kSightRayFlags;
    ray.out_fraction = &fraction;
    ray.radius = -1.0f;
    ray.group_mask = kSightRayMask;
    ray.hits = &hit;
    return m_sim_ctx->TraceRay(ray) ? 0 : 1;
}
