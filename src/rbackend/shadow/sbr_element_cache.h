// CSBRElementCache: keeps the shadow render elements of recently drawn
// casters so that a caster seen by several lights in a frame is expanded
// only once. A store of kStoreSize elements and a map from the caster's
// handle (slot and serial) to its run of records: kBuckets hash buckets,
// kMaxEntries entries in recency order; when every entry is in use the least
// recent one is taken over (its records stay in the store until Reset). A
// caster with more elements than the store has room for is generated into
// the caller's buffer and not kept; a caster without a handle is never kept.
// Construction logs "SB r-elements cache: %d items, %d kB".
//
// Life: the shadow-buffer renderer makes one and keeps it for its own life;
// its BeginFrame calls Reset once per frame. Pointers from
// GetElementsInPlace stay valid until the next Reset. Main thread only.
#pragma once

#include "foundation/object/base_object.h"
#include "rbackend/sb_element.h"

#include <cstdint>
#include <memory>
#include <vector>

class CSceneObject;

// Writes the elements of one caster.
class ISBElementGenerator {
public:
    virtual ~ISBElementGenerator() = default;
    // At most capacity elements of the node into out → elements written.
    virtual int32_t Generate(CSceneObject* node, t_sb_element* out, int32_t capacity, int32_t frame) = 0;
    // The cache was emptied (a new frame): element ids may start again.
    virtual void OnReset() {}
};

class CSBRElementCache : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    static constexpr int32_t kStoreSize = 2427;
    static constexpr int32_t kStoreKB = 256;  // the size the log line names
    static constexpr int32_t kBuckets = 1024;
    static constexpr int32_t kMaxEntries = 4095;

    // The generator writes the casters' elements; null: the models' (CAnimModel) through a
    // CSBElementWriter. Not owned.
    explicit CSBRElementCache(ISBElementGenerator* generator = nullptr);
    ~CSBRElementCache() override;
    CSBRElementCache(const CSBRElementCache&) = delete;
    CSBRElementCache& operator=(const CSBRElementCache&) = delete;

    // Empties the store and the map → true.
    virtual bool Reset();
    // The node's elements copied into buffer (kept ones, else generated, at most capacity) → true;
    // false when the kept ones are more than capacity.
    virtual bool GetElements(CSceneObject* node, t_sb_element* buffer, int32_t capacity, int32_t* count,
                             int32_t frame);
    // The node's kept elements, generated into the store when absent → the first of *count
    // records; null when absent and the store is full (or the node has no handle).
    virtual t_sb_element* GetElementsInPlace(CSceneObject* node, int32_t* count, int32_t frame);

    int32_t GetUsed() const { return m_used; }
    int32_t GetLookups() const { return m_lookups; }
    int32_t GetHits() const { return m_hits; }
    // Entries in the map, and whether the node has one (no recency change).
    int32_t GetEntryCount() const { return m_entry_count; }
    bool IsCached(CSceneObject* node) const;
    // The bucket of a 32-bit key (the published integer mix, 32-bit wrap-around) & 1023.
    static uint32_t BucketOf(uint32_t key);

private:
    struct t_entry {
        int32_t slot = 0;
        uint32_t serial = 0;
        int32_t first = 0;  // first record in the store
        int32_t count = 0;
        int32_t bucket = -1;       // -1 while free
        int32_t chain_next = -1;   // bucket chain
        int32_t newer = -1, older = -1;  // recency order
    };

    static bool KeyOf(CSceneObject* node, int32_t* slot, uint32_t* serial);
    int32_t Find(int32_t slot, uint32_t serial) const;
    // Enters (or replaces) the key as the most recent entry.
    void Insert(int32_t slot, uint32_t serial, int32_t first, int32_t count);
    void Unlink(int32_t entry);
    void RemoveFromBucket(int32_t entry);
    void MakeMostRecent(int32_t entry);
    // Links an unlinked entry as the most recent.
    void LinkNewest(int32_t entry);
    int32_t Generate(CSceneObject* node, t_sb_element* out, int32_t capacity, int32_t frame);

    ISBElementGenerator* m_generator;
    std::unique_ptr<ISBElementGenerator> m_model_generator;
    std::vector<t_sb_element> m_store;
    int32_t m_used = 0;
    std::vector<t_entry> m_entries;
    std::vector<int32_t> m_buckets;
    int32_t m_free_entry = -1;  // chain of free entries through chain_next
    int32_t m_entry_count = 0;
    int32_t m_newest = -1, m_oldest = -1;
    int32_t m_lookups = 0;
    int32_t m_hits = 0;
};
