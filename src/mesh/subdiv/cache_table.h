// CacheTable4096: a fixed-capacity hash table of 4096 result entries with a
// least-recently-used list, in one block that never allocates after
// construction. Visibility users keep per-key results in it (the draw mesh's
// cached occlusion answers, the hardware occlusion filter, the scene's
// visibility helper): a key is two 32-bit words of stable ids (a node index
// and a tag, never a pointer), a payload three words whose meaning belongs to
// the user. A store into a full table first drops the least recently used
// entry. CacheTable4096Owner is the object that holds one table with a
// lookup and a hit counter that its users increment.
//
// Lifecycle: construct (large: allocate it on the heap), Clear any time to
// forget every key; main thread only.
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>

class CacheTable4096 {
public:
    static constexpr int kEntryCount = 4096;
    static constexpr int kBucketCount = 2048;
    static constexpr int32_t kInUse = -1;              // free link of an entry in use
    static constexpr int32_t kNoEntry = kEntryCount;   // free link of the last free entry

    // The recency list: head the most recently used node, tail the least recently used.
    struct t_lru {
        struct t_node {
            int32_t entry = 0;         // index of the entry the node stands for
            t_node* next = nullptr;    // towards the tail
            t_node* prev = nullptr;    // towards the head
            int32_t next_free = -1;    // next node of the free-node list, -1 at its end
        };
        t_node* head = nullptr;
        t_node* tail = nullptr;
        t_node* cursor = nullptr;
        int32_t count = 0;
        t_node nodes[kEntryCount];
        int32_t first_free = 0;

        // Every node on the free-node list in index order; the list empty.
        void Init();
        // Unlinks the head node and frees it → its index, or 0 when the list became (or was) empty.
        int32_t PopFront();
        // Takes a free node for the entry and links it at the head → the node (never null: the
        // table holds at most one node per entry).
        t_node* PushFront(int32_t entry);
        // Unlinks the node and frees it.
        void Unlink(t_node* node);
    };

    // One entry (40 bytes in the 32-bit design; the links are pointer-wide here).
    struct t_entry {
        uint32_t payload[3] = {};
        uint32_t unused0 = 0;
        uint32_t key[2] = {};
        t_entry* next = nullptr;          // next entry of the same bucket
        int32_t next_free = kNoEntry;     // kInUse while in use
        t_lru::t_node* lru = nullptr;     // the entry's recency node, or null
    };

    CacheTable4096();
    CacheTable4096(const CacheTable4096&) = delete;
    CacheTable4096& operator=(const CacheTable4096&) = delete;

    // Bucket of a key: each word through the first five steps of Wang's hash, xor, folded.
    static uint32_t KeyHash(uint32_t key0, uint32_t key1);

    // Forgets every key: all entries free in index order, buckets empty, the recency list empty.
    void Clear();
    // The entry of the key, or null; the recency order does not change.
    t_entry* Find(uint32_t key0, uint32_t key1);
    // Makes the entry the most recently used → 1.
    int Touch(t_entry* entry);
    // Replaces the payload of the key (touched), or takes a free entry for it (dropping the least
    // recently used entry of a full table first) → the entry.
    t_entry* Store(uint32_t key0, uint32_t key1, const uint32_t payload[3]);
    // Forgets the key → 1, or 0 when it is not present.
    int Remove(uint32_t key0, uint32_t key1);

    int GetUsedCount() const { return m_used; }
    int32_t GetFirstFree() const { return m_first_free; }
    const t_entry& GetEntry(int index) const { return m_entries[index]; }
    const t_lru& GetLRU() const { return m_lru; }
    t_lru& GetLRU() { return m_lru; }

private:
    t_entry m_entries[kEntryCount];
    t_entry* m_buckets[kBucketCount] = {};
    t_lru m_lru;
    int32_t m_first_free = 0;
    int32_t m_used = 0;
};

// The object that holds one table and the lookup and hit counters of its users.
class CacheTable4096Owner : public CBaseObject {
public:
    CacheTable4096Owner();
    ~CacheTable4096Owner() override;
    CacheTable4096Owner(const CacheTable4096Owner&) = delete;
    CacheTable4096Owner& operator=(const CacheTable4096Owner&) = delete;

    void Clear() { m_table.Clear(); }
    CacheTable4096& GetTable() { return m_table; }

    CacheTable4096 m_table;
    uint32_t m_lookups = 0;
    uint32_t m_hits = 0;
};
