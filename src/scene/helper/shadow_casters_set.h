// CShadowCastersSet: the static world triangles that can throw a sun shadow,
// welded into one position-only mesh (12-byte positions, 16-bit indices) in
// managed buffers of the core's render device and cut by a subdivided draw
// mesh for culling; the sun shadow pass draws all of it, or the elements its
// walk of the draw mesh found visible. Build makes it from caster records (the chosen
// triangles of each mesh with the mesh's node-to-world transform; the tool's
// CSunCasterTester collects them); the set record keeps it in the scene file
// inside the "$sun_ssc" helper ("{", version, format 8, counts, the position
// and index blocks, the draw-mesh flag and record, "}"). A record whose blocks
// or draw mesh do not fit its counts fails the read with an Error naming
// "SSC set" and leaves the set empty. Main thread only.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/object/base_object.h"
#include "mesh/subdiv/draw_subdiv.h"

#include <cstdint>
#include <memory>
#include <vector>

class CEngineCore;
class CIndexBuffer;
class CIStream;
class CMesh;
class COStream;
class CRendDevice;
class CSceneObject;
class CVertexBuffer;
struct t_ib_record;
struct t_vb_record;

class CShadowCastersSet : public CBaseObject {
public:
    using t_visible_element = CMeshDrawSubdivImpl::t_visible_element;
    static constexpr const char* kName = "SSC set";
    static constexpr uint32_t kFormat = 0x8;  // positions only
    static constexpr int32_t kMaxVertices = 65536;

    // The chosen triangles of one mesh node (three indices each, into the mesh's vertices) and
    // where they are: rows 0-2 of the transform place the mesh's positions in the world.
    struct t_caster {
        CSceneObject* model = nullptr;  // the candidate node (not owned)
        CMesh* mesh = nullptr;          // not owned
        Matrix44 transform;
        std::vector<uint32_t> triangles;
    };

    // An empty set whose buffers come from the core's render device (none without one); the
    // device's declaration of format 8 is taken now.
    explicit CShadowCastersSet(CEngineCore* core);
    ~CShadowCastersSet() override;
    CShadowCastersSet(const CShadowCastersSet&) = delete;
    CShadowCastersSet& operator=(const CShadowCastersSet&) = delete;

    // The set record (the context is not used) → true; false with the set empty and an Error
    // naming the reason (nothing read past a refused block).
    bool ReadObject(CIStream* stream, void* context) override;
    bool WriteObject(COStream* stream, void* context) override;

    // Welds the records' triangles, subdivides them (a subtree of fewer than min_triangles
    // triangles or inside a cube of min_size becomes a leaf) and fills the buffers → 1 (an empty
    // set without triangles); 0 with the set empty past 65536 welded positions ("16bit mesh
    // overflow" through the error output) or when a buffer or the draw mesh cannot be made.
    virtual int Build(const std::vector<t_caster>& casters, int min_triangles, float min_size);
    // Deletes the buffers and the draw mesh; both counts 0.
    virtual void Clear();
    // 12 x vertices + 6 x triangles + the set itself.
    virtual int GetMemSize();
    virtual int GetTriangleCount() { return m_triangle_count; }
    virtual int GetVertexCount() { return m_vertex_count; }
    // The vertex buffer's device record, or null.
    virtual t_vb_record* GetVertexBufferHandle();
    // The device buffer of the draw mesh's indices, or null without a draw mesh.
    virtual t_ib_record* GetIndexBufferHandle();
    virtual uint32_t GetVertexDecl() { return m_declaration; }
    virtual CMeshDrawSubdivImpl* GetDrawMesh() { return m_draw_mesh.get(); }
    // The draw mesh's node and leaf counts; 0 without one.
    virtual int GetNodeCount();
    virtual int GetLeafCount();
    // Binds the declaration, stream 0 and the draw mesh's indices and draws every triangle in one
    // call → 1; 0 (nothing drawn) without the vertex buffer or the draw mesh's indices.
    virtual int DrawAll(CRendDevice* device);
    // The same bindings, then one call for each visible element (of a walk of the draw mesh; an
    // element outside the set's indices or vertices is left out) → 1; 0 as DrawAll.
    virtual int DrawVisible(CRendDevice* device, const std::vector<t_visible_element>& visible);

    // The set's own index buffer (the welded triangles in vertex-cache order), or null.
    CIndexBuffer* GetIndexBuffer() const { return m_indices.get(); }
    CVertexBuffer* GetVertexBuffer() const { return m_vertices.get(); }

private:
    // Makes both buffers for the arrays and copies them in → true; false with both released.
    bool FillBuffers(const std::vector<Vec3>& positions, const std::vector<uint16_t>& indices);
    // Binds the declaration, stream 0 and the draw mesh's indices → true; false without them.
    bool Bind(CRendDevice* device);

    CEngineCore* m_core;
    std::unique_ptr<CIndexBuffer> m_indices;
    std::unique_ptr<CVertexBuffer> m_vertices;
    std::unique_ptr<CMeshDrawSubdivImpl> m_draw_mesh;
    uint32_t m_declaration = 0;
    int32_t m_vertex_count = 0;
    int32_t m_triangle_count = 0;
};
