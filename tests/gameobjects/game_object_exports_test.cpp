// The game object's script functions, called from its script (texts are
// compared inside the script: a script function's text result is its own): remote calls,
// reference targets and links, input actions, distances, screenshots and
// the component functions.
#include "game_object_fixture.h"

#include "game/base/game_base.h"
#include "scene/object/scene_object.h"

namespace gameobjects_test {
namespace {

const char* const kCallerScript = R"(
Spawn() { return RPC_Call("game", "SpawnPrefab", "crate", "box", 1.0, 2.0, 3.0); }
Link() { return RPC_Call("game", "SetLinkInfo", "arm", 1.0, 0.0, 0.0, 4.0, 0.0, 1.0, 0.0, 5.0, 0.0, 0.0, 1.0, 6.0); }
NoGameFunc() { return RPC_Call("game", "Teleport"); }
Poke() { return RPC_Call("target", "Hit", 5); }
NoScriptFunc() { return RPC_Call("target", "Missing"); }
NoObject() { return RPC_Call("ghost", "Hit", 5); }
BadParams() { return RPC_Call(1, "Hit"); }
)";

TEST_F(GameObjectTest, RemoteCallsReachTheGameOrAnotherObjectsScript)
{
    CGameObject* target = MakeObject("target", "variables G { int hits = 0; }\nHit(int n) { global.hits = param.n; }\n"
                                               "Hits() { return global.hits; }\n");
    CGameObject* caller = MakeObject("caller", kCallerScript);
    m_game->m_time = 1.0f;
    TakeErrors();
    EXPECT_EQ(CallScript(caller, "Spawn").value.i, 1);
    EXPECT_EQ(CallScript(caller, "Link").value.i, 1);
    const float* link = m_game->GetLinkInfo("arm");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link[3], 4.0f);
    EXPECT_EQ(link[11], 6.0f);
    EXPECT_EQ(CallScript(caller, "Poke").value.i, 1);
    EXPECT_EQ(CallScript(target, "Hits").value.i, 5);
    EXPECT_EQ(TakeErrors(), "");

    struct {
        const char* function;
        const char* error;
    } const kFailures[] = {
        {"NoGameFunc", "1.000: \"caller\" : S_RPC_Call(): no func \"Teleport\" in object \"game\""},
        {"NoScriptFunc", "1.000: \"caller\" : S_RPC_Call(): no func \"Missing\" in obj \"target\""},
        {"NoObject", "1.000: \"caller\": S_RPC_Call(): object \"ghost\" not found"},
        {"BadParams", "1.000: \"caller\": S_RPC_Call(): param(0) must be STRING(object_id), param(1) must be "
                      "STRING(func_id)"},
    };
    for (const auto& c : kFailures) {
        EXPECT_EQ(CallScript(caller, c.function).value.i, 0) << c.function;
        EXPECT_NE(TakeErrors().find(c.error), std::string::npos) << c.function;
    }
}

const char* const kTargetScript = R"(
Ref(int i, string want) { return GetRefTargetId(param.i) == param.want; }
Tagged(string tag, string want) { return GetTaggedRefTargetId(param.tag) == param.want; }
Count() { return GetObjectNumRefTargets("holder"); }
Link(string from, string to) { return CreateRefLink(param.from, param.to); }
Unlink(string from, string to) { return DeleteRefLink(param.from, param.to); }
)";

TEST_F(GameObjectTest, ReferenceTargetsAreReadByIndexAndTagAndLinkedByName)
{
    CGameObject* holder = MakeObject("holder", kTargetScript);
    Make("door");
    Lines();
    EXPECT_EQ(CallScript(holder, "Ref", {CScriptValue::Int(0), CScriptValue::String("")}).value.i, 1);
    EXPECT_NE(Lines().find("S_GetRefTargetId(): no reference target"), std::string::npos);

    EXPECT_EQ(CallScript(holder, "Link", {CScriptValue::String("holder"), CScriptValue::String("door")}).value.i, 1);
    ASSERT_EQ(holder->GetSceneObj()->AddRefTarget(holder->FindSceneObject("door"), "exit", ""), 1);
    EXPECT_EQ(CallScript(holder, "Count").value.i, 2);
    EXPECT_EQ(CallScript(holder, "Ref", {CScriptValue::Int(1), CScriptValue::String("door")}).value.i, 1);
    EXPECT_EQ(CallScript(holder, "Ref", {CScriptValue::Int(1), CScriptValue::String("window")}).value.i, 0);
    EXPECT_EQ(CallScript(holder, "Tagged", {CScriptValue::String("exit"), CScriptValue::String("door")}).value.i, 1);
    EXPECT_EQ(CallScript(holder, "Tagged", {CScriptValue::String("EXIT"), CScriptValue::String("")}).value.i, 1);
    Lines();
    // The index equal to the count is out of range.
    EXPECT_EQ(CallScript(holder, "Ref", {CScriptValue::Int(2), CScriptValue::String("")}).value.i, 1);
    EXPECT_NE(Lines().find("S_GetRefTargetId(): out of range"), std::string::npos);

    EXPECT_EQ(CallScript(holder, "Unlink", {CScriptValue::String("holder"), CScriptValue::String("ghost")}).value.i, 0);
    EXPECT_NE(Lines().find("CreateRefLink(): cannot find target-obj \"ghost\""), std::string::npos);
    EXPECT_EQ(CallScript(holder, "Unlink", {CScriptValue::String("nobody"), CScriptValue::String("door")}).value.i, 0);
    EXPECT_NE(Lines().find("CreateRefLink(): cannot find source-obj \"nobody\""), std::string::npos);
    EXPECT_EQ(CallScript(holder, "Unlink", {CScriptValue::String("holder"), CScriptValue::String("door")}).value.i, 1);
    EXPECT_EQ(CallScript(holder, "Count").value.i, 1);
}

TEST_F(GameObjectTest, InputActionBeginAnswersOnceForTheAwaitedAction)
{
    CGameObject* waiter = MakeObject("waiter", "Await(int a) { return InputActionBegin(param.a); }\n");
    auto await = [&](int32_t action) { return CallScript(waiter, "Await", {CScriptValue::Int(action)}).value.i; };
    EXPECT_EQ(await(5), 0);
    EXPECT_EQ(m_game->IsInputListener(waiter), 1);
    m_game->BroadcastInputActionBegin(3);
    EXPECT_EQ(await(5), 0);
    m_game->BroadcastInputActionBegin(5);
    EXPECT_EQ(await(5), 1);
    EXPECT_EQ(m_game->IsInputListener(waiter), 0);
    EXPECT_EQ(await(5), 0);

    // An object that listens already is not added twice and still listens after its wait.
    CGameObject* agent = MakeObject("agent", "Await(int a) { return InputActionBegin(param.a); }\n");
    m_game->AddInputListener(agent);
    EXPECT_EQ(CallScript(agent, "Await", {CScriptValue::Int(7)}).value.i, 0);
    m_game->BroadcastInputActionBegin(7);
    EXPECT_EQ(CallScript(agent, "Await", {CScriptValue::Int(7)}).value.i, 1);
    EXPECT_EQ(m_game->IsInputListener(agent), 1);
    m_game->RemoveInputListener(agent);
    m_game->RemoveInputListener(waiter);
}

TEST_F(GameObjectTest, DistancesToPointsAndBoxes)
{
    MakeObject("box", "", Vec3(10.0f, 0.0f, 0.0f));  // the helper's unit cube around (10, 0, 0)
    CGameObject* measurer = MakeObject("measurer", R"(
Same() { return PointPointDist(1.0, 2.0, 3.0, 1.0, 2.0, 3.0); }
Apart() { return PointPointDist(0.0, 0.0, 0.0, 3.0, 4.0, 0.0); }
Box(float x) { return PointOBBDist(param.x, 0.0, 0.0, "box"); }
NoBox() { return PointOBBDist(0.0, 0.0, 0.0, "ghost"); }
)");
    EXPECT_EQ(CallScript(measurer, "Same").value.f, 0.0f);
    EXPECT_EQ(CallScript(measurer, "Apart").value.f, 5.0f);
    EXPECT_EQ(CallScript(measurer, "Box", {CScriptValue::Float(10.2f)}).value.f, 0.0f);
    EXPECT_NEAR(CallScript(measurer, "Box", {CScriptValue::Float(12.5f)}).value.f, 2.0f, 1e-5f);
    TakeErrors();
    EXPECT_EQ(CallScript(measurer, "NoBox").value.f, -1.0f);
    EXPECT_NE(TakeErrors().find("S_PointOBBDist(): object \"ghost\" not found"), std::string::npos);
}

TEST_F(GameObjectTest, ScreenshotsAreSavedOnlyUnderTheWorkingFolder)
{
    CGameObject* shooter = MakeObject("shooter", "Shot(string p) { return SaveScreenshot(param.p); }\n");
    struct {
        const char* path;
        bool refused;
    } const kCases[] = {{"shot.bmp", false},       {"SHOTS\\a.bmp", false}, {"/tmp/shot.bmp", true},
                        {"..\\shot.bmp", true},    {"a/../../b.bmp", true}, {"C:\\shot.bmp", true},
                        {"\\\\server\\x.bmp", true}, {"", true}};
    for (const auto& c : kCases) {
        TakeErrors();
        // Without a render device nothing is saved either way.
        EXPECT_EQ(CallScript(shooter, "Shot", {CScriptValue::String(c.path)}).value.i, 0) << c.path;
        EXPECT_EQ(TakeErrors().find("is not a relative path") != std::string::npos, c.refused) << c.path;
    }
}

TEST_F(GameObjectTest, ComponentFunctionsReadTheWorldMatrix)
{
    CGameObject* placed = MakeObject("placed", R"(
Pos3(int i) { return Pos(param.i); }
Dir3(int i) { return Dir(param.i); }
ById(int i) { return GetPosById("placed", param.i); }
Missing() { return GetPosById("ghost", 0); }
)",
                                     Vec3(1.0f, 2.0f, 3.0f));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(CallScript(placed, "Pos3", {CScriptValue::Int(i)}).value.f, float(i + 1));
        EXPECT_EQ(CallScript(placed, "ById", {CScriptValue::Int(i)}).value.f, float(i + 1));
        EXPECT_EQ(CallScript(placed, "Dir3", {CScriptValue::Int(i)}).value.f, i == 2 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(CallScript(placed, "Pos3", {CScriptValue::Int(3)}).value.f, 0.0f);
    Lines();
    EXPECT_EQ(CallScript(placed, "Missing").value.f, 0.0f);
    EXPECT_NE(Lines().find("S_GetPosById(): object \"ghost\" not found"), std::string::npos);
}

}  // namespace
}  // namespace gameobjects_test
