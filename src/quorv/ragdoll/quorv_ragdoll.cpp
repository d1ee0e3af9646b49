// CQuorvInterface_Ragdoll: building on a model, hits, the controller and the bones' write-back.
#include "quorv/ragdoll/quorv_ragdoll.h"

#include "anim/anim_sequencer.h"
#include "geometry/model/anim_model.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/ragdoll/quorv_ragdoll_controller.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <algorithm>

// Turns a skeleton into jointed rigid bodies by feeding three fixed tables to the model interface,
// then hooks two updaters into the simulation context. The one before the step runs
// UpdateController and is registered only while a controller is installed; the one after it writes
// body motion back into the bones. The tables refer to each other by row number, so bones, bodies
// and joints are built in that order. The context is handed plain pointers to updaters owned here,
// so each is unregistered before it is deleted. A controller is not owned: a finished one is told
// to release itself.
CRTTI CQuorvInterface_Ragdoll::ms_rtti("CQuorvInterface_Ragdoll", sizeof(CQuorvInterface_Ragdoll),
                                       &CPhysObjBase::ms_rtti);

CQuorvInterface_Ragdoll::CQuorvInterface_Ragdoll(CQuorvSimCtx* ctx, int32_t create_flags)
    : CPhysObjBase(create_flags), m_ctx(ctx), m_model_interface(ctx)
{
}

CQuorvInterface_Ragdoll::~CQuorvInterface_Ragdoll()
{
    // The context must still be alive here, because Release unregisters the updaters through it.
    Release();
}

int CQuorvInterface_Ragdoll::LoadState(const void* buffer)
{
    if (!m_model_interface.LoadState(buffer, m_model_interface.GetStateSize()))
        return 0;
    // The bones are rewritten from the restored bodies at once, so the model does not keep its old
    // pose until the next step.
    m_model_interface.SyncBonesFromBodies(0);
    return 1;
}

void CQuorvInterface_Ragdoll::GetWorldBounds(Vec3* minimum, Vec3* maximum)
{
    *minimum = *maximum = m_model_interface.m_tm.GetTranslation();
}

void CQuorvInterface_Ragdoll::Release()
{
    // InitFromModel also calls this on an object that was never built, so either updater may be
    // null.
    if (m_step_updater)
        m_ctx->RemovePreStepUpdater(m_step_updater.get());
    m_step_updater.reset();
    if (m_sync_updater)
        m_ctx->RemovePostStepUpdater(m_sync_updater.get());
    m_sync_updater.reset();
    m_model_interface.SetController(nullptr);
    m_model_interface.Clear();
}

void CQuorvInterface_Ragdoll::SetUpBody(int index, const CQuorvModelInterface::t_bone_body& row)
{
    m_model_interface.SetBodyFriction(index, row.friction);
    CQuorvRBody* body = m_model_interface.GetBody(index);
    // The flags are added to those the body already has; writing only the two new ones would drop
    // the rest.
    m_ctx->SetBodyFlags(body, m_ctx->GetBodyFlags(body) | QBF_SWEPT | QBF_NO_SWEPT_SPHERE);
    body->SetCategoryMask(QBC_PUSH | QBC_SOFT);
    body->SetMaxVelocity(200.0f, 20.0f);
    body->SetDamping(0.0f, 0.05f);
    body->ScaleMass(10.0f);
    body->FlagPhysBody();
    if (body->physBody)
        body->physBody->m_sleep_steps = 60;
    body->SetSleepThreshold(1.0f);
}

int CQuorvInterface_Ragdoll::InitFromModel(const Matrix44& world, CAnimModel* model)
{
    Release();
    if (!model || !model->GetSequencer()) {
        Error("CQuorvInterface_Ragdoll: no animated model to build on");
        return 0;
    }
    m_model_interface.m_model = model;
    SetTM(&world);
    model->SetLocalTransformUpdateLinks(world, 1);
    model->GetSequencer()->AccessMatrixCache(1);
    int built = m_model_interface.BindModel(model);
    for (int i = 0; built && i < kBoneCount; ++i) {
        // The body and joint tables name bones by this index. Body row 5, for example, starts {1,
        // 6, 7}: a capsule from "Bip01 R Forearm" to "Bip01 R Hand". Reordering kBoneNames means
        // renumbering both tables.
        built = m_model_interface.AddBone(i, kBoneNames[i], -1);
        if (!built)
            Error("CQuorvInterface_Ragdoll: the skeleton has no bone \"%s\"", kBoneNames[i]);
    }
    for (int i = 0; built && i < kBodyCount; ++i) {
        built = m_model_interface.CreateBoneBody(kBodyTable[i]);
        if (built)
            SetUpBody(i, kBodyTable[i]);
    }
    if (built)
        m_model_interface.SetBodiesOwner(this);
    // Joints come after all bodies because each row names two of them: row 4 hinges body 5 to body
    // 4 at bone 6.
    for (int i = 0; built && i < kJointCount; ++i)
        built = m_model_interface.CreateBoneJoint(kJointTable[i]);
    if (built)
        built = m_model_interface.FinishBuild();
    if (!built) {
        Release();
        return 0;
    }
    // Registered only once the build has succeeded, so the updater never runs on a partly built
    // ragdoll.
    m_sync_updater = std::make_unique<t_sync_updater>();
    m_sync_updater->ragdoll = this;
    m_ctx->AddPostStepUpdater(m_sync_updater.get());
    m_model_interface.m_flags |= CQuorvModelInterface::FLAG_GROUNDED;
    return 1;
}

int CQuorvInterface_Ragdoll::t_sync_updater::OnStep(float, int phase)
{
    // Bones are written once a frame, after the last sub-step; the poses in between would only be
    // overwritten.
    if (!(phase & kLastSubStep))
        return 1;
    CQuorvModelInterface& model = ragdoll->m_model_interface;
    model.SyncBonesFromBodies(1);
    ragdoll->ChangeTM(&model.m_tm);
    return 1;
}

void CQuorvInterface_Ragdoll::ApplyHit(const Vec3* point, const Vec3* direction, float magnitude, float limit,
                                       int efficiency, float time)
{
    const float now = m_ctx->GetGameClock();
    const float t = time >= 0.0f ? time : now;
    if (t < now - kHitMaxAge)
        return;
    float gap = t - m_last_hit_time;
    float factor = gap;
    // With magnitude 2, a gap of 0.5 s gives 1.0, and a gap of 0.05 s is raised to 0.1 and gives
    // 0.2. A gap of 0.005 s counts in full, giving 2, which the clamp cuts to 1.5. A hit stamped
    // earlier than the last one has a negative gap and also counts in full, as does the first hit,
    // since m_last_hit_time starts at -1e9.
    if (gap >= 1.0f || gap <= 0.01f) {
        factor = gap = 1.0f;
    } else if (gap < 0.1f) {
        factor = gap = 0.1f;
    }
    const float scaled = std::clamp(factor * magnitude, 0.1f, 1.5f);
    m_model_interface.WakeAllAndClearRest();
    m_model_interface.ApplyRayImpulse(*point, *direction, scaled, limit, efficiency);
    m_last_hit_time = gap < 1.0f ? t - 0.001f : t;
}

void CQuorvInterface_Ragdoll::SetController(CQuorvRagdollController* controller)
{
    if (!controller) {
        if (m_step_updater)
            m_ctx->RemovePreStepUpdater(m_step_updater.get());
        m_step_updater.reset();
    } else if (!m_step_updater) {
        // Swapping one controller for another keeps the registered updater. The previous
        // controller is not released here.
        m_step_updater = std::make_unique<t_step_updater>();
        m_step_updater->ragdoll = this;
        m_ctx->AddPreStepUpdater(m_step_updater.get());
    }
    m_model_interface.SetController(controller);
}

int CQuorvInterface_Ragdoll::ChoosePoseKind() const
{
    const CQuorvRBody* torso = m_model_interface.GetBody(2);
    const float up = torso ? torso->worldTM.m[6] : 0.0f;  // the vertical part of its z axis
    // 0.85 is the cosine of about 32 degrees, so the torso's z axis must lie within that angle of
    // vertical to count as front or back. A missing torso gives 0 and so kind 3.
    if (up < -0.85f)
        return 2;
    return up > 0.85f ? 1 : 3;
}

void CQuorvInterface_Ragdoll::UpdateController(float dt)
{
    CQuorvRagdollController* controller = m_model_interface.m_controller;
    if (!controller)
        return;
    // Start has to move m_state off STATE_WAITING itself; otherwise a ready controller would be
    // started again on the next call.
    if (controller->m_state == CQuorvRagdollController::STATE_WAITING && controller->IsReady()) {
        float fastest = 0.0f;
        for (int i = 0; i < m_model_interface.GetBodyCount(); ++i) {
            Vec3 linear, angular;
            m_model_interface.GetBody(i)->GetVelocity(&linear, &angular);
            fastest = std::max(fastest, Vec3LengthSq(linear));
        }
        // Both sides are squared, which saves a root: a fastest body at 2.9 gives 8.41 and passes,
        // one at 3 gives 9 and does not. Spin is not counted.
        if (fastest < kStartSpeedSq) {
            if (controller->Start(ChoosePoseKind()))
                Wake();
            else
                controller->m_state = CQuorvRagdollController::STATE_FINISHED;
        }
    }
    // Release detaches the controller (and this updater): nothing of either is touched after it.
    if (controller->m_state == CQuorvRagdollController::STATE_FINISHED)
        controller->Release();
    m_model_interface.UpdatePoseDrive(dt);
}

int CQuorvRagdollController::BuildTargetPose(Matrix44* targets, int32_t body_count, t_anim_bone* bones,
                                             int32_t bone_count)
{
    CQuorvModelInterface* model = m_ragdoll ? &m_ragdoll->GetModelInterface() : nullptr;
    CAnimSequencer* sequencer = model ? model->GetSequencer() : nullptr;
    if (!sequencer)
        return 0;
    sequencer->InvalidateCaches();
    // The frozen flag is lifted so that the matrices are taken from the animation, and set again
    // at the end whether or not every frame could be made.
    sequencer->SetFlags(sequencer->GetFlags() & ~CAnimSequencer::kFlagFrozen);
    sequencer->AccessMatrixCache(1);
    CQuorvModelInterface::CopyRelativePose(bones, sequencer->GetBones(),
                                           std::min(bone_count, sequencer->GetBoneCount()));
    int built = 1;
    const int32_t count = std::min(body_count, int32_t(CQuorvInterface_Ragdoll::kBodyCount));
    // Targets follow the order of kBodyTable, matching the body indices. The first failure stops
    // the loop and leaves the later entries unwritten.
    for (int32_t i = 0; built && i < count; ++i)
        built = model->ComputeBoneBodyTM(CQuorvInterface_Ragdoll::kBodyTable[i], &targets[i]);
    sequencer->SetFlags(sequencer->GetFlags() | CAnimSequencer::kFlagFrozen);
    return built;
}
