// Occluder meshes for the hierarchical occlusion map. COcclusionMesh is the
// registered base of occluders; COcclusionMeshHW keeps its triangles in
// device buffers and is the only kind CVisibilityHOM_DX::RenderOccluder
// draws. The buffers and the declaration belong to whoever fills the mesh.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/object/base_object.h"

#include <cstdint>

class CRendDevice;
class CShader;
struct t_ib_record;
struct t_vb_record;

// What a drawing caller last set on the device, so that an occluder skips a call that would set
// the same again; occluders update it.
struct t_occluder_state_cache {
    uint32_t declaration = 0;
    t_vb_record* stream = nullptr;
    t_ib_record* indices = nullptr;
};

class COcclusionMesh : public CBaseObject {
    CV_DECLARE_RTTI()
};

class COcclusionMeshHW : public COcclusionMesh {
    CV_DECLARE_RTTI()

public:
    // Without both buffers nothing is drawn → 1 and counts 0. Else binds declaration, stream 0
    // and indices through the cache, sets the effect's world matrix, commits and draws the
    // indexed triangle list → 1, its triangles (index count / 3) and vertices in the counts.
    int Render(CRendDevice* device, t_occluder_state_cache* cache, const Matrix44& world, CShader* effect,
               int* triangles, int* vertices);

    t_vb_record* m_vertex_buffer = nullptr;
    t_ib_record* m_index_buffer = nullptr;
    int32_t m_index_count = 0;
    int32_t m_first_vertex = 0;
    int32_t m_vertex_count = 0;
    int32_t m_start_index = 0;
    uint32_t m_declaration = 0;
};
