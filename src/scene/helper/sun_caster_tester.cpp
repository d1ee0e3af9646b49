/*
 * Picks the triangles of a scene's world geometry that catch direct sun and packs them into a
 * shadow caster set. BuildSet sends the parts of each qualifying node through CNodeParts into
 * CCasterCollector, which puts each solid triangle to TestTriangle and, when a part ends, adds the
 * neighbours of the chosen ones. TestTriangle traces sample points towards the sun and stops at
 * the first lit one. The last object found in the way is carried from call to call, because nearby
 * triangles are often hidden by the same thing; the collector and IsSunCaster each carry their
 * own.
 */
#include "scene/helper/sun_caster_tester.h"

#include "core/attribute/attr_set.h"
#include "foundation/random/mt_random.h"
#include "mesh/meshes/mesh_base.h"
#include "mesh/mesh_imports.h"
#include "mesh/tools/mesh_merge.h"
#include "mesh/tools/triangle_adjacency.h"
#include "render/shader/shader.h"
#include "scene/graph/scene.h"
#include "scene/helper/shadow_casters_set.h"
#include "scene/helper/static_occluders_mesh.h"
#include "scene/object/geometry_node.h"
#include "scene/subdivision/scene_queries.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>

namespace {

// The mesh parts of a geometry node for the triangle walk.
class CNodeParts : public IMeshPartSource {
public:
    explicit CNodeParts(CGeometryNode* node) : m_node(node) {}
    void MakeBoneMatricesCurrent() override {}
    void VisitParts(const t_visit& visit) override
    {
        // The forwarder sits on the stack and refers to the caller's visit, so it is usable just
        // for the duration of this VisitMeshParts call.
        struct CForward : public CGeometryNode::IMeshPartVisitor {
            const t_visit& visit;
            explicit CForward(const t_visit& v) : visit(v) {}
            int VisitMeshPart(CMesh* mesh, const Matrix44& placement, const Matrix44& local, const char*) override
            {
                visit(mesh, placement, local);
                return 1;
            }
        } forward(visit);
        m_node->VisitMeshParts(&forward);
    }

private:
    CGeometryNode* m_node;
};

// Whether the triangle's material draws with alpha testing or blending (such triangles throw no
// solid shadow and are left out).
bool IsAlphaTriangle(CMesh* mesh, int triangle)
{
    // A negative material means the triangle stores none, so the loop looks for the range that
    // covers it. Ranges start at an index, not a triangle: first_index 300 with triangle_count 50
    // covers triangles 100 to 149. A triangle without a range or shader counts as solid.
    int material = mesh->GetTriangleMaterial(triangle);
    for (int m = 0; material < 0 && m < mesh->GetMaterialCount(); ++m) {
        const CMesh::t_material& range = mesh->GetMaterial(m);
        if (triangle >= range.first_index / 3 && triangle < range.first_index / 3 + range.triangle_count)
            material = m;
    }
    if (material < 0 || material >= mesh->GetMaterialCount())
        return false;
    const CShader* shader = mesh->GetMaterial(material).shader;
    return shader && (shader->GetMaterialInfo().flags & (MATERIAL_ALPHATEST | MATERIAL_ALPHA_BLEND));
}

// The build's sink: the chosen triangles of each part and the triangles beside them.
class CCasterCollector : public CMeshTriangleSink {
public:
    // Works on one part at a time: BeginMesh must come before the part's triangles and EndMesh
    // after them, since m_indices and m_chosen describe the current part alone. The records and
    // counters run on over all nodes.
    CCasterCollector(CSunCasterTester& tester, CScene* scene) : m_tester(tester), m_scene(scene) {}

    void SetNode(CSceneObject* node) { m_node = node; }
    void BeginMesh(CMesh*, const Matrix44&, uint32_t) override
    {
        m_indices.clear();
        m_indices.reserve(16384);
        m_chosen.clear();
    }
    void Triangle(CMesh* mesh, int triangle, const int32_t indices[3], const void* const vertices[3],
                  const Matrix44& world) override
    {
        // Leaving before the count keeps alpha triangles out of both the processed and the
        // rejected figures.
        if (IsAlphaTriangle(mesh, triangle))
            return;
        ++m_processed;
        // Repeated indices span no area and so have no normal to test. The format check comes
        // before the copy below, which takes the position from the first bytes of each vertex.
        if (indices[0] == indices[1] || indices[1] == indices[2] || indices[0] == indices[2] ||
            !(mesh->GetFVF() & CShadowCastersSet::kFormat)) {
            ++m_rejected;
            return;
        }
        Vec3 corner[3];
        for (int k = 0; k < 3; ++k) {
            std::memcpy(&corner[k], vertices[k], sizeof(Vec3));
            // The sun direction and the trace are in world space, so the corners must be too; the
            // record keeps the mesh's own indices and the matrix instead.
            corner[k] = world.TransformPoint(corner[k]);
        }
        int back_facing = 0;
        if (!m_tester.TestTriangle(m_scene, corner[0], corner[1], corner[2], &m_blocker, &back_facing)) {
            ++m_rejected;
            return;
        }
        m_indices.insert(m_indices.end(), {uint32_t(indices[0]), uint32_t(indices[1]), uint32_t(indices[2])});
        m_chosen.insert(triangle);
    }
    // Adds a record even when no triangle of the part was chosen; its index list is then empty.
    void EndMesh(CMesh* mesh, const Matrix44& world) override
    {
        CShadowCastersSet::t_caster& caster = m_casters.emplace_back();
        caster.model = m_node;
        caster.mesh = mesh;
        caster.transform = world;
        caster.triangles = std::move(m_indices);
        AddMargin(mesh, &caster.triangles);
    }

    std::vector<CShadowCastersSet::t_caster> m_casters;
    int m_processed = 0;
    int m_rejected = 0;
    int m_margin = 0;

private:
    // Every triangle not chosen that shares an edge with a chosen one joins the record.
    void AddMargin(CMesh* mesh, std::vector<uint32_t>* triangles)
    {
        // Neighbours are looked up by triangle number, so the numbers given to Triangle must count
        // through the same index buffer that Lock returns. If the lock or the adjacency build
        // fails, the record keeps its chosen triangles without a margin.
        if (m_chosen.empty())
            return;
        void* vertices = nullptr;
        uint16_t* indices = nullptr;
        int vertex_count = 0, index_count = 0, stride = 0;
        uint32_t format = 0;
        if (!mesh->Lock(&vertices, &vertex_count, &indices, &index_count, &stride, &format, 1))
            return;
        std::vector<int32_t> adjacency;
        const int triangle_count = index_count / 3;
        if (BuildTriangleAdjacency16(&adjacency, indices, triangle_count, nullptr)) {
            // m_chosen is not extended here, so the margin stays one triangle deep. Rejected and
            // alpha triangles can join it, and a rejected one then appears in both logged counts.
            for (int t = 0; t < triangle_count; ++t) {
                if (m_chosen.count(t))
                    continue;
                // Each triangle has three adjacency entries, one per edge; a negative entry is
                // skipped as having no neighbour.
                const bool beside = std::any_of(adjacency.begin() + 3 * t, adjacency.begin() + 3 * t + 3,
                                                [&](int32_t other) { return other >= 0 && m_chosen.count(other); });
                if (!beside)
                    continue;
                triangles->insert(triangles->end(), {indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]});
                ++m_margin;
            }
        }
        mesh->Unlock(1);
    }

    CSunCasterTester& m_tester;
    CScene* m_scene;
    CSceneObject* m_node = nullptr;
    // Not reset between parts or nodes, so the first sample of a new node still tries the previous
    // node's blocker.
    CSceneObject* m_blocker = nullptr;
    std::vector<uint32_t> m_indices;
    std::set<int> m_chosen;
};

// Whether the segment hits the object (its own line test).
bool SegmentHits(CSceneObject* object, const Vec3& start, const Vec3& end)
{
    t_trace_hit hit;
    t_trace_query query;
    query.start = &start;
    query.end = &end;
    query.flags = CSunCasterTester::kTraceFlags;
    query.required_flags = CSunCasterTester::kRequiredFlags;
    query.hits = &hit;
    query.capacity = 1;
    return object->RayPick(query) != 0;
}

}  // namespace

int CSunCasterTester::SampleCount(double area)
{
    // The factor comes to a tenth of the area, rounded down: area 50 gives 5 and is raised to 32,
    // area 1005 gives 100.
    return std::max(kMinSamples, int(std::floor(area * 0.01 / 0.1)));
}

int CSunCasterTester::TestTriangle(CScene* scene, const Vec3& a, const Vec3& b, const Vec3& c, CSceneObject** blocker,
                                   int* back_facing)
{
    Vec3 sun;
    if (CAttributeSet* settings = scene ? scene->GetSettings() : nullptr)
        sun = Vec3(settings->GetFloat("Environment\\Default sun dir-x"),
                   settings->GetFloat("Environment\\Default sun dir-y"),
                   settings->GetFloat("Environment\\Default sun dir-z"));
    // Unit length makes the 9999 below a distance in world units, whatever length the settings
    // hold.
    Vec3Normalize(sun);
    const Vec3 ab = Vec3Sub(b, a), ac = Vec3Sub(c, a);
    const Vec3 cross = Vec3Cross(ab, ac);
    // The unnormalised cross product is kept because its length is twice the triangle's area,
    // which the sample count needs.
    Vec3 normal = cross;
    Vec3Normalize(normal);
    // The sun vector points the way the light travels, so a lit face has a negative dot product:
    // light (0,-1,0) on normal (0,1,0) gives -1 and goes on to the samples.
    if (Vec3Dot(normal, sun) >= 0.0f) {
        *back_facing = 1;
        return 0;
    }
    *back_facing = 0;
    const int samples = SampleCount(double(Vec3Length(cross)) / 2.0);
    static constexpr float kFixed[4][2] = {{0.5f, 0.5f}, {0.01f, 0.01f}, {0.99f, 0.0f}, {0.99f, 0.99f}};
    for (int k = 0; k < samples; ++k) {
        float s = 0.0f, t = 0.0f;
        if (k < 4) {
            s = kFixed[k][0];
            t = kFixed[k][1];
        } else {
            // t is drawn before s; swapping the two lines would change the samples that a given
            // generator state produces.
            t = 0.01f + 0.98f * RandUnit(Random());
            s = 0.01f + 0.98f * RandUnit(Random());
        }
        // The weights 1-s, s(1-t) and st add up to 1, so the point stays within the triangle. The
        // pair (0.5, 0.5) gives half of a and a quarter each of b and c; (0.99, 0) lands almost on
        // b.
        const Vec3 point = Vec3Add(Vec3Add(Vec3Scale(a, 1.0f - s), Vec3Scale(b, s * (1.0f - t))), Vec3Scale(c, s * t));
        // Lifting the start off the surface keeps the segment from hitting the triangle it is
        // testing.
        const Vec3 start = Vec3Add(point, Vec3Scale(normal, 0.1f));
        const Vec3 end = Vec3Sub(start, Vec3Scale(sun, 9999.0f));
        // One object's line test stands in for a whole scene trace while the same blocker keeps
        // hiding samples. Once it misses, the pointer is cleared, so a lit result hands back a
        // null blocker.
        if (*blocker && SegmentHits(*blocker, start, end))
            continue;
        *blocker = nullptr;
        t_trace_hit hit;
        t_trace_query query;
        query.start = &start;
        query.end = &end;
        query.flags = kTraceFlags;
        query.required_flags = kRequiredFlags;
        query.hits = &hit;
        query.capacity = 1;
        if (!scene || !scene->TraceLine(query) || query.count == 0)
            return 1;
        *blocker = hit.object;
    }
    // Reached when something hid every sample.
    return 0;
}

int CSunCasterTester::IsSunCaster(CScene* scene, const Vec3 corners[3])
{
    int back_facing = 0;
    return TestTriangle(scene, corners[0], corners[1], corners[2], &m_blocker, &back_facing);
}

CShadowCastersSet* CSunCasterTester::BuildSet(CScene* scene, int min_triangles, float min_size)
{
    CCasterCollector collector(*this, scene);
    std::vector<CGeometryNode*> candidates;
    candidates.reserve(128);
    for (CSceneObject* object : CollectSceneObjects(scene)) {
        auto* node = dynamic_cast<CGeometryNode*>(object);
        // Comparing with the full mask demands both flags; a bare bit test would accept a node
        // with just one.
        if (node && (node->GetSysFlags() & kRequiredFlags) == kRequiredFlags)
            candidates.push_back(node);
    }
    for (CGeometryNode* node : candidates) {
        collector.SetNode(node);
        CNodeParts parts(node);
        MeshForEachTriangle(&node->GetWorldTM(), &parts, &collector);
    }
    Log("%d tris processed, %d tris rejected (%.1f %%), %d margin tris added", collector.m_processed,
        collector.m_rejected,
        collector.m_processed > 0 ? 100.0 * double(collector.m_rejected) / double(collector.m_processed) : 0.0,
        collector.m_margin);
    auto set = std::make_unique<CShadowCastersSet>(scene ? scene->GetCore() : nullptr);
    if (!set->Build(collector.m_casters, min_triangles, min_size))
        return nullptr;
    Log("Sun SSC subdiv: %d nodes, %d leaves, %d tris, %d verts", set->GetNodeCount(), set->GetLeafCount(),
        set->GetTriangleCount(), set->GetVertexCount());
    // Ownership passes to the caller; on the failure path above, the unique_ptr deletes the set.
    return set.release();
}
