// The character movement controller's members over the shipped definitions:
// a target is required for reads and writes alike, and a rotation write
// leaves unit scale. (Its movement graph needs an animated model with a
// meta-animation sequencer: see the graph tests.)
#include "cine_fixture.h"

#include "cinematics/characters/ctrl_movement.h"
#include "foundation/math/matrix_utils.h"
#include "foundation/ntuple/ntuple.h"
#include "scene/graph/scene.h"
#include "scene/object/helper_object.h"

#include <gmock/gmock.h>

#include <cmath>
#include <memory>
#include <string>

namespace cine_test {
namespace {

using testing::HasSubstr;

class MovementCtrlTest : public CineTest {
protected:
    void SetUp() override
    {
        CineTest::SetUp();
        ASSERT_TRUE(DefineShipped());
        m_target.reset(NewSceneObject<CHelperObject>(&m_world->Scene()));
        m_target->SetName("walker");
        m_world->Scene().AddObject(m_target.get());
        m_ctrl = std::make_unique<CAnimatableCharacterMovement>(&m_world->Scene());
        TakeErrors();
    }
    void TearDown() override
    {
        m_ctrl.reset();
        m_world->Scene().RemoveObject(m_target.get());
        m_target.reset();
        CineTest::TearDown();
    }
    int Write(const char* member, float number)
    {
        CNTuple::t_item item;
        CNTuple value(&item, 1);
        value.SetFloat(0, number);
        return m_ctrl->WriteParamCVar(m_ctrl->FindParam(member), value);
    }

    std::unique_ptr<CHelperObject> m_target;
    std::unique_ptr<CAnimatableCharacterMovement> m_ctrl;
};

TEST_F(MovementCtrlTest, WithoutTargetWritesFailToo)
{
    ASSERT_EQ(m_ctrl->GetParamCount(), 6);
    EXPECT_EQ(Write("posz", 1.0f), 0);
    EXPECT_THAT(TakeErrors(), HasSubstr("CAnimatableCharacterMovement::CVarProxyAccessor: undefined target"));
    CNTuple::t_item item;
    CNTuple value(&item, 1);
    EXPECT_EQ(m_ctrl->ReadParamCVar(m_ctrl->FindParam("posz"), value), 0);
    EXPECT_THAT(TakeErrors(), HasSubstr("undefined target"));
}

TEST_F(MovementCtrlTest, RotationWriteLeavesUnitScaleAndTheTranslation)
{
    Matrix44 placement;
    MatrixFromEuler(placement, 0.1f, 0.3f, 0.0f);
    for (float& element : placement.m)
        element *= 2.0f;
    placement.m[15] = 1.0f;
    placement.m[3] = 4.0f;
    placement.m[7] = -1.0f;
    m_target->SetLocalTransformUpdateLinks(placement, 1);
    m_ctrl->SetTarget(m_target.get());
    EXPECT_EQ(m_ctrl->GetMovementGraph(), nullptr) << "no animated model: no graph";

    ASSERT_EQ(Write("roty", 30.0f), 1);
    const Matrix44& turned = m_target->GetLocalTM();
    for (int column = 0; column < 3; ++column) {
        const float length = std::sqrt(turned.m[column] * turned.m[column] + turned.m[4 + column] * turned.m[4 + column] +
                                       turned.m[8 + column] * turned.m[8 + column]);
        EXPECT_NEAR(length, 1.0f, 1e-5f) << "column " << column;
    }
    EXPECT_EQ(turned.m[3], 4.0f);
    EXPECT_EQ(turned.m[7], -1.0f);
    CNTuple::t_item item;
    CNTuple value(&item, 1);
    ASSERT_EQ(m_ctrl->ReadParamCVar(m_ctrl->FindParam("roty"), value), 1);
    float degrees = 0.0f;
    ASSERT_EQ(value.GetFloat(0, &degrees), 1);
    EXPECT_NEAR(degrees, 30.0f, 1e-3f);
}

}  // namespace
}  // namespace cine_test
