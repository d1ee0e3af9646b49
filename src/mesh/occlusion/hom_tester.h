// CHOMTester: decides whether an axis-aligned box can be seen past the
// occluders of a hierarchical occlusion map. It projects the box's silhouette
// onto the occluder target, starts at the coarsest pyramid level whose cell
// holds the silhouette's whole texel span, and walks down cell by cell: a cell
// the silhouette does not touch is skipped, a cell whose farthest occluder
// lies nearer than the box hides it there, and a cell of the finest level
// that survives makes the box visible. Single precision throughout; the
// pyramid belongs to the caller (CVisibilityHOM_DX), the tester only reads it.
//
// Depths are 24-bit encodings of a distance scaled by 0.00001 (EncodeHOMDepth):
// larger means farther, 0xFFFFFFFF is an empty texel. A box is hidden only by
// a depth comparison or when its silhouette spans fewer than two texel
// positions in a direction; anything the tester cannot judge (no pyramid, a
// corner, viewer or matrix that is not finite, an inverted box) is visible.
#pragma once

#include "foundation/math/matrix44.h"
#include "mesh/clip/poly_clipper.h"

#include <cstdint>

// A box query: the box (the fourth floats are ignored), the clip planes of CPolyClipper the box
// still crosses (0 for none), and the frame that places the box in the world with its inverse
// (null for a world box; the inverse is read only with a frame).
struct t_hom_aabb_query {
    alignas(16) float min[4] = {};
    alignas(16) float max[4] = {};
    uint32_t clip_mask = 0;
    const Matrix44* frame = nullptr;
    const Matrix44* inverse_frame = nullptr;
};

// The 24-bit encoding of d (taken as it is; callers clamp to [0, 0.999999]): three base-256 digits
// of the fraction, the first in bits 16-23.
uint32_t EncodeHOMDepth(float d);

class CHOMTester {
public:
    static constexpr int kMaxLevels = 16;
    static constexpr int kMaxEdges = 12;

    // The pyramid: count levels, level i a square of 2^(i+1) cells of (minimum, maximum) words,
    // over a square target of width = height = 2^(count + 1) texels → 1; 0 for any other shape
    // (nothing changed then).
    int SetLevels(int width, int height, uint32_t* const* levels, int count);
    // Forgets the pyramid and the target size.
    void Reset();
    // The frame's view-projection (world to clip space) and near distance; far is not used.
    void SetViewProj(const Matrix44& view_projection, float z_near, float z_far);
    // 1 visible, 0 hidden, for the box seen from the viewer (world position).
    int IsAABBVisible(const t_hom_aabb_query& query, const Vec3& viewer);
    // Oriented boxes are not tested: always visible.
    int IsOBBVisible() { return 1; }

    // Pyramid levels + 1 (the target counts as the level above the finest); 0 when reset.
    int GetLevelCount() const { return m_level_count; }

private:
    struct t_edge {
        float a, b, c;
    };
    // The state of one cell descent (the silhouette's edges are the tester's).
    struct t_cell_test {
        uint16_t centre_x, centre_y;
        uint16_t half;
        uint16_t active;
        int8_t level;   // -1: the whole target
        int8_t finest;
        uint32_t depth;
        uint16_t cell_x, cell_y;
    };
    // A projected silhouette vertex: x and y in target texels, z / w and w.
    struct t_point {
        float x, y, z, w;
    };

    int TestBox(const float* min, const float* max, const Vec3& viewer);
    int TestBoxClipped(const float* min, const float* max, const Vec3& viewer, uint32_t mask);
    // Divides, clamps and scales the homogeneous point into out → false when it is not finite.
    bool Project(const CPolyClipper::t_vertex& p, t_point* out);
    // The span, start cell and edges of the projected silhouette, then the descent → the answer.
    int TestSilhouette(const t_point* points, int count, float depth);
    // Edge i runs from point i - 1 to point i; a point (x, y) is inside when a x + b y + c >= 0 for
    // every edge.
    void SetupEdges(const t_point* points, int count);
    // 1 when some finest cell under this one is touched by the silhouette and not hidden.
    int TestCell(const t_cell_test& state);

    CPolyClipper m_clipper;
    int m_level_count = 0;
    t_edge m_edges[kMaxEdges] = {};
    int m_edge_count = 0;
    Matrix44 m_test;
    Matrix44 m_base;
    uint32_t* m_levels[kMaxLevels] = {};
    float m_near = 0.0f;
    float m_width = 0.0f, m_height = 0.0f;
};
