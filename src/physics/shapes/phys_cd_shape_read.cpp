// The collision-shape definition: reading it (with mesh binding through the resolver) and
// writing it back, through the primitive operations of the rigid shape.
#include "foundation/io/ostream.h"
#include "foundation/kernel/assert.h"
#include "mesh/meshes/mesh_base.h"
#include "physics/iface/phys_shape.h"
#include "physics/sim/phys_tokens.h"
#include "render/vertex/fvf_vertex.h"

#include <cmath>
#include <cstring>

namespace {

// Most an axis of a primitive's transform may differ from length 1 without a message.
constexpr float kScaleTolerance = 0.05f;

// Reads rows 0-2 of a transform (four numbers each); row 3 is (0, 0, 0, 1).
int ReadTransform(CIStream* stream, Matrix44* tm)
{
    // The loop fills m[0] to m[11], so row 3 comes from this identity.
    tm->SetIdentity();
    for (int i = 0; i < 12; ++i)
        if (!ReadPhysNumber(stream, &tm->m[i]))
            return 0;
    return 1;
}

// Measures columns 0 to 2, the local axes. A length of 1.04 passes, while 0.9 is 0.1 away from 1
// and counts as scale. A mirrored axis still has length 1 and passes.
bool HasScale(const Matrix44& tm)
{
    for (int axis = 0; axis < 3; ++axis) {
        const Vec3 column = tm.GetColumn(axis);
        const float length = std::sqrt(column.x * column.x + column.y * column.y + column.z * column.z);
        // The test is a negated <= so that a NaN length, for which the comparison is false, counts
        // as scale too.
        if (!(std::fabs(length - 1.0f) <= kScaleTolerance))
            return true;
    }
    return false;
}

// Negates the local y axis (column 1).
void NegateAxisY(Matrix44* tm)
{
    // Rows lie one after another in m, so column 1 is every fourth number from m[1]. Negating
    // twice restores the matrix, which the reading and writing of negative heights rely on.
    tm->m[1] = -tm->m[1];
    tm->m[5] = -tm->m[5];
    tm->m[9] = -tm->m[9];
}

} // namespace

int CPhysCDShape::SkipDefinition(CIStream* stream)
{
    return SkipTokenBlock(stream) ? 1 : 0;
}

// Returns 0 at the first token that does not fit; primitives added before it stay in the shape.
int CPhysCDShapeRigid::Read(CIStream* stream, IMeshResolver* resolver)
{
    int32_t format = 0;
    int32_t count = 0;
    if (!ExpectPhysToken(stream, TK_LBRACE) || !ReadPhysInteger(stream, &format) || !ReadPhysInteger(stream, &count))
        return 0;
    // Format 2 and later carry an extension point; it holds nothing yet.
    for (int entry = 0; entry < count; ++entry)
        if (!ReadPrimitive(stream, resolver, entry))
            return 0;
    // The count must match the entries: with one entry too many, the next token is a number of its
    // transform instead of the brace, and the read fails.
    return ExpectPhysToken(stream, TK_RBRACE);
}

// Returns 0 for input that cannot be parsed, which ends Read, and 1 when reading can go on, even
// if this entry gave no primitive. Entries can be skipped, so entry serves the messages only and
// the primitive is addressed by the index its Add call returns.
int CPhysCDShapeRigid::ReadPrimitive(CIStream* stream, IMeshResolver* resolver, int entry)
{
    Matrix44 tm;
    int32_t kind = 0;
    if (!ReadTransform(stream, &tm) || !ReadPhysInteger(stream, &kind))
        return 0;
    // Scale is reported but the primitive is still added with the transform as read.
    if (HasScale(tm))
        Error("CD-shape \"%s\" primitive #%d TM contains unsupported scale !", GetName() ? GetName() : "", entry);
    float p[3] = {};
    int index = -1;
    t_prim_mesh mesh_entry;
    switch (kind) {
    case CDK_BOX: {
        if (!ReadPhysNumber(stream, &p[0]) || !ReadPhysNumber(stream, &p[1]) || !ReadPhysNumber(stream, &p[2]))
            return 0;
        // A box is symmetric about its centre, so the signs carry nothing: (-2, 3, 1) becomes (2,
        // 3, 1).
        const Vec3 size(std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2]));
        index = AddBox(&size);
        break;
    }
    case CDK_SPHERE:
        if (!ReadPhysNumber(stream, &p[0]))
            return 0;
        index = AddSphere(std::fabs(p[0]));
        break;
    case CDK_CYLINDER:
        if (!ReadPhysNumber(stream, &p[0]) || !ReadPhysNumber(stream, &p[1]))
            return 0;
        // A negative height turns the local y axis round in the transform, yet the height itself
        // is passed on with its sign. Write looks for that sign to undo the turn.
        if (p[1] < 0.0f)
            NegateAxisY(&tm);
        index = AddCylinder(p[0], p[1]);
        break;
    case CDK_CONE:
        if (!ReadPhysNumber(stream, &p[0]) || !ReadPhysNumber(stream, &p[1]) || !ReadPhysNumber(stream, &p[2]))
            return 0;
        if (p[2] < 0.0f)
            NegateAxisY(&tm);
        index = AddCone(p[0], p[1], p[2]);
        break;
    case CDK_MESH: {
        t_phys_token name(stream);
        if (!name.Is(TK_STRING))
            return 0;
        CMesh* mesh = resolver ? resolver->Resolve(name.token.text) : nullptr;
        // A null mesh never enters the set, because BindMesh is called with a resolved mesh only;
        // an unresolved name therefore falls through to the message below.
        if (m_bound_meshes.count(mesh))
            return 1;  // bound already: no second primitive
        index = mesh ? BindMesh(mesh) : -1;
        if (index < 0) {
            Error("%s: unable to bind mesh \"%s\"", "CPhysCDShapeRigid", name.token.text);
            return 1;
        }
        // The name has to be taken here, since the token frees its text at the end of this case.
        mesh_entry = t_prim_mesh{name.token.text, mesh->GetNumTriangles()};
        break;
    }
    default:
        Error("CD-shape \"%s\" primitive #%d has unknown kind %d", GetName() ? GetName() : "", entry, kind);
        return 0;
    }
    if (index < 0)
        return 1;  // the plug-in refused the primitive
    // Keeps m_prim_meshes parallel to the primitive indices. Index 3 with one entry present grows
    // it to four; slots 1 and 2 stay without a name, as does the slot of a box or other primitive
    // that is not a mesh.
    if (m_prim_meshes.size() <= static_cast<size_t>(index))
        m_prim_meshes.resize(static_cast<size_t>(index) + 1);
    m_prim_meshes[static_cast<size_t>(index)] = std::move(mesh_entry);
    SetPrimitiveTM(index, &tm);
    return 1;
}

// Returns the new primitive's index, or -1 when the mesh has no triangles, its data cannot be had
// or an index is out of range. A mesh already in the set gives 0, which is also a possible index,
// so ReadPrimitive looks in the set before it calls.
int CPhysCDShapeRigid::BindMesh(CMesh* mesh)
{
    if (!m_bound_meshes.insert(mesh).second)
        return 0;
    std::vector<uint8_t> vertex_bytes;
    int vertex_count = 0;
    const int triangles = mesh->GetNumTriangles();
    if (triangles <= 0 || !mesh->GetVerticesAs(FVF_XYZ, &vertex_bytes, &vertex_count))
        return -1;
    int index_size = 0;
    const void* raw = mesh->LockIndices(&index_size, 1);
    if (!raw)
        return -1;
    std::vector<int32_t> indices(static_cast<size_t>(triangles) * 3);
    bool in_range = true;
    for (size_t i = 0; i < indices.size(); ++i) {
        // Any size other than 4 is read as 16-bit unsigned, so 65535 stays positive. A 32-bit
        // index with the top bit set turns negative and fails the range test.
        indices[i] = index_size == 4 ? static_cast<const int32_t*>(raw)[i] : static_cast<const uint16_t*>(raw)[i];
        in_range = in_range && indices[i] >= 0 && indices[i] < vertex_count;
    }
    // Unlocking comes before the range verdict so that a rejected mesh is not left locked.
    mesh->UnlockIndices(1);
    if (!in_range || vertex_bytes.size() < static_cast<size_t>(vertex_count) * sizeof(Vec3))
        return -1;  // the plug-in must never index past the vertices
    std::vector<Vec3> vertices(static_cast<size_t>(vertex_count));
    std::memcpy(vertices.data(), vertex_bytes.data(), vertices.size() * sizeof(Vec3));
    // The count passed is that of indices, not triangles: 12 triangles give 36.
    return AddMesh(vertices.data(), vertex_count, 8, indices.data(), static_cast<int>(indices.size()), mesh, 0);
}

// Answers for mesh primitives that ReadPrimitive recorded with a name; otherwise returns 0 and
// leaves *out alone.
int CPhysCDShapeRigid::GetReadMeshTriangleCount(int index, int* out)
{
    if (index < 0 || static_cast<size_t>(index) >= m_prim_meshes.size() || GetPrimitiveKind(index) != CDK_MESH ||
        m_prim_meshes[static_cast<size_t>(index)].name.empty())
        return 0;
    *out = m_prim_meshes[static_cast<size_t>(index)].triangle_count;
    return 1;
}

// Mirrors the order ReadPrimitive expects: twelve transform numbers, the kind, its parameters,
// then the name for a mesh. After a failed write ok stops further output, but the block is still
// closed.
int CPhysCDShapeRigid::Write(COStream* stream)
{
    stream->BeginBlock();
    const int count = GetPrimitiveCount();
    int ok = stream->WriteInt(kDefinitionFormat) && stream->WriteInt(count);
    for (int i = 0; ok && i < count; ++i) {
        Matrix44 tm;
        tm.SetIdentity();
        GetPrimitiveTM(i, &tm);
        const int kind = GetPrimitiveKind(i);
        float p[3] = {};
        int params = 0;
        switch (kind) {
        case CDK_BOX: {
            Vec3 size;
            GetBoxSize(i, &size);
            p[0] = size.x, p[1] = size.y, p[2] = size.z;
            params = 3;
            break;
        }
        case CDK_SPHERE:
            GetSphereRadius(i, &p[0]);
            params = 1;
            break;
        case CDK_CYLINDER:
            GetCylinder(i, &p[0], &p[1]);
            params = 2;
            break;
        case CDK_CONE:
            GetCone(i, &p[0], &p[1], &p[2]);
            params = 3;
            break;
        case CDK_MESH:
            break;
        default:
            AssertFailed("kernel/physics/phys_cd_shape_rigid", __LINE__);
        }
        // Read turns the y axis of a negative height round: write it as it was read, so that the
        // definition reads back to the same transform.
        if ((kind == CDK_CYLINDER || kind == CDK_CONE) && p[params - 1] < 0.0f)
            NegateAxisY(&tm);
        for (int value = 0; ok && value < 12; ++value)
            ok = stream->WriteFloat(tm.m[value]);
        ok = ok && stream->WriteInt(kind);
        for (int param = 0; ok && param < params; ++param)
            ok = stream->WriteFloat(p[param]);
        if (kind == CDK_MESH) {
            // A mesh primitive that did not come through ReadPrimitive may lie past the end of
            // m_prim_meshes, so the bound is tested before its name is used.
            const bool named = static_cast<size_t>(i) < m_prim_meshes.size();
            ok = ok && stream->WriteString(named ? m_prim_meshes[static_cast<size_t>(i)].name.c_str() : "");
        }
    }
    stream->EndBlock();
    return ok ? 1 : 0;
}
