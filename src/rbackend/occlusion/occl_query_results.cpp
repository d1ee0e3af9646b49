// COcclQueryVisFilterImpl: collecting the batch's results, the lookups in
// them, and the visibility cache of the cached forms.
#include "rbackend/occlusion/occl_query_vis_filter.h"

#include "foundation/perf/perf_monitor.h"
#include "foundation/random/mt_random.h"
#include "mesh/subdiv/cache_table.h"
#include "render/rend_device.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kRenderGroup = "Render";
// Tag bits whose keys keep a cached answer for the long lifetime.
constexpr uint32_t kLongLifetimeTags = 0x4 | 0x8;

// Keys in signed 64-bit order: the tag as a signed word first, then the id.
bool KeyLess(const t_vis_key& a, const t_vis_key& b)
{
    // The casts put a tag with the top bit set before tag 0. Collect sorts and FindResult searches
    // with this one order; changing it for only one of them would break the binary search.
    if (int32_t(a.tag) != int32_t(b.tag))
        return int32_t(a.tag) < int32_t(b.tag);
    return a.id < b.id;
}

// The cache payload: the expiry time, a zero word, the occluded flag.
float Expiry(const CacheTable4096::t_entry& entry)
{
    float expiry = 0.0f;
    // The payload word holds the float's bits, written the same way in NodeVisibleOpt, so they are
    // copied and not converted.
    std::memcpy(&expiry, &entry.payload[0], sizeof expiry);
    return expiry;
}

bool Occluded(const CacheTable4096::t_entry& entry) { return (entry.payload[2] & 0xFF) != 0; }

} // namespace

void COcclQueryVisFilterImpl::AsyncGetResults(int* gathered, int* issued, int* occluded)
{
    Collect(gathered, issued, occluded);
}

int COcclQueryVisFilterImpl::Collect(int* gathered, int* issued, int* occluded)
{
    CV_PERF_MONITOR("COcclQueryVisFilterImpl_AsyncGetResults", kRenderGroup);
    *gathered = 0;
    *issued = m_num_issued;
    *occluded = 0;
    ++m_num_get_results;
    m_results.clear();
    int complete = 1;
    // The walk follows issue order and leaves m_num_issued alone; BeginQueries resets it, so a
    // batch has to be collected before the next one begins.
    for (int i = 0; i < m_num_issued && complete; ++i) {
        t_query_slot& slot = m_query_slots[size_t(i)];
        uint32_t pixels = 0;
        // The first call only polls; the second waits, and each wait is counted as a pipeline
        // flush.
        if (!m_device->GetOcclusionQueryResult(slot.query, &pixels, 0)) {
            ++m_num_flushes;
            if (!m_device->GetOcclusionQueryResult(slot.query, &pixels, 1)) {
                complete = 0;  // the rest of the batch is lost
                continue;
            }
        }
        slot.pixels = pixels;
        // A count equal to the threshold is occluded: with 16, a box of 16 pixels is hidden and
        // one of 17 visible.
        if (slot.pixels <= vis_threshold)
            ++*occluded;
        // A copy, so the answer survives when the slot is reused for another key in the next
        // batch.
        m_results.push_back(slot);
        ++*gathered;
    }
    // Sorted also after a failed wait: the lookups search what arrived.
    std::sort(m_results.begin(), m_results.end(),
              [](const t_query_slot& a, const t_query_slot& b) { return KeyLess(a.key, b.key); });
    return complete;
}

const COcclQueryVisFilterImpl::t_query_slot* COcclQueryVisFilterImpl::FindResult(const t_vis_key& key) const
{
    // The search gives the first slot not less than the key, which may belong to another key,
    // hence the equality test after it.
    const auto it = std::lower_bound(m_results.begin(), m_results.end(), key,
                                     [](const t_query_slot& slot, const t_vis_key& k) { return KeyLess(slot.key, k); });
    if (it == m_results.end() || it->key.id != key.id || it->key.tag != key.tag)
        return nullptr;
    // Points into m_results, so it holds only until the next Collect or a device loss.
    return &*it;
}

int COcclQueryVisFilterImpl::NodeVisible(const t_vis_key& key)
{
    CV_PERF_MONITOR("COcclQueryVisFilterImpl_NodeVisible", kRenderGroup);
    const t_query_slot* result = FindResult(key);
    // A key has no result when its box was not queried, was dropped from a full batch or was lost
    // in a failed wait; answering visible keeps such a node from being culled.
    return !result || result->pixels > vis_threshold ? 1 : 0;
}

int COcclQueryVisFilterImpl::HasResult(const t_vis_key& key) { return FindResult(key) ? 1 : 0; }

int COcclQueryVisFilterImpl::QueryVisible(const t_vis_key& key, int* visible)
{
    CV_PERF_MONITOR("COcclQueryVisFilterImpl_QueryVisible", kRenderGroup);
    const t_query_slot* result = FindResult(key);
    if (!result)
        return 0;
    *visible = result->pixels > vis_threshold ? 1 : 0;
    return 1;
}

int COcclQueryVisFilterImpl::GetNumVisiblePixels(const t_vis_key& key, uint32_t* pixels)
{
    CV_PERF_MONITOR("COcclQueryVisFilterImpl_GetNumVisiblePixels", kRenderGroup);
    const t_query_slot* result = FindResult(key);
    if (!result)
        return 0;
    *pixels = result->pixels;
    return 1;
}

int COcclQueryVisFilterImpl::NodeVisibleOpt(const t_vis_key& key, float time, uint32_t threshold)
{
    CV_PERF_MONITOR("COcclQueryVisFilterImpl_NodeVisibleOpt", kRenderGroup);
    const t_query_slot* result = FindResult(key);
    // A key whose request CachedVisible skipped ends up here in the next frame. Returning before
    // the cache is touched leaves its expiry alone, so the key is queried again once that time has
    // passed.
    if (!result)
        return 1;
    CacheTable4096& table = m_vis_cache->GetTable();
    ++m_vis_cache->m_lookups;
    CacheTable4096::t_entry* entry = table.Find(key.id, key.tag);
    if (entry) {
        ++m_vis_cache->m_hits;
        table.Touch(entry);
    }
    const int visible = result->pixels > threshold ? 1 : 0;
    // A live entry takes the new flag but keeps its expiry, so steady use can't postpone the next
    // query.
    if (entry && Expiry(*entry) > time) {
        entry->payload[2] = visible ? 0u : 1u;
        return visible;
    }
    const float lifetime = (key.tag & kLongLifetimeTags) ? kLongLifetime : kShortLifetime;
    // At time 10 a draw of 0.5 gives a long-lived key the expiry 10.5 and another key about 10.33.
    const float expiry = time + RandUnit(Random()) * lifetime;
    uint32_t payload[3] = {0, 0, visible ? 0u : 1u};
    std::memcpy(&payload[0], &expiry, sizeof expiry);
    table.Store(key.id, key.tag, payload);
    return visible;
}

int COcclQueryVisFilterImpl::NodeVisibleOpt2(const t_vis_key& key, float time)
{
    CV_PERF_MONITOR("COcclQueryVisFilterImpl_NodeVisibleOpt2", kRenderGroup);
    return NodeVisibleOpt(key, time, vis_threshold);
}

bool COcclQueryVisFilterImpl::CachedVisible(const t_vis_key& key, float time)
{
    CacheTable4096& table = m_vis_cache->GetTable();
    ++m_vis_cache->m_lookups;
    CacheTable4096::t_entry* entry = table.Find(key.id, key.tag);
    if (!entry)
        return false;
    ++m_vis_cache->m_hits;
    table.Touch(entry);
    // An occluded entry never allows a skip, so a hidden box is queried on each request and its
    // reappearance is noticed. With expiry 10.5, time 10.5 still skips and 10.6 does not.
    return !(Expiry(*entry) < time) && !Occluded(*entry);
}

int COcclQueryVisFilterImpl::ResetVisCache()
{
    m_vis_cache->Clear();
    return 1;
}
