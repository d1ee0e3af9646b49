// CMeshTools: a tool object pointed at the raw arrays of one triangle mesh
// (vertices in an engine vertex format, 16-bit triangle indices) that derives
// topology and tangent frames from them. It owns no geometry: the arrays stay
// the caller's and must outlive the view; every result is a vector the caller
// owns. Tool objects live on the caller's stack for one job.
//
// Welds go through hash packs (array_pack2.h) of 4096 buckets keyed by cell
// hashes (weld_hash.h): two vertices weld when every selected element lies
// within its tolerance and their hashes share a bucket, and welded vertices
// are numbered bucket by bucket, not by first use. Weld flags select the
// elements that decide: position, normal, the two colours (compared exactly)
// and texture sets 0-3; sets 4-7 never decide a weld. Operations answer 1, or
// 0 with an error line.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"
#include "render/vertex/fvf_vertex.h"

#include <cstdint>
#include <vector>

class CMeshTools : public CBaseObject {
public:
    // Largest differences that still weld: position and normal components, texture coordinates.
    struct t_weld_tolerances {
        float position = 0.0f;
        float texture = 0.0f;
        float normal = 0.0f;
    };
    // A tangent frame packed with 16 bits per quaternion component.
    struct t_quat16 {
        uint16_t x, y, z, w;
    };
    static constexpr int kMaxReverseEdges = 8192;

    // Points the tool at the arrays: vertex i lies at vertices + i * stride → 1; 0 (and no view)
    // when the stride is below the format's vertex size or a corner names no vertex.
    int SetMesh(const void* vertices, int vertex_count, int stride, uint32_t vertex_format, const uint16_t* indices,
                int triangle_count);
    // True when vertices, vertex count, indices and triangle count are all set.
    bool HasMesh() const;
    // Forgets those four.
    void ClearMesh();

    // Welds the positions of all vertices: the unique positions in bucket order and one index per
    // triangle corner. 0 without a view or without positions in the format.
    int WeldPositions(std::vector<Vec3>* out_positions, std::vector<uint32_t>* out_indices, float tolerance);
    // Welds all vertices by their weld_flags elements: the unique vertices converted to the
    // weld_flags format (ConvertVertex; missing elements zero) in bucket order, one index per
    // corner. 0 also when a format cannot be converted.
    int WeldVertices(std::vector<uint8_t>* out_vertices, std::vector<uint32_t>* out_indices, uint32_t weld_flags,
                     float position_tolerance, float texture_tolerance, float normal_tolerance);
    // Appends the welded index of every corner; the 16-bit form answers 0 (nothing appended) when
    // more than 65536 vertices stay apart.
    int WeldIndices16(std::vector<uint16_t>* out_indices, uint32_t weld_flags, const t_weld_tolerances& tolerances);
    int WeldIndices32(std::vector<uint32_t>* out_indices, uint32_t weld_flags, const t_weld_tolerances& tolerances);
    // Appends the welded corner indices of the listed triangles, in list order; 0 (nothing
    // appended) for a triangle out of range or more than 65536 welded vertices.
    int WeldTriangleSubset16(const std::vector<int32_t>& triangles, std::vector<uint16_t>* out_indices,
                             uint32_t weld_flags, const t_weld_tolerances& tolerances);
    // WeldVertices with tolerances (position_tolerance, 0.0001, 0.001), then the adjacency of the
    // welded indices (BuildTriangleAdjacency32).
    int BuildWeldedAdjacency(std::vector<int32_t>* out_adjacency, uint32_t weld_flags, int* out_open_edges,
                             float position_tolerance);
    // Every triangle of the 32-bit index list reachable from the seed through shared edges, in
    // ascending order; the seed itself only when it has a neighbour. Needs no view.
    int GetConnectedTriangles(const uint32_t* indices, int index_count, std::vector<int32_t>* out_triangles,
                              int seed_triangle);
    // The edge list of the welded mesh for shadow volumes: corner positions welded at 0.01
    // (out_positions, out_indices: three per triangle), face normals, and for every edge whose two
    // ends differ (others counted in out_degenerate_edges) four values: from, to, face, and the
    // face across it (-1 open). Of several reverse edges the one whose face is most coplanar
    // pairs; only the first kMaxReverseEdges candidates of an edge are considered (one error line
    // per call when there are more). format_check must be FVF_XYZ; out_always_zero receives 0.
    int BuildShadowEdges(std::vector<int32_t>* out_edges, std::vector<Vec3>* out_positions,
                         std::vector<Vec3>* out_face_normals, std::vector<uint16_t>* out_indices, uint32_t format_check,
                         int* out_always_zero, int* out_degenerate_edges);

    // Per-vertex tangent and binormal from positions, normals and texture set 0; out_degenerate
    // counts the vertices whose frame was rebuilt from the normal. 0 without a view, without
    // triangles, or without FVF_NORMAL and FVF_UV0 in the format.
    int ComputeTangentFrames(std::vector<Vec3>* out_tangents, std::vector<Vec3>* out_binormals, int* out_degenerate);
    // Packs each frame (tangent, binormal, their normalised cross product, orthonormalised) as a
    // unit quaternion, 16 or 8 bits per component (8-bit: bytes x, y, z, w from the least
    // significant). out_max_error (may be null) receives the largest angle in radians between an
    // axis and the same axis of the decoded frame. 0 when the two arrays differ in length.
    int PackTangentFramesQuat16(const std::vector<Vec3>& tangents, const std::vector<Vec3>& binormals,
                                std::vector<t_quat16>* out_packed, float* out_max_error);
    int PackTangentFramesQuat8(const std::vector<Vec3>& tangents, const std::vector<Vec3>& binormals,
                               std::vector<uint32_t>* out_packed, float* out_max_error);

private:
    // The view's position (XYZ element) of the vertex.
    Vec3 Position(uint32_t vertex) const;
    // Welds all vertices: welded index of each vertex and the first vertex of each welded one (in
    // bucket order) → the number of welded vertices, or -1 (error line).
    int WeldAll(const char* operation, uint32_t weld_flags, const t_weld_tolerances& tolerances,
                std::vector<int32_t>* welded_of_vertex, std::vector<int32_t>* first_vertex);
    // WeldAll for the index-only welds, checking the 16-bit range when asked.
    int WeldIndexMap(const char* operation, uint32_t weld_flags, const t_weld_tolerances& tolerances, bool sixteen_bit,
                     std::vector<int32_t>* welded_of_vertex);
    // False (error line) without a view, or without positions in its format.
    bool CheckView(const char* operation);
    bool CheckPositions(const char* operation);

    const uint8_t* m_vertices = nullptr;
    int m_vertex_count = 0;
    int m_stride = 0;
    uint32_t m_format = 0;
    const uint16_t* m_indices = nullptr;
    int m_triangle_count = 0;
    FVFOffsets m_offsets{};
};
