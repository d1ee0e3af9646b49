/*
 * Keeps one occlusion factor per light and node pair, so that the distance-map test runs again
 * only when the pair changes. Lookup hashes both identities into a key, and an entry under that
 * key counts only if both serials and both transform stamps still match. A stale entry is
 * refreshed in place, while a missing one is computed and stored. CalcOcclusion is the uncached
 * path that Lookup falls back on in each of these cases.
 */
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
    Log("%d kB used for light occlusion cache", kReportedKB);
}

CLightOcclCache::~CLightOcclCache() = default;

float CLightOcclCache::GetHitRatio() const
{
    return m_calls ? float(m_valid_hits) / float(m_calls) : 0.0f;
}

void CLightOcclCache::Reset()
{
    m_table.Clear();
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
    // Pairs without a serial count as calls too, so they lower the hit ratio.
    ++m_calls;
    t_value current = {LightObjectSerial(node), LightObjectSerial(light), uint32_t(node->GetTransformStamp()),
                       uint32_t(light->GetTransformStamp()), 0.0f};
    if (current.node_serial == 0 || current.light_serial == 0) {
        // Without handles the pair has no stable key: never cached.
        if (hit)
            *hit = 0;
        return CalcOcclusion(light, node, factor);
    }
    // Different pairs may share a key, which is why the serials are compared below as well.
    const uint32_t key = WangHash32(LightObjectHash(light) ^ LightObjectHash(node));
    const uint32_t bucket = WangHash32(key);
    if (auto* entry = m_table.Find(key, bucket)) {
        ++m_key_hits;
        // The entry becomes the most recent even if stale, since it is about to be refilled.
        m_table.Touch(entry);
        t_value& stored = entry->payload;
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
    CalcOcclusion(light, node, &current.factor);
    *factor = current.factor;
    m_table.Store(key, bucket, current);
    return 1;
}
