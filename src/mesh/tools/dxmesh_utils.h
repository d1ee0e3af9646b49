// Vertex-cache optimisation of geometry that is not a triangle mesh (merged
// meshes, shadow-caster geometry) through a temporary D3DX system-memory mesh
// (platform/d3dx_mesh): made from a CMesh or from raw arrays, optimised, its
// data copied back, released within the call. The D3DX calls need the core's
// render device and its Direct3D device: without them the makers answer null
// and the optimisers 0, changing nothing. Indices are 16-bit; remaps are the
// D3DX meaning (the old face of each new face, the old vertex of each new
// vertex).
#pragma once

#include <cstdint>
#include <vector>

class CMesh;
class ID3DXMesh;

// A D3DX mesh holding the arrays (attributes one per face, or null) → the mesh with one
// reference, or null.
ID3DXMesh* DxMeshFromBuffers(const void* vertices, uint32_t format, int vertex_count, const uint16_t* indices,
                             int index_count, const uint32_t* attributes);
// A D3DX mesh of the mesh's vertices converted to the format (-1: the mesh's own), 32-bit
// indices when asked (the 16-bit ones widened), its triangle materials as attributes when asked
// → the mesh, or null (no device, a refused lock, creation or conversion).
ID3DXMesh* DxMeshFromCMesh(CMesh* mesh, int format, int use_32bit, int copy_attributes);
// Optimises for the vertex cache (faces only with ignore_vertices; never splitting vertices),
// filling the remaps that are not null → 1.
int DxOptimizeMesh(ID3DXMesh* mesh, int ignore_vertices, std::vector<uint32_t>* face_remap,
                   std::vector<uint32_t>* vertex_remap, int do_not_split);
// Optimises the mesh in place; its triangle tags and materials follow their faces → 1, or 0
// when no D3DX mesh can be made.
int DxOptimizeCMesh(CMesh* mesh, int ignore_vertices);
// Optimises the arrays in place; the vertex count stays → 1 or 0.
int DxOptimizeBuffers(void* vertices, uint32_t format, int vertex_count, uint16_t* indices, int index_count,
                      int ignore_vertices);
// Optimises into a new vertex array that the caller owns (its count in *new_vertex_count; this
// optimiser never adds vertices), rewriting the indices in place and filling both remaps → 1 or 0.
int DxOptimizeBuffersRemap(const void* vertices, uint32_t format, int vertex_count, std::vector<uint8_t>* new_vertices,
                           int* new_vertex_count, uint16_t* indices, int index_count, const uint32_t* attributes,
                           int ignore_vertices, std::vector<uint32_t>* face_remap,
                           std::vector<uint32_t>* vertex_remap);
