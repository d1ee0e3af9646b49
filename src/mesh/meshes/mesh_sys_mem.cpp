/*
 * Keeps a mesh's vertices and 16-bit indices in ordinary heap arrays. Create sizes both arrays,
 * zeroed, and the lock calls hand out pointers straight into them, with no copy and no lock state.
 * Such a pointer lasts until the next allocation of that array or Clear.
 */
#include "mesh/meshes/mesh_sys_mem.h"

#include "foundation/kernel/assert.h"
#include "render/vertex/fvf_vertex.h"

#include <cstdint>
#include <new>

CRTTI CMeshSysMem::ms_rtti("CMeshSysMem", sizeof(CMeshSysMem), &CMesh::ms_rtti);

namespace {

constexpr const char* kMeshSysMemSource = "kernel/core3d/mesh/mesh_sys";

// count elements of size bytes, zeroed, or null when the count is negative or too large.
template <class T>
std::unique_ptr<T[]> AllocZeroed(int64_t count)
{
    // The product is formed in 64 bits so that it cannot wrap before the test. A count of zero
    // passes and yields a non-null empty array.
    if (count < 0 || count * int64_t(sizeof(T)) > INT32_MAX)
        return nullptr;
    return std::unique_ptr<T[]>(new (std::nothrow) T[size_t(count)]());
}

} // namespace

CMeshSysMem::~CMeshSysMem() { CMeshSysMem::Clear(); }

int CMeshSysMem::Clear()
{
    m_vertices.reset();
    m_indices.reset();
    m_vertex_count = 0;
    m_triangle_count = 0;
    return CMesh::Clear();
}

int CMeshSysMem::AllocVertices(int count, uint32_t format)
{
    // The old vertices go first, so a failed call leaves the mesh with none.
    m_vertices.reset();
    m_vertex_count = 0;
    const int size = FVFGetVertexSize(format);
    m_vertices = AllocZeroed<uint8_t>(int64_t(count) * size);
    if (!m_vertices) {
        Error("CMeshSysMem::AllocVertices: no room for %d vertices of format 0x%X", count, format);
        return 0;
    }
    m_vertex_count = count;
    m_format = format;
    m_vertex_size = size;
    return 1;
}

int CMeshSysMem::AllocIndices(int count, int use_32bit)
{
    // Storage is 16-bit, so a 32-bit request is refused before the present indices are touched.
    if (use_32bit) {
        AssertFailed(kMeshSysMemSource, __LINE__);
        return 0;
    }
    m_indices.reset();
    m_triangle_count = 0;
    m_indices = AllocZeroed<uint16_t>(count);
    if (!m_indices) {
        Error("CMeshSysMem::AllocIndices: no room for %d indices", count);
        return 0;
    }
    // Only whole triangles count: 10 indices make 3.
    m_triangle_count = count / 3;
    return 1;
}

int CMeshSysMem::Create(int vertex_count, int triangle_count, uint32_t format)
{
    // The upper limit keeps three times the count within an int.
    if (triangle_count < 0 || triangle_count > INT32_MAX / 3) {
        Error("CMeshSysMem::Create: %d triangles", triangle_count);
        return 0;
    }
    // If the indices fail, the new vertices stay and the triangle count is 0.
    return AllocVertices(vertex_count, format) && AllocIndices(3 * triangle_count, 0) ? 1 : 0;
}

int CMeshSysMem::GetMemorySize() { return m_vertex_size * m_vertex_count + 6 * m_triangle_count + 300; }

void* CMeshSysMem::LockVertices(int* out_stride, uint32_t)
{
    *out_stride = m_vertex_size;
    return m_vertices.get();
}

void* CMeshSysMem::LockIndices(int* out_index_size, uint32_t)
{
    *out_index_size = 2;
    return m_indices.get();
}

int CMeshSysMem::Lock(void** vertices, int* vertex_count, uint16_t** indices, int* index_count, int* stride,
                      uint32_t* format, uint32_t)
{
    *vertices = m_vertices.get();
    *vertex_count = m_vertex_count;
    *indices = m_indices.get();
    *index_count = 3 * m_triangle_count;
    *stride = m_vertex_size;
    *format = m_format;
    return 1;
}
