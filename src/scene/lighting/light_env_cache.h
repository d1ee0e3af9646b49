// CLightEnvCache: the irradiance cache. For each lit object it chooses the
// light-environment sample whose spherical harmonics light it: a sample the
// object names among its reference targets wins; otherwise the nearest
// samples within 150 units are tried nearest first and the first one that
// sees the object's position is taken. The choice is remembered per object
// (by its scene-object handle slot) in a least-recently-used table of 1024
// entries and reused while the object stays within 7.5 units of where it was
// made.
//
// Lifecycle: made and deleted by its light environment; entries are never
// invalidated, only replaced or evicted. Main thread only.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"
#include "foundation/object/obj_ref.h"
#include "scene/lighting/fixed_lru_cache.h"

#include <cstdint>
#include <vector>

class CLightEnv;
class CLightEnvSample;
class CSceneObject;

class CLightEnvCache : public CBaseObject {
public:
    static constexpr int kEntries = 1024;
    static constexpr int kBuckets = 512;
    static constexpr float kReuseDistanceSq = 56.25f;  // 7.5 units
    static constexpr float kSearchRadius = 150.0f;
    static constexpr int32_t kCandidates = 5;
    // Query flag words of the visibility test: flags, and the saved bits that exclude an object
    // (16 and 0x2000: "Don't block light environment sampling").
    static constexpr uint32_t kOcclusionQueryFlags = 0x25;
    static constexpr uint32_t kOcclusionExcluded = 0x2010;

    // What an entry keeps: where the choice was made and the sample (a handle: a sample deleted
    // since reads as no entry).
    struct t_choice {
        Vec3 position;
        CObjRef sample;
    };

    explicit CLightEnvCache(CLightEnv* owner);

    // The sample that lights the object at the position, or null (no light environment, no tree,
    // no sample in range, or every candidate occluded; nothing is then stored).
    CLightEnvSample* CalcIrradCacheID(CSceneObject* object, const Vec3& position);
    // 1 when the segment from the sample's world position to the position is blocked (the object
    // and the sample themselves never block).
    int IsOccluded(CLightEnvSample* sample, CSceneObject* object, const Vec3& position);

    uint32_t GetLookups() const { return m_lookups; }
    uint32_t GetHits() const { return m_hits; }
    int32_t GetUsedCount() const { return m_table.GetUsedCount(); }

private:
    CLightEnv* m_owner;
    CFixedLRUCache<t_choice, kEntries, kBuckets> m_table;
    std::vector<CLightEnvSample*> m_candidates;
    uint32_t m_lookups = 0;
    uint32_t m_hits = 0;
};
