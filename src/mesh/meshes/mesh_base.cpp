// The mesh base: life, names, tags, the box, material lists, copies and the
// vertex read-outs.
#include "mesh/meshes/mesh_base.h"

#include "core/server/engine_core.h"
#include "foundation/geometry/point_sets.h"
#include "foundation/kernel/assert.h"
#include "mesh/base/fvf_convert.h"
#include "mesh/lmap/mesh_lmap_patches.h"
#include "mesh/meshes/mesh_colliders.h"
#include "platform/collkit/collkit_model.h"
#include "render/vertex/fvf_vertex.h"

#include <cstring>

// Implements what the mesh kinds share: names, materials, per-triangle values, the collision box,
// copying and vertex or index read-outs. SetMaterials takes a shader reference for each material
// and ReleaseMaterials, also run by Clear, gives it back. Per-triangle lists are accepted only
// with exactly one value per triangle. The read-outs reach the geometry through the virtual lock
// methods, so a derived class supplies the data, and they unlock again after each successful lock.
CRTTI CMesh::ms_rtti("CMesh", sizeof(CMesh), &CRefObj::ms_rtti);

// constinit guarantees initialization at compile time, so the family is ready before any dynamic
// initializer could construct a mesh that registers with it.
constinit CObjRefFamily g_mesh_family("mesh");

namespace {

constexpr const char* kSource = "kernel/core3d/mesh/mesh";

// A zero handle or an absent engine core is ignored, so materials without a shader need no special
// care and a mesh can be cleared after the core is gone.
void ReleaseShader(ShaderHandle handle)
{
    if (g_EngineCore && handle)
        g_EngineCore->ReleaseShader(handle);
}

void AddRefShader(ShaderHandle handle)
{
    if (g_EngineCore && handle)
        g_EngineCore->AddRefShader(handle);
}

// Stores the list as 16-bit values when it has one per triangle.
int StoreTriangleValues(const std::vector<int32_t>& values, int triangles, std::vector<uint16_t>* out)
{
    // A list of the wrong length is refused before the output is touched, so the old values stay.
    if (int(values.size()) != triangles)
        return 0;
    out->resize(values.size());
    // Only the low 16 bits are kept: 65535 survives, while 65536 would become 0.
    for (size_t i = 0; i < values.size(); ++i)
        (*out)[i] = uint16_t(values[i]);
    return 1;
}

} // namespace

CRefObjServer* CoreMeshServer()
{
    CAnimEngineIface* anim = g_EngineCore ? g_EngineCore->GetAnimEngine() : nullptr;
    return anim ? anim->GetMeshServer() : nullptr;
}

CMesh::CMesh(CRefObjServer* server) : CRefObj(server), m_handle(g_mesh_family, kHandleSlots, this)
{
    AcquireMeshColliders();
}

CMesh::~CMesh()
{
    // Derived parts are already destroyed here, so the virtual ReleaseCollision inside Clear
    // resolves to the CMesh version; a derived class has to free its own data itself. Clear runs
    // before the colliders acquired in the constructor are released.
    CMesh::Clear();
    ReleaseMeshColliders();
}

// Empties contents but not identity: the name, part name, matrix and options are not reset here.
int CMesh::Clear()
{
    ReleaseMaterials();
    m_triangle_tags.clear();
    m_triangle_materials.clear();
    m_attachment.reset();
    m_lmap_patches.reset();
    ReleaseCollision();
    m_packed_normals.clear();
    m_render_indices.clear();
    return 1;
}

// Built on first request and then reused. The mesh owns the object, so the returned pointer is
// valid only until Clear.
CMeshLMapPatches* CMesh::GetLMapUVPatches()
{
    if (!m_lmap_patches)
        m_lmap_patches = std::make_unique<CMeshLMapPatchesImpl>(this);
    return m_lmap_patches.get();
}

void CMesh::ReleaseMaterials()
{
    for (const t_material& material : m_materials)
        ReleaseShader(material.shader_handle);
    m_materials.clear();
}

// Copies description and collision arrays, but not the collision model, attachment, user value or
// lightmap patches. A source that already has a collision model trips the assertion.
int CMesh::CopyFrom(CMesh* source)
{
    if (source->m_coll_model)
        AssertFailed(kSource, __LINE__);
    m_format = source->m_format;
    m_vertex_size = source->m_vertex_size;
    m_matrix = source->m_matrix;
    m_name = source->m_name;
    m_part_name = source->m_part_name;
    m_has_class1 = source->m_has_class1;
    m_options = source->m_options;
    // Goes through SetMaterials, not plain assignment, so that this mesh holds its own shader
    // references; a bare copy would release the source's references later.
    SetMaterials(source->m_materials);
    m_triangle_materials = source->m_triangle_materials;
    m_triangle_tags = source->m_triangle_tags;
    for (int group = 0; group < GROUP_COUNT; ++group) {
        m_group_first[group] = source->m_group_first[group];
        m_group_count[group] = source->m_group_count[group];
    }
    m_coll_triangles = source->m_coll_triangles;
    m_coll_vertices = source->m_coll_vertices;
    return 1;
}

int CMesh::SetName(const char* name)
{
    const CSharedStr shared(name);
    if (!(shared == m_name))
        m_name = shared;
    return 1;
}

int CMesh::SetPartName(const char* name)
{
    m_part_name = name;
    return 1;
}

int CMesh::GetVertexSize() { return FVFGetVertexSize(GetFVF()); }

// Returns 0 for a triangle out of range as well, so the result does not tell that case from a
// stored tag of 0.
uint16_t CMesh::GetTriangleTag(int triangle)
{
    if (triangle < 0 || size_t(triangle) >= m_triangle_tags.size())
        return 0;
    return m_triangle_tags[size_t(triangle)];
}

int CMesh::SetTriangleTag(int triangle, uint16_t tag)
{
    if (triangle < 0 || size_t(triangle) >= m_triangle_tags.size())
        return 0;
    m_triangle_tags[size_t(triangle)] = tag;
    return 1;
}

void CMesh::GetBBox(Vec3* min, Vec3* max)
{
    // The box is computed from the collision vertices on the first call and served from the cache
    // for as long as m_box_valid stays set.
    if (!m_box_valid) {
        AabbOfPoints(m_coll_vertices.data(), int(sizeof(Vec3)), int(m_coll_vertices.size()), m_box_min, m_box_max);
        m_box_valid = 1;
    }
    *min = m_box_min;
    *max = m_box_max;
}

const char* CMesh::GetMaterialName(int material)
{
    if (material < 0 || material >= GetMaterialCount())
        return nullptr;
    return m_materials[size_t(material)].name.GetText();
}

// Stores the handle without changing any reference count, yet ReleaseMaterials will later release
// whatever handle stands here.
void CMesh::SetMaterialShaderHandle(int material, ShaderHandle handle)
{
    if (material >= 0 && material < GetMaterialCount())
        m_materials[size_t(material)].shader_handle = handle;
}

void CMesh::SetMaterialName(int material, const char* name)
{
    if (material >= 0 && material < GetMaterialCount())
        m_materials[size_t(material)].name = name;
}

void CMesh::SetMaterials(const std::vector<t_material>& materials)
{
    // Reference the new shaders before the old ones go: the lists may share them.
    for (const t_material& material : materials)
        AddRefShader(material.shader_handle);
    // Copied before the release because the argument may be m_materials itself, which
    // ReleaseMaterials empties.
    std::vector<t_material> copy = materials;
    ReleaseMaterials();
    m_materials = std::move(copy);
}

int CMesh::SetTriangleMaterials(const std::vector<int32_t>& materials)
{
    return StoreTriangleValues(materials, GetNumTriangles(), &m_triangle_materials);
}

int CMesh::SetTriangleTags(const std::vector<int32_t>& tags)
{
    return StoreTriangleValues(tags, GetNumTriangles(), &m_triangle_tags);
}

// Appends to the caller's list, one entry per material in order, so positions match material
// numbers only if the list was empty.
void CMesh::GetMaterialNames(std::vector<std::string>* names)
{
    for (const t_material& material : m_materials)
        names->push_back(material.name.GetTextOrEmpty());
}

int CMesh::AllocMaterials(int count)
{
    // The list is expected to be empty because assign would drop existing entries without
    // releasing their shaders. A negative count ends up as an empty list.
    if (!m_materials.empty() || count < 0)
        AssertFailed(kSource, __LINE__);
    m_materials.assign(size_t(count > 0 ? count : 0), t_material());
    return 1;
}

// -1 marks a triangle out of range or a mesh without a material list, since 0 is a valid material
// number.
int CMesh::GetTriangleMaterial(int triangle) const
{
    if (triangle < 0 || size_t(triangle) >= m_triangle_materials.size())
        return -1;
    return m_triangle_materials[size_t(triangle)];
}

// Extracts only the vertices that the indices use, numbered by first use, and moves them by the
// matrix. Indices 7, 3, 7, 9 become 0, 1, 0, 2 with three vertices out. The vertex layout stays
// that of the locked format.
int CMesh::ExtractTransformed(std::vector<uint8_t>* out_vertices, int* out_vertex_count,
                              std::vector<uint16_t>* out_indices, const Matrix44& matrix)
{
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    int vertex_count = 0, index_count = 0, stride = 0;
    uint32_t format = 0;
    if (!Lock(&vertices, &vertex_count, &indices, &index_count, &stride, &format, 1)) {
        AssertFailed(kSource, __LINE__);
        return 0;
    }
    // One slot for every value a 16-bit index can take, so the lookup stays in bounds even for an
    // index beyond the vertex count.
    std::vector<int32_t> renumbered(65536, -1);
    int used = 0;
    out_indices->resize(size_t(index_count));
    for (int i = 0; i < index_count; ++i) {
        int32_t& number = renumbered[indices[i]];
        if (number < 0)
            number = used++;
        (*out_indices)[size_t(i)] = uint16_t(number);
    }
    const int position = FVFGetElementOffset(format, FVF_XYZ);
    const int normal = FVFGetElementOffset(format, FVF_NORMAL);
    out_vertices->assign(size_t(used) * size_t(stride), 0);
    for (int i = 0; i < index_count; ++i) {
        // An index past the vertex count keeps its new number, and its output vertex stays all
        // zero bytes.
        if (indices[i] >= vertex_count)
            continue;
        uint8_t* to = out_vertices->data() + size_t((*out_indices)[size_t(i)]) * size_t(stride);
        // Copied afresh from the source for every corner, so a vertex shared by several triangles
        // is transformed once from its original value and not repeatedly. The memcpy calls also
        // avoid assuming any alignment inside the vertex.
        std::memcpy(to, static_cast<const uint8_t*>(vertices) + size_t(indices[i]) * size_t(stride), size_t(stride));
        Vec3 value;
        if (position >= 0) {
            std::memcpy(&value, to + position, sizeof(value));
            value = matrix.TransformPoint(value);
            std::memcpy(to + position, &value, sizeof(value));
        }
        if (normal >= 0) {
            std::memcpy(&value, to + normal, sizeof(value));
            // A normal is a direction, so it must not pick up the translation that TransformPoint
            // applies to positions.
            value = Mat34RotateVector(matrix, value);
            std::memcpy(to + normal, &value, sizeof(value));
        }
    }
    *out_vertex_count = used;
    Unlock(0);
    return 1;
}

int CMesh::GetVerticesAs(uint32_t format, std::vector<uint8_t>* out_vertices, int* out_count)
{
    int stride = 0;
    const void* vertices = LockVertices(&stride, 1);
    if (!vertices)
        return 0;
    const int count = GetNumVertices();
    out_vertices->assign(size_t(count) * size_t(FVFGetVertexSize(format)), 0);
    const int converted = ConvertVertexBuffer(vertices, GetFVF(), size_t(count) * size_t(stride),
                                              out_vertices->data(), format, out_vertices->size());
    // Unlocks before the result is examined, so both outcomes leave the buffer unlocked. On
    // failure the output is emptied and *out_count keeps its old value.
    UnlockVertices(0);
    if (!converted) {
        out_vertices->clear();
        return 0;
    }
    *out_count = count;
    return 1;
}

int CMesh::SetUserValue(uintptr_t value)
{
    m_user_value = value;
    return 1;
}

int CMesh::SetAttachment(CBaseObject* object)
{
    m_attachment.reset(object);
    return 1;
}

int CMesh::GetCollisionModelSize() { return m_coll_model ? int(m_coll_model->GetUsedBytes()) : 0; }

int CMesh::GetCollisionDataSize()
{
    // Counts 12 bytes per vertex, 12 per triangle (three list entries) and 2 per packed normal: 8
    // vertices and 36 entries give 12 * (8 + 12) = 240.
    return int(12 * (m_coll_vertices.size() + m_coll_triangles.size() / 3) + 2 * m_packed_normals.size());
}

int CMesh::BaseMemorySize()
{
    // A fixed 280 bytes plus the arrays. With 8 collision vertices, 12 triangles, and a tag and a
    // material for each triangle, that is 280 + 240 + 48 = 568, before the collision model. The
    // material list itself is not counted.
    return int(280 + 12 * (m_coll_triangles.size() / 3 + m_coll_vertices.size()) +
               2 * (m_packed_normals.size() + m_render_indices.size() + m_triangle_tags.size() +
                    m_triangle_materials.size())) +
           GetCollisionModelSize();
}

int CMesh::GetMaterialIndices16(int material, std::vector<uint16_t>* indices)
{
    std::vector<uint32_t> wide;
    if (!GetMaterialIndices32(material, &wide))
        return 0;
    // Each index is narrowed to 16 bits here, so the result is faithful only for indices up to
    // 65535. On failure the caller's list is left unchanged.
    indices->insert(indices->end(), wide.begin(), wide.end());
    return 1;
}

int CMesh::GetMaterialIndices32(int material, std::vector<uint32_t>* indices)
{
    if (material < 0 || material >= GetMaterialCount())
        return 0;
    const t_material& m = m_materials[size_t(material)];
    // Worked out in 64 bits so that a huge triangle count cannot wrap and pass the range test. A
    // material starting at index 30 with 10 triangles ends at 60 and needs a mesh of at least 20
    // triangles.
    const int64_t first = m.first_index, count = 3 * int64_t(m.triangle_count);
    if (first < 0 || count < 0 || first + count > 3 * int64_t(GetNumTriangles())) {
        Error("CMesh::GetMaterialIndices: mesh \"%s\": material %d covers indices %lld..%lld of %d",
              m_name.GetTextOrEmpty(), material, (long long)first, (long long)(first + count), 3 * GetNumTriangles());
        return 0;
    }
    int size = 0;
    const void* data = LockIndices(&size, 1);
    if (!data)
        return 0;
    // The index size reported by the lock picks how the data is read: 4 means 32-bit, anything
    // else 16-bit. Values are appended after what the caller's list already holds.
    for (int64_t i = first; i < first + count; ++i)
        indices->push_back(size == 4 ? static_cast<const uint32_t*>(data)[i] : static_cast<const uint16_t*>(data)[i]);
    UnlockIndices(0);
    return 1;
}

// Does nothing by default, so callers can deform any mesh without asking whether it is skinned.
void CMesh::Deform(int, int) {}

// Recomputes the flag from the lowest class bit of all materials. SetMaterials does not update it,
// so this has to be called after the materials change.
int CMesh::UpdateMaterialFlags()
{
    m_has_class1 = 0;
    for (const t_material& material : m_materials) {
        if (material.class_bits & 1)
            m_has_class1 = 1;
    }
    return 1;
}
