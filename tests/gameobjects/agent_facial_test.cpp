// The agent's face on a small facial graph: loading and the scene
// animation's hooks, an unloaded face, sentences started by Say, the random
// and aiming expressions, and the eye targets handed to the facial node.
#include "model_fixture.h"
#include "support/anim/demo_anim_setup.h"
#include "support/anim/span_sentence.h"
#include "support/cinematics/recording_sound.h"

#include "anim/manim_world.h"
#include "cinematics/characters/ctrl_facial.h"
#include "cinematics/cinematics_imports.h"
#include "cinematics/params/anim_param.h"
#include "core/translator/resource_translator.h"
#include "foundation/math/matrix44.h"
#include "foundation/ntuple/ntuple.h"
#include "gameobjects/agent/agent.h"
#include "gameobjects/agent/agent_facial.h"
#include "gameobjects/gameobjects_imports.h"
#include "sound/sound_types.h"

#include <gmock/gmock.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace gameobjects_test {
namespace {

using cine_support::CRecordingSoundSystem;

// Muscle 4 has the default 0.25; user viseme n (the expression n) sets it to n / 10; the eyes
// follow their targets.
const char* const kFaceGraph = R"(
manim_facial { id "facial"
    muscle 4 { anim -2 minmax -30 30 0.25 }
    muscle 13 { anim -1 minmax -20 20 0  1 "BoneFace_Eye_L" 1 "BoneFace_Eye_R" }
    muscle 14 { anim -2 minmax -30 30 0 }
    user_viseme 0 { e 4 0.0 }  user_viseme 1 { e 4 0.1 }  user_viseme 2 { e 4 0.2 }
    user_viseme 3 { e 4 0.3 }  user_viseme 4 { e 4 0.4 }  user_viseme 5 { e 4 0.5 }
    user_viseme 6 { e 4 0.6 }  user_viseme 7 { e 4 0.7 }  user_viseme 8 { e 4 0.8 }
    user_viseme 9 { e 4 0.9 }
}
)";

// The sentences of a test by name.
class CTestLipSync : public CLipSyncMgr {
public:
    int Load(const char*) override { return 0; }
    int Save(const char*) override { return 0; }
    int Rebuild() override { return 0; }
    CLipSyncSentence* FindSentence(const char* name) override
    {
        auto found = m_sentences.find(name);
        return found == m_sentences.end() ? nullptr : found->second.get();
    }
    int GetSentenceCount() override { return int(m_sentences.size()); }
    std::map<std::string, std::unique_ptr<CSpanSentence>> m_sentences;
};

// An agent whose motion mode the test sets.
class CModalAgent : public CAgent {
public:
    using CAgent::CAgent;
    int GetMoveMode() override { return mode; }
    int mode = 0;
};

class AgentFacialTest : public ModelObjectTest {
protected:
    void SetUp() override
    {
        ModelObjectTest::SetUp();
        m_server->SetText(CAgentFacialCtrl::kGraph, kFaceGraph);
        m_translator = std::make_unique<CResourceTranslator>(m_engine.get());
        m_engine->m_translator = m_translator.get();
        m_sound = std::make_unique<CRecordingSoundSystem>(m_engine.get());
        m_sound->m_kinds = {{"hello", 0}, {"shader_x", 2}};
        m_engine->m_sound = m_sound.get();
        for (const char* name : {"hello", "shader_x"})
            m_lipsync.m_sentences[name] = std::make_unique<CSpanSentence>(std::vector<std::pair<float, int>>{{1.0f, 3}});
        m_engine->m_lipsync = &m_lipsync;
    }
    void TearDown() override
    {
        DropObjects();
        m_engine->m_lipsync = nullptr;
        m_engine->m_sound = nullptr;
        m_sound.reset();
        m_engine->m_translator = nullptr;
        m_translator.reset();
        ModelObjectTest::TearDown();
    }
    CModalAgent* Created(const std::string& name = "soldier")
    {
        auto* agent = MakeModel<CModalAgent>(name);
        EXPECT_EQ(agent->OnCreate(m_game.get()), 1);
        TakeLines();
        return agent;
    }
    static CMAnimFacialCtx* Face(CAgent* agent)
    {
        CMAnimFacialCtx* ctx = agent->GetFacial() ? agent->GetFacial()->GetFacialCtx() : nullptr;
        EXPECT_NE(ctx, nullptr);
        return ctx;
    }
    // The skeleton with the face's eye bones in place of the plain ones, under a name of its own
    // (skeletons are shared by name).
    void UseFaceEyes()
    {
        const std::string name = "skeleton \"Bip01\"";
        m_skeleton.replace(m_skeleton.find(name), name.size(), "skeleton \"FacedBip01\"");
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"eye_L", "BoneFace_Eye_L"},
                                       {"eye_R", "BoneFace_Eye_R"}})
            for (size_t at = m_skeleton.find(from); at != std::string::npos; at = m_skeleton.find(from, at + to.size()))
                m_skeleton.replace(at, from.size(), to);
    }
    std::unique_ptr<CResourceTranslator> m_translator;
    std::unique_ptr<CRecordingSoundSystem> m_sound;
    CTestLipSync m_lipsync;
};

TEST_F(AgentFacialTest, AnAgentsFaceLoadsWithTheNodesDefaultsAndIsTheTargetsFacialDriver)
{
    CModalAgent* agent = Created();
    CAgentFacialCtrl* facial = agent->GetFacial();
    ASSERT_NE(facial, nullptr);
    ASSERT_TRUE(facial->IsLoaded());
    EXPECT_EQ(facial->GetFacialParam(4), 0.25f);
    EXPECT_EQ(facial->GetFacialParam(16), 0.0f);
    facial->SetFacialParam(4, 0.75f);
    EXPECT_EQ(Face(agent)->values[4], 0.75f);
    EXPECT_STREQ(Face(agent)->GetModelName(), dynamic_cast<CAnimModel*>(agent->GetSceneObj())->GetModelName());

    // The scene animation's hooks find the agent's face, and a face made for a model without agent.
    const t_scene_anim_hooks& hooks = GetSceneAnimHooks();
    ASSERT_NE(hooks.find_facial, nullptr);
    ASSERT_NE(hooks.create_facial, nullptr);
    CSceneObject* object = agent->GetSceneObj();
    EXPECT_EQ(hooks.find_facial(object), static_cast<IFacialDriver*>(facial));
    agent->DestroyFacial();
    EXPECT_EQ(hooks.find_facial(object), nullptr);
    std::unique_ptr<IFacialDriver> made(hooks.create_facial(object));
    ASSERT_EQ(made->Load(), 1);
    EXPECT_EQ(hooks.find_facial(object), made.get());
    made.reset();
    EXPECT_EQ(hooks.find_facial(object), nullptr);
}

// The scene animation's facial controller with the agents' faces as its drivers: it finds an
// agent's face (never its owner), makes and owns a face for a model without agent, and its
// channels and sentence keys reach the face.
TEST_F(AgentFacialTest, TheSceneAnimationsFacialControllerDrivesTheAgentsFaceOrOneItMakes)
{
    auto write_channel = [](CAnimatableCharacterFacial& ctrl, const char* member, float number) {
        CNTuple::t_item item;
        CNTuple value(&item, 1);
        value.SetFloat(0, number);
        return ctrl.WriteParamCVar(ctrl.FindParam(member), value);
    };
    // The controller's tracks as the game defines them.
    ASSERT_EQ(DefineEntities(ReadDemoText(CORVANE_SOURCE_DIR "/data/DATA/ENTITIES/system.edef")), 1) << TakeErrors();
    CModalAgent* agent = Created();
    {
        CAnimatableCharacterFacial ctrl(m_scene.get());
        CAnimatableParam* track = ctrl.GetParam(ctrl.FindParam("sentence"));
        ASSERT_NE(track, nullptr);
        ASSERT_EQ(track->AddKey(0.25f), 1);
        CNTuple::t_item item;
        CNTuple key(&item, 1);
        key.SetString(0, "hello");
        ASSERT_EQ(track->SetKeyValue(0.25f, key), 1);
        ctrl.SetTarget(agent->GetSceneObj());
        ctrl.OnActivate();
        ASSERT_EQ(ctrl.GetFacial(), static_cast<IFacialDriver*>(agent->GetFacial()));
        EXPECT_EQ(write_channel(ctrl, "mouth_lips_upper", 0.75f), 1);
        EXPECT_EQ(agent->GetFacial()->GetFacialParam(4), 0.75f);
        ASSERT_EQ(ctrl.UpdateAtTime(0.5f), 1);
        EXPECT_EQ(Face(agent)->sentence, m_lipsync.m_sentences["hello"].get());
        ctrl.OnDeactivate();
    }
    ASSERT_NE(agent->GetFacial(), nullptr) << "the agent's face stays the agent's";
    EXPECT_TRUE(agent->GetFacial()->IsLoaded());

    auto* plain = Make<CSoldierModel>("plain");
    ASSERT_EQ(plain->Build(m_skeleton), 1);
    CAnimatableCharacterFacial ctrl(m_scene.get());
    ctrl.SetTarget(plain);
    ctrl.OnActivate();
    auto* made = dynamic_cast<CAgentFacialCtrl*>(ctrl.GetFacial());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsLoaded());
    EXPECT_EQ(write_channel(ctrl, "mouth_lips_upper", 0.5f), 1);
    EXPECT_EQ(made->GetFacialParam(4), 0.5f);
    ASSERT_EQ(ctrl.UpdateAtTime(0.5f), 1);
    EXPECT_EQ(made->GetFacialTime(), 0.5f) << "a face the controller made is advanced by it";
    ctrl.OnDeactivate();
    EXPECT_EQ(ctrl.GetFacial(), nullptr);
}

TEST_F(AgentFacialTest, WithoutTheFacialGraphTheFaceStaysUnloadedAndDoesNothing)
{
    m_server->SetText(CAgentFacialCtrl::kGraph, "manim_stream { id \"not_a_face\" stream \"idle.anim\" }\n");
    CModalAgent* agent = Created();
    CAgentFacialCtrl* facial = agent->GetFacial();
    ASSERT_NE(facial, nullptr);
    EXPECT_FALSE(facial->IsLoaded());
    EXPECT_FALSE(facial->SetExpression(1, 0.0f));
    EXPECT_FALSE(facial->StartSentence("hello", 1.0f));
    EXPECT_FALSE(facial->UpdateFace(1.0f));
    EXPECT_EQ(facial->GetFacialParam(4), 0.0f);
    facial->SetEyeTarget(1, nullptr, nullptr);
    EXPECT_EQ(facial->FindBoneByPrefix("Bip01"), CAgentFacialCtrl::kNoBone);
    // Speech goes on without a face.
    EXPECT_TRUE(agent->Say("hello", 0));
    EXPECT_TRUE(agent->IsSpeaking());
    agent->UpdateFacial(2.0f);
}

TEST_F(AgentFacialTest, SayStartsTheSentenceOfTheNameOnTheFaceAtItsTime)
{
    CModalAgent* agent = Created();
    agent->UpdateFacial(3.0f);
    ASSERT_TRUE(agent->Say("hello", 0));
    CMAnimFacialCtx* face = Face(agent);
    EXPECT_EQ(face->sentence, m_lipsync.m_sentences["hello"].get());
    EXPECT_EQ(face->sentence_start, 3.0f);
    EXPECT_EQ(face->sentence_weight, 1.0f);

    // A shader name plays no voice, yet the face speaks a sentence of that name.
    ASSERT_TRUE(agent->Say("shader_x", 1));
    EXPECT_FALSE(agent->IsSpeaking());
    EXPECT_EQ(face->sentence, m_lipsync.m_sentences["shader_x"].get());

    // A name the sound system cannot resolve changes nothing; one without a sentence leaves the face.
    EXPECT_FALSE(agent->Say("nobody_knows", 0));
    EXPECT_EQ(face->sentence, m_lipsync.m_sentences["shader_x"].get());
    m_lipsync.m_sentences.erase("hello");
    EXPECT_TRUE(agent->Say("hello", 0));
    EXPECT_TRUE(agent->IsSpeaking());
    EXPECT_EQ(face->sentence, m_lipsync.m_sentences["shader_x"].get());
}

TEST_F(AgentFacialTest, AVoiceLineTooLongForTheSoundSystemPlaysNothingButStillEndsTheLineAndMovesTheFace)
{
    CModalAgent* agent = Created();
    const std::string name(size_t(kSoundPathMax), 'x');
    ASSERT_TRUE(m_sound->GetVoicePath(name.c_str()).empty());
    m_sound->m_kinds[name] = 0;
    m_lipsync.m_sentences[name] = std::make_unique<CSpanSentence>(std::vector<std::pair<float, int>>{{1.0f, 3}});
    ASSERT_TRUE(agent->Say("hello", 0));
    ASSERT_EQ(m_sound->m_shots.size(), 1u);

    EXPECT_TRUE(agent->Say(name.c_str(), 0));
    EXPECT_EQ(m_sound->m_shots.size(), 1u) << "no voice with an empty path";
    EXPECT_FALSE(agent->IsSpeaking());
    EXPECT_EQ(Face(agent)->sentence, m_lipsync.m_sentences[name].get());
}

TEST_F(AgentFacialTest, ExpressionsComeFromTheirRangesWithTheirBlendTimes)
{
    CModalAgent* agent = Created();
    CMAnimFacialCtx* face = Face(agent);
    // Which expression the face blends to, read from muscle 4's target (n / 10).
    auto expression = [&] { return int(face->targets[4] * 10.0f + 0.5f); };
    float time = 1.0f;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // At once: the pose made current has taken the expression's values.
        agent->RandomExpression();
        EXPECT_GE(expression(), 1);
        EXPECT_LE(expression(), 5);
        EXPECT_EQ(face->values[4], face->targets[4]);
        EXPECT_EQ(face->expr_end, -1e9f);

        agent->SetAimAt(1, nullptr, Vec3(0, 0, 10), 0.0f);
        agent->UpdateFacial(time += 0.1f);
        EXPECT_GE(expression(), 6);
        EXPECT_LE(expression(), 9);
        EXPECT_NEAR(face->expr_end - face->expr_start, 0.2f, 1e-5f);
        EXPECT_EQ(face->expr_start, time);

        // Aiming on: no new expression; aiming off: back to expression 0.
        face->targets[4] = -1.0f;
        agent->UpdateFacial(time += 0.1f);
        EXPECT_EQ(face->targets[4], -1.0f);
        agent->SetAimAt(0, nullptr, Vec3(), 0.0f);
        agent->UpdateFacial(time += 0.1f);
        EXPECT_EQ(expression(), 0);
        EXPECT_NEAR(face->expr_end - face->expr_start, 0.2f, 1e-5f);
    }
    // In manoeuvre mode the face is left alone, clock included.
    agent->mode = 3;
    agent->SetAimAt(1, nullptr, Vec3(0, 0, 10), 0.0f);
    agent->UpdateFacial(time + 5.0f);
    EXPECT_EQ(expression(), 0);
    EXPECT_EQ(agent->GetFacial()->GetFacialTime(), time);
    EXPECT_FALSE(agent->GetFacial()->SetExpression(10, 0.2f));
}

TEST_F(AgentFacialTest, TheEyesGetTheirTargetInTheHeadsFrameOnlyWhenTheFaceHasBothEyes)
{
    // The plain soldier's eyes are not the face's: tracking never reaches the node.
    CModalAgent* plain = Created();
    const Vec3 ahead(0, 1.6f, 10);
    plain->GetFacial()->SetEyeTarget(1, nullptr, &ahead);
    EXPECT_TRUE(plain->GetFacial()->UpdateFace(1.0f));
    EXPECT_EQ(plain->GetFacial()->GetEyeBone(1), CAgentFacialCtrl::kNoBone);
    EXPECT_EQ(Face(plain)->eye_targets[0].x, -1e9f);
    EXPECT_EQ(Face(plain)->eye_targets[1].x, -1e9f);

    UseFaceEyes();
    CModalAgent* agent = Created("faced");
    Matrix44 placed = MatrixRotationY(0.5f);
    placed.SetTranslation(Vec3(40, 0, -20));
    agent->GetSceneObj()->SetLocalTM(placed, 0);
    CAgentFacialCtrl* facial = agent->GetFacial();
    CMAnimFacialCtx* face = Face(agent);
    ASSERT_TRUE(facial->UpdateFace(1.0f));
    EXPECT_EQ(face->eye_targets[0].x, -1e9f) << "tracking is off until enabled";

    // A point 10 along the head's forward axis from the left eye, given in the world and then in
    // the frame of another object: the left eye sees it straight ahead in the head's frame.
    CSceneObject* other = plain->GetSceneObj();
    Matrix44 other_tm;
    other_tm.SetIdentity();
    other_tm.SetTranslation(Vec3(-5, 2, 7));
    other->SetLocalTM(other_tm, 0);
    CAnimSequencer* sequencer = dynamic_cast<CAnimModel*>(agent->GetSceneObj())->GetAnimObject()->GetSequencer();
    const int eye_bone = facial->FindBoneByPrefix("BoneFace_Eye_L");
    ASSERT_GE(eye_bone, 0);
    for (bool in_object : {false, true}) {
        SCOPED_TRACE(in_object);
        sequencer->AccessMatrixCache(1);
        const Vec3 eye = placed.TransformPoint(sequencer->GetBones()[eye_bone].tm.GetTranslation());
        Vec3 forward = Mat34RotateVector(placed, sequencer->GetBones()[facial->GetHeadBone()].tm.GetColumn(2));
        Vec3NormalizeUnchecked(forward);
        const Vec3 world = Vec3Add(eye, Vec3Scale(forward, 10.0f));
        const Vec3 given = in_object ? Vec3Sub(world, Vec3(-5, 2, 7)) : world;
        facial->SetEyeTarget(1, in_object ? other : nullptr, &given);
        ASSERT_TRUE(facial->UpdateFace(2.0f));
        Vec3 seen = face->eye_targets[0];
        Vec3NormalizeUnchecked(seen);
        EXPECT_NEAR(seen.x, 0.0f, 1e-3f);
        EXPECT_NEAR(seen.y, 0.0f, 1e-3f);
        EXPECT_NEAR(seen.z, 1.0f, 1e-3f);
        EXPECT_NE(face->eye_targets[1].x, -1e9f);
    }
    facial->SetEyeTarget(0, nullptr, nullptr);
    facial->UpdateFace(3.0f);
    EXPECT_EQ(face->eye_targets[0].x, -1e9f);
    EXPECT_EQ(face->eye_targets[1].x, -1e9f);
}

}  // namespace
}  // namespace gameobjects_test
