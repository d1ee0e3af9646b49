/*
 * Remembers, per sound key, whether the world blocks the line from the listener, and eases a
 * factor between clear and blocked. CalcOcclusionFactor reads the scene, clock and listener
 * position, so these have to be current before it is called. A known key either just moves its
 * factor or, once its test is old enough, goes through IsOccluded again; a new key is tested at
 * once and takes an entry. Entries link to each other by array index, and one in use sits in both
 * a hash chain and the recency list.
 */
#include "sound/occlusion/sound_occl_cache.h"

#include "foundation/math/approach.h"
#include "foundation/object/scene_object_refs.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/random/mt_random.h"
#include "foundation/util/int_hash.h"
#include "sound/sound_imports.h"

#include <algorithm>

CSndOcclCache::CSndOcclCache() { Reset(); }

CSndOcclCache::~CSndOcclCache()
{
    Log("--------- Sound occlusion cache ---------");
    Log("%d r-tests", m_tests);
    Log("%d cached r-tests (%.3f %%)", m_hint_answers, m_tests ? double(m_hint_answers) / m_tests * 100.0 : 0.0);
}

// The test counters are left alone, so the statistics logged by the destructor cover the object's
// whole life.
void CSndOcclCache::Reset()
{
    for (int32_t i = 0; i < kEntries; ++i) {
        m_entries[i] = t_entry{};
        m_entries[i].chain = i + 1 < kEntries ? i + 1 : -1;  // the free list runs through the chains
    }
    std::fill(std::begin(m_buckets), std::end(m_buckets), -1);
    m_free_head = 0;
    m_front = m_back = -1;
    m_used_count = 0;
    m_scene = nullptr;
    m_clock = -1.0f;
}

uint32_t CSndOcclCache::Bucket(uint32_t key)
{
    return WangHash32(key) & (kBuckets - 1);
}

int32_t CSndOcclCache::Find(uint32_t key) const
{
    for (int32_t i = m_buckets[Bucket(key)]; i >= 0; i = m_entries[i].chain) {
        if (m_entries[i].key == key)
            return i;
    }
    return -1;
}

int CSndOcclCache::IsOccluded(const Vec3& from, const Vec3& to, CBaseObject** hint)
{
    CV_PERF_MONITOR("CSndOcclCache_IsOccluded", "Sound");
    ++m_tests;
    ISoundLineQuery* query = GetSoundLineQuery();
    const ISoundLineQuery::t_line line{from, to, kQueryMask, kQueryFlag};
    if (*hint && query && query->ObjectBlocksLine(*hint, line)) {
        ++m_hint_answers;
        return 1;
    }
    *hint = nullptr;
    if (!query || !m_scene)
        return 0;
    CBaseObject* blocker = query->FirstBlocker(m_scene, line);
    if (!blocker)
        return 0;
    *hint = blocker;
    return 1;
}

int CSndOcclCache::CalcOcclusionFactor(uint32_t key, const Vec3& position, float* occlusion, float* obstruction)
{
    CV_PERF_MONITOR("CSndOcclCache_CalcOcclusionFactor", "Sound");
    *occlusion = 0.0f;
    *obstruction = 0.0f;
    if (!m_scene)
        return 1;
    int32_t index = Find(key);
    if (index >= 0) {
        t_entry& entry = m_entries[index];
        UnlinkRecency(index);
        LinkFront(index);
        const float since_test = m_clock - entry.last_test;
        // With a jitter of 0.05 the entry is re-tested once 0.383 s have passed. A clock that went
        // backwards makes since_test negative and also forces a test.
        if (since_test >= 0.0f && since_test < kRetestInterval + entry.jitter) {
            entry.factor = Approach(entry.factor, entry.target == 0 ? 1.0f : 0.0f, kFactorSpeed,
                                    m_clock - entry.last_update);
        } else {
            const float elapsed = std::max(0.0f, m_clock - entry.last_update);
            entry.last_test = m_clock;
            CBaseObject* hint = ResolveHint(entry);
            const int blocked = IsOccluded(m_listener, position, &hint);
            entry.target = blocked ? 0 : 1;
            entry.factor = Approach(entry.factor, blocked ? 1.0f : 0.0f, kFactorSpeed, elapsed);
            // When the line is clear the old hint stays stored, so the former blocker is still
            // tried first at the next test.
            if (hint)
                KeepHint(entry, hint);
        }
        entry.last_update = m_clock;
        *occlusion = entry.factor;
        return 1;
    }
    CBaseObject* hint = nullptr;
    const int blocked = IsOccluded(m_listener, position, &hint);
    *occlusion = blocked ? 1.0f : 0.0f;
    index = TakeEntry();
    t_entry& entry = m_entries[index];
    entry = t_entry{};
    entry.last_test = entry.last_update = m_clock;
    // Spreads the re-tests of sounds that were first seen in the same pass.
    entry.jitter = RandRange(0.0f, 1.0f) * 0.1f;
    entry.target = blocked ? 0 : 1;
    entry.factor = *occlusion;
    KeepHint(entry, hint);
    entry.key = key;
    entry.used = true;
    const uint32_t bucket = Bucket(key);
    entry.chain = m_buckets[bucket];
    m_buckets[bucket] = index;
    LinkFront(index);
    ++m_used_count;
    return 1;
}

int32_t CSndOcclCache::TakeEntry()
{
    if (m_free_head >= 0) {
        const int32_t index = m_free_head;
        m_free_head = m_entries[index].chain;
        return index;
    }
    // The free list runs out only when all 512 entries are in use, so m_back is valid here. The
    // count drops to 511 and the caller raises it again.
    const int32_t index = m_back;
    UnlinkRecency(index);
    Unchain(index);
    --m_used_count;
    return index;
}

// Needs the entry's old key, which selects the bucket. Walking a pointer to the link lets the
// bucket head and a middle entry be removed by the same assignment.
void CSndOcclCache::Unchain(int32_t index)
{
    int32_t* link = &m_buckets[Bucket(m_entries[index].key)];
    while (*link >= 0 && *link != index)
        link = &m_entries[*link].chain;
    if (*link == index)
        *link = m_entries[index].chain;
}

void CSndOcclCache::LinkFront(int32_t index)
{
    t_entry& entry = m_entries[index];
    entry.newer = -1;
    entry.older = m_front;
    if (m_front >= 0)
        m_entries[m_front].newer = index;
    m_front = index;
    if (m_back < 0)
        m_back = index;
}

// The entry must be linked: with both neighbours at -1 it counts as the sole member, and both list
// ends become -1.
void CSndOcclCache::UnlinkRecency(int32_t index)
{
    t_entry& entry = m_entries[index];
    (entry.newer >= 0 ? m_entries[entry.newer].older : m_front) = entry.older;
    (entry.older >= 0 ? m_entries[entry.older].newer : m_back) = entry.newer;
    entry.newer = entry.older = -1;
}

void CSndOcclCache::KeepHint(t_entry& entry, const CBaseObject* hint)
{
    // The hint is kept as slot and serial, not as a pointer, because the object may be gone by the
    // next test; serial 0 means no hint.
    const CObjReferenceable* part = hint ? hint->GetSceneObjectRef() : nullptr;
    entry.hint_slot = part ? part->GetSlot() : 0;
    entry.hint_serial = part ? part->GetSerial() : 0;
}

CBaseObject* CSndOcclCache::ResolveHint(const t_entry& entry) const
{
    return entry.hint_serial
               ? static_cast<CBaseObject*>(CObjRef::Get(g_scene_object_family, entry.hint_slot, entry.hint_serial))
               : nullptr;
}
