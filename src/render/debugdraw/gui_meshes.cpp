// The built-in meshes of the debug drawing, made on first use: the unit
// meshes of the primitive drawer and the slots of GuiDrawBuiltinMesh. Every
// triangle is wound so that (b - a) x (c - a) points out of its shape;
// colours alternate between 0xFFFFFFFF and 0xFFF0F0F0 (stored opaque: a lit
// vertex takes its alpha from its colour).
#include "render/debugdraw/gui_draw_internal.h"

#include "foundation/kernel/assert.h"
#include "render/vertex/fvf_vertex.h"

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr uint32_t kShades[2] = {0xFFFFFFFFu, 0xFFF0F0F0u};
constexpr uint32_t kUnitFlags = FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE;  // 0xB

// A mesh being built: shared vertices and a triangle list.
struct t_mesh_builder {
    std::vector<Vec3> positions, normals;
    std::vector<uint32_t> colours;
    std::vector<uint16_t> indices;
    Vec3 inside;  // a point inside the shape, for the winding

    int Add(const Vec3& position, const Vec3& normal, uint32_t colour)
    {
        positions.push_back(position);
        normals.push_back(normal);
        colours.push_back(colour);
        return int(positions.size()) - 1;
    }
    // A vertex in the alternating colours; the normal points from the origin.
    int Add(const Vec3& position, const Vec3& normal) { return Add(position, normal, kShades[positions.size() & 1]); }
    void Triangle(int a, int b, int c)
    {
        const Vec3& pa = positions[size_t(a)];
        const Vec3 normal = Vec3Cross(Vec3Sub(positions[size_t(b)], pa), Vec3Sub(positions[size_t(c)], pa));
        const Vec3 centroid =
            Vec3Scale(Vec3Add(Vec3Add(pa, positions[size_t(b)]), positions[size_t(c)]), 1.0f / 3.0f);
        if (Vec3Dot(normal, Vec3Sub(centroid, inside)) < 0.0f)
            std::swap(b, c);
        for (int index : {a, b, c})
            indices.push_back(uint16_t(index));
    }
    // Triangles between two closed rings of the same count, or a ring of n and one of 2n.
    void Band(int first, int count, int next, int next_count)
    {
        if (next_count == count) {
            for (int j = 0; j < count; ++j) {
                const int j1 = (j + 1) % count;
                Triangle(first + j, next + j, next + j1);
                Triangle(first + j, next + j1, first + j1);
            }
            return;
        }
        for (int j = 0; j < count; ++j) {
            const int j1 = (j + 1) % count;
            const int b0 = 2 * j, b1 = 2 * j + 1, b2 = (2 * j + 2) % next_count;
            Triangle(first + j, next + b0, next + b1);
            Triangle(first + j, next + b1, first + j1);
            Triangle(first + j1, next + b1, next + b2);
        }
    }
    // A triangle fan from the apex round a ring of count vertices (the last to the first unless open).
    void Fan(int apex, int first, int count, int open)
    {
        for (int j = 0; j + open < count; ++j)
            Triangle(apex, first + j, first + (j + 1) % count);
    }
};

// A built mesh: the packed vertices and indices the record points into.
struct t_built_mesh {
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    t_debug_mesh mesh;
};

std::unique_ptr<t_built_mesh> Pack(const t_mesh_builder& builder, uint32_t flags)
{
    auto built = std::make_unique<t_built_mesh>();
    const size_t size = size_t(FVFGetVertexSize(flags));
    const int normal = FVFGetElementOffset(flags, FVF_NORMAL);
    const int colour = FVFGetElementOffset(flags, FVF_DIFFUSE);
    const int position = FVFGetElementOffset(flags, FVF_XYZ);
    built->vertices.resize(size * builder.positions.size());
    for (size_t i = 0; i < builder.positions.size(); ++i) {
        uint8_t* vertex = built->vertices.data() + i * size;
        std::memcpy(vertex + position, &builder.positions[i], sizeof(Vec3));
        if (normal >= 0)
            std::memcpy(vertex + normal, &builder.normals[i], sizeof(Vec3));
        if (colour >= 0)
            std::memcpy(vertex + colour, &builder.colours[i], sizeof(uint32_t));
    }
    built->indices = builder.indices;
    built->mesh.vertex_count = int32_t(builder.positions.size());
    built->mesh.index_count = int32_t(built->indices.size());
    built->mesh.flags = flags;
    built->mesh.kind = PRIMITIVE_TRIANGLELIST;
    built->mesh.vertices = built->vertices.data();
    built->mesh.indices = built->indices.data();
    return built;
}

// A point of the unit circle in the XY plane at step j of n.
Vec3 Radial(int j, int n)
{
    const float a = 2.0f * kPi * float(j) / float(n);
    return Vec3(std::cos(a), std::sin(a), 0.0f);
}

// A ring of n vertices (n + 1 with the seam repeated) of the radius at the height on Z; each
// vertex's normal is its radial direction plus normal_z on Z, normalised (or (0, 0, normal_z)
// when flat is set).
int AddRing(t_mesh_builder& b, int n, int seam, float radius, float z, float normal_z, int flat)
{
    const int first = int(b.positions.size());
    for (int j = 0; j < n + seam; ++j) {
        const Vec3 r = Radial(j, n);
        Vec3 normal = flat ? Vec3(0, 0, normal_z) : Vec3(r.x, r.y, normal_z);
        Vec3Normalize(normal);
        b.Add(Vec3(r.x * radius, r.y * radius, z), normal);
    }
    return first;
}

std::unique_ptr<t_built_mesh> MakeCube()
{
    t_mesh_builder b;
    int triangle = 0;
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {1.0f, -1.0f}) {
            float n[3] = {}, u[3] = {}, v[3] = {};
            n[axis] = sign;
            u[(axis + 1) % 3] = 1.0f;
            v[(axis + 2) % 3] = sign;
            const Vec3 normal(n[0], n[1], n[2]), du(u[0], u[1], u[2]), dv(v[0], v[1], v[2]);
            const Vec3 corners[4] = {Vec3Sub(Vec3Sub(normal, du), dv), Vec3Sub(Vec3Add(normal, du), dv),
                                     Vec3Add(Vec3Add(normal, du), dv), Vec3Add(Vec3Sub(normal, du), dv)};
            for (const auto& t : {std::array{0, 1, 2}, std::array{0, 2, 3}}) {
                const uint32_t shade = kShades[triangle++ & 1];
                const int first = b.Add(corners[t[0]], normal, shade);
                b.Add(corners[t[1]], normal, shade);
                b.Add(corners[t[2]], normal, shade);
                b.Triangle(first, first + 1, first + 2);
            }
        }
    }
    return Pack(b, kUnitFlags);
}

// An icosahedron subdivided twice onto the unit sphere.
std::unique_ptr<t_built_mesh> MakeIcosphere()
{
    t_mesh_builder b;
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    const float corners[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                  {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (const auto& c : corners) {
        Vec3 p(c[0], c[1], c[2]);
        Vec3Normalize(p);
        b.Add(p, p);
    }
    std::vector<std::array<int, 3>> faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                             {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                             {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                             {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (int level = 0; level < 2; ++level) {
        std::map<std::pair<int, int>, int> middles;
        auto middle = [&](int i, int j) {
            const std::pair<int, int> key(std::min(i, j), std::max(i, j));
            auto found = middles.find(key);
            if (found != middles.end())
                return found->second;
            Vec3 p = Vec3Add(b.positions[size_t(i)], b.positions[size_t(j)]);
            Vec3Normalize(p);
            return middles[key] = b.Add(p, p);
        };
        std::vector<std::array<int, 3>> finer;
        for (const auto& f : faces) {
            const int ab = middle(f[0], f[1]), bc = middle(f[1], f[2]), ca = middle(f[2], f[0]);
            finer.insert(finer.end(), {{f[0], ab, ca}, {f[1], bc, ab}, {f[2], ca, bc}, {ab, bc, ca}});
        }
        faces = std::move(finer);
    }
    for (const auto& f : faces)
        b.Triangle(f[0], f[1], f[2]);
    return Pack(b, kUnitFlags);
}

// Radius 1 around Z from z = 0 to 1; with caps the side's rings repeat their seam vertex.
std::unique_ptr<t_built_mesh> MakeCylinder(int caps)
{
    constexpr int n = 18;
    t_mesh_builder b;
    b.inside = Vec3(0, 0, 0.5f);
    const int seam = caps ? 1 : 0;
    const int low = AddRing(b, n, seam, 1.0f, 0.0f, 0.0f, 0);
    const int high = AddRing(b, n, seam, 1.0f, 1.0f, 0.0f, 0);
    for (int j = 0; j < n; ++j) {
        const int j1 = seam ? j + 1 : (j + 1) % n;
        b.Triangle(low + j, low + j1, high + j);
        b.Triangle(high + j, low + j1, high + j1);
    }
    if (caps) {
        for (float z : {0.0f, 1.0f}) {
            const float normal_z = z > 0.0f ? 1.0f : -1.0f;
            const int centre = b.Add(Vec3(0, 0, z), Vec3(0, 0, normal_z));
            b.Fan(centre, AddRing(b, n, 1, 1.0f, z, normal_z, 1), n + 1, 1);
        }
    }
    return Pack(b, kUnitFlags);
}

// Base radius 1 at z = 0, apex at z = 1, with its base; both rings repeat their seam vertex.
std::unique_ptr<t_built_mesh> MakeCone()
{
    constexpr int n = 18;
    t_mesh_builder b;
    b.inside = Vec3(0, 0, 0.25f);
    const int side = AddRing(b, n, 1, 1.0f, 0.0f, 1.0f, 0);
    b.Fan(b.Add(Vec3(0, 0, 1), Vec3(0, 0, 1)), side, n + 1, 1);
    const int centre = b.Add(Vec3(0, 0, 0), Vec3(0, 0, -1));
    b.Fan(centre, AddRing(b, n, 1, 1.0f, 0.0f, -1.0f, 1), n + 1, 1);
    return Pack(b, kUnitFlags);
}

// A hemisphere of the radius towards pole (a unit axis), open at its equator: the pole, a ring
// of n / 2, then four rings of n down to the equator.
std::unique_ptr<t_built_mesh> MakeHemisphere(int n, float radius, const Vec3& pole, const Vec3& u, const Vec3& v,
                                             uint32_t flags)
{
    t_mesh_builder b;
    b.Add(Vec3Scale(pole, radius), pole);
    int previous = 0, previous_count = 1;
    for (int ring = 0; ring < 5; ++ring) {
        const int count = ring == 0 ? n / 2 : n;
        const float elevation = kPi / 2.0f * float(4 - ring) / 5.0f;
        const int first = int(b.positions.size());
        for (int j = 0; j < count; ++j) {
            const Vec3 r = Radial(j, count);
            const Vec3 around = Vec3Add(Vec3Scale(u, r.x), Vec3Scale(v, r.y));
            const Vec3 normal = Vec3Add(Vec3Scale(around, std::cos(elevation)), Vec3Scale(pole, std::sin(elevation)));
            b.Add(Vec3Scale(normal, radius), normal);
        }
        if (ring == 0)
            b.Fan(0, first, count, 0);
        else
            b.Band(previous, previous_count, first, count);
        previous = first;
        previous_count = count;
    }
    return Pack(b, flags);
}

// An ellipsoid of the radii with its poles on Y: rings of segments vertices (one more with the
// seam repeated) between two pole vertices.
std::unique_ptr<t_built_mesh> MakeEllipsoid(const Vec3& radii, int rings, int segments, int seam, uint32_t flags)
{
    t_mesh_builder b;
    auto add = [&](float theta, float phi) {
        const Vec3 p(radii.x * std::sin(theta) * std::cos(phi), radii.y * std::cos(theta),
                     radii.z * std::sin(theta) * std::sin(phi));
        Vec3 normal(p.x / (radii.x * radii.x), p.y / (radii.y * radii.y), p.z / (radii.z * radii.z));
        Vec3Normalize(normal);
        return b.Add(p, normal);
    };
    const int top = add(0.0f, 0.0f);
    const int width = segments + seam;
    const int first = int(b.positions.size());
    for (int i = 1; i <= rings; ++i)
        for (int j = 0; j < width; ++j)
            add(kPi * float(i) / float(rings + 1), 2.0f * kPi * float(j) / float(segments));
    const int bottom = add(kPi, 0.0f);
    auto at = [&](int ring, int j) { return first + ring * width + (seam ? j : j % segments); };
    for (int j = 0; j < segments; ++j) {
        b.Triangle(top, at(0, j), at(0, j + 1));
        b.Triangle(bottom, at(rings - 1, j), at(rings - 1, j + 1));
        for (int i = 0; i + 1 < rings; ++i) {
            b.Triangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            b.Triangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    }
    return Pack(b, flags);
}

// The four-sided pyramid of apex (0, 0.5, 0) over the square of corners (+-0.5, 0, 0) and
// (0, 0, +-0.5), without base.
std::unique_ptr<t_built_mesh> MakePyramid()
{
    t_mesh_builder b;
    b.inside = Vec3(0, 0.1f, 0);
    const int apex = b.Add(Vec3(0, 0.5f, 0), Vec3(0, 1, 0));
    const Vec3 corners[4] = {Vec3(0.5f, 0, 0), Vec3(0, 0, 0.5f), Vec3(-0.5f, 0, 0), Vec3(0, 0, -0.5f)};
    for (const Vec3& corner : corners) {
        Vec3 normal(corner.x, 0.5f, corner.z);
        Vec3Normalize(normal);
        b.Add(corner, normal);
    }
    b.Fan(apex, 1, 4, 0);
    return Pack(b, kUnitFlags);
}

// Every built-in mesh, made on first use.
struct t_mesh_store {
    std::unique_ptr<t_built_mesh> unit[GUIMESH_COUNT];
    std::unique_ptr<t_built_mesh> slots[10];

    t_mesh_store()
    {
        const Vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
        unit[GUIMESH_CUBE] = MakeCube();
        unit[GUIMESH_SPHERE] = MakeIcosphere();
        unit[GUIMESH_CYLINDER] = MakeCylinder(1);
        unit[GUIMESH_OPEN_CYLINDER] = MakeCylinder(0);
        unit[GUIMESH_UPPER_HEMISPHERE] = MakeHemisphere(18, 1.0f, z, x, y, kUnitFlags);
        unit[GUIMESH_LOWER_HEMISPHERE] = MakeHemisphere(18, 1.0f, Vec3(0, 0, -1), y, x, kUnitFlags);
        unit[GUIMESH_CONE] = MakeCone();
        slots[2] = MakeEllipsoid(Vec3(1.01f, 1.01f, 1.01f), 20, 24, 0, FVF_XYZ | FVF_DIFFUSE);
        slots[4] = MakeHemisphere(20, 0.5f, y, z, x, FVF_XYZ | FVF_NORMAL);
        slots[5] = MakeEllipsoid(Vec3(3.0f, 2.5f, 3.0f), 12, 21, 1, kUnitFlags);
        slots[6] = MakeCone();
        slots[7] = MakePyramid();
        slots[8] = MakeCylinder(1);
    }
};

t_mesh_store& Store()
{
    static t_mesh_store store;
    return store;
}

} // namespace

const t_debug_mesh& GuiGetUnitMesh(EGuiUnitMesh mesh)
{
    if (mesh < 0 || mesh >= GUIMESH_COUNT)
        AssertFailed(__FILE__, __LINE__);
    return Store().unit[mesh]->mesh;
}

const t_debug_mesh* GuiGetBuiltinMesh(int slot)
{
    if (slot < 0 || slot >= 10 || !Store().slots[slot])
        return nullptr;
    return &Store().slots[slot]->mesh;
}
