/*
 * Plays the animation graph of a cinematics actor on the target model. BindActor finds the actor
 * named by cinematics_id, LoadGraph loads its graph into the model's sequencer, and StartInstance
 * plays the graph's cinematics node under a root matrix that cancels the model's own placement.
 * UpdateAtTime then feeds the graph a progress value worked out from the sequence time. Teardown
 * runs the other way, Deactivate before UnloadGraph, and both need the old target still in place.
 * The controller observes the actor and the model, so it can let go when either is destroyed.
 */
#include "cinematics/controllers/ctrl_cine_actor.h"

#include "anim/anim_object.h"
#include "cinematics/cine/cine_actor.h"
#include "cinematics/controllers/controller_kinds.h"
#include "cinematics/params/anim_param.h"
#include "core/events/core_event.h"
#include "foundation/object/observer_mgr.h"
#include "foundation/rtti/link_lists.h"
#include "foundation/strings/crc32.h"
#include "geometry/model/anim_model.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"

#include <algorithm>
#include <cstring>
#include <string>

CRTTI CAnimatableCineActor::ms_rtti("CAnimatableCineActor", sizeof(CAnimatableCineActor), &CAnimatableBase::ms_rtti);

namespace {

[[maybe_unused]] const int g_cine_actor_kind = AddControllerKind(CAnimatableCineActor::kFactoryName);
[[maybe_unused]] const int g_cine_actor_registered = AddSceneLink(RegisterSceneClassFactory<CAnimatableCineActor>);

// The animated object's pose made anew for the changed sequencer.
void RefreshCineActorPose(CAnimModel* model)
{
    if (CAnimObject* object = model->GetAnimObject()) {
        // The cache goes first, so that the deformation works from a new pose and not from the
        // kept one.
        object->InvalidatePoseCache();
        object->DeformSkinnedParts();
    }
}

}  // namespace

CAnimatableCineActor::CAnimatableCineActor(CScene* scene) : CAnimatableTargeted(scene)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"cinematics_id", 0, CV_MEMBER_OFFSET(cinematics_id), int32_t(sizeof(CSharedStr)), MT_SS,
         MF_READ | MF_WRITE, nullptr},
        {"time_offset", 0, CV_MEMBER_OFFSET(time_offset), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"pos_offsx", 0, CV_MEMBER_OFFSET(pos_offsx), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"pos_offsy", 0, CV_MEMBER_OFFSET(pos_offsy), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"pos_offsz", 0, CV_MEMBER_OFFSET(pos_offsz), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"body_scale", 0, CV_MEMBER_OFFSET(body_scale), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"rot_offsx", 0, CV_MEMBER_OFFSET(rot_offsx), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"rot_offsy", 0, CV_MEMBER_OFFSET(rot_offsy), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"rot_offsz", 0, CV_MEMBER_OFFSET(rot_offsz), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, 9, "kernel/scene/animation/controllers/cine_actor");
    m_root.SetIdentity();
    SetEntity(kEntityClass);
    InitParams();
    // The index is looked up once the tracks exist. When it is negative, UpdateAtTime takes 0 as
    // the start time.
    m_start_track = FindParam(kStartTrack);
}

CAnimatableCineActor::~CAnimatableCineActor()
{
    // No remapping into the subdivision while the controller is being destroyed. The instance
    // stops before its graph is unloaded, and the observers are removed last.
    Deactivate(false);
    UnloadGraph();
    Listen(GetActor(), false);
    Listen(GetTarget(), false);
}

int CAnimatableCineActor::CopyFrom(CSceneObject* other)
{
    auto* source = dynamic_cast<CAnimatableCineActor*>(other);
    // Goes past CAnimatableTargeted::CopyFrom, which would set the target handle without the
    // observer that SetTarget adds.
    return source && source->GetRTTI() == GetRTTI() ? CAnimatableBase::CopyFrom(other) : 0;
}

int CAnimatableCineActor::IsTargetCompatible(CSceneObject* object)
{
    return dynamic_cast<CAnimModel*>(object) != nullptr ? 1 : 0;
}

int CAnimatableCineActor::SetTarget(CSceneObject* object)
{
    CSceneObject* old = GetTarget();
    const bool changed = object != old;
    // This must come before the handle changes, because Model and Sequencer reach the old model
    // through GetTarget.
    if (changed) {
        // The old model lets the cinematics go: its instance stops, its sequencer drops the root
        // matrix and the graph.
        Deactivate(true);
        UnloadGraph();
    }
    // Removed even when the target stays the same, so that the line after SetTarget does not add a
    // second observer.
    Listen(old, false);
    CAnimatableTargeted::SetTarget(object);
    Listen(GetTarget(), true);
    // With an actor already bound the graph goes to the new model at once; otherwise BindActor
    // loads it at a later update.
    if (changed && GetActor()) {
        m_last_time = -1.0f;
        LoadGraph();
    }
    return 1;
}

void CAnimatableCineActor::PostSceneLoad()
{
    // The observer follows the handle: it leaves the old target before the lookup and joins
    // whatever the name resolves to.
    Listen(GetTarget(), false);
    CAnimatableTargeted::PostSceneLoad();
    Listen(GetTarget(), true);
}

CCinematicsActor* CAnimatableCineActor::GetActor() const
{
    return dynamic_cast<CCinematicsActor*>(static_cast<CBaseObject*>(m_actor.Get()));
}

CAnimModel* CAnimatableCineActor::Model() { return dynamic_cast<CAnimModel*>(GetTarget()); }

CMetaAnimSequencer* CAnimatableCineActor::Sequencer()
{
    CAnimModel* model = Model();
    return model ? dynamic_cast<CMetaAnimSequencer*>(model->GetSequencer()) : nullptr;
}

void CAnimatableCineActor::Listen(CSceneObject* subject, bool on)
{
    CScene* scene = GetScene();
    if (!subject || !scene)
        return;
    if (on)
        scene->GetObserverMgr().AddObserver(subject, this);
    else
        scene->GetObserverMgr().RemoveObserver(subject, this);
}

void CAnimatableCineActor::MarkModel(CAnimModel* model, bool playing)
{
    // Both directions clear SO_SUN_VIS_MARK and the light cache id. UpdateAtTime does the same
    // after each step, so the two places should stay in line.
    uint32_t flags = model->GetRtFlags() & ~uint32_t(SO_SUN_VIS_MARK);
    flags = playing ? (flags | SO_CINEMATICS_PLAYING) : (flags & ~uint32_t(SO_CINEMATICS_PLAYING));
    model->SetRtFlags(flags);
    model->m_light_cache_id = 0;
}

void CAnimatableCineActor::BindActor()
{
    const char* wanted = cinematics_id.GetTextOrEmpty();
    if (CCinematicsActor* bound = GetActor()) {
        // UpdateAtTime comes here at each update, so an unchanged name has to end early; otherwise
        // the graph would be reloaded every time.
        if (std::strcmp(bound->GetName() ? bound->GetName() : "", wanted) == 0)
            return;
        Deactivate(true);
        UnloadGraph();
        Listen(bound, false);
    }
    // When the name finds no actor the handle stays empty, and the next update looks again.
    m_actor = CObjRef();
    CScene* scene = GetScene();
    auto* actor = dynamic_cast<CCinematicsActor*>(scene ? scene->FindObject(wanted) : nullptr);
    if (!actor)
        return;
    m_actor = CObjRef(*actor->GetSceneObjectRef());
    LoadGraph();
    Listen(actor, true);
}

void CAnimatableCineActor::LoadGraph()
{
    CCinematicsActor* actor = GetActor();
    CMetaAnimSequencer* sequencer = Sequencer();
    if (!actor || !sequencer)
        return;
    const std::string path = actor->GetPath();
    if (path.empty())
        return;
    m_graph = sequencer->LoadMetaAnimation(path.c_str());
    // The path is kept only for a graph that loaded. DropGraphOfOldSequencer uses it to ask the
    // current sequencer for the same graph.
    m_graph_path = m_graph ? path : std::string();
    StartInstance();
}

bool CAnimatableCineActor::DropGraphOfOldSequencer()
{
    // False when nothing is held, so a graph that failed to load is not tried again at each
    // update.
    if (!m_graph && !m_instance)
        return false;
    CMetaAnimSequencer* sequencer = Sequencer();
    // The sequencer counts as the same one only if it returns this very graph for the path.
    // Otherwise the pointers below are just cleared, without stop or unload calls, as their owner
    // is gone.
    if (sequencer && m_graph && sequencer->FindMetaAnimation(m_graph_path.c_str()) == m_graph)
        return false;
    // The model's animated object was replaced: the graph and the instance went with the old
    // sequencer, and the new one never held the root matrix.
    m_graph = nullptr;
    m_instance = nullptr;
    m_graph_path.clear();
    m_root.SetIdentity();
    m_last_time = -1.0f;
    return true;
}

void CAnimatableCineActor::StartInstance()
{
    m_placement = Vec3();
    CAnimModel* model = Model();
    if (m_instance || !model)
        return;
    CMetaAnimSequencer* sequencer = Sequencer();
    if (m_graph && sequencer) {
        if (CMAnimNode* node = sequencer->FindManimNode(m_graph, kCinematicsNode)) {
            m_duration = node->GetDuration();
            m_instance = sequencer->PlayMetaAnimation(m_graph, node, CMetaAnimSequencer::t_play_params{});
            if (m_instance) {
                Matrix44 local = model->GetLocalTM();
                // The inverse of the local matrix cancels the model's placement, so the graph's
                // motion is not added to it. For an unrotated, unscaled model at (10, 0, 5) the
                // translation kept in m_placement is (-10, 0, -5).
                Mat44InverseAffine(local, m_root);
                sequencer->SetRootMatrix(&m_root);
                m_placement = m_root.GetTranslation();
            }
        }
    }
    RefreshCineActorPose(model);
    MarkModel(model, true);
}

void CAnimatableCineActor::Deactivate(bool remap)
{
    // Clears an instance of a replaced sequencer first, so that the current one is never asked to
    // stop an instance it does not know.
    DropGraphOfOldSequencer();
    CAnimModel* model = Model();
    // Also the way out of a second call: OnStop after OnDeactivate finds no instance and changes
    // nothing on the model.
    if (!m_instance || !model) {
        m_instance = nullptr;
        return;
    }
    // The model leaves the subdivision before its pose changes and is linked again once the new
    // pose is made.
    if (remap)
        model->UnmapFromSubdivision(model);
    if (CMetaAnimSequencer* sequencer = Sequencer()) {
        sequencer->StopMetaAnimation(m_instance);
        // The sequencer was given the address of m_root, so it is taken back while this controller
        // still exists.
        sequencer->SetRootMatrix(nullptr);
        sequencer->InvalidateCaches();
    }
    m_root.SetIdentity();
    MarkModel(model, false);
    RefreshCineActorPose(model);
    if (remap)
        model->EstablishSceneLinks();
    m_instance = nullptr;
}

void CAnimatableCineActor::UnloadGraph()
{
    DropGraphOfOldSequencer();
    CMetaAnimSequencer* sequencer = Sequencer();
    // After the call above, a graph that is still set belongs to the current sequencer and may be
    // unloaded there.
    if (m_graph && sequencer)
        sequencer->UnloadMetaAnimation(m_graph);
    m_graph = nullptr;
    m_graph_path.clear();
}

int CAnimatableCineActor::UpdateAtTime(float time)
{
    // Runs first, so that values the base evaluation writes into the reflected members are the
    // ones used below.
    CAnimatableBase::UpdateAtTime(time);
    if (*cinematics_id.GetTextOrEmpty())
        BindActor();
    if (DropGraphOfOldSequencer())
        LoadGraph();  // into the sequencer of the model's new animated object
    CAnimModel* model = Model();
    CMetaAnimSequencer* sequencer = Sequencer();
    if (!m_graph || !m_instance || !model || !sequencer)
        return 1;
    float start = 0.0f;
    CAnimatableParam* track = m_start_track >= 0 ? GetParam(m_start_track) : nullptr;
    if (track && track->GetNumKeys() > 0)
        start = track->GetKeyTime(0);
    // Progress through the node, counted from the first key of the start track. Time 12, offset
    // 0.5, first key 10 and duration 5 give 2.5 / 5.00001, about 0.5. The small addend prevents a
    // division by zero, times before the start give 0, and times past the end give more than 1.
    const float c = std::max((time + time_offset - start) / (m_duration + 0.00001f), 0.0f);
    // Unchanged progress skips the costly update. Progress is never negative, so a stored -1
    // forces the next update through.
    if (c == m_last_time)
        return 1;
    model->UnmapFromSubdivision(model);
    sequencer->SetNamedValue(Crc32(kTimeValue), c);
    sequencer->InvalidateCaches();
    // The offsets are added to the kept placement and not to the current translation, so they do
    // not pile up: from x = -10 a pos_offsx of 2 gives -8 at every update.
    m_root.SetTranslation(Vec3(m_placement.x + pos_offsx, m_placement.y + pos_offsy, m_placement.z + pos_offsz));
    sequencer->SetRootMatrix(&m_root);
    if (CAnimObject* object = model->GetAnimObject())
        object->InvalidatePoseCache();
    model->SetRtFlags(model->GetRtFlags() & ~uint32_t(SO_SUN_VIS_MARK));
    model->m_light_cache_id = 0;
    // Linked again only now, after the new pose settings are in place.
    model->LinkToSubdivisionRoot();
    m_last_time = c;
    return 1;
}

int CAnimatableCineActor::OnActivate()
{
    CAnimatableBase::OnActivate();
    m_last_time = -1.0f;
    if (Model())
        StartInstance();
    return 1;
}

int CAnimatableCineActor::OnPlay()
{
    CAnimatableBase::OnPlay();
    m_last_time = -1.0f;
    // OnActivate may have started the instance already; StartInstance does not start a second one.
    if (Model())
        StartInstance();
    return 1;
}

int CAnimatableCineActor::OnDeactivate()
{
    CAnimatableBase::OnDeactivate();
    Deactivate(true);
    return 1;
}

int CAnimatableCineActor::OnStop()
{
    Deactivate(true);
    return 1;
}

int CAnimatableCineActor::OnNotify(CCoreEvent* event)
{
    if (!event || !event->Is(CE_OBJECT_DESTROYED))
        return CAnimatableTargeted::OnNotify(event);
    void* subject = event->GetObjectPointer();
    CCinematicsActor* actor = GetActor();
    CSceneObject* model = GetTarget();
    // The event carries an untyped pointer, so the actor is converted to CSceneObject to compare
    // the same base address.
    if (subject && subject == static_cast<CSceneObject*>(actor)) {
        // Only the actor goes away here. The model lives on, so it is remapped with its ordinary
        // pose.
        Deactivate(true);
        UnloadGraph();
        m_actor = CObjRef();
        return 1;
    }
    if (subject && subject == model) {
        // The model itself is being destroyed, so it is not linked into the subdivision again.
        Deactivate(false);
        UnloadGraph();
        return 1;
    }
    return CAnimatableTargeted::OnNotify(event);
}
