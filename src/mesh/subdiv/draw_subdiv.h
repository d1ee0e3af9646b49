// The subdivided draw mesh: one 16-bit index buffer cut into a binary tree
// of boxes whose leaves own one index range ("element") per material run.
// The static world and the sun's shadow casters are drawn from it: every
// frame a visibility walk hands the renderer the index ranges of the leaves
// that survive the frustum planes and the occlusion tests (the occlusion map
// with a per-node result cache, or the hardware filter), at most 1024
// leaves a walk, without allocating. The leaves also know their neighbours
// across shared edges (the leaf links).
//
// The indices live in an index holder (CMeshDrawSubdivIndices): a device
// index buffer (CMeshDrawSubdivAdaptor), or system memory
// (CMeshDrawSubdivMemIndices). The mesh owns its holder from the moment
// Build or Load stores it until Clear.
//
// Lifecycle: made empty (MakeMeshDrawSubdiv); Build (into an empty mesh) or
// Load fills it, Clear (also at the start of Load and in the destructor)
// empties it; the queries run any number of times between. An empty mesh
// answers every query at once. Main thread only.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"

#include <cstdint>
#include <memory>
#include <vector>

class CacheTable4096Owner;
class CIStream;
class CMesh;
class COcclQueryVisFilter;
class COStream;
class CRendDevice;
class CVisibilityHOM_DX;
struct CRenderAtomRequest;
struct t_ib_record;
struct t_vb_record;

// A 16-bit index store. Lock before GetIndex and SetIndex, Unlock after.
class CMeshDrawSubdivIndices : public CBaseObject {
public:
    // Gives access to the indices → 1, or 0 (nothing to lock).
    virtual int Lock() = 0;
    virtual void Unlock() = 0;
    // Replaces the contents with the indices, each stored in 16 bits → 1, or 0 with a log line.
    virtual int CreateFromList(const std::vector<int32_t>& indices) = 0;
    // The same from 16-bit indices; a holder that cannot answers 0 with a log line.
    virtual int CreateFromShorts(const uint16_t* indices, int count) = 0;
    // Appends every index, widened → 1, or 0 without indices.
    virtual int ReadToList(std::vector<int32_t>* indices) = 0;
    // Index i while locked (i inside the count).
    virtual int GetIndex(int i) = 0;
    // Sets index i while locked → 1.
    virtual int SetIndex(int i, int value) = 0;
    virtual int GetIndexCount() = 0;
    // Frees the indices; the count becomes 0.
    virtual void ReleaseIndices() = 0;
    // Bytes held.
    virtual int GetMemorySize() = 0;
    // The device index buffer, or null.
    virtual t_ib_record* GetDeviceBuffer() = 0;
};

// The triangles Build reads, with their materials; Begin before reading, End after.
class CMeshDrawSubdivSource : public CBaseObject {
public:
    // Makes the triangles readable → 1, or 0.
    virtual int Begin() = 0;
    virtual void End() = 0;
    virtual int GetTriangleCount() = 0;
    // The triangle's vertex indices in the caller's vertex buffer.
    virtual void GetTriangleIndices(int triangle, int* i0, int* i1, int* i2) = 0;
    // The three corner positions.
    virtual void GetTrianglePositions(int triangle, Vec3* p0, Vec3* p1, Vec3* p2) = 0;
    virtual int GetTriangleMaterial(int triangle) = 0;
    // Called once after Begin, before any triangle is read.
    virtual void Prepare() {}
};

// The vertex positions that CheckTriangles and DebugDrawTriangles read; locked around a walk.
class CMeshDrawSubdivVertices {
public:
    virtual ~CMeshDrawSubdivVertices() = default;
    virtual int Lock() { return 1; }
    virtual void Unlock() {}
    // The position of vertex i (i below 65536).
    virtual Vec3 GetPosition(int i) = 0;
};

// What Visit calls for every node it reaches.
class CMeshDrawSubdivVisitor {
public:
    virtual ~CMeshDrawSubdivVisitor() = default;
    // → 0 to skip the node's children.
    virtual int VisitNode(int node, int is_leaf, const Vec3& min, const Vec3& max, uintptr_t user) = 0;
};

// The interface of subdivided draw meshes.
class CMeshDrawSubdiv : public CBaseObject {};

class CMeshDrawSubdivImpl : public CMeshDrawSubdiv {
public:
    // 44 bytes in files and in memory.
    struct t_node {
        Vec3 min, max;
        int16_t child[2] = {-1, -1};   // node indices, -1 for none; a leaf has both -1
        int16_t first_element = -1;
        int16_t element_count = 0;
        uint8_t flags = 0;             // bit 0: emitted in the current GetVisibleElementsOccl call
        uint32_t link_count = 0;       // entries in the leaf-links array
        uint32_t first_link = 0;
        bool IsLeaf() const { return child[0] < 0 && child[1] < 0; }
    };
    struct t_element {
        int32_t material = -1;      // the source mesh's material index
        int32_t first_index = -1;   // position in the index buffer
        int32_t triangle_count = 0;
        int32_t min_vertex = -1;    // lowest vertex index used
        int32_t max_vertex = -1;    // highest
    };
    // 20 bytes: what the visibility operations append for the caller.
    struct t_visible_element {
        int32_t material = 0;
        int32_t first_index = 0;
        int32_t triangle_count = 0;
        uint16_t min_vertex = 0;
        uint16_t max_vertex = 0;
        uint8_t zero = 0;
        int16_t node = 0;
    };
    // Filled by the caller; the visibility operations write the fields marked out.
    struct t_vis_request {
        Matrix44 transform;                     // rows 0-2 go into RenderVisible's atoms
        float planes[6][4] = {};                // inside where a x + b y + c z + d >= 0
        Vec3 visible_min, visible_max;          // out: union of the emitted leaf boxes (+1e9 / -1e9)
        Vec3 viewer;
        CVisibilityHOM_DX* hom = nullptr;       // the occlusion map, or null
        CacheTable4096Owner* cache = nullptr;   // occlusion results by node; null: no caching
        COcclQueryVisFilter* filter = nullptr;  // the hardware filter, or null: every node visible
        int32_t cache_accepted = 0;             // out: nodes accepted from the cache
        int32_t occlusion_tests = 0;            // out: occlusion-map tests issued
        float time = 0.0f;                      // seconds: cache ages and filter stamps
        // RenderVisible only: the atoms' mesh, vertex buffer, vertex format and serial, and the
        // request whose atom list receives them (out, capacity and count advance).
        CMesh* mesh = nullptr;
        t_vb_record* vb = nullptr;
        uint32_t vertex_format = 0;
        int32_t serial = 0;
        CRenderAtomRequest* atoms = nullptr;
    };
    struct t_build_settings {
        int32_t min_triangles = 0;   // a subtree with fewer triangles becomes a leaf
        Vec3 min_size;               // a subtree whose box fits in it becomes a leaf
    };
    // One triangle of RewriteIndices: a word the operation ignores, then three vertex indices.
    struct t_triangle_record {
        int32_t unused = 0;
        int32_t index[3] = {};
    };
    struct t_index_triple {
        int32_t index[3] = {};
    };

    static constexpr int kMaxVisibleLeaves = 1024;
    static constexpr int kMaxCount = 32767;       // nodes and elements: 16-bit links
    static constexpr int kMaxVertexIndex = 65535;
    static constexpr int kMaxDepth = 256;         // deeper trees are refused
    static constexpr int kRecordVersion = 4;

    CMeshDrawSubdivImpl() = default;
    ~CMeshDrawSubdivImpl() override;
    CMeshDrawSubdivImpl(const CMeshDrawSubdivImpl&) = delete;
    CMeshDrawSubdivImpl& operator=(const CMeshDrawSubdivImpl&) = delete;

    // ---- the record (draw_subdiv_io.cpp) ----
    // Reads the record, the holder receiving the indices (kept only when the record has some;
    // otherwise destroyed) → 1; 0 with a log line and the mesh cleared for a token of the wrong
    // kind or counts and links that do not fit the arrays, 16 bits or the index count.
    int Load(CIStream* stream, int ignored, std::unique_ptr<CMeshDrawSubdivIndices> holder);
    // Writes the record (version 4) → 1, or 0 when the stream refused a token.
    bool WriteObject(COStream* stream, void* context) override;

    // ---- sizes ----
    // Nodes reachable from the root; 0 when empty.
    int GetNodeCount() const;
    int GetLeafCount() const;
    int GetTriangleCount() const { return m_index_count / 3; }
    // (elements + 3) x 20 + nodes x 44 + the holder's bytes.
    int GetMemorySize();

    // ---- the build (draw_subdiv_build.cpp) ----
    // Builds the tree over the source's triangles into an empty mesh, owning the holder on
    // success → 1; 0 with a log line when the source cannot begin, the tree cannot be built, or
    // the counts exceed 16 bits (32767 nodes or elements, vertex indices above 65535).
    int Build(CMeshDrawSubdivSource* source, std::unique_ptr<CMeshDrawSubdivIndices> holder,
              const t_build_settings& settings);

    // ---- visibility (draw_subdiv_walks.cpp) ----
    // Appends atoms for the leaves inside the planes (consecutive index ranges merged) → 1.
    int RenderVisible(t_vis_request& request);
    // Appends the elements of the leaves inside the planes (and not hidden on the request's
    // occlusion map, when it has one) → 1.
    int GetVisibleElements(t_vis_request& request, std::vector<t_visible_element>* out);
    // The hardware-filtered walk; no leaf emitted twice; timed → 1.
    int GetVisibleElementsOccl(t_vis_request& request, std::vector<t_visible_element>* out);
    // The hardware-filtered walk, untimed → 1.
    int GetVisibleElementsFiltered(t_vis_request& request, std::vector<t_visible_element>* out);
    // Appends the elements of the given nodes (indices inside the node array) → 1.
    int AddElements(const int* nodes, int count, std::vector<t_visible_element>* out);
    // Depth-first from the root → 1.
    int Visit(CMeshDrawSubdivVisitor* visitor, uintptr_t user);

    // ---- indices and checks ----
    CMeshDrawSubdivIndices* GetIndices() { return m_indices.get(); }
    // Every vertex of every leaf's triangles inside the leaf box grown by 0.0001.
    bool CheckTriangles(CMeshDrawSubdivVertices* vertices);
    // Every child box inside its parent grown by 0.0001.
    bool CheckBoxes() const;
    // Appends the triangles of the leaves depth-first; nothing without nodes or holder.
    void GetTriangles(std::vector<t_index_triple>* out);
    // Writes record t's indices as triangle t of the leaves depth-first, ranges renumbered → 1;
    // 0 when empty, without holder or with fewer records than triangles.
    int RewriteIndices(const std::vector<t_triangle_record>& records);

    // ---- debugging (draw_subdiv_debug.cpp) ----
    int DebugDrawBoxes(CRendDevice* device, int leaves_only);
    int DebugDrawLeaves(CRendDevice* device);
    int DebugDrawTriangles(CRendDevice* device, CMeshDrawSubdivVertices* vertices);
    // Logs every node and its elements through the object.
    void Dump(CBaseObject* log) const;

    // Frees the arrays and the holder → 1.
    int Clear();

    // The arrays, read-only.
    const std::vector<t_node>& GetNodes() const { return m_nodes; }
    const std::vector<t_element>& GetElements() const { return m_elements; }
    const std::vector<uint32_t>& GetLeafLinks() const { return m_links; }
    int GetIndexCount() const { return m_index_count; }

private:
    // Fixed-size list of the leaves a walk collected.
    struct t_leaf_list {
        int count = 0;
        int nodes[kMaxVisibleLeaves];
    };

    void AddNodeElements(int node, std::vector<t_visible_element>* out) const;
    void CollectLeaf(int node, t_vis_request& request, t_leaf_list& leaves) const;
    void PlainWalk(int node, uint32_t mask, t_vis_request& request, t_leaf_list& leaves);
    void FilteredWalk(int node, uint32_t mask, t_vis_request& request, t_leaf_list& leaves);
    bool CachedOcclusionTest(t_vis_request& request, int node, uint32_t mask);
    void FilteredRun(t_vis_request& request, t_leaf_list& leaves);
    // The leaves below the node, depth-first (child 0 first).
    void CollectLeavesDepthFirst(int node, std::vector<int>* leaves) const;
    // Nodes and elements reachable from the root, each once, children after parents, depth at
    // most kMaxDepth, element, link and index ranges inside their arrays → 1, or 0 with a log line.
    int ValidateTree();

    std::vector<t_element> m_elements;
    std::vector<t_node> m_nodes;
    std::vector<uint32_t> m_links;
    std::unique_ptr<CMeshDrawSubdivIndices> m_indices;
    int m_index_count = 0;
};

// An empty mesh.
std::unique_ptr<CMeshDrawSubdivImpl> MakeMeshDrawSubdiv();
