// CSBRender: the sun's cascaded shadow maps of one frame: fitting the
// cascades to the camera, the static and dynamic sun casters culled against
// the caster volume and sorted into the cascades, drawn into the atlas, and
// the projector texture through which the shaders find a point's cascade.
#include "rbackend/shadow/sb_render.h"

#include "foundation/perf/perf_monitor.h"
#include "game/camera/camera.h"
#include "mesh/subdiv/draw_subdiv.h"
#include "rbackend/shadow/csm_fit.h"
#include "rbackend/shadow/csm_params.h"
#include "rbackend/shadow/sb_caster_collector.h"
#include "rbackend/shadow/sb_render_utils.h"
#include "rbackend/shadow/shadow_csm.h"
#include "rbackend/shadow/smap_super_surface.h"
#include "render/rend_device.h"
#include "render/targets/dx_surfaces.h"
#include "scene/helper/shadow_casters_set.h"
#include "scene/object/geometry_node.h"
#include "scene/renderer/world_visible_set.h"

#include <algorithm>
#include <cmath>

namespace {

// Leaves of the static set's draw mesh inside the caster volume, each into the cascades it
// belongs to (at most CSBRender::kMaxCascadeLeaves a cascade).
class CStaticCasterWalk {
public:
    CStaticCasterWalk(const t_csm_params& params, const std::vector<CMeshDrawSubdivImpl::t_node>& nodes,
                      std::vector<int32_t>* leaves)
        : m_params(params), m_nodes(nodes), m_leaves(leaves)
    {
    }

    // The node's box against the caster planes of mask still undecided for its parent.
    void Walk(int node, uint32_t mask)
    {
        const CMeshDrawSubdivImpl::t_node& record = m_nodes[size_t(node)];
        for (int p = 0; p < m_params.caster_plane_count; ++p) {
            if (!(mask & (1u << p)))
                continue;
            float lo = 0.0f, hi = 0.0f;
            CSMPlaneBoxRange(m_params.caster_planes[p], record.min, record.max, &lo, &hi);
            if (lo > 0.0f)
                return;
            if (hi <= 0.0f)
                mask &= ~(1u << p);
        }
        if (!record.IsLeaf()) {
            for (int16_t child : record.child)
                if (child >= 0 && size_t(child) < m_nodes.size())
                    Walk(child, mask);
            return;
        }
        const uint32_t cascades = CSMClassifyBox(m_params, m_params.cascade_mask, record.min, record.max);
        for (int i = 0; i < t_csm_params::kCascades; ++i)
            if ((cascades & (1u << i)) && int(m_leaves[i].size()) < CSBRender::kMaxCascadeLeaves)
                m_leaves[i].push_back(node);
    }

private:
    const t_csm_params& m_params;
    const std::vector<CMeshDrawSubdivImpl::t_node>& m_nodes;
    std::vector<int32_t>* m_leaves;
};

bool ElementPointerLess(const t_sb_element* a, const t_sb_element* b) { return SBElementLess(*a, *b); }

} // namespace

bool CSBRender::CSM_UpdateFrame(t_csm_params* params)
{
    CV_PERF_MONITOR("CSM_UpdateFrame", "Render");
    if (!m_csm || !m_super_surface || !params || !params->camera)
        return false;
    CShadowCSM2* csm = m_csm.get();
    const int count = std::min(csm->GetCascadeCount(), int(kCascades));
    CCamera* camera = params->camera;

    // 2-4. The light-space box of the whole range, the caster volume and the cascades.
    const float range = csm->GetSplitDistance(count - 1);
    Vec3 corners[8];
    camera->GetFrustumCorners(corners, 0.0f, range);
    CSMFitLightSpace(corners, params->light_dir, params);
    camera->GetFrustumCorners(corners, 1.0f, range);
    const bool volume = CSMBuildCasterVolume(corners, params->light_dir, params);
    if (!volume && !m_csm_volume_reported) {
        Error("CSM: no caster volume for the sun direction (%g, %g, %g); no sun shadows drawn",
              double(params->light_dir[0]), double(params->light_dir[1]), double(params->light_dir[2]));
        m_csm_volume_reported = true;
    }
    const int grid = std::max(m_csm_projector_tex_sizex.AsInt(), 1);
    for (int i = 0; i < count; ++i) {
        camera->GetFrustumCorners(corners, csm->GetNearDistance(i), csm->GetSplitDistance(i));
        CSMFitCascade(corners, i, grid, params);
    }
    // 5. The cascades the receivers need.
    params->cascade_mask = CSMReceiverMask(*params);

    // The depth plane: distance along the light from o, half the range before the camera.
    Vec3 n(params->light_dir[0], params->light_dir[1], params->light_dir[2]);
    Vec3Normalize(n);
    const Vec3 o = Vec3Sub(camera->GetPosition(), Vec3Scale(n, 0.5f * m_settings.csm_depth_range));
    const float k = 1.0f / (m_settings.csm_depth_range + 0.00001f);
    params->light_plane[0] = k * n.x;
    params->light_plane[1] = k * n.y;
    params->light_plane[2] = k * n.z;
    params->light_plane[3] = -k * Vec3Dot(n, o);

    // 6-8. The casters into the atlas.
    csm->Begin(m_device, params->begin_scene != 0);
    if (volume) {
        m_collector->Prepare(camera, params->proj.Multiply(params->view), params->frame, params->time,
                             m_settings.enable_dcull != 0, m_settings.dcull_threshold);
        m_sun_elements.clear();
        SetVector(P_LIGHT_PLANE, params->light_plane, 4);
        const float adjust[4] = {1.0f, m_settings.csm_vs_zbias, 0.0f, 0.0f};
        SetVector(P_DEPTH_ADJUST, adjust, 4);
        m_device->PushRenderState(RENDERSTATE_CULLMODE, CULL_CW);
        CSMCollectStatic(params);
        CSMCollectDynamic(params);
        CSMDrawElements(params);
        m_device->PopRenderState(RENDERSTATE_CULLMODE);
    }
    csm->End(m_device, params->begin_scene != 0);
    // 9.
    CSMFillProjector(*params);
    return true;
}

void CSBRender::CSMCollectStatic(t_csm_params* params)
{
    CShadowCastersSet* set = params->ssc_set;
    CMeshDrawSubdivImpl* mesh = set ? set->GetDrawMesh() : nullptr;
    if (m_settings.disable_ssc || !mesh || mesh->GetNodes().empty())
        return;
    for (auto& leaves : m_cascade_leaves)
        leaves.clear();
    const uint32_t all_planes = (1u << params->caster_plane_count) - 1;
    CStaticCasterWalk(*params, mesh->GetNodes(), m_cascade_leaves).Walk(0, all_planes);

    // One plain element per batch of each cascade's leaves; batches that continue each other in
    // the index buffer merge.
    t_sb_element batch;
    batch.vb = set->GetVertexBufferHandle();
    batch.ib = set->GetIndexBufferHandle();
    batch.decl = set->GetVertexDecl();
    batch.world[0] = batch.world[5] = batch.world[10] = 1.0f;
    const auto& nodes = mesh->GetNodes();
    const auto& elements = mesh->GetElements();
    for (int i = 0; i < kCascades; ++i) {
        const size_t first_of_cascade = m_sun_elements.size();
        for (int32_t leaf : m_cascade_leaves[i]) {
            const CMeshDrawSubdivImpl::t_node& node = nodes[size_t(leaf)];
            for (int e = 0; e < node.element_count; ++e) {
                const size_t index = size_t(node.first_element + e);
                if (node.first_element < 0 || index >= elements.size())
                    break;
                const CMeshDrawSubdivImpl::t_element& source = elements[index];
                if (m_sun_elements.size() > first_of_cascade) {
                    t_sb_element& last = m_sun_elements.back();
                    if (last.start_index + 3 * last.prim_count == source.first_index) {
                        last.prim_count += source.triangle_count;
                        last.min_index = std::min(last.min_index, source.min_vertex);
                        last.max_index = std::max(last.max_index, source.max_vertex);
                        continue;
                    }
                }
                batch.start_index = source.first_index;
                batch.prim_count = source.triangle_count;
                batch.min_index = source.min_vertex;
                batch.max_index = source.max_vertex;
                batch.cascade = uint8_t(i);
                m_sun_elements.push_back(batch);
            }
        }
    }
}

void CSBRender::CSMCollectDynamic(t_csm_params* params)
{
    const bool has_set = params->ssc_set != nullptr;
    const size_t capacity = std::max(size_t(kElementCapacity), m_sun_elements.size());
    const auto flush = [this, params] { CSMDrawElements(params); };
    const auto submit = [&](CSceneObject* node, bool extra) {
        if (!node || !(node->GetSysFlags() & SCENE_OBJECT_CAST_PROJECTED_SHADOWS))
            return;
        Vec3 min, max;
        node->GetCurrentBox(&min, &max);
        if (CSMBoxOutside(params->caster_planes, params->caster_plane_count, min, max)) {
            ++m_stats.sun_rejected;
            return;
        }
        const bool static_caster = has_set && (extra || (node->GetSysFlags() & SCENE_OBJECT_WORLD_NODE));
        ++m_stats.sun_casters;
        m_stats.meshes += m_collector->Submit(node, static_caster, &m_sun_elements, capacity, flush);
    };
    for (int32_t i = 0; params->caster_nodes && i < params->caster_count; ++i)
        submit(params->caster_nodes[i], false);
    if (CWorldVisibleSetCtxImpl* world = params->extra_casters)
        for (int i = 0; i < world->GetModelCount(); ++i)
            submit(world->GetModel(i), true);
}

void CSBRender::CSMDrawElements(t_csm_params* params)
{
    m_stats.elements += int32_t(m_sun_elements.size());
    for (auto& list : m_cascade_lists)
        list.clear();
    for (const t_sb_element& element : m_sun_elements) {
        if (element.cascade != t_sb_element::kNoCascade) {
            if (element.cascade < kCascades)
                m_cascade_lists[element.cascade].push_back(&element);
            continue;
        }
        if (!element.node)
            continue;
        Vec3 min, max;
        element.node->GetCurrentBox(&min, &max);
        const uint32_t cascades = CSMClassifyBox(*params, params->cascade_mask, min, max);
        for (int i = 0; i < kCascades; ++i)
            if (cascades & (1u << i))
                m_cascade_lists[i].push_back(&element);
    }
    CShadowCSM2* csm = m_csm.get();
    for (int i = 0; i < std::min(csm->GetCascadeCount(), int(kCascades)); ++i) {
        std::vector<const t_sb_element*>& list = m_cascade_lists[i];
        std::sort(list.begin(), list.end(), ElementPointerLess);
        csm->SetCascadeViewport(m_device, i);
        if (!list.empty()) {
            SetMatrix(P_VIEW_PROJ, params->cascade_vp[i]);
            const float adjust[4] = {1.0f, m_settings.csm_vs_zbias * csm->GetCascadeScale(i), 0.0f, 0.0f};
            SetVector(P_DEPTH_ADJUST, adjust, 4);
            DrawElements(list, false);
            m_stats.cascade_elements[i] += int32_t(list.size());
        }
        csm->EndCascade(m_device, i);
        list.clear();
    }
    m_sun_elements.clear();
}

void CSBRender::CSMFillProjector(const t_csm_params& params)
{
    IDirect3DTexture9* texture = m_projector ? m_projector->GetTexture() : nullptr;
    if (!texture)
        return;
    float tiles[kCascades][4];
    const int count = std::min(m_csm->GetCascadeCount(), int(kCascades));
    for (int i = 0; i < count; ++i)
        m_csm->GetTileRect(i, tiles[i]);
    CSMProjectorTexels(params, tiles, count, m_csm->GetMargin(), m_super_surface->GetWidth(),
                       m_super_surface->GetHeight(), m_projector->GetWidth(), m_projector->GetHeight(),
                       &m_projector_texels);
    void* bits = nullptr;
    int pitch = 0;
    if (!DxLockTextureLevel(texture, 0, &bits, &pitch, 0, 0))
        return;
    for (const t_csm_projector_texel& texel : m_projector_texels)
        m_projector->StoreTexel(bits, pitch, texel.x, texel.y, texel.value);
    DxUnlockTextureLevel(texture, 0);
}
