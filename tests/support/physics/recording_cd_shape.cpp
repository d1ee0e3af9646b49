/*
 * Keeps collision primitives as plain records and answers queries from them. The Add calls that
 * succeed append one record and answer its index, which the getters and setters take later. A
 * getter or setter that answers 0 has changed nothing: the index is out of range or, for the shape
 * getters, the record is of another kind. What the three parameters mean depends on the kind
 * alone, so a getter must read them in the order its Add call wrote them. The mesh resolver is a
 * separate lookup by name.
 */
#include "support/physics/recording_cd_shape.h"

namespace physics_test {

// The index is the position in prims, so it holds until Clear.
int CRecordingCDShape::Add(int kind, float a, float b, float c)
{
    t_prim prim;
    prim.kind = kind;
    prim.params[0] = a;
    prim.params[1] = b;
    prim.params[2] = c;
    prim.tm.SetIdentity();
    prims.push_back(prim);
    return static_cast<int>(prims.size()) - 1;
}

int CRecordingCDShape::AddBox(const Vec3* size) { return Add(CDK_BOX, size->x, size->y, size->z); }

int CRecordingCDShape::AddSphere(float radius) { return Add(CDK_SPHERE, radius, 0.0f, 0.0f); }

int CRecordingCDShape::AddCylinder(float radius, float height) { return Add(CDK_CYLINDER, radius, height, 0.0f); }

int CRecordingCDShape::AddCone(float radius, float ignored, float height)
{
    return Add(CDK_CONE, radius, ignored, height);
}

int CRecordingCDShape::AddMesh(const Vec3*, int vertex_count, int format, const int32_t*, int index_count,
                               CMesh* source, int)
{
    // Any format but 8 adds no record, and the -1 answered is an index Has refuses.
    if (format != 8)
        return -1;
    const int index = Add(CDK_MESH, 0.0f, 0.0f, 0.0f);
    // Only the counts and the source pointer are kept, not the vertices or indices; the record
    // does not own the mesh.
    Prim(index).mesh = source;
    Prim(index).vertex_count = vertex_count;
    Prim(index).index_count = index_count;
    return index;
}

int CRecordingCDShape::GetBoxSize(int index, Vec3* size)
{
    if (!Has(index) || Prim(index).kind != CDK_BOX)
        return 0;
    *size = Vec3(Prim(index).params[0], Prim(index).params[1], Prim(index).params[2]);
    return 1;
}

int CRecordingCDShape::GetSphereRadius(int index, float* radius)
{
    if (!Has(index) || Prim(index).kind != CDK_SPHERE)
        return 0;
    *radius = Prim(index).params[0];
    return 1;
}

int CRecordingCDShape::GetCylinder(int index, float* radius, float* height)
{
    if (!Has(index) || Prim(index).kind != CDK_CYLINDER)
        return 0;
    *radius = Prim(index).params[0];
    *height = Prim(index).params[1];
    return 1;
}

int CRecordingCDShape::GetCone(int index, float* radius, float* ignored, float* height)
{
    if (!Has(index) || Prim(index).kind != CDK_CONE)
        return 0;
    *radius = Prim(index).params[0];
    *ignored = Prim(index).params[1];
    *height = Prim(index).params[2];
    return 1;
}

int CRecordingCDShape::SetPrimitiveTM(int index, const Matrix44* tm)
{
    if (!Has(index))
        return 0;
    Prim(index).tm = *tm;
    return 1;
}

int CRecordingCDShape::GetPrimitiveTM(int index, Matrix44* out)
{
    if (!Has(index))
        return 0;
    *out = Prim(index).tm;
    return 1;
}

int CRecordingCDShape::SetPrimitiveMaterial(int index, int material)
{
    if (!Has(index))
        return 0;
    // Kept in 16 bits, so only values from -32768 to 32767 come back unchanged.
    Prim(index).material = static_cast<int16_t>(material);
    return 1;
}

CMesh* CFakeMeshResolver::Resolve(const char* name)
{
    // A null name must not reach the std::string key, so it is replaced first; find, unlike
    // operator[], adds no entry for an unknown name.
    auto found = meshes.find(name ? name : "");
    return found == meshes.end() ? nullptr : found->second;
}

} // namespace physics_test
