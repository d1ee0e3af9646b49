// CRegularEGrid: the terrain's geometry. A scene node ("terrain") holding a
// square height field of n x n signed 16-bit samples on a regular spacing,
// with what a continuous level-of-detail triangulation needs: an error byte
// per node centre, the active flags of the current quad-tree triangulation
// and a fixed seven-level tree of minimum and maximum heights. It answers
// line traces against its full-resolution triangles, samples heights and
// normals between its samples and exports its heights, error metric and quad
// tree as TGA images for debugging. Each frame its terrain manager asks it
// for one render atom: the quad tree is refined by the camera's distance and
// the error metric, and the refined tree is written as triangle fans into the
// manager's locked dynamic buffers (egrid_render.cpp).
//
// Samples are addressed by column (x) and row (z), stored row by row; sample
// (col, row) lies at (origin.x + col x spacing, its height, origin.z + row x
// spacing) in the node's local space (the origin's y is not used).
//
// Lifecycle: empty after construction (n = 0, no arrays; every query answers
// harmlessly). Init sizes it (n - 1 a power of two of at least 32) and makes its material
// layer set; then SetHeight for every sample (or ClearHeights), SetLODParams
// (which computes the error metric) and BuildNodeTree, in that order. After
// editing the heights of a rectangle, UpdateRegion brings the error metric and
// the node tree up to date there; after moving the grid, SetOrigin. The grid
// has no stored form: reading, writing, cloning and copying refuse (0). Main
// thread only.
#pragma once

#include "mesh/meshes/mesh_base.h"
#include "scene/object/geometry_node.h"

#include <cstdint>
#include <memory>
#include <vector>

// The quadrant of a node's child k (1-4): (-x, +z), (-x, -z), (+x, -z), (+x, +z).
inline constexpr int kEGridChildDx[5] = {0, -1, -1, 1, 1};
inline constexpr int kEGridChildDz[5] = {0, 1, -1, -1, 1};

class CRendDevice;
class CTerrainMatLayer;
struct t_ib_record;
struct t_vb_record;

class CRegularEGrid : public CGeometryNode {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "terrain";
    // The min/max tree: depths 0-6, 1 + 4 + ... + 4096 entries. Child k (1-4) of entry b at depth d
    // is entry b + k x 4^d; the quadrants are, for k = 1 to 4, (-x, +z), (-x, -z), (+x, -z), (+x, +z).
    static constexpr int kTreeDepths = 7;
    static constexpr int kTreeNodes = 5461;
    // n - 1 is a power of two and a multiple of this.
    static constexpr int kSizeStep = 32;
    // The largest n (image widths are 16-bit).
    static constexpr int kMaxSize = 32769;
    // The scale Init gives every material layer.
    static constexpr float kLayerScale = 32.0f;
    // The engine vertex format of the drawn vertices (position, normal, one 2-D coordinate) and
    // its size; the core's debug shader that draws them ("color_blue").
    static constexpr uint32_t kVertexFormat = 1034;
    static constexpr int kVertexStride = 32;
    static constexpr int kDebugShaderIndex = 15;
    // A fan is begun only while more than this many vertices and indices remain.
    static constexpr int32_t kFanReserve = 255;
    // 16-bit indices address this many vertices of a frame.
    static constexpr int32_t kMaxFrameVertices = 65536;
    // The level-of-detail parameters C and c after construction.
    static constexpr float kDefaultMinResolution = 8.0f;
    static constexpr float kDefaultDesiredResolution = 16.0f;

    // One entry of the min/max tree.
    struct t_height_range {
        int16_t min = 0;
        int16_t max = 0;
    };

    explicit CRegularEGrid(CScene* scene);
    // Tells the scene that the grid goes, then releases the material layer set and the arrays.
    ~CRegularEGrid() override;

    // ---- scene-object and geometry-node operations ----
    const char* GetFactoryName() const override { return kFactoryName; }
    // The node kind of a terrain grid.
    int GetHelperType() override { return 2; }
    // No stored form: each answers null or 0 with an Error.
    CSceneObject* Clone(CScene* scene, int flag = 0) override;
    int CopyFrom(CSceneObject* other) override;
    int Init(CIStream* stream) override;
    int WriteRecord(COStream* stream) override;
    // (origin.x, root minimum - 1, origin.z) .. (origin.x + extent, root maximum + 1, origin.z +
    // extent) → the bounds-changed flag, which the call clears.
    int GetLocalBounds(Vec3* min, Vec3* max) override;
    // TraceLine.
    int RayPick(t_trace_query& query) override { return TraceLine(query); }
    // Lets the gathering go on → 1.
    int CollideShape(t_collide_query& query) override;
    // The grid is drawn only through its terrain manager: count 0 → 1.
    int GetRenderAtoms(CRenderAtomRequest* request) override;

    // ---- size, placement, material layers ----
    // Sizes the grid: every height, error byte and active flag 0, the origin stored, a new material
    // layer set (every layer scaled kLayerScale) for the core's render device → 1. 0 with an Error
    // when n - 1 is not a power of two from 32 to 32768, the spacing is not positive or there is no
    // render device; the grid then stays as it was. Computes neither error metric nor node tree.
    int Init(int32_t n, float spacing, const Vec3& origin, int32_t reserved);
    // The grid's material layer set (owned by the grid), null before Init.
    CTerrainMatLayer* GetMatLayers() const { return m_mat_layers.get(); }
    // Stores the origin and invalidates the bounds.
    void SetOrigin(const Vec3& origin);
    void GetOrigin(Vec3* origin) const { *origin = m_origin; }
    // (n - 1) x spacing, along x and z alike.
    float GetExtent() const { return float(m_size > 0 ? m_size - 1 : 0) * m_spacing; }
    // n, columns and rows alike.
    int32_t GetSize() const { return m_size; }
    float GetSpacing() const { return m_spacing; }
    // The next bounds query answers 1.
    void InvalidateBounds() { m_bounds_changed = 1; }
    // The bytes the grid holds: its arrays, the min/max tree and the object itself.
    int64_t GetMemSize() const;
    // Five Log lines: the tree, the quad tree, the error metric, the elevation and the vertex
    // normals (none kept), in kB rounded down.
    void LogMemoryUsage();
    // 512 for a size below 512, else 1024.
    static int ChooseMapSize(int size) { return size < 512 ? 512 : 1024; }

    // ---- heights and level-of-detail data ----
    // Column and row within 0..n-1 (not checked).
    float GetHeight(int32_t col, int32_t row) const { return float(m_heights[Index(col, row)]); }
    // Rounds to the nearest integer (ties to even), clamped to the 16-bit range (NaN stores 0).
    void SetHeight(int32_t col, int32_t row, float height);
    void ClearHeights();
    // Stores C and c, then computes the error metric (its propagation factor depends on C).
    void SetLODParams(float min_resolution, float desired_resolution);
    float GetMinResolution() const { return m_min_resolution; }
    float GetDesiredResolution() const { return m_desired_resolution; }
    // The error byte of every node centre, finest level first, propagated from children and from the
    // children of the nodes beside it; values above 255 saturate.
    void ComputeErrorMetric();
    // The min/max tree from the heights.
    void BuildNodeTree();
    // After the heights of the rectangle (first sample, size in samples) changed: the error bytes of
    // the node centres around it and the tree nodes whose squares reach it; nothing for an empty
    // rectangle or grid.
    void UpdateRegion(int32_t col0, int32_t row0, int32_t width, int32_t height);
    // The error byte at the sample (within 0..n-1).
    uint8_t GetErrorMetric(int32_t col, int32_t row) const { return m_error_metric[Index(col, row)]; }
    // The min/max tree's entry (0..kTreeNodes-1); zeros before Init.
    t_height_range GetNodeRange(int index) const;
    // The triangulation's flag of a node centre (within 0..n-1): 1 while the node is subdivided.
    int GetActive(int32_t col, int32_t row) const { return m_active[Index(col, row)]; }
    void SetActive(int32_t col, int32_t row, int active) { m_active[Index(col, row)] = active ? 1 : 0; }

    // ---- drawing ----
    // What the latest GetRenderAtoms call did, and the frames whose budget ran out.
    struct t_render_stats {
        int32_t nodes_tested = 0;   // by the subdivision
        int32_t nodes_visited = 0;  // by the triangle walk
        int32_t nodes_culled = 0;
        int32_t vertices = 0;
        int32_t triangles = 0;
        int32_t budget_exhausted = 0;  // 1 when the latest frame ran out of vertices or indices
        int32_t frames_skipped = 0;    // frames not drawn for want of room, over the grid's life
    };
    // One frame of terrain: refines the quad tree for the request's camera (moved into the
    // grid's space), writes the visible fans into the locked memory (vertices of kVertexFormat
    // from the start of the vertex buffer, 16-bit indices from the start of the index buffer;
    // at most kMaxFrameVertices vertices) and appends one atom of every fan with the buffers'
    // records → 1, also when nothing is appended: a grid outside the frustum, no room in the atom
    // list, or a budget that ran out (the whole terrain is then skipped for the frame, counted in
    // frames_skipped, with one Warning per run). An empty grid, or a request without a camera,
    // appends nothing.
    int GetRenderAtoms(CRenderAtomRequest* request, t_vb_record* vb, void* vertices, int32_t vertex_capacity,
                       t_ib_record* ib, uint16_t* indices, int32_t index_capacity);
    const t_render_stats& GetRenderStats() const { return m_render_stats; }
    // "Terrain" at (x, y) in white through the device's 2-D layer → 1 (nothing without a layer).
    int DrawLabel(float x, float y, CRendDevice* device);

    // ---- sampling ----
    // The position of the sample, column and row first clamped to 0..n-1 → its height.
    int GetVertex(int32_t col, int32_t row, Vec3* position) const;
    // The height of the full-resolution triangles at (x, z), measured from the centre of the
    // grid's extent (the origin is not used) → 0 outside the grid (indistinguishable from a
    // height of 0: new callers take GetHeightAtChecked).
    float GetHeightAt(float x, float z) const;
    // The same → 1 with the height in *height; 0 outside the grid (*height untouched).
    int GetHeightAtChecked(float x, float z, float* height) const;
    // The point and the interpolated unit normal (vertical scale s on the heights of the normals) at
    // fractional column and row, clamped to the grid → 1.
    int GetPointAndNormalAt(float col, float row, Vec3* point, Vec3* normal, float vertical_scale) const;
    // The unit normal of the sample (clamped to the grid) from its neighbours within the grid, the
    // heights scaled by s → 1. A scale of 0 gives (0, 1, 0).
    int ComputeVertexNormal(int32_t col, int32_t row, Vec3* normal, float vertical_scale) const;

    // ---- ray casts ----
    // The query's segment (in the grid's local space) against the triangles → 1 on a hit, with the
    // hit point, the hit triangle's normal (flags 0x2 or 0x100) and a null mesh in the first hit
    // record when there is one; 0 on a miss (nothing written). Flag 0x1: two-sided triangles.
    int TraceLine(t_trace_query& query);
    // The same with a record of its own, discarded → 1 on a hit.
    int IntersectSegment(const Vec3& start, const Vec3& end, uint32_t flags);

    // ---- debugging images: uncompressed 32-bit TGA files of n x n pixels, rows from row 0 ----
    // Written to "<path>.tmp" and renamed into place → 1; 0 with an Error when the file cannot be
    // written (or the grid is empty).
    // Grey (h - minimum) x 255 / maximum of the heights, truncated and clamped; 0 when the maximum is 0.
    int ExportElevationTGA(const char* path);
    // The same grey scale over the error bytes.
    int ExportErrorMetricTGA(const char* path);
    // White where the active flag is 0, black where it is set.
    int ExportQuadTreeTGA(const char* path);

private:
    size_t Index(int32_t col, int32_t row) const { return size_t(col) + size_t(row) * size_t(m_size); }
    // Error metric: the node's own error ⌈largest midpoint deviation / 2e⌉, then the node's value for
    // half-size e with the propagation from its children and its neighbours' children.
    double OwnError(int32_t col, int32_t row, int32_t e) const;
    uint8_t NodeError(int32_t col, int32_t row, int32_t e) const;
    // The min/max tree below the entry (depth, half-size h around (col, row)); with a region only the
    // nodes whose squares reach it.
    struct t_region {
        int32_t col0, row0, col1, row1;
    };
    void BuildNode(int32_t col, int32_t row, int32_t h, int depth, int index, const t_region* region);
    // The lowest and highest sample of the square of half-size h around (col, row).
    t_height_range SquareRange(int32_t col, int32_t row, int32_t h) const;
    // The recursive search of TraceLine over the node (centre, half-size, depth, tree entry).
    int RayCast(int32_t col, int32_t row, int32_t h, int depth, int index, const Vec3& start, const Vec3& end,
                uint32_t flags, CMesh::t_trace_hit* hit) const;
    // The eight triangles around the odd sample (col, row).
    int CastFan(int32_t col, int32_t row, const Vec3& start, const Vec3& end, uint32_t flags,
                CMesh::t_trace_hit* hit) const;
    // The grid's image with one BGRA word (blue in the low byte) per sample → 1 or 0 with an Error.
    template <typename TPixel>
    int ExportImage(const char* operation, const char* path, TPixel pixel);
    // The height sampled as GetHeightAt does → false outside the grid.
    bool SampleHeight(float x, float z, float* height) const;
    // One frame's triangle build (egrid_render.cpp): the camera, the budgets, the open fan.
    struct t_build;
    // Refines the node (centre, half-size) while the camera is nearer than its width times C,
    // raised by the error metric.
    void Subdivide(t_build& build, int32_t col, int32_t row, int32_t h);
    // Clears the active flag of the node and of every node below it that is set, so that a walk
    // never follows the refinement of an earlier frame.
    void ClearActiveBelow(int32_t col, int32_t row, int32_t h);
    // Writes the fans of the node (centre, half-size, tree entry or -1 below the tree, depth, node
    // box in local x and z) and of its refined children → false when the budget ran out.
    bool BuildTriangles(t_build& build, int32_t col, int32_t row, int32_t h, int index, int depth, uint32_t mask,
                        const float box[4]);
    // One fan of the table's row around the centre → false when the budget ran out.
    bool WriteFan(t_build& build, int32_t col, int32_t row, int32_t h, int fan_mask);
    // The index of the sample's vertex, reused from the vertex cache or written anew.
    uint16_t FanVertex(t_build& build, int32_t col, int32_t row);

    int32_t m_size = 0;
    float m_spacing = 0.0f;
    Vec3 m_origin{0.0f, 0.0f, 0.0f};
    std::vector<int16_t> m_heights;
    std::vector<uint8_t> m_error_metric;
    std::vector<uint8_t> m_active;
    std::vector<t_height_range> m_nodes;
    float m_min_resolution = kDefaultMinResolution;
    float m_desired_resolution = kDefaultDesiredResolution;
    int m_bounds_changed = 0;
    t_render_stats m_render_stats;
    std::unique_ptr<CTerrainMatLayer> m_mat_layers;
};
