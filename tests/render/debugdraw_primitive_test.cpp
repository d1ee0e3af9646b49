// The primitive drawer: which built-in meshes each collision code draws and
// under which world transform, the polygons, the stacks it leaves as they
// were, the line and triangle callbacks, and the built-in meshes themselves.
#include "debugdraw_fixture.h"

#include "render/device/rend_geometry.h"
#include "render/vertex/fvf_vertex.h"
#include "support/render/line_callback_recorder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace render_test {
namespace {

// Runs the primitive drawer on a recording device and compares the captured draws, lines and
// states with tables of expected shapes. A collision code and a float array choose the shape, and
// the caller's matrix places it. The same codes then go through the triangle and line callbacks,
// whose output is checked against the shapes or against what the device drew. The last tests read
// the built-in meshes directly. Tests that loop over codes empty the recorded draws or lines
// between rounds, since the device only adds to them.
constexpr float kTolerance = 2e-4f;

// A rigid matrix: a quarter turn about Z, then a shift.
Matrix44 Placement()
{
    Matrix44 m = IdentityMatrix();
    // Stored by rows with the shift in the fourth column, so (1, 0, 0) lands on (10, 21, 30). The
    // turn makes a transposed matrix or a product in the wrong order visible.
    m.m[0] = 0, m.m[1] = -1, m.m[4] = 1, m.m[5] = 0;
    m.SetTranslation(Vec3(10, 20, 30));
    return m;
}

// The tolerance bounds the distance between the two points, not the error on each axis.
void ExpectNear(const Vec3& actual, const Vec3& expected)
{
    EXPECT_NEAR(Vec3Length(Vec3Sub(actual, expected)), 0.0f, kTolerance)
        << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") for (" << expected.x << ", " << expected.y
        << ", " << expected.z << ")";
}

// One mesh a code draws: its counts, where local points land before the given matrix, and the
// radius across its local X and Y axes (0: not checked).
struct t_mesh_draw {
    int vertices, triangles;
    std::vector<std::pair<Vec3, Vec3>> lands;
    float radius = 0.0f;
};

// A collision code, the float parameters it reads, and the draws it should make, in order.
struct t_code_case {
    int code;
    std::vector<float> p;
    std::vector<t_mesh_draw> draws;
};

const Vec3 kP0(1, 2, 3), kP1(4, 6, 3);  // 5 apart along (0.6, 0.8, 0)
const Vec3 kO(0, 0, 0), kZ(0, 0, 1), kOne(1, 1, 1);
// A 3x4 matrix: a quarter turn about X and a shift of (5, 0, 0).
const std::vector<float> kRows = {1, 0, 0, 5, 0, 0, -1, 0, 0, 1, 0, 0};

// Applies kRows by hand, so the expected points do not depend on the matrix code under test: (1,
// 2, 3) becomes (6, -3, 2).
Vec3 ByRows(const Vec3& v)
{
    return Vec3(v.x + 5, -v.z, v.y);
}

// Takes the first list by value because it is extended and returned. It builds the parameters of
// codes 6 and 16, twelve matrix floats followed by three half sizes.
std::vector<float> Join(std::vector<float> a, const std::vector<float>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Expected points are given before the caller's matrix, and the test applies that matrix to both
// sides. The local points are those of the unit meshes: (0, 0, 1) is the far end of an axis, and
// (1, 1, 1) is a box corner that also reveals the scale of a sphere.
std::vector<t_code_case> Cases()
{
    const Vec3 mid(2.5f, 4, 3), d(0.6f, 0.8f, 0);
    // Two end points and a radius, shared by the capsule, cylinder and cone codes.
    const std::vector<float> segment = {1, 2, 3, 4, 6, 3, 0.5f};
    const t_mesh_draw cube36 = {36, 12, {}}, sphere = {162, 320, {}};
    // Codes that describe a bare line have no radius of their own, so they are drawn as a cylinder
    // of radius 0.1 from one point to the other.
    auto thin = [](const Vec3& from, const Vec3& to) { return t_mesh_draw{78, 72, {{kO, from}, {kZ, to}}, 0.1f}; };
    // Code 2 is two half spheres and an open tube between them. Code 7 extends 99 units each way
    // from the midpoint. Code 8 multiplies its direction by 999 without normalising it: (1.2, 1.6,
    // 0) ends (1198.8, 1598.4, 0) away. Codes 32, 33 and 38 take a length and a radius and lie
    // along local Z from the origin.
    return {
        {2, segment,
         {{82, 144, {{kO, kP0}}, 0.5f}, {82, 144, {{kO, kP1}}, 0.5f}, {36, 36, {{kO, kP0}, {kZ, kP1}}, 0.5f}}},
        {3, segment, {{78, 72, {{kO, kP0}, {kZ, kP1}}, 0.5f}}},
        {4, {1, 2, 3, 2}, {{162, 320, {{kO, kP0}, {kOne, Vec3(3, 4, 5)}}}}},
        {5, {1, 2, 3, 1, 2, 3}, {{36, 12, {{kO, kP0}, {kOne, Vec3(2, 4, 6)}}}}},
        {6, Join(kRows, {1, 2, 3}), {{36, 12, {{kO, Vec3(5, 0, 0)}, {kOne, ByRows(Vec3(1, 2, 3))}}}}},
        {7, {1, 2, 3, 4, 6, 3}, {thin(Vec3Sub(mid, Vec3Scale(d, 99)), Vec3Add(mid, Vec3Scale(d, 99)))}},
        {8, {1, 2, 3, 1.2f, 1.6f, 0}, {thin(kP0, Vec3Add(kP0, Vec3(1198.8f, 1598.4f, 0)))}},
        {9, {1, 2, 3, 4, 6, 3}, {thin(kP0, kP1)}},
        {14, segment, {{40, 36, {{kO, kP0}, {kZ, kP1}}, 0.5f}}},
        {16, Join(kRows, {1, 2, 3}), {{162, 320, {{kO, Vec3(5, 0, 0)}, {kOne, ByRows(Vec3(1, 2, 3))}}}}},
        {32, {4, 0.5f}, {{78, 72, {{kO, kO}, {kZ, Vec3(0, 0, 4)}}, 0.5f}}},
        {33, {4, 0.5f},
         {{82, 144, {{kO, kO}}, 0.5f}, {82, 144, {{kO, Vec3(0, 0, 4)}}, 0.5f}, {36, 36, {{kZ, Vec3(0, 0, 4)}}, 0.5f}}},
        {34, {1, 2, 3}, {{cube36.vertices, cube36.triangles, {{kOne, Vec3(1, 2, 3)}}}}},
        {35, {1, 2, 3}, {{cube36.vertices, cube36.triangles, {{kOne, Vec3(1, 2, 3)}}}}},
        {37, {2}, {{sphere.vertices, sphere.triangles, {{kOne, Vec3(2, 2, 2)}}}}},
        {38, {4, 0.5f}, {{40, 36, {{kO, kO}, {kZ, Vec3(0, 0, 4)}}, 0.5f}}},
        {46, {1, 2, 3}, {{sphere.vertices, sphere.triangles, {{kOne, Vec3(1, 2, 3)}}}}},
    };
}

TEST_F(DebugDrawTest, EachCodeDrawsItsMeshesUnderTheMatrixTimesItsLocalFrame)
{
    const Matrix44 m = Placement();
    for (const t_code_case& test : Cases()) {
        SCOPED_TRACE(test.code);
        m_device.m_draws.clear();
        GuiDrawPrimitive(&m_device, m, test.code, test.p.data(), nullptr);
        // Stops the test on a wrong count, since the loop below indexes both lists.
        ASSERT_EQ(m_device.m_draws.size(), test.draws.size());
        for (size_t i = 0; i < test.draws.size(); ++i) {
            const CRecordingRendDevice::t_draw& draw = m_device.m_draws[i];
            const t_mesh_draw& expected = test.draws[i];
            EXPECT_EQ(draw.call, "DrawIndexedPrimitiveUP");
            EXPECT_EQ(draw.vertices, expected.vertices);
            EXPECT_EQ(draw.primitives, expected.triangles);
            EXPECT_EQ(draw.fvf, CRendDevice::GetD3DVertexFormat(0xB));
            // The device's world matrix applied to a local point must equal the caller's matrix
            // applied to the expected point. That holds only if the local frame is applied first
            // and the caller's matrix second.
            for (const auto& [local, world] : expected.lands)
                ExpectNear(draw.world.TransformPoint(local), m.TransformPoint(world));
            // Subtracting the transformed origin removes the shift, and the caller's matrix is
            // rigid, so the length that remains is the scale of the local frame.
            if (expected.radius > 0.0f) {
                const Vec3 origin = draw.world.TransformPoint(kO);
                EXPECT_NEAR(Vec3Length(Vec3Sub(draw.world.TransformPoint(Vec3(1, 0, 0)), origin)), expected.radius,
                            kTolerance);
                EXPECT_NEAR(Vec3Length(Vec3Sub(draw.world.TransformPoint(Vec3(0, 1, 0)), origin)), expected.radius,
                            kTolerance);
            }
        }
    }
}

TEST_F(DebugDrawTest, TheTriangleAndTheWallAreDrawnFromMemoryUnderTheMatrix)
{
    const Matrix44 m = Placement();
    const float triangle[9] = {0, 0, 0, 2, 0, 0, 0, 2, 0};
    // Two end points on the ground and a height: the wall runs from (0, 0, 0) to (4, 0, 0) and
    // rises 3 along Y.
    const float wall[7] = {0, 0, 0, 4, 0, 0, 3};
    GuiDrawPrimitive(&m_device, m, 10, triangle, nullptr);
    GuiDrawPrimitive(&m_device, m, 17, wall, nullptr);
    ASSERT_EQ(m_device.m_draws.size(), 2u);
    // Mirrors the vertex layout of format 0xA, position then normal, so the recorded bytes can be
    // copied straight into it. A change of that format has to be repeated here.
    struct t_vertex {
        Vec3 position, normal;
    };
    const std::vector<std::pair<int, int>> shapes = {{PRIMITIVE_TRIANGLELIST, 3}, {PRIMITIVE_TRIANGLESTRIP, 4}};
    const Vec3 normals[2] = {Vec3(0, 0, 1), Vec3(0, 0, 1)};
    for (size_t i = 0; i < 2; ++i) {
        const CRecordingRendDevice::t_draw& draw = m_device.m_draws[i];
        EXPECT_EQ(draw.kind, shapes[i].first);
        ASSERT_EQ(draw.vertices, shapes[i].second);
        EXPECT_EQ(draw.fvf, CRendDevice::GetD3DVertexFormat(0xA));
        // The shift sits in the world matrix, so the vertices themselves are expected in local
        // space.
        EXPECT_EQ(draw.world.m[3], 10.0f);
        std::vector<t_vertex> vertices(size_t(draw.vertices));
        std::memcpy(vertices.data(), draw.vertex_bytes.data(), vertices.size() * sizeof(t_vertex));
        for (const t_vertex& v : vertices)
            ExpectNear(v.normal, normals[i]);
        // The wall is a strip, so its corners zigzag: the third vertex lies above the first and
        // the fourth above the second. In outline order the two triangles would not cover the
        // rectangle.
        if (i == 1) {
            ExpectNear(vertices[2].position, Vec3(0, 3, 0));
            ExpectNear(vertices[3].position, Vec3(4, 3, 0));
        }
    }
}

TEST_F(DebugDrawTest, PolygonsAreYellowLinesInThePlaneOfTheFirstAndThirdAxes)
{
    const Matrix44 m = Placement();
    // Eight coordinate pairs, enough for the largest polygon; smaller ones read only the first
    // pairs.
    const float p[16] = {0, 0, 1, 0, 1, 1, 0, 1, 2, 2, 3, 3, 4, 4, 5, 5};
    for (int code = 40; code <= 45; ++code) {
        SCOPED_TRACE(code);
        m_device.m_lines.clear();
        GuiDrawPrimitive(&m_device, m, code, p, nullptr);
        // The code gives the corner count: 40 is a triangle and 45 has eight corners.
        const size_t corners = size_t(code - 37);
        ASSERT_EQ(LineCount(), corners);
        for (size_t k = 0; k < corners; ++k) {
            const auto& line = m_device.m_lines[k];
            EXPECT_EQ(line.colour, 0xFFFFFF00u);
            // A pair (u, v) becomes the matrix's position plus u times its first axis and v times
            // its third. The second axis plays no part.
            ExpectNear(line.from, Vec3Add(m.GetTranslation(), Vec3Add(Vec3Scale(m.GetColumn(0), p[2 * k]),
                                                                      Vec3Scale(m.GetColumn(2), p[2 * k + 1]))));
            // Each edge ends where the next one starts, and the remainder wraps the last edge back
            // to the first corner.
            ExpectNear(line.to, m_device.m_lines[(k + 1) % corners].from);
        }
    }
    EXPECT_TRUE(m_device.m_draws.empty());
}

// Runs codes with and without meshes, each with no state record and with two different ones,
// because each path could leave a push without its pop.
TEST_F(DebugDrawTest, EveryCodeLeavesTheStateAndWorldStacksAsTheyWere)
{
    const t_gui_draw_state states[] = {{0x37, 1, 0xFFFFFFFFu}, {0x10, 2, 0xFF00FF00u}};
    // Sixteen floats cover the longest parameter list in use, the eight corners of code 45.
    std::vector<float> p(16, 1.0f);
    for (int code = 0; code <= 50; ++code) {
        for (const t_gui_draw_state* state : {(const t_gui_draw_state*)nullptr, &states[0], &states[1]}) {
            SCOPED_TRACE(testing::Message() << "code " << code << (state ? " with a record" : ""));
            m_device.ClearJournal();
            GuiDrawPrimitive(&m_device, Placement(), code, p.data(), state);
            // Equal counts alone would not show the right matrix coming back, so the world
            // transform is also compared with the identity.
            EXPECT_EQ(m_device.Lines("PushWorldMatrix").size(), m_device.Lines("PopWorldMatrix").size());
            Matrix44 world;
            const Matrix44 identity = IdentityMatrix();
            m_device.GetTransform(TRANSFORM_WORLD, &world);
            EXPECT_EQ(std::memcmp(&world, &identity, sizeof world), 0);
            // Popping a state must fail with 0, since nothing should be left on its stack. Any
            // other result means that the drawer pushed this state and did not restore it.
            for (int id : {RENDERSTATE_CULLMODE, RENDERSTATE_LIGHTING, RENDERSTATE_NORMALIZENORMALS,
                           RENDERSTATE_FILLMODE, RENDERSTATE_ALPHABLENDENABLE, RENDERSTATE_SRCBLEND,
                           RENDERSTATE_DESTBLEND})
                EXPECT_EQ(m_device.PopRenderState(id), 0) << "render state " << id;
            EXPECT_EQ(m_device.IsLightEnabled(1), 0);
            TakeErrors();
        }
    }
}

// Unlike GuiDrawLine, the primitive drawer does not fall back to the default device. That holds
// for polygons too, although they are made of lines.
TEST_F(DebugDrawTest, WithoutADeviceAPrimitiveIsNotDrawnEvenWithADefaultDevice)
{
    const float p[7] = {0, 0, 0, 1, 1, 1, 1};
    const t_gui_draw_state state = {0x04, 2, 0xFFFFFFFFu};
    GuiDrawPrimitive(nullptr, IdentityMatrix(), 5, p, &state);
    g_GuiDebugDevice = &m_device;
    GuiDrawPrimitive(nullptr, IdentityMatrix(), 5, p, &state);
    GuiDrawPrimitive(nullptr, IdentityMatrix(), 40, p, nullptr);
    EXPECT_TRUE(m_device.m_draws.empty());
    EXPECT_TRUE(m_device.m_lines.empty());
    // Not even a state change may be recorded, so the null check has to come before any state is
    // pushed.
    EXPECT_TRUE(m_device.Lines().empty());
}

// What the triangle callback heard.
struct t_heard {
    // Each entry holds the three corners followed by the normal; the extra value of the same call
    // has the same index in the other list.
    std::vector<std::array<Vec3, 4>> triangles;
    std::vector<uintptr_t> extras;
};

// The user pointer is cast back without a check, so callers must pass the address of a t_heard.
void Hear(void* user, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& normal, uintptr_t extra)
{
    auto* heard = static_cast<t_heard*>(user);
    heard->triangles.push_back({a, b, c, normal});
    heard->extras.push_back(extra);
}

TEST_F(DebugDrawTest, TriangleCallbacksHearTheBoxesTheTriangleAndBothSidesOfTheWall)
{
    // The high half is filled so that passing the value through a 32-bit integer would lose bits
    // and be noticed where pointers are 64 bits wide.
    const uintptr_t extra = uintptr_t(0xFEDCBA9876543210ull);
    std::vector<float> p(16, 1.0f);
    for (int code = 0; code <= 50; ++code) {
        SCOPED_TRACE(code);
        t_heard heard;
        GuiTrianglesOfPrimitive(Hear, &heard, Placement(), code, p.data(), extra);
        // Boxes give 12 triangles, and the wall gives 4 because its two triangles are reported
        // once for each side. Round shapes and polygons give none.
        const size_t expected = (code == 5 || code == 6 || code == 34 || code == 35) ? 12
                                : code == 10                                        ? 1
                                : code == 17                                        ? 4
                                                                                    : 0;
        EXPECT_EQ(heard.triangles.size(), expected);
        for (uintptr_t value : heard.extras)
            EXPECT_EQ(value, extra);
    }

    // The triangle under the matrix, with its unit normal.
    const float triangle[9] = {0, 0, 0, 2, 0, 0, 0, 2, 0};
    t_heard heard;
    GuiTrianglesOfPrimitive(Hear, &heard, Placement(), 10, triangle, 0);
    ASSERT_EQ(heard.triangles.size(), 1u);
    ExpectNear(heard.triangles[0][1], Placement().TransformPoint(Vec3(2, 0, 0)));
    // The placement turns about Z, so a normal along Z comes through unchanged.
    ExpectNear(heard.triangles[0][3], Vec3(0, 0, 1));
    // The wall's two sides face opposite ways.
    const float wall[7] = {0, 0, 0, 4, 0, 0, 3};
    heard = {};
    GuiTrianglesOfPrimitive(Hear, &heard, IdentityMatrix(), 17, wall, 0);
    ASSERT_EQ(heard.triangles.size(), 4u);
    // Triangles 0 and 1 form one side and 2 and 3 the other, in matching order.
    ExpectNear(heard.triangles[0][3], Vec3Negate(heard.triangles[2][3]));
    ExpectNear(heard.triangles[1][3], Vec3Negate(heard.triangles[3][3]));

    // A box of code 5 lies at its centre with its half extents.
    const float box[6] = {1, 2, 3, 1, 2, 3};
    heard = {};
    GuiTrianglesOfPrimitive(Hear, &heard, IdentityMatrix(), 5, box, 0);
    for (const auto& t : heard.triangles)
        for (int i = 0; i < 3; ++i) {
            // With centre 1 and half extent 1 every corner has x at 0 or 2, so the distance from
            // the centre is exactly 1. The other axes work the same way.
            EXPECT_NEAR(std::fabs(t[size_t(i)].x - 1), 1.0f, kTolerance);
            EXPECT_NEAR(std::fabs(t[size_t(i)].y - 2), 2.0f, kTolerance);
            EXPECT_NEAR(std::fabs(t[size_t(i)].z - 3), 3.0f, kTolerance);
        }
}

using render_support::t_heard_lines;
// Giving the recorder the callback's type makes a mismatch in its signature fail at compile time.
constexpr GuiLineCallback HearLine = t_heard_lines::Hear;

TEST_F(DebugDrawTest, TheLineCallbackHearsTheSidesOfWhatTheDeviceDrawsInTheCallersColour)
{
    // Every code: three sides per mesh triangle the device draws, a triangle's 3 and a wall's 4
    // outline sides, a polygon's edges; nothing reaches the device.
    std::vector<float> p(16, 1.0f);
    p[6] = 2.0f;
    for (int code = 0; code <= 50; ++code) {
        SCOPED_TRACE(code);
        m_device.m_draws.clear();
        m_device.m_lines.clear();
        GuiDrawPrimitive(&m_device, Placement(), code, p.data(), nullptr);
        // The expected count is taken from what the device drew. Recorded lines count as they are,
        // an indexed mesh gives three sides per triangle with shared edges repeated, and the
        // triangle and the wall give as many sides as they have vertices, 3 and 4.
        size_t expected = m_device.m_lines.size();
        for (const CRecordingRendDevice::t_draw& draw : m_device.m_draws)
            expected += draw.call == "DrawIndexedPrimitiveUP" ? size_t(3 * draw.primitives) : size_t(draw.vertices);
        // Emptied before the callback version runs, so that anything it wrongly sends to the
        // device shows up below.
        m_device.m_draws.clear();
        m_device.m_lines.clear();
        t_heard_lines heard;
        // The colour has no alpha and must arrive that way, while the device path makes such a
        // colour opaque.
        GuiDrawPrimitiveLines(HearLine, &heard, Placement(), code, p.data(), 0x00ff00u);
        EXPECT_EQ(heard.lines.size(), expected);
        for (uint32_t colour : heard.colours)
            EXPECT_EQ(colour, 0x00ff00u);
        EXPECT_TRUE(m_device.m_draws.empty());
        EXPECT_TRUE(m_device.m_lines.empty());
    }

    // The sides lie on the shapes under the matrix: a sphere of code 4, a box of code 5, the wall.
    const Matrix44 m = Placement();
    const float sphere[4] = {1, 2, 3, 2};
    t_heard_lines heard;
    GuiDrawPrimitiveLines(HearLine, &heard, m, 4, sphere, 0);
    ASSERT_EQ(heard.lines.size(), 3u * 320u);
    // The placement keeps lengths, so both ends of every side must still be 2 from the moved
    // centre.
    for (const auto& [a, b] : heard.lines) {
        EXPECT_NEAR(Vec3Length(Vec3Sub(a, m.TransformPoint(kP0))), 2.0f, kTolerance);
        EXPECT_NEAR(Vec3Length(Vec3Sub(b, m.TransformPoint(kP0))), 2.0f, kTolerance);
    }
    const float box[6] = {1, 2, 3, 1, 2, 3};
    heard = {};
    GuiDrawPrimitiveLines(HearLine, &heard, IdentityMatrix(), 5, box, 0);
    // Twelve triangles with three sides each; diagonals and shared edges are not removed.
    ASSERT_EQ(heard.lines.size(), 36u);
    for (const auto& line : heard.lines)
        for (const Vec3& v : {line.first, line.second}) {
            EXPECT_NEAR(std::fabs(v.x - 1), 1.0f, kTolerance);
            EXPECT_NEAR(std::fabs(v.y - 2), 2.0f, kTolerance);
            EXPECT_NEAR(std::fabs(v.z - 3), 3.0f, kTolerance);
        }
    const float wall[7] = {0, 0, 0, 4, 0, 0, 3};
    heard = {};
    GuiDrawPrimitiveLines(HearLine, &heard, m, 17, wall, 0);
    // The outline runs round the wall, unlike the zigzag order of the drawn strip, so the four
    // sides contain no diagonal.
    const Vec3 outline[4] = {kO, Vec3(4, 0, 0), Vec3(4, 3, 0), Vec3(0, 3, 0)};
    ASSERT_EQ(heard.lines.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        ExpectNear(heard.lines[k].first, m.TransformPoint(outline[k]));
        ExpectNear(heard.lines[k].second, m.TransformPoint(outline[(k + 1) % 4]));
    }

    // No callback or no parameters: nothing.
    heard = {};
    // A missing callback and missing parameters are tried separately, as each needs its own check.
    GuiDrawPrimitiveLines(nullptr, &heard, m, 5, box, 0);
    GuiDrawPrimitiveLines(HearLine, &heard, m, 5, nullptr, 0);
    EXPECT_TRUE(heard.lines.empty());
}

TEST_F(DebugDrawTest, UnitMeshesFitTheirShapesFaceOutwardAndAreOpaque)
{
    struct t_case {
        EGuiUnitMesh mesh;
        int vertices, triangles;
        // The inside point serves as the reference for what faces outward, and the other two are
        // the corners of the box the mesh must fit in. Shapes that stand on z = 0 need a point
        // above it, or their base would lie level with the reference.
        Vec3 inside, minimum, maximum;
    };
    const t_case cases[] = {
        {GUIMESH_CUBE, 36, 12, kO, Vec3(-1, -1, -1), kOne},
        {GUIMESH_SPHERE, 162, 320, kO, Vec3(-1, -1, -1), kOne},
        {GUIMESH_CYLINDER, 78, 72, Vec3(0, 0, 0.5f), Vec3(-1, -1, 0), kOne},
        {GUIMESH_OPEN_CYLINDER, 36, 36, Vec3(0, 0, 0.5f), Vec3(-1, -1, 0), kOne},
        {GUIMESH_UPPER_HEMISPHERE, 82, 144, kO, Vec3(-1, -1, 0), kOne},
        {GUIMESH_LOWER_HEMISPHERE, 82, 144, kO, Vec3(-1, -1, -1), Vec3(1, 1, 0)},
        {GUIMESH_CONE, 40, 36, Vec3(0, 0, 0.25f), Vec3(-1, -1, 0), kOne},
    };
    for (const t_case& test : cases) {
        SCOPED_TRACE(int(test.mesh));
        const t_debug_mesh& mesh = GuiGetUnitMesh(test.mesh);
        EXPECT_EQ(mesh.vertex_count, test.vertices);
        // Three indices per triangle: the cube's 12 triangles need 36.
        EXPECT_EQ(mesh.index_count, 3 * test.triangles);
        EXPECT_EQ(mesh.flags, 0xBu);
        EXPECT_EQ(mesh.kind, PRIMITIVE_TRIANGLELIST);
        t_heard heard;
        GuiTrianglesOfMesh(Hear, &heard, mesh, IdentityMatrix(), 0);
        ASSERT_EQ(heard.triangles.size(), size_t(test.triangles));
        for (const auto& t : heard.triangles) {
            const Vec3 centroid = Vec3Scale(Vec3Add(Vec3Add(t[0], t[1]), t[2]), 1.0f / 3.0f);
            // The normal must point away from the inside point. This works because the shapes are
            // convex, so one point lies behind every face; a reversed winding gives a negative
            // product.
            EXPECT_GT(Vec3Dot(t[3], Vec3Sub(centroid, test.inside)), 0.0f);
            for (int i = 0; i < 3; ++i) {
                const Vec3& v = t[size_t(i)];
                EXPECT_TRUE(v.x >= test.minimum.x - kTolerance && v.x <= test.maximum.x + kTolerance &&
                            v.y >= test.minimum.y - kTolerance && v.y <= test.maximum.y + kTolerance &&
                            v.z >= test.minimum.z - kTolerance && v.z <= test.maximum.z + kTolerance);
            }
        }
        // The vertex size and the place of the colour come from the format flags, so the loop
        // needs no structure that matches the layout.
        const int size = FVFGetVertexSize(mesh.flags), offset = FVFGetElementOffset(mesh.flags, FVF_DIFFUSE);
        for (int i = 0; i < mesh.vertex_count; ++i) {
            uint32_t colour;
            // Copied byte by byte because the address is computed from a raw byte offset and may
            // not suit a direct read.
            std::memcpy(&colour, static_cast<const uint8_t*>(mesh.vertices) + i * size + offset, sizeof colour);
            // Both permitted colours have a full alpha byte, so the meshes stay opaque under
            // blending.
            EXPECT_TRUE(colour == 0xFFFFFFFFu || colour == 0xFFF0F0F0u) << std::hex << colour;
        }
    }
}

TEST_F(DebugDrawTest, BuiltinSlotsDrawTheirMeshesAndOtherSlotsNothing)
{
    struct t_case {
        int slot, vertices, triangles;
        uint32_t flags;
    };
    // Vertex format flags differ between slots, 0x9, 0xA and 0xB, so the drawer has to take the
    // format from the mesh and not assume one.
    const t_case filled[] = {{2, 482, 960, 0x9}, {4, 91, 160, 0xA}, {5, 266, 504, 0xB},
                             {6, 40, 36, 0xB},   {7, 5, 4, 0xB},    {8, 78, 72, 0xB}};
    const Matrix44 m = Placement();
    for (const t_case& test : filled) {
        SCOPED_TRACE(test.slot);
        m_device.m_draws.clear();
        GuiDrawBuiltinMesh(&m_device, test.slot, m);
        ASSERT_EQ(m_device.m_draws.size(), 1u);
        EXPECT_EQ(m_device.m_draws[0].vertices, test.vertices);
        EXPECT_EQ(m_device.m_draws[0].primitives, test.triangles);
        EXPECT_EQ(m_device.m_draws[0].fvf, CRendDevice::GetD3DVertexFormat(test.flags));
        // A byte comparison is possible because the matrix is passed on untouched; built-in slots
        // have no local frame of their own.
        EXPECT_EQ(std::memcmp(&m_device.m_draws[0].world, &m, sizeof m), 0);
    }
    m_device.m_draws.clear();
    // Covers empty slots inside the table as well as numbers below and above it, so both bounds
    // have to be checked before indexing.
    for (int slot : {-1, 0, 1, 3, 9, 10, 1000, -100000})
        GuiDrawBuiltinMesh(&m_device, slot, m);
    EXPECT_TRUE(m_device.m_draws.empty());
    EXPECT_EQ(GuiGetBuiltinMesh(10), nullptr);

    // The pyramid's apex and square; the fifth slot fills its extent.
    t_heard heard;
    GuiTrianglesOfMesh(Hear, &heard, *GuiGetBuiltinMesh(7), IdentityMatrix(), 0);
    // Four triangles are the sloping sides alone; closing the square underneath would add more,
    // and their normals would not point up as tested below.
    ASSERT_EQ(heard.triangles.size(), 4u);
    for (const auto& t : heard.triangles) {
        // Every side lists the apex as its first corner.
        ExpectNear(t[0], Vec3(0, 0.5f, 0));
        EXPECT_GT(t[3].y, 0.0f);
    }
    heard = {};
    GuiTrianglesOfMesh(Hear, &heard, *GuiGetBuiltinMesh(5), IdentityMatrix(), 0);
    // Collects the largest distance from the origin on each axis, regardless of sign.
    float extent[3] = {};
    for (const auto& t : heard.triangles)
        for (int i = 0; i < 3; ++i) {
            extent[0] = std::max(extent[0], std::fabs(t[size_t(i)].x));
            extent[1] = std::max(extent[1], std::fabs(t[size_t(i)].y));
            extent[2] = std::max(extent[2], std::fabs(t[size_t(i)].z));
        }
    const float limits[3] = {3.0f, 2.5f, 3.0f};
    for (int a = 0; a < 3; ++a) {
        // The upper limit is strict apart from rounding, but the lower one leaves 0.1 of room,
        // because flat facets need not reach the full extent. On the Y axis the result must lie
        // between 2.4 and 2.5.
        EXPECT_LE(extent[a], limits[a] + kTolerance);
        EXPECT_GT(extent[a], limits[a] - 0.1f);
    }
}

} // namespace
} // namespace render_test
