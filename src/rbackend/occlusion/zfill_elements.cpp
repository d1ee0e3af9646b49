// The z-fill elements: the coverage order of the candidates, the screen-size
// test of a mesh and the elements of its draw batches.
#include "rbackend/occlusion/zfill_elements.h"

#include "mesh/meshes/mesh_base.h"
#include "mesh/meshes/mesh_device_buffers.h"
#include "scene/object/geometry_node.h"

#include <algorithm>
#include <cstring>

namespace {

// Points closer to the camera plane than this count as behind it.
constexpr float kMinW = 0.00005f;

// The screen position (u right, v down, 0 to 1) of a world point → false behind the camera.
bool ProjectToScreen(const Matrix44& m, const Vec3& p, float* u, float* v)
{
    // The matrix's third row is left out, as depth plays no part here. x = w gives u = 1, and y =
    // w gives v = 0, the top edge.
    const float x = m.m[0] * p.x + m.m[1] * p.y + m.m[2] * p.z + m.m[3];
    const float y = m.m[4] * p.x + m.m[5] * p.y + m.m[6] * p.z + m.m[7];
    const float w = m.m[12] * p.x + m.m[13] * p.y + m.m[14] * p.z + m.m[15];
    // Must come before the divisions: a w near 0 would blow them up and a negative one would
    // mirror the point.
    if (w < kMinW)
        return false;
    *u = 0.5f * x / w + 0.5f;
    *v = 0.5f - 0.5f * y / w;
    return true;
}

} // namespace

float NodeCoverage(const CGeometryNode& node)
{
    // Factors are scaled so that 255 counts as 1: 255 and 51 give 1 * 0.2 = 0.2.
    return (float(node.m_lod_factor[0]) / 255.0f) * (float(node.m_lod_factor[1]) / 255.0f);
}

bool CompareNodesByCoverage(const CSceneObject* a, const CSceneObject* b)
{
    // Strictly greater puts the largest coverage first and leaves equal nodes unordered, as a sort
    // predicate must. The casts are unchecked, so only geometry nodes may be passed.
    return NodeCoverage(*static_cast<const CGeometryNode*>(a)) > NodeCoverage(*static_cast<const CGeometryNode*>(b));
}

CZFillGatherCtx::CZFillGatherCtx(const Matrix44& view_proj, const Vec3& camera_dir,
                                 std::vector<CZFillElement>* elements)
    : m_view_proj(view_proj), m_camera_dir(camera_dir), m_elements(elements)
{
}

bool CZFillGatherCtx::AcceptNode(const t_box& box, const Matrix44& world) const { return !IsTooSmall(box, world); }

bool CZFillGatherCtx::IsTooSmall(const t_box& box, const Matrix44& world) const
{
    // Without a valid box there is nothing to measure, so the mesh is kept.
    if (!box.valid)
        return false;
    const Vec3 centre = world.TransformPoint(Vec3Scale(Vec3Add(box.min, box.max), 0.5f));
    const Vec3 extent = Vec3Sub(box.max, box.min);
    const float radius = std::max(extent.x, std::max(extent.y, extent.z)) / 2.0f;
    const Vec3 edge = Vec3Add(centre, Vec3Scale(m_camera_dir, radius));
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
    // A point behind the camera gives no screen size, so the mesh counts as large enough.
    if (!ProjectToScreen(m_view_proj, centre, &u0, &v0) || !ProjectToScreen(m_view_proj, edge, &u1, &v1))
        return false;
    const float du = u1 - u0;
    const float dv = v1 - v0;
    // Compares twice the screen distance with kMinSize, both squared to save the root: du 0.03 and
    // dv 0.04 give 4 * 0.0025 = 0.01, a size of 0.1.
    return 4.0f * (du * du + dv * dv) < kMinSize * kMinSize;
}

void CZFillGatherCtx::AddMeshElements(CMesh* mesh, const Matrix44& world, int skip)
{
    if (skip || !mesh)
        return;
    t_vb_record* vb = nullptr;
    t_ib_record* ib = nullptr;
    MeshDeviceBufferRecords(mesh, &vb, &ib);
    if (!vb || !ib || mesh->GetNumTriangles() <= 0)
        return;
    // Raised once per mesh, so elements with the same serial from this gatherer share one world
    // matrix.
    ++m_mesh_serial;
    CMesh::t_draw_batch batches[kMaxBatches];
    int count = 0;
    mesh->GetDrawBatches(CMesh::GROUP_PLAIN, batches, &count, kMaxBatches);
    // The element limit is on the whole list, so once it is full the remaining batches of this
    // mesh are left out.
    for (int i = 0; i < count && int(m_elements->size()) < CZFillElement::kMaxElements; ++i) {
        CZFillElement& element = m_elements->emplace_back();
        element.vb = vb;
        element.ib = ib;
        element.vertex_format = mesh->GetFVF();
        element.start_index = batches[i].first_index;
        element.prim_count = batches[i].triangle_count;
        element.min_index = batches[i].min_vertex;
        element.max_index = batches[i].max_vertex;
        std::memcpy(element.world, world.m, sizeof(element.world));
        element.matrix_serial = m_mesh_serial;
        element.coverage = m_coverage;
    }
}
