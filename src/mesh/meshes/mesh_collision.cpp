// The collision model of a mesh and what it answers: tree traces, the
// brute-force traces over changing vertex data, primitive queries and the
// bounding volumes of the collision vertices.
#include "mesh/meshes/mesh_base.h"

#include "foundation/geometry/point_sets.h"
#include "foundation/geometry/ray_triangle.h"
#include "foundation/kernel/assert.h"
#include "foundation/perf/perf_monitor.h"
#include "mesh/base/normal_pack.h"
#include "mesh/meshes/mesh_colliders.h"
#include "mesh/tools/mesh_tools.h"
#include "platform/collkit/collkit_model.h"
#include "render/shader/shader.h"

#include <cmath>
#include <cstring>

namespace {

constexpr const char* kMeshCollisionSource = "kernel/core3d/mesh/mesh_collision";
constexpr float kWeldTolerance = 0.001f;
// How far outside the segment a tree hit may lie and still count.
constexpr float kTreeWindow = 0.001f;
// Brute-force hits are accepted for segment parameters in (-kBruteWindow, 1 + kBruteWindow).
constexpr float kBruteWindow = 0.001f;

// The unit normal of the corners' plane, reversed with MESH_TRACE_REVERSED.
Vec3 FaceNormal(const Vec3 corners[3], uint32_t flags)
{
    // Swapping the second and third corner negates the cross product, so negating the result
    // equals computing it from the swapped corners. Corners (0,0,0), (1,0,0), (0,1,0) give
    // (0,0,1), and (0,0,-1) with the flag.
    Vec3 normal = Vec3Cross(Vec3Sub(corners[1], corners[0]), Vec3Sub(corners[2], corners[0]));
    Vec3Normalize(normal);
    return (flags & MESH_TRACE_REVERSED) ? Vec3Negate(normal) : normal;
}

// The hit filter of the ray queries: the mesh and the query whose counters it feeds.
struct t_filter_context {
    // Both pointers are borrowed; the context lives on RayQuery's stack for one Collide call.
    const CMesh* mesh;
    CMesh::t_trace_query* query;
};

// Brute-force trace over strided positions and indices of either width.
template <class TIndex>
int TraceEveryTriangle(const void* positions, const TIndex* indices, int stride, int triangle_count,
                       const Vec3& start, const Vec3& end, uint32_t flags, float* out_t, float* out_u, float* out_v,
                       Vec3 out_corners[3], int* out_triangle, CMesh::t_trace_hit* hit)
{
    // The direction is left unnormalised, so t is a fraction of the segment: 0 at start, 0.5
    // halfway, 1 at end.
    const Vec3 d = Vec3Sub(end, start);
    float best = 1e9f;
    int found = -1;
    for (int triangle = 0; triangle < triangle_count; ++triangle) {
        ++hit->volume_tests;
        Vec3 corners[3];
        // Positions are read from the first bytes of each stride, so the caller passes a pointer
        // already moved to the position element. Copying the bytes asks no alignment of the vertex
        // data.
        for (int c = 0; c < 3; ++c)
            std::memcpy(&corners[c], static_cast<const uint8_t*>(positions) + size_t(indices[3 * triangle + c]) * size_t(stride),
                        sizeof(Vec3));
        // The swap flips the winding, so the culled test accepts the other side. It stays local to
        // the intersection: out_corners keeps the stored order because FaceNormal applies the flag
        // itself, and swapping in both places would cancel out.
        const Vec3 second = (flags & MESH_TRACE_REVERSED) ? corners[2] : corners[1];
        const Vec3 third = (flags & MESH_TRACE_REVERSED) ? corners[1] : corners[2];
        float u = 0.0f, v = 0.0f, t = 0.0f;
        const int met = (flags & MESH_TRACE_TWO_SIDED) ? RayTriangleIntersect(start, d, corners[0], second, third, &u, &v, &t)
                                                     : RayTriangleIntersectCulled(start, d, corners[0], second, third, &u, &v, &t);
        // The comparisons are written so that a NaN t fails them and is rejected. The strict test
        // against best keeps the earlier triangle when two are hit at the same t.
        if (!met || !(t > -kBruteWindow && t < 1.0f + kBruteWindow) || !(t < best))
            continue;
        best = t;
        found = triangle;
        *out_u = u;
        *out_v = v;
        for (int c = 0; c < 3; ++c)
            out_corners[c] = corners[c];
        // This takes the first accepted triangle in index order, which need not be the nearest to
        // start.
        if (flags & MESH_TRACE_FIRST_HIT)
            break;
    }
    *out_t = best;
    *out_triangle = found;
    // On a miss u, v and the corners are left unwritten; only t (1e9) and the triangle (-1) are
    // set, so callers must check the result before using the rest.
    return found >= 0;
}

} // namespace

// A null answer is not an error to the callers: RayQuery's filter accepts such a triangle and
// PrimitiveQuery reports it, as neither has shader flags to exclude it by.
CShader* CMesh::TriangleShader(uint32_t triangle) const
{
    if (triangle >= m_triangle_materials.size())
        return nullptr;
    const uint16_t material = m_triangle_materials[triangle];
    return material < m_materials.size() ? m_materials[material].shader : nullptr;
}

// Shared by the tree and brute-force traces. The normal keeps its old content unless one of the
// two normal flags is set, and mesh and cleared are left to TraceLine and TraceLine2.
void CMesh::FillHit(t_trace_hit* hit, uint32_t triangle, const Vec3& point, float u, float v, uint32_t flags,
                    const Vec3 corners[3])
{
    hit->point = point;
    hit->triangle = int32_t(triangle);
    hit->tag = GetTriangleTag(int(triangle));
    hit->sub_part = 0;
    hit->u = u;
    hit->v = v;
    if (flags & (MESH_TRACE_NORMAL | MESH_TRACE_NORMAL2))
        hit->normal = FaceNormal(corners, flags);
}

int CMesh::CreateCollisionModel(const void* vertices, const uint16_t* indices, uint32_t format, int vertex_count,
                                int index_count)
{
    return BuildCollisionModel(vertices, indices, format, vertex_count, index_count);
}

// Goes through the virtual CreateCollisionModel, which in turn calls the virtual
// BuildCollisionModel, so an override of either also takes effect here.
int CMesh::BuildCollisionData(const void* vertices, const uint16_t* indices, uint32_t format, int vertex_count,
                              int index_count)
{
    return CreateCollisionModel(vertices, indices, format, vertex_count, index_count);
}

int CMesh::BuildCollisionModel(const void* vertices, const uint16_t* indices, uint32_t format, int vertex_count,
                               int index_count)
{
    if (!vertices || !indices)
        return 1;
    // The old model goes before the input is checked, so a refused build leaves the mesh without
    // one. The null-array return above comes earlier and keeps the existing model.
    ReleaseCollisionModel();
    // Integer division drops an incomplete last triangle: 10 indices make 3 triangles, and the
    // tenth is neither checked nor stored.
    const int triangle_count = index_count / 3;
    const int position = FVFGetElementOffset(format, FVF_XYZ);
    if (vertex_count < 0 || index_count < 0 || position < 0) {
        Error("CMesh::BuildCollisionModel: mesh \"%s\": %d vertices of format 0x%X, %d indices",
              m_name.GetTextOrEmpty(), vertex_count, format, index_count);
        return 0;
    }
    // Every corner is checked before anything is built, because the welding below gets the same
    // indices. The 16-bit index widens to int for the comparison, so a count of 65536 accepts each
    // possible value.
    for (int corner = 0; corner < 3 * triangle_count; ++corner) {
        if (indices[corner] >= vertex_count) {
            Error("CMesh::BuildCollisionModel: mesh \"%s\": corner %d names vertex %d of %d",
                  m_name.GetTextOrEmpty(), corner, indices[corner], vertex_count);
            return 0;
        }
    }
    const int stride = FVFGetVertexSize(format);
    // Without triangles the welding is skipped and both collision arrays stay empty, as the
    // release above left them.
    if (triangle_count > 0) {
        CMeshTools tools;
        if (!tools.SetMesh(vertices, vertex_count, stride, format, indices, triangle_count) ||
            !tools.WeldPositions(&m_coll_vertices, &m_coll_triangles, kWeldTolerance)) {
            AssertFailed(kMeshCollisionSource, __LINE__);
            return 0;
        }
    }
    // The triangle count passed on is that of the source, so welding has to keep every triangle in
    // its place. The queries rely on this: a face number from the tree is used directly to look up
    // the triangle's material, tag and normals.
    m_coll_mesh = std::make_unique<CCollKitMesh>();
    m_coll_mesh->Set(m_coll_vertices.data(), uint32_t(m_coll_vertices.size()), m_coll_triangles.data(),
                     uint32_t(triangle_count));
    m_coll_model = std::make_unique<CCollKitModel>();
    if (!m_coll_model->Build(m_coll_mesh.get(), t_collkit_build()))
        AssertFailed(kMeshCollisionSource, __LINE__);
    // The unwelded indices are kept beside the welded ones because normals belong to render
    // vertices: vertices at one position may carry different normals, and welding merges them.
    m_render_indices.assign(indices, indices + 3 * triangle_count);
    m_packed_normals.assign(size_t(vertex_count), 0);
    const int normal = FVFGetElementOffset(format, FVF_NORMAL);
    // A format without normals gives a negative offset, which ends the loop at once and leaves
    // every packed normal 0.
    for (int i = 0; normal >= 0 && i < vertex_count; ++i) {
        Vec3 n;
        std::memcpy(&n, static_cast<const uint8_t*>(vertices) + size_t(i) * size_t(stride) + normal, sizeof(n));
        m_packed_normals[size_t(i)] = PackUnitNormal16(n);
    }
    // The collision vertices have changed since the release above, and GetBBox may take its box
    // from them.
    InvalidateBBox();
    return 1;
}

// The model is destroyed before the mesh it was built from. The render indices and packed normals
// are not dropped here; the next successful build overwrites them.
void CMesh::ReleaseCollisionModel()
{
    m_coll_triangles.clear();
    m_coll_vertices.clear();
    m_coll_model.reset();
    m_coll_mesh.reset();
    InvalidateBBox();
}

int CMesh::RayQuery(t_trace_query* query)
{
    if (!m_coll_model)
        return 0;
    const Vec3 start = *query->start;
    Vec3 dir = Vec3Sub(*query->end, start);
    const float length = Vec3Length(dir);
    // The negated comparison catches a NaN length as well as zero; both, and an infinite one,
    // would make the division below useless.
    if (!(length > 0.0f) || !std::isfinite(length))
        return 0;
    // With a unit direction the collider's distances are in the units of the positions. From
    // (0,0,0) to (0,0,10) the length is 10 and the direction (0,0,1), so a face at distance 4 is
    // hit at (0,0,4).
    Vec3ScaleInPlace(dir, 1.0f / length);

    t_mesh_colliders& colliders = MeshColliders();
    CCollKitRayCollider& ray = colliders.ray;
    const uint32_t flags = query->flags;
    // The collider is shared by all meshes and keeps its settings between calls, so each query
    // sets culling, mode, distance, destination and filter anew.
    ray.SetCulling(!(flags & MESH_TRACE_TWO_SIDED));
    // All-hits wins when both mode flags are set.
    ray.SetMode((flags & MESH_TRACE_ALL_HITS)    ? COLLKIT_RAY_ALL_HITS
                : (flags & MESH_TRACE_FIRST_HIT) ? COLLKIT_RAY_FIRST_CONTACT
                                                 : COLLKIT_RAY_CLOSEST);
    ray.SetMaxDistance(length);
    ray.SetDestination(&colliders.hits);
    t_filter_context context{this, query};
    if (flags & (MESH_TRACE_SKIP_ALPHA | MESH_TRACE_SKIP_NO_LOF)) {
        // The lambda captures nothing and gets its state through the user pointer. Returning false
        // discards the face during the traversal, so a triangle behind a skipped one can still
        // become the closest hit. The skip counters keep counting even when the query ends in a
        // miss.
        ray.SetFilter(
            [](uint32_t face, void* user) {
                auto* c = static_cast<t_filter_context*>(user);
                const CShader* shader = c->mesh->TriangleShader(face);
                if (!shader)
                    return true;
                // Alpha is tested first, so a face that both flags would skip is counted once, in
                // skipped_alpha.
                if ((c->query->flags & MESH_TRACE_SKIP_ALPHA) &&
                    (shader->GetFlags() & (SURFACE_ALPHATEST | SURFACE_ALPHA_BLENDED))) {
                    ++c->query->skipped_alpha;
                    return false;
                }
                if ((c->query->flags & MESH_TRACE_SKIP_NO_LOF) && (shader->GetFlags() & SURFACE_DONT_BLOCK_LOF)) {
                    ++c->query->skipped_no_lof;
                    return false;
                }
                return true;
            },
            &context);
    } else {
        ray.SetFilter(nullptr, nullptr);
    }
    ray.Collide(start, dir, *m_coll_model);
    // The context is a local of this call, so the shared collider must not keep its address after
    // the return.
    ray.SetFilter(nullptr, nullptr);
    if (!ray.GetContactStatus())
        return 0;

    // The test counts are those of the whole query and are added to each record: three hits from a
    // query with 12 triangle tests get 12 each, so summing over the records counts them three
    // times.
    auto fill = [&](t_trace_hit* hit, const t_collkit_face& face) {
        Vec3 corners[3];
        m_coll_mesh->GetTriangle(face.face, corners);
        FillHit(hit, face.face, Vec3Add(start, Vec3Scale(dir, face.distance)), face.u, face.v, flags, corners);
        hit->prim_tests += ray.GetPrimTests();
        hit->volume_tests += ray.GetVolumeTests();
    };
    if (flags & MESH_TRACE_ALL_HITS) {
        // Hits past the capacity are dropped, in whatever order the collider listed them. The
        // count is overwritten, not added to as in PrimitiveQuery.
        const int written = std::min(int(colliders.hits.size()), query->capacity);
        for (int i = 0; i < written; ++i)
            fill(&query->hits[i], colliders.hits[size_t(i)]);
        query->count = written;
        return 1;
    }
    const t_collkit_face& face = colliders.hits.front();
    // The tolerance here is a distance: a segment of length 10 accepts -0.001 to 10.001. In the
    // brute-force traces the same figure is a fraction of the segment, which is one whole unit on
    // a length of 1000.
    if (!(face.distance >= -kTreeWindow && face.distance <= length + kTreeWindow))
        return 0;
    fill(query->hits, face);
    return 1;
}

int CMesh::TraceLine(t_trace_query* query)
{
    CV_PERF_MONITOR("CMesh_TraceLine", nullptr);
    if (!RayQuery(query))
        return 0;
    // A single-hit query does not set count, so the one record is assumed here.
    const int records = (query->flags & MESH_TRACE_ALL_HITS) ? query->count : 1;
    for (int i = 0; i < records; ++i) {
        query->hits[i].mesh = this;
        query->hits[i].cleared = 0;
    }
    return 1;
}

// The flags must not contain MESH_TRACE_ALL_HITS: the query's capacity stays 0, so that mode would
// write no record.
int CMesh::TraceLine2(const Vec3& start, const Vec3& end, uint32_t flags, t_trace_hit* hit)
{
    CV_PERF_MONITOR("CMesh_TraceLine2", nullptr);
    t_trace_query query;
    query.start = &start;
    query.end = &end;
    query.flags = flags;
    query.hits = hit;
    if (!RayQuery(&query))
        return 0;
    hit->mesh = this;
    hit->cleared = 0;
    return 1;
}

// Works on the caller's arrays alone and needs no collision model, which suits vertices that
// change. The tag is still looked up by triangle number, so the arrays must list the triangles in
// the mesh's own order.
template <class TIndex>
int CMesh::TraceBruteForce(const void* positions, const TIndex* indices, int stride, int triangle_count,
                           const Vec3& start, const Vec3& end, uint32_t flags, t_trace_hit* hit)
{
    float t = 0.0f, u = 0.0f, v = 0.0f;
    Vec3 corners[3];
    int triangle = -1;
    if (!TraceEveryTriangle(positions, indices, stride, triangle_count, start, end, flags, &t, &u, &v, corners,
                            &triangle, hit))
        return 0;
    // t scales the full segment: from (0,0,0) to (0,0,10), t = 0.25 gives the point (0,0,2.5).
    FillHit(hit, uint32_t(triangle), Vec3Add(start, Vec3Scale(Vec3Sub(end, start), t)), u, v, flags, corners);
    return 1;
}

int CMesh::TraceLineBruteForce2(const void* positions, const uint32_t* indices, int stride, int triangle_count,
                                const Vec3& start, const Vec3& end, uint32_t flags, t_trace_hit* hit)
{
    CV_PERF_MONITOR("CMesh_TraceLineBruteForce2", nullptr);
    return TraceBruteForce(positions, indices, stride, triangle_count, start, end, flags, hit);
}

int CMesh::TraceLineBruteForce(const void* positions, const uint16_t* indices, int stride, int triangle_count,
                               const Vec3& start, const Vec3& end, uint32_t flags, t_trace_hit* hit)
{
    CV_PERF_MONITOR("CMesh_TraceLineBruteForce", nullptr);
    return TraceBruteForce(positions, indices, stride, triangle_count, start, end, flags, hit);
}

int CMesh::PrimitiveQuery(t_prim_query* query)
{
    if (!m_coll_model)
        return 0;
    t_mesh_colliders& colliders = MeshColliders();
    const BoundingVolume& primitive = *query->primitive;
    const bool first = (query->flags & MESH_QUERY_FIRST) != 0;
    // Points into the shared collider's own list, so the triangles must be copied out before
    // another query runs on it.
    const std::vector<uint32_t>* touched = nullptr;
    uint32_t prim_tests = 0, volume_tests = 0;
    // Generic because the three colliders take different volume and cache types. The volume is
    // passed on as given, so the primitive must be in the mesh's stored coordinates; the query's
    // transform is applied only to the output.
    auto run = [&](auto& collider, auto* cache, const auto& volume) {
        collider.SetFirstContact(first);
        collider.Collide(cache, volume, *m_coll_model);
        touched = &collider.GetTouchedTriangles();
        prim_tests = collider.GetPrimTests();
        volume_tests = collider.GetVolumeTests();
    };
    const float* data = primitive.data;
    switch (primitive.kind) {
    case BOUNDING_SPHERE:
        run(colliders.sphere, &colliders.sphere_cache, t_collkit_sphere{Vec3(data[0], data[1], data[2]), data[3]});
        break;
    case BOUNDING_AABB: {
        // The collider wants centre and half extents: min (0,0,0) and max (4,2,6) become centre
        // (2,1,3) and extents (2,1,3).
        const Vec3 min(data[0], data[1], data[2]), max(data[3], data[4], data[5]);
        run(colliders.box, &colliders.box_cache,
            t_collkit_box{Vec3Scale(Vec3Add(min, max), 0.5f), Vec3Scale(Vec3Sub(max, min), 0.5f)});
        break;
    }
    case BOUNDING_OBB: {
        ObbRecord record;
        std::memcpy(record.m, data, sizeof(record.m));
        run(colliders.obb, &colliders.obb_cache,
            t_collkit_obb{{record.Axis(0), record.Axis(1), record.Axis(2)},
                          record.Centre(),
                          Vec3(record.Extent(0), record.Extent(1), record.Extent(2))});
        break;
    }
    default:
        AssertFailed(kMeshCollisionSource, __LINE__);
        return 0;
    }

    if (query->flags & MESH_QUERY_IDS_ONLY) {
        // Identities are written as a whole list or not at all. The sum is 64-bit so that adding
        // the two counts cannot overflow an int.
        if (query->count + int64_t(touched->size()) >= query->capacity)
            return 0;
        for (uint32_t triangle : *touched)
            query->identities[query->count++] = {int32_t(triangle), this, query->user_value};
    } else {
        for (uint32_t triangle : *touched) {
            // Unlike the identities, triangles written before the output fills up stay, and count
            // includes them.
            if (query->count >= query->capacity)
                return 0;
            const CShader* shader = TriangleShader(triangle);
            if (shader && (shader->GetFlags() & SURFACE_NOCOLLISIONS) && !(query->flags & MESH_QUERY_NOCOLLISIONS))
                continue;
            // Appending at count, without resetting it, is what lets one query collect triangles
            // from several meshes.
            t_prim_triangle& out = query->triangles[query->count++];
            m_coll_mesh->GetTriangle(triangle, out.positions);
            if (!(query->flags & MESH_QUERY_UNTRANSFORMED) && query->transform) {
                for (Vec3& p : out.positions)
                    p = query->transform->TransformPoint(p);
            }
            if (query->flags & MESH_QUERY_NORMALS) {
                GetTriangleNormals(int(triangle), &out.normals[0], &out.normals[1], &out.normals[2]);
                for (Vec3& n : out.normals) {
                    if (query->transform)
                        n = Mat34RotateVector(*query->transform, n);
                }
            }
            out.triangle = int32_t(triangle);
            out.mesh = this;
            out.user_value = query->user_value;
            if (first) {
                // Tells a caller that walks several meshes with one query that it has its
                // triangle.
                query->stopped = 1;
                return 1;
            }
        }
    }
    query->prim_tests += prim_tests;
    query->volume_tests += volume_tests;
    return 1;
}

void CMesh::GetTriangleNormals(int triangle, Vec3* first, Vec3* second, Vec3* third)
{
    // The negative test must come before the cast to size_t. With 9 indices triangle 2 passes (its
    // last corner is index 8) and triangle 3 does not (11); the outputs then keep their old
    // values.
    if (triangle < 0 || 3 * size_t(triangle) + 2 >= m_render_indices.size())
        return;
    Vec3* out[3] = {first, second, third};
    for (int c = 0; c < 3; ++c) {
        // Reads the render indices, not the welded ones, since the packed normals are stored per
        // render vertex. A vertex without a packed normal gets a default Vec3.
        const uint16_t vertex = m_render_indices[3 * size_t(triangle) + size_t(c)];
        *out[c] = vertex < m_packed_normals.size() ? UnpackUnitNormal16(m_packed_normals[vertex]) : Vec3();
    }
}

int CMesh::GetBoundingVolumes(ObbRecord* box, float sphere[4])
{
    // A mesh read without collision data (or whose build was refused) has nothing to fit.
    const int count = int(m_coll_vertices.size());
    if (count == 0)
        return 0;
    // The box is fitted first, so when it fails the sphere has not been touched either.
    if (box && !FitOrientedBox(m_coll_vertices.data(), int(sizeof(Vec3)), count, *box)) {
        Error("CMesh::GetBoundingVolumes: no box fits the %d collision vertices of \"%s\"", count,
              GetName() ? GetName() : "");
        return 0;
    }
    if (sphere)
        BoundingSphereOfPoints(count, m_coll_vertices.data(), int(sizeof(Vec3)), sphere);
    return 1;
}
