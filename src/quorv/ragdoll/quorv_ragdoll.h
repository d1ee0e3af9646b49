// CQuorvInterface_Ragdoll: the physics object (type 3) that turns a character's animated model,
// whose skeleton follows the biped naming, into 12 rigid bodies joined by 11 joints; writes their
// motion back into the bones after each frame, scales bullet hits by the time since the last one,
// and lets a game-side controller pull the body back into an animated pose.
//
// Lifecycle: made by its context (CreatePhysObj type 3, or CreateRagdoll, which also runs
// InitFromModel and destroys the object when that fails) → InitFromModel (bodies, joints, the sync
// updater registered after the step, the model frame kept on the ground) → simulated; a controller
// may be installed (a pre-step updater while it is) → Release (also at destruction and at the start
// of each InitFromModel) → destroyed by the context. The bound model outlives the ragdoll.
#pragma once

#include "physics/iface/phys_obj.h"
#include "quorv/model/quorv_model_interface.h"
#include "quorv/sim/quorv_step_listener.h"

#include <memory>

class CAnimModel;
class CQuorvRagdollController;
class CQuorvSimCtx;

class CQuorvInterface_Ragdoll : public CPhysObjBase {
    CV_DECLARE_RTTI()

public:
    static constexpr int kBoneCount = 17;
    static constexpr int kBodyCount = 12;
    static constexpr int kJointCount = 11;
    // The biped bone names, in the bone table's order.
    static const char* const kBoneNames[kBoneCount];
    static const CQuorvModelInterface::t_bone_body kBodyTable[kBodyCount];
    static const CQuorvModelInterface::t_bone_joint kJointTable[kJointCount];
    // Hits older than this (seconds) are ignored.
    static constexpr float kHitMaxAge = 0.25f;
    // The squared speed below which a ready controller is started.
    static constexpr float kStartSpeedSq = 9.0f;

    CQuorvInterface_Ragdoll(CQuorvSimCtx* ctx, int32_t create_flags);
    ~CQuorvInterface_Ragdoll() override;
    CQuorvInterface_Ragdoll(const CQuorvInterface_Ragdoll&) = delete;
    CQuorvInterface_Ragdoll& operator=(const CQuorvInterface_Ragdoll&) = delete;

    // ---- physics-object slots ----
    int32_t GetStateSize() override { return m_model_interface.GetStateSize(); }
    void SaveState(void* buffer) override { m_model_interface.SaveState(buffer); }
    // The model's LoadState of a block of GetStateSize bytes, then the bones written → its answer.
    int LoadState(const void* buffer) override;
    int GetPhysType() override { return PHT_RAGDOLL; }
    // A ragdoll has no single shape: every shape setter answers -1.
    int SetCDShape(CPhysCDShape*) override { return -1; }
    CPhysCDShape* GetCDShape() override { return nullptr; }
    int SetShapeOrientedBox(const Vec3*, const Matrix44*) override { return -1; }
    int SetShapeBox(const Vec3*) override { return -1; }
    int SetShapeSphereAt(float, const Matrix44*) override { return -1; }
    int SetShapeSphere(float) override { return -1; }
    int SetShapeCylinder(float, float, float) override { return -1; }
    int SetShapeConvexCylinder(float, float) override { return -1; }
    int SetShapeCone4(float, float, float, float) override { return -1; }
    int SetShapeCone(float, float, float) override { return -1; }
    // Both corners at the model frame's origin.
    void GetWorldBounds(Vec3* minimum, Vec3* maximum) override;
    int SetTM(const Matrix44* tm) override { return m_model_interface.SetTransform(*tm); }
    void GetTM(Matrix44* out) override { *out = m_model_interface.m_tm; }
    int IsAsleep() override { return m_model_interface.AreAllBodiesInactive(); }
    void Wake() override { m_model_interface.WakeAll(); }
    float GetMass() override { return m_model_interface.GetTotalMass(); }
    int EnablePhysics(int) override { return 1; }
    int IsPhysicsEnabled() override { return 1; }
    // 49: ApplyHit at the current time.
    void ApplyImpulse(const Vec3* point, const Vec3* direction, float magnitude, float limit, int efficiency) override
    {
        ApplyHit(point, direction, magnitude, limit, efficiency, -1.0f);
    }
    // 50: the model's explosion push (centre, radius, strength, an unread value).
    void ApplyToModel(const Vec3* centre, float radius, float strength, float unused) override
    {
        m_model_interface.ApplyExplosion(*centre, radius, strength, unused);
    }

    // ---- the ragdoll's own operations ----
    virtual int Reserved1() { return 0; }
    virtual int Reserved2() { return 0; }
    // A hit at time (seconds, -1 now): ignored when older than 0.25 s; the magnitude scaled by the
    // time since the last hit (1 after a quiet second or within 0.01 s, else that time, at least
    // 0.1) and clamped to [0.1, 1.5]; every body woken fully, then the model's ray impulse.
    virtual void ApplyHit(const Vec3* point, const Vec3* direction, float magnitude, float limit, int efficiency,
                          float time);

    // Builds the ragdoll on the model placed at world → 1; 0 (everything released) without a model,
    // with a bone of the table missing, or when a body, joint or FinishBuild fails.
    int InitFromModel(const Matrix44& world, CAnimModel* model);
    // Both updaters unregistered and deleted, no controller, the model interface cleared.
    void Release();
    // Null: the step updater goes; a controller: the step updater made and registered when absent.
    // Then the model interface's SetController.
    void SetController(CQuorvRagdollController* controller);
    // The step updater's work: start a ready controller (pose kind from body 2's z axis) while the
    // bodies are slow, release a finished one, then the pose drive.
    void UpdateController(float dt);

    CQuorvModelInterface& GetModelInterface() { return m_model_interface; }
    CQuorvSimCtx* GetCtx() const { return m_ctx; }
    float GetLastHitTime() const { return m_last_hit_time; }

private:
    struct t_step_updater : IQuorvStepListener {
        CQuorvInterface_Ragdoll* ragdoll = nullptr;
        int OnStep(float dt, int) override
        {
            ragdoll->UpdateController(dt);
            return 1;
        }
    };
    struct t_sync_updater : IQuorvStepListener {
        CQuorvInterface_Ragdoll* ragdoll = nullptr;
        int OnStep(float dt, int phase) override;
    };
    // The body of the row set up as a ragdoll part (flags, categories, speeds, mass, sleep).
    void SetUpBody(int index, const CQuorvModelInterface::t_bone_body& row);
    // The pose kind for a controller's Start, from body 2's world z axis.
    int ChoosePoseKind() const;

    CQuorvSimCtx* m_ctx;
    CQuorvModelInterface m_model_interface;
    std::unique_ptr<t_step_updater> m_step_updater;
    std::unique_ptr<t_sync_updater> m_sync_updater;
    float m_last_hit_time = -1e9f;
};
