// The NPC agent in its scene: creation with the shared damage-zone registry
// and grenade, destruction, activation and the post-load fix-up.
#include "npc/agent/custom_agent.h"

#include "core/core_imports.h"
#include "game/base/game_base.h"
#include "npc/ai/ai_fsm.h"
#include "npc/stance_table.h"
#include "scene/object/scene_object.h"

#include <map>
#include <string>
#include <strings.h>

namespace {

// Process-wide, while agents are created in a scene.
std::unique_ptr<std::map<std::string, int32_t>> g_damage_zones;
// Agents that hold a share of the registry; the map is dropped when the last of them releases it.
// The grenade below is counted in the same way.
int32_t g_damage_zone_users = 0;
CSceneObjectRef g_shared_grenade;
int32_t g_shared_grenade_users = 0;
// The crouch and idle blend of a new agent.
constexpr float kStanceBlend = 0.35f;

// A grenade template is the agents' own, made again as they are made: a save never holds it (a
// loaded save would hold a second one beside the one its agents make).
CSceneObject* KeepOutOfSaves(CSceneObject* object)
{
    if (object)
        object->SetSysFlags(object->GetSysFlags() | SCENE_OBJECT_DONT_SAVE);
    return object;
}

}  // namespace

bool CCustomAgent::HasDamageZoneRegistry() { return g_damage_zones != nullptr; }

CSceneObject* CCustomAgent::GetSharedGrenade() { return static_cast<CSceneObject*>(g_shared_grenade.Get()); }

CSceneObject* CCustomAgent::GetGrenadeTemplate() const
{
    return static_cast<CSceneObject*>(m_explosive_template.Get());
}

// Gives 0 for an unknown bone, a null name or a missing registry, so a caller can't tell these
// apart from a bone registered with zone 0.
int32_t CCustomAgent::GetDamageZoneOfBone(const char* bone)
{
    if (!g_damage_zones || !bone)
        return 0;
    auto found = g_damage_zones->find(bone);
    return found == g_damage_zones->end() ? 0 : found->second;
}

// Registering a bone again replaces its zone. Without a registry nothing is stored and false is
// returned.
bool CCustomAgent::RegisterBoneToDamageZone(const char* bone, int32_t zone)
{
    if (!g_damage_zones || !bone)
        return false;
    (*g_damage_zones)[bone] = zone;
    return true;
}

void CCustomAgent::AcquireShared()
{
    // The map must exist before the prepare event is raised, because RegisterBoneToDamageZone
    // refuses bones while there is none. Only the agent that makes the map raises the event.
    if (!g_damage_zones) {
        g_damage_zones = std::make_unique<std::map<std::string, int32_t>>();
        m_custom_object->RaisePrepareDamageZones();
    }
    ++g_damage_zone_users;
    // The flag records that this agent was counted, so ReleaseShared takes back exactly one share,
    // however often it is called.
    m_counted_zones = true;
    if (!GetSharedGrenade())
        g_shared_grenade.Set(KeepOutOfSaves(GetInventory()->ClonePrefab(kSharedGrenade)));
    ++g_shared_grenade_users;
    m_counted_grenade = true;
    const char* explosive = m_tuning[T_EXPLOSIVE_ID].AsString();
    // An agent gets its own template only when its tuning names something other than the shared
    // grenade. The names are compared without regard to case, and a template already held is not
    // cloned again.
    if (explosive && *explosive && strcasecmp(explosive, kSharedGrenade) != 0 && !GetGrenadeTemplate())
        m_explosive_template.Set(KeepOutOfSaves(GetInventory()->ClonePrefab(explosive)));
}

void CCustomAgent::ReleaseShared()
{
    if (m_counted_zones) {
        m_counted_zones = false;
        if (--g_damage_zone_users <= 0) {
            g_damage_zone_users = 0;
            g_damage_zones.reset();
        }
    }
    if (m_counted_grenade) {
        m_counted_grenade = false;
        if (--g_shared_grenade_users <= 0) {
            g_shared_grenade_users = 0;
            // The object is deleted while the reference still leads to it; clearing the reference
            // first would lose it.
            GetInventory()->DeleteItem(GetSharedGrenade());
            g_shared_grenade.Set(nullptr);
        }
    }
    if (CSceneObject* own = GetGrenadeTemplate())
        GetInventory()->DeleteItem(own);
    m_explosive_template.Set(nullptr);
}

int CCustomAgent::OnCreate(CGameBase* game)
{
    if (CSceneObject* object = GetSceneObj())
        object->SetSysFlags(object->GetSysFlags() | SCENE_OBJECT_AI_DONTBLOCK_LINEOFSIGHT);
    // Failing here needs no ReleaseShared, since nothing shared has been acquired yet.
    if (!CAgent::OnCreate(game))
        return 0;
    AcquireShared();
    if (!m_custom_object->OnCreate() || !CCustomBaseAgent::OnCreate()) {
        // Nothing of the shared setup outlives an agent that was never created.
        ReleaseShared();
        return 0;
    }
    const float now = GetCurrentTime();
    I_AI_FSM->Init();
    m_custom_object->StartUp(now);
    ResolveSector();
    m_ai_sector_changed = 0;
    ResolveSniperSector();
    ResolveSniperDummies();
    // The fight manager stays null when the game doesn't offer the interface, so its users test
    // for it, as FindFollowPosition does.
    auto* rules = QueryCoreIface<CCustomGameIface>(game);
    m_fight_manager = rules ? rules->GetFightManager() : nullptr;
    UnlockPositionWaypoints(true);
    m_next_ai_time = -1.0f;
    m_last_ai_time = -1.0f;
    m_approaching_state = 0;
    m_head_shot = 0;
    BlendCrouch(0.0f, kStanceBlend);
    UpdateIdleAnimation(now, kStanceBlend, true);
    SetMovementMode(0);
    m_activation_time = now;
    ApplyActivation();
    return 1;
}

void CCustomAgent::OnDestroy(CGameBase* game)
{
    // The undoing calls come first and the base class last, so the inventory and the state machine
    // are used before CAgent is destroyed.
    ReleaseShared();
    ReleaseHeldLocation();
    UnlockPositionWaypoints(false);
    I_AI_FSM->DeleteAll();
    CCustomBaseAgent::OnDestroy();
    m_custom_object->OnDestroy();
    CAgent::OnDestroy(game);
}

void CCustomAgent::SetEnabledInScene(bool on)
{
    if (CSceneObject* object = GetSceneObj()) {
        // Only the hidden bit changes; the other system flags of the object are kept. Steering is
        // switched along with it.
        const uint32_t flags = object->GetSysFlags();
        object->SetSysFlags(on ? (flags & ~uint32_t(SCENE_OBJECT_HIDDEN)) : (flags | SCENE_OBJECT_HIDDEN));
    }
    EnableSteerObj(on ? 1 : 0);
}

void CCustomAgent::ApplyActivation() { SetEnabledInScene(m_custom_object->IsActivated()); }

void CCustomAgent::Activate(bool on)
{
    // The flag in the custom part is what ApplyActivation reads after a load, so it has to change
    // together with the scene state set at the end.
    m_custom_object->SetActivated(on);
    if (!on)
        ResetAI(GetCurrentTime(), true, true);
    m_custom_object->SetSensationMask(CCustomObjectIface::kSenseAll, on);
    if (on) {
        SetBehaviourMode(0);
        UnlockPositionWaypoints(true);
    } else {
        // An inactive agent gives up its place, so that it doesn't go on holding a location it no
        // longer uses.
        ReleaseHeldLocation();
        UnlockPositionWaypoints(false);
    }
    SetEnabledInScene(on);
}

int CCustomAgent::PostRead()
{
    // Stops at the first part that fails, so the fix-up below runs only on a fully read agent.
    if (!CCustomBaseAgent::PostRead() || !CAgent::PostRead() || !I_AI_FSM->PostRead())
        return 0;
    // The crouch is worked out from the loaded stance and applied with a blend time of zero, so
    // the agent doesn't visibly sink into it after a load.
    BlendCrouch(StanceCrouchAmount(m_stance_ctx.stance), 0.0f);
    if (m_aim_ctx.IsAiming())
        m_aim_ctx.status = 1;
    ApplyActivation();
    return 1;
}

int32_t CCustomAgent::AddGrenadeToInventory()
{
    // The agent's own template comes before the shared grenade. The copy is made from the prefab
    // name and doesn't go through KeepOutOfSaves. Returns -1 if no copy could be made.
    CSceneObject* source = GetGrenadeTemplate();
    if (!source)
        source = GetSharedGrenade();
    const char* prefab = source ? source->GetPrefabName() : nullptr;
    CSceneObject* made = GetInventory()->ClonePrefab(prefab);
    return made ? GetInventory()->AddObject(made, false) : -1;
}
