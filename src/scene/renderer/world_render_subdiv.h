// CWorldRenderSubdivImpl: the static, light-mapped world of a level (the
// geometry nodes flagged SCENE_OBJECT_WORLD_NODE) flattened into one
// numbered list of triangles, each tagged with a 32-bit element key, under a
// subdivided draw mesh whose walks answer every frame which of them are
// visible (world_visible_set.h gathers them into draw items).
//
// The element key of a triangle is (entry << 16) | 0x8000 when it casts sun
// shadows | its element (15 bits): the material of the part's mesh that holds
// it, or the element its light-map proxy assigns. Triangle i casts sun
// shadows when bit 31 - i mod 32 of caster word i / 32 is set.
//
// A tool builds it (Build) and the scene file keeps it in the payload of the
// "$wrld_render_subdiv" helper (its record below); a load reads it and binds
// the entries back to the live models and parts by name (Bind). Geometry is
// acquired only while a build runs. Main thread only.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"
#include "foundation/object/obj_ref.h"
#include "foundation/strings/shared_str.h"
#include "mesh/subdiv/draw_subdiv.h"
#include "mesh/subdiv/subdiv_indices.h"
#include "scene/scene_imports.h"

#include <cstdint>
#include <memory>
#include <vector>

class CCamera;
class CGeometryNode;
class CIStream;
class COcclQueryVisFilter;
class COStream;
class CRendDevice;
class CScene;
class CVisibilityHOM_DX;
class CWorldVisibleSetCtxImpl;

// The system-memory index holder of the world's draw mesh.
using CIndexList16 = CMeshDrawSubdivMemIndices;

// What Build asks of every triangle (scene/helper/sun_caster_tester.h).
class ISunCasterTest;

class CWorldRenderSubdivImpl : public CBaseObject {
public:
    static constexpr const char* kName = "World r-subdiv";
    static constexpr uint32_t kCasterBit = 0x8000;
    static constexpr uint32_t kElementMask = 0x7FFF;
    static constexpr int kMaxEntry = 0xFFFF;
    static constexpr int kMaxElement = 0x7FFF;
    static constexpr int kRecordVersion = 1;
    enum EEntryFlags : uint32_t { ENTRY_LIGHTMAPPED = 0x1 };  // drawn from its light-map proxy

    // One mesh part of a world-node model. The part is kept as its mesh with its two matrices
    // (the 32-bit design pointed at the animated object's node).
    struct t_entry {
        CObjRef model;            // the geometry node
        int32_t lmap_proxy = -1;  // in the model's light-map node set; -1 for none
        CMesh* mesh = nullptr;
        Matrix44 placement, local;
        CSharedStr model_name, node_name;
        uint32_t flags = 0;
        ILightMapNodeSet::t_geometry view;  // filled while a build holds the geometry
        bool view_filled = false;
    };
    // Maps global triangle numbers to entries: ascending by first triangle.
    struct t_tri_map {
        int32_t first_triangle = 0;
        int32_t entry = 0;
    };
    // The frame's query, filled by the scene renderer.
    struct t_vis_query {
        CCamera* camera = nullptr;               // its near and far are the clip distances
        CVisibilityHOM_DX* hom = nullptr;        // while the occlusion map is enabled
        COcclQueryVisFilter* filter = nullptr;   // the back end's hardware filter
        CWorldVisibleSetCtxImpl* set = nullptr;  // receives the result
        float time = 0.0f;
        int32_t use_obbs = 0;
        int32_t use_sun_casters = 0;
        int32_t use_margin = 0;
    };

    CWorldRenderSubdivImpl() = default;
    ~CWorldRenderSubdivImpl() override;
    CWorldRenderSubdivImpl(const CWorldRenderSubdivImpl&) = delete;
    CWorldRenderSubdivImpl& operator=(const CWorldRenderSubdivImpl&) = delete;

    // ---- the record (world_render_subdiv_io.cpp) ----
    // "{", version, the draw-mesh flag and record, the entries, "}" → 1; 0 (cleared) at a token of
    // the wrong kind or a draw-mesh record that fails.
    int Read(CIStream* stream);
    // The record → 1, or 0 when the stream refuses.
    int Write(COStream* stream);
    // Resolves every entry by its model and part names in the scene → 1 when all bind (an empty
    // list too) and every draw-mesh element names an entry and stays inside its vertices; 0 at
    // the first that does not ("cannot find model", "cannot bound ..." errors; an empty model name
    // fails silently).
    int Bind(CScene* scene);

    // ---- the build (world_render_subdiv.cpp) ----
    // Rebuilds everything from the scene's world-node models: entries, triangle map, caster bits
    // (the tester's answers; every triangle casts without one) and the draw mesh (leaves of at
    // least min_triangles or fitting min_size) → 1; 0 with an Error when an entry or element
    // index exceeds its key bits, a part's geometry is refused or broken, or the draw mesh cannot
    // be built (the subdivision is then cleared).
    int Build(CScene* scene, int min_triangles, const Vec3& min_size, ISunCasterTest* tester = nullptr);

    // ---- the frame's visible set (world_visible_set.cpp) ----
    // The draw mesh's visible runs with the occlusion map into the query's set, tagged, sorted and
    // built → 1.
    int CalcVisibleSet(t_vis_query& query);
    // The same with the hardware filter (which the query must carry) → 1.
    int CalcVisibleSetHWOccl(t_vis_query& query);

    // Deletes the draw mesh, the caster bits, the entries and the triangle map.
    void Clear();
    int GetTriangleCount() const { return m_triangle_count; }
    int GetVertexCount() const { return m_vertex_count; }
    int GetMemSize();
    // The draw mesh's boxes (leaves only) → 1.
    int DebugDraw(CRendDevice* device);

    // ---- what the world visible set reads ----
    const std::vector<t_entry>& GetEntries() const { return m_entries; }
    const std::vector<t_tri_map>& GetTriangleMap() const { return m_tri_map; }
    CMeshDrawSubdivImpl* GetDrawMesh() const { return m_draw_mesh.get(); }
    // Whether the triangle's caster bit is set (0 without bits or outside them).
    int IsSunCaster(int triangle) const;
    // The entry's model while it exists, else null (also for an index outside the entries).
    CGeometryNode* ResolveModel(int entry) const;
    // The model's light-map node set when the entry is light-mapped and its proxy resolves, else null.
    ILightMapNodeSet* ResolveLightMap(int entry) const;
    // The material of the entry's element (the proxy's element table or the part mesh's
    // materials), or null.
    const CMesh::t_material* GetElementMaterial(int entry, int element) const;
    // Model world transform x placement x local of the entry (identity without model).
    Matrix44 GetEntryWorldMatrix(int entry) const;

    // The element of a part mesh's triangle: the material whose range holds it, else its triangle
    // material, else 0.
    static int MeshTriangleElement(CMesh* mesh, int triangle);

private:
    class t_element_source;

    // Appends the entries of the model's parts → 0 when the part list must be refused.
    int AddModelEntries(CGeometryNode* model);
    // The triangle map and both counts from the entries.
    void BuildTriangleMap();
    // The caster bits from the tester (all set without one) → 1, 0 when the geometry is refused.
    int BuildCasterBits(CScene* scene, t_element_source& source, ISunCasterTest* tester);
    // Replaces the caster bits by zeroed bits for the current triangle count.
    void ResetCasterBits();
    // Every draw-mesh element's key names an entry whose geometry holds the element's vertices
    // → 1; 0 with an Error (a record that does not fit its models).
    int CheckElements();

    std::vector<t_entry> m_entries;
    std::vector<t_tri_map> m_tri_map;
    int32_t m_triangle_count = 0;
    int32_t m_vertex_count = 0;
    std::unique_ptr<CMeshDrawSubdivImpl> m_draw_mesh;
    // The caster record: the triangle count it was made for, then count / 32 + 1 words.
    int32_t m_caster_triangles = 0;
    std::unique_ptr<std::vector<uint32_t>> m_caster_bits;
};

// The mesh part of the geometry node of that part name (compared without regard to case), with
// its matrices → 1; 0 when the node has none of that name.
int FindMeshPart(CGeometryNode* node, const char* part_name, CMesh** mesh, Matrix44* placement, Matrix44* local);
