// The model node's render atoms: the sub-material table installed for the
// animated object, the debug shader that overrides the model's, the wind
// sway of vegetation, the batch colours, and the atoms kept for later passes
// of the same frame.
#include "anim/anim_object.h"
#include "core/attribute/attr_set.h"
#include "foundation/math/matrix_utils.h"
#include "foundation/util/noise.h"
#include "geometry/lightmap/mesh_lmap.h"
#include "geometry/model/anim_model.h"
#include "mesh/render_atom.h"
#include "render/rend_device.h"
#include "scene/graph/scene.h"

namespace {

// The state word that game objects switch between 1 and 0 for the AI colouring; no game object
// switches it here, so it keeps the value it has from the core's start.
constexpr int kAIColouringState = 1;
// Turns position into a time offset: nodes 40 units apart sway as if one time unit apart, so
// neighbours do not move in step.
constexpr float kSwayPositionScale = 0.025f;
// The colour of the plain debug drawing.
constexpr uint32_t kDebugWhite = 0xFFFFFFFF;

// The scene setting, or its default without settings.
float SceneFloat(CScene* scene, const char* path, float fallback)
{
    CAttributeSet* settings = scene ? scene->GetSettings() : nullptr;
    return settings ? settings->GetFloat(path) : fallback;
}

} // namespace

// Later tests override earlier ones, so a node that is both highlighted and in wireframe gets the
// wireframe shader. The physics view replaces the red choice even when its own answer is -1, and
// the AI colouring has the last word.
int CAnimModel::ChooseDebugShader(const CRenderAtomRequest* request)
{
    const uint32_t rt = GetRtFlags();
    int chosen = -1;
    if (((request->flags & RATOM_SHOW_REJECTED_SUN_CASTERS) && (rt & SO_SUN_VIS_MARK)) ||
        (m_lmap_node && m_lmap_node->GetEntries().empty()) || (rt & RT_HIGHLIGHT_RED))
        chosen = DEBUG_SHADER_RED;
    if (request->physics_view)
        chosen = PhysDebugShaderIndex();
    else if (GetSysFlags() & request->highlight_mask)
        chosen = DEBUG_SHADER_LOD0;
    else if (rt & RT_WIREFRAME)
        chosen = DEBUG_SHADER_WIREFRAME;
    if ((request->flags & RATOM_COLORIZE_AI_OBJS) && GetGameObject()) {
        if (kAIColouringState == 1 && (rt & RT_AI_MARKED))
            chosen = DEBUG_SHADER_BLUE;
        else if (!(rt & SO_PREFAB_INSTANCE) && (request->flags & RATOM_ANIMATIONS_ADVANCE))
            chosen = DEBUG_SHADER_GREEN;
    }
    return chosen;
}

// Samples noise at two places, from world x and world z, for the first and third angle; the middle
// one stays 0. With x = 40, time 2 and frequency 0.3, u is (1 + 2) * 0.3 = 0.9. The sway stands to
// the right of the world matrix, so the model turns about its own origin and its position is kept.
Matrix44 ApplyWindSway(const Matrix44& world, float time, float amplitude, float frequency)
{
    const float u = (world.m[3] * kSwayPositionScale + time) * frequency;
    const float v = (world.m[11] * kSwayPositionScale + time) * frequency;
    Matrix44 sway;
    MatrixFromEuler(sway, Noise1D(u) * amplitude, 0.0f, Noise1D(v) * amplitude);
    return world.Multiply(sway);
}

int CAnimModel::GetRenderAtoms(CRenderAtomRequest* request)
{
    // The request is shared with the caller, so its table has to be put back on every way out,
    // including the early return.
    CSubMatTable* const saved_table = request->sub_mat_table;
    request->sub_mat_table = m_sub_mat_table.get();
    request->lod_used = 0;
    if (!m_anim_obj) {
        request->count = 0;
        request->sub_mat_table = saved_table;
        return 1;
    }
    GetDebugShader(ChooseDebugShader(request), &request->override_shader, &request->override_shader_ref);
    Matrix44 world = GetWorldTM();
    // The pre matrix acts in model space, before the world matrix; the post matrix acts on the
    // result in world space.
    if (request->pre_tm || request->post_tm) {
        if (request->pre_tm)
            world = world.Multiply(*request->pre_tm);
        if (request->post_tm)
            world = request->post_tm->Multiply(world);
    }
    if (GetSysFlags() & SYS_WIND_SWAY) {
        CScene* scene = GetScene();
        world = ApplyWindSway(world, request->time, SceneFloat(scene, "Vegetation\\amplitude", 0.025f),
                              SceneFloat(scene, "Vegetation\\spatial freq", 0.3f));
    }
    // Taken before the call, so the loop and the cache below start at this model's first atom even
    // if the call moves request->out.
    CRenderAtom* const first = request->out;
    const int result = m_anim_obj->GetRenderAtoms(request, world);
    // The counter runs on across models and frames, so consecutive batches get different colours
    // until kBatchColours of them have been used.
    static uint32_t batch_colour = 0;
    for (int32_t n = 0; n < request->count; ++n) {
        CRenderAtom& atom = first[n];
        atom.node = this;
        if (request->flags & RATOM_SHOW_BATCHES)
            GetDebugShader(DEBUG_SHADER_RED + int(batch_colour++ % kBatchColours), &atom.shader, &atom.shader_ref);
    }
    // Only the pointer into the request's buffer is kept, not a copy of the atoms.
    // GetCachedRenderAtoms therefore hands it out only for the same frame number.
    m_cached_frame = request->frame;
    m_cached_atoms = first;
    m_cached_count = request->count;
    request->sub_mat_table = saved_table;
    return result;
}

// Returns null for another frame or when nothing was kept; *count is then left untouched.
CRenderAtom* CAnimModel::GetCachedRenderAtoms(int32_t frame, int32_t* count)
{
    if (!m_cached_atoms || frame != m_cached_frame)
        return nullptr;
    *count = m_cached_count;
    return m_cached_atoms;
}

// Clearing the pointer is what ends the reuse, since GetCachedRenderAtoms tests it before it
// compares frames.
void CAnimModel::ResetCachedState()
{
    m_cached_frame = 0;
    m_cached_atoms = nullptr;
    m_cached_count = 0;
}

// Returns 0 before touching the device when there are no collision shapes.
int CAnimModel::DrawDebugShapes(CRendDevice* device, uint32_t colour)
{
    if (!m_anim_obj || m_anim_obj->GetCDShapes().empty())
        return 0;
    return DrawUnderWorld(device, [&] { m_anim_obj->DrawCollisionShapes(device, colour); });
}

int CAnimModel::DrawDebug(CRendDevice* device)
{
    return DrawUnderWorld(device, [&] { m_anim_obj->DrawNodeBoxes(device, kDebugWhite); });
}

int CAnimModel::DrawDebugEx(CRendDevice* device, uint32_t colour)
{
    return DrawUnderWorld(device, [&] {
        m_anim_obj->DrawNodeBoxes(device, colour);
        if (CAnimSequencer* sequencer = m_anim_obj->GetSequencer())
            sequencer->DebugDraw(device, colour);
    });
}

int CAnimModel::DrawDebugAttachments(CRendDevice* device, uint32_t colour)
{
    return DrawUnderWorld(device, [&] {
        for (const auto& attachment : m_anim_obj->GetBoneAttachments()) {
            if (!attachment->object || !attachment->bone)
                continue;
            // The offset is relative to the bone, and the bone's matrix is relative to the model,
            // so the attachment follows the current pose.
            const Matrix44 placed = attachment->bone->tm.Multiply(attachment->offset);
            // A failed push skips the drawing and also the pop, which keeps pushes and pops
            // paired.
            if (!device->PushWorldMatrix(placed, 1))
                continue;
            attachment->object->DrawNodeBoxes(device, colour);
            device->PopWorldMatrix();
        }
    });
}

// Tests the device and the animated object, so the draw callbacks can use m_anim_obj unchecked. It
// brings the pose up to date before drawing and pops the matrix it pushed; the result 0 means that
// nothing was drawn.
template <typename TDraw>
int CAnimModel::DrawUnderWorld(CRendDevice* device, TDraw draw)
{
    if (!device || !m_anim_obj || !device->PushWorldMatrix(GetWorldTM(), 0))
        return 0;
    if (CAnimSequencer* sequencer = m_anim_obj->GetSequencer())
        sequencer->AccessMatrixCache(1);
    draw();
    device->PopWorldMatrix();
    return 1;
}
