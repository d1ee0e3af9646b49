// CLightGeomCD: finds the triangles of an animated model that a spot light
// reaches. The model's collision data gives the triangles inside the light's
// spot box (grown by 1); a triangle stays when it faces the light, overlaps
// the light's area-of-effect box grown by 0.5 and meets the cone. The
// survivors are either clipped to the spot frustum and welded into a compact
// world-space mesh (CollectTriangles, for the light-geometry interactions) or
// listed per mesh and material as index ranges over the meshes' own buffers
// (CollectDrawRecords). One collector serves one interaction manager; its
// counters describe the last collection. A light that is not a spot gives no
// triangles and an error line.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/object/base_object.h"
#include "mesh/mesh_imports.h"
#include "mesh/meshes/mesh_base.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class CLightGeomCD : public CBaseObject {
public:
    // A vertex of a clipped polygon and of the output: world position and normal.
    struct t_clip_vertex {
        Vec3 position;
        Vec3 normal;
    };
    // One run of lit triangles of one mesh and material (CollectDrawRecords).
    struct t_draw_record {
        CMesh* mesh = nullptr;
        const CMesh::t_material* material = nullptr;  // only for materials of class bit 1
        int32_t first_index = 0;                      // into the caller's index array
        int32_t index_count = 0;
        float matrix[12] = {};  // the part's world matrix, rows 0-2
    };
    // Rejections of the last collection, per test, and the triangles tested.
    struct t_counters {
        uint32_t cone_rejected = 0;
        uint32_t backface_rejected = 0;
        uint32_t box_rejected = 0;
        uint32_t tested = 0;
    };

    static constexpr int kMaxClipVertices = 128;
    static constexpr float kClipEpsilon = 0.005f;

    // The lit triangles' mesh parts as index ranges: records and 16-bit indices appended after
    // the counts given; the box grows by every kept position → 1; 0 when an output is full.
    virtual int CollectDrawRecords(IMeshLight* light, IMeshLightNode* node, const Matrix44& world,
                                   t_draw_record* records, int record_capacity, int* record_count, uint16_t* indices,
                                   int index_capacity, int* index_count, Vec3* box_min, Vec3* box_max);
    // The lit triangles clipped to the spot frustum and welded: triangle-list indices into the
    // vertices (unit normals), and their box (empty: 1e9 / -1e9) → 1.
    virtual int CollectTriangles(IMeshLight* light, IMeshLightNode* node, const Matrix44& world,
                                 std::vector<uint32_t>* indices, std::vector<t_clip_vertex>* vertices, Vec3* box_min,
                                 Vec3* box_max);

    const t_counters& GetCounters() const { return m_counters; }

    // One Sutherland-Hodgman pass against the plane (a, b, c, d), distances below epsilon counting
    // as 0 → the output count; -1 when the output would pass kMaxClipVertices.
    static int ClipPolygon(const t_clip_vertex* polygon, int count, const float plane[4], float epsilon,
                           t_clip_vertex* out);
    // Clips against every plane whose bit is set in the mask → the count of *out (a pointer into
    // one of the two buffers); 0 once fewer than 3 vertices remain or the polygon grows too large.
    static int ClipPolygonPlanes(const t_clip_vertex* polygon, int count, const float (*planes)[4], int plane_count,
                                 uint32_t mask, float epsilon, t_clip_vertex buffers[2][kMaxClipVertices],
                                 const t_clip_vertex** out);

private:
    // The query set-up both collections share → the hit count; 0 (with a line) for a light
    // that is not a spot.
    int QueryTriangles(IMeshLight* light, IMeshLightNode* node, const Matrix44& world, const char* caller);
    // The three tests for world positions → true when the triangle stays.
    bool PassesTests(const Vec3 corners[3]);
    // The part's world matrix and mesh → false for an unknown part.
    bool PartWorld(IMeshLightNode* node, const Matrix44& world, int part, CMesh** mesh, Matrix44* part_world);
    // The triangle's world positions from the mesh's collision arrays → false past them.
    static bool TrianglePositions(CMesh* mesh, int triangle, const Matrix44& part_world, Vec3 corners[3]);
    int WeldVertex(const t_clip_vertex& vertex);

    t_counters m_counters;
    std::vector<IMeshLightNode::t_part_hit> m_hits;
    // The light's tests, set up by QueryTriangles.
    Vec3 m_light_position, m_box_centre, m_box_half, m_axis;
    float m_cos_half = 1.0f;
    // The weld of CollectTriangles.
    std::vector<t_clip_vertex> m_welded;
    std::unordered_map<uint32_t, std::vector<int>> m_weld_buckets;
};
