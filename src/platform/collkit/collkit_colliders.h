// The colliders of the collision kit: a ray collider and the sphere, box and
// oriented-box colliders, each walking a model's tree (collkit_model.h) and
// testing the triangles it reaches with the tests of collkit_tests.h. Each
// collider also answers by testing every triangle of a mesh in order, with
// the same tests and settings: the tree's answers equal those.
//
// A volume collider may be given a cache (one per volume kind). The cache
// keeps a fattened copy of a query volume and every triangle whose box meets
// it; a later query on the same model that lies inside that fattened volume
// tests only those triangles, so a query that repeats or moves a little
// skips the tree and still answers exactly as without the cache.
//
// Colliders and caches are plain objects; one of each may serve every model
// in turn. Main thread only.
#pragma once

#include "platform/collkit/collkit_model.h"
#include "platform/collkit/collkit_tests.h"

#include <cstdint>
#include <vector>

// One triangle a ray met: its index, the distance along the ray and the barycentric u, v.
struct t_collkit_face {
    uint32_t face;
    float distance;
    float u, v;
};

enum ECollKitRayMode {
    COLLKIT_RAY_CLOSEST,        // the nearest hit (the lower triangle index among equal distances)
    COLLKIT_RAY_FIRST_CONTACT,  // any one hit, the walk ends there
    COLLKIT_RAY_ALL_HITS,       // every hit, by distance (then triangle index)
};

class CCollKitRayCollider {
public:
    // Hits up to this far beyond the maximum distance still count, so that the caller's own
    // acceptance decides about them.
    static constexpr float kDistanceLeeway = 0.001f;
    // Answers false to skip the triangle (it then counts as not hit).
    using FaceFilter = bool (*)(uint32_t face, void* user);

    void SetCulling(bool on) { m_culling = on; }
    void SetMode(ECollKitRayMode mode) { m_mode = mode; }
    void SetMaxDistance(float distance) { m_max_distance = distance; }
    // The list the hits are written into (cleared by each cast); the caller owns it.
    void SetDestination(std::vector<t_collkit_face>* faces) { m_faces = faces; }
    // A filter consulted for every triangle the ray hits within the distance; null for none.
    void SetFilter(FaceFilter filter, void* user)
    {
        m_filter = filter;
        m_filter_user = user;
    }

    // Casts the ray origin + t dir (dir of unit length, 0 <= t <= maximum distance + leeway)
    // through the model's tree → true; false, with nothing done, without a destination. A ray
    // with a non-finite origin or direction touches nothing.
    bool Collide(const Vec3& origin, const Vec3& dir, const CCollKitModel& model);
    // The same cast testing every triangle of the mesh in index order.
    bool CollideEveryTriangle(const Vec3& origin, const Vec3& dir, const CCollKitMesh& mesh);

    bool GetContactStatus() const { return m_contact; }
    // Tree nodes and triangles the last cast tested.
    uint32_t GetVolumeTests() const { return m_volume_tests; }
    uint32_t GetPrimTests() const { return m_prim_tests; }

private:
    // Tests one triangle; a hit is recorded by the mode → false when the cast may stop.
    bool TestTriangle(const CCollKitMesh& mesh, uint32_t face, const Vec3& origin, const Vec3& dir);
    // Clears the destination and counters → false without a destination.
    bool Begin();
    void Finish();

    bool m_culling = true;
    ECollKitRayMode m_mode = COLLKIT_RAY_CLOSEST;
    float m_max_distance = 1e30f;
    std::vector<t_collkit_face>* m_faces = nullptr;
    FaceFilter m_filter = nullptr;
    void* m_filter_user = nullptr;
    bool m_contact = false;
    float m_best = 0.0f;  // distance of the closest hit so far
    uint32_t m_volume_tests = 0;
    uint32_t m_prim_tests = 0;
};

template <class TVolume>
class CCollKitVolumeCollider;

// The cache of one volume kind: the fattened volume of the query that filled it, the model it
// was filled on and the triangles whose boxes meet that volume.
template <class TVolume>
class CCollKitVolumeCache {
public:
    explicit CCollKitVolumeCache(float fattening = 1.1f) : m_fattening(fattening) {}
    void Invalidate() { m_valid = false; }
    float GetFattening() const { return m_fattening; }

private:
    friend class CCollKitVolumeCollider<TVolume>;
    float m_fattening;
    bool m_valid = false;
    uint64_t m_model = 0;  // serial of the model
    TVolume m_fat{};
    std::vector<uint32_t> m_faces;  // ascending
};

template <class TVolume>
class CCollKitVolumeCollider {
public:
    // In first-contact mode a query ends at its first touched triangle.
    void SetFirstContact(bool on) { m_first_contact = on; }

    // Collides the volume with the model, through the cache when one is given → true. The
    // touched triangles come in ascending order; in first-contact mode only one (with a cache
    // the lowest touched one). A non-finite volume touches nothing.
    bool Collide(CCollKitVolumeCache<TVolume>* cache, const TVolume& volume, const CCollKitModel& model);
    // The same query testing every triangle of the mesh in index order.
    bool CollideEveryTriangle(const TVolume& volume, const CCollKitMesh& mesh);

    const std::vector<uint32_t>& GetTouchedTriangles() const { return m_touched; }
    bool GetContactStatus() const { return !m_touched.empty(); }
    uint32_t GetVolumeTests() const { return m_volume_tests; }
    uint32_t GetPrimTests() const { return m_prim_tests; }

private:
    // Walks the tree with the volume: every triangle whose box meets it goes to candidates when
    // given, else the touched triangles are collected directly.
    void Walk(const TVolume& volume, const CCollKitModel& model, std::vector<uint32_t>* candidates);
    // Tests one triangle exactly → false when the query may stop.
    bool TestTriangle(const TVolume& volume, const CCollKitMesh& mesh, uint32_t face);

    bool m_first_contact = false;
    std::vector<uint32_t> m_touched;
    uint32_t m_volume_tests = 0;
    uint32_t m_prim_tests = 0;
};

using CCollKitSphereCollider = CCollKitVolumeCollider<t_collkit_sphere>;
using CCollKitBoxCollider = CCollKitVolumeCollider<t_collkit_box>;
using CCollKitObbCollider = CCollKitVolumeCollider<t_collkit_obb>;
using CCollKitSphereCache = CCollKitVolumeCache<t_collkit_sphere>;
using CCollKitBoxCache = CCollKitVolumeCache<t_collkit_box>;
using CCollKitObbCache = CCollKitVolumeCache<t_collkit_obb>;

extern template class CCollKitVolumeCollider<t_collkit_sphere>;
extern template class CCollKitVolumeCollider<t_collkit_box>;
extern template class CCollKitVolumeCollider<t_collkit_obb>;
