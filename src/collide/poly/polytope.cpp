// The cube and prism templates, built at compile time from their vertex rings
// and face loops, and the set-ups and support search over them.
#include "collide/poly/polytope.h"

#include "collide/fast_math.h"

#include <array>

namespace {

// A template's tables: adjacency lists, then each face's loop and neighbour list.
template <int V, int F, int I>
struct t_tables {
    std::array<PolytopeVertex, V> vertices{};
    std::array<PolytopeFace, F> faces{};
    std::array<uint8_t, I> indices{};
};

// Fills the offsets, copies the lists and computes each face normal from its first three loop vertices.
template <int V, int F, int I>
constexpr void FinishTables(t_tables<V, F, I>& t, const int (&adjacent)[V][3], const int (&loop_count)[F],
                            const int* loops, const int* neighbours)
{
    // at runs through the index table, while list further down runs through the input loops. The
    // vertex positions must be filled in before this call, because the face normals are computed
    // from them.
    int at = 0;
    for (int v = 0; v < V; ++v) {
        t.vertices[v].adjacencyCount = 3;
        t.vertices[v].adjacencyOffset = uint16_t(at);
        for (int j = 0; j < 3; ++j)
            t.indices[at++] = uint8_t(adjacent[v][j]);
    }
    int list = 0;
    for (int f = 0; f < F; ++f) {
        const int n = loop_count[f];
        PolytopeFace& face = t.faces[f];
        face.vertexCount = uint8_t(n);
        face.loopOffset = uint16_t(at);
        for (int j = 0; j < n; ++j)
            t.indices[at++] = uint8_t(loops[list + j]);
        face.neighbourOffset = uint16_t(at);
        for (int j = 0; j < n; ++j)
            t.indices[at++] = uint8_t(neighbours[list + j]);
        const PolytopeVertex& a = t.vertices[loops[list]];
        const PolytopeVertex& b = t.vertices[loops[list + 1]];
        const PolytopeVertex& c = t.vertices[loops[list + 2]];
        // For the box's first face, loop 0, 1, 3, the edges are (-2, 0, 0) and (0, -2, 0), and the
        // normal is (0, 0, 4). A loop listed the other way round would turn it inward.
        const float e0[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
        const float e1[3] = {c.x - b.x, c.y - b.y, c.z - b.z};
        face.nx = e0[1] * e1[2] - e0[2] * e1[1];
        face.ny = e0[2] * e1[0] - e0[0] * e1[2];
        face.nz = e0[0] * e1[1] - e0[1] * e1[0];
        list += n;
    }
}

constexpr t_tables<8, 6, 72> MakeBox()
{
    t_tables<8, 6, 72> t;
    // A set bit in the vertex number makes that coordinate negative, so vertex 5 is (-1, 1, -1)
    // and adjacent vertices differ in one bit.
    for (int v = 0; v < 8; ++v) {
        t.vertices[v].x = (v & 1) ? -1.0f : 1.0f;
        t.vertices[v].y = (v & 2) ? -1.0f : 1.0f;
        t.vertices[v].z = (v & 4) ? -1.0f : 1.0f;
    }
    const int adjacent[8][3] = {{1, 2, 4}, {0, 3, 5}, {3, 0, 6}, {1, 2, 7},
                                {6, 0, 5}, {4, 1, 7}, {2, 4, 7}, {3, 6, 5}};
    const int loop_count[6] = {4, 4, 4, 4, 4, 4};
    const int loops[24] = {0, 1, 3, 2, 0, 2, 6, 4, 0, 4, 5, 1, 2, 3, 7, 6, 1, 5, 7, 3, 4, 6, 7, 5};
    const int neighbours[24] = {2, 4, 3, 1, 0, 3, 5, 2, 1, 5, 4, 0, 0, 4, 5, 1, 2, 5, 3, 0, 1, 3, 4, 2};
    FinishTables(t, adjacent, loop_count, loops, neighbours);
    return t;
}

// The cosines of k * pi / 8 for k = 0..4, as floats.
constexpr float kRingCos[5] = {1.0f, 0.92387953f, 0.70710678f, 0.38268343f, 0.0f};

constexpr float RingCos(int k)
{
    // The mask also wraps negative steps, which RingSin needs: RingSin(0) asks for -4, which
    // becomes 12 and gives zero.
    k &= 15;
    if (k <= 4)
        return kRingCos[k];
    if (k <= 8)
        return -kRingCos[8 - k];
    if (k <= 12)
        return -kRingCos[k - 8];
    return kRingCos[16 - k];
}
constexpr float RingSin(int k) { return RingCos(k - 4); }

// Vertices 0 to 15 form the ring at z = 0 and 16 to 31 the one at z = 1. Faces 0 to 15 are the
// sides, 16 the bottom and 17 the top; loops and neighbours depend on this numbering.
constexpr t_tables<32, 18, 288> MakeCylinder()
{
    t_tables<32, 18, 288> t;
    int adjacent[32][3] = {};
    for (int k = 0; k < 16; ++k) {
        t.vertices[k].x = t.vertices[16 + k].x = RingCos(k);
        t.vertices[k].y = t.vertices[16 + k].y = RingSin(k);
        t.vertices[k].z = 0.0f;
        t.vertices[16 + k].z = 1.0f;
        adjacent[k][0] = 16 + k;
        adjacent[k][1] = (k + 15) & 15;
        adjacent[k][2] = (k + 1) & 15;
        adjacent[16 + k][0] = k;
        adjacent[16 + k][1] = 16 + ((k + 15) & 15);
        adjacent[16 + k][2] = 16 + ((k + 1) & 15);
    }
    int loop_count[18] = {};
    int loops[96] = {};
    int neighbours[96] = {};
    for (int k = 0; k < 16; ++k) {
        loop_count[k] = 4;
        const int next = (k + 1) & 15;
        const int side[4] = {next, 16 + next, 16 + k, k};
        // Entry j is the face that shares the edge from side[j] to the following loop vertex, so
        // both lists must keep the same order.
        const int across[4] = {next, 17, (k + 15) & 15, 16};
        for (int j = 0; j < 4; ++j) {
            loops[4 * k + j] = side[j];
            neighbours[4 * k + j] = across[j];
        }
    }
    loop_count[16] = loop_count[17] = 16;
    for (int j = 0; j < 16; ++j) {
        // The bottom ring runs backwards so that its loop is counter-clockwise seen from below.
        // Its edge from 15 - j to 14 - j borders side 14 - j; adding 16 covers j = 15, which gives
        // side 15.
        loops[64 + j] = 15 - j;
        neighbours[64 + j] = (14 - j + 16) & 15;
        loops[80 + j] = 16 + j;
        neighbours[80 + j] = j;
    }
    FinishTables(t, adjacent, loop_count, loops, neighbours);
    return t;
}

constexpr t_tables<8, 6, 72> kBox = MakeBox();
constexpr t_tables<32, 18, 288> kCylinder = MakeCylinder();

// Copies a template into polytope, keeping the caller's params, and sets the shape code.
void CopyTemplate(const ConvexPolytope& source, ConvexPolytope& polytope, uint32_t code)
{
    // The template's own params pointer is null and the assignment would overwrite the caller's,
    // so it is saved first. The vertex, face and index tables are shared with the template, not
    // copied.
    ShapeParams* params = polytope.params;
    polytope = source;
    polytope.params = params;
    // Replaces the low byte alone: a word of 0x1207 becomes 0x1220 for the cylinder. Without
    // params no code is kept and PolytopeSupport searches the vertices.
    if (params)
        params->word = (params->word & ~0xffu) | code;
}

}  // namespace

const ConvexPolytope g_unitBoxPolytope = {
    kBox.vertices.data(), kBox.faces.data(), nullptr, kBox.indices.data(), 8, 6, 12, {0.0f, 0.0f, 0.0f}, nullptr};
const ConvexPolytope g_unitCylinderPolytope = {kCylinder.vertices.data(),
                                               kCylinder.faces.data(),
                                               nullptr,
                                               kCylinder.indices.data(),
                                               32,
                                               18,
                                               48,
                                               {0.0f, 0.0f, 0.5f},
                                               nullptr};

void CylinderToPolytope(const float* cylinder, ConvexPolytope& polytope, Matrix44& xform)
{
    CopyTemplate(g_unitCylinderPolytope, polytope, SHAPE_CODE_CYLINDER);
    const Vec3 p0(cylinder[0], cylinder[1], cylinder[2]);
    const Vec3 d = Vec3Sub(Vec3(cylinder[3], cylinder[4], cylinder[5]), p0);
    const float r = cylinder[6];
    const Vec3 axis = Vec3Scale(d, FastInvSqrt2(Vec3Dot(d, d)));
    const float length = Vec3Dot(d, axis);
    const Vec3 e1 = PerpendicularUnit(axis, FastInvSqrt2);
    // e1, e2 and axis form a right-handed frame, so the matrix has a positive determinant and
    // TransformNormalCofactor keeps normals pointing outward.
    const Vec3 e2 = Vec3Cross(axis, e1);
    xform = Matrix44();
    xform.SetColumn(0, Vec3Scale(e1, r));
    xform.SetColumn(1, Vec3Scale(e2, r));
    xform.SetColumn(2, Vec3Scale(axis, length));
    // The template starts at z = 0, so the origin is the end point p0 and not the midpoint; z = 1
    // lands on the other end.
    xform.SetColumn(3, p0);
    xform.m[15] = 1.0f;
}

void ObbToPolytope(const float* obb, ConvexPolytope& polytope, Matrix44& xform)
{
    CopyTemplate(g_unitBoxPolytope, polytope, SHAPE_CODE_BOX);
    xform = Matrix44();
    for (int i = 0; i < 3; ++i) {
        // Each column is one box axis times its half extent, because the cube reaches from -1 to
        // 1: with a half extent of 2, a unit x of 1 lies 2 along the first axis.
        for (int j = 0; j < 3; ++j)
            xform.m[4 * i + j] = obb[4 * i + j] * obb[12 + j];
        xform.m[4 * i + 3] = obb[4 * i + 3];
    }
    xform.m[15] = 1.0f;
}

void Mat33Cofactor(const Matrix44& m, Matrix44& out)
{
    // The rows are copied before anything is written, so out may be m itself.
    const Vec3 r0(m.m[0], m.m[1], m.m[2]);
    const Vec3 r1(m.m[4], m.m[5], m.m[6]);
    const Vec3 r2(m.m[8], m.m[9], m.m[10]);
    const Vec3 rows[3] = {Vec3Cross(r1, r2), Vec3Cross(r2, r0), Vec3Cross(r0, r1)};
    for (int i = 0; i < 3; ++i) {
        out.m[4 * i] = rows[i].x;
        out.m[4 * i + 1] = rows[i].y;
        out.m[4 * i + 2] = rows[i].z;
    }
}

Vec3 TransformNormalCofactor(const Matrix44& m, const Vec3& n)
{
    // Under unequal scaling the matrix itself would tilt normals. With scales (2, 1, 1) the
    // cofactors are (1, 2, 2): normal (1, 1, 0) becomes (1, 2, 0), still perpendicular to the
    // mapped edge (2, -1, 0). The result is not of unit length.
    Matrix44 cofactor;
    Mat33Cofactor(m, cofactor);
    return Mat34RotateVector(cofactor, n);
}

Vec3 PolytopeSupport(const ConvexPolytope& polytope, const Vec3& dir, int* start)
{
    const uint32_t code = polytope.params ? polytope.params->word & 0xffu : 0;
    if (code == SHAPE_CODE_CYLINDER) {
        const float k = FastInvSqrt2(dir.x * dir.x + dir.y * dir.y);
        const float z = dir.z > 0.0f ? 1.0f : 0.0f;
        // k above 100000 means that dir is almost parallel to the axis, where the radial part
        // gives no reliable direction, so the cap's centre is returned. This branch and the box's
        // leave *start unchanged.
        if (k * 0.00001f > 1.0f)
            return Vec3(0.0f, 0.0f, z);
        return Vec3(dir.x * k, dir.y * k, z);
    }
    if (code == SHAPE_CODE_BOX)
        return Vec3(dir.x >= 0.0f ? 1.0f : -1.0f, dir.y >= 0.0f ? 1.0f : -1.0f, dir.z >= 0.0f ? 1.0f : -1.0f);
    int best = *start;
    float best_value = Vec3Dot(dir, PolytopeVertexPos(polytope, best));
    // Climbs from vertex to neighbour until a full scan finds nothing better, which on a convex
    // solid is the furthest vertex up to the margin below. On the cube's tables, from vertex 0
    // with dir (-1, -1, -1), the path is 0, 1, 3, 7.
    for (int scanned = -1; scanned != best;) {
        scanned = best;
        const PolytopeVertex& vertex = polytope.vertices[scanned];
        for (int j = 0; j < vertex.adjacencyCount; ++j) {
            const int other = polytope.indices[vertex.adjacencyOffset + j];
            const float value = Vec3Dot(dir, PolytopeVertexPos(polytope, other));
            // The margin stops rounding from sending the search back and forth between equally far
            // vertices. It is absolute, so a very short dir can end the search at the starting
            // vertex.
            if (value > best_value + 0.00001f) {
                best = other;
                best_value = value;
            }
        }
    }
    *start = best;
    return PolytopeVertexPos(polytope, best);
}
