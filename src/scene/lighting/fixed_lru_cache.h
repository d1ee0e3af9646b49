// CFixedLRUCache: the block both light caches keep their per-object answers
// in: a fixed table of entries keyed by a 32-bit word, hash buckets chained
// through the entries, a most-recent-first list and a free list, all indices
// into the one block, so nothing is allocated after construction. The caller
// picks the bucket of a key (each cache hashes its keys its own way). A store
// into a full table first drops the least recently used entry. Entries are
// made as stores first reach them, in index order, so that an empty table
// costs its buckets alone to make and to clear, however many entries it has.
//
// Lifecycle: constructed empty; Clear forgets every key. Main thread only.
#pragma once

#include <cstdint>
#include <new>

template <typename TPayload, int kEntries, int kBuckets>
class CFixedLRUCache {
public:
    static_assert((kBuckets & (kBuckets - 1)) == 0, "the bucket count is a power of two");
    static constexpr int32_t kNone = -1;
    static constexpr uint32_t kBucketMask = uint32_t(kBuckets) - 1;

    struct t_entry {
        TPayload payload{};
        uint32_t key = 0;
        uint32_t bucket = 0;
        int32_t next_in_bucket = kNone;
        int32_t next_free = kNone;
        int32_t newer = kNone;  // towards the most recent entry
        int32_t older = kNone;  // towards the least recent entry
    };

    CFixedLRUCache() { ClearBuckets(); }
    ~CFixedLRUCache() { DestroyEntries(); }
    CFixedLRUCache(const CFixedLRUCache&) = delete;
    CFixedLRUCache& operator=(const CFixedLRUCache&) = delete;

    // Every entry free in index order, buckets and recency list empty, used count 0.
    void Clear()
    {
        DestroyEntries();
        ClearBuckets();
    }

    // The entry of the key in its bucket (the low bits of `hash`), or null; the order stays.
    t_entry* Find(uint32_t key, uint32_t hash)
    {
        for (int32_t at = m_buckets[hash & kBucketMask]; at != kNone; at = m_slots.entries[at].next_in_bucket) {
            if (m_slots.entries[at].key == key)
                return &m_slots.entries[at];
        }
        return nullptr;
    }

    // Makes the entry the most recent one.
    void Touch(t_entry* entry)
    {
        const int32_t index = int32_t(entry - m_slots.entries);
        if (m_newest == index)
            return;
        UnlinkRecency(index);
        LinkNewest(index);
    }

    // Stores the payload under the key: its entry is updated and made the most recent, else a free
    // entry (the least recent one dropped first when none is free) heads its bucket and the list.
    t_entry* Store(uint32_t key, uint32_t hash, const TPayload& payload)
    {
        if (t_entry* entry = Find(key, hash)) {
            entry->payload = payload;
            Touch(entry);
            return entry;
        }
        // A free entry, else one never used (in index order), else the least recent one dropped.
        if (m_first_free == kNone && m_made == kEntries)
            Drop(m_oldest);
        int32_t index;
        if (m_first_free != kNone) {
            index = m_first_free;
            m_first_free = m_slots.entries[index].next_free;
        } else {
            index = m_made++;
            new (&m_slots.entries[index]) t_entry{};
        }
        t_entry& entry = m_slots.entries[index];
        entry.payload = payload;
        entry.key = key;
        entry.bucket = hash & kBucketMask;
        entry.next_in_bucket = m_buckets[entry.bucket];
        entry.next_free = kNone;
        m_buckets[entry.bucket] = index;
        LinkNewest(index);
        ++m_used;
        return &entry;
    }

    int32_t GetUsedCount() const { return m_used; }

private:
    void ClearBuckets()
    {
        for (int32_t& head : m_buckets)
            head = kNone;
        m_first_free = kNone;
        m_newest = m_oldest = kNone;
        m_used = 0;
    }

    // Ends the entries made so far.
    void DestroyEntries()
    {
        for (int32_t i = 0; i < m_made; ++i)
            m_slots.entries[i].~t_entry();
        m_made = 0;
    }

    // Takes the entry out of its bucket and the recency list and frees it.
    void Drop(int32_t index)
    {
        t_entry& entry = m_slots.entries[index];
        int32_t* link = &m_buckets[entry.bucket];
        while (*link != index)
            link = &m_slots.entries[*link].next_in_bucket;
        *link = entry.next_in_bucket;
        UnlinkRecency(index);
        entry = t_entry{};
        entry.next_free = m_first_free;
        m_first_free = index;
        --m_used;
    }

    void UnlinkRecency(int32_t index)
    {
        t_entry& entry = m_slots.entries[index];
        (entry.newer == kNone ? m_newest : m_slots.entries[entry.newer].older) = entry.older;
        (entry.older == kNone ? m_oldest : m_slots.entries[entry.older].newer) = entry.newer;
        entry.newer = entry.older = kNone;
    }

    void LinkNewest(int32_t index)
    {
        t_entry& entry = m_slots.entries[index];
        entry.newer = kNone;
        entry.older = m_newest;
        (m_newest == kNone ? m_oldest : m_slots.entries[m_newest].newer) = index;
        m_newest = index;
    }

    // The entries' room, made entry by entry (see Store).
    union t_slots {
        t_slots() {}
        ~t_slots() {}
        t_entry entries[kEntries];
    };
    t_slots m_slots;
    int32_t m_made = 0;  // entries [0, m_made) are made
    int32_t m_buckets[kBuckets];
    int32_t m_first_free = kNone;
    int32_t m_newest = kNone;
    int32_t m_oldest = kNone;
    int32_t m_used = 0;
};

// The identity hash both light caches put object identities through.
inline uint32_t HashObjectIdentity(uint32_t x)
{
    x = ~(x * 32767u);
    x ^= x >> 10;
    x *= 9u;
    x ^= x >> 6;
    x += ~(x << 11);
    x ^= x >> 16;
    return x;
}
