#include "rbackend/dlight/light_occl_cache.h"

#include "foundation/util/int_hash.h"
#include "rbackend/dlight/light_cull_utils.h"
#include "scene/lighting/light.h"
#include "scene/object/geometry_node.h"

namespace {

// Nodes of the persistent flag 0x400 (world nodes) are never occluded from a light.
constexpr uint32_t kNeverOccludedFlag = 0x400;

} // namespace

CLightOcclCache::CLightOcclCache()
{
    Reset();
    Log("%d kB used for light occlusion cache", kReportedKB);
}

CLightOcclCache::~CLightOcclCache()
{
    m_lru_head = m_lru_tail = -1;
}

float CLightOcclCache::GetHitRatio() const
{
    return m_calls ? float(m_valid_hits) / float(m_calls) : 0.0f;
}

void CLightOcclCache::Reset()
{
    for (int32_t& bucket : m_buckets)
        bucket = -1;
    for (int32_t i = 0; i < kEntries; ++i) {
        t_entry& entry = m_entries[i];
        entry = {};
        entry.bucket_next = -1;
        entry.free_next = i + 1 < kEntries ? i + 1 : -1;
        entry.lru_prev = entry.lru_next = -1;
    }
    m_free_head = 0;
    m_lru_head = m_lru_tail = -1;
    m_used = 0;
}

int CLightOcclCache::CalcOcclusion(CLight* light, CGeometryNode* node, float* factor)
{
    if (node->GetSysFlags() & kNeverOccludedFlag) {
        *factor = 1.0f;
        return 1;
    }
    ObbRecord box;
    node->GetWorldOBB(&box);
    float visible = 1.0f;
    // Without a distance map (only a failed allocation) the light is taken as unoccluded.
    if (!light->CalcOBBVisibility(box, &visible))
        visible = 1.0f;
    *factor = visible;
    return 1;
}

int CLightOcclCache::Lookup(CLight* light, CGeometryNode* node, float* factor, int* hit)
{
    ++m_lookups;
    ++m_calls;
    const t_value current = {LightObjectSerial(node), LightObjectSerial(light), uint32_t(node->GetTransformStamp()),
                             uint32_t(light->GetTransformStamp()), 0.0f};
    if (current.node_serial == 0 || current.light_serial == 0) {
        // Without handles the pair has no stable key: never cached.
        if (hit)
            *hit = 0;
        return CalcOcclusion(light, node, factor);
    }
    const uint32_t key = WangHash32(LightObjectHash(light) ^ LightObjectHash(node));
    const int32_t found = Find(key);
    if (found >= 0) {
        ++m_key_hits;
        Unlink(found);
        PushFront(found);
        t_value& stored = m_entries[found].value;
        if (stored.node_serial == current.node_serial && stored.light_serial == current.light_serial &&
            stored.node_stamp == current.node_stamp && stored.light_stamp == current.light_stamp) {
            *factor = stored.factor;
            if (hit)
                *hit = 1;
            ++m_valid_hits;
            return 1;
        }
        stored = current;
        CalcOcclusion(light, node, &stored.factor);
        *factor = stored.factor;
        return 1;
    }
    if (hit)
        *hit = 0;
    t_value value = current;
    CalcOcclusion(light, node, &value.factor);
    *factor = value.factor;
    Insert(key, value);
    return 1;
}

int32_t CLightOcclCache::Find(uint32_t key) const
{
    for (int32_t at = m_buckets[WangHash32(key) & (kBuckets - 1)]; at >= 0; at = m_entries[at].bucket_next)
        if (m_entries[at].key == key)
            return at;
    return -1;
}

void CLightOcclCache::Unlink(int32_t entry)
{
    t_entry& e = m_entries[entry];
    if (e.lru_prev >= 0)
        m_entries[e.lru_prev].lru_next = e.lru_next;
    else
        m_lru_head = e.lru_next;
    if (e.lru_next >= 0)
        m_entries[e.lru_next].lru_prev = e.lru_prev;
    else
        m_lru_tail = e.lru_prev;
    e.lru_prev = e.lru_next = -1;
}

void CLightOcclCache::PushFront(int32_t entry)
{
    t_entry& e = m_entries[entry];
    e.lru_prev = -1;
    e.lru_next = m_lru_head;
    if (m_lru_head >= 0)
        m_entries[m_lru_head].lru_prev = entry;
    m_lru_head = entry;
    if (m_lru_tail < 0)
        m_lru_tail = entry;
}

void CLightOcclCache::RemoveFromBucket(int32_t entry)
{
    int32_t* link = &m_buckets[WangHash32(m_entries[entry].key) & (kBuckets - 1)];
    while (*link >= 0 && *link != entry)
        link = &m_entries[*link].bucket_next;
    if (*link == entry)
        *link = m_entries[entry].bucket_next;
    m_entries[entry].bucket_next = -1;
}

int32_t CLightOcclCache::Insert(uint32_t key, const t_value& value)
{
    int32_t entry = m_free_head;
    if (entry >= 0) {
        m_free_head = m_entries[entry].free_next;
        ++m_used;
    } else {
        entry = m_lru_tail;
        RemoveFromBucket(entry);
        Unlink(entry);
    }
    t_entry& e = m_entries[entry];
    e.key = key;
    e.value = value;
    e.used = 1;
    e.free_next = -1;
    int32_t& bucket = m_buckets[WangHash32(key) & (kBuckets - 1)];
    e.bucket_next = bucket;
    bucket = entry;
    PushFront(entry);
    return entry;
}
