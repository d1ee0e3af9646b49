/*
 * Answers questions about one lightmap patch, a group of mesh triangles that the patch numbers
 * from 0, and finds the surface point under a lightmap texel. GetMeshTriangle turns a patch number
 * into a mesh number, and the geometry is then read from arrays in the owning set.
 * ComputeStretchAndBounds has to run first, since BuildSearchMesh scales by its uv bounds to lay
 * the triangles out flat. SampleTexel needs that search mesh: it traces a line through it, falls
 * back to AreaLookup on a miss, and interpolates position and normal from the triangle found.
 */
#include "foundation/random/mt_random.h"
#include "mesh/clip/poly_clipper.h"
#include "mesh/lmap/mesh_lmap_patches.h"
#include "mesh/meshes/mesh_base.h"
#include "mesh/meshes/mesh_sys_mem.h"
#include "render/vertex/fvf_vertex.h"

#include <cmath>

namespace {

// The search mesh stretches the patch's uv rectangle to 0 to 1000 on both axes, whatever its real
// size.
constexpr float kSearchScale = 1000.0f;
// Half the length of the trace line and of the query box along z; the search mesh lies flat at z =
// 0, so both cross it.
constexpr float kSearchDepth = 999.0f;
// A rectangle thinner than this gets no search mesh, because BuildSearchMesh divides by its width
// and height.
constexpr float kMinRectangle = 0.00001f;
constexpr int kAreaQueryCapacity = 64;
constexpr uint32_t kAreaQueryFlags = 0x114;  // positions as stored, stop after the first triangle

// One channel of the HSL to RGB conversion.
float HueToChannel(float p, float q, float t)
{
    // One wrap is enough, as the constructor passes a hue in 0 to 1 shifted by at most a third.
    if (t < 0.0f)
        t += 1.0f;
    if (t > 1.0f)
        t -= 1.0f;
    if (t < 1.0f / 6.0f)
        return p + (q - p) * 6.0f * t;
    if (t < 0.5f)
        return q;
    if (t < 2.0f / 3.0f)
        return p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
    return p;
}

// (b1, b2) of the point in the triangle's plane (x and y only): p = p0 + b1 (p1 - p0) + b2 (p2 - p0).
bool Barycentric2D(const Vec3 corners[3], float x, float y, float* b1, float* b2)
{
    const double e1x = corners[1].x - corners[0].x, e1y = corners[1].y - corners[0].y;
    const double e2x = corners[2].x - corners[0].x, e2y = corners[2].y - corners[0].y;
    // This is twice the signed area; zero means that the corners are in line and no answer exists,
    // so b1 and b2 stay untouched. Corners (0, 0), (10, 0), (0, 10) and point (2, 3) give det 100,
    // b1 0.2 and b2 0.3.
    const double det = e1x * e2y - e2x * e1y;
    if (det == 0.0)
        return false;
    const double px = x - corners[0].x, py = y - corners[0].y;
    *b1 = float((px * e2y - e2x * py) / det);
    *b2 = float((e1x * py - px * e1y) / det);
    return true;
}

} // namespace

CMeshLMapPatchImpl::CMeshLMapPatchImpl(CMeshLMapPatchesImpl* set) : m_set(set)
{
    // Hue drawn from the program's generator, saturation 1, lightness 0.5.
    const float hue = float(g_random.RandInt() * (1.0 / 4294967296.0));
    const float q = 1.0f, p = 0.0f;  // lightness 0.5 with saturation 1
    // The three channels read the same curve a third of a turn apart. Hue 0.25 gives red 0.5,
    // green 1 and blue 0.
    m_colour[0] = HueToChannel(p, q, hue + 1.0f / 3.0f);
    m_colour[1] = HueToChannel(p, q, hue);
    m_colour[2] = HueToChannel(p, q, hue - 1.0f / 3.0f);
}

CMeshLMapPatchImpl::~CMeshLMapPatchImpl() = default;

CMeshLMapPatches* CMeshLMapPatchImpl::GetPatchSet() { return m_set; }

// The stored floats are widened without rounding, which lets ComputeStretchAndBounds do its area
// arithmetic in double.
void CMeshLMapPatchImpl::GetTriangleUVsD(int triangle, double uvs[6])
{
    for (int k = 0; k < 3; ++k) {
        // A welded vertex holds its position in floats 0 to 2 and its lightmap uv in floats 3 and
        // 4.
        const float* v = m_set->WeldedVertex(GetMeshTriangle(triangle), k);
        uvs[k * 2] = v[3];
        uvs[k * 2 + 1] = v[4];
    }
}

void CMeshLMapPatchImpl::GetTriangleUVs(int triangle, float uvs[6])
{
    for (int k = 0; k < 3; ++k) {
        const float* v = m_set->WeldedVertex(GetMeshTriangle(triangle), k);
        uvs[k * 2] = v[3];
        uvs[k * 2 + 1] = v[4];
    }
}

void CMeshLMapPatchImpl::GetTrianglePositions(int triangle, Vec3 positions[3])
{
    for (int k = 0; k < 3; ++k) {
        const float* v = m_set->WeldedVertex(GetMeshTriangle(triangle), k);
        positions[k] = Vec3(v[0], v[1], v[2]);
    }
}

void CMeshLMapPatchImpl::GetTriangleNormals(int triangle, Vec3 normals[3])
{
    const Vec3* stored = m_set->CornerNormals(GetMeshTriangle(triangle));
    for (int k = 0; k < 3; ++k)
        normals[k] = stored[k];
}

void CMeshLMapPatchImpl::GetTriangleMeshUVs(int triangle, float uvs[6])
{
    const float* stored = m_set->MeshUVs(GetMeshTriangle(triangle));
    for (int k = 0; k < 6; ++k)
        uvs[k] = stored[k];
}

void CMeshLMapPatchImpl::GetTriangleNeighbours(int triangle, int neighbours[3])
{
    const int32_t* stored = m_set->Neighbours(GetMeshTriangle(triangle));
    for (int k = 0; k < 3; ++k)
        neighbours[k] = stored[k];
}

CBaseObject* CMeshLMapPatchImpl::GetTrianglePayload(int triangle)
{
    return m_set->Payload(GetMeshTriangle(triangle)).get();
}

// The slot belongs to the mesh triangle in the set, not to the patch. reset replaces what the slot
// held, while GetTrianglePayload hands out the pointer without giving it up.
void CMeshLMapPatchImpl::SetTrianglePayload(int triangle, CBaseObject* payload)
{
    m_set->Payload(GetMeshTriangle(triangle)).reset(payload);
}

int CMeshLMapPatchImpl::GetTriangleMaterialIndex(int triangle)
{
    return m_set->GetMesh()->GetTriangleMaterial(GetMeshTriangle(triangle));
}

CShader* CMeshLMapPatchImpl::GetTriangleMaterial(int triangle)
{
    CMesh* mesh = m_set->GetMesh();
    const int material = GetTriangleMaterialIndex(triangle);
    // An index outside the mesh's material list, negative ones included, gives null instead of
    // reading past the list.
    return material >= 0 && material < mesh->GetMaterialCount() ? mesh->GetMaterial(material).shader : nullptr;
}

void CMeshLMapPatchImpl::GetUVBounds(float min[2], float max[2])
{
    min[0] = m_uv_min[0];
    min[1] = m_uv_min[1];
    max[0] = m_uv_max[0];
    max[1] = m_uv_max[1];
}

void CMeshLMapPatchImpl::GetBounds(Vec3* min, Vec3* max)
{
    *min = m_min;
    *max = m_max;
}

void CMeshLMapPatchImpl::GetDebugColour(float rgba[4])
{
    rgba[0] = m_colour[0];
    rgba[1] = m_colour[1];
    rgba[2] = m_colour[2];
    rgba[3] = 1.0f;
}

// The result is an offset from the patch's lower uv corner in plain uv units, not the 0 to 1
// fraction that SampleTexel takes. With corner u values 0.2, 0.4 and 0.2, b1 = 0.5, b2 = 0 and a
// lower bound of 0.1, u comes out as 0.2.
void CMeshLMapPatchImpl::TriangleToPatchUV(int triangle, float b1, float b2, float out[2])
{
    float uv[6];
    GetTriangleUVs(triangle, uv);
    for (int c = 0; c < 2; ++c)
        out[c] = uv[c] + b1 * (uv[2 + c] - uv[c]) + b2 * (uv[4 + c] - uv[c]) - m_uv_min[c];
}

// Stretch is the square root of the mean ratio of surface area to uv area, so it measures surface
// length per unit of uv. One triangle of area 8 with uv area 0.02 has ratio 400 and stretch 20.
// Each counted triangle weighs the same, whatever its size.
void CMeshLMapPatchImpl::ComputeStretchAndBounds()
{
    double ratio_sum = 0.0;
    int counted = 0;
    // The areas restart from zero on each call, whereas the bounds below only widen from the
    // values they already hold.
    m_area = m_uv_area = 0.0;
    for (int t = 0; t < GetTriangleCount(); ++t) {
        double uv[6];
        Vec3 p[3];
        GetTriangleUVsD(t, uv);
        GetTrianglePositions(t, p);
        const double uv_area =
            std::fabs((uv[2] - uv[0]) * (uv[5] - uv[1]) - (uv[4] - uv[0]) * (uv[3] - uv[1])) / 2.0;
        const double ex[3] = {double(p[1].x) - p[0].x, double(p[1].y) - p[0].y, double(p[1].z) - p[0].z};
        const double fx[3] = {double(p[2].x) - p[0].x, double(p[2].y) - p[0].y, double(p[2].z) - p[0].z};
        const double cx = ex[1] * fx[2] - ex[2] * fx[1], cy = ex[2] * fx[0] - ex[0] * fx[2],
                     cz = ex[0] * fx[1] - ex[1] * fx[0];
        const double area = std::sqrt(cx * cx + cy * cy + cz * cz) / 2.0;
        m_area += area;
        m_uv_area += uv_area;
        // Triangles with almost no uv area would blow up the ratio, so they are left out of the
        // mean but still count towards areas and bounds.
        if (uv_area > CMeshLMapPatchesImpl::kMinUVArea) {
            ratio_sum += area / uv_area;
            ++counted;
        }
        for (int k = 0; k < 3; ++k) {
            for (int c = 0; c < 2; ++c) {
                m_uv_min[c] = std::fmin(m_uv_min[c], float(uv[k * 2 + c]));
                m_uv_max[c] = std::fmax(m_uv_max[c], float(uv[k * 2 + c]));
            }
            for (int c = 0; c < 3; ++c) {
                Vec3At(m_min, c) = std::fmin(Vec3Get(m_min, c), Vec3Get(p[k], c));
                Vec3At(m_max, c) = std::fmax(Vec3Get(m_max, c), Vec3Get(p[k], c));
            }
        }
    }
    // With no usable triangle the stretch is 0, which avoids dividing by a zero count.
    m_stretch = counted ? float(std::sqrt(ratio_sum / counted)) : 0.0f;
    m_uv_box_area = double(m_uv_max[0] - m_uv_min[0]) * double(m_uv_max[1] - m_uv_min[1]);
}

void CMeshLMapPatchImpl::BuildSearchMesh()
{
    // Dropping the old mesh first means that any early return leaves none, and SampleTexel then
    // answers 0.
    m_search.reset();
    const float width = m_uv_max[0] - m_uv_min[0], height = m_uv_max[1] - m_uv_min[1];
    if (width < kMinRectangle || height < kMinRectangle)
        return;
    const int count = GetTriangleCount();
    auto mesh = std::make_unique<CMeshSysMem>();
    // Each triangle gets three vertices of its own, so search triangle t is patch triangle t and a
    // hit needs no translation table.
    if (!mesh->Create(count * 3, count, FVF_XYZ))
        return;
    void* vertices = nullptr;
    uint16_t* indices = nullptr;
    int vertex_count = 0, index_count = 0, stride = 0;
    uint32_t format = 0;
    if (!mesh->Lock(&vertices, &vertex_count, &indices, &index_count, &stride, &format, 0))
        return;
    for (int t = 0; t < count; ++t) {
        float uv[6];
        GetTriangleUVs(t, uv);
        for (int k = 0; k < 3; ++k) {
            auto* position = reinterpret_cast<float*>(static_cast<uint8_t*>(vertices) + size_t(t * 3 + k) * size_t(stride));
            // A uv of 0.35 with lower bound 0.1 and width 0.5 lands at 500.
            position[0] = (uv[k * 2] - m_uv_min[0]) / width * kSearchScale;
            position[1] = (uv[k * 2 + 1] - m_uv_min[1]) / height * kSearchScale;
            position[2] = 0.0f;
            indices[t * 3 + k] = uint16_t(t * 3 + k);
        }
    }
    mesh->Unlock(0);
    if (mesh->CreateCollisionModel(vertices, indices, format, vertex_count, index_count))
        m_search = std::move(mesh);
}

// Finds a triangle that overlaps the texel although its centre misses the patch, as happens along
// patch edges. The box is centred on (u, v) with size w by h, all as fractions of the patch
// rectangle. It uses m_search unchecked, so the caller must have made sure that it exists.
bool CMeshLMapPatchImpl::AreaLookup(float u, float v, float w, float h, int* triangle, float* b1, float* b2)
{
    const float x_min = kSearchScale * (u - w / 2.0f), y_min = kSearchScale * (v - h / 2.0f);
    BoundingVolume box;
    box.kind = BOUNDING_AABB;
    const float corners[6] = {x_min, y_min, -kSearchDepth, kSearchScale * (u + w / 2.0f),
                              kSearchScale * (v + h / 2.0f), kSearchDepth};
    std::copy(corners, corners + 6, box.data);
    CMesh::t_prim_triangle results[kAreaQueryCapacity];
    CMesh::t_prim_query query;
    query.triangles = results;
    query.capacity = kAreaQueryCapacity;
    query.primitive = &box;
    query.flags = kAreaQueryFlags;
    m_search->CollidePrimitive(&query);
    const float scale_x = kSearchScale * w, scale_y = kSearchScale * h;
    for (int r = 0; r < query.count; ++r) {
        // Corners are rescaled so that the texel spans 0 to 1 on both axes. For u = 0.5 and w =
        // 0.01, x_min is 495 and scale_x is 10, so a corner at x = 497 becomes 0.2. The fixed z
        // and w take no part, as only the four side planes are clipped.
        CPolyClipper::t_vertex square[3];
        for (int k = 0; k < 3; ++k)
            square[k] = {(results[r].positions[k].x - x_min) / scale_x, (results[r].positions[k].y - y_min) / scale_y,
                         0.5f, 1.0f};
        CPolyClipper clipper;
        CPolyClipper::t_vertex** polygon =
            clipper.ClipTriangle(&square[0], &square[1], &square[2],
                                 CPolyClipper::PLANE_X_MIN | CPolyClipper::PLANE_X_MAX | CPolyClipper::PLANE_Y_MIN |
                                     CPolyClipper::PLANE_Y_MAX);
        const int count = clipper.GetVertexCount();
        // Fewer than three vertices enclose no area, so this triangle does not really cover the
        // texel and the next is tried.
        if (count < 3)
            continue;
        // The average of the corners of a convex polygon lies inside it, so the chosen point is
        // within both the texel and the triangle.
        float cx = 0.0f, cy = 0.0f;
        for (int k = 0; k < count; ++k) {
            cx += polygon[k]->x;
            cy += polygon[k]->y;
        }
        // The centre goes back to search-mesh units, because the query's positions are in those
        // units and the barycentric solve needs both alike.
        cx = x_min + cx / float(count) * scale_x;
        cy = y_min + cy / float(count) * scale_y;
        if (!Barycentric2D(results[r].positions, cx, cy, b1, b2))
            continue;
        *triangle = results[r].triangle;
        return true;
    }
    return false;
}

// u, v and the texel size are fractions of the patch's uv rectangle. The answer is 0 outside 0 to
// 1, without a search mesh, or when neither lookup finds a triangle. out->exact may already have
// been written in that last case, so read the result only after a 1.
int CMeshLMapPatchImpl::SampleTexel(float u, float v, float texel_width, float texel_height, t_sample* out)
{
    if (!m_search || u < 0.0f || u > 1.0f || v < 0.0f || v > 1.0f)
        return 0;
    int triangle = -1;
    float b1 = 0.0f, b2 = 0.0f;
    CMesh::t_trace_hit hit;
    // The line runs straight through the flat mesh at the texel's centre. It accepts both sides
    // because a mirrored uv layout reverses a triangle's winding.
    if (m_search->TraceLine2(Vec3(kSearchScale * u, kSearchScale * v, -kSearchDepth),
                             Vec3(kSearchScale * u, kSearchScale * v, kSearchDepth), MESH_TRACE_TWO_SIDED, &hit)) {
        triangle = hit.triangle;
        b1 = hit.u;
        b2 = hit.v;
        out->exact = 1;
    } else {
        out->exact = 0;
        if (!AreaLookup(u, v, texel_width, texel_height, &triangle, &b1, &b2))
            return 0;
    }
    if (triangle < 0 || triangle >= GetTriangleCount())
        return 0;
    Vec3 p[3], n[3];
    GetTrianglePositions(triangle, p);
    GetTriangleNormals(triangle, n);
    // b1 and b2 weigh the edges from corner 0, the same convention as Barycentric2D, so values
    // found in uv space carry over to the 3D triangle.
    out->position = Vec3Add(p[0], Vec3Add(Vec3Scale(Vec3Sub(p[1], p[0]), b1), Vec3Scale(Vec3Sub(p[2], p[0]), b2)));
    // The blended normal is not rescaled to unit length here.
    out->normal = Vec3Add(n[0], Vec3Add(Vec3Scale(Vec3Sub(n[1], n[0]), b1), Vec3Scale(Vec3Sub(n[2], n[0]), b2)));
    out->mesh_triangle = GetMeshTriangle(triangle);
    out->patch_triangle = triangle;
    out->b1 = b1;
    out->b2 = b2;
    return 1;
}
