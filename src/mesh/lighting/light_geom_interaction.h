// A light-geometry interaction: the triangles of one animated model that one
// spot light reaches, clipped to the light's frustum, baked into world space
// and kept in the shared vertex and index pages of its manager, so that the
// renderer can draw exactly the lit triangles again with the light's shader.
// An interaction remembers the transform stamps of its light and node; once
// either moved or vanished it is no longer valid and its manager rebuilds it
// at the next request. Main thread only.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/object/base_object.h"
#include "foundation/object/obj_ref.h"

#include <cstdint>
#include <vector>

class CIndexBuffer;
class CLightGeomInteractionMgrImpl;
class CRendDevice;
class CShader;
class CVertexBuffer;
class IDirect3DBaseTexture9;
class IMeshLight;
class IMeshLightNode;

// One draw call of an interaction.
struct t_relement {
    uint32_t reserved = 0;
    CIndexBuffer* index_page = nullptr;
    CVertexBuffer* vertex_page = nullptr;
    IDirect3DBaseTexture9* texture = nullptr;  // of the element's material: none for lit triangles
    int32_t first_index = 0;                   // relative to the interaction's index allocation
    int32_t index_count = 0;
    int32_t min_vertex = 0;  // lowest and highest absolute vertex index used
    int32_t max_vertex = 0;
    uint32_t declaration = 0;  // the device's declaration of the element's vertex format
    float matrix[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};  // world rows 0-2
};

// The draw state of one pass: consecutive elements do not set the same state twice.
struct t_render_cache {
    CVertexBuffer* vertex_page = nullptr;
    CIndexBuffer* index_page = nullptr;
    IDirect3DBaseTexture9* texture = nullptr;
    int64_t declaration = -1;  // -1: none
    uint32_t reserved[3] = {};
};

class CLightGeomInteractionImpl : public CBaseObject {
public:
    static constexpr int kElementMemory = 84;
    static constexpr int kBaseMemory = 124;

    CLightGeomInteractionImpl(CLightGeomInteractionMgrImpl* manager, IMeshLight* light, IMeshLightNode* node);
    // Frees the page ranges.
    ~CLightGeomInteractionImpl() override;
    CLightGeomInteractionImpl(const CLightGeomInteractionImpl&) = delete;
    CLightGeomInteractionImpl& operator=(const CLightGeomInteractionImpl&) = delete;

    // The light and node while their handles resolve, else null.
    virtual IMeshLight* GetLight();
    virtual IMeshLightNode* GetNode();
    // Both resolve and neither transform stamp changed since the build.
    virtual int IsValid();
    virtual int GetElementCount() { return int(m_elements.size()); }
    // The element list.
    virtual const std::vector<t_relement>& GetRElements();
    // Draws the elements through the effect → 1; 0 when the node is gone.
    virtual int Render(CRendDevice* device, CShader* effect, t_render_cache* cache, int no_textures);
    // Elements x 84 + the index count + 124.
    virtual int GetMemoryUsage();
    virtual int GetTriangleCount() { return m_triangle_count; }
    virtual int GetVertexCount() { return m_vertex_count; }
    virtual void SetBounds(const Vec3& min, const Vec3& max);

    // Collects the lit triangles and uploads them into the pages → 1 (also with nothing lit); 0
    // with an error line when the pages refuse them.
    int Build();
    void GetBounds(Vec3* min, Vec3* max) const;

private:
    // Frees the page ranges and empties the elements and counts.
    void Release();

    CLightGeomInteractionMgrImpl* m_manager;
    std::vector<t_relement> m_elements;
    IMeshLight* m_light;
    IMeshLightNode* m_node;
    CObjRef m_light_ref, m_node_ref;
    uint32_t m_light_stamp, m_node_stamp;
    // The allocations in the pages.
    CIndexBuffer* m_index_page = nullptr;
    int m_index_count = 0, m_index_start = 0, m_index_chunk = -1;
    CVertexBuffer* m_vertex_page = nullptr;
    int m_vertex_alloc_count = 0, m_vertex_start = 0, m_vertex_chunk = -1;
    int m_triangle_count = 0;
    int m_vertex_count = 0;
    Vec3 m_box_min{1e9f, 1e9f, 1e9f};
    Vec3 m_box_max{-1e9f, -1e9f, -1e9f};
};
