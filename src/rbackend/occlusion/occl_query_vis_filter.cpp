// COcclQueryVisFilterImpl: creation and release, the device events, the
// query box mesh, the request queue and the issued queries.
#include "rbackend/occlusion/occl_query_vis_filter.h"

#include "foundation/kernel/assert.h"
#include "foundation/math/matrix44.h"
#include "mesh/subdiv/cache_table.h"
#include "mesh/tools/dxmesh_utils.h"
#include "rbackend/occlusion/occl_box_mesh.h"
#include "render/rend_device.h"
#include "render/shader/shader.h"
#include "render/vertex/fvf_vertex.h"

#include <cstring>

CRTTI COcclQueryVisFilterImpl::ms_rtti("COcclQueryVisFilterImpl", sizeof(COcclQueryVisFilterImpl),
                                       &COcclQueryVisFilter::ms_rtti);

namespace {

// Three position and three normal floats, the layout of t_occl_box_mesh::vertices, which
// CreateBoxMesh copies into the buffer byte for byte.
constexpr uint32_t kBoxFormat = FVF_XYZ | FVF_NORMAL;
// The query shader's box-transform parameter: rows (h0 a0[i], h1 a1[i], h2 a2[i], c[i]) for the
// three axes, the fourth row the extended requests' point and scalar.
constexpr const char* kBoxTransformParam = "BoxTransform";

// The oriented box of an axis-aligned one: identity axes, the centre, the half sizes.
ObbRecord AxisAlignedBox(const Vec3& min, const Vec3& max)
{
    ObbRecord box;
    const float lo[3] = {min.x, min.y, min.z};
    const float hi[3] = {max.x, max.y, max.z};
    for (int i = 0; i < 3; ++i) {
        // For an x range from 2 to 6, half is 2 and the centre 4. The ones go to elements 0, 5 and
        // 10, the centre to 3, 7 and 11 and the half sizes to 12 to 14, where Issue reads them.
        const float half = (hi[i] - lo[i]) / 2.0f;
        box.m[4 * i + i] = 1.0f;
        box.m[4 * i + 3] = lo[i] + half;
        box.m[12 + i] = half;
    }
    return box;
}

} // namespace

COcclQueryVisFilterImpl::COcclQueryVisFilterImpl(CRendDevice* device)
    : m_device(device), m_vis_cache(std::make_unique<CacheTable4096Owner>())
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"vis_threshold", 0, CV_MEMBER_OFFSET(vis_threshold), 4, MT_U4, MF_READ | MF_WRITE, nullptr},
        {"show_queries", 0, CV_MEMBER_OFFSET(show_queries), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, 2, "kernel/rbackend/occl_query_vis_filter");
    // The && skips the mesh when the queries fail, so the box buffers stay null and OnDeviceReset
    // won't try again.
    m_initialized = CreateQueries(kQueryCount) && CreateBoxMesh() ? 1 : 0;
    // Collect adds at most one result per query, so this vector never has to grow; the request
    // queue may pass its reserve.
    m_results.reserve(kQueryCount);
    m_requests.reserve(kRequestReserve);
    if (m_initialized)
        Log("Initialized occlusion query visibility filter: %d queries allocated", kQueryCount);
}

// Both releases go through m_device, which isn't owned, so the device has to outlive the filter.
COcclQueryVisFilterImpl::~COcclQueryVisFilterImpl()
{
    ReleaseQueries();
    ReleaseBoxMesh();
    m_vis_cache.reset();
    Log("HW occl filter: %d get results, %d pipeline flushes", m_num_get_results, m_num_flushes);
}

int COcclQueryVisFilterImpl::CreateQueries(int count)
{
    ReleaseQueries();
    if (!m_device || !m_device->IsOcclusionQuerySupported())
        return 0;
    // Slots start with null queries, so when a creation fails midway ReleaseQueries deletes just
    // those already made.
    m_query_slots.assign(size_t(count), t_query_slot{});
    for (t_query_slot& slot : m_query_slots) {
        slot.query = m_device->CreateOcclusionQuery();
        if (!slot.query) {
            ReleaseQueries();
            return 0;
        }
    }
    // Set last: Issue takes this count as its limit, and it stays 0 unless all the queries exist.
    m_num_queries = count;
    return 1;
}

void COcclQueryVisFilterImpl::ReleaseQueries()
{
    for (t_query_slot& slot : m_query_slots)
        if (slot.query)
            m_device->DeleteOcclusionQuery(slot.query);
    m_query_slots.clear();
    m_num_queries = 0;
    // The issued count indexes the slots just cleared, so it must go to 0 with them or Collect
    // would read past the end.
    m_num_issued = 0;
}

int COcclQueryVisFilterImpl::CreateBoxMesh()
{
    ReleaseBoxMesh();
    // OnDeviceLost leaves these managed buffers in place, and OnDeviceReset remakes just the
    // queries.
    m_box_vb = m_device->CreateVertexBuffer(t_occl_box_mesh::kVertices, kBoxFormat, BUFFER_MANAGED);
    m_box_ib = m_device->CreateIndexBuffer(t_occl_box_mesh::kIndices, BUFFER_MANAGED);
    if (!m_box_vb || !m_box_ib) {
        ReleaseBoxMesh();
        return 0;
    }
    t_occl_box_mesh mesh = BuildOcclBoxMesh();
    // The optimiser gets the local mesh before any buffer is locked, so its failure needs no
    // unlock.
    if (!DxOptimizeBuffers(mesh.vertices, kBoxFormat, t_occl_box_mesh::kVertices, mesh.indices,
                           t_occl_box_mesh::kIndices, 0)) {
        Log("COcclQueryVisFilterImpl: the query box mesh could not be optimised");
        ReleaseBoxMesh();
        return 0;
    }
    void* vertices = m_device->LockVertexBufferAll(m_box_vb, 0, 0);
    // The index lock is tried only after the vertex lock succeeded, so null indices cover both
    // failures and at most the vertex buffer needs unlocking.
    void* indices = vertices ? m_device->LockIndexBufferAll(m_box_ib, 0, 0) : nullptr;
    if (!indices) {
        Log("COcclQueryVisFilterImpl: the query box buffers could not be locked");
        if (vertices)
            m_device->UnlockVertexBuffer(m_box_vb);
        ReleaseBoxMesh();
        return 0;
    }
    std::memcpy(vertices, mesh.vertices, sizeof(mesh.vertices));
    std::memcpy(indices, mesh.indices, sizeof(mesh.indices));
    // A plain & runs both unlocks even when the first fails; && would leave the index buffer
    // locked.
    const int unlocked = m_device->UnlockVertexBuffer(m_box_vb) & m_device->UnlockIndexBuffer(m_box_ib);
    if (!unlocked) {
        Log("COcclQueryVisFilterImpl: the query box buffers could not be unlocked");
        ReleaseBoxMesh();
        return 0;
    }
    return 1;
}

void COcclQueryVisFilterImpl::ReleaseBoxMesh()
{
    if (m_box_vb)
        m_device->ReleaseVertexBuffer(m_box_vb);
    if (m_box_ib)
        m_device->ReleaseIndexBuffer(m_box_ib);
    // Nulling makes a second call do nothing and tells OnDeviceReset that there is no mesh.
    m_box_vb = nullptr;
    m_box_ib = nullptr;
}

// The results go with the queries, so until the reset NodeVisible answers 1 for every key, and new
// requests are not kept. The visibility cache is left as it is.
void COcclQueryVisFilterImpl::OnDeviceLost()
{
    ReleaseQueries();
    m_results.clear();
    m_requests.clear();
    m_initialized = 0;
}

void COcclQueryVisFilterImpl::OnDeviceReset()
{
    if (!m_box_vb || !m_box_ib)
        return;
    m_initialized = CreateQueries(kQueryCount);
}

int COcclQueryVisFilterImpl::BeginQueries()
{
    if (!m_initialized)
        return 0;
    // Issue binds nothing itself; it relies on these three bindings staying in place until the
    // last query of the batch.
    m_device->SetStreamSource(0, m_box_vb);
    m_device->SetIndices(m_box_ib);
    m_device->SetVertexDeclaration(m_device->GetVertexDecl(kBoxFormat));
    if (!show_queries) {
        // EndQueries pops by the same flag, so show_queries has to keep its value between the two
        // calls.
        m_device->PushRenderState(RENDERSTATE_COLORWRITEENABLE, 0);
        m_device->PushRenderState(RENDERSTATE_ZWRITEENABLE, 0);
    }
    ++m_nesting;
    m_num_issued = 0;
    return 1;
}

int COcclQueryVisFilterImpl::EndQueries()
{
    if (!m_initialized)
        return 0;
    if (!show_queries) {
        m_device->PopRenderState(RENDERSTATE_ZWRITEENABLE);
        m_device->PopRenderState(RENDERSTATE_COLORWRITEENABLE);
    }
    --m_nesting;
    return 1;
}

int COcclQueryVisFilterImpl::IssueBoxQuery(const ObbRecord& box, const t_vis_key& key, CShader* shader)
{
    // Zeros, so that the point and scalar of an earlier extended query don't linger in the shader
    // parameter.
    const float fourth_row[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    return Issue(box, fourth_row, key, shader);
}

int COcclQueryVisFilterImpl::IssueBoxQueryExt(const ObbRecord& box, const Vec3& point, float scalar,
                                              const t_vis_key& key, CShader* shader)
{
    const float fourth_row[4] = {point.x, point.y, point.z, scalar};
    return Issue(box, fourth_row, key, shader);
}

int COcclQueryVisFilterImpl::Issue(const ObbRecord& box, const float fourth_row[4], const t_vis_key& key,
                                   CShader* shader)
{
    // A dropped box leaves its key without a result, so it counts as visible. After a device loss
    // the limit is 0 and nothing is drawn.
    if (m_num_issued >= m_num_queries)
        return 0;
    t_query_slot& slot = m_query_slots[size_t(m_num_issued++)];
    slot.key = key;
    slot.pixels = 0;
    slot.flag = 0;
    Matrix44 transform;
    // Row i takes component i of each axis times that axis's half size, then the centre. With
    // identity axes, half sizes (2, 1, 3) and centre (10, 0, 5) the rows are (2, 0, 0, 10), (0, 1,
    // 0, 0) and (0, 0, 3, 5), which take the mesh corner (1, 1, 1) to (12, 1, 8).
    for (int i = 0; i < 3; ++i) {
        for (int axis = 0; axis < 3; ++axis)
            transform.m[4 * i + axis] = box.m[12 + axis] * box.m[4 * axis + i];
        transform.m[4 * i + 3] = box.m[4 * i + 3];
    }
    for (int k = 0; k < 4; ++k)
        transform.m[12 + k] = fourth_row[k];
    if (shader) {
        shader->SetMatrix(shader->GetParamHandle(kBoxTransformParam, 0), transform);
        // The shader is already begun, so the matrix is committed before the draw for this box to
        // use it.
        shader->CommitChanges();
    }
    // One draw per query, so the pixel count belongs to this key alone.
    m_device->BeginOcclusionQuery(slot.query);
    m_device->DrawIndexedPrimitive(PRIMITIVE_TRIANGLELIST, 0, t_occl_box_mesh::kVertices, 0,
                                   t_occl_box_mesh::kTriangles);
    m_device->EndOcclusionQuery(slot.query);
    return 1;
}

int COcclQueryVisFilterImpl::AddAABBQuery(const Vec3& min, const Vec3& max, const t_vis_key& key)
{
    if (!m_initialized)
        return 1;  // no queries to issue it with: not kept
    // Only the fields that belong to the request's kind are filled; FlushQueries picks what to
    // read by that kind.
    t_request& request = m_requests.emplace_back();
    request.key = key;
    request.kind = REQUEST_AABB;
    request.min = min;
    request.max = max;
    return 1;
}

int COcclQueryVisFilterImpl::AddAABBQueryExt(const Vec3& min, const Vec3& max, const Vec3& point, float scalar,
                                             const t_vis_key& key)
{
    if (!m_initialized)
        return 1;  // no queries to issue it with: not kept
    t_request& request = m_requests.emplace_back();
    request.key = key;
    request.kind = REQUEST_AABB_EXT;
    request.min = min;
    request.max = max;
    request.point = point;
    request.scalar = scalar;
    return 1;
}

int COcclQueryVisFilterImpl::AddOBBQuery(const ObbRecord& box, const t_vis_key& key)
{
    if (!m_initialized)
        return 1;  // no queries to issue it with: not kept
    t_request& request = m_requests.emplace_back();
    request.key = key;
    request.kind = REQUEST_OBB;
    request.box = box;
    return 1;
}

int COcclQueryVisFilterImpl::AddOBBQueryExt(const ObbRecord& box, const Vec3& point, float scalar,
                                            const t_vis_key& key)
{
    if (!m_initialized)
        return 1;  // no queries to issue it with: not kept
    t_request& request = m_requests.emplace_back();
    request.key = key;
    request.kind = REQUEST_OBB_EXT;
    request.box = box;
    request.point = point;
    request.scalar = scalar;
    return 1;
}

void COcclQueryVisFilterImpl::AddAABBQueryOpt(const Vec3& min, const Vec3& max, const t_vis_key& key, float time)
{
    // A skipped key has no result in the next frame, and NodeVisible then calls it visible, which
    // agrees with the cache entry that caused the skip.
    if (!CachedVisible(key, time))
        AddAABBQuery(min, max, key);
}

void COcclQueryVisFilterImpl::AddAABBQueryExtOpt(const Vec3& min, const Vec3& max, const Vec3& point, float scalar,
                                                 const t_vis_key& key, float time)
{
    if (!CachedVisible(key, time))
        AddAABBQueryExt(min, max, point, scalar, key);
}

void COcclQueryVisFilterImpl::AddOBBQueryOpt(const ObbRecord& box, const t_vis_key& key, float time)
{
    if (!CachedVisible(key, time))
        AddOBBQuery(box, key);
}

void COcclQueryVisFilterImpl::AddOBBQueryExtOpt(const ObbRecord& box, const Vec3& point, float scalar,
                                                const t_vis_key& key, float time)
{
    if (!CachedVisible(key, time))
        AddOBBQueryExt(box, point, scalar, key);
}

// Belongs between BeginQueries, which binds the mesh and restarts the batch, and EndQueries. The
// issue calls' results are ignored and the queue is emptied regardless: of 2100 requests flushed
// into a fresh batch, the last 52 are dropped and not carried over.
int COcclQueryVisFilterImpl::FlushQueries(CShader* shader)
{
    for (const t_request& request : m_requests) {
        switch (request.kind) {
        case REQUEST_AABB:
            IssueBoxQuery(AxisAlignedBox(request.min, request.max), request.key, shader);
            break;
        case REQUEST_OBB:
            IssueBoxQuery(request.box, request.key, shader);
            break;
        case REQUEST_OBB_EXT:
            IssueBoxQueryExt(request.box, request.point, request.scalar, request.key, shader);
            break;
        case REQUEST_AABB_EXT:
            IssueBoxQueryExt(AxisAlignedBox(request.min, request.max), request.point, request.scalar, request.key,
                             shader);
            break;
        default:
            CV_ASSERT(false);
        }
    }
    m_requests.clear();
    return 1;
}
