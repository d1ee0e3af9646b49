// CAgent ("game_agent"): the character game object. A walker (biped
// locomotion graph) bound to an animated model, tied every frame to three
// outside things: a physics agent of the scene's physics context (I_Agent,
// which moves it along paths with collision and turning limits), an
// AI-sector agent (which keeps it listed in the AI sector subdivision and
// tells zones when it changes sector) and a hearing listener registered
// with the scene's AI soundscape (heard sounds arrive as event 17).
//
// A scene without a physics context gives an agent without physics agent:
// every use checks, and the getters answer identity, zeros and 0. Bones are
// CBoneInterfaces on the model's animated object, bound by name at OnCreate
// (null where the skeleton lacks the bone); the two LOD bone sets are weight
// tables built from the animation engine's skeleton maps of their names.
// The physics agent, sector agent, bones and sets are made at OnCreate and
// released at OnDestroy; the listener lives from construction to
// destruction. Moves to a point follow a path planned over the scene's
// "ai_waypoints" set (agent_moveto.cpp); in manoeuvre mode a ragdoll made by
// the physics context animates the model until OnDestroy releases it
// (agent_manoeuvre.cpp). Main thread only.
#pragma once

#include "gameobjects/agent/agent_walker.h"
#include "cinematics/sound/scene_sound.h"
#include "foundation/object/obj_ref.h"
#include "game/game_imports.h"
#include "script/object/script_global_var.h"

#include <memory>
#include <vector>

class CAIAgent;
class CAISoundscape;
class CBoneInterface;
class CBoneWeightTable;
class CNavigNode;
class CPhysAgentAI;
class CPhysSimCtx;
class CQuorvInterface_Ragdoll;
class CQuorvShellExtractor;
class CQuorvSimCtx;
class CScene;
class CAgentFacialCtrl;
class CAgentHearing;
class CAgentSayExecutor;
class CSoundEmitter;

class CAgent : public CAgentWalkerDummy, public CGameAgentIface {
    CV_DECLARE_RTTI()

public:
    static constexpr int kBoneCount = 11;
    static constexpr int kLodSetCount = 2;
    static constexpr int kPathCapacity = 64;
    static constexpr float kUnset = -1e9f;
    // Scene-object system flag the agent sets while it is created.
    static constexpr uint32_t kCreatedFlag = 0x1000;
    // Translation and axis tolerances below which the physics transform does not move the scene object.
    static constexpr float kMoveTolerance = 0.001f;
    static constexpr float kAxisTolerance = 0.0000152304f;
    // Default turning rate and the fast rate of travel facing (radians per second).
    static constexpr float kTurnRate = 4.712389f;
    static constexpr float kFastTurnRate = 6.2831855f;
    // The listener's height without a physics agent.
    static constexpr float kDefaultEarHeight = 15.3f;
    // Largest manoeuvre state a save may carry.
    static constexpr int32_t kMaxSavedState = 1 << 20;
    static constexpr int32_t kRecordVersion = 2;
    // The names of m_bones and m_lod_bone_sets by index.
    static const char* const kBoneNames[kBoneCount];
    static const char* const kLodSetNames[kLodSetCount];

    // What the path search asks a move request's filter about each candidate waypoint: the penalty
    // added to its estimate.
    class IMovePathFilter {
    public:
        virtual ~IMovePathFilter() = default;
        virtual float Penalty(int32_t waypoint, const Vec3& position) = 0;
    };
    // A move-to request: the target point, a final direction (zero for none), a value this class
    // does not read, the path search's filter (null for none; borrowed for the move-to), and the
    // navigation-graph node the route runs to (null: the path goes over the waypoint set; borrowed
    // for the move-to).
    struct MoveRequest {
        Vec3 target;
        Vec3 final_dir;
        float value = 0.0f;
        IMovePathFilter* filter = nullptr;
        CNavigNode* route_goal = nullptr;
    };
    // Distances and speeds of a biped manoeuvre over its five directions.
    struct ManoeuvreStats {
        float min_distance = 0.0f;
        float max_distance = 0.0f;
        float min_speed = 0.0f;
        float max_speed = 0.0f;
        float half_min_distance = 0.0f;
    };
    // Motion, manoeuvre and turning state.
    struct t_motion_state {
        Matrix44 move_target_tm;     // facing from the start toward the target, at the target
        int32_t move_has_dir = 0;    // the request carries a final direction
        int32_t move_tag = -1;
        int32_t move_stop_req = 0;   // TerminateMoveTo was called
        int32_t move_repath_req = 0; // a new SetupMoveTo arrived while moving
        float move_start_time = 0.0f;
        MoveRequest request;
        int32_t move_state = 5;      // 1 start, 2 moving, 3 blocked, 4 arrived, 5 finished
        int32_t mode = 0;      // 0 idle, 1 move-to, 2 direction, 3 manoeuvre, 4, 5 action
        int32_t finished = 1;  // the last move-to or action finished
        int32_t near_target_signalled = 0;
        float velocity = 0.0f; // the velocity last set
        float biped_yaw_offset = 0.0f;
        Vec3 path[kPathCapacity];
        int32_t path_length = 0;
        float turn_speed = kUnset;
        Vec3 look_at = Vec3(0.0f, kUnset, 0.0f);
        float last_yaw_error = 1e9f;
        float path_turn_start = kUnset;  // remaining distance when the path turn began; kUnset: none
        float path_turn_from = 0.0f;
        float path_turn_to = 0.0f;
        int32_t manoeuvre_index = 0;
        float manoeuvre_dir[4] = {};
        float saved_velocity = 0.0f;
        float manoeuvre_speed_scale = 1.0f;
    };

    CAgent(CGameBase* game, CSceneObject* scene_object);
    ~CAgent() override;

    // ---- game object ----
    const char* GetClassId() const override { return "game_agent"; }
    int RTTI() override { return 1; }
    std::string GetEditorCategory() override { return "Agents"; }
    int OnCreate(CGameBase* game) override;
    void OnDestroy(CGameBase* game) override;
    int OnUpdate(float time, float step) override;
    // Fails with its message when the scene object lacks SCENE_OBJECT_AI_DONTBLOCK_LINEOFSIGHT.
    bool Validate(CBaseObject* log) override;
    // "Say" / "Shout" with a string speak it (normal / loud), first result true; else the base's.
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override;
    using CAgentWalkerDummy::CVarCall;
    // "say" and "say_wait" (one v-sound name; the second waits while it plays), else the base's.
    ICmdExecutor* FindCommand(const char* name, int32_t* id, int32_t* waits) override;
    // An undefined v-sound is reported and still accepted.
    int PrepareCommand(CCmdList* list, int32_t index, CBaseObject* log) override;
    ICmdExecutor* CreateCmdExecutor(const char* command, CCmdList* list, int32_t index, int32_t* state,
                                    int32_t* wait) override;
    bool WriteObject(COStream* stream, void* context) override;
    // Fails on a bad token, a version below 1, or a state size outside 0..1 MB (nothing allocated).
    bool ReadObject(CIStream* stream, void* context) override;
    int PostRead() override;
    CGameAgentIface* GetAgent() override { return this; }
    // A transform given to the scene object from outside (a teleport) goes to the sector agent and
    // the physics agent too, except in manoeuvre mode and while the agent places itself.
    void OnSetTransform(const Matrix44& new_local, const Matrix44& old_local) override;

    // ---- CGameAgentIface ----
    float GetHeight() override;
    int GetRefPointMatrix(int32_t index, Matrix44* out) override { return GetBoneTM(index, out) ? 1 : 0; }
    float GetAgentTime() override { return GetCurrentTime(); }
    void SetMotionEnabled(int enabled) override { m_motion_enabled = enabled; }
    int GetMotionEnabled() const { return m_motion_enabled; }

    // ---- the agent's operations ----
    virtual CPhysAgentAI* GetPhysAgent() { return I_Agent; }
    virtual void SetVelocity(float velocity);
    virtual void GetMoveVelocity(Vec3* out);
    virtual float GetVelocity();
    virtual int GetMoveMode() { return m_motion.mode; }
    virtual int IsLocomotionFinished() { return m_motion.finished || m_motion.mode == 0; }
    virtual int CancelMoveTo();
    virtual int CanMove() { return m_motion.mode != 4 && m_motion.mode != 5; }
    // Asks the running move-to to end (false in modes 4 and 5).
    virtual int TerminateMoveTo();
    // Plans a path to the request's target and starts the move-to (mode 1), or hands the running
    // one the new path → 1; 0 after TerminateMoveTo when no path is found (no waypoint set, no
    // physics context, a non-finite target).
    virtual int SetupMoveTo(const MoveRequest& request);
    // The path between the two transforms' positions into points (count written) → 1: with a
    // route goal, FindGraphRoute's; else the scene's "ai_waypoints" set's; 0 without the set or
    // when it finds none.
    virtual int FindPath(const Matrix44& from, const Matrix44& to, Vec3* points, int capacity, int32_t* count,
                         const MoveRequest& request);
    // The route over the goal's navigation graph: the graph's search from its node nearest the
    // start to the goal; the points are the start, then the nodes' positions (the first left out
    // when it lies within a unit of the start and is not the goal) → 1 with one log line of the route; 0 (logged) when
    // the search finds no path or the path does not fit the capacity.
    int FindGraphRoute(const Vec3& start, CNavigNode* goal, Vec3* points, int capacity, int32_t* count);
    // Switches the physics agent on or off (off also ends the motion) → 1; nothing in manoeuvre mode.
    virtual int EnableSteerObj(int enable);
    virtual void OnMoveStarted() {}
    virtual void OnMoveStopped() {}
    virtual void OnNearMoveTarget() {}
    virtual bool GetBoneTM(int index, Matrix44* out);
    virtual CBoneInterface* GetBone(int index);
    virtual CBoneWeightTable* GetLODBoneSet(int index);
    virtual void GetCollisionSize(float* height, float* radius);
    virtual bool SetCollisionSize(float height, float radius);
    virtual void SetLookAtPoint(const Vec3& point) { m_motion.look_at = point; }
    virtual float GetLookAtYawError();
    // Speaks the voice line from the head: null or "" ends the current line → true; a name the
    // sound system cannot resolve is reported ("Cannot say") → false, nothing changed. A voice line
    // (kind 0) plays as a 3-D one-shot at the head with the normal or loud (loud above 0) distances
    // and the speech cone; a shader or file name ends the current line and plays nothing here. The
    // face then plays the lip-sync sentence of the name, when there is one.
    virtual bool Say(const char* text, int loud);
    // True while the current line's emitter still plays.
    virtual bool IsSpeaking();
    // The face: made and loaded at OnCreate (kept unloaded when the model has no facial graph),
    // deleted at OnDestroy.
    void CreateFacial();
    void DestroyFacial();
    CAgentFacialCtrl* GetFacial() const { return m_facial.get(); }
    // A new extractor for the context and scene, and its Spawn (a test's agent stands in for them).
    virtual CQuorvShellExtractor* MakeShellExtractor(CQuorvSimCtx* context, CScene* scene);
    virtual int SpawnShell(const Matrix44& tm, int weapon_class, const Vec3& velocity, float speed);
    // A random expression 1-5 at once, then the pose made current again.
    void RandomExpression();
    // Each frame but in manoeuvre mode: starting to aim shows expression 6-9, stopping shows 0 (both
    // over 0.2 s, from this frame's time, the face advanced first).
    void UpdateFacial(float time);
    // Each frame: a foot that newly touches the ground while the agent moves (modes 1, 2) plays
    // its foot sound (the left one first, at most one a frame); then the voice line follows the head.
    void UpdateFootContacts(float time, float step);
    // The foot sound of that foot (left when 1): nothing when the agent is 100 or more from the
    // sound listener or the foot bone is unbound; else the ground's sound shader at the foot.
    virtual void PlayFootSound(int left);
    // The controlled agent's feet, each frame: the scene's sound listener goes to the head; then,
    // while a flag is set and the movement state is 1, a newly touching foot plays its sound as in
    // UpdateFootContacts (flags left, right).
    void UpdateControlledFootContacts(const int32_t foot_down[2], int movement_state);

    // ---- weapons (agent_weapon.cpp) ----
    // Where shells leave a weapon whose model has no "weapons_extract" part (the weapon's frame).
    static Vec3 DefaultEjectionPoint() { return Vec3(0.0f, 1.0f, 1.0f); }
    // The shell extractor of the scene's physics context, made once, added to the scene and started
    // → true; false without a plug-in context or when it does not start.
    bool CreateShellExtractor();
    // Stops the extractor, takes it out of the scene and deletes it → 1.
    int DestroyShellExtractor();
    // The extractor while it lives (the scene may delete it first).
    CQuorvShellExtractor* GetShellExtractor() const;
    // Fills the weapon cache: the class of the "CWeaponFirearm"/"weapon_info" kind (0 without the
    // record) and the ejection point → true; false for a refused kind, again on every call for that
    // weapon.
    bool PrepareWeapon(CSceneObject* weapon);
    // A spent shell from the weapon held at the world transform: the extractor gets the ejection
    // transform in the world, the weapon class, the agent's movement velocity and the default
    // speed → its answer; false without extractor or for a refused weapon.
    bool EjectShell(CSceneObject* weapon, const Matrix44& weapon_tm);
    int GetWeaponClass() const { return m_weapon_class; }
    const Matrix44& GetWeaponExtractTM() const { return m_weapon_extract_tm; }
    // The weapon class of a firearm kind: 0-4 → 0, 1, 2, 1, 0; -1 (refused) for others.
    static int WeaponClassOfKind(int32_t kind);
    // The ejection transform at the point: turned 0.5 rad about z.
    static Matrix44 EjectionTM(const Vec3& point);

    // A point of the controlled agent; 0 here.
    virtual int GetAimReferencePoint(Vec3* /*out*/) { return 0; }
    virtual void GetForwardDir(Vec3* out);
    // True when no biped action runs or the biped's speed band is 0 or 1.
    virtual int IsReadyForAction();
    virtual int CanTurnFreely() { return m_motion.mode != 4; }
    virtual int CanAim() { return m_motion.mode != 4; }
    virtual int HasGunInHand() { return 0; }
    virtual int SetRotation(const Matrix44& rotation);
    virtual int SetPhysTM(const Matrix44& tm);
    virtual void GetTM(Matrix44* out);

    void SetTurnSpeed(float speed) { m_motion.turn_speed = speed; }
    // The turning step: faces the travel direction, the look-at point or the path's final direction.
    int UpdateTurning(float time, float step);
    // The walker's feed from the physics agent's movement.
    int UpdateLocomotion(float time, float step);

    // ---- motion (agent_moveto.cpp, agent_manoeuvre.cpp) ----
    // The per-frame motion step of the motion mode.
    void UpdateMotion(float time, float step);
    // One step of the move-to state machine → 1 when the move-to finished.
    int StepMoveTo();
    int GetMoveState() const { return m_motion.move_state; }
    // Mode 2: the physics agent moves along the direction with the value → 1.
    virtual int MoveInDirection(const Vec3& direction, float value);
    // The physics agent stops, mode 0 → 1.
    virtual int StopMoveInDirection();
    // 1 blocked, else 2 arrived, else 0 (from the physics agent's status bits).
    virtual int GetMoveStatus();
    // Mode 1 only: remaining distance, the physics agent's second progress value and whether a
    // path turn runs → 1.
    virtual int GetMoveProgress(float* remaining, float* second, int* turning);
    // The free distance along the horizontal direction up to length (the end point into out): the
    // length when nothing blocks; -1 without physics context or physics agent.
    float SweepAgentShape(const Vec3& direction, float length, Vec3* out);
    // The biped manoeuvre of table index 0-3 along dir (x, y, z and a fourth word) in modes 0 and
    // 1 (mode 5) → 1; 0 in other modes or for another index.
    virtual int StartManoeuvre(int index, const float dir[4], int unused);
    // The action step of mode 5: the velocity along the stored direction, or the end of the action.
    void StepAction();
    // The biped action id of manoeuvre index 0-3; 0 for another index.
    static int32_t ManoeuvreAction(int index);
    // Distances and speeds of manoeuvre index 0-3 → 1; 0 without biped or action record.
    int GetManoeuvreStats(int index, ManoeuvreStats* out);
    // The speed of the biped action at the angle from its forward direction, blended between the
    // directions bounding its quadrant; -1e9 without biped or action record.
    float GetManoeuvreSpeed(int32_t action, float angle);

    // ---- manoeuvre mode: the ragdoll animates the model ----
    // Makes the ragdoll (steering off, a random expression) and sets mode 3 → 1; 0 when the scene
    // object is not an animated model or the physics context makes none.
    int StartManoeuvreMotion();
    // With a ragdoll: its tracker removed, mode 3 → 1; 0 without one.
    int SetManoeuvreMode();
    // A hit on the ragdoll at the world position along the unit direction (time < 0: now).
    void ApplyControllerImpact(const Vec3& position, const Vec3& direction, float magnitude, float time);
    // ApplyControllerImpact along the impulse with its length, for an impulse longer than 1e-5.
    void ApplyRagdollHit(const Vec3& point, const Vec3& impulse);
    // With a ragdoll that runs no tracker and no motion yet: a tracker of kind 4 attached, the
    // action phase from the point's heading in the model's frame.
    void SetMotionTarget(const Vec3& point, float a, float b, float c);
    CQuorvInterface_Ragdoll* GetManoeuvreCtrl() const { return m_manoeuvre_ctrl; }
    int IsManoeuvrePlaying() const { return m_manoeuvre_playing; }

    // The heading a path turn starting at heading `from` ends at: the final direction's heading
    // within pi of from, limited to what the fast rate turns in the time left (remaining distance
    // over velocity; no limit at a velocity of 0.001 or less).
    static float PathTurnTarget(float from, const Vec3& final_dir, float remaining, float velocity);
    // 1 when the scene object must take the physics transform: a translation component differs by
    // more than kMoveTolerance, or an axis column turned (|dot| below 1 - kAxisTolerance).
    static int TransformsDiffer(const Matrix44& a, const Matrix44& b);

    // What a foot sound plays: the shader name and its gain scale and offset.
    struct t_foot_sound {
        const char* name = "player_foot_default";
        float gain_scale = 1.0f;
        float gain_offset = 0.0f;
    };
    // The sound of the ground under the foot position: the ground's material replaces the defaults
    // it sets (a material without a sound name keeps the default name).
    t_foot_sound FootSoundAt(const Vec3& foot);
    // The ground's material under the foot → true with its record (a null name: none); the ground
    // query of the game utilities answers it (the object it hit kept for the next query).
    virtual bool QueryFootGround(const Vec3& foot, t_foot_sound* out);

    const t_motion_state& GetMotionState() const { return m_motion; }
    int32_t GetSavedStateSize() const { return int32_t(m_saved_manoeuvre.size()); }
    int HasSavedState() const { return !m_saved_manoeuvre.empty(); }
    CAIAgent* GetAIAgent() const { return m_ai_agent.get(); }
    CAIListenerIface* GetHearing() const;
    uint32_t GetSavedObjFlags() const { return m_saved_obj_flags; }
    CScriptGlobalVar& Global(const char* name);

private:
    void RegisterAgentExports();
    CPhysSimCtx* PhysCtx() const;
    void ReleaseParts();
    void BindBones();
    void ReleaseBones();
    // The speech emitter placed at the head, facing along the head's z axis, with the speech cone.
    void PlaceSpeech(CSoundEmitter* emitter);
    void PostMotionEvent(int32_t type);
    // The foot sound of a foot that newly touches (left first); the previous flags take the current.
    void StepFeet(const int32_t foot_down[2]);
    // The ragdoll's tracker released, then the ragdoll destroyed.
    void ReleaseManoeuvre();
    // The saved state restored into a ragdoll of the same state size, then dropped.
    void RestoreManoeuvre();

    CBoneInterface* m_bones[kBoneCount] = {};
    CBoneWeightTable* m_lod_bone_sets[kLodSetCount] = {};
    CPhysAgentAI* I_Agent = nullptr;
    CPhysSimCtx* m_phys_ctx = nullptr;  // the context that made I_Agent
    std::unique_ptr<CAgentSayExecutor> m_cmd_processor;
    CQuorvInterface_Ragdoll* m_manoeuvre_ctrl = nullptr;
    CPhysSimCtx* m_manoeuvre_ctx = nullptr;  // the context that made m_manoeuvre_ctrl
    std::vector<uint8_t> m_saved_manoeuvre;
    int32_t m_manoeuvre_playing = 0;
    struct t_global {
        const char* name;
        CScriptGlobalVar var;
    };
    std::vector<std::unique_ptr<t_global>> m_globals;
    t_motion_state m_motion;
    int32_t m_motion_enabled = 1;
    uint32_t m_saved_obj_flags = 0;
    int32_t m_steer_disabled = 0;
    int32_t m_placing = 0;  // the agent moves its scene object itself
    std::unique_ptr<CAgentHearing> m_hearing;
    CAISoundscape* m_soundscape = nullptr;
    std::unique_ptr<CAIAgent> m_ai_agent;
    CKeptEmitter m_speech_emitter;
    std::unique_ptr<CAgentFacialCtrl> m_facial;
    int32_t m_aim_expression_on = 0;
    int32_t m_foot_down[2] = {};       // left, right
    int32_t m_foot_down_prev[2] = {};
    CObjRef m_foot_ground;  // the scene object the last ground query hit
    CObjRef m_shell_extractor;  // the scene object of the agent's shell extractor
    CObjRef m_weapon_cached;  // the weapon scene object last examined
    Matrix44 m_weapon_extract_tm;
    int32_t m_weapon_class = -1;
};
