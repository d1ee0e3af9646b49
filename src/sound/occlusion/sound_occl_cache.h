// CSndOcclCache: how much the world blocks each 3-D sound from the listener,
// without a line test for every sound in every pass. Per sound (keyed by its
// id) it keeps the last test's result and re-tests about three times a
// second (0.333 s plus a per-entry jitter of up to 0.1 s); the occlusion
// factor moves toward 1 (blocked) or 0 (clear) at 2.5 per second. The
// object that blocked the line last time is tested first. 512 entries in a
// fixed array with 2048 hash buckets; the least recently looked-up entry
// makes room for a new sound. Line tests go through the scene's import
// (sound_imports.h): without one, or without a current scene, every sound is
// clear. Main thread only.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"
#include "foundation/object/obj_ref.h"

#include <cstdint>

class CSndOcclCache : public CBaseObject {
public:
    static constexpr int kEntries = 512;
    static constexpr int kBuckets = 2048;
    static constexpr float kRetestInterval = 0.333f;
    static constexpr float kFactorSpeed = 2.5f;
    static constexpr uint32_t kQueryMask = 0x810025;
    static constexpr uint32_t kQueryFlag = 0x80000;

    // All entries free, clock -1, no scene.
    CSndOcclCache();
    // Logs the statistics: the line tests and how many the hint object answered.
    ~CSndOcclCache() override;
    CSndOcclCache(const CSndOcclCache&) = delete;
    CSndOcclCache& operator=(const CSndOcclCache&) = delete;

    // The per-pass inputs: the current scene (null: none), the clock in seconds, the listener.
    void SetScene(CBaseObject* scene) { m_scene = scene; }
    void SetTime(float clock) { m_clock = clock; }
    void SetListenerPosition(float x, float y, float z) { m_listener = Vec3(x, y, z); }

    // The sound's occlusion (0 clear .. 1 blocked) at its world position; obstruction is always
    // 0 here → 1.
    int CalcOcclusionFactor(uint32_t key, const Vec3& position, float* occlusion, float* obstruction);
    // Whether the line from one point to the other is blocked: by the hint object first (when
    // given), else by the scene, whose first blocker becomes the hint → 1 blocked, 0 clear.
    int IsOccluded(const Vec3& from, const Vec3& to, CBaseObject** hint);
    // Frees every entry, forgets the scene, clock -1.
    void Reset();

    int32_t GetTestCount() const { return m_tests; }
    int32_t GetHintAnswerCount() const { return m_hint_answers; }
    int32_t GetUsedCount() const { return m_used_count; }

private:
    struct t_entry {
        float last_test = 0.0f;
        float last_update = 0.0f;
        float jitter = 0.0f;
        int32_t target = 1;  // 0: blocked (factor moves to 1), 1: clear (moves to 0)
        float factor = 0.0f;
        int32_t hint_slot = 0;
        uint32_t hint_serial = 0;
        uint32_t key = 0;
        int32_t chain = -1;   // next entry in the bucket
        int32_t newer = -1;   // recency list, most recent first
        int32_t older = -1;
        bool used = false;
    };

    static uint32_t Bucket(uint32_t key);
    int32_t Find(uint32_t key) const;
    // Takes an entry off the free list, or the least recently used one off its bucket.
    int32_t TakeEntry();
    void Unchain(int32_t index);
    void LinkFront(int32_t index);
    void UnlinkRecency(int32_t index);
    void KeepHint(t_entry& entry, const CBaseObject* hint);
    CBaseObject* ResolveHint(const t_entry& entry) const;

    CBaseObject* m_scene = nullptr;
    float m_clock = -1.0f;
    Vec3 m_listener;
    t_entry m_entries[kEntries];
    int32_t m_buckets[kBuckets];
    int32_t m_free_head = -1;
    int32_t m_front = -1;  // most recently used
    int32_t m_back = -1;   // least recently used
    int32_t m_used_count = 0;
    int32_t m_tests = 0;
    int32_t m_hint_answers = 0;
};
