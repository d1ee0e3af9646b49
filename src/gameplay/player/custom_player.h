// CCustomPlayer: the character the person at the keyboard steers. The
// controlled agent walks, jumps, crouches and turns it; this class adds the
// view modes (0 normal, 1 normal without camera interpolation, 2 shoulder,
// 3 sniper) with aiming along the screen centre, damage with a shield and a
// screen flash, health regeneration, bullet time on request, the periodic use
// test for a usable object in front, the input handling of the game-play
// actions and the crosshair and sniper-scope drawing. It carries the
// sensation-and-damage part (CCustomObject) and the hands and inventory
// (CCustomBaseAgent) as secondary bases listed in its class descriptor, so
// their members save with the player's record, and answers the hands'
// CCustomPlayerIface. Everything global goes through its IPlayerRules, the
// running rules game's by default.
//
// Everything the player does with its hands runs as one of its action objects
// (player_actions.h), made at the attach and stepped once a frame; the nine
// script functions steer it from level scripts. Each shot grows the spread and
// kicks the camera up and sideways; both recover over time, and moving the
// mouse during a kick leaves the camera where the kick put it. Main thread only.
#pragma once

#include "gameobjects/agent/agent_controlled.h"
#include "gameplay/custom_game_records.h"
#include "gameplay/object/custom_object.h"
#include "gameplay/player/player_actions.h"
#include "gameplay/player/player_rules.h"
#include "npc/agent/agent_records.h"
#include "npc/hands/custom_base_agent.h"
#include "npc/inventory/item_info.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CCustomAgent;
class IGFX2DConsole;

// The controlled agent as the player's first base: the game object's update goes to PlayerUpdate,
// so that the sensation part's own update (a secondary base of the same name) keeps its meaning.
class CCustomPlayerAgent : public CAgentControlled {
public:
    using CAgentControlled::CAgentControlled;
    int OnUpdate(float time, float step) final { return PlayerUpdate(time, step); }

protected:
    virtual int PlayerUpdate(float time, float step) { return CAgentControlled::OnUpdate(time, step); }
};

class CCustomPlayer : public CCustomPlayerAgent,
                      public CCustomObject,
                      public CCustomBaseAgent,
                      public CCustomPlayerIface {
    CV_DECLARE_RTTI()

public:
    // Action kinds.
    enum EActionKind : int32_t {
        kActionNone = -1, kActionIdle = 0, kActionWeaponChange = 1, kActionReload = 2, kActionShoot = 3,
        kActionMelee = 4, kActionGrenade = 5, kActionUse = 6, kActionDie = 7
    };
    // Input actions of the game-play layer.
    enum EInput : int32_t {
        kInFire = 2000, kInAim = 2005, kInMelee = 2006, kInGrenade = 2011, kInUse = 2015, kInReload = 2020,
        kInFireMode = 2025, kInNextGrenade = 2040, kInBulletTime = 2045
    };
    // The script globals in binding order.
    enum EPlayerGlobal : int32_t {
        PG_THROWING_FORCE, PG_FINISH_MELEE_TIMEOUT, PG_RELOAD_WEAPON_TIMEOUT, PG_FINISH_SHOT_WEAPON_TIMEOUT,
        PG_NUM_ZOOM_CHANGE_STEPS, PG_THROW_Y_CORRECTION, PG_VELOCITY_ZOOM_MODE, PG_HEALTH_REPAIR_DURATION,
        PG_DAMAGE_SCR_COLOR, PG_DAMAGE_SCR_MAX_ALPHA, PG_DAMAGE_SCR_FADE_IN_TIME, PG_DAMAGE_SCR_HOLD_TIME,
        PG_DAMAGE_SCR_FADE_OUT_TIME, PG_COUNT
    };
    // The script events in binding order.
    enum EPlayerEvent : int32_t {
        PE_SNIPER_MODE, PE_NORMAL_MODE, PE_NORMAL_MODE_NONINTERPOLATING, PE_SHOULDER_MODE, PE_TRY_PICKUP, PE_COUNT
    };
    static const CCustomObject::t_global kPlayerGlobals[PG_COUNT];
    static const char* const kPlayerEventNames[PE_COUNT];
    // The health of the invulnerable player.
    static constexpr float kInvulnerable = 100000.0f;
    static constexpr float kLandingDamageSpeed = 100.0f;
    static constexpr float kLandingDamageScale = 5.0f;
    static constexpr float kUseReach = 40.0f;
    static constexpr float kUseIntervalMin = 0.18f, kUseIntervalMax = 0.22f;
    static constexpr float kMouseBlockTime = 0.1f;
    static constexpr float kMeleeProbeHeight = 15.0f, kMeleeProbeLength = 25.0f;
    static constexpr float kAimDistance = 1000.0f;
    static constexpr float kAimOnBlend = 0.25f, kAimOffBlend = 0.5f;
    static constexpr uint32_t kNoAiLineOfSightFlag = 0x800000;
    static constexpr const char* kWhiteTexturePath = "DATA\\TEXTURES\\white.tga";

    // The modes record (saved as a block of its own).
    class t_cp_mode : public CCustomGameRecord {
        CV_DECLARE_RTTI()

    public:
        t_cp_mode();

        int32_t toggle_dose_shot = 0;
        int32_t toggle_crouch = 0;
        int32_t forced_crouch = 0;
        int32_t previous_crouch = 0;
        float velocity = 1.0f;
        float sniper_zoom = 0.0f;
        float sniper_noise_pitch = 0.0f;
        float sniper_noise_yaw = 0.0f;
        float cached_mouse_sensitivity_x = 0.0f, cached_mouse_sensitivity_y = 0.0f;
        float cached_fovx = 0.0f, cached_fovy = 0.0f;
        CGameObjectRef fight_target;
        // Not saved.
        CObjRef use_target;
        int32_t fire_held = 0;
        int32_t block_mouse = 0;
        float block_time = 0.0f;
        TexHandle sniper_texture = 0;
    };

    CCustomPlayer(CGameBase* game, CSceneObject* scene_object);
    ~CCustomPlayer() override;

    // ---- identity ----
    void* QueryInterface(uint32_t crc, uint32_t code) override;
    CCustomObjectIface* GetCustomObject() override { return static_cast<CCustomObject*>(this); }
    CCustomObject& Part() { return *this; }
    CCustomBaseAgent& Hands() { return *this; }
    CScriptGlobalVar& PlayerGlobal(EPlayerGlobal which) { return m_player_globals[which]; }
    // The partner for everything global (null: the game is no rules game and no host gave one).
    IPlayerRules* Rules() const { return m_rules.get(); }
    void SetRules(std::unique_ptr<IPlayerRules> rules) { m_rules = std::move(rules); }

    // ---- game object ----
    int IsCompatible(CBaseObject* scene_object) override { return CAgentControlled::IsCompatible(scene_object); }
    // IsCompatible of the bound scene object, else the fatal message → false.
    bool CheckCompatibility(bool log);
    // The attach of the three parts, the white texture, the start values, the AI scene → 1.
    int OnCreate(CGameBase* game) override;
    void OnDestroy(CGameBase* game) override;
    int OnEvent(const CGameObjectEvent& event) override;
    int PostRead() override;
    int OnLanded(float impact_speed) override;
    int CanDive() override;
    int CanJump() override;

    // ---- control ----
    int HasControl() const { return m_player_control_enabled; }
    void EnableControl(bool enable, bool camera);
    bool CanFire(bool ignore_action);
    int IsAiming() const { return m_aiming; }
    int IsAimHeld() const { return m_aim_held; }
    // Swallows mouse-bound input actions until kMouseBlockTime after the time.
    void BlockMouseButtons(float time);

    // ---- view ----
    void SetViewMode(int32_t mode);
    bool CanEnterViewMode(int32_t mode);
    void ApplyWeaponCameraSettings();
    void UpdateVelocity();
    void SetAiming(float time, bool on);
    void UpdateAiming(float time, float step);
    // The sniper fields of view and the scope sway (view mode 3 with a weapon and a camera).
    void UpdateSniperView(float time);

    // ---- stance ----
    void SetCrouch(bool on);
    bool CanCrouch();
    // The scripts' forced crouch: on crouches and remembers whether the player crouched already;
    // off stands up again unless it did. Nothing when the stance may not change.
    void ForcedCrouch(bool on);
    int32_t GetStance();

    // ---- damage ----
    void TakeDamage(const CGameObjectEvent& event);
    void DamageReaction();
    // One regeneration step at the time, for a live player only (a dead one stays at its health).
    void UpdateHealthRepair(float time);
    void UpdateTestUseObject(float time);

    // ---- actions ----
    // Makes the eight action objects (kinds 0, 1, 3, 2, 4, 5, 6, 7 in that order).
    void CreateActions();
    // The object of the kind, null when absent.
    CCP_Action* GetAction(int32_t kind);
    // The kind's object becomes the pending action with the parameter (the default record without
    // one); an unknown kind clears the pending action.
    void SetNextAction(int32_t kind, const t_action_param* parameter = nullptr);
    // The kinds now current and pending (kActionNone for none).
    int32_t GetCurrentAction() const { return m_current ? m_current->GetKind() : kActionNone; }
    int32_t GetPendingAction() const { return m_pending ? m_pending->GetKind() : kActionNone; }
    // Makes the kind's object current without starting it (kActionNone: none).
    void SetCurrentAction(int32_t kind) { m_current = GetAction(kind); }
    // The arbitration between the pending and the current action, then the current one's step.
    void StepActions(float time);
    // A push of the dying body's ragdoll at the position along the unit direction (time < 0: now);
    // virtual so that a host may watch the fall.
    virtual void ApplyDyingImpulse(const Vec3& position, const Vec3& direction, float strength, float time)
    {
        ApplyControllerImpact(position, direction, strength, time);
    }
    // C_TryPickupObj with the object's name, its game object (null for none) and the object.
    void RaiseTryPickup(CSceneObject* object);

    // ---- shooting and recoil (custom_player_recoil.cpp, custom_player_shot.cpp) ----
    // The mixer channel of the raise and lower sequences, and their fades in seconds.
    static constexpr int kShotSequenceChannel = 1;
    static constexpr float kShotSequenceFade = 0.1f;
    // Whether a shot along the ray may go: a character the player fights (relationship 1) on the
    // line or near it allows it and becomes the fight target; one the player must not hit
    // (relationship 2), or a dead body with gore on, refuses it.
    bool SelectShotTarget(const Vec3& origin, const Vec3& direction);
    // One shot's growth of the spread and of the two camera kicks.
    void ApplyShotRecoil(float time);
    // The recovery of the spread and the kicks, and the kicks handed to the camera controller.
    void UpdateRecoil(float time, float step);
    // Folds the camera's pitch offset into its pitch.
    void ResetCameraKick();
    // The mouse motion of the input event; moving it enough during a kick stops both kicks.
    void OnMouseMove(const CGameObjectEvent& event);
    // The screen centre through the game camera: its origin and direction → false without one.
    bool ScreenCentreRay(Vec3* origin, Vec3* direction);
    // Where the crosshair meets the world: the first hit of the screen-centre ray (origin,
    // direction) within 1000 units, traced from level with the muzzle on (what lies between the
    // camera and the player is never aimed at), else the ray's point 1000 units out.
    Vec3 CrosshairPoint(const Vec3& origin, const Vec3& direction, const Vec3& muzzle);
    // The raise and lower sequences of the shooting: the node of the character's graph played once
    // on the shot channel → the sequence (empty when it cannot play) and its length in seconds.
    virtual CObjRef PlayShotSequence(const char* node, float* length);
    // Stops the sequence while it still plays.
    virtual void StopShotSequence(const CObjRef& sequence);
    float GetPitchKickOffset() const { return m_pitch_kick.offset; }
    float GetYawKickOffset() const { return m_yaw_kick.offset; }
    bool IsKickRunning() const { return m_pitch_kick.active || m_yaw_kick.active; }

    // ---- picking up ----
    // The scripts' pick-up: the inventory's take test with the explosive and capacity checks, the
    // object stored, then with autoswap a weapon of "ai_manipulate" kind 1-3 made the pending
    // change, else a new grenade slot selected unless the selected one still holds grenades.
    bool PickUpObject(CSceneObject* object);

    // ---- queries of the HUD and the input handling ----
    // The firearm record of the weapon in hand 0 (present false without one).
    npc_items::t_firearm_info HandWeapon();
    CCustomInventory::t_inv_slot* HandSlot();
    void GetAmmoInfo(int32_t* rounds, int32_t* reserve, int32_t* magazine);
    // The configuration path "ammo" reads the rounds of the weapon in hand 0 with its reserve, as a
    // float (what the HUD's gauges show); other paths as the game object reads them.
    bool ReadCVar(const CNTuple& path, CNTuple& value) override;
    bool IsBurstFireActive();
    bool HasReserveAmmo();
    bool HasOtherWeapon();
    bool HasMeleeTarget();
    // The character the melee probe hits, with the hit point and the probe's direction; or null.
    CCustomAgent* FindMeleeTarget(Vec3* point, Vec3* direction);
    bool CanSelectWeapon() const { return m_view_mode != 2 && m_view_mode != 3; }
    bool CanThrowGrenade();
    // The hands' shot spread of the weapon taken, and the spread now (the weapon's resting one while
    // no shot grows it).
    float GetShotSpread() const { return m_shot_spread; }
    float GetCurrentSpread() { return m_spread.active ? m_spread.offset : HandWeapon().spread_base; }

    // ---- drawing ----
    // The crosshair or the scope over the 2-D layer's virtual screen (1024 x 768).
    void DrawCrosshair(IGFX2DConsole* layer);

    // ---- CCustomPlayerIface ----
    bool GetCheatInfinityAmmo() override { return m_cheat_infinity_ammo != 0; }
    int32_t GetViewMode() override { return m_view_mode; }
    void SetCameraAim(float time, bool on) override { SetAiming(time, on); }
    void SetShotSpread(float spread) override { m_shot_spread = spread; }
    void SetToggleDoseShot(bool on) override { m_act_mode.toggle_dose_shot = on ? 1 : 0; }
    void RefreshViewFromWeapon() override;
    void RefreshSpeedFromWeapon() override { UpdateVelocity(); }
    CBaseObject* GetFightTarget() override;

    // ---- reflected members ----
    int32_t m_cheat_infinity_ammo = 0;
    int32_t m_autoswap_on_pick_up = 0;
    float m_shield = 0.0f;
    int32_t m_shots_enabled = 1;
    int32_t m_bullet_time_enabled = 1;
    t_cp_mode m_act_mode;
    int32_t m_player_control_enabled = 1;
    int32_t m_view_mode = 0;
    float m_default_velocity = 0.0f;
    float m_test_usable_timeout = -0.2f;
    int32_t m_use_icon_on = 0;

protected:
    int PlayerUpdate(float time, float step) override;

private:
    int OnInputBegin(const CGameObjectEvent& event, int32_t code);
    int OnInputEnd(const CGameObjectEvent& event, int32_t code);
    int OnInputAxis(const CGameObjectEvent& event);
    void OnFire();
    void RaisePlayerEvent(EPlayerEvent which);
    float Now();
    // The scene object's name ("" without one).
    const char* SceneName();
    void DrawCrosshairParts(IGFX2DConsole* layer, const npc_items::t_firearm_info& weapon);

    void StartPending(float time);
    void RegisterPlayerExports();
    void DestroyActions();

    std::unique_ptr<IPlayerRules> m_rules;
    CScriptGlobalVar m_player_globals[PG_COUNT];
    CScriptObject::t_sfunc m_player_events[PE_COUNT];
    std::array<std::unique_ptr<CCP_Action>, kActionDie + 1> m_actions;
    CCP_Action* m_current = nullptr;
    CCP_Action* m_pending = nullptr;
    int32_t m_aiming = 0;
    float m_aim_until = 0.0f;
    int32_t m_aim_held = 0;
    float m_last_repair_time = 0.0f;
    float m_shot_spread = 0.0f;
    TexHandle m_white_texture = 0;
    // The recoil springs (SmoothCD toward their targets; the smoothing time shrinks by the step).
    struct t_recoil_spring {
        bool active = false;
        bool rising = false;     // the pitch kick only
        float smooth_time = 0.0001f;
        float velocity = 0.0f;
        float amount = 0.0f;     // the pitch kick's amount, the yaw kick's total
        float offset = 0.0f;     // the current spread angle or kick offset
    };
    t_recoil_spring m_spread, m_pitch_kick, m_yaw_kick;
    // The mouse motion since the last kick.
    float m_mouse_accum_x = 0.0f, m_mouse_accum_y = 0.0f;
};
