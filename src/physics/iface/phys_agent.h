// The movers of characters: the player's character and every AI agent are moved by kinematic
// movers of the physics plug-in, which game code drives through these interfaces. None is
// registered with the class registry (their class is CPhysObjBase's) and none adds data. The
// plug-in's agent mover implements CPhysAgentAI (kind PHT_AGENT), its player mover
// CPhysAgentPlayer (kind PHT_PLAYER). Virtual slots keep their numbers after those of
// CPhysObjBase (comments). The bodies of the two ChangeTM slots are non-virtual members built in
// the physics library (see phys_obj.h).
#pragma once

#include "foundation/math/fast_inv_sqrt.h"
#include "physics/iface/phys_obj.h"

#include <cstdint>

// One contact probe of a mover: a tracked point that the simulation sweeps from its previous to
// its current position, and what the last sweep touched.
struct t_agent_probe {
    int32_t active = 0;
    int32_t swept = 0;   // the simulation swept the segment since the point last moved
    int32_t sweep = 0;   // the segment waits for a sweep
    Vec3 current;
    Vec3 previous;
    CPhysObjBase* touched = nullptr;  // null: nothing
    float hit_pos[3] = {};

    // A new position of the point: an active probe whose segment was swept starts its next segment
    // where the last ended; an inactive one starts at the point; the probe becomes active.
    void SetPoint(const Vec3& point) { Update(1, point, 1); }
    // The same with the active and sweep words given: active then takes new_active, sweep new_sweep.
    void Update(int32_t new_active, const Vec3& point, int32_t new_sweep)
    {
        if (active && swept)
            previous = current;
        current = point;
        if (!active)
            previous = point;
        swept = 0;
        active = new_active;
        sweep = new_sweep;
    }
    // 0 when nothing was touched; else the touched object's owner and the hit position → 1.
    int GetContact(CSceneObject** owner, float out_pos[3]) const
    {
        if (!touched)
            return 0;
        *owner = touched->m_owner;
        for (int i = 0; i < 3; ++i)
            out_pos[i] = hit_pos[i];
        return 1;
    }
};

// What both kinds of character share: transform, speed and size, a move direction and a set of
// contact probes (tracked points swept from their previous to their current position).
class CPhysAgentProxy : public CPhysObjBase {
public:
    using CPhysObjBase::CPhysObjBase;

    // 24 of CPhysObjBase: m_owner moves when the translation differs by more than 0.005 or an
    // axis turned (|dot| below 1 - 0.00005).
    void ChangeTM(const Matrix44* tm) override { WriteBackProxyTM(tm); }
    void WriteBackProxyTM(const Matrix44* tm);
    // The direction an AI mover takes from SetMoveDirection: the given one, or a zero direction
    // for one outside the sane range, logged through the mover's Error.
    Vec3 CheckedMoveDirection(const Vec3& direction);

    // 1: the mover's current world transform, kept inside the mover.
    virtual const Matrix44* GetTMRef() = 0;
    // 2: the movement vector (AI: the ordered direction; player: the velocity) → out.
    virtual Vec3* GetMoveVelocity(Vec3* out) = 0;
    // 3: the length of that vector, as the reciprocal of its fast inverse square root (a zero
    // vector answers a tiny positive value, not 0).
    virtual float GetCurrentSpeed()
    {
        Vec3 v;
        GetMoveVelocity(&v);
        return 1.0f / FastInvSqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    }
    // 4, 5: movement speed.
    virtual void SetSpeed(float speed) = 0;
    virtual float GetSpeed() = 0;
    // 6: AI: a value in [-1, 1] about the current move, 0 after every new order; player: 0.
    virtual float GetMoveFactor() = 0;
    // 7-10: size of the character's collision volume.
    virtual void SetRadius(float radius) = 0;
    virtual void SetHeight(float height) = 0;
    virtual float GetRadius() = 0;
    virtual float GetHeight() = 0;
    // 11: moves along the direction (AI mode 5) → 1; a component outside +-99999 or NaN is logged
    // and moves with a zero direction.
    virtual int SetMoveDirection(const Vec3* direction) = 0;
    // 12: 0.
    virtual int QueryProxy(int /*what*/) { return 0; }
    // 13: count cleared probes in place of the old ones → 1; 0 without memory.
    virtual int InitProbes(unsigned count) = 0;
    // 14: frees the probes → 1.
    virtual int FreeProbes() = 0;
    // 15: a new position of the probe's point, marking it active → 1.
    virtual int SetProbePoint(int index, const Vec3* point) = 0;
    // 16: the probe's active word → 1.
    virtual int SetProbeActive(int index, int value) = 0;
    // 17: 0 when the probe touched nothing; else the touched object's owner and the hit position
    // → 1.
    virtual int GetProbeContact(int index, CSceneObject** owner, float hit_pos[3]) = 0;
};

// Move orders of an AI agent. Move modes: 0 stopped, 1 following a path, 2 along a direction for
// a distance, 4 towards a target, 5 along a direction given directly.
class CPhysAgentAI : public CPhysAgentProxy {
public:
    using CPhysAgentProxy::CPhysAgentProxy;

    // Flag of SetFlags: the path ends with a given final direction.
    static constexpr int kFlagFinalDirection = 0x10000;

    // 1: the position at a time within the recorded move (the current one without) → 1.
    virtual int GetPositionAtTime(float time, Vec3* out) = 0;
    // 2: the move mode.
    virtual int GetMoveMode() = 0;
    // 3: mode 1 along the points, starting where the agent stands; a final direction may be null
    // → 1; 0 when the path cannot be made.
    virtual int SetPath(const Vec3* points, int count, const Vec3* final_direction) = 0;
    // 4: mode 2 along the normalised direction for the distance → 1.
    virtual int MoveInDirection(const Vec3* direction, float distance) = 0;
    // 5: mode 0 → 1.
    virtual int Stop() = 0;
    // 6: mode 4 towards the object → 1.
    virtual int SetMoveTarget(CPhysObjBase* target) = 0;
    // 7: modes 1 and 2: the distance kept for the move; otherwise -1.
    virtual float GetPathDistance() = 0;
    // 8: modes 1 and 2: the remaining distance; otherwise 1e9.
    virtual float GetRemainingDistance() = 0;
    // 9: mode 1 only; otherwise 1e9.
    virtual float EstimatePathDistance(float a, float b, float* out) = 0;
    // 10: stores the point when every component is within +-99999 and not NaN → whether stored.
    virtual int SetLookTarget(const Vec3* point) = 0;
    // 11: the stored look target, inside the mover.
    virtual Vec3* GetLookTarget() = 0;
    // 12: look target minus the committed look point → out.
    virtual Vec3* GetLookDelta(Vec3* out) = 0;
    // 13: commits the look target.
    virtual void CommitLook() = 0;
    // 14, 15: one further parameter of the mover.
    virtual void SetAgentParam(float value) = 0;
    virtual float GetAgentParam() = 0;
    // 16, 17: a 10-bit counter beside the move mode.
    virtual void ClearCounter() = 0;
    virtual int GetCounter() = 0;
    // 18-22: flag word: set (→ the mask), clear, get, replace, test (→ mask & flags).
    virtual int SetFlags(int mask) = 0;
    virtual int ClearFlags(int mask) = 0;
    virtual int GetFlags() = 0;
    virtual void SetAllFlags(int flags) = 0;
    virtual int TestFlags(int mask) = 0;
    // 23, 24: turning parameters (the mover turns by rate x step each step) → 1.
    virtual int SetTurning(float first, float rate) = 0;
    virtual int GetTurning(float* first, float* rate) = 0;
};

// The player's input-driven movement.
class CPhysAgentPlayer : public CPhysAgentProxy {
public:
    using CPhysAgentProxy::CPhysAgentProxy;

    // 24 of CPhysObjBase: the owner always takes the transform.
    void ChangeTM(const Matrix44* tm) override { WritePlayerTM(tm); }
    void WritePlayerTM(const Matrix44* tm);

    // Switches of one input step, nonzero when pressed.
    struct t_input {
        int32_t forward = 0;
        int32_t backward = 0;
        int32_t left = 0;
        int32_t right = 0;
        int32_t turn_left = 0;
        int32_t turn_right = 0;
        int32_t jump = 0;
    };

    // 1: the movement state Jump reads.
    virtual int GetMoveState() = 0;
    // 2: starts a jump with the upward speed.
    virtual int Jump(float speed) = 0;
    // 3: one step of input (null: the auto-move direction) over the time step.
    virtual void ApplyInput(const t_input* input, float step) = 0;
    // 4: stores the first value; the second is ignored.
    virtual void SetAutoMoveIndex(int index, int ignored) = 0;
    // 5: the planar direction (two floats) used without input; resets the index to -1.
    virtual void SetAutoMoveDirection(const float* direction) = 0;
    // 6, 7: the velocity added to the mover's own walking → out.
    virtual Vec3* GetExtraVelocity(Vec3* out) = 0;
    virtual void SetExtraVelocity(const Vec3* velocity) = 0;
    // 8: the transform at a time within a recorded move (the current one without) → 1.
    virtual int GetTMAtTime(float time, Matrix44* out) = 0;
    // 9, 10: the limit on the change of the extra velocity per second.
    virtual float GetMaxAcceleration() { return 1e9f; }
    virtual void SetMaxAcceleration(float /*value*/) {}
    // 11: 1e9.
    virtual float GetLimit() { return 1e9f; }
    // 12-16: kept at their defaults by the player mover.
    virtual void Hook12() {}
    virtual float Hook13() { return 0.0f; }
    virtual void Hook14() {}
    virtual float Hook15() { return 0.0f; }
    virtual void Hook16() {}
    // 17, 18: the player's own acceleration vector.
    virtual Vec3* GetGravity() = 0;
    virtual void SetGravity(const Vec3* gravity) = 0;
    // 19: the collision size back to (radius, height / 2, radius).
    virtual int ResetSize() = 0;
    // 20: the collision size → 1.
    virtual int SetSize(const Vec3* size) = 0;
    // 21: a 3x3 orientation (9 floats) overriding the mover's; null clears it → 1.
    virtual int SetOrientationOverride(const float* rotation) = 0;
    // 22: 0 while standing; else a value from the transform.
    virtual int GetGroundClearance(float* out)
    {
        *out = 0.0f;
        return 0;
    }
    // 23: m_owner of the mover and its auxiliary bodies → 1.
    virtual int SetOwner(CSceneObject* owner) = 0;
};
