// The character movement controller's members over the shipped definitions:
// a target is required for reads and writes alike, and a rotation write
// leaves unit scale. Its movement graph, on one-bone models whose graphs a
// text server serves: loaded into the target's sequencer and given back
// however the target is left.
#include "cine_fixture.h"
#include "support/anim/test_manim_kinds.h"
#include "support/anim/test_manim_server.h"
#include "support/cinematics/character_fakes.h"

#include "anim/anim_engine.h"
#include "anim/manim_kinds.h"
#include "cinematics/characters/ctrl_movement.h"
#include "foundation/math/matrix_utils.h"
#include "foundation/ntuple/ntuple.h"
#include "scene/graph/scene.h"
#include "scene/object/helper_object.h"

#include <gmock/gmock.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace cine_test {
namespace {

using testing::HasSubstr;

// The target is a plain helper without a sequencer, so these tests exercise the members alone and
// no movement graph is loaded.
class MovementCtrlTest : public CineTest {
protected:
    void SetUp() override
    {
        CineTest::SetUp();
        ASSERT_TRUE(DefineShipped());
        m_target = AddHelper("walker");
        m_ctrl = std::make_unique<CAnimatableCharacterMovement>(&m_world->Scene());
        TakeErrors();
    }
    void TearDown() override
    {
        // The controller still refers to its target, so it is destroyed before the target is
        // dropped.
        m_ctrl.reset();
        Drop(m_target);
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
    // No SetTarget has been called. The write and the read must each answer 0 and report the
    // missing target, which is why the errors are taken after each of them.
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
    // The doubling covers all 16 elements, so the corner is put back to 1 and the translation is
    // set only afterwards, unscaled. The target then starts with a rotation at scale 2.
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
    // The translation sits in elements 3, 7 and 11, so a column of the rotation is made of
    // elements c, 4 + c and 8 + c. Each had length 2 before the write and must have length 1 after
    // it.
    for (int column = 0; column < 3; ++column) {
        const float length = std::sqrt(turned.m[column] * turned.m[column] + turned.m[4 + column] * turned.m[4 + column] +
                                       turned.m[8 + column] * turned.m[8 + column]);
        EXPECT_NEAR(length, 1.0f, 1e-5f) << "column " << column;
    }
    // Compared exactly, because the write is to carry the translation over untouched, not rescale
    // it with the rotation.
    EXPECT_EQ(turned.m[3], 4.0f);
    EXPECT_EQ(turned.m[7], -1.0f);
    CNTuple::t_item item;
    CNTuple value(&item, 1);
    ASSERT_EQ(m_ctrl->ReadParamCVar(m_ctrl->FindParam("roty"), value), 1);
    float degrees = 0.0f;
    ASSERT_EQ(value.GetFloat(0, &degrees), 1);
    EXPECT_NEAR(degrees, 30.0f, 1e-3f);
}


// Here the targets are real models with sequencers. The server counts the references to the graph,
// so a test can tell whether each load was given back.
class MovementGraphTest : public CineTest {
protected:
    void SetUp() override
    {
        CineTest::SetUp();
        ASSERT_TRUE(DefineShipped());
        cine_support::CCineCore& core = m_world->Core();
        // The served text is of the kind "manim_test", so that kind has to be registered before a
        // graph is loaded from it.
        RegisterTestMAnimKinds();
        RegisterMAnimGraphKinds(&core);  // the test kind; the world registered the others (0 for them)
        m_engine = std::make_unique<CAnimEngine>(core.GetFileSystem());
        m_server = std::make_unique<CTextMAnimServer>(&core);
        // The text is stored under the very name the controller asks for, so its load succeeds
        // without a file.
        m_server->SetText(CAnimatableCharacterMovement::kMovementGraph, "manim_test { id \"walk\" }");
        core.m_given_anim = m_engine.get();
        core.m_given_manim = m_server.get();
        TakeErrors();
    }
    void TearDown() override
    {
        // The controller goes first because it gives its graph back to a model's sequencer. The
        // models follow, and the core forgets the server and the engine before those are
        // destroyed.
        m_ctrl.reset();
        while (!m_models.empty())
            DropModel(m_models.back().get());
        m_world->Core().m_given_anim = nullptr;
        m_world->Core().m_given_manim = nullptr;
        m_server.reset();
        m_engine.reset();
        CineTest::TearDown();
    }
    // A one-bone model in the scene, kept until dropped.
    CMetaAnimSequencer* Model(CAnimModel** node)
    {
        m_models.emplace_back(NewSceneObject<cine_support::CBoneModel>(&m_world->Scene()));
        EXPECT_EQ(m_models.back()->Build(), 1) << TakeErrors();
        m_world->Scene().AddObject(m_models.back().get());
        *node = m_models.back().get();
        // The sequencer belongs to the model, so this pointer must not be used once the model is
        // dropped.
        return MetaSequencerOf(*node);
    }
    // Takes the model out of the scene and deletes it; nothing when it is not one of the test's.
    void DropModel(CAnimModel* node)
    {
        // The argument is only compared, not followed, so passing a model that has already been
        // deleted finds no match and does nothing.
        for (auto it = m_models.begin(); it != m_models.end(); ++it) {
            if (it->get() == node) {
                Drop(*it);
                m_models.erase(it);
                return;
            }
        }
    }
    // The references the server holds on the movement graph.
    int32_t Held() const { return m_server->Refs(CAnimatableCharacterMovement::kMovementGraph); }

    std::unique_ptr<CAnimEngine> m_engine;
    std::unique_ptr<CTextMAnimServer> m_server;
    std::vector<std::unique_ptr<cine_support::CBoneModel>> m_models;
    std::unique_ptr<CAnimatableCharacterMovement> m_ctrl;
};

TEST_F(MovementGraphTest, TheGraphGoesIntoTheTargetAndIsGivenBackHoweverTheTargetIsLeft)
{
    enum EEnd { kTargetDeleted, kControllerDestroyed, kOtherTarget, kNoTarget };
    // Each pass builds its own two models and controller and removes them at the end, so the
    // reference count starts from 0 every time.
    for (const EEnd end : {kTargetDeleted, kControllerDestroyed, kOtherTarget, kNoTarget}) {
        SCOPED_TRACE(end);
        CAnimModel* first = nullptr;
        CAnimModel* second = nullptr;
        CMetaAnimSequencer* old_sequencer = Model(&first);
        CMetaAnimSequencer* new_sequencer = Model(&second);
        ASSERT_TRUE(old_sequencer && new_sequencer);
        m_ctrl = std::make_unique<CAnimatableCharacterMovement>(&m_world->Scene());
        m_ctrl->SetTarget(first);
        ASSERT_NE(m_ctrl->GetMovementGraph(), nullptr) << TakeErrors();
        // Finding the controller's own graph by name in the first model's sequencer proves it was
        // loaded there, with one reference on the server.
        EXPECT_EQ(old_sequencer->FindMetaAnimation("MOVEMENT\\BIPED_MOVEMENT.MANIM"), m_ctrl->GetMovementGraph());
        EXPECT_EQ(Held(), 1);

        switch (end) {
        case kTargetDeleted:
            DropModel(first);
            // The sequencer died with its model; the null keeps the check after the switch from
            // touching it.
            old_sequencer = nullptr;
            EXPECT_EQ(m_ctrl->GetMovementGraph(), nullptr);
            break;
        case kControllerDestroyed:
            m_ctrl.reset();
            break;
        case kOtherTarget:
            // The controller must unload from the first model and load into the second, so the
            // count ends at 1 and not 2.
            m_ctrl->SetTarget(second);
            ASSERT_NE(m_ctrl->GetMovementGraph(), nullptr);
            EXPECT_EQ(new_sequencer->FindMetaAnimation("MOVEMENT\\BIPED_MOVEMENT.MANIM"), m_ctrl->GetMovementGraph());
            break;
        case kNoTarget:
            m_ctrl->SetTarget(nullptr);
            EXPECT_EQ(m_ctrl->GetMovementGraph(), nullptr);
            break;
        }
        if (old_sequencer) {
            EXPECT_EQ(old_sequencer->FindMetaAnimation("MOVEMENT\\BIPED_MOVEMENT.MANIM"), nullptr);
        }
        // After a change of target the one reference left belongs to the second model's sequencer.
        // In the other three cases no sequencer holds the graph and the count is 0.
        EXPECT_EQ(Held(), end == kOtherTarget ? 1 : 0) << "the old target's reference given back to the server";
        EXPECT_EQ(TakeErrors(), "");
        // Does nothing where the controller is already gone. After the change of target it
        // releases the second model's graph, bringing the count from 1 to 0 before that model is
        // dropped.
        m_ctrl.reset();
        EXPECT_EQ(Held(), 0);
        DropModel(second);
        DropModel(first);  // nothing when already deleted
    }
}

TEST_F(MovementGraphTest, OnlyItsOwnLoadIsGivenBack)
{
    CAnimModel* node = nullptr;
    CMetaAnimSequencer* sequencer = Model(&node);
    ASSERT_TRUE(sequencer);
    // The model loads the graph by itself before the controller arrives, so the controller meets
    // an entry it did not create.
    CMetaAnimSequencer::t_loaded_manim* own = sequencer->LoadMetaAnimation(CAnimatableCharacterMovement::kMovementGraph);
    ASSERT_TRUE(own);
    m_ctrl = std::make_unique<CAnimatableCharacterMovement>(&m_world->Scene());
    m_ctrl->SetTarget(node);
    EXPECT_EQ(m_ctrl->GetMovementGraph(), own) << "the loaded graph is shared";
    // The controller may give back only what it loaded. Unloading here would take the graph from a
    // model that still uses it.
    m_ctrl.reset();
    EXPECT_EQ(sequencer->FindMetaAnimation("MOVEMENT\\BIPED_MOVEMENT.MANIM"), own) << "the model's own load stays";
    EXPECT_EQ(Held(), 1);
    // The one remaining reference is the test's own load, so this single unload brings the count
    // to 0.
    sequencer->UnloadMetaAnimation(own);
    EXPECT_EQ(Held(), 0);
}

}  // namespace
}  // namespace cine_test
