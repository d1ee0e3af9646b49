// Fixture of the model-interface and ragdoll tests: the grid tests' context on its test scene,
// an animation engine for the models' sequencers, models kept until the end of the test, driven
// boxes, bodies added to a model interface by hand, and a controller that records its calls.
#pragma once

#include "quorv_grid_fixture.h"
#include "quorv_test_model.h"

#include "physics/core/ph_joint_ragdoll.h"
#include "quorv/model/quorv_model_interface.h"
#include "quorv/ragdoll/quorv_ragdoll.h"
#include "quorv/ragdoll/quorv_ragdoll_controller.h"

#include <functional>
#include <vector>

namespace quorv_test {

class QuorvModelTest : public QuorvGridTest {
protected:
    void TearDown() override
    {
        m_ctx.reset();
        m_models.clear();
        QuorvGridTest::TearDown();
    }
    // A model of the block kept until the end of the test (a test failure when it does not load).
    CTestAnimModel* Model(const std::string& block = TestSkeletonBlock(), const char* name = "test.mdl")
    {
        m_models.push_back(MakeTestAnimModel(&m_anim_engine, &m_scene, block, name));
        EXPECT_NE(m_models.back(), nullptr) << TakeLines();
        return m_models.back().get();
    }
    // A driven box (creation word 4) of mass 1 and half extent 0.5 at the point, asleep.
    CQuorvRBody* DrivenBox(const Vec3& at)
    {
        CQuorvRBody* body = Body(4);
        body->SetMass(1.0f);
        body->SetPrimitiveBox(Vec3(0.5f, 0.5f, 0.5f));
        body->SetWorldTM(Placement(1, 0, at));
        body->SyncPhysObject();
        body->ClearMoving();
        return body;
    }
    // A driven box at the point added to the interface, driving the bone (null: none) → its index.
    int AddBody(CQuorvModelInterface& model, const char* bone, const Vec3& at)
    {
        CQuorvModelInterface::t_body record;
        record.body = DrivenBox(at);
        record.bone = bone ? model.FindOrAddBone(bone) : -1;
        model.m_bodies.push_back(record);
        return model.GetBodyCount() - 1;
    }
    // A new interface bound to a test model, body 0 driving the root at the origin and body 1 the
    // arm at (2, 0, 0) (the hand and the leg without a body), not finished.
    std::unique_ptr<CQuorvModelInterface> RootAndArm()
    {
        auto model = std::make_unique<CQuorvModelInterface>(&Ctx());
        EXPECT_EQ(model->BindModel(Model()), 1);
        AddBody(*model, "root", Vec3(0, 0, 0));
        AddBody(*model, "arm", Vec3(2, 0, 0));
        return model;
    }
    // A ball joint (ragdoll joint without limits) between two bodies of the interface, at the point.
    int AddJoint(CQuorvModelInterface& model, int body0, int body1, const Vec3& at)
    {
        auto* joint = new PHYSICS::CPhJointRagdoll<float>(Ctx().GetPhysManager());
        const Matrix44 world = Placement(1, 0, at);
        PHYSICS::CPhBody* b0 = model.GetBody(body0)->physBody;
        if (body1 >= 0) {
            PHYSICS::CPhBody* b1 = model.GetBody(body1)->physBody;
            joint->Attach(b0, PHYSICS::RigidInverse(b0->m_tm).Multiply(world), b1,
                          PHYSICS::RigidInverse(b1->m_tm).Multiply(world));
        } else {
            joint->AttachToWorld(b0, PHYSICS::RigidInverse(b0->m_tm).Multiply(world), world);
        }
        CQuorvModelInterface::t_joint record;
        record.joint = joint;
        record.body0 = body0;
        record.body1 = body1;
        model.m_joints.push_back(record);
        return model.GetJointCount() - 1;
    }
    // The model-space translation of the bone of the bound model.
    static Vec3 BonePosition(CQuorvModelInterface& model, const char* bone)
    {
        return model.GetSequencer()->FindBone(bone)->tm.GetTranslation();
    }

    CMultiFileSystem m_files{nullptr};
    CAnimEngine m_anim_engine{&m_files};
    std::vector<std::unique_ptr<CTestAnimModel>> m_models;
};

// A controller whose answers the test sets and whose calls it reads.
class CRecordingController : public CQuorvRagdollController {
public:
    int IsReady() override { return m_ready; }
    int Start(int pose_kind) override
    {
        m_started.push_back(pose_kind);
        if (m_accept)
            m_state = pose_kind;
        return m_accept;
    }
    int GetTargetPose(Matrix44* targets, int32_t body_count, t_anim_bone* bones, int32_t bone_count) override
    {
        ++m_pose_calls;
        if (m_pose)
            m_pose(targets, body_count, bones, bone_count);
        return m_want_drive;
    }
    void Release() override
    {
        ++m_released;
        if (m_ragdoll)
            m_ragdoll->SetController(nullptr);
    }

    int m_ready = 1;
    int m_accept = 1;
    int m_want_drive = 0;
    int m_pose_calls = 0;
    int m_released = 0;
    std::vector<int> m_started;
    std::function<void(Matrix44*, int32_t, t_anim_bone*, int32_t)> m_pose;
};

}  // namespace quorv_test
