// CArrayPack2: the hash container of the mesh tools. A pool of items sized
// once to its worst case (Init) and 4096 bucket heads; an added item goes to
// the head of its bucket's chain, so chains run newest first. Items are never
// removed one by one except by Unlink (the edge pairing). AssignIndices
// numbers the items bucket by bucket (0 to 4095), each chain from its head:
// the numbering that welded vertices and positions come out in, so it depends
// on the hash.
//
// TContext supplies `uint32_t Hash(const T&) const` (the bucket is the hash AND 4095) and, for
// Find and FindOrAdd, `bool Equal(const T&, const T&) const`; the pack keeps a pointer to it.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

template <class T, class TContext>
class CArrayPack2 {
public:
    static constexpr int kBuckets = 4096;

    // An empty pack without a pool: Init before adding.
    explicit CArrayPack2(const TContext* context) : m_context(context) { Reset(); }
    CArrayPack2(const CArrayPack2&) = delete;
    CArrayPack2& operator=(const CArrayPack2&) = delete;

    // Allocates a pool of capacity items and clears buckets and counts → 1; 0 when the pool
    // cannot be allocated (a negative or oversized capacity).
    int Init(int capacity)
    {
        Free();
        if (capacity < 0 || size_t(capacity) > SIZE_MAX / sizeof(t_item))
            return 0;
        m_items.reset(new (std::nothrow) t_item[size_t(capacity)]);
        if (!m_items)
            return 0;
        m_capacity = capacity;
        Reset();
        return 1;
    }
    void Free()
    {
        m_items.reset();
        m_capacity = m_count = 0;
    }
    // Empties the pack; the pool stays.
    void Reset()
    {
        std::fill(std::begin(m_heads), std::end(m_heads), -1);
        m_count = 0;
    }

    // Gives every linked item its running index in bucket order → the number of items numbered.
    int AssignIndices()
    {
        int index = 0;
        for (int32_t head : m_heads) {
            for (int32_t slot = head; slot >= 0; slot = m_items[slot].next)
                m_items[slot].index = index++;
        }
        return index;
    }

    // The slot of the first item in the key's bucket that `match` accepts, or -1.
    template <class TMatch>
    int FindIf(const T& key, TMatch match) const
    {
        for (int32_t slot = m_heads[Bucket(key)]; slot >= 0; slot = m_items[slot].next) {
            if (match(m_items[slot].payload))
                return slot;
        }
        return -1;
    }
    // The slot of the first item equal to the key in its bucket, or -1.
    int Find(const T& key) const
    {
        return FindIf(key, [&](const T& item) { return m_context->Equal(item, key); });
    }
    // Stores up to max slots of the items in the key's bucket that `match` accepts, in chain
    // order → how many the bucket holds (may exceed max).
    template <class TMatch>
    int Collect(const T& key, TMatch match, int32_t* out, int max) const
    {
        int found = 0;
        for (int32_t slot = m_heads[Bucket(key)]; slot >= 0; slot = m_items[slot].next) {
            if (match(m_items[slot].payload)) {
                if (found < max)
                    out[found] = slot;
                ++found;
            }
        }
        return found;
    }

    // Adds the key at the head of its bucket → its slot, or -1 when the pool is full.
    int Add(const T& key)
    {
        if (m_count >= m_capacity)
            return -1;
        const int slot = m_count++;
        const uint32_t bucket = Bucket(key);
        m_items[slot] = t_item{key, m_heads[bucket], -1};
        m_heads[bucket] = slot;
        return slot;
    }
    // The slot of an equal item, else of the key added → -1 when it is new and the pool is full.
    int FindOrAdd(const T& key)
    {
        const int slot = Find(key);
        return slot >= 0 ? slot : Add(key);
    }
    // Takes the item out of its bucket's chain → false when it is not on it.
    bool Unlink(int slot)
    {
        for (int32_t* link = &m_heads[Bucket(m_items[slot].payload)]; *link >= 0; link = &m_items[*link].next) {
            if (*link == slot) {
                *link = m_items[slot].next;
                m_items[slot].next = -1;
                return true;
            }
        }
        return false;
    }

    // Items added since the last Reset.
    int GetCount() const { return m_count; }
    const T& GetItem(int slot) const { return m_items[slot].payload; }
    // The index the last AssignIndices gave the item.
    int GetIndex(int slot) const { return m_items[slot].index; }
    // The linked items' payloads in AssignIndices order.
    void ToArray(std::vector<T>* out) const
    {
        out->clear();
        out->reserve(size_t(m_count));
        for (int32_t head : m_heads) {
            for (int32_t slot = head; slot >= 0; slot = m_items[slot].next)
                out->push_back(m_items[slot].payload);
        }
    }

private:
    struct t_item {
        T payload;
        int32_t next;   // next item of the bucket, -1 at the end
        int32_t index;  // from AssignIndices
    };

    uint32_t Bucket(const T& key) const { return m_context->Hash(key) & (kBuckets - 1); }

    std::unique_ptr<t_item[]> m_items;
    int m_capacity = 0;
    int m_count = 0;
    int32_t m_heads[kBuckets];
    const TContext* m_context;
};
