// COcclQueryVisFilterImpl: the hardware visibility filter. Callers name each
// tested box by a key (t_vis_key: a stable id and a tag, never an address).
// Boxes are queued during a frame's visibility walk, drawn as invisible box
// meshes inside device occlusion queries later in the same frame
// (BeginQueries, FlushQueries with the begun query shader, EndQueries), and
// their visible-pixel counts are collected at the start of the next frame
// (AsyncGetResults): answers lag one frame. A key without a collected result
// counts as visible. A per-key visibility cache (the first table of a
// CacheTable4096Owner) with a randomised lifetime (g_random) lets the cached
// request forms skip boxes seen recently, spreading re-queries over frames.
//
// Reflected (read and write, not serialised): vis_threshold (a box is
// visible with more pixels than this, 16) and show_queries (draw the boxes
// with colour and depth writes left on, false).
//
// Life: made by the renderer at Init with the render device, destroyed at its
// Done; the renderer hands it the core's device-lost and device-reset events:
// on loss the queries go and the filter reports itself uninitialized (every
// node visible, nothing issued); on reset they are made again. The filter
// stays uninitialized for good on a device without occlusion queries or when
// its box mesh cannot be made. Main thread only.
#pragma once

#include "mesh/subdiv/vis_filter.h"

#include <memory>
#include <vector>

class CacheTable4096Owner;
class CRendDevice;
class CShader;
struct t_ib_record;
struct t_occlusion_query;
struct t_vb_record;

class COcclQueryVisFilterImpl : public COcclQueryVisFilter {
    CV_DECLARE_RTTI()

public:
    static constexpr int kQueryCount = 2048;
    static constexpr int kRequestReserve = 1024;
    static constexpr uint32_t kDefaultThreshold = 16;
    // The cache lifetime of keys whose tag has bit 2 or 3 set, and of the others.
    static constexpr float kLongLifetime = 1.0f;
    static constexpr float kShortLifetime = 0.6666667f;

    // One hardware query and the result it gave.
    struct t_query_slot {
        t_occlusion_query* query = nullptr;
        uint32_t pixels = 0;
        t_vis_key key;
        uint8_t flag = 0;
    };
    // Request kinds: 0 axis-aligned box, 1 oriented box, 2 oriented box with a point and a
    // scalar, 3 axis-aligned box with a point and a scalar.
    enum ERequestKind : int32_t { REQUEST_AABB = 0, REQUEST_OBB = 1, REQUEST_OBB_EXT = 2, REQUEST_AABB_EXT = 3 };
    struct t_request {
        t_vis_key key;
        int32_t kind = REQUEST_AABB;
        ObbRecord box;           // kinds 1 and 2
        Vec3 min, max;           // kinds 0 and 3
        Vec3 point;              // kinds 2 and 3
        float scalar = 0.0f;     // kinds 2 and 3
    };

    // Makes the queries and the box mesh on the device (not owned; null leaves the filter
    // uninitialized), the cache, and logs "Initialized occlusion query visibility filter: %d
    // queries allocated" when initialized.
    explicit COcclQueryVisFilterImpl(CRendDevice* device);
    // Releases queries, box mesh and cache; logs "HW occl filter: %d get results, %d pipeline
    // flushes".
    ~COcclQueryVisFilterImpl() override;
    COcclQueryVisFilterImpl(const COcclQueryVisFilterImpl&) = delete;
    COcclQueryVisFilterImpl& operator=(const COcclQueryVisFilterImpl&) = delete;

    // ---- the filter's operations, in their slot order ----
    virtual int IsInitialized() { return m_initialized; }
    // Binds the box mesh, turns colour and depth writes off (unless show_queries) and starts a
    // new batch (abandoning one not yet collected) → 1; 0 uninitialized.
    virtual int BeginQueries();
    // Restores what BeginQueries pushed → 1; 0 uninitialized.
    virtual int EndQueries();
    // Forgets every cached key → 1.
    virtual int ResetVisCache();
    // The key's collected answer: 1 visible (also without a result), 0 occluded.
    virtual int NodeVisible(const t_vis_key& key);
    // The answer against the threshold, cached with a random expiry; 1 without a result (the
    // cache untouched).
    virtual int NodeVisibleOpt(const t_vis_key& key, float time, uint32_t threshold);
    int NodeVisibleOpt2(const t_vis_key& key, float time) override;
    virtual int HasResult(const t_vis_key& key);
    // Draws the box in the next query now with the begun query shader → 1; 0 when the batch
    // already holds kQueryCount queries (the box is dropped).
    virtual int IssueBoxQuery(const ObbRecord& box, const t_vis_key& key, CShader* shader);
    // Queue requests (every form → 1); the cached forms skip a key whose cache entry is
    // unexpired (expiry not below time) and not occluded. An uninitialized filter keeps none.
    virtual int AddAABBQuery(const Vec3& min, const Vec3& max, const t_vis_key& key);
    virtual int AddAABBQueryExt(const Vec3& min, const Vec3& max, const Vec3& point, float scalar,
                                const t_vis_key& key);
    void AddAABBQueryExtOpt(const Vec3& min, const Vec3& max, const Vec3& point, float scalar, const t_vis_key& key,
                            float time) override;
    void AddAABBQueryOpt(const Vec3& min, const Vec3& max, const t_vis_key& key, float time) override;
    virtual int AddOBBQuery(const ObbRecord& box, const t_vis_key& key);
    void AddOBBQueryOpt(const ObbRecord& box, const t_vis_key& key, float time) override;
    virtual int AddOBBQueryExt(const ObbRecord& box, const Vec3& point, float scalar, const t_vis_key& key);
    void AddOBBQueryExtOpt(const ObbRecord& box, const Vec3& point, float scalar, const t_vis_key& key,
                           float time) override;
    // Issues every queued request in call order and empties the queue → 1.
    virtual int FlushQueries(CShader* shader);
    // Collects the batch's results (waiting for those not ready), sorted by key; a result that
    // never arrives ends the collection with what was gathered so far, sorted too (Collect → 0).
    void AsyncGetResults(int* gathered, int* issued, int* occluded) override;
    // The key's pixel count → 1; 0 (out untouched) without a result.
    virtual int GetNumVisiblePixels(const t_vis_key& key, uint32_t* pixels);
    // 1 or 0 for visible or occluded into *visible → 1; 0 (out untouched) without a result.
    virtual int QueryVisible(const t_vis_key& key, int* visible);
    virtual CacheTable4096Owner* GetVisCache() { return m_vis_cache.get(); }

    // IssueBoxQuery with the point and the scalar in the box transform's fourth row.
    int IssueBoxQueryExt(const ObbRecord& box, const Vec3& point, float scalar, const t_vis_key& key,
                         CShader* shader);
    // AsyncGetResults with its result: 1, or 0 when a result never arrived.
    int Collect(int* gathered, int* issued, int* occluded);

    // Device lost: the queries go, the batch and the results are forgotten and the filter is
    // uninitialized. Device reset: the queries are made again (initialized when they and the box
    // mesh exist).
    void OnDeviceLost();
    void OnDeviceReset();

    uint32_t vis_threshold = kDefaultThreshold;
    int32_t show_queries = 0;

    int GetNumIssued() const { return m_num_issued; }
    int GetNumQueries() const { return m_num_queries; }
    int GetNumFlushes() const { return m_num_flushes; }
    int GetNumGetResults() const { return m_num_get_results; }
    const std::vector<t_query_slot>& GetResults() const { return m_results; }
    const std::vector<t_request>& GetRequests() const { return m_requests; }

private:
    // Releases any queries, then makes kQueryCount → 1; 0 (none kept) when the device has no
    // queries or one fails.
    int CreateQueries(int count);
    void ReleaseQueries();
    // The query box mesh: 24 vertices, 108 indices through the mesh optimiser → 1; 0 with a log
    // line when a buffer, a lock or the optimiser fails (nothing kept).
    int CreateBoxMesh();
    void ReleaseBoxMesh();
    int Issue(const ObbRecord& box, const float fourth_row[4], const t_vis_key& key, CShader* shader);
    // The first collected result of the key, or null.
    const t_query_slot* FindResult(const t_vis_key& key) const;
    // Whether the cache lets a cached request of the key be skipped (counting the lookup).
    bool CachedVisible(const t_vis_key& key, float time);

    CRendDevice* m_device;
    t_vb_record* m_box_vb = nullptr;
    t_ib_record* m_box_ib = nullptr;
    std::unique_ptr<CacheTable4096Owner> m_vis_cache;
    std::vector<t_query_slot> m_query_slots;
    std::vector<t_query_slot> m_results;
    std::vector<t_request> m_requests;
    int32_t m_initialized = 0;
    int32_t m_num_queries = 0;
    int32_t m_num_issued = 0;
    int32_t m_nesting = 0;
    int32_t m_num_get_results = 0;
    int32_t m_num_flushes = 0;
};
