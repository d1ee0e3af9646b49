// CQuorvRocket: the physics object (type 11) of a homing rocket. A rigid box body flies along its
// nose (local z) and turns toward a goal point at a limited rate; the goal rides on a target scene
// object while that object lives, else it is a world point. Its collision box is stretched over the
// distance flown in one sub-step. The flight ends on reaching the goal, on touching a body that
// counts as a hit, or when the lifetime runs out: the impact flag is raised (never cleared) and the
// physics switched off; the game reads the flag and explodes the rocket.
//
// Lifecycle: made by its context (CreatePhysObj type 11, or CreateRocket, which also Inits it) →
// Init enables it (body, pre-step updater running Step, post-step updater running CheckImpact) →
// the game sets the target and the flight parameters → stepped until it ends → destroyed by the
// context (the destructor disables it). Times are the current game's (the context's game clock).
// Main thread only.
#pragma once

#include "foundation/object/obj_ref.h"
#include "physics/iface/phys_obj.h"
#include "quorv/scripted/quorv_scripted_updaters.h"

#include <memory>

class CQuorvRBody;
class CQuorvSimCtx;
class CSceneObject;

class CQuorvRocket : public CPhysObjBase, public IQuorvStepOwner {
public:
    // Age below which bodies marked kLaunchGuardFlag (the player's) are not hits.
    static constexpr float kLaunchGuard = 0.2f;
    static constexpr uint32_t kLaunchGuardFlag = 0x20;
    // Other bodies' marks that never count as hits (the navigation and player walls), and the
    // body flag of bodies the rocket passes through.
    static constexpr uint32_t kNeverHitMarks = 0x2 | 0x4;
    static constexpr uint32_t kPassThroughBodyFlag = 0x40;
    static constexpr float kArrivalDistance = 0.001f;
    static constexpr float kRestSpeed = 0.01f;

    CQuorvRocket(CQuorvSimCtx* ctx, int32_t create_flags);
    ~CQuorvRocket() override;
    CQuorvRocket(const CQuorvRocket&) = delete;
    CQuorvRocket& operator=(const CQuorvRocket&) = delete;

    // Every command is taken and ignored.
    int OnNotify(CCoreEvent*) override { return 1; }

    // ---- physics-object slots ----
    int32_t GetStateSize() override { return 0; }
    void SaveState(void*) override {}
    int LoadState(const void*) override { return 0; }
    int GetPhysType() override { return PHT_ROCKET; }
    int SetCDShape(CPhysCDShape*) override { return 0; }
    CPhysCDShape* GetCDShape() override { return nullptr; }
    // The body's box; the outputs untouched without a body.
    void GetWorldBounds(Vec3* minimum, Vec3* maximum) override;
    // Rocket transform := tm; the body (when there is one) half a length ahead along column 2 → 1.
    int SetTM(const Matrix44* tm) override;
    void GetTM(Matrix44* out) override { *out = m_tm; }
    int EnablePhysics(int on) override { return SetEnabled(on); }
    int FreezePhysics(int) override { return 1; }
    int IsPhysicsEnabled() override { return m_body ? 1 : 0; }
    // Forwarded to the body; nothing (zeros for GetVelocity) without one.
    void SetVelocity(const Vec3* linear, const Vec3* angular) override;
    void GetVelocity(Vec3* linear, Vec3* angular) override;

    // ---- the rocket's own operations ----
    // Stores the object (null: identity transform, sizes kept): its local matrix as the transform,
    // half length its box's z half extent, half width the smaller of x and y; then SetEnabled(1).
    // → 1 whatever enabling answered.
    int Init(CSceneObject* object);
    // 1: a clean disable first, then body (group argument 4, the box, density 0.1, friction
    // 0.002, sleep threshold 0.0001, placed half a length ahead) and both updaters, launch time
    // the game clock → 1; 0 (left disabled) when the body cannot be made. 0: the body destroyed,
    // the updaters unregistered and deleted → 1.
    int SetEnabled(int on);
    // The target object (null: none) and the goal point, in the object's frame while it lives → 1.
    int SetTarget(CSceneObject* target, const Vec3& point);
    // The body the rocket is launched from (a helicopter's, whose launch points lie inside it; null:
    // none): it counts as no hit until the rocket has come clear of it, then as any other body.
    void SetLauncher(const CQuorvRBody* body) { m_launcher = body; }
    const CQuorvRBody* GetLauncher() const { return m_launcher; }
    // The target while it still resolves (else null) and the stored point → 1.
    int GetTarget(CSceneObject** target, Vec3* point) const;
    // The goal in world space: the target's local matrix applied to the point while it lives.
    Vec3 GoalPoint() const;
    // One sub-step of flight (the pre-step updater).
    void Step(float dt) override;
    // The end checks after the physics step: the lifetime, then the body's cached pairs (the
    // launcher's body passed over; once no pair holds it, the launcher is forgotten); on the last
    // sub-step the body's pose written back through ChangeTM.
    void CheckImpact(float dt, int last);
    void OnImpact() { m_impact = 1; }

    CQuorvRBody* GetBody() const { return m_body; }
    int HasImpacted() const { return m_impact; }
    float GetHalfWidth() const { return m_half_width; }
    float GetHalfLength() const { return m_half_length; }
    float GetLaunchTime() const { return m_launch_time; }
    // Seconds since the body was made (the lifetime counts them); setting moves the launch back.
    float GetFlightTime() const;
    void SetFlightTime(float age);

    // Flight parameters the game writes after SetTarget.
    float m_max_speed = 1000.0f;
    float m_acceleration = 500.0f;
    float m_turn_rate = 6.28318548f;  // radians per second
    float m_lifetime = 5.0f;

private:
    // The body's transform for a rocket transform: half a length ahead along its nose.
    Matrix44 BodyTM(const Matrix44& tm) const;
    // The other body of a cached pair counts as a hit at this age.
    int IsHit(const CQuorvRBody* other, float age) const;
    void End();

    CSceneObject* m_object = nullptr;
    Matrix44 m_tm;
    CQuorvSimCtx* m_ctx;
    CQuorvRBody* m_body = nullptr;
    const CQuorvRBody* m_launcher = nullptr;  // compared, never used
    std::unique_ptr<CQuorvScriptedPreStepUpdater> m_pre_updater;
    std::unique_ptr<IQuorvStepListener> m_post_updater;
    float m_half_width = 1.0f;
    float m_half_length = 6.0f;
    int32_t m_impact = 0;
    float m_launch_time = 0.0f;
    CObjRef m_target;
    Vec3 m_target_point;  // zero until SetTarget
};

// The rocket's post-step updater: CheckImpact with the last-sub-step bit in every sub-step.
using CQuorvRocketPostStepUpdater = TQuorvOwnerStep<CQuorvRocket, &CQuorvRocket::CheckImpact>;
