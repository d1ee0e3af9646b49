// The client game's simulation of the current scene (begin and end order,
// the reserved ID, a second begin), level loading, the start camera, the
// script functions and the start of the main loop.
#include "client_routing_fixture.h"

#include "foundation/io/ostream.h"
#include "game/input/default_bindings.h"
#include "game/input/input_actions.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>

namespace game_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

using ClientSimTest = ClientRoutingTest;

// The lists follow the order in which the objects were added, and each stage runs over all the
// objects before the next one starts: crate_1 gets no OnBegin until crate_2 has had OnCreate and
// event 16. The 6 progress messages are 3 joins plus 3 OnBegin calls.
TEST_F(ClientSimTest, BeginAndEndRunTheObjectsInOrderAndASecondBeginIsRefused)
{
    m_scene->Add("crate_1");
    m_scene->Add("game");
    m_scene->Add("crate_2");
    CJournalHandler on_removed("removed");
    EXPECT_EQ(m_client->BeginSimulation(0, 0), 1);
    // The objects join, the game resumes from its pause (event 16), then each begins.
    EXPECT_THAT(Journal(), ElementsAre("crate_1 OnCreate", "game OnCreate", "crate_2 OnCreate", "crate_1 event 16",
                                       "game event 16", "crate_2 event 16", "crate_1 OnBegin", "game OnBegin",
                                       "crate_2 OnBegin"));
    // The reserved name draws only a warning: the object still joined and got its three events
    // above.
    EXPECT_THAT(TakeErrors(), HasSubstr("WARNING: reserved ID \"game\" used as object ID !"));
    // One progress message per object joining and per "OnBegin".
    EXPECT_EQ(std::count(m_client->messages.begin(), m_client->messages.end(), 20), 6);
    EXPECT_EQ(m_scene->GetSimGame(), m_client.get());
    EXPECT_TRUE(m_client->IsSimulationStarted());
    EXPECT_FALSE(m_client->IsPaused());

    Journal().clear();
    EXPECT_EQ(m_client->BeginSimulation(0, 0), 0);
    EXPECT_TRUE(Journal().empty());

    EXPECT_EQ(m_client->EndSimulation(), 1);
    const std::vector<std::string> ends(Journal().begin(), Journal().begin() + 3);
    EXPECT_THAT(ends, ElementsAre("crate_1 OnEnd", "game OnEnd", "crate_2 OnEnd"));
    EXPECT_EQ(m_client->GetSimulationList().GetFirst(), nullptr);
    EXPECT_EQ(m_scene->GetSimGame(), nullptr);
    EXPECT_FALSE(m_client->IsSimulationStarted());
    Journal().clear();
    // Ending with nothing running still returns 1, unlike a second begin, which returns 0, and no
    // object hears of it.
    EXPECT_EQ(m_client->EndSimulation(), 1);
    EXPECT_TRUE(Journal().empty());

    // Begin events can be skipped.
    EXPECT_EQ(m_client->BeginSimulation(0, 1), 1);
    EXPECT_EQ(std::count(Journal().begin(), Journal().end(), "crate_1 OnBegin"), 0);
    m_client->EndSimulation();
}

TEST_F(ClientSimTest, LoadingALevelKeepsItAndAFailureLeavesThePreviousScene)
{
    CBaseObject* previous = m_engine->GetScene();
    int loaded = 0;
    CBaseObject* scene = nullptr;
    EXPECT_EQ(m_client->LoadLevel("missing.scn_txt", &loaded, &scene), 0);
    EXPECT_EQ(m_engine->GetScene(), previous);
    EXPECT_EQ(m_client->GetGameScene(), nullptr);
    // The failed load sends the same 17, 20, 18 as the good one below, so these messages do not
    // tell whether the level was loaded; the return value does.
    EXPECT_THAT(m_client->messages, ElementsAre(17, 20, 18));

    fixture::WriteFile(m_root / "DATA/SCENES/level.scn_txt", "\"test_scene\"\n");
    // The handler is a local, so it has to be popped before the test returns: the client outlives
    // it.
    CJournalHandler on_changed("scene changed");
    m_client->PushEventHandler(GHS_SCENE_CHANGED, &on_changed);
    m_client->messages.clear();
    EXPECT_EQ(m_client->LoadLevel("level.scn_txt", &loaded, &scene), 1);
    EXPECT_EQ(loaded, 1);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(m_client->GetGameScene(), scene);
    EXPECT_EQ(m_engine->GetScene(), scene);
    EXPECT_THAT(m_client->messages, ElementsAre(17, 20, 18));
    EXPECT_THAT(Journal(), ElementsAre("scene read", "scene changed"));
    EXPECT_FALSE(m_client->IsLoading());

    // A scene the game does not own replaces it; the owned one goes.
    m_client->SetStartedFromState(1);
    // The flag set to 1 on the line before reads 0 afterwards, so changing the scene clears it.
    // The pointer in scene dangles from here on, and the engine is left with no scene rather than
    // with previous.
    EXPECT_EQ(m_client->SetGameScene(previous), 1);
    EXPECT_EQ(m_engine->GetScene(), nullptr) << "the deleted level is no longer current";
    EXPECT_EQ(m_client->GetGameScene(), previous);
    EXPECT_EQ(m_client->IsStartedFromState(), 0);
    // The game lets go of previous without deleting it, as it does not own it, and the engine can
    // then take it back as the current scene.
    m_client->ReleaseScene();
    m_engine->SetScene(previous);
    m_client->PopEventHandler(GHS_SCENE_CHANGED);
}

// A game state loads as a level does: its messages, and with no level loaded the scene the load
// made becomes the game's own (ReleaseScene frees it); the state loop runs on it.
TEST_F(ClientSimTest, AStateLoadedWithoutALevelGivesItsSceneToTheGame)
{
    const std::string file = m_root / "state.sav";
    ASSERT_EQ(m_client->SaveGameState(file.c_str()), 1);
    // The state was saved before the current scene is taken away here; with none current, the load
    // has to make one.
    m_engine->SetScene(nullptr);
    m_client->messages.clear();
    EXPECT_EQ(m_client->LoadGameState(file.c_str()), 1);
    EXPECT_THAT(m_client->messages, ElementsAre(17, 20, 18));
    EXPECT_FALSE(m_client->IsLoading());
    CBaseObject* made = m_engine->GetScene();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(m_client->GetGameScene(), made);
    // A second load keeps it.
    EXPECT_EQ(m_client->LoadGameState(file.c_str()), 1);
    EXPECT_EQ(m_engine->GetScene(), made);
    EXPECT_EQ(m_client->GetGameScene(), made);
    m_client->EndSimulation();
    m_client->ReleaseScene();
    EXPECT_EQ(m_engine->GetScene(), nullptr) << "freed and no longer current";

    // The deferred call is a lambda without captures, so it reaches the client through a static.
    // Quit has to be queued before RunStateLoop, which does not return until the loop ends.
    static CClientGame* s_game = nullptr;
    s_game = m_client.get();
    m_client->DeferCall([](intptr_t) { s_game->Quit(); }, 0);
    EXPECT_EQ(m_client->RunStateLoop(file.c_str()), 1);
    EXPECT_EQ(m_client->IsStartedFromState(), 1);
    EXPECT_NE(m_client->GetGameScene(), nullptr);
    EXPECT_EQ(m_client->GetGameScene(), m_engine->GetScene());
    EXPECT_FALSE(m_client->IsSimulationStarted()) << "the loop's end ends the simulation";
    EXPECT_EQ(m_client->RunStateLoop((m_root / "none.sav").c_str()), 0);
    m_client->ReleaseScene();
    m_engine->SetScene(m_scene.get());
}

// A scene object of a chosen object type with a camera view.
class CCameraObject : public CTestSceneObject {
public:
    CCameraObject(const std::string& name, int32_t type) : CTestSceneObject(name), m_type(type) {}
    int32_t GetObjectType() override { return m_type; }
    int GetCameraView(Vec3* eye, Vec3* target, float* roll) override
    {
        // Any type but 6 refuses and leaves the outputs untouched. For type 6 the target minus the
        // eye is (0, 0, 10), which normalizes to a view direction of (0, 0, 1); the test below
        // checks that z of 1 and the eye's z of 3.
        if (m_type != 6)
            return 0;
        *eye = Vec3(1.0f, 2.0f, 3.0f);
        *target = Vec3(1.0f, 2.0f, 13.0f);
        *roll = 0.0f;
        return 1;
    }
    int32_t m_type;
};

TEST_F(ClientSimTest, TheStartCameraIsTakenOnlyFromACameraObject)
{
    EXPECT_EQ(m_client->SetCameraFromStart(m_scene.get()), 0);
    // The name alone is not enough: with type 0 the call returns 0 and the camera keeps its
    // position.
    m_scene->AddObject(new CCameraObject("camera_start", 0));
    const Vec3 before = m_client->GetCamera()->GetPosition();
    EXPECT_EQ(m_client->SetCameraFromStart(m_scene.get()), 0);
    EXPECT_FLOAT_EQ(m_client->GetCamera()->GetPosition().z, before.z);
    // Deleted first, so that the lookup by name can find only the type 6 object added next.
    m_scene->DeleteObject(m_scene->FindObjectByName("camera_start"));

    m_scene->AddObject(new CCameraObject("camera_start", 6));
    EXPECT_EQ(m_client->SetCameraFromStart(m_scene.get()), 1);
    EXPECT_FLOAT_EQ(m_client->GetCamera()->GetPosition().z, 3.0f);
    EXPECT_FLOAT_EQ(m_client->GetCamera()->GetDirection().z, 1.0f);
}

TEST_F(ClientSimTest, TheMainLoopBeginsWithTheDefaultBindingsAndTheSimulation)
{
    m_scene->Add("crate_1");
    EXPECT_EQ(m_client->GetInputActions()->GetActionCount(), 0);
    m_client->OnBeginMainLoop(nullptr);
    int count = 0;
    // The expected number is read from the binding table itself, so adding a default binding does
    // not break the test.
    GetDefaultBindings(&count);
    EXPECT_EQ(m_client->GetInputActions()->GetActionCount(), count);
    EXPECT_TRUE(m_client->IsSimulationStarted());
    EXPECT_FLOAT_EQ(m_client->GetTime(), 0.0f);
    EXPECT_THAT(Journal(), ElementsAre("crate_1 OnCreate", "crate_1 event 16", "crate_1 OnBegin"));
    m_client->EndSimulation();
}

TEST_F(ClientSimTest, ScriptFunctionsPauseQuitAndRefuseABadAlias)
{
    // Calls a script function of the game with no value or one boolean → its result word.
    auto call = [this](const char* name, int with_bool) {
        // The parameter block only points into this vector, so the vector has to live until the
        // call has returned.
        std::vector<CScriptValue> values;
        if (with_bool)
            values.push_back(CScriptValue::Bool(1));
        t_script_params params{values.data(), int32_t(values.size())};
        CScriptValue result;
        EXPECT_EQ(m_client->CallExportFunc(m_client->GetExportedFuncHandle(name), &params, &result), 1) << name;
        return result.value.i;
    };
    EXPECT_EQ(call("Pause", 1), 1);
    EXPECT_EQ(call("IsPaused", 0), 1);
    EXPECT_EQ(call("DisableRendering", 1), 1);
    EXPECT_TRUE(m_client->IsRenderingDisabled());
    EXPECT_EQ(call("DisableCursorRendering", 1), 1);
    // Quit only raises a flag here, so the client can still run the script functions called below.
    EXPECT_EQ(call("Quit", 0), 1);
    EXPECT_TRUE(m_client->IsQuitting());

    // "ShowSplash" takes a texture and three durations; without a device nothing is shown.
    std::vector<CScriptValue> splash;
    splash.push_back(CScriptValue::String("splash.bmp"));
    for (int i = 0; i < 3; ++i)
        splash.push_back(CScriptValue::Float(0.0f));
    t_script_params splash_params{splash.data(), int32_t(splash.size())};
    CScriptValue shown;
    // The preset 7 gives the 0 below its meaning: the call wrote it. CallExportFunc still returns
    // 1, so that value says the function ran, not that the splash was shown.
    shown.value.i = 7;
    EXPECT_EQ(m_client->CallExportFunc(m_client->GetExportedFuncHandle("ShowSplash"), &splash_params, &shown), 1);
    EXPECT_EQ(shown.value.i, 0);

    std::vector<CScriptValue> number;
    // An integer is a type the alias function refuses: the result goes from 7 to 0, and the error
    // counts the parameters from 0.
    number.push_back(CScriptValue::Int(5));
    t_script_params params{number.data(), 1};
    CScriptValue result;
    result.value.i = 7;
    m_client->CallExportFunc(m_client->GetExportedFuncHandle("ExecuteAlias"), &params, &result);
    EXPECT_EQ(result.value.i, 0);
    EXPECT_THAT(TakeErrors(), HasSubstr("Error: Script function \"ExecuteAlias\" - bad param 0 type"));
}

}  // namespace
}  // namespace game_test
