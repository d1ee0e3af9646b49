// CSBRender: drawing shadow elements, and the depth maps of dynamic point
// and spot lights.
#include "rbackend/shadow/sb_render.h"

#include "foundation/geometry/primitive_isec.h"
#include "rbackend/renderer/atom_change_cache.h"
#include "rbackend/sb_element.h"
#include "rbackend/shadow/sb_render_utils.h"
#include "rbackend/shadow/sbr_element_cache.h"
#include "rbackend/shadow/smap_super_surface.h"
#include "render/rend_device.h"
#include "render/shader/shader.h"
#include "scene/lighting/light.h"
#include "scene/object/geometry_node.h"

#include <algorithm>

namespace {

// Candidates of the point-light cubes, of the unrolled cubes, and what keeps a spot caster.
constexpr uint32_t kCastsShadow = SCENE_OBJECT_CAST_PROJECTED_SHADOWS;
constexpr uint32_t kUnrolledCaster = 0x80;
constexpr uint32_t kWorldNode = SCENE_OBJECT_WORLD_NODE;
// Keeps a spot candidate out of the element list even when it has a casting flag. A custom shadow
// object is taken before this bit is tested.
constexpr uint32_t kExcludedCaster = 0x20;

// Each axis gives the distance outside the box, or 0 between its sides, so a point inside gives 0.
// For a box from -1 to 1 and the point (5, 0, 0), dx is max(-6, 0, 4) = 4 and the result 16. It
// stays squared so that the caller can compare with radius * radius and needs no root.
float PointBoxDistanceSq(const Vec3& p, const Vec3& min, const Vec3& max)
{
    const float dx = std::max({min.x - p.x, 0.0f, p.x - max.x});
    const float dy = std::max({min.y - p.y, 0.0f, p.y - max.y});
    const float dz = std::max({min.z - p.z, 0.0f, p.z - max.z});
    return dx * dx + dy * dy + dz * dz;
}

// The face matrices are built for a light at the origin, so the world is first moved by minus the
// light's position: with the light at (10, 0, 0), the point (12, 0, 0) reaches the face matrix as
// (2, 0, 0).
Matrix44 FaceViewProj(const Matrix44& face, const Vec3& light)
{
    Matrix44 translation;
    translation.SetTranslationMatrix(Vec3(-light.x, -light.y, -light.z));
    return face.Multiply(translation);
}

// The animation stamp of a geometry node (the answered value of its animation state); 0 for
// other objects.
int32_t AnimationStamp(CSceneObject* object)
{
    auto* node = dynamic_cast<CGeometryNode*>(object);
    int32_t unused = 0;
    return node ? node->GetAnimState(&unused) : 0;
}

} // namespace

// Walks the list once and changes device state only where an element differs from the one before,
// so the sorted order matters for the result as well as for speed. The states changed here are put
// back at the end, except the texture, streams, indices and declaration, which stay as last set.
void CSBRender::DrawElements(const std::vector<const t_sb_element*>& list, bool dsm_mode)
{
    m_device->SetTexture(0, nullptr);
    m_device->PushRenderState(RENDERSTATE_ALPHATESTENABLE, 0);
    m_device->SaveRenderState(RENDERSTATE_ALPHAREF);
    m_device->PushRenderState(RENDERSTATE_ALPHAFUNC, CMP_GREATER);
    m_device->SaveRenderState(RENDERSTATE_CULLMODE);
    // Kept so that a one-sided element after a two-sided one gets back the caller's cull mode and
    // not a fixed one.
    const RSValue cull_mode = m_device->GetRenderState(RENDERSTATE_CULLMODE);
    if (!dsm_mode)
        BeginTechnique(T_OPAQUE);

    const t_sb_element* previous = nullptr;
    bool alpha_testing = false;
    bool two_sided = false;
    for (const t_sb_element* element : list) {
        // previous is null only for the first element, which therefore binds everything.
        if (!previous || element->vb != previous->vb)
            m_device->SetStreamSource(0, element->vb);
        if (!previous || element->ib != previous->ib)
            m_device->SetIndices(element->ib);
        if (!previous || element->decl != previous->decl)
            m_device->SetVertexDeclaration(m_device->GetVertexDecl(element->decl));
        // Nothing in the loop switches the alpha test off again, so a plain element after this
        // point would be drawn alpha-tested too; hence plain elements must come first. With
        // CMP_GREATER and a reference of 128, an alpha of 129 passes and 128 does not.
        if ((element->flags & t_sb_element::kAlphaTested) && !alpha_testing) {
            if (!dsm_mode) {
                // The opaque technique has to be ended before the effect can begin another.
                EndTechnique();
                BeginTechnique(T_TRANSPARENT);
            }
            m_device->SetRenderState(RENDERSTATE_ALPHATESTENABLE, 1);
            m_device->SetRenderState(RENDERSTATE_ALPHAREF, element->alpha_ref);
            m_device->SetTexture(0, m_device->GetCachedBitmap(element->texture));
            alpha_testing = true;
        } else if (alpha_testing) {
            // previous cannot be null here, as an earlier element switched the alpha test on.
            if (element->alpha_ref != previous->alpha_ref)
                m_device->SetRenderState(RENDERSTATE_ALPHAREF, element->alpha_ref);
            if (element->texture != previous->texture)
                m_device->SetTexture(0, m_device->GetCachedBitmap(element->texture));
        }
        const bool element_two_sided = (element->flags & t_sb_element::kTwoSided) != 0;
        if (element_two_sided != two_sided) {
            m_device->SetRenderState(RENDERSTATE_CULLMODE, element_two_sided ? RSValue(CULL_NONE) : cull_mode);
            two_sided = element_two_sided;
        }
        // Neighbours with the same id share one world matrix and skip the upload. The pass is
        // already open, so the change needs CommitChanges before the draw; the first element
        // always comes through here, which also carries over the view and light values a caller
        // set beforehand.
        if (!previous || element->GetId() != previous->GetId()) {
            SetMatrix(P_WORLD, CompleteWorldMatrix(element->world));
            if (m_effect)
                m_effect->CommitChanges();
        }
        // Direct3D takes a vertex count, not a last index: indices 10 to 13 make 13 - 10 + 1 = 4
        // vertices.
        if (!m_settings.disable_dp)
            m_device->DrawIndexedPrimitive(PRIMITIVE_TRIANGLELIST, element->min_index,
                                           element->max_index - element->min_index + 1, element->start_index,
                                           element->prim_count);
        previous = element;
    }

    if (!dsm_mode)
        EndTechnique();
    m_device->PopRenderState(RENDERSTATE_CULLMODE);
    m_device->PopRenderState(RENDERSTATE_ALPHAFUNC);
    m_device->PopRenderState(RENDERSTATE_ALPHATESTENABLE);
    m_device->PopRenderState(RENDERSTATE_ALPHAREF);
}

bool CSBRender::GatherAndDrawElements(const std::vector<CSceneObject*>& nodes, int* element_count, int32_t frame)
{
    *element_count = GatherCachedElements(m_element_cache.get(), nodes.data(), int32_t(nodes.size()), frame,
                                          &m_gathered);
    // With no elements the device is left untouched. Drawing is in DSM mode, so the caller must
    // already have a fill technique open.
    if (*element_count > 0)
        DrawElements(m_gathered, true);
    return true;
}

bool CSBRender::DrawCustomCasters(const std::vector<ISBCustomCaster*>& casters)
{
    for (ISBCustomCaster* caster : casters)
        caster->DrawShadow(m_device, m_effect);
    return true;
}

// A caster that straddles faces goes into the list of each one and adds its stamp to each sum. The
// lists are members that the next call, or RenderSpotLightDSM for list 0, overwrites, so they must
// be used up before then.
void CSBRender::DistributeOverFaces(CLight* light, const std::vector<CSceneObject*>& candidates, uint32_t flag,
                                    int32_t sums[6])
{
    const Vec3 position = light->GetWorldTM().GetTranslation();
    const float radius = light->GetRadius();
    for (int f = 0; f < 6; ++f) {
        m_face_lists[f].clear();
        sums[f] = 0;
    }
    for (CSceneObject* candidate : candidates) {
        if (!(candidate->GetSysFlags() & flag))
            continue;
        Vec3 min, max;
        candidate->GetCurrentBox(&min, &max);
        // A box exactly at the radius is still kept.
        if (PointBoxDistanceSq(position, min, max) > radius * radius)
            continue;
        // The face planes pass around the origin, so the box is moved into the light's space, like
        // the matrices in FaceViewProj.
        const Vec3 local_min = Vec3Sub(min, position), local_max = Vec3Sub(max, position);
        for (int f = 0; f < 6; ++f) {
            // One bit for each of the six planes. The test takes the mask by pointer, so each face
            // starts with a fresh full one.
            uint32_t mask = 0x3F;
            if (!AABBPlanesTest(local_min, local_max, m_cube_faces.planes[f], &mask))
                continue;
            m_face_lists[f].push_back(candidate);
            sums[f] += candidate->GetTransformStamp();
        }
    }
}

bool CSBRender::RenderPointLightCube(ISBCubeTarget* cube, int level, CLight* light,
                                     const std::vector<CSceneObject*>& candidates, int32_t signature[6],
                                     uint32_t* face_mask, int32_t frame)
{
    *face_mask = 0;
    ++m_stats.dsm_requests;
    int32_t sums[6];
    DistributeOverFaces(light, candidates, kCastsShadow, sums);
    // All six faces are current, so the cube is not even bound.
    if (std::equal(sums, sums + 6, signature))
        return true;

    const Vec3 position = light->GetWorldTM().GetTranslation();
    bool result = cube->BeginCube(level);
    if (result) {
        const float light_pos[3] = {position.x, position.y, position.z};
        SetVector(P_LIGHT_POS, light_pos, 3);
        for (int f = 0; f < 6; ++f) {
            if (sums[f] == signature[f])
                continue;
            if (!cube->SelectFace(f)) {
                result = false;
                break;
            }
            int elements = 0;
            // A face whose casters have all gone is still selected, signed and reported in
            // face_mask; only the drawing is skipped.
            if (!m_face_lists[f].empty()) {
                SetMatrix(P_VIEW_PROJ, FaceViewProj(m_cube_faces.view_proj[f], position));
                GatherAndDrawElements(m_face_lists[f], &elements, frame);
            }
            // Written only once the face is done, so faces after a failed SelectFace still differ
            // and are tried at the next call. Redrawing faces 0 and 4 gives a mask of 1 + 16 = 17.
            signature[f] = sums[f];
            *face_mask |= 1u << f;
            ++m_stats.faces;
            m_stats.dsm_casters += int32_t(m_face_lists[f].size());
            m_stats.dsm_elements += elements;
        }
        // Also reached after a failed SelectFace, so a successful BeginCube is always matched.
        cube->EndCube();
    }
    return result;
}

// Culls and signs the candidates first, then draws into either the atlas cell or the target the
// caller has bound. The signature is an output only: nothing is compared here, and the maps are
// drawn at each call.
bool CSBRender::RenderSpotLightDSM(ISBCustomCasterProvider* provider, int cell, CLight* light,
                                   const std::vector<CSceneObject*>& candidates, int32_t* signature, int,
                                   int32_t frame, bool use_cell, bool add_extra_stamps)
{
    ++m_stats.dsm_requests;
    // The drawing projection has a fixed range, while culling below uses the light's own radius.
    const Matrix44 view_proj = light->GetSpotViewProj(kSpotNear, kSpotFar);
    // The radius frustum. Its near plane (index 4) passes through the light, its normal along the
    // light direction; with the near distance 0 the projection gives no far plane (all zero), so
    // the far plane is the near one turned round at the radius.
    float frustum[6][4];
    const float radius = light->GetRadius();
    light->GetSpotFrustumPlanes(frustum, 0.0f, radius);
    // For a light at the origin facing +X with radius 10, the near plane is (1, 0, 0, 0) and this
    // makes the far one (-1, 0, 0, 10): x = 4 gives 6, inside, and x = 12 gives -2, outside.
    for (int k = 0; k < 3; ++k)
        frustum[5][k] = -frustum[4][k];
    frustum[5][3] = radius - frustum[4][3];
    float light_plane[4];
    // Scales the distance along the light direction into shadow depth: a point 249.5 ahead of the
    // light gives 0.5.
    for (int k = 0; k < 4; ++k)
        light_plane[k] = frustum[4][k] * (1.0f / kSpotDepthRange);

    // Borrows the first face list, so a point light's lists do not survive this call.
    std::vector<CSceneObject*>& casters = m_face_lists[0];
    casters.clear();
    m_custom.clear();
    *signature = 0;
    for (CSceneObject* candidate : candidates) {
        Vec3 min, max;
        candidate->GetCurrentBox(&min, &max);
        uint32_t mask = 0x3F;
        if (!AABBPlanesTest(min, max, frustum, &mask))
            continue;
        // Asked only for candidates inside the frustum. A custom object replaces the candidate's
        // elements whatever its flags, and the stamps below are added for each candidate that got
        // this far, drawn or not.
        ISBCustomCaster* custom = provider ? provider->GetCustomCaster(light, candidate) : nullptr;
        const uint32_t flags = candidate->GetSysFlags();
        if (custom)
            m_custom.push_back(custom);
        else if ((flags & (kCastsShadow | kWorldNode)) && !(flags & kExcludedCaster))
            casters.push_back(candidate);
        *signature += candidate->GetTransformStamp();
        if (add_extra_stamps)
            *signature += AnimationStamp(candidate);
    }

    // Comes before the check for casters, so a cell without any is still cleared and shows no old
    // shadow.
    if (use_cell && (!m_super_surface || !m_super_surface->BeginCell(cell, true, 255, 255, 255, 255, true, 1.0f)))
        return false;
    int elements = 0;
    if (!casters.empty() || !m_custom.empty()) {
        const Vec3 position = light->GetWorldTM().GetTranslation();
        const float light_pos[3] = {position.x, position.y, position.z};
        SetMatrix(P_VIEW_PROJ, view_proj);
        SetVector(P_LIGHT_POS, light_pos, 3);
        SetVector(P_LIGHT_PLANE, light_plane, 4);
        GatherAndDrawElements(casters, &elements, frame);
        DrawCustomCasters(m_custom);
    }
    if (use_cell)
        m_super_surface->EndCell();
    m_stats.dsm_casters += int32_t(casters.size());
    m_stats.dsm_elements += elements;
    m_stats.custom_objects += int32_t(m_custom.size());
    return true;
}

// Keeps no signature: the cell is cleared and redrawn at each call, and the stamp sums are used
// only because DistributeOverFaces fills them.
bool CSBRender::RenderPointLightUnrolled(int cell, CLight* light, const std::vector<CSceneObject*>& candidates,
                                         int32_t frame)
{
    ++m_stats.unrolled_requests;
    int32_t sums[6];
    DistributeOverFaces(light, candidates, kUnrolledCaster, sums);
    if (!m_super_surface || !m_super_surface->BeginCell(cell, true, 255, 255, 255, 255, true, 1.0f))
        return false;
    const Vec3 position = light->GetWorldTM().GetTranslation();
    const float light_pos[3] = {position.x, position.y, position.z};
    SetVector(P_LIGHT_POS, light_pos, 3);
    for (int f = 0; f < 6; ++f) {
        // BeginCell has already cleared the whole cell, so a face without casters can be left
        // alone, and SelectCubeFace is told not to clear.
        if (m_face_lists[f].empty())
            continue;
        m_super_surface->SelectCubeFace(cell, f, false, 0, 0, 0, 0, false, 1.0f);
        SetMatrix(P_VIEW_PROJ, FaceViewProj(m_cube_faces.view_proj[f], position));
        int elements = 0;
        GatherAndDrawElements(m_face_lists[f], &elements, frame);
        ++m_stats.faces;
        m_stats.dsm_casters += int32_t(m_face_lists[f].size());
        m_stats.dsm_elements += elements;
    }
    return m_super_surface->EndCell();
}
