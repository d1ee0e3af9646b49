// D3DX's system-memory mesh, the subset the engine's mesh code calls: a mesh
// of faces and vertices in one flexible vertex format with 16- or 32-bit
// indices and one attribute per face, its locks, the adjacency of its faces
// and the in-place optimisation that sorts faces by attribute and orders
// them for the vertex cache (vertex_cache_order.h). The optimiser never
// splits a vertex: a vertex remap has one entry per vertex.
//
// Ownership: D3DXCreateMeshFVF hands out a mesh with one reference; Release
// drops it and deletes the mesh with the last. A vertex-remap buffer is
// released the same way. The device argument is only checked for presence:
// the mesh lives in system memory.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3dx_buffer.h"

#include <cstdint>
#include <vector>

// Creation options.
constexpr DWORD D3DXMESH_32BIT = 0x001;
constexpr DWORD D3DXMESH_SYSTEMMEM = 0x110;

// Optimisation flags.
constexpr DWORD D3DXMESHOPT_COMPACT = 0x01000000;
constexpr DWORD D3DXMESHOPT_ATTRSORT = 0x02000000;
constexpr DWORD D3DXMESHOPT_VERTEXCACHE = 0x04000000;
constexpr DWORD D3DXMESHOPT_STRIPREORDER = 0x08000000;
constexpr DWORD D3DXMESHOPT_IGNOREVERTS = 0x10000000;
constexpr DWORD D3DXMESHOPT_DONOTSPLIT = 0x20000000;

// An adjacency entry across an open edge.
constexpr DWORD D3DX_NO_NEIGHBOUR = 0xFFFFFFFFu;

class ID3DXMesh {
public:
    ID3DXMesh(DWORD faces, DWORD vertices, DWORD options, DWORD fvf, UINT vertex_size);
    ID3DXMesh(const ID3DXMesh&) = delete;
    ID3DXMesh& operator=(const ID3DXMesh&) = delete;

    uint32_t AddRef() { return ++m_references; }
    // Drops one reference and deletes the mesh with the last → the references left.
    uint32_t Release();

    DWORD GetNumFaces() const { return m_faces; }
    DWORD GetNumVertices() const { return m_vertices; }
    DWORD GetFVF() const { return m_fvf; }
    DWORD GetOptions() const { return m_options; }
    DWORD GetNumBytesPerVertex() const { return m_vertex_size; }

    // The arrays, writable whatever the flags; every lock pairs with its unlock → D3D_OK.
    HRESULT LockVertexBuffer(DWORD flags, void** data);
    HRESULT UnlockVertexBuffer() { return D3D_OK; }
    // 2 bytes per index, or 4 with D3DXMESH_32BIT.
    HRESULT LockIndexBuffer(DWORD flags, void** data);
    HRESULT UnlockIndexBuffer() { return D3D_OK; }
    HRESULT LockAttributeBuffer(DWORD flags, DWORD** data);
    HRESULT UnlockAttributeBuffer() { return D3D_OK; }

    // Three entries per face: the face across each edge (corners k and k + 1), or
    // D3DX_NO_NEIGHBOUR. Corners whose positions lie within epsilon on every axis count as one
    // → D3D_OK; D3DERR_INVALIDCALL for a null output, an index past the vertices or a format
    // without a position.
    HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency);

    // Reorders the faces: by attribute, stable, with D3DXMESHOPT_ATTRSORT or
    // D3DXMESHOPT_VERTEXCACHE, then each attribute's faces for the vertex cache with the latter. Without
    // D3DXMESHOPT_IGNOREVERTS the vertices are renumbered in order of first use (unused ones
    // last, in their old order). Outputs may be null: the adjacency of the new faces, the old
    // face of each new face, and a buffer with the old vertex of each new vertex (32-bit entries;
    // only when the vertices were renumbered) → D3D_OK; D3DERR_INVALIDCALL for an index past the
    // vertices (nothing changed).
    HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacency_in, DWORD* adjacency_out, DWORD* face_remap,
                            ID3DXBuffer** vertex_remap);

    // The index of corner c (0 .. 3 x faces - 1) whatever the width.
    DWORD Index(size_t corner) const;

private:
    ~ID3DXMesh() = default;
    void SetIndex(size_t corner, DWORD value);

    uint32_t m_references = 1;
    DWORD m_faces, m_vertices, m_options, m_fvf;
    UINT m_vertex_size;
    std::vector<uint8_t> m_vertex_data;
    std::vector<uint8_t> m_index_data;
    std::vector<DWORD> m_attributes;
};

// A system-memory mesh → D3D_OK with *mesh; D3DERR_INVALIDCALL without a device or an output,
// for no faces or vertices, more than 65536 vertices with 16-bit indices or a format without a
// size.
HRESULT D3DXCreateMeshFVF(DWORD faces, DWORD vertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                          ID3DXMesh** mesh);
