// CSceneStaticOccludersMeshImpl: every static occluder mesh of a scene merged
// into one position-only triangle mesh (12-byte positions, 16-bit indices) in
// managed buffers of the core's render device, so that the occlusion map
// takes all static occluders in one indexed draw. Init builds it from the
// geometry nodes whose model carries occluder meshes (their occluder parts
// under the node's world matrix, positions welded across all of them); the
// scene file keeps it inside the visibility helper's record ("{", version,
// format 8, counts, the position and index blocks, "}"). A block that does
// not fit its counts fails the read with an error naming "Compact occlusion
// mesh" and leaves the mesh empty. Main thread only.
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>
#include <memory>
#include <vector>

class CEngineCore;
class CIndexBuffer;
class CIStream;
class COStream;
class CRendDevice;
class CScene;
class CSceneObject;
class CVertexBuffer;

// The interface of the compact mesh.
class CSceneStaticOccludersMesh : public CBaseObject {
    CV_DECLARE_RTTI()
};

class CSceneStaticOccludersMeshImpl : public CSceneStaticOccludersMesh {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kName = "Compact occlusion mesh";
    static constexpr uint32_t kFormat = 0x8;  // positions only
    static constexpr int32_t kMaxVertices = 65535;

    // An empty mesh whose buffers come from the core's render device (none without one); the
    // device's declaration of format 0x8 is taken now.
    explicit CSceneStaticOccludersMeshImpl(CEngineCore* core);
    ~CSceneStaticOccludersMeshImpl() override;
    CSceneStaticOccludersMeshImpl(const CSceneStaticOccludersMeshImpl&) = delete;
    CSceneStaticOccludersMeshImpl& operator=(const CSceneStaticOccludersMeshImpl&) = delete;

    // Builds the mesh from the scene's occluder models → true (an empty mesh without any); false
    // past 65535 welded vertices ("%s: 16bit mesh overflow: ...") or when a buffer is refused,
    // the mesh then empty.
    virtual bool Init(CScene* scene);
    virtual int GetNumTriangles() { return m_triangle_count; }
    virtual int GetNumVertices() { return m_vertex_count; }
    // 6 x triangles + 12 x vertices + 32.
    virtual int GetMemorySize() { return 6 * m_triangle_count + 12 * m_vertex_count + 32; }
    // Binds the declaration, stream 0 and the indices and draws every triangle → true; false
    // (nothing drawn) without both buffers.
    virtual bool Draw(CRendDevice* device);
    // Both buffers released, both counts 0.
    virtual void Clear();
    // The buffers, or null.
    CVertexBuffer* GetVertexBuffer() const { return m_vertices.get(); }
    CIndexBuffer* GetIndexBuffer() const { return m_indices.get(); }

    // The block (the context is not used) → true; false with the mesh empty (nothing read past a
    // refused block).
    bool ReadObject(CIStream* stream, void* context) override;
    bool WriteObject(COStream* stream, void* context) override;

private:
    // Makes both buffers for the counts and copies the data in → true; false with the mesh empty.
    bool Fill(const float* positions, int32_t vertex_count, const uint16_t* indices, int32_t triangle_count);

    CEngineCore* m_core;
    std::unique_ptr<CVertexBuffer> m_vertices;
    std::unique_ptr<CIndexBuffer> m_indices;
    uint32_t m_declaration = 0;
    int32_t m_triangle_count = 0;
    int32_t m_vertex_count = 0;
};

// The objects the scene's store holds, in store order.
std::vector<CSceneObject*> CollectSceneObjects(CScene* scene);
