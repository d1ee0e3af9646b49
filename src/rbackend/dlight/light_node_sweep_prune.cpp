/*
 * Builds the two-way relation between a view's lights and the geometry nodes they reach, and
 * answers queries from it. Candidates are filtered, ranked by distance and cut; each remaining
 * light gathers its nodes, and pairs that pass the occlusion test go into two lists with the same
 * pairs. Those lists must be sorted before light sets are built or queries made, since sets rely
 * on runs of equal nodes and queries on binary search. The results hold raw pointers, so they are
 * usable only while the paired objects live.
 */
#include "rbackend/dlight/light_node_sweep_prune.h"

#include "core/lists/obj_list.h"
#include "foundation/math/fast_inv_sqrt.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/rtti/factory_object.h"
#include "render/gfx2d/gfx2d.h"
#include "render/rend_device.h"
#include "scene/lighting/light.h"
#include "scene/object/geometry_node.h"

#include <algorithm>
#include <cstdio>

CRTTI CLightNodeSweepPrune::ms_rtti("CLightNodeSweepPrune", sizeof(CLightNodeSweepPrune), &CLightNodeCD::ms_rtti);

namespace {

// A light whose bit 0 of flags is set takes no part in the frame.
constexpr int32_t kLightSkipped = 0x1;
// Nodes of the persistent flag 0x10000 are never paired.
constexpr uint32_t kNodeNeverPaired = 0x10000;
// The wire-box colours of the light sets, by set index & 7.
constexpr uint32_t kSetColours[8] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u,
                                     0xFFFF00FFu, 0xFF00FFFFu, 0xFFFFFFFFu, 0xFFFF8000u};

// Brings a node's pairs together and puts its lights in ascending identity, the order in which
// FindOrAddSet compares lists.
bool ByNode(const CLightNodeSweepPrune::t_pair& a, const CLightNodeSweepPrune::t_pair& b)
{
    return a.node_order != b.node_order ? a.node_order < b.node_order : a.light_order < b.light_order;
}

// Brings a light's pairs together, with its nodes in ascending identity; GetLightNodes returns
// them in that order.
bool ByLight(const CLightNodeSweepPrune::t_pair& a, const CLightNodeSweepPrune::t_pair& b)
{
    return a.light_order != b.light_order ? a.light_order < b.light_order : a.node_order < b.node_order;
}

// The camera position of a view matrix (points as column vectors): -(R^T t).
Vec3 CameraPosition(const Matrix44& view)
{
    const float* m = view.m;
    const float t[3] = {m[3], m[7], m[11]};
    // The transpose stands in for the inverse, which holds only while the rotation part has no
    // scale or shear. With no rotation and a translation of (0, 0, -5), the camera is at (0, 0,
    // 5).
    return Vec3(-(m[0] * t[0] + m[4] * t[1] + m[8] * t[2]), -(m[1] * t[0] + m[5] * t[1] + m[9] * t[2]),
                -(m[2] * t[0] + m[6] * t[1] + m[10] * t[2]));
}

} // namespace

CLightNodeSweepPrune::CLightNodeSweepPrune()
    : m_node_gatherer(std::make_unique<CLightGNode_CD_Utils_Impl>()), m_occl_cache(std::make_unique<CLightOcclCache>())
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"use_lights_AOE", 0, CV_MEMBER_OFFSET(use_lights_AOE), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
        {"enable_lights_fadeout", 0, CV_MEMBER_OFFSET(enable_lights_fadeout), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
        {"max_frame_lights", 0, 0, 4, MT_XA, MF_READ | MF_WRITE, &CLightNodeSweepPrune::MaxFrameLightsAccessor},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, 3, "kernel/rbackend/dlight/light_node_sweep_prune");
    for (t_light_set& set : m_light_sets)
        set = {};
    for (int32_t& bucket : m_set_buckets)
        bucket = -1;
    // This reserve is also a limit: the gatherer stops by the capacity of the list, so changing it
    // changes how many nodes a light can reach.
    m_light_nodes.reserve(kMaxLightNodes);
    m_pairs_by_node.reserve(kMaxPairs);
    m_pairs_by_light.reserve(kMaxPairs);
    m_frame_lights.reserve(kMaxFrameLights);
}

CLightNodeSweepPrune::~CLightNodeSweepPrune()
{
    m_node_gatherer.reset();
    // The cache must still exist here for its ratio to be read; it is destroyed with the other
    // members after this body.
    Log("LightOcclCache: hit ratio %.3f%%", 100.0 * m_occl_cache->GetHitRatio());
}

int CLightNodeSweepPrune::Build(CScene* scene, const Matrix44& view, const Matrix44& proj,
                                const std::vector<CSceneObject*>& candidates, const std::vector<CSceneObject*>*,
                                std::vector<CSceneObject*>* out, int add_anim_stamps)
{
    CV_PERF_MONITOR("CLightNodeSweepPrune_Build", "Render");
    // Clearing keeps the reserved capacity. It comes before the check for empty candidates, so a
    // view without lights does not show the pairs of the previous one.
    m_pairs_by_node.clear();
    m_pairs_by_light.clear();
    m_frame_lights.clear();
    m_stats = {};
    m_num_light_sets = 0;
    if (out)
        out->clear();
    if (candidates.empty())
        return 1;
    SelectFrameLights(view, proj, candidates);
    GatherPairs(scene, add_anim_stamps);
    if (out)
        for (const t_frame_light& frame_light : m_frame_lights)
            out->push_back(frame_light.light);
    // Sorting waits until the pairs are complete. BuildLightSets then writes set indices into the
    // by-node list without touching its sort keys, so the order stays valid.
    std::sort(m_pairs_by_node.begin(), m_pairs_by_node.end(), ByNode);
    std::sort(m_pairs_by_light.begin(), m_pairs_by_light.end(), ByLight);
    BuildLightSets();
    m_stats.listed = int32_t(m_pairs_by_node.size());
    m_stats.sets = m_num_light_sets;
    return 1;
}

void CLightNodeSweepPrune::SelectFrameLights(const Matrix44& view, const Matrix44& proj,
                                             const std::vector<CSceneObject*>& candidates)
{
    const Vec3 camera = CameraPosition(view);
    const Matrix44 view_proj = proj.Multiply(view);
    for (CSceneObject* candidate : candidates) {
        auto* light = dynamic_cast<CLight*>(candidate);
        // The cast also drops null candidates and objects that are not lights.
        if (!light || (light->flags & kLightSkipped))
            continue;
        const float distance = Vec3FastDistance(camera, light->GetWorldPosition());
        float fade = 1.0f;
        if (enable_lights_fadeout) {
            if (light->fadeout_end_dist < distance)
                continue;
            // Fades linearly from 1 at the start distance to 0 at the end distance: with 100 and
            // 200, a light at 150 gets 0.5, and one at 201 was already skipped above.
            if (distance >= light->fadeout_start_dist)
                fade = 1.0f - (distance - light->fadeout_start_dist) /
                                  (light->fadeout_end_dist - light->fadeout_start_dist);
        }
        float extent[2];
        CalcLightScreenExtent(view_proj, camera, light, extent);
        // These values are written to each light that gets this far, including those the limits
        // below remove from the frame.
        light->SetSpotMaskSlot(0);
        light->SetSpotMaskChannel(0);
        light->SetFadeAux(distance);
        light->SetFade(fade);
        light->SetFadeBytes(extent[0], extent[1]);
        const t_frame_light record = {light, distance, LightObjectOrder(light), 0};
        if (m_frame_lights.size() < size_t(kMaxFrameLights)) {
            m_frame_lights.push_back(record);
            continue;
        }
        // The reserve is full: the farthest record makes room for a nearer light.
        auto farthest = std::max_element(m_frame_lights.begin(), m_frame_lights.end(),
                                         [](const t_frame_light& a, const t_frame_light& b) {
                                             return a.distance < b.distance;
                                         });
        // Strictly nearer is required, so among equally distant lights the one already stored
        // stays.
        if (distance < farthest->distance)
            *farthest = record;
    }
    // The identity breaks distance ties, which keeps the order independent of the order of the
    // candidates. Both copies of a repeated light carry the same two keys.
    std::sort(m_frame_lights.begin(), m_frame_lights.end(), [](const t_frame_light& a, const t_frame_light& b) {
        return a.distance != b.distance ? a.distance < b.distance : a.order < b.order;
    });
    // A light listed twice (a view light that is also a flash light) takes part once: its copies
    // are neighbours now.
    m_frame_lights.erase(std::unique(m_frame_lights.begin(), m_frame_lights.end(),
                                     [](const t_frame_light& a, const t_frame_light& b) { return a.light == b.light; }),
                         m_frame_lights.end());
    // Clamped again at the point of use because max_frame_lights is a public field that can be set
    // without SetMaxFrameLights. A negative value leaves no lights.
    const int keep = std::clamp(max_frame_lights, 0, m_frame_light_limit);
    if (m_frame_lights.size() > size_t(keep))
        m_frame_lights.resize(size_t(keep));
}

void CLightNodeSweepPrune::GatherPairs(CScene* scene, int add_anim_stamps)
{
    for (const t_frame_light& frame_light : m_frame_lights) {
        CLight* light = frame_light.light;
        // One scratch list serves all the lights in turn; clearing it keeps the capacity that the
        // gatherer uses as its limit.
        m_light_nodes.clear();
        m_node_gatherer->GatherLightAfectedGNodes(scene, light, &m_light_nodes);
        uint32_t signature = 0;
        for (CGeometryNode* node : m_light_nodes) {
            if (node->GetSysFlags() & kNodeNeverPaired)
                continue;
            // Only a factor of exactly zero drops the pair. A partly occluded node stays paired,
            // and the factor itself is not kept in the pair.
            if (CalcLightNodeOcclusion(light, node) == 0.0f) {
                ++m_stats.culled;
                continue;
            }
            // The pair lists never grow past their reserve: further pairs are not made.
            if (m_pairs_by_node.size() >= size_t(kMaxPairs))
                break;
            const t_pair pair = {node, light, LightObjectOrder(node), frame_light.order, -1};
            m_pairs_by_node.push_back(pair);
            m_pairs_by_light.push_back(pair);
            ++m_stats.accepted;
            // An unsigned sum wraps on overflow and does not depend on the order of the nodes:
            // stamps 3 and 5 give 8 either way.
            signature += uint32_t(node->GetTransformStamp());
            if (add_anim_stamps) {
                int32_t value = 0;
                // The returned state goes into the sum; the value written through the pointer is
                // not used.
                signature += uint32_t(node->GetAnimState(&value));
            }
        }
        // Written even when no node was paired, so a light that lights nothing gets 0 and not the
        // signature of an earlier build.
        light->lit_set_signature = signature;
        ++m_stats.lights;
    }
}

float CLightNodeSweepPrune::CalcLightNodeOcclusion(CLight* light, CGeometryNode* node)
{
    CV_PERF_MONITOR("CLightNodeSweepPrune_CalcLightNodeOcclusion", "Render");
    // Leaves before the lookup, so temporary lights neither use the cache nor count as occlusion
    // updates.
    if (light->IsTemporary())
        return 1.0f;
    // Starting from 1 keeps the pair if the lookup leaves the factor unwritten.
    float factor = 1.0f;
    int hit = 0;
    m_occl_cache->Lookup(light, node, &factor, &hit);
    if (!hit)
        ++m_stats.occl_updates;
    return factor;
}

void CLightNodeSweepPrune::BuildLightSets()
{
    for (int32_t& bucket : m_set_buckets)
        bucket = -1;
    m_num_light_sets = 0;
    const size_t total = m_pairs_by_node.size();
    size_t run = 0;
    // Each pass handles one node's run of pairs, found through the by-node order. For nodes A, A,
    // B the runs are 0 to 2 and 2 to 3.
    while (run < total) {
        CGeometryNode* node = m_pairs_by_node[run].node;
        size_t end = run + 1;
        while (end < total && m_pairs_by_node[end].node == node)
            ++end;
        // The node's first 16 lights, point and spot lights only (another type lights nothing).
        CLight* lights[t_light_set::kMaxLights];
        int count = 0;
        // The limit counts pairs before the type check, so an unusable light takes one of the 16
        // places. Lights past the sixteenth stay in the pair lists but are not part of the set.
        for (size_t i = run; i < end && i < run + t_light_set::kMaxLights; ++i) {
            CLight* light = m_pairs_by_node[i].light;
            const int type = light->GetLightType();
            if (type != IMeshLight::LIGHT_OMNI && type != IMeshLight::LIGHT_SPOT) {
                ReportUnusableLight(light, type);
                continue;
            }
            lights[count++] = light;
        }
        // A node whose examined lights are all unusable gets -1 with a count of 0, which skips it
        // without ending the loop as a full table does.
        const int32_t index = count ? FindOrAddSet(lights, count) : -1;
        if (index < 0 && count)
            return;  // the table is full: the remaining nodes keep no light set
        if (index >= 0) {
            node->m_light_set = index;
            // The whole run receives the index, including pairs past the sixteenth. The 1024
            // possible indices fit in 16 bits.
            for (size_t i = run; i < end; ++i)
                m_pairs_by_node[i].set = int16_t(index);
        }
        run = end;
    }
}

void CLightNodeSweepPrune::ReportUnusableLight(CLight* light, int type)
{
    for (t_frame_light& frame_light : m_frame_lights) {
        // The flag limits the message to one per light in a build, however many nodes the light is
        // paired with.
        if (frame_light.light != light || frame_light.reported)
            continue;
        frame_light.reported = 1;
        Error("Dynamic light \"%s\" of type %d is neither a point nor a spot light: it lights no object",
              light->GetName() ? light->GetName() : "", type);
    }
}

int32_t CLightNodeSweepPrune::FindOrAddSet(CLight* const* lights, int count)
{
    uint32_t hash = 0;
    // Xor ignores order and different lists can share a hash, so the hash only picks a chain; the
    // comparison of count and pointers below decides.
    for (int i = 0; i < count; ++i)
        hash ^= LightObjectHash(lights[i]);
    // The mask works as a remainder only because the bucket count is a power of two: 512 buckets
    // keep the low 9 bits.
    const int32_t bucket = int32_t(hash & 0xFFFFu & uint32_t(kSetBuckets - 1));
    for (int32_t at = m_set_buckets[bucket]; at >= 0; at = m_light_sets[at].next) {
        const t_light_set& set = m_light_sets[at];
        if (set.count == count && std::equal(lights, lights + count, set.lights))
            return at;
    }
    // Checked after the search, so a full table still returns sets it already holds.
    if (m_num_light_sets >= kMaxLightSets)
        return -1;
    const int32_t index = m_num_light_sets++;
    t_light_set& set = m_light_sets[index];
    // Clears what an earlier build left in this entry, since both counters below are raised from
    // zero and unused light slots should be null.
    set = {};
    set.count = count;
    for (int i = 0; i < count; ++i) {
        set.lights[i] = lights[i];
        if (lights[i]->GetLightType() == IMeshLight::LIGHT_SPOT)
            ++set.spots;
        else
            ++set.points;
    }
    // The new set goes in at the head of its chain and links to the former head, or to -1 if the
    // bucket was empty.
    set.next = m_set_buckets[bucket];
    m_set_buckets[bucket] = index;
    return index;
}

int CLightNodeSweepPrune::GetLightNodes(CLight* light, std::vector<CGeometryNode*>* out, uint32_t required,
                                        uint32_t excluded)
{
    CV_PERF_MONITOR("CLightNodeSweepPrune_GetLightNodes", "Lighting");
    out->clear();
    const t_pair key = {nullptr, light, 0, LightObjectOrder(light), -1};
    // Node order 0 is the lowest possible, so the search lands on the light's first pair, and the
    // loop ends when the light order changes.
    auto at = std::lower_bound(m_pairs_by_light.begin(), m_pairs_by_light.end(), key, ByLight);
    for (; at != m_pairs_by_light.end() && at->light_order == key.light_order; ++at) {
        // Objects without a handle share order 0, so an equal key alone does not prove that this
        // is the same light.
        if (at->light != light)
            continue;
        const uint32_t flags = at->node->GetSysFlags();
        // All required bits must be set, but a single excluded bit rejects the node. Passing 0 for
        // both accepts each paired node.
        if ((flags & required) == required && !(flags & excluded))
            out->push_back(at->node);
    }
    return 1;
}

int CLightNodeSweepPrune::GetNodeLights(CGeometryNode* node, std::vector<CLight*>* out)
{
    CV_PERF_MONITOR("CLightNodeSweepPrune_GetNodeLights", "Lighting");
    out->clear();
    const t_pair key = {node, nullptr, LightObjectOrder(node), 0, -1};
    // Light order 0 plays the same part here: it places the search at the start of the node's run.
    auto at = std::lower_bound(m_pairs_by_node.begin(), m_pairs_by_node.end(), key, ByNode);
    for (; at != m_pairs_by_node.end() && at->node_order == key.node_order; ++at)
        if (at->node == node)
            out->push_back(at->light);
    return 1;
}

int CLightNodeSweepPrune::FindLightPairWord(CLight* light, uint32_t* value)
{
    const t_pair key = {nullptr, light, 0, LightObjectOrder(light), -1};
    auto at = std::lower_bound(m_pairs_by_light.begin(), m_pairs_by_light.end(), key, ByLight);
    for (; at != m_pairs_by_light.end() && at->light_order == key.light_order; ++at) {
        if (at->light == light && at->node) {
            *value = 0;
            return 1;
        }
    }
    return 0;
}

const t_light_set* CLightNodeSweepPrune::GetLightSets(int* count) const
{
    *count = m_num_light_sets;
    return m_light_sets;
}

int CLightNodeSweepPrune::SetMaxFrameLights(int count)
{
    // With a limit of 128, a request for 200 becomes 128 and one for -5 becomes 0. The call still
    // returns 1, so only the log shows the change.
    max_frame_lights = std::clamp(count, 0, m_frame_light_limit);
    if (max_frame_lights != count)
        Log("CLightNodeSweepPrune: max_frame_lights %d clamped to %d (frame-light limit %d)", count, max_frame_lights,
            m_frame_light_limit);
    return 1;
}

void CLightNodeSweepPrune::SetFrameLightLimit(int limit)
{
    m_frame_light_limit = std::clamp(limit, 0, int(kMaxFrameLights));
    // The setting is only ever lowered here; raising the limit later does not bring back a larger
    // value asked for earlier.
    max_frame_lights = std::min(max_frame_lights, m_frame_light_limit);
}

int CLightNodeSweepPrune::MaxFrameLightsAccessor(void* object, int32_t, CNTuple* value, int direction)
{
    auto* self = dynamic_cast<CLightNodeSweepPrune*>(static_cast<CBaseObject*>(object));
    if (!self)
        return 0;
    // Direction 0 copies the setting into the tuple; other values take it from the tuple, and a
    // failed read leaves the setting as it was.
    if (direction == 0)
        return value->SetInt(0, self->max_frame_lights);
    int32_t count = 0;
    return value->GetInt(0, &count) ? self->SetMaxFrameLights(count) : 0;
}

int CLightNodeSweepPrune::ResetOcclusionCache()
{
    m_occl_cache->Reset();
    return 1;
}

void CLightNodeSweepPrune::FormatStats(char* text, int size) const
{
    std::snprintf(text, size_t(size), "G %d,L %d,P %d, C %d, Ir %d, Cull %.3f%%, OcclU %d, OcclHits %.3f%%",
                  m_stats.accepted, m_stats.lights, m_stats.listed, m_stats.sets, m_stats.ir,
                  100.0 * m_stats.culled / std::max(m_stats.accepted, 1), m_stats.occl_updates,
                  100.0 * m_occl_cache->GetHitRatio());
}

int CLightNodeSweepPrune::DrawStats(int x, int y, CRendDevice* device)
{
    CGFX2D* gfx = device ? device->GetGFX2D() : nullptr;
    if (!gfx)
        return 1;
    char text[256];
    FormatStats(text, int(sizeof(text)));
    gfx->SetResolution(0, 0);
    // The text is measured first so that the bar drawn behind it has the same width.
    const float width = gfx->TextWidth(15.0f, text);
    gfx->RectRGB(float(x), float(y), width, 17.0f, 0xFFFF8000u, 0xFFFF8000u, 0xFFFF8000u, 0xFFFF8000u);
    gfx->Print(0xFFFFFFFFu, float(x), float(y), 15.0f, 15.0f, "%s", text);
    gfx->Commit();
    return 1;
}

int CLightNodeSweepPrune::DrawLightSets(CRendDevice* device)
{
    if (!device)
        return 1;
    // Walks pairs, not nodes, so a node lit by three lights has its box drawn three times in the
    // same colour.
    for (const t_pair& pair : m_pairs_by_node) {
        if (pair.set < 0)
            continue;
        Vec3 min, max;
        pair.node->GetCurrentBox(&min, &max);
        device->DrawBox(min, max, kSetColours[pair.set & 7]);
    }
    return 1;
}

int CLightNodeSweepPrune::Build(void* frame)
{
    // The pointer is untyped and its type cannot be checked here, so the caller must pass a
    // t_build_args. A null scene is accepted and yields lights without pairs, and out may be null
    // as well.
    const auto* args = static_cast<const t_build_args*>(frame);
    if (!args || !args->view || !args->proj || !args->candidates)
        return 0;
    return Build(args->scene, *args->view, *args->proj, *args->candidates, args->visible, args->out,
                 args->add_anim_stamps);
}

int CLightNodeSweepPrune::GetLightNodes(CBaseObject* light, CObjList* out)
{
    auto* typed = dynamic_cast<CLight*>(light);
    if (!typed || !out)
        return 0;
    std::vector<CGeometryNode*> nodes;
    // Zero masks switch off flag filtering. The nodes are then added to the caller's list, which
    // is not cleared here.
    GetLightNodes(typed, &nodes, 0, 0);
    for (CGeometryNode* node : nodes)
        out->Add(node);
    return 1;
}

int CLightNodeSweepPrune::GetNodeLights(CBaseObject* node, CObjList* out)
{
    auto* typed = dynamic_cast<CGeometryNode*>(node);
    if (!typed || !out)
        return 0;
    std::vector<CLight*> lights;
    GetNodeLights(typed, &lights);
    for (CLight* light : lights)
        out->Add(light);
    return 1;
}

int CLightNodeSweepPrune::LookupEntry(uint32_t key, uintptr_t* out_value)
{
    // Serials are compared one by one, because the list is sorted by the full identity and the key
    // holds only the serial. Without a match, out_value is left untouched.
    for (const t_pair& pair : m_pairs_by_light) {
        if (LightObjectSerial(pair.light) != key)
            continue;
        uint32_t value = 0;
        const int found = FindLightPairWord(pair.light, &value);
        *out_value = value;
        return found;
    }
    return 0;
}
