// CCustomAgent: the non-player character. An agent (CAgent) that carries its
// AI state machine (CCA_AI_FSM, saved inside its record), the sensation-and-
// damage part of the game rules (held by composition, made by the rules'
// factory), the hands and inventory (CCustomBaseAgent, a secondary base), a
// receiver of delayed events (CEventTarget: events to a gone agent are
// dropped), its opponent, the cover location it holds, six context records
// (threat, aim, stance, velocity, look-at, facing) and its tuning parameters,
// script globals a level script may declare per character.
//
// Process-wide, while at least one agent is created in a scene: the damage-
// zone registry (bone name → zone, filled by the script's
// "C_PrepareDamageZones") and one hidden instance of the "Weapons\grenade"
// prefab, the template of grenades. OnCreate sets both up and counts the
// agent; OnDestroy (and an OnCreate that fails afterwards) uncounts it, and
// the last agent gone deletes both. Main thread only.
#pragma once

#include "foundation/object/event_queue.h"
#include "foundation/object/scene_object_refs.h"
#include "gameobjects/agent/agent.h"
#include "npc/agent/agent_records.h"
#include "npc/hands/custom_base_agent.h"
#include "npc/npc_imports.h"
#include "script/object/script_global_var.h"
#include "script/object/script_value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CAI_Metatask;
class CAI_Task;
class CAISector;
class CGroupObj;
class CCA_AI_FSM;
class CNpcCmdExecutor;

class CCustomAgent : public CAgent, public CCustomBaseAgent, public CEventTarget, private CCustomObjectHooks {
    CV_DECLARE_RTTI()

public:
    // The tuning parameters in binding order.
    enum ETuning : int32_t {
        T_DEBUG_LOG, T_FOLLOWER_MIN_DIST, T_FOLLOWER_MAX_DIST, T_FOLLOWER_USE_RUN, T_FOLLOWER_USE_RUN_DIST,
        T_FOLLOWER_COPY_POSE, T_FOLLOWER_CONTACT_DIST, T_AGENT_TYPE, T_GROUP_ID, T_SECTOR_ID,
        T_FADE_CORPSE_TIMEOUT, T_EXPLOSIVE_ID, T_FIRST_WEAPON_IDX, T_MAX_SEARCH_WAYPOINT_RADIUS,
        T_PALPOST_PREFERENTION, T_FIGHT_MIN_TIMEOUT_BETWEEN_FIRE, T_FIGHT_MAX_TIMEOUT_BETWEEN_FIRE,
        T_FIGHT_SELECT_SINGLE_SHOT_PROBABILITY, T_MIN_FIRE_TIME, T_MAX_FIRE_TIME,
        T_FIGHT_FIRE_WHEN_MOVE_PROBABILITY, T_FIGHT_PREFER_CROUCH_PROBABILITY,
        T_FIGHT_PREFER_RUN_WHEN_MOVE_PROBABILITY, T_CROSSHAIR_AVOIDANCE, T_CROSSHAIR_AVOIDANCE_TIMEOUT,
        T_CROSSHAIR_AVOIDANCE_DIST, T_COVER_SEARCH_RADIUS, T_USE_SNIPER_MODE, T_SNIPER_DRAW_LOF,
        T_SNIPER_SECTOR_ID, T_SNIPER_TARGET_DUMMIES_GROUP_ID, T_SNIPER_FIRST_SHOT_TIMEOUT_MIN,
        T_SNIPER_FIRST_SHOT_TIMEOUT_MAX, T_SNIPER_SMOOTH_TIME_WAYPOINT_MIN, T_SNIPER_SMOOTH_TIME_WAYPOINT_MAX,
        T_SNIPER_AIM_TIMEOUT_MIN, T_SNIPER_AIM_TIMEOUT_MAX, T_SNIPER_TARGET_NEAR_FIRE_TIMEOUT_MIN,
        T_SNIPER_TARGET_NEAR_FIRE_TIMEOUT_MAX, T_REAR_GUARD_POINT, T_REAR_STATIC, T_REAR_GRENADE_THROW_DISTANCE,
        T_REAR_GRENADE_THROW_DISTANCE_MIN, T_REAR_GRENADE_THROW_TIMEOUT_MIN, T_REAR_GRENADE_THROW_TIMEOUT_MAX,
        T_REAR_GRENADE_SELF_MURDERER, T_FIRE_PRECISION, T_EMOTION_FEAR, T_EMOTION_FEAR_FALL, T_EMOTION_SURPRISE,
        T_EMOTION_SURPRISE_FALL, T_DAMAGE_BULLET_TORSO, T_DAMAGE_BULLET_HEAD, T_DAMAGE_BULLET_HAND,
        T_DAMAGE_BULLET_LEG, T_ENABLE_HEAD_SHOTS, T_SPECTATOR_HEAR_RADIUS, T_APPROACHING_FLAG,
        T_APPROACHING_DIST, T_APPROACHING_TEST_PLAYERS_LOOK, T_AI_MATERIAL_TORSO, T_AI_MATERIAL_HEAD,
        T_AI_MATERIAL_HANDS, T_AI_MATERIAL_LEGS, T_DAMAGE_REACTION, T_COUNT
    };
    // The script events in binding order.
    enum EEvent : int32_t {
        EV_ON_DEATH, EV_ON_TAKE_DAMAGE_FINISHED, EV_ON_IDLE_MODE, EV_ON_DANGER_MODE, EV_ON_ALERT_MODE,
        EV_ON_FIGHT_MODE, EV_ON_DEATH_MODE, EV_ON_IDLE_STD, EV_ON_DANGER_STD, EV_ON_ALERT_STD, EV_ON_FIGHT_STD,
        EV_ON_DEATH_STD, EV_ON_DEATH_BEGIN, EV_ON_APPROACH_PLAYER, EV_ON_APPROACH_PLAYER_FINISHED,
        EV_CUSTOM_COMMENT, EV_COUNT
    };
    // One tuning parameter's binding: name, kind (0 string, 1 float, 3 int) and default.
    struct t_tuning {
        const char* name;
        int32_t kind;
        float number;
        const char* text;
    };
    static const t_tuning kTuning[T_COUNT];
    static const char* const kEventNames[EV_COUNT];
    static constexpr const char* kSharedGrenade = "Weapons\\grenade";

    CCustomAgent(CGameBase* game, CSceneObject* scene_object);
    ~CCustomAgent() override;

    // ---- game object ----
    int OnCreate(CGameBase* game) override;
    void OnDestroy(CGameBase* game) override;
    // The base agent's, the agent's and the machine's post-read; the aim starts again; the scene
    // object's disabled flag and the steering follow "activated_flag".
    int PostRead() override;
    // The setup check before a level starts: the agent's own, then its entity's "Group id" (an
    // existing "CCustomAIGroup" listing the agent's exact name) and "Activate on begin" (false with
    // a handled "OnBegin" is wrong); every problem is reported, the result false.
    bool Validate(CBaseObject* log) override;
    CCustomObjectIface* GetCustomObject() override { return m_custom_object.get(); }
    int HasGunInHand() override;
    // The patrol task heads for its next object, else the move task tells its parent.
    void OnNearMoveTarget() override;
    // The NPC's command table (npc_cmds.h); a name it does not know goes to the agent's.
    ICmdExecutor* FindCommand(const char* name, int32_t* id, int32_t* waits) override;
    int PrepareCommand(CCmdList* list, int32_t index, CBaseObject* log) override;
    ICmdExecutor* CreateCmdExecutor(const char* command, CCmdList* list, int32_t index, int32_t* state,
                                    int32_t* wait) override;

    // ---- the agent's own ----
    // The script function "Activate": "activated_flag", senses, waypoints, disabled flag, steering.
    void Activate(bool on);
    CCA_AI_FSM* GetFSM() const { return I_AI_FSM; }
    CScriptGlobalVar& Tuning(ETuning which) { return m_tuning[which]; }
    t_sfunc& Event(EEvent which) { return m_events[which]; }
    // The agent's own explosive template instance / the shared grenade, null when gone.
    CSceneObject* GetGrenadeTemplate() const;
    static CSceneObject* GetSharedGrenade();
    // A new instance of the template's (else the shared grenade's) prefab in the inventory → its key,
    // or -1.
    int32_t AddGrenadeToInventory();
    // The zone registered for the bone; 0 when none or without the registry.
    int32_t GetDamageZoneOfBone(const char* bone);
    // The script function "RegisterBoneToDamageZone" (no registry: false).
    bool RegisterBoneToDamageZone(const char* bone, int32_t zone);
    static bool HasDamageZoneRegistry();
    bool IsAliveAgent();
    bool HasNoGrenadeInHand();
    void StartCmdSequence(const char* name);
    int32_t GetRunningCmdTaskCode() const { return m_running_cmd_task_code; }
    void SetRunningCmdTaskCode(int32_t code) { m_running_cmd_task_code = code; }
    // The command list's state: 0-3 (2 the work has finished, 3 ...) as the command lists use it.
    int32_t GetCommandState() const { return m_command_state; }
    void SetCommandState(int32_t state) { m_command_state = state; }
    bool IsScheduledCmdSeq() const { return m_scheduled_cmd_seq_flag != 0; }
    void ClearScheduledCmdSeq() { m_scheduled_cmd_seq_flag = 0; }
    // The machine's tasks: fire (5), move (1), damage (15) and flash (16) reaction running; moving
    // in a manoeuvre.
    bool IsFiring();
    bool IsMoving();
    bool IsReactingToDamage();
    bool IsReactingToFlash();
    bool IsMovingFast();
    // The running, uninterrupted fire task holds or resumes its fire.
    void HoldFire(bool hold);
    // The running, uninterrupted move task is interrupted (unsuccessful, as when dying).
    void InterruptMove();
    // The move task's target (custom_agent_move_target.cpp): SetMoveTarget releases the waypoints
    // locked around the agent, without locking again (the held location stays held), and stores the
    // point; ReleaseMoveTarget forgets it; GetMoveTarget → false while none is stored.
    void SetMoveTarget(const Vec3& point);
    void ReleaseMoveTarget() { m_move_target.reset(); }
    bool GetMoveTarget(Vec3* out) const;
    std::optional<Vec3> m_move_target;
    // Not while moving fast; then without a running damage reaction, or 0.75 s after it began.
    bool CanReactToDamage();
    // The relationship of the two characters' sides (through the rules' AI scene) is friend (2) /
    // the object is an agent and the relationship is enemy (1).
    bool IsFriendOf(CGameObject* object);
    bool IsEnemyAgent(CGameObject* object);
    // The first hit along dir (normalised, 9999 long) → true with the hit point in end; else false
    // with the segment's far end.
    bool TraceRay(const Vec3& from, const Vec3& dir, Vec3* end);
    // yaw = atan2(z, x), pitch = acos(y) of the normalised direction (a zero one is the forward
    // axis (0, 0, 1)), and back.
    static void DirToAngles(const Vec3& dir, float* yaw, float* pitch);
    static void AnglesToDir(float yaw, float pitch, Vec3* dir);
    // The local point (z ahead, y up) turned about the vertical axis by the agent's heading, plus
    // its world position.
    void LocalToWorld(const Vec3& local, Vec3* world);
    // A scene object that is not static and is an animated model.
    int IsCompatible(CBaseObject* scene_object) override;
    // The fight manager the game had at creation; null without one.
    CCustomFightManagerIface* GetFightManager() const { return m_fight_manager; }
    uint32_t GetDebugColour() const { return m_debug_colour; }
    float GetActivationTime() const { return m_activation_time; }

    // ---- posture and attention ----
    // Stance (custom_agent_posture.cpp): a stance 1-12 blends the walker's crouch and picks the idle
    // animation; changes come at most every 2 s after the last blend ended unless forced.
    static constexpr float kStanceGap = 2.0f;
    void ChangeStance(float now, int32_t stance, float blend_time);
    void ScheduleStance(float now, int32_t stance, float blend_time, bool force);
    // Each frame: a deferred change that is due, then the idle animation's refresh.
    void UpdateStance(float now);
    // No blend runs (clears is_stance_changing once the blend has ended).
    bool IsStanceSettled(float now);
    // The stance 1-12, or mapped: 1 standing (crouch at most 0.5), 2 crouched.
    int32_t GetStance(bool mapped) const;
    // An NPC's GetStance, a player's crouch mapped (its stance 1 unmapped); 1 for anything else.
    static int32_t GetStanceOf(CGameObject* object, bool mapped);
    // The idle kind of the stance (unless forced, nothing while the move task runs).
    void UpdateIdleAnimation(float now, float blend_time, bool force);
    // Stores the idle kind and plays its idle-table entry when that changed.
    void SetCAIdleAnimation(float now, int32_t kind, float blend_time);
    int32_t GetCAIdleAnimation() const { return m_act_ca_idle_animation; }
    int32_t GetIdleAnimation() const { return m_act_idle_animation; }
    // The local release point of the action of that kind at the current crouch → true; false keeps
    // (0, 18, 5) in out.
    bool GetActionPoint(int32_t kind, float out[3]);
    // Behaviour mode 0-5 with the script's override set of its name (false: refused, or mode 2 and
    // above 5, which select none); movement mode 0-4 with its gait and speed.
    bool SetBehaviourMode(int32_t mode);
    int32_t GetBehaviourMode() const { return m_behaviour_mode; }
    // The override set the last SetBehaviourMode selected, null when none.
    const char* GetOverrideSetName() const { return m_override_set; }
    void SetMovementMode(int32_t mode);
    int32_t GetMovementMode() const { return m_velocity_ctx.velocity; }
    void SetCustomVelocity(float speed) { m_velocity_ctx.custom_velocity = speed; }

    // Task dispatch (custom_agent_dispatch.cpp). arguments holds the script call's values, the
    // task name first.
    void PushTask(const char* name, const t_script_params& arguments);
    void EndTask(const char* name);
    // Interrupts the task of that code while it runs.
    void EndTaskByCode(int32_t code);
    void ResetAI(float now, bool stop_metatask, bool interrupt_tasks);
    // A metatask making way for next interrupts its task → whether the task no longer runs.
    static bool InterruptTask(CAI_Task* task, float now, CAI_Metatask* next);
    // Switches the mode (not to the current one, nor above 5, nor when refused) and raises its event.
    void ChangeBehaviourMode(int32_t mode, CGameObject* first, CGameObject* second);
    void RaiseStdBehaviourEvent();

    // Facing and look-at (custom_agent_facing.cpp); status 0 idle, 1 set, 2 followed, 3 release,
    // 4 fading out.
    void FaceToPosition(const Vec3& point, float blend, bool force);
    void FaceToDirection(const Vec3& direction, float blend, bool force);
    void FaceToObject(CGameObject* object, float blend, bool force);
    void FaceToObjectByName(const char* name, float blend, bool force);
    int32_t ReleaseFacing();
    bool IsFacingTargetValid();
    bool IsFacingDone();
    bool GetFacingTargetPos(Vec3* out);
    CGameObject* GetFacingTargetObject(Vec3* out);
    void UpdateFacing(float now);
    void LookAtPosition(const Vec3& point, const Vec3& weights, float blend);
    void LookAtObject(CGameObject* object, const Vec3& weights, float blend);
    void LookAtObjectByName(const char* name, const Vec3& weights, float blend);
    void ReleaseLookAt();
    bool IsLookAtActive() const { return m_lookat_ctx.status == 1 || m_lookat_ctx.status == 2; }
    bool GetLookAtPoint(Vec3* out);
    CGameObject* GetLookAtTargetObject(Vec3* out);
    void UpdateLookAt(float now);
    // A target's point: the bone's position on an agent that has it, else its world box's centre
    // (its position without a box); false without a target.
    static bool GetTargetPoint(CGameObject* target, int32_t bone, Vec3* out);
    // The game object of the named object of the agent's scene, or null.
    CGameObject* FindGameObjectByName(const char* name);

    // Aiming (custom_agent_aim.cpp).
    void AimToObject(float now, CGameObject* object);
    void AimToFightTarget(float now);
    void AimToPosition(float now, const Vec3& point, bool noise);
    void RandomAim(float now, bool vertical);
    void StopAim();
    void RestartAim() { m_aim_ctx.status = 1; }
    void ReleaseAim();
    bool IsAiming() const { return m_aim_ctx.IsAiming(); }
    bool IsRandomAiming() const { return m_aim_ctx.rnd_aim_flag && IsAiming(); }
    CGameObject* GetAimTargetObject() const { return m_aim_ctx.target_object.Get(); }
    bool GetAimTargetWorldCoords(Vec3* out);
    bool IsAimTargetValid(CGameObject* object);
    bool TryAimToRightDirection(float now, Vec3* out, bool vertical);
    bool IsFireToAimedObjPossible(float now, int32_t* bone);
    bool GetFirePoint(Vec3* out) const;
    void UpdateAim(float now) override;
    // A free direction within the cone around direction (the given one first) → true with it.
    bool GetFreeLookDir(const Vec3& origin, const Vec3& direction, float cone, int32_t samples, float range,
                        CGameObject* object, bool pick_random, Vec3* out);

    // Comments and debug text (custom_agent_comments.cpp); both log only with "debug_log" set.
    bool Comment(float time, int32_t code, const char* text);
    bool CommentLog(float time, uint32_t colour, const char* text);
    void RaiseCustomComment(float time, int32_t code, const char* text);
    int GetDebugText(std::string* text, uint32_t* colour) override;
    void DumpAIState();
    // The decision comment of the code with its argument (cut to the buffer).
    static std::string CommentText(int32_t code, const char* argument);


    // ---- positions, opponents and script functions ----
    // Sector restriction, waypoint locks, held location and position search
    // (custom_agent_positions.cpp). The sector token is the CRC-32 of the sector's name.
    static constexpr float kWaypointLockRadius = 12.0f;
    static constexpr float kNearPost = 2.0f;
    // "sector_id": nothing, a group of sectors (a scene CGroupObj) or a sector of the scene's set.
    void ResolveSector();
    // "sniper_sector_id" / "sniper_target_dummies_group_id".
    void ResolveSniperSector();
    void ResolveSniperDummies();
    bool HasSectorRestriction() const;
    // Whether the sector (null: none) lies within the restriction.
    bool IsInMySector(CAISector* sector);
    CAISector* GetSector() const { return m_sector; }
    CGroupObj* GetSectorGroup() const;
    CAISector* GetSniperSector() const { return m_sniper_sector; }
    CGroupObj* GetSniperGroup() const;
    CGroupObj* GetSniperDummies() const;
    // A random waypoint of the sector restriction → true with its index and position.
    bool GetRandomWaypointFromAISector(Vec3* position, int32_t* waypoint);
    // Reserves the free (or own) waypoints around the position; false without waypoint data.
    bool LockPositionWaypoints(const Vec3& position);
    // Releases the locks that are not the held location's, then locks again here when asked.
    bool UnlockPositionWaypoints(bool relock);
    bool IsOwnLockedWaypoint(int32_t waypoint) const;
    // The held location's and the locked waypoints (at most kMaxOwnWaypoints) in out.
    static constexpr int32_t kMaxOwnWaypoints = 8;
    void CollectOwnWaypoints(int32_t* out, int32_t* count) const;
    // Holds the location (releasing the one held; null holds nothing): post and waypoints reserved.
    void HoldLocation(const t_fm_location_dscr* location);
    void HoldLocationAt(int32_t waypoint, const Vec3& position, int32_t second, const Vec3& second_position);
    void ReleaseHeldLocation();
    // The held location, or null when it holds nothing.
    t_fm_location_dscr* GetHeldLocation();
    // Within 2 units of: 1 the main waypoint, 2 the post, 0 either.
    bool IsAtHeldLocation(int32_t which);
    // The held post's scene object and its interface, null when none.
    CGameObject* GetHeldPost(CCustomPalpostIface** post = nullptr) const;
    // Kind 1: the covered flag; kind 2: the cover-post reservation.
    void SetReservation(bool flag, int32_t kind, CGameObject* post);
    bool IsCovered() const { return m_covered; }
    bool IsPostReserved() const { return m_post_reserved; }
    CGameObject* GetReservedPost() const { return m_reserved_post.Get(); }
    // Kind 2: no agent of the AI scene has reserved the post (the asking one included).
    static constexpr int32_t kMaxPostCheckAgents = 1024;
    bool IsPostFree(int32_t kind, CGameObject* post);
    // The angle between the held post's forward axis and the opponent (0 .. 2π when signed).
    float GetAngleToOpponentFromCover(bool signed_angle);
    // Whether the target can be seen from the position (mode 1 standing eye, else crouched).
    bool CanSeeFrom(const Vec3& position, int32_t mode, CGameObject* target);
    bool IsFollowing();
    // Fills the search request; the positions are kept in the caller's leader / own position.
    void FillPositionQuery(t_position_query* query, const Vec3* data, int32_t a, int32_t b, float radius,
                           Vec3* leader_position, Vec3* own_position, int32_t max_followers);
    // The request's follower part: the leader as anchor with the follow ring, the own position and
    // the other followers' places (at most max_followers, this agent skipped); needs IsFollowing.
    void FillFollowerQuery(t_position_query* query, Vec3* leader_position, Vec3* own_position,
                           int32_t max_followers);
    // The range of the firearm in hand 0, 150 without one.
    float GetWeaponRange();
    // The agent's current AI sector lies within its restriction.
    bool IsCurrentSectorAllowed();
    // The follower's place near its leader (custom_agent_follow.cpp): the held location is released
    // first; then the best waypoint in the follow ring facing the opponents, else one that sees the
    // leader, else (outside its allowed sectors) a random waypoint of its area, which it then holds.
    // → the fight manager's record (copy it before the next search) or the held location; null
    // without a leader or a place.
    t_fm_location_dscr* FindFollowPosition();
    // The leader's stance as GetStanceOf reports it (mapped passed on), 1 without a leader.
    int32_t GetLeaderStance(bool mapped);
    // A follower runs to its place: "follower_use_run" is set and the leader is at least
    // "follower_use_run_dist" away (false without a leader).
    bool RunsToLeader();
    // The fight manager's best location (with the fall-backs unless no_fallback); the held location
    // stays held whatever the answer.
    t_fm_location_dscr* GetBestPosition(const Vec3* data, int32_t a, int32_t b, float radius, bool no_fallback);

    // Opponents and threats (custom_agent_opponents.cpp).
    static constexpr int32_t kMaxOpponentCandidates = 32;
    static constexpr int32_t kMaxHelpers = 16;
    static constexpr float kHelpRadius = 200.0f;
    bool SelectNewOpponent(bool visible_only);
    // A candidate's score: the weight shared among its attackers, then by distance (up to 50 × 1000,
    // up to 100 growing to × 100, beyond unchanged).
    static float OpponentScore(float weight, int32_t attackers, float distance);
    CGameObject* FindNearestEnemyInGroup(CGroupObj* group);
    bool ReactToAttacker(CGameObject* attacker);
    bool RegisterThreat(CGameObject* object);
    float GetThreatWeight(CGameObject* object, float now);
    // 0 ignore, 1 manoeuvre, 2 throw it away, 3 react in sight of it; distance -1 without a threat.
    int32_t ChooseThreatReaction(float* distance);
    CSceneObject* FindHazardNearOpponent();
    bool AskFriendsForHelp(float now, CCustomAgent** friend_agent);
    void SetEnemyGroup(CSceneObject* object);
    CSceneObject* GetEnemyGroup() const;
    bool CanOpposePlayer(bool check_movement);
    // The relationship of this agent's side to the object's → true with it.
    bool GetRelationTo(CGameObject* object, t_ai_relationship* out);
    // The character the object fights (an NPC's opponent, a player's fight target), or null.
    static CGameObject* GetFightTargetOf(CGameObject* object);
    CCustomAISceneIface* GetAIScene() const;

    // Script functions (custom_agent_script.cpp), registered by the constructor.
    void RegisterScriptExports();
    // The entity's entries of the event that apply to this agent include one that blocks the
    // standard handler.
    bool IsStdEventHandlerBlocked(const char* event);
    // The event's entity entries (values: event, path, name, arguments): none, or a blocking one,
    // → true; otherwise the call of the path on the scene object → false when an argument does not
    // convert.
    bool ProcessUnhandledEvent(const t_script_params& params);
    // The bone's impact through the motion controller (an unknown bone is logged) → true.
    bool ApplyImpact(const char* bone, const Vec3& direction, float magnitude);
    // The bone's world matrix (the scene object's node, else the model's skeleton bone) → true.
    bool GetBoneWorldMatrix(const char* bone, Matrix44* out);
    bool ChangeFightModel(const char* model);
    bool SpectatorCanListenMe();

    // ---- update, damage, shooting and throwing ----
    // The frame's update (custom_agent_update.cpp): while active, an AI step every 0.1-0.14 s of game
    // time (senses with a step of at most 0.1, command-list action, machine, sniper aim, emotions,
    // approach, automatic comment), then aim, look-at, facing and stance; always the agent's update.
    int OnUpdate(float time, float step) override;
    static constexpr float kAIStepMin = 0.1f;
    static constexpr float kAIStepMax = 0.14f;
    // The sniper's aim (started by the fire task, cleared when it ends).
    struct t_sniper_aim {
        bool active = false;
        bool settled = false;
        Vec3 line_end;
        Vec3 aim_point;
        float smooth_time = 0.0f;
        float yaw = 0.0f, pitch = 0.0f;
        float yaw_velocity = 0.0f, pitch_velocity = 0.0f;
    };
    void StartSniperAim(float now, const Vec3& start, const Vec3& aim, bool random_offset, const Vec3& noise_target);
    // → false without hand 0's muzzle (nothing changes).
    bool UpdateSniperAim(float now, float dt, Vec3* muzzle);
    void DrawLineOfFire(float now, const Vec3& from);
    void StopSniperAim() { m_sniper.active = false; }
    const t_sniper_aim& GetSniperAim() const { return m_sniper; }
    void UpdateEmotions(float now);
    void UpdateApproach(float now);
    void UpdateAutomaticComment(float now);
    float GetNextAITime() const { return m_next_ai_time; }

    // Events (custom_agent_damage.cpp): game-object events by type (9 flash / fly-by, 17, 22, 24
    // damage, 25 instant death; others the game object's), and the delayed events 35002 (the last
    // grenade's body active again) and 35100 (one shot of the hand in payload word 0).
    static constexpr int32_t kEventGrenadeReleased = 35002;
    static constexpr int32_t kEventWeaponShot = 35100;
    int OnEvent(const CGameObjectEvent& event) override;
    int OnEvent(int32_t kind, void* payload, float event_time, float now) override;
    void TakeDamage(const CGameObjectEvent& event);
    // 0.25 while covered, else 0.5 when crouched → true; false: no factor.
    bool GetStanceDamageFactor(float* factor);
    bool IsHeadShot() const { return m_head_shot != 0; }
    // The impact of the killing hit, read once by the dying (GetPendingImpact clears it when asked).
    void SetPendingImpact(float now, const Vec3& position, const Vec3& impact);
    bool GetPendingImpact(Vec3* position, Vec3* impact, bool clear);
    using CCustomBaseAgent::GetPendingImpact;  // the hands' impacts while alive
    // A shooter fired at this agent: an agent neither fighting nor alert whose hearing is on turns alert.
    void OnShotAt(CGameObject* shooter);

    // Weapons (custom_agent_weapon.cpp). Hand 0's firearm: the shots of one trigger pull posted as
    // delayed events → true with the burst choice and when the last shot ends; false without a
    // firearm or for a rate or burst length of 0 or less (logged).
    bool ScheduleWeaponFire(float now, bool prefer_single, bool prefer_burst, bool* burst, float* end_time);
    // The shots of one round of the hand's firearm → true when a direct projectile hit the aim target.
    virtual bool FireWeapon(float now, int32_t hand, CGameObject* target, const Vec3& aim, bool apply_error,
                            bool direct);
    // Hand 0's launcher round: a rocket flies along the muzzle, an explosive is thrown along it.
    bool FireLauncher(float now, float* next_time);
    void ThrowGrenade(float now, int32_t hand, CGameObject* target, const Vec3& velocity, int32_t kind,
                      int32_t stance);
    // The first of 10 launch speeds in [min, max] whose path is clear → true with its velocity; false
    // with the blocking scene object (null when none is known).
    bool TestThrowTrajectory(const Vec3& from, const Vec3& to, float min_speed, float max_speed, CGameObject* target,
                             bool high_arc, Vec3* velocity, CSceneObject** blocker);
    // The target point moved off by the shooter's imprecision (the target itself when exact or at
    // the shooter's point).
    void GetErrorTarget(const Vec3& target, CGameObject* target_object, const Vec3& from, float precision,
                        float surprise, float fear, Vec3* out);
    CSceneObject* GetLastGrenade() const;

private:
    // "C_OnTakeDamage": the rules part's bound handle, else the agent's own.
    t_sfunc& TakeDamageEvent();
    t_sfunc m_take_damage_event;
    // The sniper's aim, the killing hit's impact and the grenade thrown last.
    t_sniper_aim m_sniper;
    struct t_pending_hit {
        bool set = false;
        float time = 0.0f;
        Vec3 position;
        Vec3 impact;
    } m_pending_hit;
    CSceneObjectRef m_last_grenade;

public:

    // ---- reflected members ----
    t_fm_location_dscr m_holded_location;
    CCA_AI_FSM* I_AI_FSM = nullptr;  // owned; a plain pointer, as the saved form reaches it
    CCustomOpponent m_opponent;
    CGameObjectRef m_fight_group;
    int32_t m_behaviour_mode = 0;
    uint32_t m_ai_sector_tkn = 0;
    int32_t m_ai_sector_changed = 0;
    CGameObjectRef m_leader;
    int32_t m_follow_enabled = 0;
    int32_t m_lock_position_waypoints[3] = {-1, -1, -1};
    t_ca_threat_ctx m_registered_threat;
    t_ca_aim_ctx m_aim_ctx;
    t_ca_stance_ctx m_stance_ctx;
    t_ca_velocity_ctx m_velocity_ctx;
    t_ca_lookat_ctx m_lookat_ctx;
    t_ca_facing_ctx m_facing_ctx;
    int32_t m_act_ca_idle_animation = 0;
    int32_t m_act_idle_animation = 23;
    float m_last_emotion_update_time = -1.0f;
    float m_automatic_comment_time = -1.0f;
    int32_t m_scheduled_cmd_seq_action = 0;
    int32_t m_scheduled_cmd_seq_flag = 0;
    int32_t m_cmd_sequence_exec_flag = 0;
    CSharedStr m_cmd_sequence_id;
    float m_approaching_test_time = -0.33f;
    int32_t m_approaching_state = 0;
    int32_t m_animation_set_idx = 0;

private:
    bool IsSensationMarked() override;
    int32_t GetDamageZone(const char* bone) override { return GetDamageZoneOfBone(bone); }
    void RegisterMemberTable();
    void BindTuningAndEvents();
    // The shared registry and grenade, counted for this agent; false leaves nothing counted.
    void AcquireShared();
    // Uncounts what AcquireShared counted (idempotent); the last agent deletes both.
    void ReleaseShared();
    // The scene object's disabled flag and the steering follow "activated_flag".
    void ApplyActivation();
    // The scene object's disabled flag off and steering on, or the reverse.
    void SetEnabledInScene(bool on);

    std::unique_ptr<CCustomObjectIface> m_custom_object;
    std::unique_ptr<CNpcCmdExecutor> m_npc_cmd_executor;  // made on the first command found
    CScriptGlobalVar m_tuning[T_COUNT];
    t_sfunc m_events[EV_COUNT];
    CSceneObjectRef m_explosive_template;
    bool m_counted_zones = false;
    bool m_counted_grenade = false;
    int32_t m_command_state = 0;
    int32_t m_running_cmd_task_code = -1;
    int32_t m_head_shot = 0;
    float m_activation_time = 0.0f;
    float m_next_ai_time = -1.0f;
    float m_last_ai_time = -1.0f;
    uint32_t m_debug_colour = 0;
    CCustomFightManagerIface* m_fight_manager = nullptr;
    const char* m_override_set = nullptr;
    // The sector restriction, the sniper's sectors and dummies, the enemy group (scene objects),
    // the covered flag and the cover-post reservation.
    CAISector* m_sector = nullptr;
    CSceneObjectRef m_sector_group;
    CAISector* m_sniper_sector = nullptr;
    CSceneObjectRef m_sniper_group;
    CSceneObjectRef m_sniper_dummies;
    CSceneObjectRef m_enemy_group;
    bool m_covered = false;
    bool m_post_reserved = false;
    CGameObjectRef m_reserved_post;
};
