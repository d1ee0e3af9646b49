// Convex polytopes: a constant template in a unit frame (the cube [-1, 1]^3 or a
// 16-sided prism of radius 1 from z = 0 to z = 1) plus a matrix that maps the
// unit frame into the world. The cylinder's and the box's face-clipping contact
// generators set their solids up as polytopes and share the helpers below.
//
// A template's index table holds the vertex adjacency lists (three bytes a vertex,
// vertex order), then for each face its loop (counter-clockwise seen from outside)
// followed by its neighbour list (the face across each loop edge). A face normal is
// (v[loop1] - v[loop0]) x (v[loop2] - v[loop1]): outward, not of unit length.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"

#include <cmath>
#include <cstdint>

struct PolytopeVertex {
    float x, y, z;
    uint16_t adjacencyCount;
    uint16_t adjacencyOffset;  // into the index table
};

struct PolytopeFace {
    uint8_t vertexCount;
    uint16_t loopOffset;       // into the index table
    uint16_t neighbourOffset;  // into the index table (read by no routine here)
    float nx, ny, nz;          // outward, not unit
};

// One word whose low byte is the shape code; the caller owns it.
struct ShapeParams {
    uint32_t word = 0;
};
constexpr uint32_t SHAPE_CODE_CYLINDER = 32;
constexpr uint32_t SHAPE_CODE_BOX = 34;

// A template with its shape's parameter block. Widened from 32-bit words: the four tables and
// the parameter block are native pointers. Any code but 32 and 34 (or no params) makes it an
// arbitrary convex polyhedron searched vertex by vertex.
struct ConvexPolytope {
    const PolytopeVertex* vertices = nullptr;
    const PolytopeFace* faces = nullptr;
    const void* reserved = nullptr;  // null in both templates, never read
    const uint8_t* indices = nullptr;
    int32_t vertexCount = 0;
    int32_t faceCount = 0;
    int32_t edgeCount = 0;  // not read by any routine
    float centre[3] = {};
    ShapeParams* params = nullptr;
};

extern const ConvexPolytope g_unitBoxPolytope;       // 8 vertices, 6 faces, centre (0, 0, 0)
extern const ConvexPolytope g_unitCylinderPolytope;  // 32 vertices, 18 faces, centre (0, 0, 0.5)

// Copies the prism template into polytope (keeping its params, whose code becomes 32) and
// writes the matrix with the columns r*e1, r*e2, L*axis and the translation p0.
void CylinderToPolytope(const float* cylinder, ConvexPolytope& polytope, Matrix44& xform);
// Copies the cube template (code 34) and writes the box's axes times its half extents and its centre.
void ObbToPolytope(const float* obb, ConvexPolytope& polytope, Matrix44& xform);

// out's 3x3 rows = row1 x row2, row2 x row0, row0 x row1 of m's 3x3 (det(m) times the inverse
// transpose); the rest of out is left.
void Mat33Cofactor(const Matrix44& m, Matrix44& out);
// Cofactor(m) * n: the normal of the face mapped by m (direction kept while det(m) > 0).
Vec3 TransformNormalCofactor(const Matrix44& m, const Vec3& n);

inline float InvSqrtExact(float x) { return 1.0f / std::sqrt(x); }

// A unit vector perpendicular to the unit vector a, with the reciprocal square root the caller names.
inline Vec3 PerpendicularUnit(const Vec3& a, float (*inv_sqrt)(float))
{
    if (std::fabs(a.y) <= std::fabs(a.x))
        return Vec3Scale(Vec3(a.z, 0.0f, -a.x), inv_sqrt(a.x * a.x + a.z * a.z));
    return Vec3Scale(Vec3(0.0f, a.z, -a.y), inv_sqrt(a.y * a.y + a.z * a.z));
}

inline Vec3 PolytopeVertexPos(const ConvexPolytope& p, int i)
{
    return Vec3(p.vertices[i].x, p.vertices[i].y, p.vertices[i].z);
}
inline Vec3 PolytopeFaceNormal(const ConvexPolytope& p, int f)
{
    return Vec3(p.faces[f].nx, p.faces[f].ny, p.faces[f].nz);
}
// Vertex index i of face f's loop.
inline int PolytopeFaceVertex(const ConvexPolytope& p, int f, int i)
{
    return p.indices[p.faces[f].loopOffset + i];
}

// The point of the polytope (unit frame) furthest along dir: on the exact unit cylinder or cube
// for codes 32 and 34, else the template vertex a local search from *start reaches (*start then
// holds that vertex).
Vec3 PolytopeSupport(const ConvexPolytope& polytope, const Vec3& dir, int* start);
