/*
 * Finds a caster's elements by its handle or has them generated, and appends new runs to one fixed
 * array. A lookup walks one bucket chain; a hit moves the entry to the newest end of the recency
 * list, while a miss calls the generator and enters the run at m_used. Entries refer to each other
 * by index, and chain_next serves both the bucket chains and the free list, so an entry can be in
 * only one of them at a time. Store space comes back only through Reset, which also tells the
 * generator to start over.
 */
#include "rbackend/shadow/sbr_element_cache.h"

#include "foundation/object/obj_ref.h"
#include "mesh/render_atom.h"
#include "rbackend/shadow/sb_element_writer.h"
#include "scene/object/scene_object.h"

#include <algorithm>

CRTTI CSBRElementCache::ms_rtti("CSBRElementCache", sizeof(CSBRElementCache), &CBaseObject::ms_rtti);

namespace {

// The models' elements through a writer with its own ids.
class CModelElementGenerator : public ISBElementGenerator {
public:
    int32_t Generate(CSceneObject* node, t_sb_element* out, int32_t capacity, int32_t frame) override
    {
        CRenderAtomRequest request;
        request.frame = frame;
        request.serial = 1;
        return m_writer.WriteNode(node, request, out, capacity);
    }
    // Ids are unique per frame; restarting keeps them exact as floats.
    void OnReset() override { m_writer.ResetIds(); }

private:
    CSBElementWriter m_writer;
};

// The bucket of a node's handle: the slot mixed with the serial.
uint32_t KeyBucket(int32_t slot, uint32_t serial)
{
    return CSBRElementCache::BucketOf(uint32_t(slot) ^ (serial * 0x9E3779B9u));
}

} // namespace

// The vectors get their full size here and are never resized, which is what keeps pointers into
// m_store valid while entries come and go.
CSBRElementCache::CSBRElementCache(ISBElementGenerator* generator)
    : m_generator(generator), m_store(size_t(kStoreSize)), m_entries(size_t(kMaxEntries)),
      m_buckets(size_t(kBuckets), -1)
{
    if (!m_generator) {
        m_model_generator = std::make_unique<CModelElementGenerator>();
        m_generator = m_model_generator.get();
    }
    // The generator has to be chosen before this call, because Reset calls its OnReset.
    Reset();
    Log("SB r-elements cache: %d items, %d kB", kStoreSize, kStoreKB);
}

CSBRElementCache::~CSBRElementCache() = default;

// The old records are not erased, only made free to overwrite by m_used = 0. The lookup and hit
// counters carry on across resets.
bool CSBRElementCache::Reset()
{
    m_used = 0;
    std::fill(m_buckets.begin(), m_buckets.end(), -1);
    for (int32_t i = 0; i < kMaxEntries; ++i) {
        m_entries[size_t(i)] = t_entry{};
        // Chains all entries into the free list: 0 leads to 1, and so on up to 4094, which ends it
        // with -1.
        m_entries[size_t(i)].chain_next = i + 1 < kMaxEntries ? i + 1 : -1;
    }
    m_free_entry = 0;
    m_entry_count = 0;
    m_newest = m_oldest = -1;
    m_generator->OnReset();
    return true;
}

bool CSBRElementCache::GetElements(CSceneObject* node, t_sb_element* buffer, int32_t capacity, int32_t* count,
                                   int32_t frame)
{
    ++m_lookups;
    *count = 0;
    int32_t slot = 0;
    uint32_t serial = 0;
    const bool keyed = KeyOf(node, &slot, &serial);
    const int32_t found = keyed ? Find(slot, serial) : -1;
    if (found >= 0) {
        ++m_hits;
        MakeMostRecent(found);
        const t_entry& entry = m_entries[size_t(found)];
        // A refused copy leaves *count at 0, yet it has already counted as a hit and made the
        // entry the most recent.
        if (entry.count > capacity)
            return false;
        std::copy_n(m_store.begin() + entry.first, entry.count, buffer);
        *count = entry.count;
        return true;
    }
    *count = Generate(node, buffer, capacity, frame);
    // A run is kept whole or not at all. With 2400 records used 27 are left, so a run of 27 is
    // stored and one of 28 reaches only the caller's buffer.
    if (keyed && kStoreSize - m_used >= *count) {
        std::copy_n(buffer, *count, m_store.begin() + m_used);
        Insert(slot, serial, m_used, *count);
        m_used += *count;
    }
    return true;
}

t_sb_element* CSBRElementCache::GetElementsInPlace(CSceneObject* node, int32_t* count, int32_t frame)
{
    ++m_lookups;
    *count = 0;
    int32_t slot = 0;
    uint32_t serial = 0;
    // Without a key the run could not be found again, so nothing is generated into the store for
    // such a node.
    if (!KeyOf(node, &slot, &serial))
        return nullptr;
    const int32_t found = Find(slot, serial);
    if (found >= 0) {
        ++m_hits;
        MakeMostRecent(found);
        *count = m_entries[size_t(found)].count;
        return &m_store[size_t(m_entries[size_t(found)].first)];
    }
    if (m_used >= kStoreSize)
        return nullptr;
    // The generator writes straight into the free tail with the remaining room as its capacity;
    // m_used moves on only once the written count is known.
    t_sb_element* first = &m_store[size_t(m_used)];
    *count = Generate(node, first, kStoreSize - m_used, frame);
    Insert(slot, serial, m_used, *count);
    m_used += *count;
    return first;
}

bool CSBRElementCache::IsCached(CSceneObject* node) const
{
    int32_t slot = 0;
    uint32_t serial = 0;
    return KeyOf(node, &slot, &serial) && Find(slot, serial) >= 0;
}

uint32_t CSBRElementCache::BucketOf(uint32_t key)
{
    key += ~(key << 15);
    key ^= key >> 10;
    key += key << 3;
    key ^= key >> 6;
    key += ~(key << 11);
    key ^= key >> 16;
    // The mask covers every bucket only because kBuckets is a power of two; another size would
    // need a modulo.
    return key & uint32_t(kBuckets - 1);
}

// The 32-bit design keyed the node's address; here the key is the node's handle (slot and serial),
// which a node made later in the same memory cannot share. The bucket mixes both.
bool CSBRElementCache::KeyOf(CSceneObject* node, int32_t* slot, uint32_t* serial)
{
    const CObjReferenceable* ref = node ? node->GetSceneObjectRef() : nullptr;
    // A serial of 0 counts as having no handle, and the outputs are then left untouched.
    if (!ref || ref->GetSerial() == 0)
        return false;
    *slot = ref->GetSlot();
    *serial = ref->GetSerial();
    return true;
}

int32_t CSBRElementCache::Find(int32_t slot, uint32_t serial) const
{
    for (int32_t e = m_buckets[KeyBucket(slot, serial)]; e >= 0; e = m_entries[size_t(e)].chain_next) {
        // Different handles can share a bucket, so both halves of the key are compared.
        if (m_entries[size_t(e)].slot == slot && m_entries[size_t(e)].serial == serial)
            return e;
    }
    return -1;
}

void CSBRElementCache::Insert(int32_t slot, uint32_t serial, int32_t first, int32_t count)
{
    int32_t e = Find(slot, serial);
    if (e < 0) {
        if (m_free_entry >= 0) {
            e = m_free_entry;
            // The free link must be read before the entry joins a bucket, because the same
            // chain_next field is overwritten there.
            m_free_entry = m_entries[size_t(e)].chain_next;
            ++m_entry_count;
        } else {
            // With no free entry all 4095 are in the recency list, so m_oldest is valid. The entry
            // must leave its old bucket before its key and bucket are overwritten, and
            // m_entry_count stays the same because one key replaces another.
            e = m_oldest;
            RemoveFromBucket(e);
            Unlink(e);
        }
        t_entry& entry = m_entries[size_t(e)];
        entry.slot = slot;
        entry.serial = serial;
        entry.bucket = int32_t(KeyBucket(slot, serial));
        entry.chain_next = m_buckets[size_t(entry.bucket)];
        m_buckets[size_t(entry.bucket)] = e;
        entry.newer = entry.older = -1;
    } else {
        // The key already sits in the right bucket chain, so only its run and its place in the
        // recency order change.
        Unlink(e);
    }
    m_entries[size_t(e)].first = first;
    m_entries[size_t(e)].count = count;
    LinkNewest(e);
}

// At either end of the list the matching end index moves instead of a neighbour's link. Removing
// the oldest entry C from A, B, C sets B.older to -1 and m_oldest to B.
void CSBRElementCache::Unlink(int32_t e)
{
    t_entry& entry = m_entries[size_t(e)];
    if (entry.newer >= 0)
        m_entries[size_t(entry.newer)].older = entry.older;
    else
        m_newest = entry.older;
    if (entry.older >= 0)
        m_entries[size_t(entry.older)].newer = entry.newer;
    else
        m_oldest = entry.newer;
    entry.newer = entry.older = -1;
}

void CSBRElementCache::RemoveFromBucket(int32_t e)
{
    t_entry& entry = m_entries[size_t(e)];
    // Follows the address of each link rather than the entry itself, so removing the head of the
    // bucket and removing from the middle are the same assignment.
    int32_t* link = &m_buckets[size_t(entry.bucket)];
    while (*link >= 0 && *link != e)
        link = &m_entries[size_t(*link)].chain_next;
    if (*link == e)
        *link = entry.chain_next;
    entry.chain_next = -1;
    entry.bucket = -1;
}

void CSBRElementCache::MakeMostRecent(int32_t e)
{
    if (e == m_newest)
        return;
    Unlink(e);
    LinkNewest(e);
}

// The entry must not be in the list already, or its old neighbours would keep pointing at it. In
// an empty list it becomes both newest and oldest.
void CSBRElementCache::LinkNewest(int32_t e)
{
    m_entries[size_t(e)].older = m_newest;
    m_entries[size_t(e)].newer = -1;
    if (m_newest >= 0)
        m_entries[size_t(m_newest)].newer = e;
    m_newest = e;
    if (m_oldest < 0)
        m_oldest = e;
}

int32_t CSBRElementCache::Generate(CSceneObject* node, t_sb_element* out, int32_t capacity, int32_t frame)
{
    if (!node || capacity <= 0)
        return 0;
    const int32_t written = m_generator->Generate(node, out, capacity, frame);
    // Callers advance m_used by this count, so a negative or too large answer from a generator
    // must not pass through; -1 becomes 0.
    return std::clamp(written, 0, capacity);
}
