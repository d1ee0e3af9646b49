// CLightOcclCache: the light-versus-node occlusion factors of the dynamic
// lights kept across frames. An entry holds the factor that the light's
// distance map gave for the node's oriented box, with the handle serials and
// transform stamps of both; it is recomputed only when one of them moved or
// was replaced. 2048 entries in 1024 hash buckets and a fixed recency list
// (the light caches' CFixedLRUCache): lookups and evictions never allocate;
// the least recently used entry makes room when all are taken. Keys come
// from the objects' handle identities (LightObjectHash), never their
// addresses. Main thread only.
#pragma once

#include "foundation/object/base_object.h"
#include "scene/lighting/fixed_lru_cache.h"

#include <cstdint>

class CGeometryNode;
class CLight;

class CLightOcclCache : public CBaseObject {
public:
    static constexpr int kEntries = 2048;
    static constexpr int kBuckets = 1024;
    // The size the log reports, in kB.
    static constexpr int kReportedKB = 108;

    // Logs "%d kB used for light occlusion cache".
    CLightOcclCache();
    ~CLightOcclCache() override;
    CLightOcclCache(const CLightOcclCache&) = delete;
    CLightOcclCache& operator=(const CLightOcclCache&) = delete;

    // Valid hits / calls; 0 before the first call.
    virtual float GetHitRatio() const;
    // Every entry free, buckets and recency list empty; the counters stay.
    virtual void Reset();
    // The factor without the cache: 1 for a node with the persistent flag 0x400, else the light's
    // distance-map visibility of the node's world oriented box (0 = fully occluded; 1 when the
    // light has no distance map) → 1.
    virtual int CalcOcclusion(CLight* light, CGeometryNode* node, float* factor);

    // The cached or freshly computed factor of the pair → 1. *hit (when given) is 1 for a valid
    // hit, 0 when no entry had the key, and left alone when an entry of the key had other stamps
    // (recomputed). Objects without a handle are computed without the cache (no hit).
    int Lookup(CLight* light, CGeometryNode* node, float* factor, int* hit);

    // Counters since construction.
    uint32_t GetLookups() const { return m_lookups; }
    uint32_t GetKeyHits() const { return m_key_hits; }
    uint32_t GetValidHits() const { return m_valid_hits; }
    uint32_t GetCalls() const { return m_calls; }
    int GetUsedCount() const { return m_table.GetUsedCount(); }

private:
    struct t_value {
        uint32_t node_serial, light_serial, node_stamp, light_stamp;
        float factor;
    };

    CFixedLRUCache<t_value, kEntries, kBuckets> m_table;
    uint32_t m_lookups = 0, m_key_hits = 0, m_valid_hits = 0, m_calls = 0;
};
