// CQuorvPlayerMover: the physics object behind the player (physics type 2). The game's controlled
// agent drives it through CPhysAgentPlayer (input bits or analog input, jump, an override box
// from the animation) and reads back its transform, velocity, move velocity and move state.
//
// Three rigid bodies of the context stand for the player: an overlap-only sensor sphere whose
// cached primitive pairs list what the player can reach in a sub-step, an overlap-only box of
// the player's size that wakes what it touches, and the character body, a dynamic ellipsoid of
// mass 40 moved by the physics core whose lowest point floats 0.15 of the height above the feet.
// Every sub-step the ground probe (ProbeGround) writes a support contact between the character
// body and the ground into the collision cache; its depth carries an offset of kSupportOffset so
// that the character body's contact callback (OnBodyContact) knows it, takes the offset off and
// turns it into a driven friction contact whose surface speed is the move velocity. The same
// probe keeps agents' capsules 7 units away with separation contacts.
//
// Lifecycle: CQuorvSimCtx::CreatePlayerMover makes it (CreatePhysObj(PHT_PLAYER)) and runs Init,
// which makes the bodies and registers the three updaters (pre-step: input, sizes and placement;
// pre-physics: the ground probe; post-step: the character body read back into the transform and
// velocity, the move state, the height smoothing and the render interpolation). Init may be
// repeated: it releases first. The context destroys the mover (DestroyPhysObj); the destructor
// releases bodies and updaters. Main thread only: operations between sub-steps, updaters and
// the contact callback inside them.
//
// Words: m_flags holds the ground state in bits 0-1 (kAirborne, kStanding, kSunk), the clipped
// move bit, the agent-contact bit (an agent was kept away this sub-step: no drive) and the
// transform lock. The move state is 0 on the ground, 2 airborne, 3 a state the game may set that
// lasts while airborne; its changes are announced through OnMoveStateChange.
#pragma once

#include "foundation/object/obj_ref.h"
#include "physics/iface/phys_agent.h"
#include "quorv/agent/quorv_point_tracker.h"
#include "quorv/sim/quorv_step_listener.h"

#include <cstdint>

class CQuorvPlayerMover;
class CQuorvRBody;
class CQuorvSimCtx;
struct CollisionContact;

// RayPlaneDistance: the parameter t for which origin - t dir lies on the plane through point with
// the normal → 1; 0 when |dir . normal| < 0.0001 (t untouched).
int RayPlaneDistance(const Vec3& point, const Vec3& normal, const Vec3& origin, const Vec3& dir, float* t);

class CQuorvPlayerMover : public CPhysAgentPlayer, public CQuorvPointTracker {
    CV_DECLARE_RTTI()

public:
    // Ground states (m_flags bits 0-1) and the other bits of m_flags.
    enum : uint32_t { kAirborne = 0, kStanding = 1, kSunk = 2 };
    static constexpr uint32_t kGroundMask = 0x3;
    static constexpr uint32_t kClippedMove = 0x4;
    static constexpr uint32_t kAgentContact = 0x8;
    static constexpr uint32_t kTransformLock = 0x10;
    // Move states.
    enum : int { kMoveGround = 0, kMoveAir = 2, kMoveThird = 3 };
    // Announcement codes of OnMoveStateChange.
    enum : int { kLeftGround = 0, kLanded = 1, kLeftThird = 3 };
    // The unset value of times, points and the override box.
    static constexpr float kUnset = -1e9f;
    // Added to a support contact's depth so that the contact callback recognises it.
    static constexpr float kSupportOffset = 200.0f;
    // The flags words of the bodies and the surface flags all three carry.
    static constexpr uint32_t kSensorBodyFlags = 0x2341;
    static constexpr uint32_t kBoxBodyFlags = 0x21;
    static constexpr uint32_t kMoverSurface = 0x20;
    // The character body's settings.
    static constexpr float kCharacterMass = 40.0f;
    static constexpr float kCharacterInertiaScale = 1e12f;
    static constexpr float kCharacterSleepThreshold = 0.0001f;
    // The player's height while an override box is set.
    static constexpr float kOverrideHeight = 15.0f;

    // Nothing made yet: the bodies and updaters come with Init. ctx must not be null (asserted).
    CQuorvPlayerMover(CQuorvSimCtx* ctx, int32_t create_flags);
    // Release, then the probe table.
    ~CQuorvPlayerMover() override;
    CQuorvPlayerMover(const CQuorvPlayerMover&) = delete;
    CQuorvPlayerMover& operator=(const CQuorvPlayerMover&) = delete;

    // ---- the physics-object slots ----
    int32_t GetStateSize() override { return 0; }
    void SaveState(void*) override {}
    int LoadState(const void*) override { return 0; }
    int GetPhysType() override { return PHT_PLAYER; }
    int SetCDShape(CPhysCDShape*) override { return 0; }
    CPhysCDShape* GetCDShape() override { return nullptr; }
    // Leaves both outputs as they are.
    void GetWorldBounds(Vec3*, Vec3*) override {}
    // Unless the transform lock is set: the transform and the smoothed transform, the
    // interpolation history and the smoothing restarted. → 1 either way.
    int SetTM(const Matrix44* tm) override;
    void GetTM(Matrix44* out) override { *out = m_transform; }
    // The 3x3 rotation into the transform and the smoothed transform.
    void SetOrientation(const Matrix44* tm) override;
    // The character body's mass; 0 without it.
    float GetMass() override;
    // Ignored → 1; the mover is always enabled.
    int EnablePhysics(int) override { return 1; }
    int IsPhysicsEnabled() override { return 1; }
    // velocity := linear (null ignored); the angular one is ignored.
    void SetVelocity(const Vec3* linear, const Vec3* angular) override;

    // ---- the mover slots ----
    const Matrix44* GetTMRef() override { return &m_transform; }
    // The velocity.
    Vec3* GetMoveVelocity(Vec3* out) override
    {
        *out = m_velocity;
        return out;
    }
    // The walking speed (speed of full input).
    void SetSpeed(float speed) override { m_walkSpeed = speed; }
    float GetSpeed() override { return m_walkSpeed; }
    float GetMoveFactor() override { return 0.0f; }
    // The radius and the standing height; the bodies follow from the next pre-step.
    void SetRadius(float radius) override { m_radius = radius; }
    void SetHeight(float height) override { m_standingHeight = height; }
    float GetRadius() override { return m_radius; }
    float GetHeight() override { return m_standingHeight; }
    // The vector recorded, the clipped-move bit set when its squared length exceeds 0.0001 (else
    // cleared) → 1. Nothing else reads either; the post-step clears the bit.
    int SetMoveDirection(const Vec3* direction) override;
    // The probe table (CQuorvPointTracker); a count above the int range counts as negative.
    int InitProbes(unsigned count) override { return CQuorvPointTracker::AllocUnsigned(count); }
    int FreeProbes() override { return CQuorvPointTracker::Free(); }
    int SetProbePoint(int index, const Vec3* point) override { return CQuorvPointTracker::SetPoint(index, *point); }
    int SetProbeActive(int index, int value) override { return CQuorvPointTracker::SetState(index, value); }
    int GetProbeContact(int index, CSceneObject** owner, float hit_pos[3]) override
    {
        return CQuorvPointTracker::GetHit(index, owner, hit_pos);
    }

    // ---- the player slots ----
    int GetMoveState() override { return m_moveState; }
    // Standing or sunk: the vertical speed, airborne, the jump guard for 0.3 s. Then the move
    // state: 0 becomes 2 (announced (0, 0)); 3 stays (announced (3, 0), (0, 0)) → 1.
    int Jump(float speed) override;
    // One sub-step of input (null: the analog input) over dt: the wish velocity, turning, the
    // jump, steering in the air, the move velocity's bounded approach to the wish.
    void ApplyInput(const t_input* input, float dt) override;
    // The input bits for the next pre-step (bit k is input value k of t_input); -1 the analog
    // input. The second value is ignored.
    void SetAutoMoveIndex(int bits, int) override { m_inputBits = bits; }
    // The analog input (x and z factors of the walking speed); the input bits become -1.
    void SetAutoMoveDirection(const float* direction) override;
    // The move velocity: the horizontal velocity the drive aims at.
    Vec3* GetExtraVelocity(Vec3* out) override
    {
        *out = m_moveVelocity;
        return out;
    }
    void SetExtraVelocity(const Vec3* velocity) override { m_moveVelocity = *velocity; }
    // The smoothed transform at a game time, blended between the last two frames (see the file).
    int GetTMAtTime(float time, Matrix44* out) override;
    // The acceleration of the move velocity.
    float GetMaxAcceleration() override { return m_acceleration; }
    void SetMaxAcceleration(float value) override { m_acceleration = value; }
    // The gravity used for the sensor's reach (the physics core has its own).
    Vec3* GetGravity() override { return &m_gravity; }
    void SetGravity(const Vec3* gravity) override { m_gravity = *gravity; }
    // SetSize (radius, height / 2, radius) → 1.
    int ResetSize() override;
    // The box body's half extents → 1.
    int SetSize(const Vec3* size) override
    {
        m_boxHalf = *size;
        return 1;
    }
    // The override box: nine floats (two points in the mover's frame, three unused), or null to
    // clear it → 1. A box whose points are not within +-99999 is refused (one Error per mover; the
    // box cleared) → 0.
    int SetOrientationOverride(const float* box) override;
    // 0 on the ground; airborne the height above what a thick ray finds within 200 below (200 for
    // nothing) → 1.
    int GetGroundClearance(float* out) override;
    // The game object, and the mover as the composite of the box and character bodies → 1.
    int SetOwner(CSceneObject* owner) override;

    // ---- the mover's own operations ----
    // Release, the parameters reset, the bodies made and the updaters registered → 1.
    int Init();
    // The bodies destroyed and the updaters unregistered and deleted.
    void Release();
    // Gravity, velocities, sizes, speeds, ground and move state, ground line, smoothing and the
    // last ground point at their defaults (Init runs it again; the transform, the interpolation
    // history, the override box and its deadline stay).
    void ResetParameters();
    // A change of the move state: code 0 left the ground, 1 landed, 3 left state 3. Empty here.
    virtual void OnMoveStateChange(int code, int value);
    // this for PHT_PLAYER, else null.
    void* CastToType(int type) { return type == PHT_PLAYER ? this : nullptr; }

    // ---- the sub-step ----
    // Before collision: input, the current height, the bodies placed and shaped.
    void PreStep(float dt, int last);
    // After collision, before the physics step: the ground probe (quorv_player_probe.cpp).
    void ProbeGround(float dt, int last);
    // After the physics step: the character body read back (see the file).
    void PostStep(float dt, int last);
    // The character body's contact callback: OnBodyContact of the mover in user.
    static int ContactCallback(CQuorvRBody* body, uintptr_t user, void* record);
    // 1 keeps the contact (its depth and surface motion shaped), 0 rejects it
    // (quorv_player_drive.cpp).
    int OnBodyContact(void* record);

    // ---- parts of the probe, public for their tests ----
    // The transform with its translation at the override box's midpoint when a box is set.
    void GetProbeTM(Matrix44* out) const;
    // The override box's midpoint in the mover's frame; zero without a box.
    Vec3 GetBoxMidpoint() const;
    // The contact (the support offset added when support is set) into the cache pair of the
    // character body and other, unless a value is NaN or beyond +-99999 (one Error per mover, the
    // contact dropped) → whether added.
    int AddCacheContact(CollisionContact contact, CQuorvRBody* other, int support);
    // The override box's support contact against the world body (the first static body without
    // a physics-core body, kept by handle); none: the contact is skipped (one Log per mover).
    void AddBoxSupportContact(float dt, const Vec3& position, float depth);

    // ---- state for tests and the game ----
    CQuorvSimCtx* GetCtx() const { return m_ctx; }
    CQuorvRBody* GetSensorBody() const { return m_sensorBody; }
    CQuorvRBody* GetCharacterBody() const { return m_characterBody; }
    CQuorvRBody* GetBoxBody() const { return m_boxBody; }
    IQuorvStepListener* GetPreStepUpdater() const { return m_preStepUpdater; }
    IQuorvStepListener* GetProbeUpdater() const { return m_probeUpdater; }
    IQuorvStepListener* GetPostStepUpdater() const { return m_postStepUpdater; }
    uint32_t GetGroundState() const { return m_flags & kGroundMask; }
    void SetGroundState(uint32_t state) { m_flags = (m_flags & ~kGroundMask) | (state & kGroundMask); }
    bool OnGround() const { return GetGroundState() != kAirborne; }
    uint32_t GetFlags() const { return m_flags; }
    void SetTransformLock(int on) { m_flags = on ? (m_flags | kTransformLock) : (m_flags & ~kTransformLock); }
    void SetMoveState(int state) { m_moveState = state; }
    const Vec3& GetWalkVelocity() const { return m_velocity; }
    float GetCurrentHeight() const { return m_height; }
    const Vec3& GetLastGroundPoint() const { return m_lastGroundPoint; }
    const Matrix44& GetSmoothedTM() const { return m_smoothedTM; }
    float GetJumpGuardTime() const { return m_jumpGuardTime; }
    float GetOverrideDeadline() const { return m_overrideDeadline; }
    const Vec3& GetBoxHalfExtents() const { return m_boxHalf; }
    bool HasOverrideBox() const { return m_overrideBox[0] != kUnset; }

private:
    // The announcements of a move-state change.
    void ChangeMoveState(int state, int code);
    // The probe's decision without and with an override box.
    struct t_probe;
    void DecideGround(t_probe& probe);
    void DecideOverrideBox(t_probe& probe);
    // The support drive of OnBodyContact for a support contact on the ground → 1.
    int ShapeSupport(void* record, bool character_first);

    CQuorvSimCtx* m_ctx;
    int32_t m_moveState = kMoveAir;
    Matrix44 m_transform;
    Matrix44 m_smoothedTM;
    Vec3 m_velocity;
    Vec3 m_gravity;
    Vec3 m_clippedMove;
    Vec3 m_moveVelocity;
    Matrix44 m_prevInterpTM;
    Matrix44 m_curInterpTM;
    float m_prevTime = kUnset;
    float m_curTime = kUnset;
    CQuorvRBody* m_sensorBody = nullptr;
    CQuorvRBody* m_characterBody = nullptr;
    CQuorvRBody* m_boxBody = nullptr;
    IQuorvStepListener* m_preStepUpdater = nullptr;
    IQuorvStepListener* m_postStepUpdater = nullptr;
    IQuorvStepListener* m_probeUpdater = nullptr;
    uint32_t m_flags = 0;
    float m_radius = 4.0f;
    float m_height = 18.0f;
    float m_standingHeight = 18.0f;
    float m_acceleration = 500.0f;
    float m_turnRate = 0.1f;
    float m_walkSpeed = 60.0f;
    float m_minGroundNormalY = 0.5f;
    float m_jumpSpeed = 80.0f;
    float m_airControl = 1.5f;
    float m_jumpGuardTime = kUnset;
    Vec3 m_boxHalf;
    int32_t m_inputBits = -1;
    float m_analogInput[2] = {};
    Vec3 m_lastGroundPoint;
    float m_overrideBox[9] = {kUnset};
    // The world body of the override box's support, held by handle: a level may destroy it.
    CObjRef m_worldBody;
    float m_overrideDeadline = kUnset;
    int32_t m_groundLineActive = 0;
    Vec3 m_groundLineStart;
    Vec3 m_groundLineEnd;
    float m_smoothSpeed = 0.0f;
    int32_t m_smoothingStarted = 0;
    // The once-per-mover reports.
    int32_t m_saidBadContact = 0;
    int32_t m_saidNoWorldBody = 0;
    int32_t m_saidBadBox = 0;
};

// The mover's three listeners: before the step, before the physics step (the probe), after it.
using CQuorvPlayerPreStepUpdater = TQuorvOwnerStep<CQuorvPlayerMover, &CQuorvPlayerMover::PreStep>;
using CQuorvPlayerProbeUpdater = TQuorvOwnerStep<CQuorvPlayerMover, &CQuorvPlayerMover::ProbeGround>;
using CQuorvPlayerPostStepUpdater = TQuorvOwnerStep<CQuorvPlayerMover, &CQuorvPlayerMover::PostStep>;
