// The agent's facial controller and the scene animation's facial hooks.
#include "gameobjects/agent/agent_facial.h"

#include "anim/anim_object.h"
#include "anim/manim_world.h"
#include "core/server/engine_core.h"
#include "foundation/math/matrix44.h"
#include "foundation/rtti/link_lists.h"
#include "gameobjects/agent/agent.h"
#include "gameobjects/gameobjects_imports.h"
#include "geometry/model/anim_model.h"

#include <vector>

namespace {

// The meta-animation sequencer of the object's animated model, or null.
CMetaAnimSequencer* MetaSequencerOf(CSceneObject* object)
{
    // A null object passes through as well: dynamic_cast of null gives null, and each later step
    // tests the one before it.
    auto* model = dynamic_cast<CAnimModel*>(object);
    CAnimObject* anim_obj = model ? model->GetAnimObject() : nullptr;
    return anim_obj ? dynamic_cast<CMetaAnimSequencer*>(anim_obj->GetSequencer()) : nullptr;
}

// The hooks are filled when a core starts.
[[maybe_unused]] const int g_facial_hook_link = AddCoreLink([](CEngineCore*) {
    // The current hooks are read first and two of them replaced, so hooks set elsewhere survive.
    t_scene_anim_hooks hooks = GetSceneAnimHooks();
    hooks.find_facial = &FindFacialOf;
    hooks.create_facial = &MakeFacialDriver;
    SetSceneAnimHooks(hooks);
    return 1;
});

}  // namespace

// Construction just stores the object; the controller answers false or 0 until Load succeeds.
CAgentFacialCtrl::CAgentFacialCtrl(CSceneObject* scene_object) : m_scene_obj(scene_object) {}

// The running instance holds this controller as its user data, so it must be stopped before the
// controller goes away.
CAgentFacialCtrl::~CAgentFacialCtrl() { Unload(); }

int CAgentFacialCtrl::Load()
{
    // Loading again starts from nothing; otherwise the earlier instance and graph would be left
    // behind without a handle.
    Unload();
    CMetaAnimSequencer* sequencer = MetaSequencerOf(m_scene_obj);
    if (!sequencer)
        return 0;
    // The static cast holds because MetaSequencerOf gives a sequencer just for an object that
    // passed the dynamic cast to CAnimModel.
    auto* model = static_cast<CAnimModel*>(m_scene_obj);
    m_facial_graph = sequencer->LoadMetaAnimation(kGraph);
    if (!m_facial_graph)
        return 0;
    m_anim_obj = model->GetAnimObject();
    // The sequencer is stored before the steps that can still fail, because Unload needs it to
    // give the graph back.
    m_sequencer = sequencer;
    m_facial_node = dynamic_cast<CMAnimNodeFacial*>(sequencer->FindManimNode(m_facial_graph, "facial"));
    if (m_facial_node) {
        CMetaAnimSequencer::t_play_params params;
        params.priority = kInstanceValue;
        m_facial_inst = sequencer->PlayMetaAnimation(m_facial_graph, m_facial_node, params);
    }
    // One test covers a missing node, a failed start and a missing context, since each leaves ctx
    // null.
    CMAnimFacialCtx* ctx = m_facial_inst ? GetFacialCtx() : nullptr;
    if (!ctx) {
        Unload();
        return 0;
    }
    sequencer->SetInstanceTime(m_facial_inst, 0.0f);
    // FindFacialOf reads this pointer back and casts it to CAgentFacialCtrl, so exactly that type
    // has to be stored.
    sequencer->SetInstanceUserData(m_facial_inst, this);
    for (int i = 0; i < kParams; ++i)
        ctx->SetMuscleValue(i, m_facial_node->GetMuscleDefault(i));
    ctx->SetModelName(model->GetModelName());
    return 1;
}

void CAgentFacialCtrl::Unload()
{
    // The instance is stopped before the graph it plays is unloaded.
    if (m_sequencer) {
        if (m_facial_inst)
            m_sequencer->StopMetaAnimation(m_facial_inst);
        if (m_facial_graph)
            m_sequencer->UnloadMetaAnimation(m_facial_graph);
    }
    m_facial_inst = nullptr;
    m_facial_graph = nullptr;
    m_facial_node = nullptr;
    m_sequencer = nullptr;
    m_anim_obj = nullptr;
    // A later Load may meet another skeleton, so the bones go back to "not looked up". The face's
    // time and the eye target are kept.
    m_eye_l = m_eye_r = m_head = kNotLooked;
}

CMAnimFacialCtx* CAgentFacialCtrl::GetFacialCtx()
{
    if (!m_sequencer || !m_facial_inst || !m_facial_node)
        return nullptr;
    // The context is looked up on each call instead of being stored, so there is no pointer to it
    // that could go stale.
    return dynamic_cast<CMAnimFacialCtx*>(m_sequencer->FindRuntimeContext(m_facial_inst, m_facial_node->m_index));
}

bool CAgentFacialCtrl::StartSentence(const char* name, float weight)
{
    CMAnimFacialCtx* ctx = GetFacialCtx();
    CEngineCore* core = m_anim_obj ? m_anim_obj->GetCore() : nullptr;
    auto* manager = core ? dynamic_cast<CLipSyncMgr*>(core->GetLipSyncMgr()) : nullptr;
    CLipSyncSentence* sentence = manager && name ? manager->FindSentence(name) : nullptr;
    if (!ctx || !sentence)
        return false;
    return ctx->PlaySentence(sentence, m_facial_time, weight) != 0;
}

bool CAgentFacialCtrl::SetExpression(int index, float blend)
{
    CMAnimFacialCtx* ctx = GetFacialCtx();
    // A context implies a facial node, as GetFacialCtx tests both, so the node needs no test of
    // its own.
    const float* targets = ctx ? m_facial_node->GetUserViseme(index) : nullptr;
    if (!targets)
        return false;
    // Before the first update the face's clock starts at 0: a transition from -1e9 would never run.
    ctx->now = m_facial_time == kNoClock ? 0.0f : m_facial_time;
    return ctx->SetExpression(targets, blend) != 0;
}

void CAgentFacialCtrl::SetFacialParam(int32_t index, float value)
{
    if (CMAnimFacialCtx* ctx = GetFacialCtx())
        ctx->SetMuscleValue(index, value);
}

float CAgentFacialCtrl::GetFacialParam(int32_t index)
{
    CMAnimFacialCtx* ctx = GetFacialCtx();
    return ctx && index >= 0 && index < kParams ? ctx->values[index] : 0.0f;
}

void CAgentFacialCtrl::SetEyeTarget(int32_t enable, CSceneObject* object, const Vec3* point)
{
    m_eye_flags = enable ? (m_eye_flags | 1u) : (m_eye_flags & ~1u);
    // A null object drops the earlier one, while a null point keeps the earlier point. The object
    // is held by reference and resolved again at each update.
    m_eye_object = object ? CObjRef(*object->GetSceneObjectRef()) : CObjRef();
    if (point)
        m_eye_point = *point;
}

int CAgentFacialCtrl::ResetFacial()
{
    // Load and Unload set the animated object and the sequencer together, so testing one is
    // enough. The caches are dropped before posing, or the old matrices could be used again.
    if (m_anim_obj) {
        m_sequencer->InvalidateCaches();
        m_anim_obj->MakeBoneMatricesCurrent();
    }
    return 1;
}

int CAgentFacialCtrl::FindBoneByPrefix(const char* text)
{
    const char* name = m_sequencer ? m_sequencer->FindBoneNameByPrefix(text) : nullptr;
    const int index = name ? m_sequencer->FindBoneIndex(name) : -1;
    // A failed search becomes -2, not -1, because -1 means "not looked up yet" and would make
    // UpdateFace search again every frame.
    return index >= 0 ? index : kNoBone;
}

bool CAgentFacialCtrl::UpdateFace(float time)
{
    CMAnimFacialCtx* ctx = GetFacialCtx();
    if (!ctx)
        return false;
    // The time is kept for SetExpression and StartSentence, which take the face's time from here.
    m_facial_time = time;
    ctx->now = time;
    // The left eye stands for all three bones: they are looked up together, and afterwards it is
    // either an index or kNoBone.
    if (m_eye_l == kNotLooked) {
        m_eye_l = FindBoneByPrefix("BoneFace_Eye_L");
        m_eye_r = FindBoneByPrefix("BoneFace_Eye_R");
        m_head = FindBoneByPrefix("Bip01 Head");
    }
    // Null targets clear what an earlier update set, so the eyes do not stay on an old target
    // after looking is switched off. The answer is still true, because the node ran.
    if (!(m_eye_flags & 1u) || !m_scene_obj || m_eye_l < 0 || m_eye_r < 0 || m_head < 0) {
        ctx->SetEyeTargets(nullptr, nullptr);
        return true;
    }
    Vec3 target = m_eye_point;
    // With a live object the point is an offset in that object's frame; without one it is already
    // a world position.
    if (auto* object = dynamic_cast<CSceneObject*>(static_cast<CBaseObject*>(m_eye_object.Get())))
        target = object->GetWorldTM().TransformPoint(m_eye_point);
    // The bone matrices are in the model's frame, so the target is brought there before an eye's
    // position is subtracted.
    target = m_scene_obj->GetInvWorldTM().TransformPoint(target);
    m_anim_obj->MakeBoneMatricesCurrent();
    const t_anim_bone* bones_of = m_sequencer->GetBones();
    const t_anim_bone* head = &bones_of[m_head];
    Vec3 eyes[2];
    const int bones[2] = {m_eye_l, m_eye_r};
    for (int e = 0; e < 2; ++e) {
        const t_anim_bone* eye = &bones_of[bones[e]];
        // The difference is a direction, so the head's inverse matrix rotates it without
        // translating. With an unrotated head, an eye at (0, 1, 0) and a target at (0, 1, 5) give
        // (0, 0, 5).
        eyes[e] = Mat34RotateVector(head->inv_tm, Vec3Sub(target, eye->tm.GetTranslation()));
    }
    ctx->SetEyeTargets(&eyes[0], &eyes[1]);
    return true;
}

IFacialDriver* FindFacialOf(CSceneObject* object)
{
    if (!object)
        return nullptr;
    // An agent's own controller wins, even if it has not loaded. The search through running
    // instances serves other objects and agents without a controller.
    if (auto* agent = dynamic_cast<CAgent*>(object->GetGameObject()))
        if (CAgentFacialCtrl* facial = agent->GetFacial())
            return facial;
    CMetaAnimSequencer* sequencer = MetaSequencerOf(object);
    if (!sequencer)
        return nullptr;
    std::vector<CMetaAnimSequencer::t_instance_handle> instances;
    sequencer->GetInstanceList(instances);
    for (CMetaAnimSequencer::t_instance_handle instance : instances) {
        CMAnimNode* root = sequencer->GetInstanceRoot(instance);
        // The first facial root ends the search, even when its user data is null.
        if (root && root->GetType() == MANIM_NODE_FACIAL)
            return static_cast<CAgentFacialCtrl*>(sequencer->GetInstanceUserData(instance));
    }
    return nullptr;
}

// The new controller is not kept here, and the caller still has to call Load on it.
IFacialDriver* MakeFacialDriver(CSceneObject* object) { return object ? new CAgentFacialCtrl(object) : nullptr; }
