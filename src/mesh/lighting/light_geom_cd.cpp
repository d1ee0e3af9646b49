/*
 * Collects the triangles of a mesh node that a spot light reaches, either as clipped, welded
 * geometry or as draw records over the meshes' own indices. Both collectors begin with
 * QueryTriangles, which fills m_hits from a box query and stores the light's box, position, axis
 * and cone in members. PassesTests reads those members, so it must run after a successful query.
 * CollectTriangles then clips to the light's frustum and welds the corners, while
 * CollectDrawRecords sorts the hits by mesh and material and copies whole triangles.
 */
#include "mesh/lighting/light_geom_cd.h"

#include "mesh/mesh_imports.h"
#include "mesh/tools/weld_hash.h"
#include "platform/collkit/collkit_tests.h"
#include "platform/geomkit/triangle_cone.h"
#include "render/shader/shader.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDegToRad = 0.017453292519943295f;
constexpr float kFrustumNear = 0.1f;
// Added to each half size of the light's world box before the triangle test, so triangles just
// outside still pass.
constexpr float kBoxGrowth = 0.5f;
constexpr float kSpotBoxGrowth = 1.0f;
// Weld tolerances apply to each component separately, not to the length of the difference.
constexpr float kWeldPosition = 0.005f;
constexpr float kWeldNormal = 0.001f;

float PlaneDistance(const float plane[4], const Vec3& p)
{
    return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
}

CLightGeomCD::t_clip_vertex Intersect(const CLightGeomCD::t_clip_vertex& prev, const CLightGeomCD::t_clip_vertex& cur,
                                      const float plane[4])
{
    const Vec3 n(plane[0], plane[1], plane[2]);
    // The caller guarantees that the ends lie strictly on opposite sides, so the divisor is not
    // zero. Plane distances of -1 and 3 give t = 1 / 4, a quarter of the way from prev. The
    // interpolated normal is not brought back to unit length here.
    const float t = (-plane[3] - Vec3Dot(n, prev.position)) / Vec3Dot(n, Vec3Sub(cur.position, prev.position));
    CLightGeomCD::t_clip_vertex out;
    out.position = Vec3Add(prev.position, Vec3Scale(Vec3Sub(cur.position, prev.position), t));
    out.normal = Vec3Add(prev.normal, Vec3Scale(Vec3Sub(cur.normal, prev.normal), t));
    return out;
}

void GrowBox(const Vec3& p, Vec3* box_min, Vec3* box_max)
{
    box_min->x = std::min(box_min->x, p.x);
    box_min->y = std::min(box_min->y, p.y);
    box_min->z = std::min(box_min->z, p.z);
    box_max->x = std::max(box_max->x, p.x);
    box_max->y = std::max(box_max->y, p.y);
    box_max->z = std::max(box_max->z, p.z);
}

bool Near(const Vec3& a, const Vec3& b, float tolerance)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// The oriented box in the space that the inverse matrix leads to.
ObbRecord TransformBox(const ObbRecord& box, const Matrix44& inverse)
{
    ObbRecord out;
    const Vec3 centre = inverse.TransformPoint(box.Centre());
    for (int i = 0; i < 3; ++i) {
        Vec3 axis = Mat34RotateVector(inverse, box.Axis(i));
        // Any scale in the matrix is moved from the axis to the extent: an axis that comes out 2
        // long with extent 3 becomes a unit axis with extent 6. An axis of zero length is left
        // alone, with extent 0.
        const float length = Vec3Length(axis);
        if (length > 0.0f)
            Vec3ScaleInPlace(axis, 1.0f / length);
        out.m[4 * i] = axis.x;
        out.m[4 * i + 1] = axis.y;
        out.m[4 * i + 2] = axis.z;
        out.m[12 + i] = box.Extent(i) * length;
    }
    out.m[3] = centre.x;
    out.m[7] = centre.y;
    out.m[11] = centre.z;
    out.m[15] = box.m[15];
    return out;
}

} // namespace

// Keeps the side where the plane distance is positive or zero and returns the vertex count, or -1
// when the output would exceed kMaxClipVertices. A triangle with distances 2, 2, -1 gives 4
// vertices: the two kept corners and two crossings.
int CLightGeomCD::ClipPolygon(const t_clip_vertex* polygon, int count, const float plane[4], float epsilon,
                              t_clip_vertex* out)
{
    auto distance = [&](const t_clip_vertex& v) {
        const float s = PlaneDistance(plane, v.position);
        // Snapping small distances to zero makes a vertex near the plane count as lying on it. It
        // is then emitted itself, and no crossing is made right beside it.
        return std::fabs(s) < epsilon ? 0.0f : s;
    };
    int written = 0;
    auto emit = [&](const t_clip_vertex& v) {
        if (written >= kMaxClipVertices)
            return false;
        out[written++] = v;
        return true;
    };
    // Starting from the last vertex covers the closing edge. It also means that count must be at
    // least 1.
    const t_clip_vertex* prev = &polygon[count - 1];
    float s_prev = distance(*prev);
    for (int i = 0; i < count; ++i) {
        const t_clip_vertex& cur = polygon[i];
        const float s_cur = distance(cur);
        bool ok = true;
        if (s_cur > 0.0f) {
            // The crossing goes out before the current vertex, which keeps the polygon's winding.
            if (s_prev < 0.0f)
                ok = emit(Intersect(*prev, cur, plane));
            ok = ok && emit(cur);
        } else if (s_cur < 0.0f) {
            if (s_prev > 0.0f)
                ok = emit(Intersect(*prev, cur, plane));
        } else {
            ok = emit(cur);
        }
        if (!ok)
            return -1;
        prev = &cur;
        s_prev = s_cur;
    }
    return written;
}

// Bit p of mask selects planes[p]. The two buffers take turns as output, so the input polygon is
// never written. The result points into one of the buffers, or at the input itself when no plane
// is selected, and is valid only as long as that storage. It is not set when 0 is returned.
int CLightGeomCD::ClipPolygonPlanes(const t_clip_vertex* polygon, int count, const float (*planes)[4],
                                    int plane_count, uint32_t mask, float epsilon,
                                    t_clip_vertex buffers[2][kMaxClipVertices], const t_clip_vertex** out)
{
    const t_clip_vertex* current = polygon;
    int target = 0;
    for (int p = 0; p < plane_count; ++p) {
        if (!(mask & (1u << p)))
            continue;
        count = ClipPolygon(current, count, planes[p], epsilon, buffers[target]);
        // This also catches the -1 of an overflow, so a polygon with too many vertices is dropped
        // like one clipped away.
        if (count < 3)
            return 0;
        current = buffers[target];
        target ^= 1;
    }
    *out = current;
    return count;
}

int CLightGeomCD::QueryTriangles(IMeshLight* light, IMeshLightNode* node, const Matrix44& world, const char* caller)
{
    // Reset before the light type is checked, so a rejected light leaves no counters or hits from
    // an earlier call.
    m_counters = t_counters();
    m_hits.clear();
    if (light->GetLightType() != IMeshLight::LIGHT_SPOT) {
        Error("%s: light of kind %d is not a spot light: no triangles collected", caller, light->GetLightType());
        return 0;
    }
    ObbRecord spot;
    light->GetSpotOBB(&spot);
    for (int i = 0; i < 3; ++i)
        spot.m[12 + i] += kSpotBoxGrowth;
    // The light's box is in world space while the node is queried in its own, so the box goes
    // through the inverse of the node's world matrix.
    Matrix44 source = world, inverse;
    Mat44InverseAffine(source, inverse);
    // The query writes straight into the vector, which therefore has to have its full size first.
    // Afterwards it is cut to the reported count, clamped so that a negative or too large value
    // cannot give a bad size.
    m_hits.resize(IMeshLightNode::kMaxPartHits);
    const int count = node->CollideOBB(TransformBox(spot, inverse), m_hits.data(), IMeshLightNode::kMaxPartHits);
    m_hits.resize(size_t(std::clamp(count, 0, IMeshLightNode::kMaxPartHits)));

    Vec3 aoe_min, aoe_max;
    light->GetWorldAOEBox(&aoe_min, &aoe_max);
    m_box_centre = Vec3Scale(Vec3Add(aoe_min, aoe_max), 0.5f);
    m_box_half = Vec3Add(Vec3Scale(Vec3Sub(aoe_max, aoe_min), 0.5f), Vec3(kBoxGrowth, kBoxGrowth, kBoxGrowth));
    m_light_position = light->GetWorldPosition();
    m_axis = Vec3GetNormalized(light->GetDirection());
    // The light gives the full angle in degrees: 90 becomes cos(45 degrees), about 0.707.
    m_cos_half = std::cos(light->GetFallof() * 0.5f * kDegToRad);
    return int(m_hits.size());
}

// Takes corners in world space. A rejected triangle is counted under the first test it fails, so
// tested minus the three rejection counters is the number that passed.
bool CLightGeomCD::PassesTests(const Vec3 corners[3])
{
    ++m_counters.tested;
    Vec3 normal = Vec3Cross(Vec3Sub(corners[1], corners[0]), Vec3Sub(corners[2], corners[0]));
    const float length = Vec3Length(normal);
    if (length > 0.0f)
        Vec3ScaleInPlace(normal, 1.0f / length);
    // The light must be strictly in front of the triangle as given by its winding. A degenerate
    // triangle has a zero normal and a dot product of 0, so it is rejected here, and the negated
    // comparison rejects NaN as well.
    if (!(Vec3Dot(Vec3Sub(m_light_position, corners[0]), normal) > 0.0f)) {
        ++m_counters.backface_rejected;
        return false;
    }
    if (!TriBoxOverlap(m_box_centre, m_box_half, corners[0], corners[1], corners[2])) {
        ++m_counters.box_rejected;
        return false;
    }
    const float apex[3] = {m_light_position.x, m_light_position.y, m_light_position.z};
    const float axis[3] = {m_axis.x, m_axis.y, m_axis.z};
    if (!TriangleIntersectsCone(&corners[0].x, &corners[1].x, &corners[2].x, apex, axis, m_cos_half)) {
        ++m_counters.cone_rejected;
        return false;
    }
    return true;
}

bool CLightGeomCD::PartWorld(IMeshLightNode* node, const Matrix44& world, int part, CMesh** mesh,
                             Matrix44* part_world)
{
    Matrix44 node_matrix, local;
    if (!node->GetPart(part, mesh, &node_matrix, &local) || !*mesh)
        return false;
    *part_world = world.Multiply(node_matrix).Multiply(local);
    return true;
}

// Reads the mesh's collision arrays and checks both the triangle and its vertex indices against
// them. On false some corners may already be written, so they must not be used.
bool CLightGeomCD::TrianglePositions(CMesh* mesh, int triangle, const Matrix44& part_world, Vec3 corners[3])
{
    const std::vector<uint32_t>& triangles = mesh->GetCollisionTriangles();
    const std::vector<Vec3>& positions = mesh->GetCollisionVertices();
    // Triangle 4 uses entries 12 to 14, so at least 15 must exist.
    if (triangle < 0 || size_t(triangle) * 3 + 2 >= triangles.size())
        return false;
    for (int k = 0; k < 3; ++k) {
        const uint32_t index = triangles[size_t(triangle) * 3 + size_t(k)];
        if (index >= positions.size())
            return false;
        corners[k] = part_world.TransformPoint(positions[index]);
    }
    return true;
}

// Returns the index of the first welded vertex that matches in position and normal, or appends
// this one. Corners at one point with different normals therefore stay separate. Only the bucket
// of the vertex's own position hash is searched, so close points that hash differently are not
// merged. The stored vertex is not changed by later matches.
int CLightGeomCD::WeldVertex(const t_clip_vertex& vertex)
{
    std::vector<int>& bucket = m_weld_buckets[HashQuantizedVec3(&vertex.position.x)];
    for (int index : bucket) {
        const t_clip_vertex& other = m_welded[size_t(index)];
        if (Near(other.position, vertex.position, kWeldPosition) && Near(other.normal, vertex.normal, kWeldNormal))
            return index;
    }
    m_welded.push_back(vertex);
    bucket.push_back(int(m_welded.size()) - 1);
    return int(m_welded.size()) - 1;
}

// Fills an indexed triangle list in world space and its bounding box. The result is 1 even when
// nothing is found; the lists are then empty and the box stays inverted, with min at 1e9 and max
// at -1e9, which callers can recognise.
int CLightGeomCD::CollectTriangles(IMeshLight* light, IMeshLightNode* node, const Matrix44& world,
                                   std::vector<uint32_t>* indices, std::vector<t_clip_vertex>* vertices,
                                   Vec3* box_min, Vec3* box_max)
{
    indices->clear();
    vertices->clear();
    *box_min = Vec3(1e9f, 1e9f, 1e9f);
    *box_max = Vec3(-1e9f, -1e9f, -1e9f);
    if (!QueryTriangles(light, node, world, "CLightGeomCD::CollectTriangles"))
        return 1;
    float planes[6][4];
    light->GetSpotFrustumPlanes(planes, kFrustumNear, light->GetRadius());
    // Welding spans all the hits of one call, so neighbouring triangles can share vertices.
    // Leftovers of an earlier call would shift the indices, hence both containers are cleared
    // together.
    m_welded.clear();
    m_welded.reserve(4096);
    m_weld_buckets.clear();
    m_weld_buckets.reserve(100);
    indices->reserve(12288);

    t_clip_vertex buffers[2][kMaxClipVertices];
    for (const IMeshLightNode::t_part_hit& hit : m_hits) {
        CMesh* mesh = nullptr;
        Matrix44 part_world;
        Vec3 corners[3];
        if (!PartWorld(node, world, hit.part, &mesh, &part_world) ||
            !TrianglePositions(mesh, hit.triangle, part_world, corners) || !PassesTests(corners))
            continue;
        Vec3 normals[3];
        mesh->GetTriangleNormals(hit.triangle, &normals[0], &normals[1], &normals[2]);
        t_clip_vertex triangle[3];
        for (int k = 0; k < 3; ++k) {
            triangle[k].position = corners[k];
            triangle[k].normal = Mat34RotateVector(part_world, normals[k]);
        }
        const t_clip_vertex* polygon = nullptr;
        // Mask 63 has bits 0 to 5 set and so applies all six planes.
        const int count = ClipPolygonPlanes(triangle, 3, planes, 6, 63, kClipEpsilon, buffers, &polygon);
        if (count < 3)
            continue;
        int welded[kMaxClipVertices];
        for (int k = 0; k < count; ++k)
            welded[k] = WeldVertex(polygon[k]);
        // Clipping a triangle by planes leaves a convex polygon, so a fan from its first vertex
        // covers it: 5 vertices give (0,1,2), (0,2,3) and (0,3,4).
        for (int k = 1; k + 1 < count; ++k) {
            indices->push_back(uint32_t(welded[0]));
            indices->push_back(uint32_t(welded[k]));
            indices->push_back(uint32_t(welded[k + 1]));
        }
    }
    vertices->reserve(m_welded.size());
    // Normals are made unit length only now, after interpolation and welding. The order of
    // m_welded is kept, because the indices refer to it.
    for (const t_clip_vertex& vertex : m_welded) {
        t_clip_vertex out = vertex;
        out.normal = Vec3GetNormalized(out.normal);
        vertices->push_back(out);
        GrowBox(out.position, box_min, box_max);
    }
    return 1;
}

// Appends to the caller's arrays: the counts and the box are read as they come in and not reset,
// so the caller must initialise them and can gather several nodes into one set. Returns 0 once the
// records or the indices run out of room, leaving what was written so far; otherwise 1, also when
// nothing is found.
int CLightGeomCD::CollectDrawRecords(IMeshLight* light, IMeshLightNode* node, const Matrix44& world,
                                     t_draw_record* records, int record_capacity, int* record_count,
                                     uint16_t* indices, int index_capacity, int* index_count, Vec3* box_min,
                                     Vec3* box_max)
{
    if (!QueryTriangles(light, node, world, "CLightGeomCD::CollectDrawRecords"))
        return 1;
    struct t_hit_record {
        int32_t triangle;
        int32_t material;  // index into the mesh's materials, -1 for none
        CMesh* mesh;
        int32_t part;
    };
    std::vector<t_hit_record> hits;
    hits.reserve(m_hits.size());
    for (const IMeshLightNode::t_part_hit& hit : m_hits) {
        CMesh* mesh = nullptr;
        Matrix44 node_matrix, local;
        if (!node->GetPart(hit.part, &mesh, &node_matrix, &local) || !mesh)
            continue;
        const int material = mesh->GetTriangleMaterial(hit.triangle);
        // A triangle without a usable material is still kept, under -1, and ends in a record with
        // a null material. Only the shader flag tested below drops a triangle altogether.
        int kept = -1;
        if (material >= 0 && material < mesh->GetMaterialCount()) {
            const CMesh::t_material& record = mesh->GetMaterial(material);
            if (record.shader && (record.shader->GetFlags() & 0x2))
                continue;
            if (record.class_bits & 0x2)
                kept = material;
        }
        hits.push_back({hit.triangle, kept, mesh, hit.part});
    }
    // Puts equal meshes side by side, so each run below needs one index lock, and equal materials
    // within a mesh, so they share one record. Meshes are ordered by address, so their order can
    // differ from one program run to the next.
    std::sort(hits.begin(), hits.end(), [](const t_hit_record& a, const t_hit_record& b) {
        if (a.mesh != b.mesh)
            return a.mesh < b.mesh;
        if (a.material != b.material)
            return a.material < b.material;
        return a.triangle < b.triangle;
    });

    size_t run = 0;
    while (run < hits.size()) {
        CMesh* mesh = hits[run].mesh;
        size_t run_end = run;
        while (run_end < hits.size() && hits[run_end].mesh == mesh)
            ++run_end;
        Matrix44 part_world;
        int index_size = 0;
        const void* mesh_indices = nullptr;
        if (PartWorld(node, world, hits[run].part, &mesh, &part_world))
            mesh_indices = mesh->LockIndices(&index_size, 1);
        if (!mesh_indices) {
            run = run_end;
            continue;
        }
        const int mesh_index_count = mesh->GetNumTriangles() * 3;
        t_draw_record* open = nullptr;
        // Matches neither a material index nor -1, so the first triangle that passes opens a
        // record and open is set before its use below.
        int open_material = -2;
        int result = 1;
        for (size_t h = run; h < run_end && result; ++h) {
            const int triangle = hits[h].triangle;
            Vec3 corners[3];
            // The triangle has to exist in the locked index buffer as well as in the collision
            // arrays, since the corners come from one and the copied indices from the other.
            if (triangle < 0 || triangle * 3 + 2 >= mesh_index_count ||
                !TrianglePositions(mesh, triangle, part_world, corners))
                continue;
            // Every triangle of a run is tested, the first included.
            if (!PassesTests(corners))
                continue;
            // Reached only by a triangle that has passed the tests, so a material whose triangles
            // are all rejected takes no record.
            if (hits[h].material != open_material) {
                if (*record_count >= record_capacity) {
                    result = 0;
                    break;
                }
                open = &records[(*record_count)++];
                *open = t_draw_record();
                open->mesh = mesh;
                open->material = hits[h].material >= 0 ? &mesh->GetMaterial(hits[h].material) : nullptr;
                // The record covers a contiguous stretch of the shared index array: with 30
                // indices already written it starts at 30 and grows by 3 with each triangle.
                open->first_index = *index_count;
                std::copy(part_world.m, part_world.m + 12, open->matrix);
                open_material = hits[h].material;
            }
            // Room for all three indices is checked before the first is written, so no triangle is
            // stored in part.
            if (*index_count + 3 > index_capacity) {
                result = 0;
                break;
            }
            for (int k = 0; k < 3; ++k) {
                const size_t at = size_t(triangle) * 3 + size_t(k);
                indices[(*index_count)++] = index_size == 4 ? uint16_t(static_cast<const uint32_t*>(mesh_indices)[at])
                                                            : static_cast<const uint16_t*>(mesh_indices)[at];
                GrowBox(corners[k], box_min, box_max);
            }
            open->index_count += 3;
        }
        // The lock is released before the result is looked at, so running out of room does not
        // leave the mesh's indices locked.
        mesh->UnlockIndices(1);
        if (!result)
            return 0;
        run = run_end;
    }
    return 1;
}
