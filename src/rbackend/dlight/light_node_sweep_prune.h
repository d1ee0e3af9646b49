// CLightNodeSweepPrune: once per view, decides which dynamic lights take
// part in the frame and which geometry nodes each of them lights. Build
// selects the frame lights (nearest to the camera first, at most
// max_frame_lights, faded out between each light's fade distances), gathers
// each frame light's nodes (CLightGNode_CD_Utils_Impl) and drops the pairs
// the light occlusion cache calls fully occluded. Every accepted pair is kept
// twice, sorted by node and sorted by light, so both directions are binary
// searches; nodes with the same lights (the first 16) share a light set,
// whose index is written into the node (CGeometryNode::m_light_set).
//
// Orders and hash keys use the handle identities of light_cull_utils.h, so a
// frame's pairs and sets are the same in every run. Every list is reserved at
// construction (nodes of a light 1024, pairs 2048, frame lights 128) and the
// light-set table is fixed (1024 sets in 512 buckets): a frame allocates
// nothing. Results describe the last Build until the next one.
//
// Created by CDLightCuller (the renderer's "dlight"; configuration sub-object
// "cd"). Main thread only.
#pragma once

#include "mesh/lighting/light_node_cd.h"
#include "rbackend/dlight/light_cull_utils.h"
#include "rbackend/dlight/light_occl_cache.h"

#include <cstdint>
#include <memory>
#include <vector>

class CGeometryNode;
class CLight;
class CScene;
class CSceneObject;

// A light set: the lights of a node (at most 16, ascending identity), their count and how many are
// spot and point lights; next links the sets of a hash bucket (-1 ends).
struct t_light_set {
    static constexpr int kMaxLights = 16;
    CLight* lights[kMaxLights];
    int32_t count;
    int16_t spots;
    int16_t points;
    int32_t next;
};

class CLightNodeSweepPrune : public CLightNodeCD {
    CV_DECLARE_RTTI()

public:
    static constexpr int kMaxLightNodes = 1024;  // the node list of one light (1023 gathered)
    static constexpr int kMaxPairs = 2048;       // reserved per pair list
    static constexpr int kMaxFrameLights = 128;  // reserved frame-light records
    static constexpr int kMaxLightSets = 1024;
    static constexpr int kSetBuckets = 512;

    // A light-node pair. set is the node's light-set index (-1 none; only the by-node list
    // receives it); the order keys are the objects' identities.
    struct t_pair {
        CGeometryNode* node;
        CLight* light;
        uint64_t node_order;
        uint64_t light_order;
        int16_t set;
    };
    // A frame light, its distance from the camera and its order key; reported is set once the
    // light was logged as unusable for light sets this frame.
    struct t_frame_light {
        CLight* light;
        float distance;
        uint64_t order;
        uint8_t reported;
    };
    // The statistics of the last Build: lights (L), pairs accepted (G), listed (P), light sets (C),
    // culled (Cull), occlusion updates (OcclU), and Ir (reset, never raised).
    struct t_stats {
        int32_t lights, accepted, listed, sets, culled, occl_updates, ir;
    };
    // The arguments of Build handed through the interface's Build (frame).
    struct t_build_args {
        CScene* scene;
        const Matrix44* view;
        const Matrix44* proj;
        const std::vector<CSceneObject*>* candidates;
        const std::vector<CSceneObject*>* visible;  // not read
        std::vector<CSceneObject*>* out;
        int add_anim_stamps;
    };

    CLightNodeSweepPrune();
    // Logs "LightOcclCache: hit ratio %.3f%%".
    ~CLightNodeSweepPrune() override;

    // The frame's build: frame lights (candidates that are lights, bit 0 of flags clear, not beyond
    // their fade end with fading on; a light listed twice counts once), sorted by camera distance and cut to max_frame_lights (and
    // the limit); their pairs, sorted both ways; the light sets. Each selected light gets its
    // distance, fade, screen extent and a cleared spot shadow map, each frame light its
    // lit_set_signature (the sum of its paired nodes' transform stamps, plus their animation
    // state with add_anim_stamps). The frame lights are appended to out → 1.
    int Build(CScene* scene, const Matrix44& view, const Matrix44& proj, const std::vector<CSceneObject*>& candidates,
              const std::vector<CSceneObject*>* visible, std::vector<CSceneObject*>* out, int add_anim_stamps);
    // Clears out, then the nodes paired with the light whose persistent flags hold all of required
    // and none of excluded, in node order → 1.
    int GetLightNodes(CLight* light, std::vector<CGeometryNode*>* out, uint32_t required, uint32_t excluded);
    // Clears out, then the lights paired with the node, in light order → 1.
    int GetNodeLights(CGeometryNode* node, std::vector<CLight*>* out);
    // → 1 with the pair record's spare word (always 0) when the light has a pair, else 0.
    int FindLightPairWord(CLight* light, uint32_t* value);
    // The light-set table of the last Build and its count.
    const t_light_set* GetLightSets(int* count) const;
    // Sets max_frame_lights, clamped to 0..the frame-light limit (a clamp is logged) → 1. The
    // configuration path "max_frame_lights" writes through it.
    int SetMaxFrameLights(int count);
    // The most frame lights any setting may ask for: the shadow-map pool's dynamic-map count
    // (kMaxFrameLights until the renderer sets it; clamped to 0..kMaxFrameLights); a larger
    // max_frame_lights comes down to it.
    void SetFrameLightLimit(int limit);
    int GetFrameLightLimit() const { return m_frame_light_limit; }
    int GetNumLightsProcessed() const { return m_stats.lights; }
    // Always 0.
    int GetZeroCount() const { return 0; }
    // Empties the occlusion cache → 1.
    int ResetOcclusionCache();
    // The statistics line on an orange bar at (x, y) through the device's 2-D layer → 1.
    int DrawStats(int x, int y, CRendDevice* device) override;
    // Each paired node with a light set as a wire box of its world box, coloured by set index & 7 → 1.
    int DrawLightSets(CRendDevice* device);
    // "G %d,L %d,P %d, C %d, Ir %d, Cull %.3f%%, OcclU %d, OcclHits %.3f%%".
    void FormatStats(char* text, int size) const;

    // 1.0 for a flash light; else the cache's factor (counting an occlusion update unless it was a
    // valid hit).
    float CalcLightNodeOcclusion(CLight* light, CGeometryNode* node);

    const t_stats& GetStats() const { return m_stats; }
    const std::vector<t_frame_light>& GetFrameLights() const { return m_frame_lights; }
    const std::vector<t_pair>& GetPairsByNode() const { return m_pairs_by_node; }
    const std::vector<t_pair>& GetPairsByLight() const { return m_pairs_by_light; }
    CLightOcclCache& GetOcclCache() { return *m_occl_cache; }

    // ---- the interface's operations, on the ones above ----
    // frame: a t_build_args.
    int Build(void* frame) override;
    int GetLightNodes(CBaseObject* light, CObjList* out) override;
    int GetNodeLights(CBaseObject* node, CObjList* out) override;
    // FindLightPairWord for the paired light whose handle serial is the key.
    int LookupEntry(uint32_t key, uintptr_t* out_value) override;
    const void* GetEntries(int* out_count) override { return GetLightSets(out_count); }
    int SetSetting(int value) override { return SetMaxFrameLights(value); }
    int GetStatistic() override { return GetNumLightsProcessed(); }
    int Hook() override { return GetZeroCount(); }
    int ForwardToOcclusionCache(void*) override { return ResetOcclusionCache(); }
    int DrawDebug(CRendDevice* device) override { return DrawLightSets(device); }

    // ---- reflected members (read and written by configuration, not stored) ----
    int32_t use_lights_AOE = 1;  // accepted and kept; the light boxes are always the lights' own
    int32_t enable_lights_fadeout = 1;
    int32_t max_frame_lights = 24;

private:
    // The reflected max_frame_lights: read as it is, written through SetMaxFrameLights.
    static int MaxFrameLightsAccessor(void* object, int32_t selector, CNTuple* value, int direction);
    void SelectFrameLights(const Matrix44& view, const Matrix44& proj, const std::vector<CSceneObject*>& candidates);
    void GatherPairs(CScene* scene, int add_anim_stamps);
    void BuildLightSets();
    // The set of the lights (ascending identity) → its index, or -1 when the table is full.
    int32_t FindOrAddSet(CLight* const* lights, int count);
    // One log line per frame light of a type that lights no set.
    void ReportUnusableLight(CLight* light, int type);

    std::unique_ptr<CLightGNode_CD_Utils_Impl> m_node_gatherer;
    std::unique_ptr<CLightOcclCache> m_occl_cache;
    std::vector<CGeometryNode*> m_light_nodes;
    std::vector<t_pair> m_pairs_by_node;
    std::vector<t_pair> m_pairs_by_light;
    std::vector<t_frame_light> m_frame_lights;
    t_light_set m_light_sets[kMaxLightSets];
    int32_t m_set_buckets[kSetBuckets];
    int32_t m_num_light_sets = 0;
    int32_t m_frame_light_limit = kMaxFrameLights;
    t_stats m_stats = {};
};
