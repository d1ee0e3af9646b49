/*
 * Plays a list of owned controllers against a position that moves on with each playing frame.
 * Update applies the position through SetTime, adds the step and then checks for the end, with an
 * optional pre-end phase before it that Skip can also begin. m_state decides whether frames count,
 * m_tcurr is the next position to apply and m_applied_time the last one applied. Init and
 * WriteRecord must handle the same parts in the same order. The manager drives the updates, so a
 * sequence registers in its constructor and unregisters in its destructor.
 */
#include "cinematics/sequence/anim_sequence.h"

#include "cinematics/camera/camera_info.h"
#include "cinematics/controllers/animatable_base.h"
#include "cinematics/controllers/controller_kinds.h"
#include "cinematics/controllers/ctrl_camera_selector.h"
#include "cinematics/params/track_record.h"
#include "cinematics/sequence/anim_seq_mgr.h"
#include "core/entity/entity.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"
#include "script/object/script_value.h"

#include <algorithm>
#include <cstring>

CRTTI CAnimationSequence::ms_rtti("CAnimationSequence", sizeof(CAnimationSequence), &CHelperObject::ms_rtti);

namespace {

[[maybe_unused]] const int g_anim_sequence_registered = AddSceneLink(RegisterSceneClassFactory<CAnimationSequence>);

constexpr float kMinFadeout = 0.00001f;

// The next token when it is of the kind.
bool NextSequenceToken(CIStream* stream, ETokenKind kind)
{
    CToken token = stream->NextToken();
    const bool ok = token.kind == kind;
    token.Clear();
    return ok;
}

}  // namespace

CAnimationSequence::CAnimationSequence(CScene* scene) : CHelperObject(scene), CAnimSeqEditView(this)
{
    // The table is static because the class description is shared by the instances, and the flag
    // lets it be attached once. The position and the state carry MF_SERIALISE in place of
    // MF_WRITE, unlike the other members.
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"m_duration", 0, CV_MEMBER_OFFSET(m_duration), 4, MT_T4, MF_READ | MF_WRITE, nullptr},
        {"m_fadeout_time", 0, CV_MEMBER_OFFSET(m_fadeout_time), 4, MT_T4, MF_READ | MF_WRITE, nullptr},
        {"m_prevent_skip", 0, CV_MEMBER_OFFSET(m_prevent_skip), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
        {"m_tmin", 0, CV_MEMBER_OFFSET(m_tmin), 4, MT_T4, MF_READ | MF_WRITE, nullptr},
        {"m_tmax", 0, CV_MEMBER_OFFSET(m_tmax), 4, MT_T4, MF_READ | MF_WRITE, nullptr},
        {"m_tcurr", 0, CV_MEMBER_OFFSET(m_tcurr), 4, MT_T4, MF_READ | MF_SERIALISE, nullptr},
        {"m_loop_mode", 0, CV_MEMBER_OFFSET(m_loop_mode), 4, MT_I, MF_READ | MF_WRITE, nullptr},
        {"m_state", 0, CV_MEMBER_OFFSET(m_state), 4, MT_I, MF_READ | MF_SERIALISE, nullptr},
        {"m_enable_cine_cam", 0, CV_MEMBER_OFFSET(m_enable_cine_cam), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])),
                          "kernel/scene/animation/anim_sequence");
    SetEntity(kEntityClass);
    CScene* owner = GetScene();
    if (auto* mgr = owner ? dynamic_cast<CAnimationSeqMgr*>(owner->GetAnimSeqMgr()) : nullptr) {
        mgr->AddSequence(this);
        m_mgr = CObjRef(*mgr->GetSceneObjectRef());
    }
}

CAnimationSequence::~CAnimationSequence()
{
    DeleteControllers();
    // Goes through the stored handle, and must happen before this object is gone because the
    // manager keeps a plain pointer to it.
    if (auto* mgr = dynamic_cast<CAnimationSeqMgr*>(static_cast<CBaseObject*>(m_mgr.Get())))
        mgr->RemoveSequence(this);
}

void CAnimationSequence::DeleteControllers()
{
    std::vector<CAnimatableBase*> controllers;
    // The member list is emptied before the callbacks run, so an OnDetach that asks this sequence
    // for its controllers cannot reach a neighbour that was already deleted.
    controllers.swap(m_controllers);
    for (CAnimatableBase* controller : controllers) {
        controller->OnDetach();
        controller->SetSequence(nullptr);
        delete controller;
    }
}

int CAnimationSequence::AddController(CAnimatableBase* controller)
{
    if (!controller)
        return 0;
    m_controllers.push_back(controller);
    controller->SetSequence(this);
    controller->OnAttach();
    return 1;
}

int CAnimationSequence::RemoveController(CAnimatableBase* controller)
{
    auto it = std::find(m_controllers.begin(), m_controllers.end(), controller);
    if (it == m_controllers.end())
        return 0;
    // The back pointer is cleared last, so OnDetach can still reach the sequence, which no longer
    // lists the controller.
    m_controllers.erase(it);
    controller->OnDetach();
    controller->SetSequence(nullptr);
    return 1;
}

int CAnimationSequence::GetControllerCount() { return int(m_controllers.size()); }

CAnimatableBase* CAnimationSequence::GetController(int index)
{
    return index >= 0 && index < GetControllerCount() ? m_controllers[size_t(index)] : nullptr;
}

int CAnimationSequence::CountControllersOfClass(CBaseObject* object)
{
    if (!object)
        return 0;
    const char* name = object->GetRTTI()->GetName();
    int count = 0;
    for (CAnimatableBase* controller : m_controllers)
        count += std::strcmp(controller->GetRTTI()->GetName(), name) == 0 ? 1 : 0;
    return count;
}

int CAnimationSequence::SetDuration(float duration)
{
    m_duration = duration;
    return 1;
}

int CAnimationSequence::SetTime(float time)
{
    // Three full passes, not three calls per controller: every PreUpdate is done before the first
    // UpdateAtTime, and every UpdateAtTime before the first PostUpdate, so a controller can rely
    // on the others having finished the earlier step.
    for (CAnimatableBase* controller : m_controllers)
        controller->PreUpdate(time);
    for (CAnimatableBase* controller : m_controllers)
        controller->UpdateAtTime(time);
    for (CAnimatableBase* controller : m_controllers)
        controller->PostUpdate(time);
    m_applied_time = time;
    return 1;
}

int CAnimationSequence::Update(float, float dt)
{
    if (m_state != STATE_PLAYING)
        return 1;
    // The position is applied before it advances, so the first frame after a rewind shows 0. With
    // duration 10 and dt 0.5, the frame that applies 9.5 moves to 10, which is not past the end;
    // the next one applies 10, moves to 10.5 and ends the sequence.
    SetTime(m_tcurr);
    m_tcurr += dt;
    if (m_tcurr > m_duration) {
        RaiseEvent("OnEndReached");
        Stop();
    } else if (!m_pre_end_raised) {
        // With duration 10, fade-out 2 and dt 0.5, the frame that applies 8 moves to 8.5 and
        // begins the phase with 8 as the pre-end time. A fade-out below kMinFadeout does not begin
        // it here, but Skip still can.
        if (m_fadeout_time >= kMinFadeout && m_tcurr > m_duration - m_fadeout_time)
            BeginPreEnd();
    } else if (m_tcurr > m_pre_end_time + m_fadeout_time) {
        // The end is counted from where the phase began: if Skip began it at the applied time 3
        // with a fade-out of 2, it comes once the position is past 5.
        RaiseEvent("OnEndReached");
        Stop();
    }
    return 1;
}

void CAnimationSequence::BeginPreEnd()
{
    // Set before the event is raised, so a Skip made from its handler does not begin the phase
    // again.
    m_pre_end_raised = 1;
    m_pre_end_time = GetTime();
    RaiseEvent("OnPreEnd");
}

void CAnimationSequence::DeselectAllKeys()
{
    for (CAnimatableBase* controller : m_controllers)
        controller->DeselectAllKeys();
}

void CAnimationSequence::DeleteSelectedKeys()
{
    for (CAnimatableBase* controller : m_controllers)
        controller->DeleteSelectedKeys();
}

void CAnimationSequence::UpdateSelectedKeys()
{
    for (CAnimatableBase* controller : m_controllers)
        controller->UpdateSelectedKeys();
}

int CAnimationSequence::GetNumSelectedKeys()
{
    int count = 0;
    for (CAnimatableBase* controller : m_controllers)
        count += controller->GetNumSelectedKeys();
    return count;
}

ICameraDesc* CAnimationSequence::GetCineCamera()
{
    if (!m_enable_cine_cam)
        return nullptr;
    for (CAnimatableBase* controller : m_controllers) {
        auto* selector = dynamic_cast<CAnimatableCameraSelector*>(controller);
        if (CCameraInfo* camera = selector ? selector->GetCamera() : nullptr)
            return camera;
    }
    return nullptr;
}

int CAnimationSequence::Activate()
{
    Log("Anim sequence \"%s\" activated", GetName() ? GetName() : "");
    for (CAnimatableBase* controller : m_controllers)
        controller->OnActivate();
    return 1;
}

int CAnimationSequence::Deactivate()
{
    Log("Anim sequence \"%s\" deactivated", GetName() ? GetName() : "");
    for (CAnimatableBase* controller : m_controllers)
        controller->OnDeactivate();
    return 1;
}

int CAnimationSequence::Play()
{
    if (m_state == STATE_PLAYING)
        return 0;
    // Only a stopped sequence starts over; a paused one resumes at its position.
    if (m_state == STATE_STOPPED)
        Rewind();
    m_state = STATE_PLAYING;
    m_pre_end_raised = 0;
    for (CAnimatableBase* controller : m_controllers)
        controller->OnPlay();
    RaiseEvent("OnBeginPlay");
    return 1;
}

int CAnimationSequence::Pause()
{
    if (m_state == STATE_PAUSED)
        return 0;
    m_state = STATE_PAUSED;
    return 1;
}

int CAnimationSequence::Stop()
{
    if (m_state == STATE_STOPPED)
        return 0;
    // The state changes before the callbacks, so a Stop made from an OnStop returns 0 instead of
    // running the callbacks again.
    m_state = STATE_STOPPED;
    for (CAnimatableBase* controller : m_controllers)
        controller->OnStop();
    return 1;
}

int CAnimationSequence::Rewind()
{
    m_tcurr = 0.0f;
    return 1;
}

int CAnimationSequence::Skip()
{
    // Nothing jumps or stops here: Update ends the sequence once the position is more than
    // m_fadeout_time past the applied time. With a fade-out of 0 and a position already past the
    // applied time, that is the next playing frame.
    if (!m_prevent_skip && !m_pre_end_raised)
        BeginPreEnd();
    return 1;
}

void CAnimationSequence::RaiseEvent(const char* event)
{
    CEntity* entity = GetEntity();
    if (!entity)
        return;
    CScriptValue result;
    entity->InvokeEvent(event, nullptr, 0, &result, 0);
}

bool CAnimationSequence::CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result)
{
    static const struct {
        const char* name;
        int (CAnimationSequence::*run)();
    } kCommands[] = {{"Play", &CAnimationSequence::Play},
                     {"Stop", &CAnimationSequence::Stop},
                     {"Pause", &CAnimationSequence::Pause},
                     {"Rewind", &CAnimationSequence::Rewind}};
    const char* command = nullptr;
    if (args.GetSize() > 0 && args.GetString(0, &command) && command) {
        for (const auto& entry : kCommands) {
            if (std::strcmp(command, entry.name) == 0) {
                (this->*entry.run)();
                // True means that the command was recognised. The operation's own result is
                // dropped, so Play on a playing sequence answers true as well.
                result.SetBool(0, 1);
                return true;
            }
        }
    }
    return CHelperObject::CVarCall(path, args, result);
}

int CAnimationSequence::Init(CIStream* stream)
{
    // A second read replaces the controllers instead of adding to them. After a failed read the
    // sequence keeps, and still owns, those read before the failure.
    DeleteControllers();
    CLexerGuard lexer(stream);
    int32_t version = 0;
    int32_t count = 0;
    if (!NextSequenceToken(stream, TK_LBRACE) || !ReadTrackInt(stream, &version) || !CHelperObject::Init(stream) ||
        !ReadTrackInt(stream, &count) || count < 0)
        return 0;
    m_controllers.reserve(size_t(std::min(count, kTrackReserveBound)));
    CScene* owner = GetScene();
    for (int32_t i = 0; i < count; ++i) {
        CSharedStr factory;
        if (!ReadTrackText(stream, &factory) || !owner)
            return 0;
        const char* name = factory.GetTextOrEmpty();
        if (!IsControllerKind(name)) {
            // Never constructed: a record names no other kind of object.
            if (owner->HasSceneFactory(name))
                Error("Invalid factory \"%s\"", name);
            else
                Error("Cannot create factory object \"%s\"", name);
            return 0;
        }
        CBaseObject* made = owner->CreateByFactory(name);
        auto* controller = dynamic_cast<CAnimatableBase*>(made);
        if (!controller) {
            Error(made ? "Invalid factory \"%s\"" : "Cannot create factory object \"%s\"", name);
            delete made;
            return 0;
        }
        // A controller joins the list only after its record was read, so a failing one is not yet
        // owned by the sequence and has to be deleted here.
        if (!controller->Init(stream)) {
            delete controller;
            return 0;
        }
        AddController(controller);
    }
    return NextSequenceToken(stream, TK_RBRACE) ? 1 : 0;
}

int CAnimationSequence::WriteRecord(COStream* stream)
{
    COutLexerGuard lexer(stream);
    if (!stream->Printf("{\n") || !stream->WriteInt(kRecordVersion) || !CHelperObject::WriteRecord(stream))
        return 0;
    bool written = stream->WriteInt(GetControllerCount()) != 0;
    for (CAnimatableBase* controller : m_controllers) {
        const char* factory = controller->GetFactoryName();
        // The flag stands last in the chain so that a controller is still written after an earlier
        // one failed, while the failure is kept for the return value.
        written = stream->WriteString(factory ? factory : "") && controller->WriteRecord(stream) && written;
    }
    return stream->Printf("}\n") && written ? 1 : 0;
}

CSceneObject* CAnimationSequence::Clone(CScene*, int) { return nullptr; }

int CAnimationSequence::CopyFrom(CSceneObject*) { return 0; }

void CAnimationSequence::PostSceneLoad()
{
    for (CAnimatableBase* controller : m_controllers)
        controller->PostSceneLoad();
}

int CAnimationSequence::ValidateSubdivMapping(int32_t arg)
{
    int valid = CHelperObject::ValidateSubdivMapping(arg);
    // The call stands before the &&, so every controller runs its check even after one was found
    // invalid.
    for (CAnimatableBase* controller : m_controllers)
        valid = controller->ValidateSubdivMapping(arg) && valid;
    return valid;
}
