// The scripted model: where its script is looked for, loading, actions, the step operations,
// enabling, copying into another context and the slots it leaves alone.
#include "quorv_pscript_fixture.h"

#include "core/server/engine_core.h"
#include "quorv/scripted/quorv_scripted_interface.h"

#include "physics/core/ph_joint_hinge2.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace quorv_test;

MATCHER_P3(IsPoint, x, y, z, "") { return arg.x == x && arg.y == y && arg.z == z; }

TEST(ScriptedScriptPath, MirrorsTheModelFolderUnderThePhysicsBranch)
{
    struct {
        const char* file;
        const char* path;
    } const cases[] = {
        {"A\\B\\name.ext", "R\\DATA\\PHYSICS\\A\\B\\name.pscript"},
        {"name.mdl", "R\\DATA\\PHYSICS\\name.pscript"},
        {"C:\\X\\Y\\name.mdl", "R\\DATA\\PHYSICS\\X\\Y\\name.pscript"},
        {"/abs/dir/name.a.b", "R\\DATA\\PHYSICS\\abs/dir/name.a.pscript"},
        {"dir\\noext", "R\\DATA\\PHYSICS\\dir\\noext.pscript"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScriptedScriptPath("R", c.file), c.path) << c.file;
}

// A level's model names are from the models' folder, as the model cache reads them; file names
// stay as they are.
TEST(ScriptedModelFile, PutsTheModelsFolderInFrontOfALevelsModelName)
{
    struct {
        const char* name;
        const char* file;
    } const cases[] = {
        {"DEMO\\sign", "DATA\\MODELS\\DEMO\\sign"},
        {"crate", "DATA\\MODELS\\crate"},
        {"DATA\\MODELS\\VEHICLES\\car.mdl", "DATA\\MODELS\\VEHICLES\\car.mdl"},
        {"data\\models\\x.mdl", "data\\models\\x.mdl"},
        {"C:\\X\\name.mdl", "C:\\X\\name.mdl"},
        {"/abs/name.mdl", "/abs/name.mdl"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScriptedModelFile(c.name), c.file) << c.name;
}

// Boxes "a" at the root and "b" at the arm joined by a hinge, with the actions given.
std::string HingedScript(const std::string& actions)
{
    return "{ density(1) rbody { name(\"a\") primaddbox(1, 1, 1) }\n"
           "rbody { name(\"b\") tm(\"arm\") primaddbox(1, 1, 1) }\n"
           "joint { type(hinge) body(0, \"a\") body(1, \"b\") }\n" +
           actions + " }";
}

// The demo sign's shipped script; empty when it cannot be read.
std::string ShippedSign()
{
    std::ifstream file(CORVANE_SOURCE_DIR "/data/DATA/PHYSICS/DATA/MODELS/DEMO/sign.pscript");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The turn of b's axes against a's (radians).
float TurnBetween(const Matrix44& a, const Matrix44& b)
{
    float trace = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
        trace += Vec3Dot(a.GetColumn(axis), b.GetColumn(axis));
    return std::acos(std::clamp((trace - 1.0f) / 2.0f, -1.0f, 1.0f));
}

class QuorvScriptedTest : public QuorvPScriptTest {
protected:
    void TearDown() override
    {
        DestroyAll();
        QuorvPScriptTest::TearDown();
    }
    // A scripted model of the context read from the script, or null when the context refused it.
    CQuorvInterface_Scripted* Load(const std::string& script, CQuorvSimCtx* ctx = nullptr,
                                   CTestAnimModel* model = nullptr)
    {
        ctx = ctx ? ctx : &Ctx();
        CSourceMem source;
        source.SetData(script.data(), script.size());
        CIStream stream;
        stream.OpenSource("test.pscript", &source, &g_TextLexer, 0);
        auto* scripted = static_cast<CQuorvInterface_Scripted*>(
            ctx->CreateScriptedModelFromStream(model ? model : m_model, &stream));
        if (scripted)
            m_made.push_back({ctx, scripted});
        return scripted;
    }
    void DestroyAll()
    {
        for (auto& [ctx, object] : m_made)
            ctx->DestroyPhysObj(object);
        m_made.clear();
    }
    static float Time(CQuorvInterface_Scripted* s, int index)
    {
        CQuorvModelInterface::t_action* action = s->m_actions.head;
        for (int i = 0; i < index; ++i)
            action = action->next;
        return action->time;
    }
    static void QuietBodies(CQuorvInterface_Scripted* s)
    {
        for (int i = 0; i < s->GetBodyCount(); ++i)
            s->GetBody(i)->ClearMoving();
    }

    std::vector<std::pair<CQuorvSimCtx*, CQuorvInterface_Scripted*>> m_made;
};

TEST_F(QuorvScriptedTest, LoadingRegistersBothUpdatersAndOwnsTheBodies)
{
    CQuorvInterface_Scripted* s = Load(HingedScript(""));
    ASSERT_NE(s, nullptr) << TakeLines();
    EXPECT_EQ(s->GetPhysType(), PHT_SCRIPTED);
    EXPECT_EQ(s->GetBodyCount(), 2);
    EXPECT_EQ(s->IsPhysicsEnabled(), 1);
    EXPECT_EQ(Ctx().GetPreStepUpdaterCount(), 1);
    EXPECT_EQ(Ctx().GetPostStepUpdaterCount(), 1);
    for (int i = 0; i < s->GetBodyCount(); ++i)
        EXPECT_EQ(s->GetBody(i)->composite, s);

    // Loading again resets first: still one updater of each kind.
    CSourceMem source;
    const std::string again = HingedScript("");
    source.SetData(again.data(), again.size());
    CIStream stream;
    stream.OpenSource("again.pscript", &source, &g_TextLexer, 0);
    ASSERT_EQ(s->LoadFromStream(m_model, &stream), 1);
    EXPECT_EQ(s->GetBodyCount(), 2);
    EXPECT_EQ(Ctx().GetPreStepUpdaterCount(), 1);
    EXPECT_EQ(Ctx().GetPostStepUpdaterCount(), 1);

    DestroyAll();
    EXPECT_EQ(Ctx().GetPreStepUpdaterCount(), 0);
    EXPECT_EQ(Ctx().GetPostStepUpdaterCount(), 0);
    EXPECT_EQ(Ctx().GetBodyCount(), 0);
}

TEST_F(QuorvScriptedTest, ARefusedScriptOrAMissingScriptMakesNoObject)
{
    EXPECT_EQ(Load("{ rbody { name(\"a\") primaddbox(1, 1, 1) } bogus( }"), nullptr);
    TakeLines();
    EXPECT_EQ(Ctx().GetPreStepUpdaterCount(), 0);
    EXPECT_EQ(Ctx().GetPostStepUpdaterCount(), 0);
    EXPECT_EQ(Ctx().GetBodyCount(), 0);
    // No core to find the script through, and a scene object that is no model.
    EXPECT_EQ(Ctx().CreateScriptedModel(m_model), nullptr);
    EXPECT_EQ(Ctx().CreateScriptedModel(nullptr), nullptr);
    EXPECT_EQ(Ctx().GetBodyCount(), 0);
}

TEST_F(QuorvScriptedTest, ActionsMatchTheFirstOfTheExactName)
{
    CQuorvInterface_Scripted* s =
        Load(HingedScript("action \"open\" { 0 motor(0, 0, 1, 2, 3) } action \"open\" { 0 motor(0, 0, 1, 2, 3) }"
                          "action \"shut\" { 1 stop }"));
    ASSERT_NE(s, nullptr) << TakeLines();
    CPhysObjBase* object = s;
    ASSERT_EQ(object->StartAction("open"), 1);
    EXPECT_EQ(Time(s, 0), 0.0f);
    EXPECT_EQ(Time(s, 1), -1.0f);
    ASSERT_EQ(object->StartAction("shut"), 1);  // starting one stops the others
    EXPECT_EQ(Time(s, 0), -1.0f);
    EXPECT_EQ(Time(s, 2), 0.0f);

    EXPECT_EQ(object->StartAction("Open"), 0);  // letter case counts; every action stays stopped
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Time(s, i), -1.0f) << i;
    EXPECT_EQ(object->StopAction("OPEN"), 0);

    // Both "open" running: StopAction stops only the first.
    s->m_actions.head->time = 0.0f;
    s->m_actions.head->next->time = 0.0f;
    EXPECT_EQ(object->StopAction("open"), 1);
    EXPECT_EQ(Time(s, 0), -1.0f);
    EXPECT_EQ(Time(s, 1), 0.0f);
}

TEST_F(QuorvScriptedTest, AModelWithoutActionsPlaysNothing)
{
    CQuorvInterface_Scripted* s = Load(HingedScript(""));
    ASSERT_NE(s, nullptr) << TakeLines();
    EXPECT_EQ(s->StartAction("open"), 0);
    EXPECT_EQ(s->StopAction("open"), 0);
    s->Step(0.1f);  // nothing to advance
}

TEST_F(QuorvScriptedTest, OnlyTheLastSubStepWritesBackAndReportsTheFrame)
{
    CQuorvInterface_Scripted* s = Load(HingedScript("action \"open\" { 5 stop }"));
    ASSERT_NE(s, nullptr) << TakeLines();
    s->m_owner = m_model;
    const Matrix44 before = m_model->GetLocalTM();
    ASSERT_EQ(s->StartAction("open"), 1);
    s->m_tm = Placement(1, 0, Vec3(3, 4, 5));

    s->Step(0.25f);
    s->PostStep(0);  // not the last: the action moved, the model did not
    EXPECT_EQ(Time(s, 0), 0.25f);
    const Vec3 was = before.GetTranslation();
    EXPECT_THAT(m_model->GetLocalTM().GetTranslation(), IsPoint(was.x, was.y, was.z));

    // No body moves: the bones stay, the frame is still reported.
    QuietBodies(s);
    ASSERT_EQ(s->AreAllBodiesInactive(), 1);
    s->PostStep(1);
    EXPECT_THAT(m_model->GetLocalTM().GetTranslation(), IsPoint(3, 4, 5));
}

TEST_F(QuorvScriptedTest, EnablingAndDisablingTwiceKeepOneUpdaterEach)
{
    CQuorvInterface_Scripted* s = Load(HingedScript(""));
    ASSERT_NE(s, nullptr) << TakeLines();
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(s->EnablePhysics(1), 1);
        EXPECT_EQ(s->IsPhysicsEnabled(), 1);
        EXPECT_EQ(Ctx().GetPreStepUpdaterCount(), 1);
        EXPECT_EQ(Ctx().GetPostStepUpdaterCount(), 1);
    }
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(s->EnablePhysics(0), 1);
        EXPECT_EQ(s->IsPhysicsEnabled(), 0);
        EXPECT_EQ(s->HasUpdaters(), 0);
        EXPECT_EQ(Ctx().GetPreStepUpdaterCount(), 0);
        EXPECT_EQ(Ctx().GetPostStepUpdaterCount(), 0);
    }
    EXPECT_EQ(s->EnablePhysics(1), 1);
    EXPECT_EQ(s->HasUpdaters(), 1);
}

TEST_F(QuorvScriptedTest, ACopyInAnotherContextIsSteppedThereAndOwnsItsBodies)
{
    CQuorvInterface_Scripted* s = Load(HingedScript("action \"open\" { 5 stop }"));
    ASSERT_NE(s, nullptr) << TakeLines();
    std::unique_ptr<CQuorvSimCtx> other(static_cast<CQuorvSimCtx*>(m_engine->CreateSimCtx()));
    TakeLines();
    CTestAnimModel* model = Model();
    auto* copy = static_cast<CQuorvInterface_Scripted*>(s->Clone(other.get(), model));
    ASSERT_NE(copy, nullptr) << TakeLines();
    m_made.push_back({other.get(), copy});
    EXPECT_EQ(copy->GetModel(), model);
    EXPECT_EQ(copy->GetBodyCount(), 2);
    for (int i = 0; i < copy->GetBodyCount(); ++i)
        EXPECT_EQ(copy->GetBody(i)->composite, copy);
    EXPECT_EQ(other->GetPreStepUpdaterCount(), 1);
    EXPECT_EQ(other->GetPostStepUpdaterCount(), 1);
    EXPECT_EQ(Ctx().GetPreStepUpdaterCount(), 1);

    ASSERT_EQ(copy->StartAction("open"), 1);
    ASSERT_EQ(s->StartAction("open"), 1);
    int stepped = 0;
    ASSERT_EQ(other->Step(0.05f, &stepped), 1);
    TakeLines();
    EXPECT_GT(Time(copy, 0), 0.0f);
    EXPECT_EQ(Time(s, 0), 0.0f);  // the source's context did not step
    EXPECT_EQ(s->Clone(nullptr, model), nullptr);

    other->DestroyPhysObj(copy);
    m_made.pop_back();
    EXPECT_EQ(other->GetPreStepUpdaterCount(), 0);
}

TEST_F(QuorvScriptedTest, SingleShapeSlotsAndTransformReadsAreLeftAlone)
{
    CQuorvInterface_Scripted* s = Load(HingedScript(""));
    ASSERT_NE(s, nullptr) << TakeLines();
    CPhysObjBase* object = s;
    Matrix44 tm = Placement(1, 0, Vec3(7, 8, 9));
    object->GetTM(&tm);
    EXPECT_THAT(tm.GetTranslation(), IsPoint(7, 8, 9));
    Vec3 lo(1, 2, 3), hi(4, 5, 6);
    object->GetWorldBounds(&lo, &hi);
    EXPECT_THAT(lo, IsPoint(1, 2, 3));
    EXPECT_THAT(hi, IsPoint(4, 5, 6));
    EXPECT_EQ(object->SetShapeBox(&lo), -1);
    EXPECT_EQ(object->SetShapeSphere(1.0f), -1);
    EXPECT_EQ(object->SetCDShape(nullptr), 0);
    EXPECT_EQ(object->SetBodyFlag(3, 1), 1);
    EXPECT_EQ(object->GetCreateFlags(), 0);
    EXPECT_FLOAT_EQ(object->GetMass(), s->GetTotalMass());

    // SetTM moves the bodies with the model frame.
    ASSERT_EQ(object->SetTM(&tm), 1);
    EXPECT_THAT(s->GetBody(0)->GetWorldTM().GetTranslation(), IsPoint(7, 8, 9));
}

TEST_F(QuorvScriptedTest, TheDemoSignSwingsOnItsHingeForOneSecond)
{
    CQuorvInterface_Scripted* s = Load(ShippedSign());
    ASSERT_NE(s, nullptr) << TakeLines();
    ASSERT_EQ(s->GetBodyCount(), 2);
    ASSERT_EQ(s->GetJointCount(), 1);
    const auto* hinge = static_cast<PHYSICS::CPhJointHinge2F*>(s->GetJoint(0));
    EXPECT_FLOAT_EQ(hinge->m_limit.lower, -0.52359876f);
    EXPECT_FLOAT_EQ(hinge->m_limit.upper, 0.52359876f);

    // The world stepped a frame at a time: the motor turns the board about the hinge for the first
    // second, within the hinge's limit, and is off afterwards.
    ASSERT_EQ(s->StartAction("swing"), 1);
    const auto turn = [s] {
        // The board's turn against the post from how the script placed them.
        const Matrix44& post = s->GetBody(0)->GetWorldTM();
        const Matrix44& board = s->GetBody(1)->GetWorldTM();
        float trace = 0.0f;
        for (int axis = 0; axis < 3; ++axis)
            trace += Vec3Dot(post.GetColumn(axis), board.GetColumn(axis));
        return std::acos(std::clamp((trace - 1.0f) / 2.0f, -1.0f, 1.0f));
    };
    const float rest = turn();
    float widest = 0.0f;
    for (int frame = 0; frame < 90; ++frame) {
        int stepped = 0;
        ASSERT_EQ(Ctx().Step(1.0f / 60.0f, &stepped), 1);
        const bool motor = hinge->m_motor.flags & PHYSICS::PH_MOTOR_ENABLED;
        if (frame < 58) {
            EXPECT_TRUE(motor) << "frame " << frame;
        } else if (frame > 61) {
            EXPECT_FALSE(motor) << "frame " << frame;
        }
        widest = std::max(widest, std::fabs(turn() - rest));
    }
    EXPECT_GT(widest, 0.2f) << "the board swung";
    EXPECT_LT(widest, 0.52359876f + 0.1f) << "within its limit (the limit row gives a little)";
}

// The shipped sign's hinge sits at the arm on both bodies: its two anchors coincide as loaded and
// stay together while the world steps through the swing and after it, and the board keeps its
// place on the post's arm (a hinge whose second anchor sat at the model's origin pulled the board
// there). The post stands fixed (an animated body); the board hangs on the hinge.
TEST_F(QuorvScriptedTest, TheDemoSignsHingeAnchorsCoincideAsTheWorldSteps)
{
    CQuorvInterface_Scripted* s = Load(ShippedSign());
    ASSERT_NE(s, nullptr) << TakeLines();
    const auto* hinge = static_cast<PHYSICS::CPhJointHinge2F*>(s->GetJoint(0));
    // How far the board's middle is from the post's anchor: the board turns about the hinge, so
    // this stays as it was unless the hinge pulls the board.
    const auto lever = [s, hinge] {
        return Vec3Length(Vec3Sub(s->GetBody(1)->GetWorldTM().GetTranslation(), hinge->WorldFrame0().GetTranslation()));
    };
    const float lever_at = lever();
    const auto apart = [hinge] {
        return Vec3Length(Vec3Sub(hinge->WorldFrame0().GetTranslation(), hinge->WorldFrame1().GetTranslation()));
    };
    EXPECT_LT(apart(), 1e-4f) << "as loaded";
    ASSERT_EQ(s->StartAction("swing"), 1);
    float widest = 0.0f;
    for (int frame = 0; frame < 120; ++frame) {
        int stepped = 0;
        ASSERT_EQ(Ctx().Step(1.0f / 60.0f, &stepped), 1);
        widest = std::max(widest, apart());
    }
    EXPECT_LT(widest, 0.05f) << "the anchors drifted apart while the world stepped";
    EXPECT_NEAR(lever(), lever_at, 0.05f) << "the board left its place on the arm";
}

// A pistol's shot on the shipped sign's board (the push the game hands a hit body: strength 1 at
// the hit point, into the board's face) swings the board on its hinge while the post stands: the
// board weighs three of the level's loose crates, and the post is fixed in the ground. A board two
// thousand times heavier on a post free to slide hardly turned.
TEST_F(QuorvScriptedTest, APistolShotSwingsTheDemoSignsBoardWhileItsPostStands)
{
    CQuorvInterface_Scripted* s = Load(ShippedSign());
    ASSERT_NE(s, nullptr) << TakeLines();
    const int post = s->FindBody("post"), board = s->FindBody("board");
    ASSERT_GE(post, 0);
    ASSERT_GE(board, 0);
    const Matrix44 post_at = s->GetBody(post)->GetWorldTM(), board_at = s->GetBody(board)->GetWorldTM();
    // On the board's face, 8 out from the hinge, pushed along its normal.
    const Vec3 normal = board_at.GetColumn(2);
    const Vec3 hit = Vec3Sub(board_at.TransformPoint(Vec3(8.0f, 0.0f, 0.0f)), Vec3Scale(normal, 0.5f));
    s->ApplyImpulse(&hit, &normal, 1.0f, -1.0f, 0);
    float widest = 0.0f;
    for (int frame = 0; frame < 30; ++frame) {
        int stepped = 0;
        ASSERT_EQ(Ctx().Step(1.0f / 60.0f, &stepped), 1);
        widest = std::max(widest, TurnBetween(board_at, s->GetBody(board)->GetWorldTM()));
    }
    EXPECT_GT(widest, 0.2f) << "the board hardly turned";
    EXPECT_LT(widest, 0.52359876f + 0.1f) << "within the hinge's limit";
    EXPECT_LT(Vec3Length(Vec3Sub(s->GetBody(post)->GetWorldTM().GetTranslation(), post_at.GetTranslation())), 1e-4f)
        << "the post moved";
    EXPECT_LT(TurnBetween(post_at, s->GetBody(post)->GetWorldTM()), 1e-4f) << "the post turned";
}

// A core whose root is "R" and whose file system holds at most one file, from memory.
class CScriptCore : public CEngineCore {
public:
    const char* GetRootDir() override { return "R"; }
    std::unique_ptr<CIStream> CreateIStream(const char* name, int binary, int) override
    {
        asked.push_back(name);
        if (name != path)
            return nullptr;
        m_source.SetData(text.data(), text.size());
        auto stream = std::make_unique<CIStream>();
        stream->OpenSource(name, &m_source, &g_TextLexer, binary);
        return stream;
    }
    std::string path, text;
    std::vector<std::string> asked;

private:
    CSourceMem m_source;
};

TEST_F(QuorvScriptedTest, TheContextReadsTheModelsScriptThroughTheCore)
{
    CScriptCore core;
    TakeLines();
    CQuorvSimCtx ctx(&core, m_engine.get());
    TakeLines();
    CTestAnimModel* model = Model();
    model->SetModelName("PROPS\\test");  // as a level names it: DATA\MODELS\PROPS\test
    EXPECT_EQ(ctx.CreateScriptedModel(model), nullptr);  // no such file: no object, no word
    EXPECT_EQ(TakeLines(), "");
    ASSERT_EQ(core.asked.size(), 1u);
    EXPECT_EQ(core.asked[0], "R\\DATA\\PHYSICS\\DATA\\MODELS\\PROPS\\test.pscript");

    core.path = core.asked[0];
    core.text = HingedScript("");
    CPhysObjBase* object = ctx.CreateScriptedModel(model);
    ASSERT_NE(object, nullptr) << TakeLines();
    EXPECT_EQ(object->GetPhysType(), PHT_SCRIPTED);
    EXPECT_EQ(ctx.GetPreStepUpdaterCount(), 1);
    ctx.DestroyPhysObj(object);
    EXPECT_EQ(ctx.GetPreStepUpdaterCount(), 0);
    EXPECT_EQ(ctx.GetBodyCount(), 0);
}

} // namespace
