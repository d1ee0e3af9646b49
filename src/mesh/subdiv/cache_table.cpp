/*
 * Keeps a fixed pool of entries keyed by two 32-bit words and chained in hash buckets, beside a
 * recency list with the newest entry at its head. Store reuses or claims an entry and touches it;
 * when the pool is full it first removes the entry at the list's tail. Entries and list nodes are
 * recycled through index free lists, so nothing is allocated here. Find leaves the recency order
 * alone, so a hit counts as use only if the caller also calls Touch.
 */
#include "mesh/subdiv/cache_table.h"

#include "foundation/util/int_hash.h"

// ---- the recency list ----

void CacheTable4096::t_lru::Init()
{
    for (int i = 0; i < kEntryCount; ++i) {
        nodes[i].entry = 0;
        nodes[i].next = nodes[i].prev = nullptr;
        nodes[i].next_free = i + 1 < kEntryCount ? i + 1 : -1;
    }
    first_free = 0;
    head = tail = cursor = nullptr;
    count = 0;
}

int32_t CacheTable4096::t_lru::PopFront()
{
    t_node* node = head;
    if (!node)
        return 0;
    if (cursor == node)
        cursor = node->next;
    head = node->next;
    if (head)
        head->prev = nullptr;
    else
        tail = cursor = nullptr;
    const int32_t index = int32_t(node - nodes);
    node->next = node->prev = nullptr;
    node->next_free = first_free;
    first_free = index;
    --count;
    return head ? index : 0;
}

// Requires a free node. Touch ensures one by unlinking the entry's old node first, and Store by
// removing an entry when the pool is full.
CacheTable4096::t_lru::t_node* CacheTable4096::t_lru::PushFront(int32_t entry)
{
    t_node* node = &nodes[first_free];
    first_free = node->next_free;
    node->next_free = -1;
    node->entry = entry;
    node->prev = nullptr;
    node->next = head;
    if (head)
        head->prev = node;
    else
        tail = node;
    head = node;
    ++count;
    return node;
}

void CacheTable4096::t_lru::Unlink(t_node* node)
{
    // Moves the cursor on before the node is recycled, so it does not point at a free node.
    if (cursor == node)
        cursor = node->next;
    if (node->prev)
        node->prev->next = node->next;
    else
        head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        tail = node->prev;
    node->next = node->prev = nullptr;
    node->next_free = first_free;
    first_free = int32_t(node - nodes);
    --count;
}

// ---- the table ----

CacheTable4096::CacheTable4096()
{
    m_lru.Init();
    Clear();
}

uint32_t CacheTable4096::KeyHash(uint32_t key0, uint32_t key1)
{
    // XOR ignores order, so (a, b) and (b, a) share a bucket; Find tells them apart by comparing
    // both words in place. The shift then folds the high half into the low bits that pick the
    // bucket.
    const uint32_t t = WangHash32NoFold(key0) ^ WangHash32NoFold(key1);
    return t ^ (t >> 16);
}

void CacheTable4096::Clear()
{
    for (int i = 0; i < kEntryCount; ++i) {
        m_entries[i].next = nullptr;
        m_entries[i].lru = nullptr;
        m_entries[i].next_free = i + 1;  // kNoEntry for the last
    }
    for (t_entry*& bucket : m_buckets)
        bucket = nullptr;
    while (m_lru.count > 0)
        m_lru.PopFront();
    m_first_free = 0;
    m_used = 0;
}

CacheTable4096::t_entry* CacheTable4096::Find(uint32_t key0, uint32_t key1)
{
    for (t_entry* entry = m_buckets[KeyHash(key0, key1) & (kBucketCount - 1)]; entry; entry = entry->next) {
        if (entry->key[0] == key0 && entry->key[1] == key1)
            return entry;
    }
    return nullptr;
}

int CacheTable4096::Touch(t_entry* entry)
{
    // Unlinking puts the node on top of the free list, so PushFront takes the same one again.
    if (entry->lru)
        m_lru.Unlink(entry->lru);
    entry->lru = m_lru.PushFront(int32_t(entry - m_entries));
    return 1;
}

CacheTable4096::t_entry* CacheTable4096::Store(uint32_t key0, uint32_t key1, const uint32_t payload[3])
{
    t_entry* entry = Find(key0, key1);
    if (!entry) {
        if (m_first_free == kNoEntry) {
            const t_entry& oldest = m_entries[m_lru.tail->entry];
            // Remove puts the evicted slot at m_first_free, where the next lines pick it up.
            // Pointers returned earlier for that slot then refer to the new key's entry.
            Remove(oldest.key[0], oldest.key[1]);
        }
        entry = &m_entries[m_first_free];
        m_first_free = entry->next_free;
        entry->next_free = kInUse;
        ++m_used;
        entry->key[0] = key0;
        entry->key[1] = key1;
        t_entry*& bucket = m_buckets[KeyHash(key0, key1) & (kBucketCount - 1)];
        entry->next = bucket;
        bucket = entry;
    }
    for (int i = 0; i < 3; ++i)
        entry->payload[i] = payload[i];
    Touch(entry);
    return entry;
}

int CacheTable4096::Remove(uint32_t key0, uint32_t key1)
{
    // link addresses the pointer that leads to the entry, so the first entry of a bucket and a
    // later one are unhooked by the same assignment.
    t_entry** link = &m_buckets[KeyHash(key0, key1) & (kBucketCount - 1)];
    while (*link && !((*link)->key[0] == key0 && (*link)->key[1] == key1))
        link = &(*link)->next;
    t_entry* entry = *link;
    if (!entry)
        return 0;
    *link = entry->next;
    entry->next = nullptr;
    if (entry->lru) {
        m_lru.Unlink(entry->lru);
        entry->lru = nullptr;
    }
    entry->next_free = m_first_free;
    m_first_free = int32_t(entry - m_entries);
    --m_used;
    return 1;
}

// ---- the owner ----

CacheTable4096Owner::CacheTable4096Owner()
{
    m_table.GetLRU().Init();
    m_table.Clear();
}

CacheTable4096Owner::~CacheTable4096Owner()
{
    while (m_table.GetLRU().count > 0)
        m_table.GetLRU().PopFront();
}
