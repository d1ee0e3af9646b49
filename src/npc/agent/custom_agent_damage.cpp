// The NPC's events: senses, blocked paths, damage with its stance, zone and
// head-shot scaling, instant death, the killing hit's impact, the shot-at
// notice, and the delayed events of grenades and shots.
#include "npc/agent/custom_agent.h"

#include "foundation/rtti/rtti.h"
#include "game/game_imports.h"
#include "gameobjects/game_utils.h"
#include "gameobjects/object_events.h"
#include "npc/agent/running_task.h"
#include "npc/ai/ai_task_data.h"
#include "npc/hands/hand_firearm.h"
#include "scene/object/scene_object.h"

#include <cmath>
#include <cstring>

namespace {

// Codes of the two tasks that a blocked path interrupts.
constexpr int32_t kDmgTaskMove = 1;
constexpr int32_t kDmgTaskPatrol = 3;
// Values of the first word in a sensation's payload.
constexpr int32_t kDmgSenseFlash = 1;
constexpr int32_t kDmgSenseSound = 0;
// Stance factors apply to bullets only: a bullet of 40 counts as 10 against a covered agent and as
// 20 against a crouched one, before the zone factor.
constexpr float kCoveredFactor = 0.25f;
constexpr float kCrouchedFactor = 0.5f;
constexpr int32_t kModeAlert = 3;
constexpr int32_t kModeFight = 4;
constexpr const char* kTakeDamageEvent = "C_OnTakeDamage";

// The game object of an event's sender handle, or null.
CGameObject* DmgSender(int32_t slot, uint32_t serial)
{
    // This family's handles lead to the simulation interface, not to the game object itself, hence
    // the extra step through GetObject. A handle that yields nothing gives null, which callers
    // must expect.
    auto* iface = static_cast<CGameSimObjectIface*>(CObjRef(&g_game_object_family, slot, serial).Get());
    return iface ? dynamic_cast<CGameObject*>(iface->GetObject()) : nullptr;
}

// The push a damage type carries by default (the impact vector's length).
float DefaultPush(int32_t damage_type)
{
    // TakeDamage scales the hit direction by this for the killing impact and also hands it to the
    // damage reaction as its strength. For type 4 a direction of (1, 0, 0) becomes (0.6, 0, 0).
    switch (damage_type) {
    case 0: return 0.3f;   // hand
    case 4: return 0.6f;   // bat
    default: return 1.0f;  // bullet, explosion
    }
}

// False for null, so a hit whose sender cannot be found never counts as a player's head shot.
bool IsPlayerClass(CGameObject* object) { return object && IsKindOfClass(object->GetRTTI(), "CCustomPlayer"); }

}  // namespace

// Sensations, blocked paths and explosion notices end here with 1. Sounds, damage and unlisted
// types also go to CAgent::OnEvent, whose result is returned.
int CCustomAgent::OnEvent(const CGameObjectEvent& event)
{
    const float now = GetCurrentTime();
    const uint32_t senses = m_custom_object->GetSensationMask();
    switch (event.type) {
    case OE_SENSATION: {
        int32_t words[3];
        // The payload is raw bytes, so it is copied out instead of being read through a cast
        // pointer, which could break alignment and aliasing rules. The words are the sensation's
        // code, then the source's slot and serial.
        std::memcpy(words, event.payload, sizeof(words));
        CGameObject* source = DmgSender(words[1], uint32_t(words[2]));
        // A flash is passed on whatever the sense mask says; only the sound sensation below
        // depends on hearing.
        if (words[0] == kDmgSenseFlash) {
            if (CAI_Task* flash = I_AI_FSM->GetTask(CAI_FSM::kTaskFlashReaction))
                flash->Prepare(now, 0, 0, source, 0);
        } else if (words[0] == kDmgSenseSound && (senses & CCustomObjectIface::kSenseHearing)) {
            m_custom_object->OnBulletFlyByHeard(now, source);
        }
        return 1;
    }
    case OE_HEARD_SOUND: {
        t_sound_heard_payload heard;
        std::memcpy(&heard, event.payload, sizeof(heard));
        auto* source = static_cast<CBaseObject*>(CObjRef(&g_scene_object_family, heard.source_slot,
                                                         heard.source_serial).Get());
        // Keeps the agent from reacting to its own noises. The base class still receives the event
        // either way.
        if (source != static_cast<CBaseObject*>(GetSceneObj()))
            m_custom_object->OnSoundHeard(event);
        return CAgent::OnEvent(event);
    }
    case OE_PATH_BLOCKED: {
        bool by_command = false;
        for (int32_t code : {kDmgTaskMove, kDmgTaskPatrol})
            if (CAI_Task* task = AgentRunningTask(I_AI_FSM, code)) {
                task->Interrupt(now, false, nullptr, true);
                by_command = task->m_parent_metatask_code == CAI_FSM::kMetaCmdSeq;
            }
        // The command state changes only if the interrupted task belonged to a command sequence,
        // and a state of 3 is left alone.
        if (by_command && m_command_state != 3)
            m_command_state = 2;
        return 1;
    }
    case OE_DAMAGE:
        // With the damage sense off, or once the agent is dead, no health is taken here, yet the
        // base class is still told of the hit.
        if ((senses & CCustomObjectIface::kSenseDamage) && m_custom_object->IsAlive())
            TakeDamage(event);
        return CAgent::OnEvent(event);
    case OE_EXPLOSION_NOTICE:
        if ((senses & CCustomObjectIface::kSenseDamage) && m_custom_object->IsActivated() &&
            m_custom_object->IsAlive()) {
            // Kills outright, with no amount and no zones. Health is set to 0 before either script
            // event, so both handlers run on an agent without health; the killer's name is passed
            // as an empty string.
            m_custom_object->SetHealth(0.0f);
            TakeDamageEvent().pcall(1, {});
            m_events[EV_ON_DEATH_BEGIN].pcall(1, {CScriptValue::String("")});
        }
        return 1;
    default:
        return CAgent::OnEvent(event);
    }
}

CCustomAgent::t_sfunc& CCustomAgent::TakeDamageEvent()
{
    // A handle already bound under this name is preferred, and the agent's own member is bound
    // only when there is none. The handle is resolved on each call, before its block or override
    // is looked at.
    t_sfunc* handler = FindBoundHandle(kTakeDamageEvent);
    if (!handler) {
        m_take_damage_event.Bind(kTakeDamageEvent, this);
        handler = &m_take_damage_event;
    }
    handler->Resolve();
    return *handler;
}

// Cover is tested first and the factors do not combine: covered and crouched gives 0.25, not
// 0.125. On false the factor is left as it was, so the caller must set it beforehand.
bool CCustomAgent::GetStanceDamageFactor(float* factor)
{
    if (m_covered)
        *factor = kCoveredFactor;
    else if (GetStance(true) == 2)
        *factor = kCrouchedFactor;
    else
        return false;
    return true;
}

void CCustomAgent::TakeDamage(const CGameObjectEvent& event)
{
    t_damage_payload hit;
    std::memcpy(&hit, event.payload, sizeof(hit));
    // The bone name arrives in a fixed array that may be filled to its end, so it is terminated
    // before being used as a string.
    hit.bone[sizeof(hit.bone) - 1] = '\0';
    CGameObject* attacker = DmgSender(event.sender_slot, event.sender_serial);
    // Only bullets get the stance factor and leave a pending impact when they kill.
    const bool impact = hit.bullet != 0;
    float damage = hit.amount;
    float factor = 1.0f;
    if (impact && GetStanceDamageFactor(&factor))
        damage *= factor;
    switch (hit.zone) {
    case 1: damage *= m_tuning[T_DAMAGE_BULLET_TORSO].AsFloat(); break;
    case 2:
        if (m_tuning[T_ENABLE_HEAD_SHOTS].IsNonZero() && IsPlayerClass(attacker)) {
            m_head_shot = 1;
            // Replaces the scaled amount instead of multiplying it, so neither cover nor crouching
            // helps: health 80 gives damage 81 and leaves -1. Without the setting, or from another
            // attacker, the head factor applies instead.
            damage = m_custom_object->GetHealth() + 1.0f;
        } else {
            damage *= m_tuning[T_DAMAGE_BULLET_HEAD].AsFloat();
        }
        break;
    case 3:
    case 4: damage *= m_tuning[T_DAMAGE_BULLET_HAND].AsFloat(); break;
    case 5: damage *= m_tuning[T_DAMAGE_BULLET_LEG].AsFloat(); break;
    default: break;
    }
    const float health = m_custom_object->GetHealth() - damage;
    // A NaN makes ordinary comparisons false and would stay in the health through later
    // subtractions. Leaving here keeps the old health and skips the script and the reaction.
    if (std::isnan(health)) {
        // Level data or a script gave an amount or a factor that is no number.
        Error("'%s' - damage of %g (zone %d) is no number: ignored", GetName(), double(hit.amount), hit.zone);
        return;
    }
    // Asked before the health changes and before the script's handler runs, so the answer
    // describes the agent as the hit found it.
    const bool allowed = CanReactToDamage();
    m_custom_object->SetHealth(health);

    // The script's answer: a bool is its permission to react; anything else permits.
    bool permitted = true;
    t_sfunc& handler = TakeDamageEvent();
    if (handler.GetBlock() || handler.GetOverride()) {
        const CScriptValue answer = handler.pcall(1, {});
        if (answer.type == SV_BOOL)
            permitted = answer.value.i != 0;
    }

    const float now = GetCurrentTime();
    const Vec3 position(hit.hit_position[0], hit.hit_position[1], hit.hit_position[2]);
    const Vec3 direction(hit.hit_direction[0], hit.hit_direction[1], hit.hit_direction[2]);
    const float push = DefaultPush(hit.damage_type);
    // Asks the object again instead of using the health worked out above, because the script's
    // handler has run in between.
    if (m_custom_object->IsAlive()) {
        const int32_t reaction = m_tuning[T_DAMAGE_REACTION].AsInt();
        // The health is already lowered at this point; these conditions suppress only the
        // reaction.
        if (!permitted || IsMovingFast() || reaction == 0)
            return;
        if (!allowed) {
            ReactToAttacker(attacker);
            return;
        }
        // Both data and hit are locals, so no pointer into them may be kept after this call ends.
        CCA_AI_Task_DamageReaction::t_task_data data;
        data.attacker.Set(attacker);
        data.allowed = allowed;
        data.damage_reaction = reaction;
        data.zone = hit.zone;
        data.extra = hit.zone;
        data.bone_name = hit.bone;
        data.hit_pos_0 = position.x, data.hit_pos_1 = position.y, data.hit_pos_2 = position.z;
        data.hit_dir_0 = direction.x, data.hit_dir_1 = direction.y, data.hit_dir_2 = direction.z;
        data.strength = push;
        if (CAI_Task* task = I_AI_FSM->GetTask(CAI_FSM::kTaskDamageReaction))
            task->Prepare(now, 0, 0, &data, 0);
        return;
    }
    // Stored before the death event is raised, so whatever that event sets off can already fetch
    // it with GetPendingImpact.
    if (impact)
        SetPendingImpact(now, position, Vec3Scale(direction, push));
    CSceneObject* attacker_object = attacker ? attacker->GetSceneObj() : nullptr;
    const char* name = attacker_object ? attacker_object->GetName() : nullptr;
    m_events[EV_ON_DEATH_BEGIN].pcall(1, {CScriptValue::String(name ? name : "")});
}

// There is a single slot: a newer impact overwrites one that has not been fetched.
void CCustomAgent::SetPendingImpact(float now, const Vec3& position, const Vec3& impact)
{
    m_pending_hit.set = true;
    m_pending_hit.time = now;
    m_pending_hit.position = position;
    m_pending_hit.impact = impact;
}

// With clear set, the impact is handed out once and the next call gives false. On false both
// outputs are left untouched.
bool CCustomAgent::GetPendingImpact(Vec3* position, Vec3* impact, bool clear)
{
    if (!m_pending_hit.set)
        return false;
    *position = m_pending_hit.position;
    *impact = m_pending_hit.impact;
    if (clear)
        m_pending_hit.set = false;
    return true;
}

void CCustomAgent::OnShotAt(CGameObject* shooter)
{
    // An agent already in alert or fight is left there, so being shot at never takes it from fight
    // down to alert.
    if (m_behaviour_mode == kModeFight || m_behaviour_mode == kModeAlert || !IsAliveAgent())
        return;
    if (m_custom_object->GetSensationMask() & CCustomObjectIface::kSenseHearing)
        ChangeBehaviourMode(kModeAlert, shooter, nullptr);
}

int CCustomAgent::OnEvent(int32_t kind, void* payload, float event_time, float /*now*/)
{
    if (kind == kEventGrenadeReleased) {
        if (CSceneObject* grenade = GetLastGrenade()) {
            SetPhysActive(grenade, 1);
            // Dropping the reference ends the agent's hold on this grenade, so a repeated release
            // event will not start its physics again.
            m_last_grenade.Set(nullptr);
        }
        return 1;
    }
    if (kind != kEventWeaponShot)
        return 0;
    // An agent that started dying after the shot was scheduled must not fire any more.
    if (I_AI_FSM->m_active_metatask_code == CAI_FSM::kMetaDie)
        return 0;
    int32_t hand = 0;
    // The payload begins with the number of the hand that shoots. If that hand holds no usable
    // firearm, the event gives 0.
    std::memcpy(&hand, payload, sizeof(hand));
    npc_items::t_firearm_info info;
    if (!HandFirearm(this, hand, &info))
        return 0;
    Vec3 aim;
    // Target and point are read when the event arrives, so the shot follows any change of aim
    // since it was scheduled. The shot itself is given the event's own time.
    GetAimTargetWorldCoords(&aim);
    return FireWeapon(event_time, hand, GetAimTargetObject(), aim, !info.precise, true) ? 1 : 0;
}
