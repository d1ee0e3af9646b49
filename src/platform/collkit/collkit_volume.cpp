// The sphere, box and oriented-box colliders of the collision kit and their
// caches. What differs between the three kinds is gathered in the small
// overloads below (a box test, the exact triangle test, fattening and
// containment); the walk and the cache logic are shared.
#include "platform/collkit/collkit_colliders.h"
#include "platform/collkit/collkit_walk.h"

#include <algorithm>
#include <cmath>

namespace {

// Finds the triangles of a mesh that a sphere, box or oriented box touches and gathers their face
// numbers in m_touched. Collide walks the model's tree, pruning nodes with TouchesBox, and settles
// the faces it reaches in TestTriangle. Given a cache, it walks with a fattened copy of the volume
// to collect candidate faces, and later calls test only those while the volume stays inside the
// fat one. CollideEveryTriangle tests the mesh without a tree. The templates choose the overloads
// here by volume type, so these must agree in meaning across the kinds.
bool IsFiniteVolume(float v) { return std::isfinite(v); }
bool IsFiniteVolume(const Vec3& v) { return IsFiniteVolume(v.x) && IsFiniteVolume(v.y) && IsFiniteVolume(v.z); }

// ---- spheres ----
bool IsFiniteVolume(const t_collkit_sphere& s) { return IsFiniteVolume(s.centre) && IsFiniteVolume(s.radius); }
float Magnitude(const t_collkit_sphere& s) { return CollKitMagnitude(s.centre) + std::fabs(s.radius); }
bool TouchesBox(const t_collkit_sphere& s, const Vec3& min, const Vec3& max, float slack)
{
    float distance_sq = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float c = CollKitAxis(s.centre, axis);
        // The gap is the distance along this axis from the centre to the widened box, and 0 when
        // the centre lies between its faces. For a box from 0 to 1, a centre at 3 and no slack it
        // is 2.
        const float gap = std::max({CollKitAxis(min, axis) - slack - c, c - CollKitAxis(max, axis) - slack, 0.0f});
        distance_sq += gap * gap;
    }
    return distance_sq <= s.radius * s.radius;
}
bool TouchesTriangle(const t_collkit_sphere& s, const Vec3 corners[3]) { return CollKitSphereTriangle(s, corners); }
t_collkit_sphere Fatten(const t_collkit_sphere& s, float coefficient) { return {s.centre, s.radius * coefficient}; }
bool Contains(const t_collkit_sphere& fat, const t_collkit_sphere& s, float slack)
{
    // The point of s furthest from the fat centre lies at the centre distance plus its radius. A
    // radius of 1 shifted by 0.5 fits into a fat radius of 2 as long as slack is at most 0.5.
    return Vec3Length(Vec3Sub(s.centre, fat.centre)) + s.radius + slack <= fat.radius;
}

// ---- axis-aligned boxes ----
bool IsFiniteVolume(const t_collkit_box& b) { return IsFiniteVolume(b.centre) && IsFiniteVolume(b.extents); }
float Magnitude(const t_collkit_box& b) { return CollKitMagnitude(b.centre) + CollKitMagnitude(b.extents); }
bool TouchesBox(const t_collkit_box& b, const Vec3& min, const Vec3& max, float slack)
{
    for (int axis = 0; axis < 3; ++axis) {
        const float c = CollKitAxis(b.centre, axis), e = std::fabs(CollKitAxis(b.extents, axis));
        if (c - e > CollKitAxis(max, axis) + slack || c + e < CollKitAxis(min, axis) - slack)
            return false;
    }
    return true;
}
bool TouchesTriangle(const t_collkit_box& b, const Vec3 corners[3]) { return CollKitBoxTriangle(b, corners); }
t_collkit_box Fatten(const t_collkit_box& b, float coefficient) { return {b.centre, Vec3Scale(b.extents, coefficient)}; }
bool Contains(const t_collkit_box& fat, const t_collkit_box& b, float slack)
{
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(CollKitAxis(b.centre, axis) - CollKitAxis(fat.centre, axis)) + std::fabs(CollKitAxis(b.extents, axis)) + slack >
            std::fabs(CollKitAxis(fat.extents, axis)))
            return false;
    }
    return true;
}

// ---- oriented boxes (slabs along their three axes) ----
bool IsFiniteVolume(const t_collkit_obb& b)
{
    return IsFiniteVolume(b.centre) && IsFiniteVolume(b.extents) && IsFiniteVolume(b.axis[0]) && IsFiniteVolume(b.axis[1]) &&
           IsFiniteVolume(b.axis[2]);
}
float Magnitude(const t_collkit_obb& b)
{
    float axes = 0.0f;
    for (const Vec3& a : b.axis)
        axes = std::max(axes, CollKitMagnitude(a));
    // Axes need not be unit length; long ones raise the estimate, while the floor of 1 keeps short
    // ones from shrinking the slack derived from it.
    return CollKitMagnitude(b.centre) + CollKitMagnitude(b.extents) * std::max(1.0f, axes);
}
// Separated when the node box's projection on one of the box's axes misses that slab.
bool TouchesBox(const t_collkit_obb& b, const Vec3& min, const Vec3& max, float slack)
{
    const Vec3 centre = Vec3Scale(Vec3Add(min, max), 0.5f);
    const Vec3 half = Vec3Add(Vec3Scale(Vec3Sub(max, min), 0.5f), Vec3(slack, slack, slack));
    const Vec3 offset = Vec3Sub(centre, b.centre);
    for (int i = 0; i < 3; ++i) {
        const Vec3& a = b.axis[i];
        // Half the length of the node box's projection on this axis, reached at the corner whose
        // signs match the axis components.
        const float reach = half.x * std::fabs(a.x) + half.y * std::fabs(a.y) + half.z * std::fabs(a.z);
        const float spread = std::fabs(CollKitAxis(b.extents, i)) + slack * std::max(1.0f, CollKitMagnitude(a));
        // Only the oriented box's own axes are tried, so a node can pass without really
        // overlapping. That costs extra visits but drops no triangle.
        if (std::fabs(Vec3Dot(offset, a)) > reach + spread)
            return false;
    }
    return true;
}
bool TouchesTriangle(const t_collkit_obb& b, const Vec3 corners[3]) { return CollKitObbTriangle(b, corners); }
t_collkit_obb Fatten(const t_collkit_obb& b, float coefficient)
{
    t_collkit_obb fat = b;
    fat.extents = Vec3Scale(b.extents, coefficient);
    return fat;
}
// Only boxes with the very same axes are compared: then it is a test along each axis.
bool Contains(const t_collkit_obb& fat, const t_collkit_obb& b, float slack)
{
    const Vec3 offset = Vec3Sub(b.centre, fat.centre);
    for (int i = 0; i < 3; ++i) {
        const Vec3 &a = b.axis[i], &f = fat.axis[i];
        // The comparison is exact, so a box that turns even slightly is not contained and makes
        // Collide refill its cache.
        if (a.x != f.x || a.y != f.y || a.z != f.z)
            return false;
        if (std::fabs(Vec3Dot(offset, a)) + std::fabs(CollKitAxis(b.extents, i)) + slack * std::max(1.0f, CollKitMagnitude(a)) >
            std::fabs(CollKitAxis(fat.extents, i)))
            return false;
    }
    return true;
}

// The box of a triangle's corners.
void TriangleBounds(const Vec3 corners[3], Vec3& min, Vec3& max)
{
    min = max = corners[0];
    for (int c = 1; c < 3; ++c) {
        for (int axis = 0; axis < 3; ++axis) {
            SetCollKitAxis(min, axis, std::min(CollKitAxis(min, axis), CollKitAxis(corners[c], axis)));
            SetCollKitAxis(max, axis, std::max(CollKitAxis(max, axis), CollKitAxis(corners[c], axis)));
        }
    }
}

} // namespace

template <class TVolume>
void CCollKitVolumeCollider<TVolume>::Walk(const TVolume& volume, const CCollKitModel& model,
                                           std::vector<uint32_t>* candidates)
{
    const CCollKitMesh& mesh = *model.GetMesh();
    const float magnitude = Magnitude(volume) + CollKitModelMagnitude(model);
    // The slack grows with the coordinates of both volume and model, since rounding does too; a
    // combined magnitude of 100 gives about 0.001.
    const float slack = CollKitSlack(magnitude);
    m_volume_tests += WalkCollKitTree(
        model,
        [&](const CCollKitModel::t_node& node) {
            Vec3 min, max;
            model.Dequantize(node, min, max);
            return TouchesBox(volume, min, max, slack);
        },
        [&](uint32_t face) {
            // Without a candidate list each face is tested at once, and a false from TestTriangle
            // ends the walk. With a list the walk runs to its end, because the faces must serve
            // later volumes as well.
            if (!candidates)
                return TestTriangle(volume, mesh, face);
            Vec3 corners[3], min, max;
            mesh.GetTriangle(face, corners);
            TriangleBounds(corners, min, max);
            // The box of the corners, widened as the tree widens it.
            const float margin = 1e-4f * std::max({max.x - min.x, max.y - min.y, max.z - min.z}) +
                                 CollKitSlack(std::max(CollKitMagnitude(min), CollKitMagnitude(max)) + magnitude);
            // A margin that is NaN or beyond 1e30 keeps the face without a box test. A surplus
            // candidate costs one triangle test later, whereas a dropped one would be missing from
            // every query the cache answers.
            if (!(margin <= 1e30f) || TouchesBox(volume, min, max, margin))
                candidates->push_back(face);
            return true;
        });
}

template <class TVolume>
bool CCollKitVolumeCollider<TVolume>::TestTriangle(const TVolume& volume, const CCollKitMesh& mesh, uint32_t face)
{
    ++m_prim_tests;
    Vec3 corners[3];
    mesh.GetTriangle(face, corners);
    if (!TouchesTriangle(volume, corners))
        return true;
    m_touched.push_back(face);
    // True means carry on: the search stops after a hit only when m_first_contact is set.
    return !m_first_contact;
}

template <class TVolume>
bool CCollKitVolumeCollider<TVolume>::Collide(CCollKitVolumeCache<TVolume>* cache, const TVolume& volume,
                                              const CCollKitModel& model)
{
    m_touched.clear();
    m_volume_tests = 0;
    m_prim_tests = 0;
    const CCollKitMesh* mesh = model.GetMesh();
    // Returns true with an empty m_touched and leaves the cache as it was; the return value does
    // not tell whether anything was touched.
    if (!mesh || !IsFiniteVolume(volume))
        return true;
    const float slack = CollKitSlack(Magnitude(volume));
    // The cached faces hold only for the model with the recorded serial and for volumes inside the
    // fat one. With a fattening of 1.1, a sphere of radius 2 may move by a little under 0.2 before
    // the list is rebuilt.
    if (cache && (!cache->m_valid || cache->m_model != model.GetSerial() || !Contains(cache->m_fat, volume, slack))) {
        // Cleared before fattening, so that a fat volume which overflows leaves the cache invalid
        // and the plain walk below takes over.
        cache->m_valid = false;
        cache->m_fat = Fatten(volume, cache->m_fattening);
        if (IsFiniteVolume(cache->m_fat)) {
            cache->m_faces.clear();
            Walk(cache->m_fat, model, &cache->m_faces);
            // Ascending face order makes the cached path fill m_touched in the same order as the
            // sorted plain walk and CollideEveryTriangle.
            std::sort(cache->m_faces.begin(), cache->m_faces.end());
            cache->m_model = model.GetSerial();
            cache->m_valid = true;
        }
    }
    if (!cache || !cache->m_valid) {
        // With m_first_contact set, this reports the first touching face in tree order, while the
        // cached path reports the lowest-numbered one.
        Walk(volume, model, nullptr);
        std::sort(m_touched.begin(), m_touched.end());
        return true;
    }
    // The exact volume is tested against each candidate. When the cache was still good no walk
    // took place, so m_volume_tests stays 0.
    for (uint32_t face : cache->m_faces) {
        if (!TestTriangle(volume, *mesh, face))
            break;
    }
    return true;
}

template <class TVolume>
bool CCollKitVolumeCollider<TVolume>::CollideEveryTriangle(const TVolume& volume, const CCollKitMesh& mesh)
{
    m_touched.clear();
    m_volume_tests = 0;
    m_prim_tests = 0;
    if (!IsFiniteVolume(volume))
        return true;
    for (uint32_t face = 0; face < mesh.GetTriangleCount(); ++face) {
        if (!TestTriangle(volume, mesh, face))
            break;
    }
    return true;
}

// The member templates are defined in this source file, so other files can link only against the
// kinds instantiated here; a new kind needs its own line as well as its overloads.
template class CCollKitVolumeCollider<t_collkit_sphere>;
template class CCollKitVolumeCollider<t_collkit_box>;
template class CCollKitVolumeCollider<t_collkit_obb>;
