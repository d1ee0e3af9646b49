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
// destruction. Main thread only.
#pragma once

#include "gameobjects/agent/agent_walker.h"
#include "cinematics/sound/scene_sound.h"
#include "game/game_imports.h"
#include "script/object/script_global_var.h"

#include <memory>
#include <vector>

class CAIAgent;
class CAISoundscape;
class CBoneInterface;
class CBoneWeightTable;
class CPhysAgentAI;
class CPhysSimCtx;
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

    // The move-to request: a target point and an optional final direction.
    struct t_move_request {
        Vec3 target;
        int has_final_dir = 0;
        Vec3 final_dir;
    };
    // Motion, manoeuvre and turning state.
    struct t_motion_state {
        int32_t mode = 0;      // 0 idle, 1 move-to, 2 direction, 3 manoeuvre, 4, 5 action
        int32_t finished = 1;  // the last move-to finished
        float velocity = 0.0f; // the velocity last set
        float biped_yaw_offset = 0.0f;
        Vec3 path[kPathCapacity];
        int32_t path_length = 0;
        t_move_request request;
        float turn_speed = kUnset;
        Vec3 look_at = Vec3(0.0f, kUnset, 0.0f);
        float last_yaw_error = 1e9f;
        float path_turn_start = kUnset;  // remaining distance when the path turn began; kUnset: none
        float path_turn_from = 0.0f;
        float path_turn_to = 0.0f;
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
    virtual int TerminateMoveTo();
    // A straight path to the target through the physics agent (mode 1) → 1; 0 when it cannot start.
    virtual int SetupMoveTo(const t_move_request& request);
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
    // query of the game utilities answers it, none here.
    virtual bool QueryFootGround(const Vec3& /*foot*/, t_foot_sound* /*out*/) { return false; }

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

    CBoneInterface* m_bones[kBoneCount] = {};
    CBoneWeightTable* m_lod_bone_sets[kLodSetCount] = {};
    CPhysAgentAI* I_Agent = nullptr;
    CPhysSimCtx* m_phys_ctx = nullptr;  // the context that made I_Agent
    std::unique_ptr<CAgentSayExecutor> m_cmd_processor;
    std::vector<uint8_t> m_saved_manoeuvre;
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
};
