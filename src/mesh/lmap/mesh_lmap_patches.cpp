/*
 * Builds the chart set for one mesh and offers it for lookup, debug drawing and image export.
 * Construction runs the whole pipeline: lock the mesh, weld its vertices on position and texture
 * coordinate, derive edge adjacency from the welded indices, make a record for each triangle with
 * texture area, then flood-fill the records into patches. Patches hold mesh triangle numbers, and
 * corner data sits in arrays of the set indexed by those numbers. Stretch, bounds and search
 * meshes come last because they need those arrays.
 */
#include "mesh/lmap/mesh_lmap_patches.h"

#include "foundation/object/base_object.h"
#include "mesh/meshes/mesh_base.h"
#include "mesh/tools/mesh_tools.h"
#include "mesh/tools/triangle_adjacency.h"
#include "platform/image/image.h"
#include "platform/image/image_file.h"
#include "render/rend_device.h"
#include "render/vertex/fvf_vertex.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kWeldFormat = FVF_XYZ | FVF_UV0;
constexpr int kWeldFloats = 5;
// Weld tolerances: corners closer than these in position and texture coordinate may share one
// welded vertex, which is what makes their triangles neighbours.
constexpr float kWeldPosition = 0.01f;
constexpr float kWeldTexture = 0.0001f;
constexpr double kShrink = 0.001;
constexpr double kShrinkMinDistance = 0.00001;
// Cosine of 80 degrees, compared directly with the dot product of unit normals, so a smaller dot
// means a sharper bend.
constexpr float kCos80 = 0.173648f;

// Twice the signed area of triangle abc: the sign tells on which side of the line ab the point c
// lies, and zero means collinear. For (0,0), (1,0), (0,1) it gives 1; swapping the last two gives
// -1.
double Orient(const double a[2], const double b[2], const double c[2])
{
    return (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
}

// Whether the segments ab and cd cross (proper crossings and touching ends count).
bool SegmentsIntersect(const double a[2], const double b[2], const double c[2], const double d[2])
{
    const double d1 = Orient(c, d, a), d2 = Orient(c, d, b), d3 = Orient(a, b, c), d4 = Orient(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    // The strict sign test above misses ends that lie exactly on the other segment. Here a zero
    // orientation means r is on the line pq, and the box check then confines it to the segment.
    auto on = [](const double p[2], const double q[2], const double r[2], double o) {
        return o == 0.0 && std::min(p[0], q[0]) <= r[0] && r[0] <= std::max(p[0], q[0]) &&
               std::min(p[1], q[1]) <= r[1] && r[1] <= std::max(p[1], q[1]);
    };
    return on(c, d, a, d1) || on(c, d, b, d2) || on(a, b, c, d3) || on(a, b, d, d4);
}

// Accepts either winding: the point is outside only if it lies strictly left of one edge and
// strictly right of another. A zero counts for neither side, so points on the border are inside.
bool PointInTriangle(const double p[2], const double t[3][2])
{
    const double d0 = Orient(t[0], t[1], p), d1 = Orient(t[1], t[2], p), d2 = Orient(t[2], t[0], p);
    const bool negative = d0 < 0 || d1 < 0 || d2 < 0;
    const bool positive = d0 > 0 || d1 > 0 || d2 > 0;
    return !(negative && positive);
}

// The coplanar triangle-triangle test in the (u, v) plane: every edge pair, then a vertex of
// each in the other.
bool TrianglesOverlap2D(const double a[3][2], const double b[3][2])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (SegmentsIntersect(a[i], a[(i + 1) % 3], b[j], b[(j + 1) % 3]))
                return true;
    // With no edges crossing, the triangles are either apart or one wholly contains the other, so
    // testing a single vertex each way is enough.
    return PointInTriangle(a[0], b) || PointInTriangle(b[0], a);
}

// The absolute value makes mirrored texture mapping count the same as unmirrored.
double UVArea(const double uv[3][2])
{
    return std::fabs((uv[1][0] - uv[0][0]) * (uv[2][1] - uv[0][1]) - (uv[2][0] - uv[0][0]) * (uv[1][1] - uv[0][1])) /
           2.0;
}

} // namespace

CMeshLMapPatchesImpl::CMeshLMapPatchesImpl(CMesh* mesh) : m_mesh(mesh) { Build(); }

CMeshLMapPatchesImpl::~CMeshLMapPatchesImpl() { Clear(); }

void CMeshLMapPatchesImpl::Clear()
{
    m_patches.clear();
    m_payloads.clear();
    m_welded_vertices.clear();
    m_welded_indices.clear();
    m_adjacency.clear();
    m_normals.clear();
    m_mesh_uvs.clear();
    m_records.clear();
    m_record_of.clear();
    m_triangle_map.clear();
    m_stretch = 0.0f;
}

// Goes through the welded index to a block of five floats: triangle 2, corner 1 reads index entry
// 7, and if that holds 4 the result points at float 20. Arguments are not checked, and the pointer
// lasts only as long as the welded array.
const float* CMeshLMapPatchesImpl::WeldedVertex(int mesh_triangle, int corner) const
{
    return &m_welded_vertices[size_t(m_welded_indices[size_t(mesh_triangle) * 3 + size_t(corner)]) * kWeldFloats];
}

std::pair<int, int> CMeshLMapPatchesImpl::FindTriangle(int mesh_triangle) const
{
    // This also covers a set whose build failed, where the map is empty.
    if (mesh_triangle < 0 || size_t(mesh_triangle) >= m_triangle_map.size())
        return {-1, -1};
    return m_triangle_map[size_t(mesh_triangle)];
}

void CMeshLMapPatchesImpl::Build()
{
    Clear();
    const char* name = m_mesh->GetName() ? m_mesh->GetName() : "";
    const int triangle_count = m_mesh->GetNumTriangles();
    Log("%s: building UV charts (mesh \"%s\": %d tris, %d verts)", "CMeshLMapPatchesImpl", name, triangle_count,
        m_mesh->GetNumVertices());
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    int vertex_count = 0, index_count = 0, stride = 0;
    uint32_t format = 0;
    if (!m_mesh->Lock(&vertices, &vertex_count, &indices, &index_count, &stride, &format, 1)) {
        Error("%s: mesh \"%s\" cannot be locked: no UV charts", "CMeshLMapPatchesImpl", name);
        return;
    }
    const uint32_t needed = FVF_XYZ | FVF_NORMAL | FVF_UV0;
    CMeshTools tools;
    std::vector<uint8_t> welded;
    // The order matters: format and index count are checked before the tools are given the arrays,
    // and the weld runs only once SetMesh has accepted them. From the lock onwards, each way out
    // must unlock.
    if ((format & needed) != needed || index_count < triangle_count * 3 ||
        !tools.SetMesh(vertices, vertex_count, stride, format, indices, triangle_count) ||
        !tools.WeldVertices(&welded, &m_welded_indices, kWeldFormat, kWeldPosition, kWeldTexture, 0.001f)) {
        Error("%s: mesh \"%s\" needs positions, normals and texture set 0: no UV charts", "CMeshLMapPatchesImpl",
              name);
        m_welded_indices.clear();
        m_mesh->Unlock(1);
        return;
    }
    m_welded_vertices.resize(welded.size() / sizeof(float));
    std::copy(welded.begin(), welded.end(), reinterpret_cast<uint8_t*>(m_welded_vertices.data()));
    Log("Domain (XYZ UV) compressed from %d verts -> %d verts", vertex_count,
        int(m_welded_vertices.size() / kWeldFloats));
    // Adjacency is taken from welded indices, not the mesh's own. Vertices split only for their
    // normals join up again, while a texture seam keeps separate vertices and so becomes an open
    // edge where a chart ends.
    BuildTriangleAdjacency32(&m_adjacency, m_welded_indices.data(), triangle_count, nullptr);

    // Records of the triangles with texture area.
    int rejected = 0;
    m_record_of.assign(size_t(triangle_count), -1);
    for (int i = 0; i < triangle_count; ++i) {
        t_record record;
        record.mesh_triangle = i;
        Vec3 p[3];
        for (int k = 0; k < 3; ++k) {
            const float* v = WeldedVertex(i, k);
            p[k] = Vec3(v[0], v[1], v[2]);
            record.uv[k][0] = v[3];
            record.uv[k][1] = v[4];
        }
        // Measured before the shrink below. A rejected triangle keeps -1 in m_record_of, which
        // bars it from growth.
        if (UVArea(record.uv) < kMinUVArea) {
            ++rejected;
            continue;
        }
        // With unit edges, the length of the cross product depends only on the corner angle, not
        // on the triangle's size.
        record.face_normal = Vec3GetNormalized(
            Vec3Cross(Vec3GetNormalized(Vec3Sub(p[1], p[0])), Vec3GetNormalized(Vec3Sub(p[2], p[0]))));
        // Shrink the texture points towards their centroid so that neighbours that only touch along
        // an edge do not count as overlapping.
        const double centre[2] = {(record.uv[0][0] + record.uv[1][0] + record.uv[2][0]) / 3.0,
                                  (record.uv[0][1] + record.uv[1][1] + record.uv[2][1]) / 3.0};
        for (auto& corner : record.uv) {
            const double dx = centre[0] - corner[0], dy = centre[1] - corner[1];
            const double distance = std::sqrt(dx * dx + dy * dy);
            // The step is a fixed distance in texture units, not a proportion: a corner offset
            // from the centre by (0.3, 0.4) moves by (0.0006, 0.0008). The check keeps the
            // division away from zero.
            if (distance >= kShrinkMinDistance) {
                corner[0] += dx / distance * kShrink;
                corner[1] += dy / distance * kShrink;
            }
        }
        m_record_of[size_t(i)] = int(m_records.size());
        m_records.push_back(record);
    }
    if (rejected)
        Error("%s: %d zero uv-area triangles rejected from mesh \"%s\" ", "CMeshLMapPatchesImpl", rejected, name);

    // Seeds are taken in mesh triangle order. Grow marks at least its seed, so each record ends up
    // in exactly one patch, if need be alone.
    for (size_t r = 0; r < m_records.size(); ++r) {
        if (m_records[r].assigned)
            continue;
        auto patch = std::make_unique<CMeshLMapPatchImpl>(this);
        Grow(patch.get(), int(r));
        m_patches.push_back(std::move(patch));
    }

    // Per-triangle arrays of the mesh.
    m_payloads.resize(size_t(triangle_count));
    m_normals.resize(size_t(triangle_count) * 3);
    m_mesh_uvs.resize(size_t(triangle_count) * 6);
    const int normal_offset = FVFGetElementOffset(format, FVF_NORMAL);
    const int uv_offset = FVFGetElementOffset(format, FVF_UV0);
    for (int i = 0; i < triangle_count; ++i) {
        for (int k = 0; k < 3; ++k) {
            // Uses the mesh's own indices, since the weld ignores normals and a welded vertex may
            // stand for several of them.
            const auto* vertex = static_cast<const uint8_t*>(vertices) + size_t(indices[i * 3 + k]) * size_t(stride);
            const auto* n = reinterpret_cast<const float*>(vertex + normal_offset);
            const auto* uv = reinterpret_cast<const float*>(vertex + uv_offset);
            m_normals[size_t(i) * 3 + size_t(k)] = Vec3GetNormalized(Vec3(n[0], n[1], n[2]));
            m_mesh_uvs[size_t(i) * 6 + size_t(k) * 2] = uv[0];
            m_mesh_uvs[size_t(i) * 6 + size_t(k) * 2 + 1] = uv[1];
        }
    }
    // Must follow the last read through the locked pointers; later steps use the copies.
    m_mesh->Unlock(1);

    // Stretch, bounds and search meshes, once the corner data exists.
    for (const auto& patch : m_patches) {
        patch->ComputeStretchAndBounds();
        // Weighted by the share of all mesh triangles, rejected ones included: a patch of 30 out
        // of 120 with stretch 2 adds 0.5.
        m_stretch += patch->GetStretch() * (float(patch->GetTriangleCount()) / float(triangle_count));
        patch->BuildSearchMesh();
    }
    m_triangle_map.assign(size_t(triangle_count), {-1, -1});
    for (size_t p = 0; p < m_patches.size(); ++p)
        for (int t = 0; t < m_patches[p]->GetTriangleCount(); ++t)
            m_triangle_map[size_t(m_patches[p]->GetMeshTriangle(t))] = {int(p), t};
    Log("Num patches %d, %d\\%d tris valid", int(m_patches.size()), int(m_records.size()), triangle_count);
}

// The -1 checks come first because both values are used as indices. The bend is measured against
// the triangle across the edge, not the seed, so a chart can turn gradually: four steps of 30
// degrees pass although the ends differ by 120.
bool CMeshLMapPatchesImpl::MayJoin(const t_record& from, int neighbour_triangle) const
{
    if (neighbour_triangle < 0)
        return false;
    const int n = m_record_of[size_t(neighbour_triangle)];
    if (n < 0 || m_records[size_t(n)].assigned)
        return false;
    const t_record& other = m_records[size_t(n)];
    if (Vec3Dot(from.face_normal, other.face_normal) < kCos80)
        return false;
    return !TrianglesOverlap2D(from.uv, other.uv);
}

void CMeshLMapPatchesImpl::Grow(CMeshLMapPatchImpl* patch, int record)
{
    // Depth first with an explicit stack: each frame is a record and the next of its three edges.
    std::vector<std::pair<int, int>> stack;
    // Marks the record before pushing it, so no triangle can be stacked twice, even when reached
    // by several edges.
    auto assign = [&](int r) {
        m_records[size_t(r)].assigned = true;
        patch->AddTriangle(m_records[size_t(r)].mesh_triangle);
        stack.emplace_back(r, 0);
    };
    assign(record);
    while (!stack.empty()) {
        auto& [r, edge] = stack.back();
        if (edge == 3) {
            stack.pop_back();
            continue;
        }
        const t_record& from = m_records[size_t(r)];
        const int neighbour = m_adjacency[size_t(from.mesh_triangle) * 3 + size_t(edge)];
        // Advanced before assign, because r and edge refer into the stack and may dangle after the
        // push. The reference to the record stays valid, as m_records does not grow here.
        ++edge;
        if (MayJoin(from, neighbour))
            assign(m_record_of[size_t(neighbour)]);  // may reallocate the stack: nothing held past here
    }
}

void CMeshLMapPatchesImpl::ReleaseTrianglePayloads()
{
    // Empties the slots but keeps the array, so payloads can be attached again afterwards.
    for (auto& payload : m_payloads)
        payload.reset();
}

void CMeshLMapPatchesImpl::DrawDebug(CRendDevice* device)
{
    for (const auto& patch : m_patches) {
        float rgba[4];
        patch->GetDebugColour(rgba);
        // Packs alpha, red, green, blue from the high byte down: (1, 0.5, 0) becomes 0xFFFF7F00.
        const uint32_t colour = 0xFF000000u | uint32_t(rgba[0] * 255.0f) << 16 | uint32_t(rgba[1] * 255.0f) << 8 |
                                uint32_t(rgba[2] * 255.0f);
        for (int t = 0; t < patch->GetTriangleCount(); ++t) {
            Vec3 p[3];
            patch->GetTrianglePositions(t, p);
            for (int k = 0; k < 3; ++k)
                device->AddLine3D(p[k], p[(k + 1) % 3], colour);
        }
    }
    device->FlushLines3D();
}

int CMeshLMapPatchesImpl::ExportLayout(const char* path, int width, int height)
{
    CImage image;
    // The sign is checked before the cast, which would turn a negative size into a huge one.
    if (width <= 0 || height <= 0 || !image.Create(uint32_t(width), uint32_t(height), D3DFMT_X8R8G8B8)) {
        Error("%s: no layout image of %d x %d", "CMeshLMapPatchesImpl", width, height);
        return 0;
    }
    t_image_level& level = image.Level(0, 0);
    for (const auto& patch : m_patches) {
        float rgba[4];
        patch->GetDebugColour(rgba);
        // Blue comes first, matching the byte order of X8R8G8B8 in memory.
        const uint8_t bgr[3] = {uint8_t(rgba[2] * 255.0f), uint8_t(rgba[1] * 255.0f), uint8_t(rgba[0] * 255.0f)};
        for (int t = 0; t < patch->GetTriangleCount(); ++t) {
            double uv[3][2];
            for (int k = 0; k < 3; ++k) {
                const float* v = WeldedVertex(patch->GetMeshTriangle(t), k);
                uv[k][0] = double(v[3]) * width;
                uv[k][1] = double(v[4]) * height;
            }
            // The box is clamped to the image, so a triangle wholly outside gives an empty range.
            // At width 256, u from 0.1 to 0.2 spans 25.6 to 51.2, hence columns 25 to 52.
            const int x0 = std::max(0, int(std::floor(std::min({uv[0][0], uv[1][0], uv[2][0]}))));
            const int x1 = std::min(width - 1, int(std::ceil(std::max({uv[0][0], uv[1][0], uv[2][0]}))));
            const int y0 = std::max(0, int(std::floor(std::min({uv[0][1], uv[1][1], uv[2][1]}))));
            const int y1 = std::min(height - 1, int(std::ceil(std::max({uv[0][1], uv[1][1], uv[2][1]}))));
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    // A texel is filled when its centre is in the triangle, so a sliver that
                    // covers no centre leaves no mark. Where triangles share a texel, the later
                    // one wins.
                    const double centre[2] = {x + 0.5, y + 0.5};
                    if (!PointInTriangle(centre, uv))
                        continue;
                    // Rows are stepped by the level's pitch, not by width times four.
                    uint8_t* texel = level.data.data() + size_t(y) * level.pitch + size_t(x) * 4;
                    texel[0] = bgr[0];
                    texel[1] = bgr[1];
                    texel[2] = bgr[2];
                    texel[3] = 0xFF;
                }
        }
    }
    if (!SaveImageToFile(path, EImageFileType::TGA, image)) {
        Error("%s: cannot write the layout \"%s\"", "CMeshLMapPatchesImpl", path);
        return 0;
    }
    return 1;
}
