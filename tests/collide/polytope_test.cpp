/*
 * Checks the parts from which face contacts are built: the box and cylinder tables, their set-up
 * from float records, support points, contact reduction by angle, polygon clipping and the final
 * emission of contacts. WalkTables proves the tables consistent through their own indices, while
 * the small wrappers Reduce and Clip give the raw-pointer routines vectors to work on. Clipped
 * points are triples of x, y and a height h, and emission later turns h into a depth. Random
 * polygons are also clipped by a simple second clipper, whose area serves as the expected value.
 */
#include "collide/poly/face_clip.h"
#include "collide/poly/polytope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace {

void ExpectNear(const Vec3& v, const Vec3& want, float tol = 1e-5f)
{
    EXPECT_NEAR(v.x, want.x, tol);
    EXPECT_NEAR(v.y, want.y, tol);
    EXPECT_NEAR(v.z, want.z, tol);
}

// Every face loop is counter-clockwise seen from outside with every vertex on or below its
// plane, its stored normal is the loop's cross product, each neighbour shares the edge reversed,
// and every adjacency is symmetric.
void WalkTables(const ConvexPolytope& p)
{
    const Vec3 centre(p.centre[0], p.centre[1], p.centre[2]);
    for (int f = 0; f < p.faceCount; ++f) {
        const PolytopeFace& face = p.faces[f];
        const int n = face.vertexCount;
        const Vec3 a = PolytopeVertexPos(p, PolytopeFaceVertex(p, f, 0));
        const Vec3 b = PolytopeVertexPos(p, PolytopeFaceVertex(p, f, 1));
        const Vec3 c = PolytopeVertexPos(p, PolytopeFaceVertex(p, f, 2));
        const Vec3 normal = PolytopeFaceNormal(p, f);
        // The normal is not scaled to unit length, so its size depends on the face's first two
        // edges and must match too.
        ExpectNear(normal, Vec3Cross(Vec3Sub(b, a), Vec3Sub(c, b)), 1e-6f);
        // A positive product means that the normal points away from the centre; a loop wound the
        // wrong way fails here.
        EXPECT_GT(Vec3Dot(normal, Vec3Sub(a, centre)), 0.0f) << "face " << f;
        for (int v = 0; v < p.vertexCount; ++v)
            EXPECT_LE(Vec3Dot(normal, Vec3Sub(PolytopeVertexPos(p, v), a)), 1e-6f) << "face " << f << " vertex " << v;
        for (int i = 0; i < n; ++i) {
            const int from = PolytopeFaceVertex(p, f, i), to = PolytopeFaceVertex(p, f, (i + 1) % n);
            // Entry i is the face across the edge from vertex i to vertex i + 1, so the neighbour
            // list runs in step with the vertex loop.
            const int other = p.indices[face.neighbourOffset + i];
            bool shared = false;
            // Two outward faces walk their common edge in opposite directions, so the neighbour
            // must contain it as to, then from. The remainder also covers the edge that closes the
            // loop.
            for (int j = 0; j < p.faces[other].vertexCount; ++j)
                shared |= PolytopeFaceVertex(p, other, j) == to &&
                          PolytopeFaceVertex(p, other, (j + 1) % p.faces[other].vertexCount) == from;
            EXPECT_TRUE(shared) << "face " << f << " edge " << i;
        }
    }
    for (int v = 0; v < p.vertexCount; ++v) {
        const PolytopeVertex& vertex = p.vertices[v];
        // If v lists a neighbour, that neighbour must list v; with a one-way link, a search moving
        // from vertex to vertex could not go back.
        for (int j = 0; j < vertex.adjacencyCount; ++j) {
            const PolytopeVertex& other = p.vertices[p.indices[vertex.adjacencyOffset + j]];
            bool back = false;
            for (int k = 0; k < other.adjacencyCount; ++k)
                back |= p.indices[other.adjacencyOffset + k] == v;
            EXPECT_TRUE(back) << "vertex " << v;
        }
    }
}

std::set<int> Adjacent(const ConvexPolytope& p, int v)
{
    std::set<int> out;
    for (int j = 0; j < p.vertices[v].adjacencyCount; ++j)
        out.insert(p.indices[p.vertices[v].adjacencyOffset + j]);
    return out;
}

TEST(Polytope, TemplatesAreConsistent)
{
    WalkTables(g_unitBoxPolytope);
    WalkTables(g_unitCylinderPolytope);
    // Two rings of 16 vertices, and 16 side faces plus two caps.
    EXPECT_EQ(g_unitCylinderPolytope.vertexCount, 32);
    EXPECT_EQ(g_unitCylinderPolytope.faceCount, 18);
    // The first side spans 22.5 degrees at height 1, so its normal is (sin 22.5, 1 - cos 22.5, 0).
    // The caps are faces 16 and 17, with length 0.05826 from two neighbouring rim edges.
    ExpectNear(PolytopeFaceNormal(g_unitCylinderPolytope, 0), Vec3(0.382683f, 0.07612f, 0.0f));
    EXPECT_NEAR(PolytopeFaceNormal(g_unitCylinderPolytope, 16).z, -0.05826f, 1e-5f);
    EXPECT_NEAR(PolytopeFaceNormal(g_unitCylinderPolytope, 17).z, 0.05826f, 1e-5f);
    // Vertices 0 to 15 form one ring and 16 to 31 the other: vertex 0 meets its ring neighbours 1
    // and 15, and 16 straight across. The ring closes, so 16 meets 31.
    EXPECT_EQ(Adjacent(g_unitCylinderPolytope, 0), (std::set<int>{16, 1, 15}));
    EXPECT_EQ(Adjacent(g_unitCylinderPolytope, 16), (std::set<int>{17, 0, 31}));
}

TEST(Polytope, CylinderSetUpFrames)
{
    // The field e1 is the world direction that local x must map to. An axis along z takes a
    // different one from the other two axes.
    struct t_case {
        Vec3 axis, e1;
    } cases[] = {{Vec3(0, 1, 0), Vec3(0, 0, -1)}, {Vec3(1, 0, 0), Vec3(0, 0, -1)}, {Vec3(0, 0, 1), Vec3(1, 0, 0)}};
    for (const t_case& c : cases) {
        const Vec3 p0(1, 2, 3);
        const Vec3 p1 = Vec3Add(p0, Vec3Scale(c.axis, 3.0f));
        const float cylinder[7] = {p0.x, p0.y, p0.z, p1.x, p1.y, p1.z, 0.5f};
        ShapeParams params;
        // Bits set beforehand must survive: the set-up adds the shape's code to the word and does
        // not replace it.
        params.word = 0x1200;
        ConvexPolytope poly;
        poly.params = &params;
        Matrix44 xform;
        CylinderToPolytope(cylinder, poly, xform);
        EXPECT_EQ(params.word, 0x1200u | SHAPE_CODE_CYLINDER);
        EXPECT_EQ(poly.params, &params);
        // The vertex table is shared with the global template and not copied; only the transform
        // carries the size and place.
        EXPECT_EQ(poly.vertices, g_unitCylinderPolytope.vertices);
        // Local z = 0 lies on the p0 cap and z = 1 on the p1 cap, while local x = 1 lies one
        // radius out.
        ExpectNear(xform.TransformPoint(Vec3(1, 0, 0)), Vec3Add(p0, Vec3Scale(c.e1, 0.5f)), 1e-4f);
        ExpectNear(xform.TransformPoint(Vec3(1, 0, 1)), Vec3Add(p1, Vec3Scale(c.e1, 0.5f)), 1e-4f);
    }
    const float obb[16] = {0, -1, 0, 5, 1, 0, 0, 6, 0, 0, 1, 7, 1, 2, 3, 0};
    ShapeParams params;
    ConvexPolytope box;
    box.params = &params;
    Matrix44 xform;
    ObbToPolytope(obb, box, xform);
    EXPECT_EQ(params.word, SHAPE_CODE_BOX);
    // The first axis is (0, 1, 0) with half extent 1 and the second (-1, 0, 0) with 2, so the
    // corner is the centre plus (-2, 1, 3).
    ExpectNear(xform.TransformPoint(Vec3(1, 1, 1)), Vec3(5 - 2, 6 + 1, 7 + 3));
}

TEST(Polytope, Supports)
{
    ShapeParams box_code, cylinder_code;
    box_code.word = SHAPE_CODE_BOX;
    cylinder_code.word = SHAPE_CODE_CYLINDER;
    // Copies, so that attaching params does not alter the shared templates, one of which is used
    // without params below.
    ConvexPolytope box = g_unitBoxPolytope, cylinder = g_unitCylinderPolytope;
    box.params = &box_code;
    cylinder.params = &cylinder_code;
    int start = 0;
    // A zero component picks the positive side of the box, so a zero direction gives the corner
    // (1, 1, 1).
    ExpectNear(PolytopeSupport(box, Vec3(0, 0, 0), &start), Vec3(1, 1, 1));
    // With no sideways part the cylinder answers with the centre of a cap, and a zero z component
    // picks the p0 cap.
    ExpectNear(PolytopeSupport(cylinder, Vec3(0, 0, 0), &start), Vec3(0, 0, 0));
    ExpectNear(PolytopeSupport(cylinder, Vec3(0, 0, -1), &start), Vec3(0, 0, 0));
    ExpectNear(PolytopeSupport(cylinder, Vec3(0, 0, 1), &start), Vec3(0, 0, 1));
    ExpectNear(PolytopeSupport(cylinder, Vec3(0, -3, 1), &start), Vec3(0, -1, 1));  // the rim, not a vertex
    const ConvexPolytope general = g_unitBoxPolytope;  // no params: the vertex search
    ExpectNear(PolytopeSupport(general, Vec3(-1, -1, -1), &start), Vec3(-1, -1, -1));
    // The vertex search leaves the index of the vertex it found in start.
    EXPECT_EQ(start, 7);
}

std::vector<int> Reduce(const std::vector<std::pair<float, float>>& pts, int m, int first)
{
    std::vector<float> flat;
    for (auto [x, y] : pts)
        flat.insert(flat.end(), {x, y, 0.0f});
    // One slot more than there are points, filled with -7, so the tests can see that nothing is
    // written past the first m entries.
    std::vector<int> out(pts.size() + 1, -7);
    ReduceContactsByAngle(int(pts.size()), flat.data(), m, first, out.data());
    return out;
}

TEST(ContactReduction, AngleOrderCases)
{
    const std::vector<std::pair<float, float>> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The result starts with the given first index and goes on counter-clockwise: from corner 2 to
    // 3, 0 and 1.
    EXPECT_EQ(Reduce(square, 4, 2), (std::vector<int>{2, 3, 0, 1, -7}));
    EXPECT_EQ(Reduce(square, 1, 2), (std::vector<int>{2, -7, -7, -7, -7}));
    std::vector<std::pair<float, float>> octagon;
    for (int k = 0; k < 8; ++k)
        octagon.push_back({std::cos(float(k) * 0.785398163f), std::sin(float(k) * 0.785398163f)});
    const std::vector<int> oct = Reduce(octagon, 4, 0);
    // Four picks from eight points 45 degrees apart take every second one, which spaces them by 90
    // degrees.
    EXPECT_EQ(std::vector<int>(oct.begin(), oct.begin() + 4), (std::vector<int>{0, 2, 4, 6}));
    // Points 3 and 4 coincide: the tie goes to the lower index.
    const std::vector<std::pair<float, float>> diamond = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {0, -1}};
    const std::vector<int> d = Reduce(diamond, 4, 0);
    EXPECT_EQ(std::vector<int>(d.begin(), d.begin() + 4), (std::vector<int>{0, 1, 2, 3}));
}

TEST(ContactReduction, CollinearPointsGiveDistinctIndices)
{
    // Seen from the middle point, the others lie in only two directions, so the angles cannot tell
    // them apart. The reduction must still return m different valid indices, up to all five.
    const std::vector<std::pair<float, float>> line = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    for (int m = 1; m <= 5; ++m) {
        const std::vector<int> out = Reduce(line, m, 1);
        const std::set<int> distinct(out.begin(), out.begin() + m);
        EXPECT_EQ(int(distinct.size()), m);
        // This also catches the filler -7, which would otherwise count as one more distinct value.
        EXPECT_GE(*distinct.begin(), 0);
        EXPECT_LE(*distinct.rbegin(), 4);
    }
}

struct t_clip {
    std::vector<float> points;  // x, y, h
    int Count() const { return int(points.size() / 3); }
};

// The outline q holds x, y pairs and the polygon p holds x, y, h triples. FaceClip receives a
// writable pointer to q, so q is taken by value and shared inputs such as kUnitSquare stay
// unchanged.
t_clip Clip(std::vector<float> q, const std::vector<float>& p)
{
    ClipRing::t_node pool[35];
    t_clip out;
    // The result is given its full capacity before the call, since FaceClip writes through a bare
    // pointer, and is cut down to the returned count afterwards.
    out.points.resize(3 * kMaxClipPoints);
    const int c = FaceClip(q.data(), int(q.size() / 2), p.data(), int(p.size() / 3), pool, 35, out.points.data());
    out.points.resize(3 * c);
    return out;
}

// Rounded to 1e-4 and unordered, so results that start at another vertex or run the other way
// compare equal. Repeated points merge, which is why some tests check Count() as well.
std::set<std::pair<float, float>> PointSet(const t_clip& c)
{
    std::set<std::pair<float, float>> s;
    for (int i = 0; i < c.Count(); ++i)
        s.insert({std::round(c.points[3 * i] * 1e4f) / 1e4f, std::round(c.points[3 * i + 1] * 1e4f) / 1e4f});
    return s;
}

// Twice the enclosed area, positive for a counter-clockwise loop; callers that need the area halve
// it. An empty result gives 0.
float SignedArea(const t_clip& c)
{
    float a = 0.0f;
    for (int i = 0; i < c.Count(); ++i) {
        const int j = (i + 1) % c.Count();
        a += c.points[3 * i] * c.points[3 * j + 1] - c.points[3 * j] * c.points[3 * i + 1];
    }
    return a;
}

const std::vector<float> kUnitSquare = {0, 0, 1, 0, 1, 1, 0, 1};

TEST(FaceClip, OverlapInsideOutsideAndTouching)
{
    // The corner (1, 1) of the result belongs to the outline, which has no heights, so its h of -1
    // has to come from the plane of the clipped polygon.
    const t_clip quarter = Clip(kUnitSquare, {0.5f, 0.5f, -1, 1.5f, 0.5f, -1, 1.5f, 1.5f, -1, 0.5f, 1.5f, -1});
    EXPECT_EQ(PointSet(quarter), (std::set<std::pair<float, float>>{{0.5f, 0.5f}, {1, 0.5f}, {1, 1}, {0.5f, 1}}));
    EXPECT_GT(SignedArea(quarter), 0.0f);
    for (int i = 0; i < quarter.Count(); ++i)
        EXPECT_FLOAT_EQ(quarter.points[3 * i + 2], -1.0f);

    const t_clip inside = Clip(kUnitSquare, {0.25f, 0.25f, 0, 0.75f, 0.25f, 0, 0.75f, 0.75f, 0, 0.25f, 0.75f, 0});
    EXPECT_EQ(inside.Count(), 4);
    EXPECT_GT(SignedArea(inside), 0.0f);

    EXPECT_EQ(Clip(kUnitSquare, {2, 0, 0, 3, 0, 0, 3, 1, 0, 2, 1, 0}).Count(), 0);  // outside the right edge
    EXPECT_EQ(Clip(kUnitSquare, {0, 2, 0, 1, 2, 0, 1, 3, 0, 0, 3, 0}).Count(), 0);  // outside a later edge
    EXPECT_EQ(Clip(kUnitSquare, {1, 0, 0, 2, 0, 0, 2, 1, 0, 1, 1, 0}).Count(), 0);  // touching the right edge
}

TEST(FaceClip, BothWindingsGiveTheSameSet)
{
    // The same triangle in both orders, and below it the same square clockwise; the four pairings
    // must agree.
    const std::vector<float> ccw = {-0.5f, 0.2f, 0, 1.4f, 0.3f, 0, 0.4f, 1.6f, 0};
    const std::vector<float> cw = {0.4f, 1.6f, 0, 1.4f, 0.3f, 0, -0.5f, 0.2f, 0};
    const std::vector<float> q_cw = {0, 0, 0, 1, 1, 1, 1, 0};
    const t_clip a = Clip(kUnitSquare, ccw);
    EXPECT_GE(a.Count(), 5);
    EXPECT_EQ(PointSet(a), PointSet(Clip(kUnitSquare, cw)));
    EXPECT_EQ(PointSet(a), PointSet(Clip(q_cw, ccw)));
    EXPECT_EQ(PointSet(a), PointSet(Clip(q_cw, cw)));
}

// Sutherland-Hodgman against a counter-clockwise outline, as the reference clipper.
std::vector<std::pair<float, float>> ReferenceClip(const std::vector<float>& q, std::vector<std::pair<float, float>> p)
{
    const int nq = int(q.size() / 2);
    for (int j = 0; j < nq && !p.empty(); ++j) {
        const float ax = q[2 * j], ay = q[2 * j + 1], bx = q[2 * ((j + 1) % nq)], by = q[2 * ((j + 1) % nq) + 1];
        // Positive to the left of the edge from a to b, which is the inner side of a
        // counter-clockwise outline.
        auto side = [&](std::pair<float, float> v) { return (bx - ax) * (v.second - ay) - (by - ay) * (v.first - ax); };
        std::vector<std::pair<float, float>> out;
        for (size_t i = 0; i < p.size(); ++i) {
            const auto cur = p[i], nxt = p[(i + 1) % p.size()];
            const float sc = side(cur), sn = side(nxt);
            // A point exactly on the edge counts as outside here, but the crossing step below
            // brings it back: with sc = 2 and sn = 0, t is 1 and yields the next point itself.
            if (sc > 0)
                out.push_back(cur);
            if ((sc > 0) != (sn > 0)) {
                // One of the two values is positive and the other is not, so the divisor is never
                // 0. With sc = 1 and sn = -3 the crossing is at t = 1 / 4.
                const float t = sc / (sc - sn);
                out.push_back({cur.first + t * (nxt.first - cur.first), cur.second + t * (nxt.second - cur.second)});
            }
        }
        p = out;
    }
    return p;
}

float Area(const std::vector<std::pair<float, float>>& p)
{
    float a = 0.0f;
    for (size_t i = 0; i < p.size(); ++i) {
        const auto& u = p[i];
        const auto& v = p[(i + 1) % p.size()];
        a += u.first * v.second - v.first * u.second;
    }
    return 0.5f * a;
}

// Random convex polygons (points on a circle in angle order, either winding) clipped by the
// ring agree in area and orientation with the reference clipper.
TEST(FaceClip, AgreesWithAReferenceClipperOnRandomConvexPolygons)
{
    // The fixed seed makes the polygons the same in every run, so a failing round can be repeated.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, so the result is at least 0 and always below 1.
        return float(seed >> 8) / float(1 << 24);
    };
    auto polygon = [&](int n, float cx, float cy, float r) {
        std::vector<float> angles;
        for (int i = 0; i < n; ++i)
            angles.push_back(next() * 6.2831853f);
        // Sorted angles on a circle give a convex, counter-clockwise polygon, as the reference
        // clipper needs for its outline.
        std::sort(angles.begin(), angles.end());
        std::vector<std::pair<float, float>> out;
        for (float a : angles)
            out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        return out;
    };
    for (int round = 0; round < 5000; ++round) {
        // Both counts run from 3 to 16. The second changes once per 14 rounds, so 196 rounds cover
        // each pairing.
        const auto outline = polygon(3 + round % 14, 0, 0, 1);
        const float cx = next() * 2 - 1, cy = next() * 2 - 1, r = 0.3f + next();
        const auto incident = polygon(3 + (round / 14) % 14, cx, cy, r);
        std::vector<float> q, p;
        for (const auto& v : outline)
            q.insert(q.end(), {v.first, v.second});
        std::vector<std::pair<float, float>> given = incident;
        // Odd rounds hand the polygon over clockwise. The reference still gets the
        // counter-clockwise one, so the ring's result must come out counter-clockwise either way.
        if (round & 1)
            std::reverse(given.begin(), given.end());
        for (const auto& v : given)
            p.insert(p.end(), {v.first, v.second, 0.0f});
        const t_clip clipped = Clip(q, p);
        const float want = Area(ReferenceClip(q, incident));
        SCOPED_TRACE(round);
        EXPECT_NEAR(0.5f * SignedArea(clipped), want, 1e-4f);
        // Slivers may collapse to fewer than three points, so the count is checked only where
        // there is a real area.
        if (want > 1e-3f) {
            EXPECT_GE(clipped.Count(), 3);
        }
    }
}

TEST(FaceClip, EmitKeepsPenetratingPointsAndReducesAtMax)
{
    // A square of four points: two below the plane, two above.
    const float r[12] = {0, 0, -0.2f, 1, 0, -0.1f, 1, 1, 0.3f, 0, 1, 0.0f};
    // The frame maps a face point to the world as origin + x * u + y * v: (0, 1) becomes (10, 1,
    // 0).
    t_facePlace place;
    place.origin = Vec3(10, 0, 0);
    place.u = Vec3(1, 0, 0);
    place.v = Vec3(0, 1, 0);
    CollisionContact contacts[8];
    const Vec3 up(0, 0, 1);
    ASSERT_EQ(EmitFaceContacts(r, 4, contacts, 8, place, up, 2.0f), 3);  // h <= 0 only, in order
    ExpectNear(contacts[0].position, Vec3(10, 0, 0));
    // The depth is -h times the last argument: 0.2 * 2 = 0.4. The position stays in the face's
    // plane and does not include h.
    EXPECT_FLOAT_EQ(contacts[0].depth, 0.4f);
    ExpectNear(contacts[2].position, Vec3(10, 1, 0));
    EXPECT_FLOAT_EQ(contacts[2].depth, 0.0f);
    // c == max goes through the reduction: deepest first, then angle order.
    ASSERT_EQ(EmitFaceContacts(r, 4, contacts, 4, place, up, 1.0f), 3);
    ExpectNear(contacts[0].position, Vec3(10, 0, 0));
    ExpectNear(contacts[1].position, Vec3(11, 0, 0));
    ExpectNear(contacts[2].position, Vec3(10, 1, 0));
    // max 2: the deepest and the opposite corner, which lies above the plane.
    EXPECT_EQ(EmitFaceContacts(r, 4, contacts, 2, place, up, 1.0f), 1);
    EXPECT_EQ(EmitFaceContacts(r, 4, contacts, 0, place, up, 1.0f), 0);
}

}  // namespace
