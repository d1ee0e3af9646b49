/*
 * Turns a path track and a set of keyed members into commands for a walker. Track writes come in
 * through CVarProxyAccessor and AccessMember, which store plain values, queue one-shot requests,
 * or pass a changed text straight on to the walker. Apply later reads the stored values, adds what
 * it derives from the path and hands everything over before it updates the walker. StartDriving
 * and StopDriving bracket this work: they own the walker and must leave the agent's motion
 * switched back on when driving ends.
 */
#include "cinematics/characters/ctrl_character.h"

#include "anim/biped.h"
#include "cinematics/characters/aim_params.h"
#include "cinematics/controllers/controller_kinds.h"
#include "cinematics/params/anim_param_tm.h"
#include "core/core_imports.h"
#include "core/server/engine_core.h"
#include "foundation/math/matrix44.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/rtti/link_lists.h"
#include "game/game_imports.h"
#include "scene/graph/scene_factory.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

CRTTI CAnimatableCharacter::ms_rtti("CAnimatableCharacter", sizeof(CAnimatableCharacter), &CAnimatableBase::ms_rtti);

namespace {

// These constants exist for their initialisers, which register the controller kind and the class
// factory during static initialisation; nothing reads the values.
[[maybe_unused]] const int g_character_ctrl_kind = AddControllerKind(CAnimatableCharacter::kFactoryName);
[[maybe_unused]] const int g_character_ctrl_registered =
    AddSceneLink(RegisterSceneClassFactory<CAnimatableCharacter>);

// These values are the index column of the member table in the constructor and the cases of
// AccessMember, so a new member needs an entry in all three places.
enum ECharacterMember : int32_t {
    CHAR_POSITION = 0,
    CHAR_CROUCH,
    CHAR_WALKRUN,
    CHAR_LOOKAT,
    CHAR_AIMAT,
    CHAR_ACTION,
    CHAR_MANOEUVRE,
    CHAR_IDLEANIM,
    CHAR_GUNINHANDS,
    CHAR_SHOOT,
};

// The slot of a text member in m_texts, or -1.
int CharacterTextSlot(int32_t index)
{
    // Slots follow the order of the m_texts initialisers in the class, not the member indices:
    // CHAR_GUNINHANDS is member 8 but slot 4. Changing one order without the other would mix up
    // the stored texts.
    switch (index) {
    case CHAR_LOOKAT: return 0;
    case CHAR_AIMAT: return 1;
    case CHAR_MANOEUVRE: return 2;
    case CHAR_IDLEANIM: return 3;
    case CHAR_GUNINHANDS: return 4;
    default: return -1;
    }
}

// The index of the text in the table, ignoring letter case; 0 when it is none of them.
int32_t CharacterTextIndex(const char* text, const char* const* table, int32_t count)
{
    // The search starts at 1 because entry 0 gives the same result as no match. A null text ends
    // the loop before the first comparison.
    for (int32_t i = 1; text && i < count; ++i)
        if (strcasecmp(text, table[i]) == 0)
            return i;
    return 0;
}

}  // namespace

CAnimatableCharacter::CAnimatableCharacter(CScene* scene) : CAnimatablePathBase(scene)
{
    static bool attached = false;
    // The third column has two meanings: rows with an accessor hold a member index there, while
    // the last three rows hold a byte offset into the object and have no accessor. The table is
    // static because all instances share it.
    static CRTTI::t_member_dscr members[] = {
        {"position", 0, CHAR_POSITION, 4, MT_XA, MF_READ | MF_WRITE, &CAnimatableCharacter::CVarProxyAccessor},
        {"crouch", 0, CHAR_CROUCH, 4, MT_XA, MF_READ | MF_WRITE, &CAnimatableCharacter::CVarProxyAccessor},
        {"walkrun", 0, CHAR_WALKRUN, 4, MT_XA, MF_READ | MF_WRITE, &CAnimatableCharacter::CVarProxyAccessor},
        {"lookat", 0, CHAR_LOOKAT, 4, MT_XA, MF_READ | MF_WRITE, &CAnimatableCharacter::CVarProxyAccessor},
        {"aimat", 0, CHAR_AIMAT, 4, MT_XA, MF_READ | MF_WRITE, &CAnimatableCharacter::CVarProxyAccessor},
        {"action", 0, CHAR_ACTION, 4, MT_XA, MF_READ | MF_WRITE, &CAnimatableCharacter::CVarProxyAccessor},
        {"manoeuvre", 0, CHAR_MANOEUVRE, 4, MT_XA, MF_READ | MF_WRITE, &CAnimatableCharacter::CVarProxyAccessor},
        {"idleanim", 0, CHAR_IDLEANIM, 4, MT_XA, MF_READ | MF_WRITE, &CAnimatableCharacter::CVarProxyAccessor},
        {"guninhands", 0, CHAR_GUNINHANDS, 4, MT_XA, MF_READ | MF_WRITE, &CAnimatableCharacter::CVarProxyAccessor},
        {"shoot", 0, CHAR_SHOOT, 4, MT_XA, MF_READ | MF_WRITE, &CAnimatableCharacter::CVarProxyAccessor},
        {"m_speed_at_start", 0, CV_MEMBER_OFFSET(m_speed_at_start), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
        {"m_speed_at_end", 0, CV_MEMBER_OFFSET(m_speed_at_end), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
        {"m_drawpath", 0, CV_MEMBER_OFFSET(m_drawpath), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])),
                          "kernel/scene/animation/controllers/character");
    SetEntity(kEntityClass);
    InitParams();
}

CAnimatableCharacter::~CAnimatableCharacter() { StopDriving(); }

// The position in the table is the kind passed to RequestBipedAction, so the order matters:
// "dodge_roll" gives 3. The count passed on must match the table's length.
int32_t CAnimatableCharacter::ManoeuvreKind(const char* text)
{
    static const char* const kinds[] = {"NONE", "SHOOT_DODGE", "SHOOT_DODGE_ROLL", "DODGE_ROLL", "DODGE_ROLL_LONG"};
    return CharacterTextIndex(text, kinds, 5);
}

// Works like ManoeuvreKind, with the position passed to SetWeaponKind: "shotgun style" gives 2,
// and an unknown text gives 0, the same as "NONE".
int32_t CAnimatableCharacter::WeaponStyle(const char* text)
{
    static const char* const styles[] = {"NONE", "AK47 style", "SHOTGUN style", "REVOLVER style",
                                         "DOUBLE REVOLVER style", "REVOLVER 2 style"};
    return CharacterTextIndex(text, styles, 6);
}

// Looks the agent up afresh on each call instead of keeping a pointer, and gives null when the
// target, its game object or the agent is absent.
CGameAgentIface* CAnimatableCharacter::TargetAgent()
{
    CSceneObject* target = GetTarget();
    CGameSimObjectIface* game_object = target ? target->GetGameObject() : nullptr;
    return game_object ? game_object->GetAgent() : nullptr;
}

int CAnimatableCharacter::IsTargetCompatible(CSceneObject* object)
{
    CGameSimObjectIface* game_object = object ? object->GetGameObject() : nullptr;
    return game_object && game_object->GetAgent() ? 1 : 0;
}

int CAnimatableCharacter::SetTarget(CSceneObject* object)
{
    StopDriving();  // while the old target still answers, so that its agent gets its control back
    CAnimatablePathBase::SetTarget(object);
    // While inactive the new target is only recorded; driving then waits for OnActivate or OnPlay.
    if (IsActive())
        StartDriving();
    return 1;
}

int CAnimatableCharacter::OnActivate()
{
    CAnimatablePathBase::OnActivate();
    return OnPlay();
}

int CAnimatableCharacter::OnDeactivate()
{
    CAnimatablePathBase::OnDeactivate();
    return OnStop();
}

int CAnimatableCharacter::OnPlay()
{
    StartDriving();
    return 1;
}

int CAnimatableCharacter::OnStop()
{
    StopDriving();
    return 1;
}

// Builds up in steps that can each end early. A failure before the agent is touched leaves nothing
// to undo, whereas a missing path track leaves the walker and the agent's switched-off motion in
// place until StopDriving.
int CAnimatableCharacter::StartDriving()
{
    // Makes a restart clean: the earlier walker is released and the agent gets its motion back
    // before either is taken again.
    StopDriving();
    CSceneObject* target = GetTarget();
    CEngineCore* core = CoreForParams();
    CBaseObject* game = core ? core->GetGame() : nullptr;
    const t_scene_anim_hooks& hooks = GetSceneAnimHooks();
    if (!target || !game || !hooks.create_walker)
        return 0;
    m_walker.reset(hooks.create_walker(game, target));
    // A walker that fails Init is dropped here, before the agent loses its motion, so the
    // character keeps its own control.
    if (!m_walker || !m_walker->Init()) {
        m_walker.reset();
        return 0;
    }
    // The new walker has no idle animation yet, so the old handle must not be released on it. With
    // the text cleared as well, the next non-empty "idleanim" write counts as a change and reaches
    // this walker.
    m_idle = -1;
    m_texts[CharacterTextSlot(CHAR_IDLEANIM)].clear();
    if (CGameAgentIface* agent = TargetAgent()) {
        agent->SetMotionEnabled(0);
        // Set only when an agent was really switched off, so StopDriving does not enable motion
        // that this controller never disabled.
        m_took_control = true;
    }
    m_path = FindPathTrack();
    if (!m_path)
        return 0;
    m_crouch = m_walkrun = 0.0f;
    // Emptying the texts makes the next write differ from what is stored, even if it repeats the
    // value from before the restart. Writing "NONE" to "guninhands", for example, then sends
    // weapon style 0 to the new walker.
    for (int32_t index : {CHAR_GUNINHANDS, CHAR_LOOKAT, CHAR_AIMAT, CHAR_IDLEANIM})
        m_texts[CharacterTextSlot(index)].clear();
    return 1;
}

// Can be called repeatedly and from any state, since each part checks what is held. It has to run
// while GetTarget still returns the driven target, because the agent is found through it.
void CAnimatableCharacter::StopDriving()
{
    if (m_walker) {
        // The idle animation is released and the idle selection cleared while the walker still
        // exists; the handle means nothing once it is gone.
        m_walker->ReleaseAction(m_idle);
        m_walker->SelectIdle(-1, 0);
        m_walker.reset();
    }
    m_idle = -1;
    if (m_took_control) {
        if (CGameAgentIface* agent = TargetAgent())
            agent->SetMotionEnabled(1);
        // Cleared even when the agent can no longer be found, so a later stop does not enable the
        // motion of another target's agent.
        m_took_control = false;
    }
    m_path = nullptr;
}

// Replaces the running idle animation with the one named by the stored text. It serves both a
// changed "idleanim" member and a return to time zero, which needs the same text started again.
void CAnimatableCharacter::RestartIdle()
{
    if (!m_walker)
        return;
    m_walker->ReleaseAction(m_idle);
    m_walker->SelectIdle(-1, 0);
    m_idle = m_walker->PlayActionSpec(m_texts[CharacterTextSlot(CHAR_IDLEANIM)].c_str());
}

int CAnimatableCharacter::UpdateAtTime(float time)
{
    // A controller with neither target nor walker skips the feed and goes directly to the base.
    if ((GetTarget() || m_walker) && !Apply(time))
        return 0;
    return CAnimatablePathBase::UpdateAtTime(time);
}

int CAnimatableCharacter::Apply(float time)
{
    // Returning 1 rather than 0 lets UpdateAtTime carry on to the base, so the tracks are still
    // written while nothing is driven.
    if (!m_walker || !m_path)
        return 1;
    // Exactly zero is taken as the start of the sequence: the biped and its idle animation begin
    // afresh, so a replay does not continue from an earlier pose.
    if (time == 0.0f) {
        m_walker->RestartBiped();
        RestartIdle();
    }
    Vec3 velocity, acceleration;
    m_path->GetVelocity(time, &velocity);
    m_path->GetAcceleration(time, &acceleration);
    // Without a stop ahead the turn aims at the path's final heading.
    float stop_time = m_path->GetEndTime();
    const float distance = m_path->GetDistanceToNextStop(time, &stop_time);
    Matrix44 now, at_stop;
    // Both placements are needed for the turn. If either is unavailable, distance, turn and turn
    // time are not sent in this update, but the movement values below still are.
    if (m_path->GetMatrix(time, &now) && m_path->GetMatrix(stop_time, &at_stop)) {
        // This is the cross product of the two headings, each taken from elements 2 and 10, and so
        // the sine of the angle between them. A heading (0, 1) now and (1, 0) at the stop gives
        // 0*0 - 1*1 = -1, a turn of -pi/2. The clamp keeps rounding from pushing the value outside
        // the range of asin, which would give NaN.
        const float turn = std::asin(std::clamp(at_stop.m[10] * now.m[2] - at_stop.m[2] * now.m[10], -1.0f, 1.0f));
        m_walker->SetRemainingDistance(distance);
        m_walker->SetTurnAngleOverride(turn);
        if (CMAnimBipedCtx* biped = m_walker->GetBipedCtx()) {
            biped->m_pose_yaw = turn;
            // The time left for the turn: a stop at 5.0 seen from 3.5 leaves 1.5.
            biped->m_turn_time = stop_time - time;
        }
    }
    m_walker->SetMoveVelocity(velocity);
    m_walker->SetMoveVelocity2(acceleration);
    m_walker->SetCrouch(m_crouch);
    m_walker->SetWalkRun(m_walkrun);
    // One-shot requests go out only when time has moved forward. After an apply at 2.0, an update
    // at 2.0 or 1.5 sends none.
    if (time > m_last_apply) {
        if (m_pending_manoeuvre)
            m_walker->RequestBipedAction(m_pending_manoeuvre);
        // Zero means no request, so actions count from 1 while windows count from 0: action 3
        // opens window 2.
        if (m_pending_action)
            m_walker->OpenActionWindow(m_pending_action - 1);
    }
    // Cleared whether or not they were sent, so a request dropped by a backward jump does not
    // appear later.
    m_pending_manoeuvre = m_pending_action = 0;
    m_last_apply = time;
    CEngineCore* core = CoreForParams();
    auto* game = QueryCoreIface<CGameIface>(core ? core->GetGame() : nullptr);
    // Having no game at all counts as not running, so the biped's clock is set here in that case
    // too.
    if (!game || !game->IsSimulationRunning())
        m_walker->SetBipedClock(time);
    Matrix44 placement;
    m_path->GetMatrix(time, &placement);
    // Comes last so that this step works with the velocity, turn, crouch and requests set above
    // for the same time.
    m_walker->Update(time, 1, placement);
    return 1;
}

int CAnimatableCharacter::CVarProxyAccessor(void* object, int32_t index, CNTuple* value, int direction)
{
    auto* self = dynamic_cast<CAnimatableCharacter*>(static_cast<CBaseObject*>(object));
    CSceneObject* target = nullptr;
    // ProxyTarget answers in three ways: negative ends the access as a success with nothing read
    // or written, zero fails it, and positive supplies the target. An object of another class
    // fails as well.
    const int found = self ? self->ProxyTarget("CAnimatableCharacter::CVarProxyAccessor", direction, &target) : 0;
    if (found <= 0)
        return found < 0 ? 1 : 0;
    return self->AccessMember(*target, index, value, direction);
}

// A non-zero direction writes from the tuple into the controller; zero reads the stored value back
// into the tuple.
int CAnimatableCharacter::AccessMember(CSceneObject& target, int32_t index, CNTuple* value, int direction)
{
    const int slot = CharacterTextSlot(index);
    switch (index) {
    case CHAR_POSITION: return AccessPlacement(target, value, direction);
    case CHAR_CROUCH:
    case CHAR_WALKRUN: {
        float& stored = index == CHAR_CROUCH ? m_crouch : m_walkrun;
        // Only stored here; the walker receives it in the next Apply.
        return (direction ? value->GetFloat(0, &stored) : value->SetFloat(0, stored)) ? 1 : 0;
    }
    case CHAR_ACTION: {
        if (!direction)
            return value->SetInt(0, m_action) ? 1 : 0;
        int32_t action = 0;
        if (!value->GetInt(0, &action))
            return 0;
        // Only a change queues a request, so a track that holds 3 triggers once. To repeat the
        // action the value must change in between, and a change to 0 cancels a request not yet
        // sent.
        if (action != m_action)
            m_action = m_pending_action = action;
        return 1;
    }
    case CHAR_SHOOT: {
        int32_t ignored = 0;
        // A write still fails when the tuple holds no readable integer, although the number itself
        // is dropped.
        return (direction ? value->GetInt(0, &ignored) : value->SetInt(0, 1)) ? 1 : 0;
    }
    default:
        // Catches indices outside the enum, which would otherwise read m_texts at -1.
        if (slot < 0)
            return 0;
        return direction ? WriteText(index, value) : (value->SetString(0, m_texts[slot].c_str()) ? 1 : 0);
    }
}

int CAnimatableCharacter::WriteText(int32_t index, CNTuple* value)
{
    const char* text = nullptr;
    if (!value->GetString(0, &text) || !text)
        return 0;
    std::string& stored = m_texts[CharacterTextSlot(index)];
    // Tracks may write the same text at every update; the comparison keeps that from restarting
    // the idle animation or repeating a blend. The text is stored first because OnTextChanged
    // reads it from m_texts.
    if (stored != text) {
        stored = text;
        OnTextChanged(index);
    }
    return 1;
}

// Without a walker the look-at, aim and weapon texts have no effect beyond being stored.
// StartDriving empties them, so a later write gets through.
void CAnimatableCharacter::OnTextChanged(int32_t index)
{
    const char* text = m_texts[CharacterTextSlot(index)].c_str();
    WalkerAimState aim;
    switch (index) {
    case CHAR_LOOKAT:
        // A text that does not parse leaves the walker's current look-at as it was.
        if (m_walker && ParseAimParams(AIM_FORM_LOOK_AT, text, GetScene(), &aim))
            m_walker->BlendLookAt(aim.m_enable[AIM_FORM_LOOK_AT], aim.GetObject(AIM_FORM_LOOK_AT),
                                  aim.m_point[AIM_FORM_LOOK_AT], aim.m_time[AIM_FORM_LOOK_AT], aim.m_look_weights);
        break;
    case CHAR_AIMAT:
        if (m_walker && ParseAimParams(AIM_FORM_AIM, text, GetScene(), &aim))
            m_walker->ChangeAimAt(aim.m_enable[AIM_FORM_AIM], aim.GetObject(AIM_FORM_AIM), aim.m_point[AIM_FORM_AIM],
                                  aim.m_time[AIM_FORM_AIM]);
        break;
    // Queued for Apply instead of sent at once. "NONE" or an unknown text gives 0 and so withdraws
    // a manoeuvre still waiting.
    case CHAR_MANOEUVRE: m_pending_manoeuvre = ManoeuvreKind(text); break;
    case CHAR_IDLEANIM: RestartIdle(); break;
    case CHAR_GUNINHANDS:
        if (m_walker)
            m_walker->SetWeaponKind(WeaponStyle(text));
        break;
    default: break;
    }
}
