// CLightVisCacheImpl: the sun visibility cache. It answers whether the sun
// reaches an object by segments from the corners of the object's world box
// (each raised by 1 unit) 99999 units towards the sun, stopping at the first
// corner that sees it, and remembers the answer per object (by its
// scene-object handle slot) in a least-recently-used table of 4096 entries.
// An answer is reused while the object has not moved; after a move a visible
// answer still holds for 0.66 time units, a not-visible one for 0.2.
//
// Lifecycle: made with its scene (the scene's light manager owns it and
// clears it when the lighting caches reset); entries stay until evicted or
// cleared. Main thread only.
#pragma once

#include "foundation/object/base_object.h"
#include "scene/lighting/fixed_lru_cache.h"
#include "scene/subdivision/scene_queries.h"

#include <cstdint>

class CScene;
class CSceneObject;

class CLightVisCacheImpl : public CBaseObject {
public:
    static constexpr int kEntries = 4096;
    static constexpr int kBuckets = 1024;
    static constexpr float kVisibleHold = 0.66f;
    static constexpr float kHiddenHold = 0.2f;
    static constexpr float kReach = 99999.0f;
    static constexpr float kCornerLift = 1.0f;
    // The segment query's flag words: flags, the saved bits a blocker needs (world node, casts
    // shadows) and those that exclude one.
    static constexpr uint32_t kQueryFlags = 0x830025;
    static constexpr uint32_t kRequiredFlags = 0x1400;
    static constexpr uint32_t kExcludedFlags = 0x2040;

    // What an entry keeps: the transform stamp and the time of the test, and its answer.
    struct t_answer {
        int32_t stamp = 0;
        uint8_t visible = 0;
        float time = 0.0f;
    };

    // Logs the cache's size.
    explicit CLightVisCacheImpl(CScene* scene);

    // Forgets every object (the counters stay).
    virtual void Clear();
    // 1 when the sun reaches the object at the time (the caller's unit): an object loaded this
    // moment counts as visible untested; a cached answer is reused as above; otherwise tested and
    // stored. A static object found in shadow gets SO_SUN_VIS_MARK.
    virtual int IsSunVisible(CSceneObject* object, float time);
    // The uncached test → 1 when no corner of the object's box sees the sun.
    int IsSunOccluded(CSceneObject* object);

    uint32_t GetTests() const { return m_tests; }
    uint32_t GetLookups() const { return m_lookups; }
    uint32_t GetHits() const { return m_hits; }
    int32_t GetUsedCount() const { return m_table.GetUsedCount(); }

private:
    CScene* m_scene;
    CFixedLRUCache<t_answer, kEntries, kBuckets> m_table;
    uint32_t m_tests = 0;
    uint32_t m_lookups = 0;
    uint32_t m_hits = 0;
    t_trace_query m_query;  // the flag words filled once
    Vec3 m_start;
    Vec3 m_end;
    t_trace_hit m_hit;
};
