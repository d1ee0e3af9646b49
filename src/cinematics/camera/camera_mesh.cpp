#include "cinematics/camera/camera_mesh.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct t_camera_mesh {
    std::vector<t_camera_mesh_vertex> vertices;
    std::vector<uint16_t> indices;
    Vec3 min;
    Vec3 max;
};

// Adds the vertices with normals pointing away from the centre (flat_normal zero), or all equal
// to flat_normal → the index of the first.
uint16_t AddCameraMeshPart(t_camera_mesh& mesh, const Vec3* points, int count, const Vec3& centre,
                           const Vec3& flat_normal)
{
    const uint16_t first = uint16_t(mesh.vertices.size());
    const bool flat = Vec3Length(flat_normal) > 0.0f;
    for (int i = 0; i < count; ++i)
        mesh.vertices.push_back({points[i], flat ? flat_normal : Vec3GetNormalized(Vec3Sub(points[i], centre))});
    return first;
}

void AddCameraMeshTriangles(t_camera_mesh& mesh, uint16_t first, const uint16_t* corners, int count)
{
    for (int i = 0; i < count; ++i)
        mesh.indices.push_back(uint16_t(first + corners[i]));
}

// Eight corners: the quad at z0 with half size h0, then the one at z1 with h1, each (-,-), (+,-),
// (+,+), (-,+); twelve triangles close it (far_cap_only: the near face is left open and the
// ten triangles are the four sides and the far face).
void AddCameraMeshBlock(t_camera_mesh& mesh, const Vec3& centre, float z0, float h0, float z1, float h1,
                        bool far_cap_only)
{
    const float sx[4] = {-1.0f, 1.0f, 1.0f, -1.0f}, sy[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    Vec3 points[8];
    for (int i = 0; i < 4; ++i) {
        points[i] = Vec3(centre.x + sx[i] * h0, centre.y + sy[i] * h0, z0);
        points[4 + i] = Vec3(centre.x + sx[i] * h1, centre.y + sy[i] * h1, z1);
    }
    const Vec3 middle(centre.x, centre.y, 0.5f * (z0 + z1));
    const uint16_t first = AddCameraMeshPart(mesh, points, 8, middle, Vec3(0.0f, 0.0f, 0.0f));
    static const uint16_t kSides[24] = {0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    static const uint16_t kNear[6] = {0, 3, 2, 0, 2, 1};
    static const uint16_t kFar[6] = {4, 5, 6, 4, 6, 7};
    AddCameraMeshTriangles(mesh, first, kSides, 24);
    if (!far_cap_only)
        AddCameraMeshTriangles(mesh, first, kNear, 6);
    AddCameraMeshTriangles(mesh, first, kFar, 6);
}

// A hexagonal reel in the plane x = 0 facing +x: with its centre a fan of six triangles, without
// it four triangles from its first rim point.
void AddCameraMeshReel(t_camera_mesh& mesh, float y, float z, float radius, bool with_centre)
{
    Vec3 points[7];
    int count = 0;
    if (with_centre)
        points[count++] = Vec3(0.0f, y, z);
    for (int i = 0; i < 6; ++i) {
        const float angle = float(i) * 1.0471976f;
        points[count++] = Vec3(0.0f, y + radius * std::sin(angle), z + radius * std::cos(angle));
    }
    const uint16_t first = AddCameraMeshPart(mesh, points, count, Vec3(0.0f, y, z), Vec3(1.0f, 0.0f, 0.0f));
    static const uint16_t kFan[18] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 6, 0, 6, 1};
    static const uint16_t kRim[12] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5};
    if (with_centre)
        AddCameraMeshTriangles(mesh, first, kFan, 18);
    else
        AddCameraMeshTriangles(mesh, first, kRim, 12);
}

const t_camera_mesh& CameraMesh()
{
    static const t_camera_mesh mesh = [] {
        t_camera_mesh built;
        const Vec3 axis(0.0f, 0.0f, 0.0f);
        AddCameraMeshBlock(built, axis, -3.92f, 1.54f, 1.21f, 1.54f, false);
        AddCameraMeshBlock(built, axis, 0.55f, 0.94f, 3.92f, 3.0f, true);
        AddCameraMeshReel(built, 2.74f, -2.5f, 1.1f, true);
        AddCameraMeshReel(built, 2.74f, 0.0f, 1.1f, false);
        built.min = built.max = built.vertices[0].position;
        for (const t_camera_mesh_vertex& vertex : built.vertices) {
            built.min = Vec3(std::min(built.min.x, vertex.position.x), std::min(built.min.y, vertex.position.y),
                             std::min(built.min.z, vertex.position.z));
            built.max = Vec3(std::max(built.max.x, vertex.position.x), std::max(built.max.y, vertex.position.y),
                             std::max(built.max.z, vertex.position.z));
        }
        return built;
    }();
    return mesh;
}

}  // namespace

const t_camera_mesh_vertex* CameraMeshVertices() { return CameraMesh().vertices.data(); }
const uint16_t* CameraMeshIndices() { return CameraMesh().indices.data(); }
const Vec3& CameraMeshMin() { return CameraMesh().min; }
const Vec3& CameraMeshMax() { return CameraMesh().max; }
