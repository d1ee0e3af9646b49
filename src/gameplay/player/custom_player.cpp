// The player's registration, construction, life cycle, damage with the shield,
// regeneration, the use test, its update and the hands' interface.
#include "gameplay/player/custom_player.h"

#include "core/core_imports.h"
#include "core/server/engine_core.h"
#include "foundation/perf/perf_monitor.h"
#include "game/base/game_base.h"
#include "gameobjects/object_events.h"
#include "gameplay/ai/ai_scene_kinds.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_visitor_ctx.h"
#include "scene/object/scene_object.h"

#include <algorithm>
#include <cstring>
#include <iterator>

// Describes the player class to the reflection system and runs its life from attach to detach. The
// descriptors list the secondary bases with their offsets, and the constructors attach the member
// tables used for saving. OnCreate brings up the agent, the sensation part and the hands, then the
// actions; OnDestroy takes them down, and PostRead rebuilds what a saved record does not hold.
// PlayerUpdate steps health, recoil, actions, view, use test and aiming once a frame. Damage
// passes through the shield into health, which also decides whether the player heals, dies or can
// use objects.
CRTTI CCustomPlayer::ms_rtti("CCustomPlayer", sizeof(CCustomPlayer), &CAgentControlled::ms_rtti,
                             &CCustomObject::ms_rtti, BaseOffsetOf<CCustomPlayer, CCustomObject>(),
                             &CCustomBaseAgent::ms_rtti, BaseOffsetOf<CCustomPlayer, CCustomBaseAgent>());
CRTTI CCustomPlayer::t_cp_mode::ms_rtti("CCustomPlayer::t_cp_mode", sizeof(CCustomPlayer::t_cp_mode),
                                        &CSerializableObject::ms_rtti);

namespace {

constexpr const char* kPlayerSource = "custom agent/custom player/cp";
// Health at or below this counts as dead in the damage, healing and use code alike.
constexpr float kPlayerAlive = 0.001f;
constexpr int32_t kPlayerDamageBit = 4;
// The log line of every hit the player takes (white, as the game flow's lines).
constexpr uint32_t kDamageLogColour = 0xFFFFFF;
constexpr uint8_t kPlayerRws = MF_READ | MF_WRITE | MF_SERIALISE;

// The entry's name is the member's own spelling, so renaming a member also renames its entry in
// the table.
#define CP_MEMBER(name, type, flags) {#name, 0, CV_MEMBER_OFFSET(name), int32_t(sizeof(name)), type, flags, nullptr}

}  // namespace

// Read by EPlayerGlobal index, so the order must match that enum. An entry missing at the end
// would still compile and be zeroed. The colour survives as a float because 0xFF0000 is 16711680,
// below 2^24, up to which a float holds every integer.
const CCustomObject::t_global CCustomPlayer::kPlayerGlobals[PG_COUNT] = {
    {"throwing_force", 1, 150.0f},
    {"finish_melee_timeout", 1, 3.0f},
    {"reload_weapon_timeout", 1, 1.0f},
    {"finish_shot_weapon_timeout", 1, 3.0f},
    {"num_zoom_change_steps", 1, 20.0f},
    {"throw_y_correction", 1, 0.25f},
    {"velocity_zoom_mode", 1, 10.0f},
    {"player_health_repair_duration", 1, 3000.0f},
    {"damage_scr_color", 3, float(0xFF0000)},
    {"damage_scr_max_alpha", 1, 0.5f},
    {"damage_scr_fade_in_time", 1, 0.1f},
    {"damage_scr_hold_time", 1, 0.1f},
    {"damage_scr_fade_out_time", 1, 0.1f},
};

// The order must match EPlayerEvent, because the constructor binds each name to the event of the
// same index.
const char* const CCustomPlayer::kPlayerEventNames[PE_COUNT] = {
    "OnSetupSniperCameraMode_New", "OnSetupNormalCameraMode_New", "OnSetupNormalCameraMode_NewNoninterpolating",
    "OnSetupShoulderCameraMode_New", "C_TryPickupObj",
};

CCustomPlayer::t_cp_mode::t_cp_mode()
{
    // The flag and the table are static, so all records share one table however many are
    // constructed.
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        CP_MEMBER(toggle_dose_shot, MT_B4, MF_SERIALISE),
        CP_MEMBER(toggle_crouch, MT_B4, MF_SERIALISE),
        CP_MEMBER(forced_crouch, MT_B4, MF_SERIALISE),
        CP_MEMBER(previous_crouch, MT_B4, MF_SERIALISE),
        CP_MEMBER(velocity, MT_F4, MF_SERIALISE),
        CP_MEMBER(sniper_zoom, MT_F4, MF_SERIALISE),
        CP_MEMBER(sniper_noise_pitch, MT_F4, MF_SERIALISE),
        CP_MEMBER(sniper_noise_yaw, MT_F4, MF_SERIALISE),
        CP_MEMBER(cached_mouse_sensitivity_x, MT_F4, MF_SERIALISE),
        CP_MEMBER(cached_mouse_sensitivity_y, MT_F4, MF_SERIALISE),
        CP_MEMBER(cached_fovx, MT_F4, MF_SERIALISE),
        CP_MEMBER(cached_fovy, MT_F4, MF_SERIALISE),
        {"fight_target", 0, CV_MEMBER_OFFSET(static_cast<CSerialRef&>(fight_target)), int32_t(sizeof(fight_target)),
         MT_XR, MF_SERIALISE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(std::size(members)), kPlayerSource);
}

CCustomPlayer::CCustomPlayer(CGameBase* game, CSceneObject* scene_object)
    : CCustomPlayerAgent(game, scene_object),
      CCustomObject(static_cast<CGameObject*>(this), nullptr),
      CCustomBaseAgent(this),
      m_rules(MakeCustomGameRules(game))
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        CP_MEMBER(m_cheat_infinity_ammo, MT_B4, kPlayerRws),
        CP_MEMBER(m_autoswap_on_pick_up, MT_B4, MF_SERIALISE),
        CP_MEMBER(m_shield, MT_F4, kPlayerRws),
        CP_MEMBER(m_shots_enabled, MT_B4, kPlayerRws),
        CP_MEMBER(m_bullet_time_enabled, MT_B4, kPlayerRws),
        {"m_act_mode", 0, CV_MEMBER_OFFSET(static_cast<CSerialCustom&>(m_act_mode)), int32_t(sizeof(m_act_mode)),
         MT_XC, MF_SERIALISE, nullptr},
        CP_MEMBER(m_player_control_enabled, MT_B4, MF_SERIALISE),
        CP_MEMBER(m_view_mode, MT_I, MF_SERIALISE),
        CP_MEMBER(m_default_velocity, MT_F4, MF_SERIALISE),
        CP_MEMBER(m_test_usable_timeout, MT_T4, MF_SERIALISE),
        CP_MEMBER(m_use_icon_on, MT_B4, MF_SERIALISE),
    };
    AttachMemberTableOnce(attached, static_cast<CGameObject*>(this), ms_rtti, members, int32_t(std::size(members)),
                          kPlayerSource);
    BindGlobals(m_player_globals, kPlayerGlobals, this);
    // The events are only bound to their names here; OnCreate resolves them.
    for (int32_t i = 0; i < PE_COUNT; ++i)
        m_player_events[i].Bind(kPlayerEventNames[i], this);
    RegisterPlayerExports();
}

#undef CP_MEMBER

CCustomPlayer::~CCustomPlayer() = default;

void* CCustomPlayer::QueryInterface(uint32_t crc, uint32_t code)
{
    // The player's own interface is tried first; other requests go on to the base class.
    if (void* iface = AnswerCoreIface<CCustomPlayerIface>(static_cast<CCustomPlayerIface*>(this), crc, code))
        return iface;
    return CCustomPlayerAgent::QueryInterface(crc, code);
}

float CCustomPlayer::Now() { return GetGameBase() ? GetGameBase()->GetTime() : 0.0f; }

const char* CCustomPlayer::SceneName()
{
    const char* name = GetSceneObj() ? GetSceneObj()->GetName() : nullptr;
    // An empty string stands in for a missing object or name, so the result can go straight into a
    // %s format.
    return name ? name : "";
}

bool CCustomPlayer::CheckCompatibility(bool log)
{
    if (IsCompatible(GetSceneObj()))
        return true;
    if (log)
        Error("!!! Fatal Error: '%s' is not compatible with CUSTOM PLAYER game class", SceneName());
    return false;
}

// ---- life cycle ----

int CCustomPlayer::OnCreate(CGameBase* game)
{
    // The flag is added to the existing system flags, so the others stay set.
    if (CSceneObject* placed = GetSceneObj())
        placed->SetSysFlags(placed->GetSysFlags() | kNoAiLineOfSightFlag);
    if (!CAgentControlled::OnCreate(game))
        return 0;
    m_white_texture = m_rules ? m_rules->LoadTexture(kWhiteTexturePath) : 0;
    if (!m_white_texture)
        Error("Texture \"%s\" does not load: the crosshair draws untextured", kWhiteTexturePath);
    // The second part is not started when the first fails. The texture and the agent's attach are
    // undone before 0 is returned, and the zeroed handle keeps the texture from being released
    // twice.
    if (!CCustomObject::Init() || !CCustomBaseAgent::OnCreate()) {
        if (m_rules && m_white_texture)
            m_rules->ReleaseTexture(m_white_texture);
        m_white_texture = 0;
        CAgentControlled::OnDestroy(game);
        return 0;
    }
    for (CScriptObject::t_sfunc& event : m_player_events)
        event.Resolve();
    // Read after the agent's attach, which has to succeed before this point.
    m_default_velocity = GetVelocity();
    m_shield = 0.0f;
    m_view_mode = 0;
    m_player_control_enabled = m_shots_enabled = m_bullet_time_enabled = 1;
    m_cheat_infinity_ammo = m_autoswap_on_pick_up = 0;
    m_last_repair_time = Now();
    RegisterToAIScene(Now(), 0.0f);
    CreateActions();
    // The request looks up the idle object, so CreateActions must have run before it.
    SetNextAction(kActionIdle);
    // A negative start lets the first use test run at any game time from 0 on.
    m_test_usable_timeout = -0.2f;
    m_use_icon_on = 0;
    m_aim_held = 0;
    return 1;
}

void CCustomPlayer::OnDestroy(CGameBase* game)
{
    // The actions go first, while the parts of the player they work on still exist.
    DestroyActions();
    if (m_rules && m_white_texture)
        m_rules->ReleaseTexture(m_white_texture);
    m_white_texture = 0;
    // The parts come down in the reverse of their order in OnCreate: hands, sensation part, agent.
    CCustomBaseAgent::OnDestroy();
    CCustomObject::Release();
    CAgentControlled::OnDestroy(game);
}

int CCustomPlayer::PostRead()
{
    // Both parts are read before either result is tested, so a failure of the first does not skip
    // the second.
    const int agent = CAgentControlled::PostRead();
    const int hands = CCustomBaseAgent::PostRead();
    if (!agent || !hands)
        return 0;
    // A player read without an attach gets its actions here.
    if (!GetAction(kActionIdle))
        CreateActions();
    // The action that was current is dropped without being asked, and the player starts again from
    // idle.
    m_current = nullptr;
    SetNextAction(kActionIdle);
    // Control stays off in one case only: it was saved as off and the record comes from an
    // autosave.
    if (m_player_control_enabled || !m_rules || !m_rules->IsReadingAutoSave())
        EnableControl(true, true);
    // The player's own toggle wins over the crouch forced by scripts; with neither set the player
    // stands.
    if (m_act_mode.toggle_crouch) {
        // The toggle comes back on through the input handling, as if pressed now.
        m_act_mode.toggle_crouch = 0;
        CGameObjectEvent event;
        event.time = Now();
        event.type = OE_INPUT_ACTION;
        const int32_t code = kActCrouchToggle;
        std::memcpy(event.payload, &code, sizeof(code));
        PostEvent(event);
    } else if (m_act_mode.forced_crouch) {
        SetCrouch(true);
        SetCrouched(1);
    } else {
        SetCrouch(false);
    }
    return 1;
}

// ---- the hands' interface ----

void CCustomPlayer::RefreshViewFromWeapon()
{
    // Only the shoulder view, mode 2, takes its camera settings anew here.
    if (m_view_mode == 2)
        ApplyWeaponCameraSettings();
}

CBaseObject* CCustomPlayer::GetFightTarget()
{
    CGameObject* target = m_act_mode.fight_target.Get();
    return target ? target->GetSceneObj() : nullptr;
}

// ---- damage ----

void CCustomPlayer::TakeDamage(const CGameObjectEvent& event)
{
    // An exact comparison with the marker value: an invulnerable player loses neither shield nor
    // health, and the script event is not raised.
    if (health == kInvulnerable)
        return;
    t_damage_payload payload;
    std::memcpy(&payload, event.payload, sizeof(payload));
    float amount = (m_rules ? m_rules->GetPlayerDamageFactor() : 1.0f) * payload.amount;
    // The shield absorbs first and the rest goes through. With shield 30, a hit of 50 leaves -20,
    // so 20 reaches health and the shield ends at 0; a hit of 20 leaves shield 10 and health
    // untouched. A shield of 0 passes the full amount, and a negative one skips this block.
    if (m_shield >= 0.0f) {
        m_shield -= amount;
        if (m_shield >= 0.0f)
            amount = 0.0f;
        else {
            amount = -m_shield;
            m_shield = 0.0f;
        }
    }
    health -= amount;
    // Tiny remainders and negative values both become exactly 0.
    if (health <= kPlayerAlive)
        health = 0.0f;
    Print(kDamageLogColour, "Player: %.1f damage at game time %.3f, health %.1f", double(amount), double(Now()),
          double(health));
    // Resolved again at each hit and called only when there is a function block behind it.
    Event(EV_ON_TAKE_DAMAGE).Resolve();
    if (Event(EV_ON_TAKE_DAMAGE).GetBlock())
        Event(EV_ON_TAKE_DAMAGE).pcall(1, {});
}

void CCustomPlayer::DamageReaction()
{
    // The dying action is requested here, not in TakeDamage, which only changes the numbers.
    if (health <= kPlayerAlive) {
        SetNextAction(kActionDie);
        return;
    }
    // A flash still running is not restarted by further hits; an active screen plane that does not
    // report a flash does not hold back a new one.
    int flash = 0;
    if (!m_rules || (m_rules->IsScreenPlaneActive(&flash) && flash))
        return;
    m_rules->StartScreenPlane(uint32_t(m_player_globals[PG_DAMAGE_SCR_COLOR].AsInt()),
                              m_player_globals[PG_DAMAGE_SCR_MAX_ALPHA].AsFloat(),
                              m_player_globals[PG_DAMAGE_SCR_FADE_IN_TIME].AsFloat(),
                              m_player_globals[PG_DAMAGE_SCR_HOLD_TIME].AsFloat(),
                              m_player_globals[PG_DAMAGE_SCR_FADE_OUT_TIME].AsFloat(), 0);
}

int CCustomPlayer::OnLanded(float impact_speed)
{
    const float magnitude = impact_speed < 0.0f ? -impact_speed : impact_speed;
    // The whole speed counts, not just the part above the limit: 99 does nothing, while 100 gives
    // 500 damage. Going through TakeDamage applies the damage factor and the shield as for any
    // hit.
    if (magnitude >= kLandingDamageSpeed) {
        CGameObjectEvent event;
        event.time = Now();
        event.type = OE_DAMAGE;
        t_damage_payload payload;
        payload.amount = kLandingDamageScale * magnitude;
        std::memcpy(event.payload, &payload, sizeof(payload));
        TakeDamage(event);
    }
    return 1;
}

void CCustomPlayer::UpdateHealthRepair(float time)
{
    // The global is the time for a full 100 points, so 3000 gives one point every 30 time units.
    const float interval = m_player_globals[PG_HEALTH_REPAIR_DURATION].AsFloat() / 100.0f;
    if (time <= m_last_repair_time + interval)
        return;
    // Only the living heal: a corpse raised to 1 would count as alive again.
    if (health > kPlayerAlive && health < 100.0f)
        health = std::clamp(health + 1.0f, 0.0f, 100.0f);
    // The time moves on even when nothing was healed, and a late call heals one point, not all the
    // missed ones.
    m_last_repair_time = time;
}

// ---- the use test ----

void CCustomPlayer::UpdateTestUseObject(float time)
{
    CV_PERF_MONITOR("CCustomPlayer_UpdateTestUseObject", "AI");
    // Between tests the target and the icon stay as they are. After a test at 9.0 the next is due
    // between 9.18 and 9.22.
    if (time <= m_test_usable_timeout)
        return;
    // From the time when the timeout lags behind (a late start, a long pause): no burst of probes.
    m_test_usable_timeout = std::max(m_test_usable_timeout, time) + Uniform(kUseIntervalMin, kUseIntervalMax);
    // A dead player, the sniper view and missing rules all fall through to the removal of the
    // icon.
    if (health > kPlayerAlive && m_view_mode != 3 && m_rules) {
        CGameObject* found = m_rules->PickUsableObject(kUseReach, GetSceneObj());
        m_act_mode.use_target = found ? found->GetHandle() : CObjRef();
        if (ResolveGameObject(m_act_mode.use_target)) {
            m_use_icon_on = 1;
            m_rules->SetUseIcon(1);
            return;
        }
    }
    // The icon is switched off once, on the change from shown to hidden, while each successful
    // test switches it on again.
    if (m_use_icon_on) {
        m_use_icon_on = 0;
        if (m_rules)
            m_rules->SetUseIcon(0);
    }
}

// ---- the update ----

int CCustomPlayer::PlayerUpdate(float time, float step)
{
    CCustomObject::Update(time, step);
    // A player without a scene object or a scene skips the health report but still runs the rest
    // of the update.
    CScene* scene = GetSceneObj() ? GetSceneObj()->GetScene() : nullptr;
    if (CSceneVisitorCtx* visitor = scene ? scene->GetVisitorCtx() : nullptr)
        visitor->SetPlayerHealth(health);
    UpdateHealthRepair(time);
    UpdateRecoil(time, step);
    StepActions(time);
    UpdateSniperView(time);
    UpdateTestUseObject(time);
    UpdateAiming(time, step);
    // Names CAgentControlled on purpose: the inherited OnUpdate of CCustomPlayerAgent calls
    // PlayerUpdate, so calling that one here would recurse without end.
    return CAgentControlled::OnUpdate(time, step);
}
