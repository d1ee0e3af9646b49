/*
 * Merges placed meshes in stages that must run in this order: convert and place the vertices,
 * collect the triangles, sort them by shader handle, weld, then write the new mesh. The triangles
 * and the welder hold pointers into the placed copies, so those copies have to live until the
 * vertex data has been written. Materials, tags and triangle materials are set after the first
 * unlock, then the faces are reordered, and a second lock supplies the final arrays for the
 * collision data. The triangle walk at the end is separate and shares no state with the merge.
 */
#include "mesh/tools/mesh_merge.h"

#include "foundation/kernel/assert.h"
#include "mesh/base/mesh_log.h"
#include "mesh/meshes/mesh_base.h"
#include "mesh/mesh_imports.h"
#include "mesh/tools/dxmesh_utils.h"
#include "mesh/tools/weld_hash.h"
#include "render/shader/shader.h"
#include "render/vertex/fvf_vertex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

CRTTI CMeshMerge::ms_rtti("CMeshMerge", sizeof(CMeshMerge), &CBaseObject::ms_rtti);
CRTTI CMeshMergeImpl::ms_rtti("CMeshMergeImpl", sizeof(CMeshMergeImpl), &CMeshMerge::ms_rtti);

namespace {

constexpr const char* kMeshMergeSource = "kernel/core3d/mesh tools/mesh_merge";

// One input's vertices converted to the output format and placed.
struct t_working_input {
    // Packed at the output format's vertex size, so vertex v starts at byte v * size.
    std::vector<uint8_t> vertices;
    int count = 0;
};

struct t_merge_triangle {
    ShaderHandle shader_handle = 0;  // the sort key
    CShader* shader = nullptr;
    int32_t tag = 0;
    // Corner numbers within the triangle's own input; welded holds the numbers in the merged mesh
    // once the weld has run.
    uint32_t source[3] = {};
    uint32_t welded[3] = {};
    // Borrowed from the working array of Merge, which is sized once and does not grow while
    // triangles point into it.
    const t_working_input* input = nullptr;
};

// Copies through memcpy because a vertex buffer is plain bytes, with no promise that an element is
// aligned for float access.
Vec3 ReadVec3(const uint8_t* at)
{
    Vec3 v;
    std::memcpy(&v, at, sizeof(v));
    return v;
}

void WriteVec3(uint8_t* at, const Vec3& v) { std::memcpy(at, &v, sizeof(v)); }

bool Within(const uint8_t* a, const uint8_t* b, int floats, float tolerance)
{
    for (int i = 0; i < floats; ++i) {
        float x, y;
        std::memcpy(&x, a + 4 * i, 4);
        std::memcpy(&y, b + 4 * i, 4);
        // Written as a negated <= so that a NaN on either side counts as different; a plain > test
        // would let NaN weld with anything.
        if (!(std::fabs(x - y) <= tolerance))
            return false;
    }
    return true;
}

// The unique vertices, numbered in order of first use.
class t_vertex_welder {
public:
    explicit t_vertex_welder(uint32_t format) : m_format(format) { m_vertices.reserve(10000); }
    // A vertex is compared only with stored vertices of the same hash, so two close positions on
    // either side of a cell border can stay apart. The first vertex of a weld represents it: its
    // elements are kept as they are, nothing is averaged, and later matches just get its number.
    uint32_t FindOrAdd(const uint8_t* vertex)
    {
        const uint32_t hash = VertexWeldHash(vertex, m_format);
        const auto [first, last] = m_by_hash.equal_range(hash);
        for (auto it = first; it != last; ++it)
            if (VerticesWeldEqual(m_vertices[it->second], vertex, m_format))
                return it->second;
        m_vertices.push_back(vertex);
        const uint32_t index = uint32_t(m_vertices.size() - 1);
        m_by_hash.emplace(hash, index);
        return index;
    }
    const std::vector<const uint8_t*>& Vertices() const { return m_vertices; }

private:
    uint32_t m_format;
    // Pointers, not copies: the bytes belong to the inputs' placed copies and must outlive the
    // last use of this list.
    std::vector<const uint8_t*> m_vertices;
    std::unordered_multimap<uint32_t, uint32_t> m_by_hash;
};

// The input's vertices in the output format, positions by the matrix, normals by the inverse
// transpose of its 3x3 part (not renormalised) → false when the mesh refuses the copy.
bool TransformInput(const CMeshMerge::t_input& input, uint32_t format, t_working_input* out)
{
    if (!input.mesh->GetVerticesAs(format, &out->vertices, &out->count))
        return false;
    const int size = FVFGetVertexSize(format);
    const int position = (format & FVF_XYZ) ? FVFGetElementOffset(format, FVF_XYZ) : -1;
    const int normal = (format & FVF_NORMAL) ? FVFGetElementOffset(format, FVF_NORMAL) : -1;
    Matrix44 inverse;
    // A singular matrix, such as one that flattens an axis, has no inverse; positions are still
    // placed and the normals keep their unplaced values.
    const bool invertible = Matrix33Inverse(input.matrix, inverse) != 0;
    for (int v = 0; v < out->count; ++v) {
        uint8_t* vertex = out->vertices.data() + size_t(v) * size_t(size);
        if (position >= 0)
            WriteVec3(vertex + position, input.matrix.TransformPoint(ReadVec3(vertex + position)));
        if (normal >= 0 && invertible) {
            const Vec3 n = ReadVec3(vertex + normal);
            // Reading the inverse by columns applies its transpose. With a scale of 2 along x the
            // inverse has m[0] = 0.5, so the normal (1, 0, 0) becomes (0.5, 0, 0).
            const float* m = inverse.m;
            WriteVec3(vertex + normal, Vec3(m[0] * n.x + m[4] * n.y + m[8] * n.z, m[1] * n.x + m[5] * n.y + m[9] * n.z,
                                            m[2] * n.x + m[6] * n.y + m[10] * n.z));
        }
    }
    return true;
}

} // namespace

uint32_t VertexWeldHash(const void* vertex, uint32_t format)
{
    // With one shared hash, the welder compares a vertex with the unique ones found so far until
    // one matches; correct, but slow for large inputs.
    if (!(format & FVF_XYZ))
        return 0;
    const Vec3 p = ReadVec3(static_cast<const uint8_t*>(vertex) + FVFGetElementOffset(format, FVF_XYZ));
    const float xyz[3] = {p.x, p.y, p.z};
    return HashQuantizedVec3(xyz);
}

// Closeness does not carry over from one pair to the next. For x values 0, 0.0008 and 0.0016 in
// one cell, met in that order, the second welds to the first, while the third is 0.0016 from the
// stored vertex and becomes a new one.
int VerticesWeldEqual(const void* a, const void* b, uint32_t format)
{
    const auto* va = static_cast<const uint8_t*>(a);
    const auto* vb = static_cast<const uint8_t*>(b);
    struct t_element {
        uint32_t flag;
        int floats;
        float tolerance;
    } elements[] = {{FVF_XYZ, 3, 0.001f}, {FVF_NORMAL, 3, 0.0001f}, {FVF_UV0, 2, 0.001f}, {FVF_UV1, 2, 0.001f}};
    for (const t_element& e : elements) {
        if (!(format & e.flag))
            continue;
        const int offset = FVFGetElementOffset(format, e.flag);
        if (!Within(va + offset, vb + offset, e.floats, e.tolerance))
            return 0;
    }
    return 1;
}

CMesh* CMeshMergeImpl::Merge(const t_input* begin, const t_input* end, int use_32bit, uint32_t format,
                             CMeshCreator* creator, int max_vertices)
{
    if (use_32bit) {
        AssertFailed(kMeshMergeSource, __LINE__);
        return nullptr;
    }
    // Summed in 64 bits so that many large inputs cannot wrap the totals before the limits are
    // tested.
    int64_t vertex_total = 0, index_total = 0;
    for (const t_input* input = begin; input != end; ++input) {
        vertex_total += input->mesh->GetNumVertices();
        index_total += 3 * int64_t(input->mesh->GetNumTriangles());
    }
    // The limit applies to the vertices before welding, so inputs that would weld down to an
    // allowed count are refused too. It also bounds the unique count that is later written as
    // 16-bit indices.
    if (vertex_total > max_vertices || vertex_total > kMesh16BitMaxVertices)
        return nullptr;
    if (vertex_total == 0 || index_total == 0) {
        Error("%s: no input geometry", "CMeshMergeImpl");
        return nullptr;
    }
    // Inputs placed, and their triangles.
    std::vector<t_working_input> working(size_t(end - begin));
    std::vector<t_merge_triangle> triangles;
    triangles.reserve(size_t(index_total / 3));
    for (size_t i = 0; i < working.size(); ++i) {
        CMesh* mesh = begin[i].mesh;
        if (!TransformInput(begin[i], format, &working[i])) {
            AssertFailed(kMeshMergeSource, __LINE__);
            return nullptr;
        }
        int index_size = 0;
        const auto* indices = static_cast<const uint16_t*>(mesh->LockIndices(&index_size, 1));
        if (!indices || index_size != 2) {
            AssertFailed(kMeshMergeSource, __LINE__);
            mesh->UnlockIndices(0);
            return nullptr;
        }
        // An input without vertices has no corner to weld (its indices point nowhere).
        for (int t = 0; working[i].count > 0 && t < mesh->GetNumTriangles(); ++t) {
            t_merge_triangle triangle;
            // A triangle whose material number is out of range keeps handle 0 and no shader, so
            // such triangles end up together in the group of handle 0 instead of being dropped.
            const int material = mesh->GetTriangleMaterial(t);
            if (material >= 0 && material < mesh->GetMaterialCount()) {
                triangle.shader_handle = mesh->GetMaterial(material).shader_handle;
                triangle.shader = mesh->GetMaterial(material).shader;
            }
            triangle.tag = mesh->GetTriangleTag(t);
            // Clamps a corner that names no vertex to the last one, which keeps the weld's reads
            // inside the copy: with 10 vertices, index 12 becomes 9.
            for (int k = 0; k < 3; ++k)
                triangle.source[k] = std::min<uint32_t>(indices[3 * t + k], uint32_t(working[i].count - 1));
            triangle.input = &working[i];
            triangles.push_back(triangle);
        }
        mesh->UnlockIndices(0);
    }
    // The totals can both be positive and still leave nothing, when one input has only vertices
    // and another only triangles.
    if (triangles.empty()) {
        Error("%s: no input geometry", "CMeshMergeImpl");
        return nullptr;
    }
    // Sorting before the weld also numbers the vertices a shader uses first in one run, which
    // keeps each material's vertex range narrow.
    std::stable_sort(triangles.begin(), triangles.end(),
                     [](const t_merge_triangle& a, const t_merge_triangle& b) { return a.shader_handle < b.shader_handle; });
    // Weld in triangle order.
    const int size = FVFGetVertexSize(format);
    t_vertex_welder welder(format);
    for (t_merge_triangle& triangle : triangles)
        for (int k = 0; k < 3; ++k)
            triangle.welded[k] =
                welder.FindOrAdd(triangle.input->vertices.data() + size_t(triangle.source[k]) * size_t(size));
    // Asked for only now, so the earlier refusals leave no mesh behind. The failures up to the
    // first lock must delete it, since the caller receives null.
    CMesh* mesh = creator ? creator->CreateMesh() : nullptr;
    if (!mesh)
        return nullptr;
    const int unique = int(welder.Vertices().size());
    if (!mesh->AllocVertices(unique, format) || !mesh->AllocIndices(int(triangles.size() * 3), 0)) {
        delete mesh;
        return nullptr;
    }
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    int vertex_count = 0, index_count = 0, stride = 0;
    uint32_t locked_format = 0;
    if (!mesh->Lock(&vertices, &vertex_count, &indices, &index_count, &stride, &locked_format, 0)) {
        AssertFailed(kMeshMergeSource, __LINE__);
        delete mesh;
        return nullptr;
    }
    auto* out = static_cast<uint8_t*>(vertices);
    // The target steps by the mesh's own stride while only the format's size is copied, so the two
    // need not be equal.
    for (int v = 0; v < unique; ++v)
        std::memcpy(out + size_t(v) * size_t(stride), welder.Vertices()[size_t(v)], size_t(size));
    // Groups by shader.
    const int position = (format & FVF_XYZ) ? FVFGetElementOffset(format, FVF_XYZ) : -1;
    std::vector<CMesh::t_material> groups;
    std::vector<int32_t> tags, materials;
    size_t running = 0;
    for (size_t t = 0; t < triangles.size(); ++t) {
        const t_merge_triangle& triangle = triangles[t];
        // Comparing with the previous triangle is enough because equal handles are adjacent after
        // the sort. Handles 5, 5, 9 give two groups, with first_index 0 and 6 and triangle counts
        // 2 and 1.
        if (t == 0 || triangle.shader_handle != triangles[t - 1].shader_handle) {
            CMesh::t_material group;
            group.name = CSharedStr(triangle.shader ? triangle.shader->GetName() : "");
            group.shader_handle = triangle.shader_handle;
            group.shader = triangle.shader;
            group.first_index = int32_t(running);
            // Starts the range inside out, so the group's first corner sets both ends.
            group.min_vertex = 2147483647;
            group.max_vertex = -2147483647;
            groups.push_back(group);
        }
        CMesh::t_material& group = groups.back();
        ++group.triangle_count;
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = triangle.welded[k];
            indices[running++] = uint16_t(v);
            group.min_vertex = std::min(group.min_vertex, int32_t(v));
            group.max_vertex = std::max(group.max_vertex, int32_t(v));
            if (position >= 0) {
                // Reads back from the locked vertices, so the boxes have to be finished before the
                // unlock.
                const Vec3 p = ReadVec3(out + size_t(v) * size_t(stride) + position);
                group.box_min = Vec3(std::min(group.box_min.x, p.x), std::min(group.box_min.y, p.y),
                                     std::min(group.box_min.z, p.z));
                group.box_max = Vec3(std::max(group.box_max.x, p.x), std::max(group.box_max.y, p.y),
                                     std::max(group.box_max.z, p.z));
            }
        }
        materials.push_back(int32_t(groups.size() - 1));
        tags.push_back(triangle.tag);
    }
    if (!mesh->Unlock(0))
        AssertFailed(kMeshMergeSource, __LINE__);
    mesh->SetMaterials(groups);
    mesh->SetTriangleTags(tags);
    mesh->SetTriangleMaterials(materials);
    // Passing 1 reorders faces only; the vertex numbers stay, and with them the min_vertex and
    // max_vertex just stored. The answer is not needed, as 0 leaves a complete mesh in its sorted
    // order.
    DxOptimizeCMesh(mesh, 1);
    // Frees the placed copies. From here on the welder's vertex pointers and the triangles' input
    // pointers dangle and must not be used.
    working.clear();
    // The arrays are fetched again because the earlier pointers ended with their lock, and the
    // collision data has to see the faces in their final order. If this lock is refused, the
    // merged mesh is returned without collision data.
    if (!mesh->Lock(&vertices, &vertex_count, &indices, &index_count, &stride, &locked_format, 1)) {
        AssertFailed(kMeshMergeSource, __LINE__);
        return mesh;
    }
    mesh->BuildCollisionData(vertices, indices, format, vertex_count, index_count);
    mesh->SortClassifiedMaterials();
    mesh->UpdateMaterialFlags();
    if (!mesh->Unlock(0))
        AssertFailed(kMeshMergeSource, __LINE__);
    return mesh;
}

int MeshForEachTriangle(const Matrix44* world, IMeshPartSource* source, CMeshTriangleSink* sink)
{
    Matrix44 identity;
    identity.SetIdentity();
    const Matrix44& w = world ? *world : identity;
    // Has to precede the visit, which hands out the matrices the part placements are built from.
    source->MakeBoneMatricesCurrent();
    source->VisitParts([&](CMesh* mesh, const Matrix44& node, const Matrix44& local) {
        if (!mesh)
            return;
        Matrix44 part;
        Matrix44Multiply(w, node, part);
        Matrix44Multiply(part, local, part);
        void* vertices = nullptr;
        uint16_t* indices = nullptr;
        int vertex_count = 0, index_count = 0, stride = 0;
        uint32_t format = 0;
        // Sent before the lock is tried, so a mesh that refuses it still gives the sink a
        // BeginMesh and EndMesh pair with no triangle between them.
        sink->BeginMesh(mesh, part, mesh->GetFVF());
        if (mesh->Lock(&vertices, &vertex_count, &indices, &index_count, &stride, &format, 1)) {
            const auto* base = static_cast<const uint8_t*>(vertices);
            // Leftover indices that do not fill a triangle are ignored: 7 indices give 2
            // triangles.
            for (int t = 0; t < index_count / 3; ++t) {
                const int32_t corner[3] = {indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]};
                const void* const corner_vertices[3] = {base + size_t(corner[0]) * size_t(stride),
                                                        base + size_t(corner[1]) * size_t(stride),
                                                        base + size_t(corner[2]) * size_t(stride)};
                // The vertex pointers hold only while the mesh is locked, so a sink that needs the
                // data later must copy it during the call.
                sink->Triangle(mesh, t, corner, corner_vertices, part);
            }
            mesh->Unlock(0);
        } else {
            MeshError("MeshForEachTriangle: mesh \"%s\" refused its lock", mesh->GetName() ? mesh->GetName() : "");
        }
        sink->EndMesh(mesh, part);
    });
    return 1;
}
