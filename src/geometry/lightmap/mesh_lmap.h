// CMeshLMap: the light-map node of one light-mapped model. For each named
// part of the model's animated object it keeps the part's proxy mesh, read
// with the model's scene record (the INTEGER 1 that says a node follows is
// the model record's). The world render subdivision reads it through the
// scene's ILightMapNodeSet: a proxy there is the index of its entry, and a
// proxy's elements are its subsets.
//
// Lifecycle: the model creates its node with the first scene record that
// says one follows and keeps it until it is destroyed; reading again
// replaces every entry. Each time the model enters the scene subdivision it
// binds the node's proxies to the proxy-mesh manager of the scene's
// light-map manager; a failed bind drops every entry, so the model is drawn
// without light maps. Main thread only.
#pragma once

#include "anim/anim_object.h"
#include "foundation/object/base_object.h"
#include "geometry/lightmap/lmap_proxy_mesh.h"
#include "scene/scene_imports.h"

#include <cstdint>
#include <memory>
#include <vector>

class CGeometryNode;
class CIStream;
class COStream;

class CMeshLMap : public CBaseObject, public ILightMapNodeSet {
    CV_DECLARE_RTTI()

public:
    // One light-mapped part: the animated object's part (the name is the key) and its proxy.
    struct t_subnode {
        CAnimObject::t_part* part = nullptr;
        std::unique_ptr<CLMapProxyMesh> proxy;
    };
    static constexpr int32_t kVersion = 2;

    // A node of the model; its Error output reports the node's failures.
    explicit CMeshLMap(CGeometryNode* owner);
    ~CMeshLMap() override;
    CMeshLMap(const CMeshLMap&) = delete;
    CMeshLMap& operator=(const CMeshLMap&) = delete;

    // Replaces the entries with the node record's → 1; 0 at a token of another kind, a negative
    // count, a part the owner's animated object lacks ("Cannot bound subnode \"%s\"") or a proxy
    // record that does not read.
    int Read(CIStream* stream);
    // Writes the record as version 2 → 1, or 0 when a write failed.
    int Write(COStream* stream);
    // Binds every entry's proxy; when any bind failed every entry goes → 1.
    int BindProxies(CLMapProxyMeshMgr* manager);
    // The proxy of the first entry whose part name equals the name exactly (letter case counts),
    // or null.
    CLMapProxyMesh* FindSubnodeProxy(const char* name);
    // Deletes every entry with its proxy.
    void Clear();

    CGeometryNode* GetOwner() const { return m_owner; }
    const std::vector<std::unique_ptr<t_subnode>>& GetEntries() const { return m_entries; }
    int32_t GetSetting() const { return m_setting; }

    // ---- ILightMapNodeSet: a proxy is an entry's index, an element a subset of its proxy ----
    // The index of the entry FindSubnodeProxy finds, or -1.
    int FindProxy(const char* part_name) override;
    int IsProxyValid(int proxy) override;
    int GetProxyTriangleCount(int proxy) override;
    int GetProxyVertexCount(int proxy) override;
    // Locks the proxy: the vertex chunk from vertex 0 up to the proxy's last vertex and the proxy's
    // indices → 1; 0 for an unbound proxy or a refused lock.
    int AcquireGeometry(int proxy, t_geometry* out) override;
    int ReleaseGeometry(int proxy) override;
    // The subset holding the triangle, or -1.
    int GetTriangleElement(int proxy, int triangle) override;
    // The part mesh's material of the subset, or null.
    const CMesh::t_material* GetElementMaterial(int proxy, int element) override;
    t_vb_record* GetVertexBuffer(int proxy) override;
    uint32_t GetVertexFormat(int) override { return kProxyFormat; }
    // The pages reach the renderer through the light-map manager's render elements: null here.
    void GetPageTextures(int proxy, int element, IDirect3DBaseTexture9* out[2]) override;
    uint32_t& FrameFlags() override { return m_frame_flags; }

private:
    CLMapProxyMesh* ProxyAt(int proxy) const;

    CGeometryNode* m_owner;
    std::vector<std::unique_ptr<t_subnode>> m_entries;  // in file order
    int32_t m_setting = 2;                              // stored and written back
    uint32_t m_frame_flags = 0;
};
