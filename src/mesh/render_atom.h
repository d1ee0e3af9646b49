// The records through which rendering reaches geometry. The renderer hands
// a node a CRenderAtomRequest pointing into its atom store; the node appends
// CRenderAtom records there (one draw call each); the renderer sorts and
// draws them. Light-mapped geometry and light interactions hand the renderer
// CRElement records instead. Producers (models, terrain, decals, the world
// geometry, light maps) fill them; this header only fixes their layout.
// Pointer-wide: the 32-bit design kept every object reference in one word.
#pragma once

#include "foundation/math/matrix44.h"
#include "render/render_types.h"

#include <cstdint>

class CBaseObject;
class CCamera;
class CGeometryNode;
class CMesh;
class CShader;
class CSubMatTable;
class IDirect3DBaseTexture9;
struct t_ib_record;
struct t_vb_record;

// One draw call's worth of geometry with its shader and world transform.
struct CRenderAtom {
    CGeometryNode* node = nullptr;  // the owner; every producer sets it
    CMesh* mesh = nullptr;          // the mesh (part) the atom comes from, or null
    CShader* shader = nullptr;      // resolved from shader_ref
    ShaderHandle shader_ref = 0;    // the sort's tie-break
    t_vb_record* vb = nullptr;
    t_ib_record* ib = nullptr;
    uint32_t vertex_format = 0;  // engine vertex format of vb
    int32_t start_index = 0;
    int32_t prim_count = 0;   // triangles of a triangle list
    int32_t min_index = 0;    // lowest vertex used
    int32_t num_vertices = 0; // highest - lowest + 1
    uint32_t sort_key = 0;    // written by the renderer: bits 10-17 technique, 20-27 flag byte
    uint16_t part = 0;        // sub-mesh within mesh; 0 without sub-meshes
    uint16_t reserved = 0;
    float world[12] = {};     // rows 0-2 of the row-major world matrix (translation in 3, 7, 11)
    int32_t serial = 0;       // equal serials of consecutive atoms share world
};

// Request flags.
enum ERenderAtomRequestFlags : uint32_t {
    RATOM_USE_MESHES_SUBDIV = 0x1,
    RATOM_PART_FILTER = 0x2,         // only the sub-mesh part_filter
    RATOM_ANIMATIONS_ADVANCE = 0x4,
    RATOM_COLORIZE_AI_OBJS = 0x8,
    RATOM_SHOW_AI_MATERIALS = 0x10,
    RATOM_ANIMATIONS_FROZEN = 0x20,
    RATOM_DETAIL_CULL = 0x40,        // drop parts smaller than dcull_threshold
    RATOM_COLLAPSE_MATERIALS = 0x100,
    RATOM_SHOW_BATCHES = 0x800,
    RATOM_SHOW_REJECTED_SUN_CASTERS = 0x1000,
    RATOM_REFLECTIVE_ONLY = 0x40000,
};

// What the renderer hands each node of one gathering pass. A new request has every field 0
// except the three matrices (identity).
struct CRenderAtomRequest {
    CRenderAtomRequest()
    {
        view_proj.SetIdentity();
        view.SetIdentity();
        proj.SetIdentity();
    }

    int32_t frame = 0;
    uint32_t flags = 0;
    float time = 0.0f;
    CCamera* camera = nullptr;
    Matrix44 view_proj;  // proj x view
    Matrix44 view;
    Matrix44 proj;
    const float* planes = nullptr;  // four floats a plane
    int32_t num_planes = 0;
    const Matrix44* pre_tm = nullptr;   // object space, before a model's world matrix
    const Matrix44* post_tm = nullptr;  // world space, after it
    ShaderHandle override_shader_ref = 0;
    CShader* override_shader = nullptr;
    CSubMatTable* sub_mat_table = nullptr;
    void* dgeom_pool = nullptr;
    void* temp_matctx_pool = nullptr;
    void* temp_shader_pool = nullptr;
    int32_t reserved0 = 0;
    float view_dist = 0.0f;
    CRenderAtom* out = nullptr;  // where the next atom goes
    float dcull_threshold = 0.0f;
    int32_t capacity = 0;  // atoms that may still be written at out
    int32_t count = 0;     // atoms the current node wrote
    int32_t lod_used = 0;  // 0 base model, k + 1 level k
    int32_t part_filter = 0;
    int32_t reserved1 = 0;
    int32_t serial = 0;    // transform serial counter (the renderer starts it at 1)
    int32_t physics_view = 0;
    uint32_t highlight_mask = 0;
    // Detail culling: the viewer's axis (world space) and the w offset added to row 3 of
    // view_proj when a point is projected.
    float view_axis[3] = {};
    float view_w = 0.0f;
};

// One render element of light-mapped geometry for the light-buffer and material passes.
struct CRElement {
    t_vb_record* vb = nullptr;
    t_ib_record* ib = nullptr;
    IDirect3DBaseTexture9* lmap_textures[2] = {};  // submaps "diff" and "indirect", or null
    CBaseObject* node = nullptr;                    // the scene object
    CMesh* mesh = nullptr;
    void* material = nullptr;                       // never null (the core's default replaces none)
    uint32_t shader_key = 0;                        // 0 without shader
    int32_t first_index = 0;
    int32_t triangle_count = 0;
    int32_t min_vertex = 0;
    int32_t max_vertex = 0;
    uint8_t tag = 0;
    uint8_t page = 0;
    uint8_t translucent = 0;
    uint8_t translucent_copy = 0;
    float world[12] = {};  // rows 0-2 of the world matrix
    int32_t ordinal = 0;
    uint32_t vertex_decl = 0;     // the device declaration id, 0 for the light-map vertex format
    int32_t technique = -1;       // chosen by the renderer
};
