// The primitive drawer: collision primitives and physics shape records by
// their codes, drawn as the unit meshes under local frames, as triangles or
// as yellow polygons; the same pieces handed to a line callback edge by edge;
// and the solid shapes handed to a triangle callback.
#include "render/debugdraw/gui_draw_internal.h"

#include "render/device/rend_geometry.h"
#include "render/rend_device.h"

#include <array>
#include <cmath>

namespace {

constexpr float kThinRadius = 0.1f;
constexpr uint32_t kPolygonColour = 0xFFFFFF00u;

// The matrix of axes (its columns) and origin.
Matrix44 Frame(const Vec3& x, const Vec3& y, const Vec3& z, const Vec3& origin)
{
    Matrix44 m = IdentityMatrix();
    m.SetColumn(0, x);
    m.SetColumn(1, y);
    m.SetColumn(2, z);
    m.SetColumn(3, origin);
    return m;
}

// The frame with its axes scaled and its origin moved along its own (unscaled) Z axis.
Matrix44 Placed(const Matrix44& frame, const Vec3& scale, float z = 0.0f)
{
    const Vec3 z_axis = frame.GetColumn(2);
    return Frame(Vec3Scale(frame.GetColumn(0), scale.x), Vec3Scale(frame.GetColumn(1), scale.y),
                 Vec3Scale(z_axis, scale.z), Vec3Add(frame.GetTranslation(), Vec3Scale(z_axis, z)));
}

Matrix44 Translation(const Vec3& origin)
{
    return Frame(Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), origin);
}

Vec3 At(const float* p, int i)
{
    return Vec3(p[i], p[i + 1], p[i + 2]);
}

// A 3x4 matrix of 12 floats, row by row.
Matrix44 Rows(const float* p)
{
    Matrix44 m = IdentityMatrix();
    for (int i = 0; i < 12; ++i)
        m.m[i] = p[i];
    return m;
}

// The frame of codes 2, 3 and 14 at p0 with its Z axis towards p1, and the distance.
Matrix44 SegmentFrame(const Vec3& p0, const Vec3& p1, float* length)
{
    Vec3 d = Vec3Sub(p1, p0);
    *length = Vec3Length(d);
    if (*length < 0.00001f)
        return Translation(p0);
    d = Vec3Scale(d, 1.0f / *length);
    Vec3 x;
    if (std::fabs(d.y) <= std::fabs(d.x))
        x = Vec3Scale(Vec3(d.z, 0.0f, -d.x), 1.0f / std::sqrt(d.x * d.x + d.z * d.z));
    else
        x = Vec3Scale(Vec3(0.0f, d.z, -d.y), 1.0f / std::sqrt(d.y * d.y + d.z * d.z));
    return Frame(x, Vec3Cross(d, x), d, p0);
}

// The frame of codes 7, 8 and 9 at the origin with its Z axis along the direction.
Matrix44 LineFrame(const Vec3& origin, Vec3 d)
{
    const float length_sq = Vec3LengthSq(d);
    if (length_sq < 0.0001f)
        return Translation(origin);
    if (std::fabs(length_sq - 1.0f) > 0.0001f)
        d = Vec3Scale(d, 1.0f / std::sqrt(length_sq));
    Vec3 reference(1, 0, 0);
    if (std::fabs(Vec3Dot(d, reference)) > 0.9999f) {
        reference = Vec3(0, 1, 0);
        if (std::fabs(Vec3Dot(d, reference)) > 0.9999f)
            reference = Vec3(0, 0, 1);
    }
    Vec3 x = Vec3Cross(reference, d);
    Vec3Normalize(x);
    return Frame(x, Vec3Cross(d, x), d, origin);
}

// Where a primitive's pieces go: the device (meshes, faces and lines drawn) or a line callback
// (every edge of them handed over as a line).
class CPrimitiveSink {
public:
    virtual ~CPrimitiveSink() = default;
    // A unit mesh under the matrix times its local frame.
    virtual void Unit(const Matrix44& matrix, EGuiUnitMesh mesh, const Matrix44& local) = 0;
    // A code-10 triangle (a list of 3 points) or a code-17 wall (a strip of 4), local points.
    virtual void Faces(const Matrix44& matrix, int kind, const Vec3* points, int count) = 0;
    // A segment in world space in the polygon colour.
    virtual void Edge(const Vec3& a, const Vec3& b) = 0;
};

// Code 33's capsule in the frame: hemispheres at z = 0 and z = length, the open cylinder between.
void DrawCapsule(CPrimitiveSink& sink, const Matrix44& matrix, const Matrix44& frame, float length, float radius)
{
    const Vec3 ball(radius, radius, radius);
    sink.Unit(matrix, GUIMESH_LOWER_HEMISPHERE, Placed(frame, ball));
    sink.Unit(matrix, GUIMESH_UPPER_HEMISPHERE, Placed(frame, ball, length));
    sink.Unit(matrix, GUIMESH_OPEN_CYLINDER, Placed(frame, Vec3(radius, radius, length)));
}

// A thin cylinder of the length from the origin of the line frame.
void DrawThin(CPrimitiveSink& sink, const Matrix44& matrix, const Matrix44& frame, float length)
{
    sink.Unit(matrix, GUIMESH_CYLINDER, Placed(frame, Vec3(kThinRadius, kThinRadius, length)));
}

// The box of codes 5, 6, 34 and 35 as the matrix of the unit cube → 0 for another code.
int BoxMatrix(int code, const float* p, Matrix44* box)
{
    switch (code) {
    case 5:
        *box = Placed(Translation(At(p, 0)), At(p, 3));
        return 1;
    case 6:
        *box = Placed(Rows(p), At(p, 12));
        return 1;
    case 34:
    case 35:
        *box = Placed(IdentityMatrix(), At(p, 0));
        return 1;
    default:
        return 0;
    }
}

// The four corners of code 17's wall, in strip order: p0, p1, p0 + height, p1 + height.
void WallCorners(const float* p, Vec3 corners[4])
{
    const Vec3 up(0.0f, p[6], 0.0f);
    corners[0] = At(p, 0);
    corners[1] = At(p, 3);
    corners[2] = Vec3Add(corners[0], up);
    corners[3] = Vec3Add(corners[1], up);
}

// Codes 40-45: a closed polygon of 3-8 corners in the plane of the matrix's first and third axes.
void DrawPolygon(CPrimitiveSink& sink, const Matrix44& matrix, int corners, const float* p)
{
    auto corner = [&](int k) {
        return Vec3Add(matrix.GetTranslation(),
                       Vec3Add(Vec3Scale(matrix.GetColumn(0), p[2 * k]), Vec3Scale(matrix.GetColumn(2), p[2 * k + 1])));
    };
    for (int k = 0; k < corners; ++k)
        sink.Edge(corner(k), corner((k + 1) % corners));
}

void DrawShape(CPrimitiveSink& sink, const Matrix44& matrix, int code, const float* p)
{
    Matrix44 box;
    float length = 0.0f;
    if (BoxMatrix(code, p, &box)) {
        sink.Unit(matrix, GUIMESH_CUBE, box);
        return;
    }
    switch (code) {
    case 2: {
        const Matrix44 frame = SegmentFrame(At(p, 0), At(p, 3), &length);
        DrawCapsule(sink, matrix, frame, length, p[6]);
        break;
    }
    case 3:
    case 14: {
        const Matrix44 frame = SegmentFrame(At(p, 0), At(p, 3), &length);
        sink.Unit(matrix, code == 3 ? GUIMESH_CYLINDER : GUIMESH_CONE, Placed(frame, Vec3(p[6], p[6], length)));
        break;
    }
    case 4:
        sink.Unit(matrix, GUIMESH_SPHERE, Placed(Translation(At(p, 0)), Vec3(p[3], p[3], p[3])));
        break;
    case 7: {
        const Vec3 middle = Vec3Scale(Vec3Add(At(p, 0), At(p, 3)), 0.5f);
        const Matrix44 axes = LineFrame(middle, Vec3Sub(At(p, 3), At(p, 0)));
        DrawThin(sink, matrix, Placed(axes, Vec3(1, 1, 1), -99.0f), 198.0f);
        break;
    }
    case 8:
        DrawThin(sink, matrix, LineFrame(At(p, 0), At(p, 3)), 999.0f * Vec3Length(At(p, 3)));
        break;
    case 9:
        DrawThin(sink, matrix, LineFrame(At(p, 0), Vec3Sub(At(p, 3), At(p, 0))),
                 Vec3Length(Vec3Sub(At(p, 3), At(p, 0))));
        break;
    case 10: {
        const Vec3 points[3] = {At(p, 0), At(p, 3), At(p, 6)};
        sink.Faces(matrix, PRIMITIVE_TRIANGLELIST, points, 3);
        break;
    }
    case 16:
        sink.Unit(matrix, GUIMESH_SPHERE, Placed(Rows(p), At(p, 12)));
        break;
    case 17: {
        Vec3 corners[4];
        WallCorners(p, corners);
        sink.Faces(matrix, PRIMITIVE_TRIANGLESTRIP, corners, 4);
        break;
    }
    case 32:
        sink.Unit(matrix, GUIMESH_CYLINDER, Placed(IdentityMatrix(), Vec3(p[1], p[1], p[0])));
        break;
    case 33:
        DrawCapsule(sink, matrix, IdentityMatrix(), p[0], p[1]);
        break;
    case 37:
        sink.Unit(matrix, GUIMESH_SPHERE, Placed(IdentityMatrix(), Vec3(p[0], p[0], p[0])));
        break;
    case 38:
        sink.Unit(matrix, GUIMESH_CONE, Placed(IdentityMatrix(), Vec3(p[1], p[1], p[0])));
        break;
    case 40: case 41: case 42: case 43: case 44: case 45:
        DrawPolygon(sink, matrix, code - 37, p);
        break;
    case 46:
        sink.Unit(matrix, GUIMESH_SPHERE, Placed(IdentityMatrix(), At(p, 0)));
        break;
    default:
        break;
    }
}

// Vertices of the primitive drawer's own triangles (kGuiTriangleFlags).
struct t_triangle_vertex {
    Vec3 position, normal;
};

// The device: unit meshes drawn, faces drawn under the matrix (a triangle into the open triangle
// batch when there is one), polygon edges as yellow lines.
class CDevicePrimitiveSink final : public CPrimitiveSink {
public:
    explicit CDevicePrimitiveSink(CRendDevice* device) : m_device(device) {}
    void Unit(const Matrix44& matrix, EGuiUnitMesh mesh, const Matrix44& local) override
    {
        GuiDrawMesh(m_device, GuiGetUnitMesh(mesh), matrix.Multiply(local));
    }
    void Faces(const Matrix44& matrix, int kind, const Vec3* points, int count) override
    {
        if (kind == PRIMITIVE_TRIANGLELIST) {
            const Vec3 moved[3] = {matrix.TransformPoint(points[0]), matrix.TransformPoint(points[1]),
                                   matrix.TransformPoint(points[2])};
            if (GuiBatchTriangle(m_device, moved))
                return;
        }
        t_triangle_vertex vertices[4];
        const Vec3 normal = GuiFaceNormal(points[0], points[1], points[2]);
        for (int i = 0; i < count; ++i)
            vertices[i] = {points[i], normal};
        m_device->PushWorldMatrix(matrix, 1);
        m_device->SelectVertexFormat(kGuiTriangleFlags);
        m_device->DrawPrimitiveUP(kind, CRendDevice::GetD3DVertexFormat(kGuiTriangleFlags), vertices, count);
        m_device->PopWorldMatrix();
    }
    void Edge(const Vec3& a, const Vec3& b) override { GuiDrawLine(m_device, a, b, kPolygonColour); }

private:
    CRendDevice* m_device;
};

// The line callback: the three edges of every mesh triangle, the outline of a face and the
// polygon edges, all in the caller's colour.
class CLinePrimitiveSink final : public CPrimitiveSink {
public:
    CLinePrimitiveSink(GuiLineCallback callback, void* user, uint32_t colour)
        : m_callback(callback), m_user(user), m_colour(colour)
    {
    }
    void Unit(const Matrix44& matrix, EGuiUnitMesh mesh, const Matrix44& local) override
    {
        GuiTrianglesOfMesh(TriangleEdges, this, GuiGetUnitMesh(mesh), matrix.Multiply(local), 0);
    }
    void Faces(const Matrix44& matrix, int kind, const Vec3* points, int count) override
    {
        // A triangle's three sides; a wall's outline p0, p1, p1 + height, p0 + height.
        int order[4] = {0, 1, 2, 3};
        if (kind == PRIMITIVE_TRIANGLESTRIP && count == 4)
            order[2] = 3, order[3] = 2;
        for (int i = 0; i < count; ++i)
            Edge(matrix.TransformPoint(points[order[i]]), matrix.TransformPoint(points[order[(i + 1) % count]]));
    }
    void Edge(const Vec3& a, const Vec3& b) override { m_callback(m_user, a, b, m_colour); }

private:
    static void TriangleEdges(void* user, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3&, uintptr_t)
    {
        auto* sink = static_cast<CLinePrimitiveSink*>(user);
        sink->Edge(a, b);
        sink->Edge(b, c);
        sink->Edge(c, a);
    }

    GuiLineCallback m_callback;
    void* m_user;
    uint32_t m_colour;
};

} // namespace

void GuiDrawPrimitive(CRendDevice* device, const Matrix44& matrix, int code, const float* p,
                      const t_gui_draw_state* state)
{
    if (!device)
        return;
    if (state)
        GuiDrawApplyStates(device, *state);
    if (p) {
        CDevicePrimitiveSink sink(device);
        DrawShape(sink, matrix, code, p);
    }
    if (state)
        GuiDrawRestoreStates(device, *state);
}

void GuiDrawPrimitiveLines(GuiLineCallback callback, void* user, const Matrix44& matrix, int code, const float* p,
                           uint32_t colour)
{
    if (!callback || !p)
        return;
    CLinePrimitiveSink sink(callback, user, colour);
    DrawShape(sink, matrix, code, p);
}

void GuiTrianglesOfPrimitive(GuiTriangleCallback callback, void* user, const Matrix44& matrix, int code,
                             const float* p, uintptr_t extra)
{
    Matrix44 box;
    if (!p)
        return;
    if (BoxMatrix(code, p, &box)) {
        GuiTrianglesOfMesh(callback, user, GuiGetUnitMesh(GUIMESH_CUBE), matrix.Multiply(box), extra);
    } else if (code == 10) {
        const Vec3 a = matrix.TransformPoint(At(p, 0)), b = matrix.TransformPoint(At(p, 3)),
                   c = matrix.TransformPoint(At(p, 6));
        callback(user, a, b, c, GuiFaceNormal(a, b, c), extra);
    } else if (code == 17) {
        Vec3 q[4];
        WallCorners(p, q);
        for (Vec3& corner : q)
            corner = matrix.TransformPoint(corner);
        for (const auto& t : {std::array{0, 1, 2}, std::array{2, 1, 3}, std::array{0, 2, 1}, std::array{2, 3, 1}})
            callback(user, q[t[0]], q[t[1]], q[t[2]], GuiFaceNormal(q[t[0]], q[t[1]], q[t[2]]), extra);
    }
}
