// The shape's meshes: the two mesh adds, the copy of a primitive (a mesh's triangles copied into
// a slot of their own) and the queries of a mesh primitive's triangles.
#include "mesh/meshes/mesh_base.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/shape/quorv_cd_shape.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// A triangle's tag with a new mesh slot.
uint32_t TagWithSlot(uint32_t tag, int32_t slot)
{
    // The shifted slot is masked as well, so it can't spill into the tag's other bits, which stay
    // as they were. Slot 3, for example, is placed as 0x00030000 before the mask.
    return (tag & ~kPrimRecordSlotBits) | ((uint32_t(slot) << 16) & kPrimRecordSlotBits);
}

} // namespace

// Shared by both mesh adds and the mesh copy; a null result makes each of them return -1 before it
// has touched the mesh slots.
std::unique_ptr<t_triangle_record[]> CQuorvCDShapeRigid::NewTriangles(int32_t count)
{
    if (!HasHead("no mesh can be added"))
        return nullptr;
    // The nothrow form turns a failed allocation into a null pointer and a logged error instead of
    // an exception. The records are not value-initialised here, so the caller has to fill them.
    std::unique_ptr<t_triangle_record[]> triangles(new (std::nothrow) t_triangle_record[size_t(count)]);
    if (!triangles)
        Error("CD-shape \"%s\": no memory for a mesh of %d triangles", NameText(), count);
    return triangles;
}

// Takes the triangles over from the caller and returns the ordinal Append gives the new record.
int CQuorvCDShapeRigid::AppendMesh(std::unique_ptr<t_triangle_record[]> triangles, int32_t count)
{
    ShapeRecord record = NewRecord(SHAPE_MESH, nullptr, 0);
    ShapeSetMeshTriangleCount(record, count);
    // From here the raw pointer in the record is the only handle on the array, so nothing may
    // return between this line and the append.
    record.triangles = triangles.release();
    return Append(record);
}

// Expands an indexed mesh into self-contained triangle records, appends them as one primitive,
// then fills a mesh slot with the face materials, the source mesh and the ordinal. Returns the
// ordinal, or -1 on a refusal or when NewTriangles gives nothing. A null mesh is allowed: the
// triangles then get flags 0 and no material map.
int CQuorvCDShapeRigid::AddMesh(const Vec3* vertices, int vertex_count, int format, const int32_t* indices,
                                int index_count, CMesh* mesh, int /*extra*/)
{
    // Leftover indices are ignored: 7 indices make 2 triangles.
    const int32_t count = index_count / 3;
    const char* refusal = nullptr;
    // The order matters: the index scan comes last because it reads 3 * count entries, which needs
    // the earlier checks for a positive count and a non-null array.
    if (format != 8)
        refusal = "a mesh of another format than 8";
    else if (count < 1 || !indices)
        refusal = "a mesh without triangles";
    else if (count > kPrimRecordIndexLimit)
        refusal = "a mesh of more triangles than its faces can be told apart by (2,097,152)";
    else if (m_meshCount >= kMaxMeshes)
        refusal = "a ninth mesh";
    else if (vertex_count <= 0 || !vertices ||
             !std::all_of(indices, indices + 3 * count, [&](int32_t i) { return i >= 0 && i < vertex_count; }))
        refusal = "a mesh index outside its vertices";
    if (refusal) {
        Error("CD-shape \"%s\": %s is not added", NameText(), refusal);
        return -1;
    }
    std::unique_ptr<t_triangle_record[]> triangles = NewTriangles(count);
    if (!triangles)
        return -1;
    // The next free slot; the counter itself goes up only at the end, once the slot's entries are
    // written.
    const int32_t slot = m_meshCount;
    for (int32_t i = 0; i < count; ++i) {
        t_triangle_record& triangle = triangles[size_t(i)];
        triangle.code = kCompiledTriangleCode;
        for (int corner = 0; corner < 3; ++corner) {
            // Positions are copied, so the records don't refer back to the vertex array. Triangle
            // 2 reads indices 6, 7 and 8, and corner 1 fills floats 3 to 5.
            const Vec3& v = vertices[indices[3 * i + corner]];
            triangle.vertices[3 * corner] = v.x;
            triangle.vertices[3 * corner + 1] = v.y;
            triangle.vertices[3 * corner + 2] = v.z;
        }
        triangle.tag = TagWithSlot(PrimTagIndexBits(uint32_t(i)), slot);
        triangle.flags = mesh ? mesh->GetTriangleTag(i) : 0u;
    }
    const int ordinal = AppendMesh(std::move(triangles), count);
    // Each face's AI material: the entry named after its triangle material in the source mesh,
    // looked up when a face first uses that material (a lookup may add the entry, in face order).
    std::vector<uint8_t> faces;
    if (mesh) {
        // One cached entry per source material, with -1 meaning not looked up yet.
        std::vector<int16_t> entries(size_t(std::max(0, mesh->GetMaterialCount())), -1);
        // Faces whose material index is out of range keep this value, since the loop below skips
        // them.
        faces.assign(size_t(count), kNoMaterial);
        for (int32_t i = 0; i < count; ++i) {
            const int material = mesh->GetTriangleMaterial(i);
            if (material < 0 || size_t(material) >= entries.size())
                continue;
            // A reference, so that the looked-up entry is kept for later faces of the same
            // material.
            int16_t& entry = entries[size_t(material)];
            if (entry < 0)
                entry = MaterialEntryOf(mesh->GetMaterial(material).name.GetText());
            faces[size_t(i)] = uint8_t(entry);
        }
    }
    SetFaceMaterialMap(slot, mesh ? faces.data() : nullptr, count);
    m_meshes[slot] = mesh;
    // AddCopy finds the slot of a mesh primitive by this ordinal.
    m_meshOrdinals[slot] = ordinal;
    ++m_meshCount;
    return ordinal;
}

// Adds ready-made triangle records as a mesh primitive without taking a mesh slot, so m_meshCount
// stays unchanged and kMaxMeshes isn't checked.
int CQuorvCDShapeRigid::AddMeshTriangles(const void* records, unsigned bytes)
{
    // A trailing partial record is dropped by the integer division.
    const int32_t count = int32_t(bytes / sizeof(t_triangle_record));
    if (count < 1 || !records) {
        Error("CD-shape \"%s\": %u bytes hold no triangle record; nothing added", NameText(), bytes);
        return -1;
    }
    std::unique_ptr<t_triangle_record[]> triangles = NewTriangles(count);
    if (!triangles)
        return -1;
    std::memcpy(static_cast<void*>(triangles.get()), records, sizeof(t_triangle_record) * size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        // Every entry is compiled as a triangle: its code word says so whatever was given.
        triangles[size_t(i)].code = kCompiledTriangleCode;
        // Only the top byte of the given tag survives: 0x12345678 becomes 0x12000000.
        triangles[size_t(i)].tag &= 0xff000000u;
    }
    return AppendMesh(std::move(triangles), count);
}

int CQuorvCDShapeRigid::AddCopy(CQuorvCDShapeRigid* source, int index)
{
    Invalidate();
    if (!HasHead("no primitive can be copied in"))
        return -1;
    // The lookup comes after Invalidate and yields a pointer into the source's records, which may
    // be this very shape's.
    const ShapeRecord* found = source ? source->GetPrim(index) : nullptr;
    if (!found)
        return -1;
    ShapeRecord copy = *found;  // by value: the append below may move the pool
    // Other primitives hold no triangle array, so the record can be appended as it is.
    if (copy.code != SHAPE_MESH)
        return Append(copy);

    // The copy owns triangles of its own; a mesh that had a slot takes one here.
    int32_t source_slot = -1;
    // A mesh added through AddMeshTriangles has no slot, so the search can end with -1.
    for (int32_t s = 0; s < source->m_meshCount; ++s) {
        if (source->m_meshOrdinals[s] == index)
            source_slot = s;
    }
    // Only a copy that needs a slot is held to the limit; a mesh without one can still be copied
    // when all slots are taken.
    if (source_slot >= 0 && m_meshCount >= kMaxMeshes) {
        Error("CD-shape \"%s\": a copy of a mesh would be a ninth mesh; nothing added", NameText());
        return -1;
    }
    const int32_t count = ShapeMeshTriangleCount(copy);
    std::unique_ptr<t_triangle_record[]> triangles = NewTriangles(count);
    if (!triangles)
        return -1;
    // Until the pointer is replaced below, copy.triangles still refers to the source's array.
    std::copy_n(copy.triangles, count, triangles.get());
    const int32_t slot = source_slot >= 0 ? m_meshCount : -1;
    if (slot >= 0) {
        // The copied tags carry the source's slot and must name the one taken here.
        for (int32_t i = 0; i < count; ++i)
            triangles[size_t(i)].tag = TagWithSlot(triangles[size_t(i)].tag, slot);
    }
    // Replaces the source's pointer, so the two records don't share one array.
    copy.triangles = triangles.release();
    const int ordinal = Append(copy);
    if (slot >= 0) {
        // Holds for a copy within one shape too: the new slot lies past every used one, so it
        // can't be source_slot.
        m_meshes[slot] = source->m_meshes[source_slot];
        m_meshOrdinals[slot] = ordinal;
        ++m_meshCount;
    }
    return ordinal;
}

// The byte count GetMeshTriangleData writes for the same primitive; 0 if the index names no mesh.
int CQuorvCDShapeRigid::GetMeshTriangleDataSize(int index)
{
    const ShapeRecord* record = PrimOfCode(index, SHAPE_MESH);
    return record ? ShapeMeshTriangleCount(*record) * int(sizeof(t_triangle_record)) : 0;
}

// The caller's buffer must hold GetMeshTriangleDataSize bytes. Returns 1 when the records were
// copied, 0 with the buffer untouched otherwise.
int CQuorvCDShapeRigid::GetMeshTriangleData(int index, void* out)
{
    const ShapeRecord* record = PrimOfCode(index, SHAPE_MESH);
    if (!record || !record->triangles)
        return 0;
    std::memcpy(out, record->triangles, sizeof(t_triangle_record) * size_t(ShapeMeshTriangleCount(*record)));
    return 1;
}

int CQuorvCDShapeRigid::GetMeshTriangleCount(int index, int* out)
{
    const ShapeRecord* record = PrimOfCode(index, SHAPE_MESH);
    if (!record)
        return 0;
    *out = ShapeMeshTriangleCount(*record);
    return 1;
}

// Writes nine floats, x, y, z of each corner in turn, or returns 0 and leaves out alone when the
// primitive is no mesh or the triangle number is out of range.
int CQuorvCDShapeRigid::GetMeshTriangle(int index, int triangle, float* out)
{
    const ShapeRecord* record = PrimOfCode(index, SHAPE_MESH);
    if (!record || !record->triangles || triangle < 0 || triangle >= ShapeMeshTriangleCount(*record))
        return 0;
    std::copy_n(record->triangles[triangle].vertices, 9, out);
    return 1;
}
