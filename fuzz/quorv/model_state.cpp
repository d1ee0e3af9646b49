// A model's state block as a save game holds it: arbitrary bytes into LoadState of a model
// interface of two bodies, one joint and two actions on a small skeleton, then one write-back
// into the bones. Nothing may crash or read beyond the block (it is copied into an allocation of
// its own size), a refused block must leave the saved state as it was, and the bones must stay
// finite.
#include "../core/quiet_kernel.h"
#include "model_world.h"

#include "physics/core/ph_joint_framed.h"
#include "physics/core/ph_joint_ragdoll.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/model/quorv_model_interface.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "quorv/quorv_test_model.h"
#include "support/scene/test_scene.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct t_world : t_model_world {
    std::unique_ptr<CQuorvModelInterface> parts;
    std::vector<uint8_t> start;
};
t_world* g_world = nullptr;

// A driven box of the bone at the point.
void AddBody(CQuorvModelInterface& parts, const char* bone, const Vec3& at)
{
    auto* body = static_cast<CQuorvRBody*>(parts.GetCtx()->CreatePhysObj(PHT_RIGID, 4));
    body->SetMass(1.0f);
    body->SetPrimitiveBox(Vec3(0.5f, 0.5f, 0.5f));
    Matrix44 tm;
    tm.SetIdentity();
    tm.SetTranslation(at);
    body->SetWorldTM(tm);
    body->SyncPhysObject();
    CQuorvModelInterface::t_body record;
    record.body = body;
    record.bone = parts.FindOrAddBone(bone);
    parts.m_bodies.push_back(record);
}

std::vector<uint8_t> Saved(CQuorvModelInterface& parts)
{
    std::vector<uint8_t> block(size_t(parts.GetStateSize()));
    parts.SaveState(block.data());
    return block;
}

void Fail(const char* what) { FuzzFail("model_state", what); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietKernel();
    g_world = new t_world;
    t_world& w = *g_world;
    const int started = w.Start(quorv_test::TestSkeletonBlock(), "test.mdl", 0);
    w.parts = std::make_unique<CQuorvModelInterface>(w.ctx.get());
    if (!started || !w.parts->BindModel(w.model.get()))
        Fail("no model");
    AddBody(*w.parts, "root", Vec3(0, 0, 0));
    AddBody(*w.parts, "arm", Vec3(2, 0, 0));
    auto* joint = new PHYSICS::CPhJointRagdoll<float>(w.ctx->GetPhysManager());
    PHYSICS::CPhBody* b0 = w.parts->GetBody(0)->physBody;
    PHYSICS::CPhBody* b1 = w.parts->GetBody(1)->physBody;
    Matrix44 at;
    at.SetIdentity();
    at.SetTranslation(Vec3(1, 0, 0));
    joint->Attach(b0, PHYSICS::RigidInverse(b0->m_tm).Multiply(at), b1, PHYSICS::RigidInverse(b1->m_tm).Multiply(at));
    CQuorvModelInterface::t_joint record;
    record.joint = joint;
    record.body0 = 0;
    record.body1 = 1;
    w.parts->m_joints.push_back(record);
    for (float time : {-1.0f, 0.5f}) {
        auto* action = new CQuorvModelInterface::t_action;
        action->time = time;
        w.parts->m_actions.Append(action);
    }
    if (!w.parts->FinishBuild())
        Fail("no build");
    w.start = Saved(*w.parts);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    t_world& w = *g_world;
    if (!w.parts->LoadState(w.start.data(), int32_t(w.start.size())))
        Fail("the start block refused");
    const std::vector<uint8_t> before = Saved(*w.parts);
    // The block in an allocation of exactly its size: a read beyond it is the sanitizer's catch.
    std::unique_ptr<uint8_t[]> block(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(block.get(), data, size);
    if (!w.parts->LoadState(size ? block.get() : nullptr, int32_t(size)) && Saved(*w.parts) != before)
        Fail("a refused block changed the state");
    w.parts->SyncBonesFromBodies(0);
    for (int32_t i = 0; i < w.parts->GetSequencer()->GetBoneCount(); ++i)
        for (float entry : w.parts->GetSequencer()->GetBones()[i].tm.m)
            if (!std::isfinite(entry))
                Fail("a bone not finite");
    return 0;
}
