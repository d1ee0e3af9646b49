// The light-geometry interaction manager: owns every interaction of a scene.
// It creates one on the first request for a (light, node) pair, answers it
// from its tables while neither object has moved, drops and rebuilds it when
// one has, and draws one interaction, all of a light, or all. Interactions
// keep their lit triangles in shared pages: 16-bit index pages of 194,488
// indices and vertex pages of 50,000 position-and-normal vertices (24 bytes).
//
// Pairs are filed by the two objects' handles (slot and serial), and each
// interaction also under its light and under its node; dropping one
// interaction removes only its own entries. Nothing is rebuilt eagerly: a
// moved light's interactions stay filed until they are requested again.
// The light manager makes one manager per scene and deletes it with the
// scene; the render backend asks for and draws interactions. Main thread only.
#pragma once

#include "foundation/object/base_object.h"
#include "mesh/lighting/light_geom_interaction.h"

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

class CIBChunkAlloc;
class CLightGeomCD;
class CVBChunkAlloc;

class CLightGeomInteractionMgr : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // Destroys every interaction and empties the indexes → 1.
    virtual int Clear() = 0;
    // The pair's interaction when one is filed and valid, else null; never creates.
    virtual CLightGeomInteractionImpl* Find(IMeshLight* light, IMeshLightNode* node) = 0;
    // Gets or creates the pair's interaction and copies its elements → 1; 0 without one.
    virtual int GetRElements(IMeshLightNode* node, IMeshLight* light, std::vector<t_relement>* out) = 0;
    // Gets or creates the pair's interaction and draws it → its answer; 0 without one.
    virtual int Render(CRendDevice* device, IMeshLightNode* node, IMeshLight* light, CShader* effect,
                       t_render_cache* cache, int no_textures) = 0;
    // Draws every interaction filed under the light → 1 (also for none); 0 at the first failure.
    virtual int RenderLight(CRendDevice* device, IMeshLight* light, CShader* effect, t_render_cache* cache,
                            int no_textures) = 0;
    virtual int GetInteractionCount() = 0;
    virtual int HasNode(IMeshLightNode* node) = 0;
    virtual int HasLight(IMeshLight* light) = 0;
    // Gets or creates the pair's interaction → 1 with its triangle and vertex counts; 0 without one.
    virtual int GetCounts(IMeshLight* light, IMeshLightNode* node, int* triangles, int* vertices) = 0;
    virtual CLightGeomCD* GetTriangleCollector() = 0;
    // The index pages: a range of count → 1 with its page buffer, start and page id.
    virtual int AllocIndices(int count, CIndexBuffer** handle, int* start, int* page) = 0;
    virtual int FreeIndices(CIndexBuffer* handle, int start, int count, int page) = 0;
    // The address of the range's first index, or null.
    virtual void* LockIndices(CIndexBuffer* handle, int start, int page) = 0;
    virtual int UnlockIndices(CIndexBuffer* handle, int start, int page) = 0;
    // The vertex pages, the same four.
    virtual int AllocVertices(int count, CVertexBuffer** handle, int* start, int* page) = 0;
    virtual int FreeVertices(CVertexBuffer* handle, int start, int count, int page) = 0;
    virtual void* LockVertices(CVertexBuffer* handle, int start, int page) = 0;
    virtual int UnlockVertices(CVertexBuffer* handle, int start, int page) = 0;
    // The sum of the interactions' memory estimates.
    virtual int GetMemoryUsage() = 0;
    virtual int GetVertexPageCount() = 0;
    virtual int GetIndexPageCount() = 0;
    // Draws every interaction with a fresh cache, textures allowed; nothing here.
    virtual void RenderAll(CRendDevice*, CShader*) {}
};

class CLightGeomInteractionMgrImpl : public CLightGeomInteractionMgr {
    CV_DECLARE_RTTI()

public:
    static constexpr int kIndexPageSize = 194488;
    static constexpr int kVertexPageSize = 50000;

    // The pages live on the device.
    explicit CLightGeomInteractionMgrImpl(CRendDevice* device);
    ~CLightGeomInteractionMgrImpl() override;
    CLightGeomInteractionMgrImpl(const CLightGeomInteractionMgrImpl&) = delete;
    CLightGeomInteractionMgrImpl& operator=(const CLightGeomInteractionMgrImpl&) = delete;

    int Clear() override;
    CLightGeomInteractionImpl* Find(IMeshLight* light, IMeshLightNode* node) override;
    int GetRElements(IMeshLightNode* node, IMeshLight* light, std::vector<t_relement>* out) override;
    int Render(CRendDevice* device, IMeshLightNode* node, IMeshLight* light, CShader* effect, t_render_cache* cache,
               int no_textures) override;
    int RenderLight(CRendDevice* device, IMeshLight* light, CShader* effect, t_render_cache* cache,
                    int no_textures) override;
    int GetInteractionCount() override { return int(m_pairs.size()); }
    int HasNode(IMeshLightNode* node) override;
    int HasLight(IMeshLight* light) override;
    int GetCounts(IMeshLight* light, IMeshLightNode* node, int* triangles, int* vertices) override;
    CLightGeomCD* GetTriangleCollector() override { return m_collector.get(); }
    int AllocIndices(int count, CIndexBuffer** handle, int* start, int* page) override;
    int FreeIndices(CIndexBuffer* handle, int start, int count, int page) override;
    void* LockIndices(CIndexBuffer* handle, int start, int page) override;
    int UnlockIndices(CIndexBuffer* handle, int start, int page) override;
    int AllocVertices(int count, CVertexBuffer** handle, int* start, int* page) override;
    int FreeVertices(CVertexBuffer* handle, int start, int count, int page) override;
    void* LockVertices(CVertexBuffer* handle, int start, int page) override;
    int UnlockVertices(CVertexBuffer* handle, int start, int page) override;
    int GetMemoryUsage() override;
    int GetVertexPageCount() override;
    int GetIndexPageCount() override;
    void RenderAll(CRendDevice* device, CShader* effect) override;

    CRendDevice* GetDevice() const { return m_device; }

private:
    // An object's identity: its handle's slot and serial.
    using t_object_key = std::pair<int32_t, uint32_t>;
    using t_pair_key = std::pair<t_object_key, t_object_key>;
    // The light's and the node's transform stamps.
    using t_stamps = std::pair<uint32_t, uint32_t>;

    // The valid interaction of the pair, else a freshly built one, else null (without a new build
    // while neither object moved since the pair's last failed build).
    CLightGeomInteractionImpl* GetOrCreate(IMeshLight* light, IMeshLightNode* node);
    // Removes the pair's entries (its own only) and destroys the interaction.
    void Drop(const t_pair_key& key);
    static t_pair_key PairKey(IMeshLight* light, IMeshLightNode* node);

    CRendDevice* m_device;
    std::unique_ptr<CLightGeomCD> m_collector;
    std::unique_ptr<CIBChunkAlloc> m_index_pages;
    std::unique_ptr<CVBChunkAlloc> m_vertex_pages;
    std::map<t_pair_key, std::unique_ptr<CLightGeomInteractionImpl>> m_pairs;
    std::multimap<t_object_key, CLightGeomInteractionImpl*> m_by_light;
    std::multimap<t_object_key, CLightGeomInteractionImpl*> m_by_node;
    std::map<t_pair_key, t_stamps> m_failed;  // pairs whose build failed, with the stamps of then
};
