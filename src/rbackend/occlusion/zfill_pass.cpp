// The z-fill pass of CHLSL_Renderer: before the scene passes, T_ZFILL with
// colour writes off lays down the depth of the light-mapped world and of the
// animated models that cover the most screen, so that the lit passes shade
// each pixel once. The models' meshes become z-fill elements, which
// SubmitElements can draw again with another effect.
#include "rbackend/renderer/hlsl_renderer.h"

#include "anim/anim_object.h"
#include "core/attribute/attr_set.h"
#include "foundation/perf/perf_monitor.h"
#include "game/camera/camera.h"
#include "geometry/model/anim_model.h"
#include "rbackend/hlsl/hlsl_shader.h"
#include "rbackend/renderer/atom_change_cache.h"
#include "rbackend/tech/tech_tree.h"
#include "render/rend_device.h"
#include "render/shader/shader.h"
#include "scene/graph/scene.h"

#include <algorithm>
#include <functional>

namespace {

// The scene setting, or its default without a scene.
float VegetationSetting(CScene* scene, const char* path, float fallback)
{
    // A scene whose GetSettings returns null gets the fallback as well, so callers need no test of
    // their own.
    CAttributeSet* settings = scene ? scene->GetSettings() : nullptr;
    return settings ? settings->GetFloat(path) : fallback;
}

// The camera's up axis in the world: the second column of its inverse view (column vectors).
Vec3 CameraUpAxis(CCamera* camera)
{
    if (!camera)
        return Vec3(0.0f, 1.0f, 0.0f);
    const Matrix44& m = camera->GetInvViewMatrix();
    // Rows hold four elements, so element 4 x row + 1 is the second column: indices 1, 5 and 9 for
    // the three axis components.
    return Vec3(m.m[1], m.m[5], m.m[9]);
}

// Sort order for the draws: elements sharing a vertex buffer, then a format, then a mesh come next
// to each other, so consecutive draws repeat as much state as possible. Elements that tie on all
// three keys may come out in any order.
bool DrawsBefore(const CZFillElement* a, const CZFillElement* b)
{
    // std::less gives a total order even for pointers to unrelated objects, which the built-in
    // comparison does not promise and std::sort needs.
    if (a->vb != b->vb)
        return std::less<const void*>()(a->vb, b->vb);
    if (a->vertex_format != b->vertex_format)
        return a->vertex_format < b->vertex_format;
    return a->matrix_serial < b->matrix_serial;
}

} // namespace

// Draws world and models inside one begun effect pass, so the helpers called in between must
// neither begin nor end a pass. A missing technique returns before any state is pushed and also
// yields 1.
int CHLSL_Renderer::RenderZFill(const CRenderView& view)
{
    CV_PERF_MONITOR("CHLSL_Renderer_RenderZFill", "Render");
    const t_tech_entry* entry = FindPassTechnique(T_ZFILL, "RenderZFill");
    if (!entry)
        return 1;
    CShader* shader = entry->effect;
    shader->SetMatrix(m_tech_slots->GetStdParam(SP_VIEW_PROJ), m_frame_matrices.view_proj);
    shader->SetMatrix(m_tech_slots->GetStdParam(SP_PROJ), m_frame_matrices.proj);
    shader->SetMatrix(m_tech_slots->GetStdParam(SP_VIEW), m_frame_matrices.view);
    m_device->PushRenderState(RENDERSTATE_COLORWRITEENABLE, 0);
    int passes = 0;
    shader->BeginTechnique(entry->technique, &passes);
    shader->BeginEffectPass(0);
    ZFillWorld(view, shader);
    std::vector<CSceneObject*>& candidates = m_node_lists[NL_ZFILL];
    // Elements are gathered in this order and the list stops at 1023, so once it is full it is the
    // candidates with the least coverage that go without.
    std::sort(candidates.begin(), candidates.end(), CompareNodesByCoverage);
    GatherZFillElements(view, candidates, &m_zfill_elements);
    if (!m_zfill_elements.empty())
        DrawZFillElements(m_zfill_elements, shader);
    shader->EndEffectPass();
    shader->End();
    m_device->PopRenderState(RENDERSTATE_COLORWRITEENABLE);
    return 1;
}

// Draws the world's atoms in the pass the caller has begun, using the shared atom store as
// scratch. With no atoms nothing is drawn and the result is still 1.
int CHLSL_Renderer::ZFillWorld(const CRenderView& view, CShader* effect)
{
    CRenderAtom* store = m_atom_store.get();
    const int count = FillWorldAtoms(view, store, kAtomStore - 1);
    if (count > 0)
        DrawAtomsWithTechnique(store, count, effect, uint32_t(m_tech_slots->GetSlotKey(TST_SCENE, T_ZFILL)), 1);
    return 1;
}

void CHLSL_Renderer::GatherZFillElements(const CRenderView& view, const std::vector<CSceneObject*>& candidates,
                                         std::vector<CZFillElement>* elements)
{
    CV_PERF_MONITOR("CHLSL_Renderer_GatherZFillElements", "Render");
    // The list outlives the frame's pass, so the previous frame's elements must go first.
    elements->clear();
    CZFillGatherCtx context(m_frame_matrices.view_proj, CameraUpAxis(view.camera), elements);
    const float amplitude = VegetationSetting(view.scene, "Vegetation\\amplitude", 0.025f);
    const float frequency = VegetationSetting(view.scene, "Vegetation\\spatial freq", 0.3f);
    for (CSceneObject* candidate : candidates) {
        auto* model = dynamic_cast<CAnimModel*>(candidate);
        CAnimObject* object = model ? model->GetAnimObject() : nullptr;
        if (!object)
            continue;
        // The detail level replaces the base object only when there is one; otherwise the base
        // object is gathered.
        if (CAnimObject* level = object->GetLodObject(object->SelectLod(model->m_view_distance)))
            object = level;
        // The sway is applied to a local copy, leaving the model's own transform as it was.
        Matrix44 world = model->GetWorldTM();
        if (model->GetSysFlags() & CAnimModel::SYS_WIND_SWAY)
            world = ApplyWindSway(world, view.time, amplitude, frequency);
        // Has to precede AddMeshElements, which stamps the context's current coverage on the new
        // elements.
        context.SetNodeCoverage(NodeCoverage(*model));
        // A scratch list shared by the candidates: without the clear, the meshes of earlier models
        // would be gathered again.
        m_zfill_meshes.clear();
        object->ListMeshesForZFill(world, &m_zfill_meshes);
        for (const auto& [mesh, matrix] : m_zfill_meshes) {
            CZFillGatherCtx::t_box box;
            mesh->GetBBox(&box.min, &box.max);
            // With kMinSize 0.05 the limit is 4 x d² < 0.0025, so a mesh is dropped when its two
            // projected points lie less than 0.025 apart.
            if (context.AcceptNode(box, matrix))
                context.AddMeshElements(mesh, matrix, 0);
        }
    }
}

// Sorts pointers rather than the elements, which stay in coverage order. The vector must not grow
// while it draws, or the pointers would dangle.
int CHLSL_Renderer::DrawZFillElements(std::vector<CZFillElement>& elements, CShader* effect)
{
    m_zfill_order.clear();
    for (CZFillElement& element : elements)
        m_zfill_order.push_back(&element);
    std::sort(m_zfill_order.begin(), m_zfill_order.end(), DrawsBefore);
    CAtomChangeCache cache(m_device);
    const FxHandle world = m_tech_slots ? m_tech_slots->GetStdParam(SP_WORLD) : 0;
    bool first = true;
    for (const CZFillElement* element : m_zfill_order) {
        cache.BindBuffers(element->vb, element->ib, element->vertex_format);
        // SetWorldRows stands first in the test so that it runs for the first element too. The
        // first draw commits whatever it returns, since parameters changed within a begun pass
        // take effect at CommitChanges.
        if (cache.SetWorldRows(effect, world, element->world, element->matrix_serial) || first)
            effect->CommitChanges();
        first = false;
        // The index range is inclusive, hence the + 1: indices 10 to 33 span 24 vertices.
        m_device->DrawIndexedPrimitive(PRIMITIVE_TRIANGLELIST, element->min_index,
                                       element->max_index - element->min_index + 1, element->start_index,
                                       element->prim_count);
    }
    return 1;
}

// Reuses the elements left by the last gathering. DrawZFillElements begins no technique, so the
// caller must have a pass of the effect open.
int CHLSL_Renderer::SubmitElements(CShader* effect) { return effect ? DrawZFillElements(m_zfill_elements, effect) : 0; }
