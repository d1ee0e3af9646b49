// What scene animation and cinematics need of the subsystems after them:
// interfaces that they fill in. Most controllers reach their targets through
// configuration paths and the scene-object interface of the scene graph, both
// built before this library. The character controllers drive characters
// through two objects of the game objects (subsystem 19), declared here:
//
//   ICharacterWalker  the lightweight walking agent a character controller binds to its target
//                     while it drives it (the game objects' walker)
//   IFacialDriver     an agent's facial controller, the owner of its facial graph
//   t_scene_anim_hooks how this library gets them: the game objects set the table once at
//                     start-up (SetSceneAnimHooks); a null hook is the controllers' own failure
//                     path (the character controller stays idle, the facial controller has no
//                     facial controller)
//
// Ownership: a walker or facial driver that a create_ hook made belongs to the
// controller that asked and is deleted through its virtual destructor; one that
// find_facial answers belongs to its target and is never deleted here. Scene
// objects handed to these interfaces (look-at and aim targets, the target
// itself) are valid for the call only: an implementation that keeps one keeps
// its handle. Main thread only.
#pragma once

#include "foundation/math/vec3.h"

#include <cstdint>

class CBaseObject;
class CMAnimBipedCtx;
class CSceneObject;
struct Matrix44;

// The walker a character controller feeds every update.
class ICharacterWalker {
public:
    virtual ~ICharacterWalker() = default;
    // Loads the walking graph into the target's model and links its "biped" node → 1; 0 on failure
    // (the controller then deletes the walker).
    virtual int Init() = 0;
    // Restarts the walking graph (the reset at sequence time 0).
    virtual void RestartBiped() = 0;
    // The per-frame placement and pose update at the time with the path's matrix (flag is 1).
    virtual void Update(float time, int flag, const Matrix44& matrix) = 0;
    // Distance to the next stop into the biped context's m_stop_dist: -1e9 clears it and resets the
    // stop planner; with a previous distance, a value more than 0.5 beyond it restarts a running
    // stop plan, a negative one becomes 0, values are capped at 1e9; without one it is stored as is.
    virtual void SetRemainingDistance(float distance) = 0;
    // The walker's stored copy of the turn angle (radians); the biped context's m_pose_yaw is
    // written by the caller through GetBipedCtx.
    virtual void SetTurnAngleOverride(float angle) = 0;
    // The path's velocity and acceleration (world units per second, per second squared).
    virtual void SetMoveVelocity(const Vec3& velocity) = 0;
    virtual void SetMoveVelocity2(const Vec3& acceleration) = 0;
    // The crouch value (also clears the walker's crouch state bit).
    virtual void SetCrouch(float crouch) = 0;
    // The walk/run blend into both of the walker's walk/run values.
    virtual void SetWalkRun(float value) = 0;
    // The weapon style 0-5; a change re-applies the current idle animation.
    virtual void SetWeaponKind(int32_t style) = 0;
    // The graph time into the biped context's m_time_in.
    virtual void SetBipedClock(float time) = 0;
    // A manoeuvre (kind 1-4) into the biped context's m_dodge_request, only while none is pending
    // and m_dodge_state is 16 (locomotion); otherwise dropped.
    virtual void RequestBipedAction(int32_t kind) = 0;
    // Action n: when the biped's duration of n is not negative, m_action_request = n,
    // m_action_start = the walker's time, m_action_end = start + duration; else nothing.
    virtual void OpenActionWindow(int32_t action) = 0;
    // Starts the idle animation of that name → its handle; -1 when it does not exist.
    virtual int32_t PlayActionSpec(const char* name) = 0;
    // Stops the idle animation of the handle (-1: nothing).
    virtual void ReleaseAction(int32_t handle) = 0;
    // (-1, 0): clears the idle animation selection.
    virtual void SelectIdle(int32_t index, int32_t flag) = 0;
    // The look-at (enable, object or null, offset from its origin, blend time, three weights);
    // enabling an enabled look-at blends from the old target over the blend time.
    virtual void BlendLookAt(int32_t enable, CSceneObject* object, const Vec3& offset, float blend_time,
                             const float weights[3]) = 0;
    // The aim (enable, object or null, point relative to the object, duration of the change).
    virtual void ChangeAimAt(int32_t enable, CSceneObject* object, const Vec3& point, float time) = 0;
    // The biped context of the walking graph, or null before Init succeeded.
    virtual CMAnimBipedCtx* GetBipedCtx() = 0;
};

// An agent's facial controller as the facial controllers use it.
class IFacialDriver {
public:
    virtual ~IFacialDriver() = default;
    // Loads the facial graph into the target's model → 1; 0 on failure.
    virtual int Load() = 0;
    // Advances the face to the time (the owner calls it every update).
    virtual void Update(float time) = 0;
    // Starts the lip-sync data held for the text with the weight, at the face's current time.
    virtual void PlaySentence(const char* text, float weight) = 0;
    // Facial channel 0-15: sets or reads its value (other channels: nothing, 0).
    virtual void SetFacialParam(int32_t channel, float value) = 0;
    virtual float GetFacialParam(int32_t channel) = 0;
    // The eyes' look-at (enable, object or null, offset or null; null keeps the offset).
    virtual void SetEyeTarget(int32_t enable, CSceneObject* object, const Vec3* offset) = 0;
};

// The hooks by which the controllers get walkers and facial drivers (null: none).
struct t_scene_anim_hooks {
    // A new walker for the game (the core's current game) bound to the target, not initialised.
    ICharacterWalker* (*create_walker)(CBaseObject* game, CSceneObject* target) = nullptr;
    // The facial controller the target already has (its agent's, or the one bound to a facial node
    // of its model), or null; it stays the target's.
    IFacialDriver* (*find_facial)(CSceneObject* target) = nullptr;
    // A new facial controller bound to the target, not loaded.
    IFacialDriver* (*create_facial)(CSceneObject* target) = nullptr;
};

// Sets the table (copied); an empty table removes every hook.
void SetSceneAnimHooks(const t_scene_anim_hooks& hooks);
// The table set last (every hook null before the first set).
const t_scene_anim_hooks& GetSceneAnimHooks();
