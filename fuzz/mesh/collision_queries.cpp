// Collision models from arbitrary positions and triangles. Byte 0 gives the
// vertex count (1-64), byte 1 the triangle count (0-96); then three 16-bit
// words per position (a word / 64, or 0x7FFF NaN, 0x7FFE +inf, 0x8000 -inf)
// and one byte per corner (modulo vertex count + 1, so that a corner may
// name a missing vertex). The rest is queries of 15 bytes: a kind (ray,
// sphere, box, oriented box), a flag byte and six 16-bit words.
//
// A system-memory mesh builds its collision model (or refuses a corner past
// its vertices and then answers every query with 0). Rays go through the
// mesh's tree trace, volumes through its primitive query (with the shared
// cache) and through the kit's colliders without a cache; every answer is
// compared with testing every triangle when positions and queries are
// finite. Whatever the bytes: no crash, no endless build.
#include "../core/quiet_kernel.h"

#include "mesh/meshes/mesh_sys_mem.h"
#include "platform/collkit/collkit_colliders.h"
#include "render/vertex/fvf_vertex.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

class CReader {
public:
    CReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Has(size_t bytes) const { return m_at + bytes <= m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // A coordinate; specials clear finite.
    float Value()
    {
        const uint16_t word = uint16_t(Byte() | Byte() << 8);
        switch (word) {
        case 0x7FFF: m_finite = false; return std::numeric_limits<float>::quiet_NaN();
        case 0x7FFE: m_finite = false; return std::numeric_limits<float>::infinity();
        case 0x8000: m_finite = false; return -std::numeric_limits<float>::infinity();
        default: return float(int16_t(word)) / 64.0f;
        }
    }
    bool m_finite = true;

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// A failed comparison traps (the kernel turns abort into a quiet exit, which the fuzzer would
// not report).
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The mesh's ray query against every triangle.
void Ray(CMesh& mesh, const CCollKitMesh& view, const Vec3& start, const Vec3& end, uint32_t flags, bool compare)
{
    CMesh::t_trace_hit hits[4];
    CMesh::t_trace_query query;
    query.start = &start;
    query.end = &end;
    query.flags = flags;
    query.hits = hits;
    query.capacity = 4;
    const int hit = mesh.TraceLine(&query);
    CMesh::t_trace_hit brute;
    mesh.TraceLineBruteForce2(view.GetVertices(), view.GetTriangles(), sizeof(Vec3), int(view.GetTriangleCount()), start,
                              end, flags, &brute);
    const float length = Vec3Length(Vec3Sub(end, start));
    if (!compare || !(length > 0.0f))
        return;
    std::vector<t_collkit_face> faces;
    CCollKitRayCollider every;
    every.SetDestination(&faces);
    every.SetCulling(!(flags & MESH_TRACE_TWO_SIDED));
    every.SetMode(COLLKIT_RAY_ALL_HITS);
    every.SetMaxDistance(length);
    every.CollideEveryTriangle(start, Vec3Scale(Vec3Sub(end, start), 1.0f / length), view);
    if (flags & MESH_TRACE_ALL_HITS) {
        Check(hit == !faces.empty());
        Check(!hit || query.count == int(std::min<size_t>(faces.size(), 4)));
        for (int i = 0; hit && i < query.count; ++i)
            Check(hits[i].triangle == int(faces[size_t(i)].face));
        return;
    }
    Check(hit == !faces.empty());
    if (hit && !(flags & MESH_TRACE_FIRST_HIT))
        Check(hits[0].triangle == int(faces[0].face));
}

template <class TVolume>
void Volume(CMesh& mesh, const CCollKitMesh& view, const CCollKitModel& model, const BoundingVolume& primitive,
            const TVolume& volume, uint32_t flags, bool compare)
{
    CMesh::t_prim_identity ids[100];
    CMesh::t_prim_query query;
    query.identities = ids;
    query.capacity = 100;
    query.primitive = &primitive;
    query.flags = MESH_QUERY_IDS_ONLY | (flags & MESH_QUERY_FIRST);
    const int answered = mesh.PrimitiveQuery(&query);
    CMesh::t_prim_triangle triangles[4];
    CMesh::t_prim_query full;
    full.triangles = triangles;
    full.capacity = 4;
    full.primitive = &primitive;
    full.flags = flags & (MESH_QUERY_FIRST | MESH_QUERY_NORMALS | MESH_QUERY_UNTRANSFORMED);
    mesh.PrimitiveQuery(&full);

    CCollKitVolumeCollider<TVolume> every, uncached;
    const bool first = (flags & MESH_QUERY_FIRST) != 0;
    every.SetFirstContact(first);
    uncached.SetFirstContact(first);
    every.CollideEveryTriangle(volume, view);
    uncached.Collide(nullptr, volume, model);
    if (!compare)
        return;
    const std::vector<uint32_t>& expected = every.GetTouchedTriangles();
    Check(answered == 1);
    std::vector<uint32_t> found;
    for (int i = 0; i < query.count; ++i)
        found.push_back(uint32_t(ids[i].triangle));
    if (!first) {
        Check(found == expected);
        Check(uncached.GetTouchedTriangles() == expected);
        return;
    }
    Check(found.size() == std::min<size_t>(1, expected.size()));
    Check(uncached.GetTouchedTriangles().size() == found.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartQuietKernel();
    // One mesh lives for the whole run, so that the handle table and the shared colliders are made
    // once, not for every input.
    static CMeshSysMem* const keeper = new CMeshSysMem;
    (void)keeper;
    if (size < 2)
        return 0;
    CReader in(data, size);
    const int vertex_count = in.Byte() % 64 + 1;
    const int triangle_count = in.Byte() % 97;
    CMeshSysMem mesh;
    Check(mesh.Create(vertex_count, triangle_count, FVF_XYZ | FVF_NORMAL) == 1);
    void* vertex_data = nullptr;
    uint16_t* indices = nullptr;
    int vertices = 0, index_count = 0, stride = 0;
    uint32_t format = 0;
    mesh.Lock(&vertex_data, &vertices, &indices, &index_count, &stride, &format, 0);
    auto* words = static_cast<float*>(vertex_data);
    for (int v = 0; v < vertex_count; ++v) {
        for (int c = 0; c < 3; ++c)
            words[6 * v + c] = in.Value();
        words[6 * v + 3 + (v % 3)] = 1.0f;
    }
    for (int i = 0; i < index_count; ++i)
        indices[i] = uint16_t(in.Byte() % (vertex_count + 1));
    const bool built = mesh.CreateCollisionModel(vertex_data, indices, format, vertices, index_count) == 1;
    mesh.Unlock(0);
    const bool finite_mesh = in.m_finite;

    CCollKitMesh view;
    view.Set(mesh.GetCollisionVertices().data(), uint32_t(mesh.GetCollisionVertices().size()),
             mesh.GetCollisionTriangles().data(), uint32_t(mesh.GetCollisionTriangles().size() / 3));
    CCollKitModel model;
    Check(model.Build(&view, t_collkit_build()));

    while (in.Has(15)) {
        in.m_finite = true;
        const uint8_t kind = in.Byte() % 4;
        const uint8_t flag_byte = in.Byte();
        float v[6];
        for (float& value : v)
            value = in.Value();
        const bool compare = built && finite_mesh && in.m_finite;
        const Vec3 a(v[0], v[1], v[2]), b(v[3], v[4], v[5]);
        uint32_t flags = 0;
        if (kind == 0) {
            const uint32_t choices[] = {MESH_TRACE_TWO_SIDED, MESH_TRACE_NORMAL, MESH_TRACE_FIRST_HIT,
                                        MESH_TRACE_ALL_HITS, MESH_TRACE_REVERSED};
            for (int bit = 0; bit < 5; ++bit)
                flags |= (flag_byte >> bit & 1) ? choices[bit] : 0;
            Ray(mesh, view, a, b, flags, compare);
            continue;
        }
        flags = ((flag_byte & 1) ? MESH_QUERY_FIRST : 0) | ((flag_byte & 2) ? MESH_QUERY_NORMALS : 0) |
                ((flag_byte & 4) ? MESH_QUERY_UNTRANSFORMED : 0);
        if (kind == 1) {
            const BoundingVolume primitive{BOUNDING_SPHERE, {a.x, a.y, a.z, b.x}};
            Volume(mesh, view, model, primitive, t_collkit_sphere{a, b.x}, flags, compare);
        } else if (kind == 2) {
            const BoundingVolume primitive{BOUNDING_AABB, {a.x, a.y, a.z, b.x, b.y, b.z}};
            Volume(mesh, view, model, primitive,
                   t_collkit_box{Vec3Scale(Vec3Add(a, b), 0.5f), Vec3Scale(Vec3Sub(b, a), 0.5f)}, flags, compare);
        } else {
            // Axes turned about z by the flag byte; a the centre, b the half extents.
            const float angle = float(flag_byte) * 0.05f;
            const Vec3 x(std::cos(angle), std::sin(angle), 0.0f), y(-std::sin(angle), std::cos(angle), 0.0f),
                z(0.0f, 0.0f, 1.0f);
            const BoundingVolume primitive{BOUNDING_OBB, {x.x, x.y, x.z, a.x, y.x, y.y, y.z, a.y, z.x, z.y, z.z, a.z,
                                                          b.x, b.y, b.z, 1.0f}};
            Volume(mesh, view, model, primitive, t_collkit_obb{{x, y, z}, a, b}, flags, compare);
        }
    }
    return 0;
}
