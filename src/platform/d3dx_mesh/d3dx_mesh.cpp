/*
 * Keeps a triangle mesh in system memory as raw vertex bytes, 16- or 32-bit indices and one
 * attribute number per face, and reorders it for drawing. D3DXCreateMeshFVF checks the sizes and
 * makes the mesh, and callers fill it through the Lock methods before they ask for adjacency or
 * optimisation. Both of those read indices through Index, which hides their width, and refuse an
 * index beyond the vertices. Optimising reorders the faces first, then numbers the vertices by
 * that new face order.
 */
#include "platform/d3dx_mesh/d3dx_mesh.h"

#include "platform/d3d9/d3d9_vertex_input.h"
#include "platform/d3dx_mesh/vertex_cache_order.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <utility>

ID3DXMesh::ID3DXMesh(DWORD faces, DWORD vertices, DWORD options, DWORD fvf, UINT vertex_size)
    : m_faces(faces), m_vertices(vertices), m_options(options), m_fvf(fvf), m_vertex_size(vertex_size),
      m_vertex_data(size_t(vertices) * vertex_size),
      m_index_data(size_t(faces) * 3 * ((options & D3DXMESH_32BIT) ? 4 : 2)), m_attributes(faces, 0)
{
}

uint32_t ID3DXMesh::Release()
{
    const uint32_t left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

// The pointer leads straight into the mesh's own storage, so writes count at once, and the flags
// are not looked at. The other two locks work the same way.
HRESULT ID3DXMesh::LockVertexBuffer(DWORD, void** data)
{
    *data = m_vertex_data.data();
    return D3D_OK;
}

HRESULT ID3DXMesh::LockIndexBuffer(DWORD, void** data)
{
    *data = m_index_data.data();
    return D3D_OK;
}

HRESULT ID3DXMesh::LockAttributeBuffer(DWORD, DWORD** data)
{
    *data = m_attributes.data();
    return D3D_OK;
}

// A corner is face * 3 plus 0, 1 or 2, and the caller keeps it below faces * 3. memcpy reads the
// value without assuming how the bytes are aligned: corner 5 with 16-bit indices is bytes 10 and
// 11.
DWORD ID3DXMesh::Index(size_t corner) const
{
    if (m_options & D3DXMESH_32BIT) {
        uint32_t value;
        std::memcpy(&value, m_index_data.data() + corner * 4, 4);
        return value;
    }
    uint16_t value;
    std::memcpy(&value, m_index_data.data() + corner * 2, 2);
    return value;
}

void ID3DXMesh::SetIndex(size_t corner, DWORD value)
{
    if (m_options & D3DXMESH_32BIT) {
        std::memcpy(m_index_data.data() + corner * 4, &value, 4);
    } else {
        // Valid indices survive the cut, as D3DXCreateMeshFVF allows 16-bit meshes no index above
        // 65535.
        const uint16_t narrow = uint16_t(value);
        std::memcpy(m_index_data.data() + corner * 2, &narrow, 2);
    }
}

HRESULT ID3DXMesh::GenerateAdjacency(float epsilon, DWORD* adjacency)
{
    if (!adjacency || (m_fvf & D3DFVF_POSITION_MASK) == 0)
        return D3DERR_INVALIDCALL;
    const size_t corners = size_t(m_faces) * 3;
    for (size_t c = 0; c < corners; ++c)
        if (Index(c) >= m_vertices)
            return D3DERR_INVALIDCALL;
    // Each vertex's representative: the first vertex, in x order, within epsilon on every axis.
    auto position = [&](DWORD v, int axis) {
        float value;
        // Relies on the position being the first three floats of a vertex, which holds because
        // D3DFvfElements adds the position first.
        std::memcpy(&value, m_vertex_data.data() + size_t(v) * m_vertex_size + size_t(axis) * 4, 4);
        return value;
    };
    std::vector<DWORD> by_x(m_vertices);
    std::iota(by_x.begin(), by_x.end(), 0u);
    std::stable_sort(by_x.begin(), by_x.end(), [&](DWORD a, DWORD b) { return position(a, 0) < position(b, 0); });
    std::vector<DWORD> representative(m_vertices);
    std::iota(representative.begin(), representative.end(), 0u);
    for (size_t i = 0; i < by_x.size(); ++i) {
        const DWORD v = by_x[i];
        // Walks back through vertices of smaller or equal x, whose representatives are already
        // settled. Taking over w's representative, not w itself, lets closeness chain: points at x
        // 0, 0.9 and 1.8 with epsilon 1 all end at the first. A match does not stop the walk, so
        // one further back overrides it.
        for (size_t j = i; j-- > 0;) {
            const DWORD w = by_x[j];
            if (position(v, 0) - position(w, 0) > epsilon)
                break;
            if (std::abs(position(v, 1) - position(w, 1)) <= epsilon &&
                std::abs(position(v, 2) - position(w, 2)) <= epsilon)
                representative[v] = representative[w];
        }
    }
    // Faces by their edges between representatives, either direction.
    std::multimap<std::pair<DWORD, DWORD>, DWORD> edges;
    auto edge_key = [&](size_t face, int k) {
        const DWORD a = representative[Index(face * 3 + size_t(k))];
        const DWORD b = representative[Index(face * 3 + size_t((k + 1) % 3))];
        return std::make_pair(std::min(a, b), std::max(a, b));
    };
    for (size_t f = 0; f < m_faces; ++f)
        for (int k = 0; k < 3; ++k)
            edges.emplace(edge_key(f, k), DWORD(f));
    for (size_t f = 0; f < m_faces; ++f)
        for (int k = 0; k < 3; ++k) {
            DWORD neighbour = D3DX_NO_NEIGHBOUR;
            // Equal keys keep their insertion order, so the lowest-numbered other face wins. With
            // faces 0, 1 and 2 on one edge, face 0 gets 1 and the others get 0.
            const auto [first, last] = edges.equal_range(edge_key(f, k));
            for (auto it = first; it != last; ++it)
                if (it->second != DWORD(f)) {
                    neighbour = it->second;
                    break;
                }
            adjacency[f * 3 + size_t(k)] = neighbour;
        }
    return D3D_OK;
}

HRESULT ID3DXMesh::OptimizeInplace(DWORD flags, const DWORD* adjacency_in, DWORD* adjacency_out, DWORD* face_remap,
                                   ID3DXBuffer** vertex_remap)
{
    if (vertex_remap)
        *vertex_remap = nullptr;
    const size_t corners = size_t(m_faces) * 3;
    std::vector<uint32_t> indices(corners);
    // The indices are all copied and checked before the mesh changes, so a bad one leaves it as it
    // was. The new index buffer is later filled from this copy, since moving faces in place would
    // overwrite some not yet read.
    for (size_t c = 0; c < corners; ++c) {
        indices[c] = Index(c);
        if (indices[c] >= m_vertices)
            return D3DERR_INVALIDCALL;
    }
    // The faces by attribute (stable), as runs.
    // The vertex-cache order keeps the attribute groups, as D3DX's does.
    if (flags & D3DXMESHOPT_VERTEXCACHE)
        flags |= D3DXMESHOPT_ATTRSORT;
    // order[new place] is the old face number. Attributes 1, 0, 1, 0 sort to the order 1, 3, 0, 2.
    std::vector<uint32_t> order(m_faces);
    std::iota(order.begin(), order.end(), 0u);
    if (flags & D3DXMESHOPT_ATTRSORT)
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return m_attributes[a] < m_attributes[b]; });
    if (flags & D3DXMESHOPT_VERTEXCACHE) {
        // One work area for the mesh; each run reuses it and its index and order lists.
        CVertexCacheOrder cache_order(m_vertices);
        std::vector<uint32_t> run_indices, run_order, faces;
        run_indices.reserve(corners);
        run_order.reserve(m_faces);
        size_t run = 0;
        while (run < order.size()) {
            size_t end = run + 1;
            if (flags & D3DXMESHOPT_ATTRSORT)
                while (end < order.size() && m_attributes[order[end]] == m_attributes[order[run]])
                    ++end;
            else
                end = order.size();
            run_indices.clear();
            for (size_t i = run; i < end; ++i)
                run_indices.insert(run_indices.end(), indices.begin() + order[i] * 3,
                                   indices.begin() + order[i] * 3 + 3);
            run_order.clear();
            cache_order.Order(run_indices.data(), end - run, &run_order);
            // run_order counts faces from the start of the run, so it is turned back into mesh
            // face numbers, through a copy because order is being overwritten. Faces 5, 7 with
            // run_order 1, 0 become 7, 5.
            faces.assign(order.begin() + long(run), order.begin() + long(end));
            for (size_t i = 0; i < run_order.size(); ++i)
                order[run + i] = faces[run_order[i]];
            run = end;
        }
    }
    // Faces, their attributes and the adjacency in the new order.
    std::vector<uint32_t> new_of_old(m_faces);
    // The inverse of order: 1, 3, 0, 2 gives 2, 0, 3, 1.
    for (size_t i = 0; i < order.size(); ++i)
        new_of_old[order[i]] = uint32_t(i);
    std::vector<DWORD> attributes(m_faces);
    for (size_t i = 0; i < order.size(); ++i) {
        attributes[i] = m_attributes[order[i]];
        for (int k = 0; k < 3; ++k)
            SetIndex(i * 3 + size_t(k), indices[size_t(order[i]) * 3 + size_t(k)]);
        if (adjacency_out)
            for (int k = 0; k < 3; ++k) {
                // An entry moves with its face, and the neighbour it names is renumbered. Input is
                // read by old face while output is written by new face, so the two arrays must not
                // overlap.
                const DWORD old = adjacency_in ? adjacency_in[size_t(order[i]) * 3 + size_t(k)] : D3DX_NO_NEIGHBOUR;
                adjacency_out[i * 3 + size_t(k)] = old < m_faces ? new_of_old[old] : D3DX_NO_NEIGHBOUR;
            }
    }
    // Copied into place: pointers from earlier locks stay valid, as with D3DX.
    m_attributes.assign(attributes.begin(), attributes.end());
    if (face_remap)
        std::copy(order.begin(), order.end(), face_remap);
    if (flags & D3DXMESHOPT_IGNOREVERTS)
        return D3D_OK;

    // Vertices in order of first use, unused ones last in their old order.
    std::vector<uint32_t> old_of_new;
    old_of_new.reserve(m_vertices);
    std::vector<uint32_t> new_of_old_vertex(m_vertices, UINT32_MAX);
    // Reads the reordered indices, so vertices follow the order in which faces fetch them: indices
    // 4, 2, 4 make old vertex 4 the new 0 and old vertex 2 the new 1.
    for (size_t c = 0; c < corners; ++c) {
        const uint32_t v = Index(c);
        if (new_of_old_vertex[v] == UINT32_MAX) {
            new_of_old_vertex[v] = uint32_t(old_of_new.size());
            old_of_new.push_back(v);
        }
    }
    for (uint32_t v = 0; v < m_vertices; ++v)
        if (new_of_old_vertex[v] == UINT32_MAX) {
            new_of_old_vertex[v] = uint32_t(old_of_new.size());
            old_of_new.push_back(v);
        }
    std::vector<uint8_t> vertex_data(m_vertex_data.size());
    for (size_t i = 0; i < old_of_new.size(); ++i)
        std::memcpy(vertex_data.data() + i * m_vertex_size, m_vertex_data.data() + size_t(old_of_new[i]) * m_vertex_size,
                    m_vertex_size);
    std::memcpy(m_vertex_data.data(), vertex_data.data(), vertex_data.size());
    for (size_t c = 0; c < corners; ++c)
        SetIndex(c, new_of_old_vertex[Index(c)]);
    // Entry i is the old number of new vertex i, the same direction as face_remap.
    if (vertex_remap) {
        auto* buffer = new ID3DXBuffer(std::vector<uint8_t>(old_of_new.size() * 4));
        std::memcpy(buffer->GetBufferPointer(), old_of_new.data(), old_of_new.size() * 4);
        *vertex_remap = buffer;
    }
    return D3D_OK;
}

HRESULT D3DXCreateMeshFVF(DWORD faces, DWORD vertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                          ID3DXMesh** mesh)
{
    if (mesh)
        *mesh = nullptr;
    const UINT vertex_size = D3DFvfVertexSize(fvf);
    // A vertex size of 0 means the FVF code was rejected. 16-bit indices reach from 0 to 65535,
    // hence the limit of 65536 vertices.
    if (!device || !mesh || faces == 0 || vertices == 0 || vertex_size == 0 ||
        (!(options & D3DXMESH_32BIT) && vertices > 65536))
        return D3DERR_INVALIDCALL;
    *mesh = new ID3DXMesh(faces, vertices, options, fvf, vertex_size);
    return D3D_OK;
}
