// The game object's script functions, called from its script (texts are
// compared inside the script: a script function's text result is its own): remote calls,
// reference targets and links, input actions, distances, screenshots and
// the component functions.
#include "game_object_fixture.h"

#include "game/base/game_base.h"
#include "foundation/values/string_table.h"
#include "navigation/graph/navig_graph.h"
#include "scene/object/helper_object.h"
#include "scene/object/scene_object.h"
#include "support/render/recording_rend_device.h"

#include <memory>
#include <string>
#include <vector>

namespace gameobjects_test {
namespace {

// Each function makes a single RPC_Call and returns its status: 1 when the call was made, 0 when
// it was refused. The first argument picks the receiver: "game" for the game's own functions,
// otherwise an object's name whose script is called. Link passes twelve floats as three rows of
// four, so 4, 5 and 6, the last of each row, are the translation. BadParams puts a number where
// the object's name belongs.
const char* const kCallerScript = R"(
Spawn() { return RPC_Call("game", "SpawnPrefab", "crate", "box", 1.0, 2.0, 3.0); }
Link() { return RPC_Call("game", "SetLinkInfo", "arm", 1.0, 0.0, 0.0, 4.0, 0.0, 1.0, 0.0, 5.0, 0.0, 0.0, 1.0, 6.0); }
NoGameFunc() { return RPC_Call("game", "Teleport"); }
Poke() { return RPC_Call("target", "Hit", 5); }
NoScriptFunc() { return RPC_Call("target", "Missing"); }
NoObject() { return RPC_Call("ghost", "Hit", 5); }
BadParams() { return RPC_Call(1, "Hit"); }
)";

// The game's current scene for spawning: it stores what it is given and takes every free name.
class CSpawnScene : public scene_support::CTestScene {
public:
    using CTestScene::CTestScene;
    // Makes no variant of a taken name: the name is written back unchanged in either case, and the
    // result alone tells whether it was free (1) or already in the scene (0).
    int MakeUniqueName(const char* name, std::string* unique) override
    {
        *unique = name;
        return ObjectForName(name) ? 0 : 1;
    }
};

// A prefab library whose every prefab is a new helper of the scene asked for, kept here.
class CHelperPrefabs : public CPrefabMgrIface {
public:
    // The scene must really be a CScene, since the cast is not checked. The caller gets a plain
    // pointer while m_made keeps ownership, so a helper lives as long as this library and must not
    // be deleted by the receiver.
    CBaseObject* LoadPrefab(CBaseObject* scene, const char* name, uint32_t) override
    {
        m_requests.push_back(name);
        m_made.emplace_back(NewSceneObject<CHelperObject>(static_cast<CScene*>(scene)));
        return m_made.back().get();
    }
    // Does nothing, so pointers handed out by LoadPrefab stay valid after a release; the helpers
    // go with the library itself.
    void ReleaseAll() override {}

    std::vector<std::string> m_requests;
    // Owner of the helpers. In the test the library is declared after the scene, so it is
    // destroyed first and its helpers go while their scene still exists.
    std::vector<std::unique_ptr<CSceneObject>> m_made;
};

// Drives RPC_Call down both of its routes, to the game's functions and to another object's script,
// and checks the effect at the receiver as well as the returned status. The failures come last,
// one for each way a call can miss.
TEST_F(GameObjectTest, RemoteCallsReachTheGameOrAnotherObjectsScript)
{
    CSpawnScene world(m_engine.get());
    CHelperPrefabs prefabs;
    m_engine->SetScene(&world);
    m_engine->m_prefabs = &prefabs;
    // Unhooks the local scene and library from the core, also when an ASSERT leaves the test
    // early. Declared after both of them, it is destroyed before them, so the core never holds a
    // pointer to a dead local.
    struct CRestore {
        scene_test::CSceneTestCore* core;
        ~CRestore()
        {
            core->m_prefabs = nullptr;
            core->SetScene(nullptr);
        }
    } restore{m_engine.get()};

    // Hit stores its argument instead of counting calls, so reading 5 back through Hits proves
    // that the parameter arrived and not just that the function ran.
    CGameObject* target = MakeObject("target", "variables G { int hits = 0; }\nHit(int n) { global.hits = param.n; }\n"
                                               "Hits() { return global.hits; }\n");
    CGameObject* caller = MakeObject("caller", kCallerScript);
    // The time is part of the error text: 1.0 gives the "1.000:" that the expected messages below
    // begin with.
    m_game->m_time = 1.0f;
    // Drops what the setup reported, so the check for no errors after the good calls speaks for
    // those calls alone.
    TakeErrors();
    // The game's "SpawnPrefab" places the prefab under the name at the position.
    EXPECT_EQ(CallScript(caller, "Spawn").value.i, 1);
    // The two texts of Spawn have separate uses: "crate" is the prefab asked of the library, "box"
    // becomes the name of the object made from it.
    EXPECT_EQ(prefabs.m_requests, std::vector<std::string>{"crate"});
    ASSERT_EQ(world.m_objects.size(), 1u);
    EXPECT_STREQ(world.m_objects[0]->GetName(), "box");
    // A row is three rotation values and then the translation. Row 0 reads "1 0 0 1", unrotated
    // with x = 1, and row 2 ends in z = 3.
    EXPECT_EQ(scene_test::RowText(world.m_objects[0]->GetWorldTM(), 0), "1 0 0 1");
    EXPECT_EQ(scene_test::RowText(world.m_objects[0]->GetWorldTM(), 2), "0 0 1 3");
    EXPECT_EQ(CallScript(caller, "Link").value.i, 1);
    // The matrix lies row by row, so the translation of row r is at index r * 4 + 3: x = 4 at 3
    // and z = 6 at 11.
    const float* link = m_game->GetLinkInfo("arm");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link[3], 4.0f);
    EXPECT_EQ(link[11], 6.0f);
    // The 1 is the status of the remote call, as Hit itself returns nothing.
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
        // Each failure gives the script a plain 0, so the reason can be learned only from the
        // error text, which is taken anew for every case.
        EXPECT_EQ(CallScript(caller, c.function).value.i, 0) << c.function;
        EXPECT_NE(TakeErrors().find(c.error), std::string::npos) << c.function;
    }
}

// Ref and Tagged compare within the script and return the outcome as 1 or 0, so the test never
// handles a script's text result. Count always asks about "holder", whichever object runs it.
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
    // An object with no targets at all has its own message, different from the out-of-range one
    // that is expected further down once targets exist.
    EXPECT_EQ(CallScript(holder, "Ref", {CScriptValue::Int(0), CScriptValue::String("")}).value.i, 1);
    EXPECT_NE(Lines().find("S_GetRefTargetId(): no reference target"), std::string::npos);

    // This link becomes target 0 and the tagged one added next becomes target 1. Both lead to
    // "door" and are still counted separately, which gives the count of 2.
    EXPECT_EQ(CallScript(holder, "Link", {CScriptValue::String("holder"), CScriptValue::String("door")}).value.i, 1);
    ASSERT_EQ(holder->GetSceneObj()->AddRefTarget(holder->FindSceneObject("door"), "exit", ""), 1);
    EXPECT_EQ(CallScript(holder, "Count").value.i, 2);
    EXPECT_EQ(CallScript(holder, "Ref", {CScriptValue::Int(1), CScriptValue::String("door")}).value.i, 1);
    // The same index with a wrong name must give 0; without this, a comparison that always
    // succeeds would go unnoticed.
    EXPECT_EQ(CallScript(holder, "Ref", {CScriptValue::Int(1), CScriptValue::String("window")}).value.i, 0);
    EXPECT_EQ(CallScript(holder, "Tagged", {CScriptValue::String("exit"), CScriptValue::String("door")}).value.i, 1);
    // Tags are case-sensitive: "EXIT" does not find the target tagged "exit".
    EXPECT_EQ(CallScript(holder, "Tagged", {CScriptValue::String("EXIT"), CScriptValue::String("")}).value.i, 1);
    Lines();
    // The index equal to the count is out of range.
    EXPECT_EQ(CallScript(holder, "Ref", {CScriptValue::Int(2), CScriptValue::String("")}).value.i, 1);
    EXPECT_NE(Lines().find("S_GetRefTargetId(): out of range"), std::string::npos);

    EXPECT_EQ(CallScript(holder, "Unlink", {CScriptValue::String("holder"), CScriptValue::String("ghost")}).value.i, 0);
    EXPECT_NE(Lines().find("CreateRefLink(): cannot find target-obj \"ghost\""), std::string::npos);
    EXPECT_EQ(CallScript(holder, "Unlink", {CScriptValue::String("nobody"), CScriptValue::String("door")}).value.i, 0);
    EXPECT_NE(Lines().find("CreateRefLink(): cannot find source-obj \"nobody\""), std::string::npos);
    // One unlink removes one link even though two lead to "door", so the count falls from 2 to 1.
    EXPECT_EQ(CallScript(holder, "Unlink", {CScriptValue::String("holder"), CScriptValue::String("door")}).value.i, 1);
    EXPECT_EQ(CallScript(holder, "Count").value.i, 1);
}

// InputActionBegin is polled. The first call signs the object up as a listener and answers 0; a
// broadcast of another action changes nothing; after the awaited one the next call answers 1 and
// signs the object off. Asking again then starts a new wait, which is why the answer is 0 once
// more.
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
    // Signed up by the test and not by the wait, so the wait has no claim on this listening and
    // must leave it in place when it ends.
    m_game->AddInputListener(agent);
    EXPECT_EQ(CallScript(agent, "Await", {CScriptValue::Int(7)}).value.i, 0);
    m_game->BroadcastInputActionBegin(7);
    EXPECT_EQ(CallScript(agent, "Await", {CScriptValue::Int(7)}).value.i, 1);
    EXPECT_EQ(m_game->IsInputListener(agent), 1);
    // Both objects are taken off the game's listeners here: the agent was added by hand, and the
    // waiter's last call began a wait that no broadcast finished.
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
    // The cube reaches from 9.5 to 10.5 along x, so 10.2 lies inside, and a point inside has
    // distance 0, not a distance to the nearest face.
    EXPECT_EQ(CallScript(measurer, "Box", {CScriptValue::Float(10.2f)}).value.f, 0.0f);
    // Measured from the face and not from the centre: 12.5 - 10.5 = 2.
    EXPECT_NEAR(CallScript(measurer, "Box", {CScriptValue::Float(12.5f)}).value.f, 2.0f, 1e-5f);
    TakeErrors();
    // A missing box answers -1, which cannot be mistaken for a distance, since 0 already means
    // inside.
    EXPECT_EQ(CallScript(measurer, "NoBox").value.f, -1.0f);
    EXPECT_NE(TakeErrors().find("S_PointOBBDist(): object \"ghost\" not found"), std::string::npos);
}

// A device that keeps the screenshot paths it is asked for and saves them all.
class CShotDevice : public CRecordingRendDevice {
public:
    // The size is ignored and success is always reported, so a 0 seen by the script while this
    // device is set comes from the path check and not from saving.
    int SaveScreenshot(const char* path, int, int) override
    {
        m_shots.push_back(path);
        return 1;
    }
    std::vector<std::string> m_shots;
};

TEST_F(GameObjectTest, ScreenshotsAreSavedOnlyUnderTheWorkingFolder)
{
    CGameObject* shooter = MakeObject("shooter", "Shot(string p) { return SaveScreenshot(param.p); }\n");
    auto shot = [&](const char* path) { return CallScript(shooter, "Shot", {CScriptValue::String(path)}).value.i; };
    // Without a render device nothing is saved.
    EXPECT_EQ(shot("shot.bmp"), 0);

    // Lives on the stack while the game holds a plain pointer to it, so the pointer is set back to
    // null at the end of the test.
    CShotDevice device;
    m_game->m_device = &device;
    // Refused are paths from a root, a drive or a server, and those with a ".." step, be it at the
    // start or in the middle and with either slash. A subfolder with a backslash is accepted.
    struct {
        const char* path;
        bool refused;
    } const kCases[] = {{"shot.bmp", false},       {"SHOTS\\a.bmp", false}, {"/tmp/shot.bmp", true},
                        {"..\\shot.bmp", true},    {"a/../../b.bmp", true}, {"C:\\shot.bmp", true},
                        {"\\\\server\\x.bmp", true}, {"", true}};
    for (const auto& c : kCases) {
        TakeErrors();
        device.m_shots.clear();
        EXPECT_EQ(shot(c.path), c.refused ? 0 : 1) << c.path;
        // A refused path must not reach the device at all, and an accepted one must reach it once
        // with its spelling unchanged.
        EXPECT_EQ(device.m_shots, c.refused ? std::vector<std::string>{} : std::vector<std::string>{c.path}) << c.path;
        // Compares two truths, so it also fails when an accepted path is reported as an error.
        EXPECT_EQ(TakeErrors().find("is not a relative path") != std::string::npos, c.refused) << c.path;
    }
    m_game->m_device = nullptr;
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
    // The position (1, 2, 3) makes component i equal to i + 1, so a mixed-up index shows. Dir
    // reads the forward axis, which is +z for an unturned object: 0, 0, 1.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(CallScript(placed, "Pos3", {CScriptValue::Int(i)}).value.f, float(i + 1));
        EXPECT_EQ(CallScript(placed, "ById", {CScriptValue::Int(i)}).value.f, float(i + 1));
        EXPECT_EQ(CallScript(placed, "Dir3", {CScriptValue::Int(i)}).value.f, i == 2 ? 1.0f : 0.0f);
    }
    // Components run from 0 to 2; index 3 yields 0 instead of reading past the vector.
    EXPECT_EQ(CallScript(placed, "Pos3", {CScriptValue::Int(3)}).value.f, 0.0f);
    Lines();
    // Zero is also a valid coordinate, so only the logged line tells a missing object from one
    // placed at 0.
    EXPECT_EQ(CallScript(placed, "Missing").value.f, 0.0f);
    EXPECT_NE(Lines().find("S_GetPosById(): object \"ghost\" not found"), std::string::npos);
}

// RefOnly and TagOnly discard the text they get and return 1, for cases judged by the logged line
// alone. RefOf and TagOf compare the text inside the script.
const char* const kByIdScript = R"(
Find(string id) { return FindGameObject(param.id); }
Me() { return THIS(); }
CopyPlace(string id) { return SetTMById(param.id); }
DirOf(string id, int i) { return GetDirById(param.id, param.i); }
RefOf(string id, int i, string want) { return GetObjectRefTargetId(param.id, param.i) == param.want; }
RefOnly(string id, int i) { GetObjectRefTargetId(param.id, param.i); return 1; }
TagOf(string id, string tag, string want) { return GetObjectTaggedRefTargetId(param.id, param.tag) == param.want; }
TagOnly(string id, string tag) { GetObjectTaggedRefTargetId(param.id, param.tag); return 1; }
IsClass(handle h, string c) { return TestVirtualGameClass(param.h, param.c); }
Lock(string id, bool locked) { return LockNavigationNode(param.id, param.locked); }
)";

TEST_F(GameObjectTest, ObjectsByIdAreFoundPlacedLockedAndReadThroughTheirTargets)
{
    ASSERT_EQ(DefineEntities("plain { }\n"), 1) << TakeErrors();
    CGameObject* self = MakeObject("self", kByIdScript);
    CGameObject* other = MakeObject("other", "");
    auto text = [](const char* s) { return CScriptValue::String(s); };
    auto call = [&](const char* function, std::initializer_list<CScriptValue> values) {
        return CallScript(self, function, values);
    };
    // The handle carries the object as a CBaseObject, so the expected pointer is converted to that
    // base before the two are compared.
    EXPECT_EQ(call("Find", {text("other")}).value.handle, static_cast<CBaseObject*>(other));
    EXPECT_EQ(call("Me", {}).value.handle, static_cast<CBaseObject*>(self));
    CHelperObject* bare = Make("bare");  // a scene object without a game object
    EXPECT_EQ(call("Find", {text("bare")}).value.handle, nullptr);
    EXPECT_EQ(call("Find", {text("ghost")}).value.handle, nullptr);

    // A turned and moved helper: forward along +x, at (4, 5, 6).
    Matrix44 place;
    // Column 0 is the right axis and column 2 the forward axis; column 1 keeps its identity value,
    // and together they still form a proper rotation. Read by rows with the translation last, this
    // gives "0 0 1 4" for row 0 and "-1 0 0 6" for row 2, the texts expected after the copy.
    place.SetIdentity();
    place.SetColumn(0, Vec3(0.0f, 0.0f, -1.0f));
    place.SetColumn(2, Vec3(1.0f, 0.0f, 0.0f));
    place.SetTranslation(Vec3(4.0f, 5.0f, 6.0f));
    bare->SetLocalTM(place, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(call("DirOf", {text("bare"), CScriptValue::Int(i)}).value.f, i == 0 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(call("CopyPlace", {text("bare")}).value.i, 1);
    EXPECT_EQ(scene_test::RowText(self->GetWorldMatrix(), 0), "0 0 1 4");
    EXPECT_EQ(scene_test::RowText(self->GetWorldMatrix(), 2), "-1 0 0 6");
    Lines();
    EXPECT_EQ(call("CopyPlace", {text("")}).value.i, 0);
    EXPECT_EQ(call("DirOf", {text("ghost"), CScriptValue::Int(0)}).value.f, 0.0f);
    const std::string missing = Lines();
    EXPECT_NE(missing.find("S_SetTMById(): no object ID specified !"), std::string::npos) << missing;
    EXPECT_NE(missing.find("S_GetDirById(): object \"ghost\" not found"), std::string::npos) << missing;

    // Another object's targets by index and by tag.
    ASSERT_EQ(other->GetSceneObj()->AddRefTarget(bare, "exit", ""), 1);
    // The targets belong to "other" while "self" runs the script, so the id given decides whose
    // list is read.
    EXPECT_EQ(call("RefOf", {text("other"), CScriptValue::Int(0), text("bare")}).value.i, 1);
    EXPECT_EQ(call("TagOf", {text("other"), text("exit"), text("bare")}).value.i, 1);
    Lines();
    // "other" has a single target, so index 1 is already past the end. "self" has none and "ghost"
    // does not exist, which gives three different messages for the same function.
    EXPECT_EQ(call("RefOnly", {text("other"), CScriptValue::Int(1)}).value.i, 1);
    EXPECT_EQ(call("RefOnly", {text("self"), CScriptValue::Int(0)}).value.i, 1);
    EXPECT_EQ(call("RefOnly", {text("ghost"), CScriptValue::Int(0)}).value.i, 1);
    EXPECT_EQ(call("TagOnly", {text("other"), text("EXIT")}).value.i, 1);
    EXPECT_EQ(call("TagOnly", {text(""), text("exit")}).value.i, 1);
    const std::string targets = Lines();
    for (const char* line : {"S_GetObjectRefTargetId(): out of range", "S_GetObjectRefTargetId(): no reference target",
                             "S_GetObjectRefTargetId(): object \"ghost\" not found",
                             "S_GetObjectTaggedRefTargetId(): no object ID specified !"})
        EXPECT_NE(targets.find(line), std::string::npos) << line << "\n" << targets;

    // Entity classes match exactly.
    ASSERT_EQ(bare->SetEntity("plain"), 1);
    // Only the helper whose entity is "plain" passes. Another case of the name, an object with no
    // entity set and a null handle all give 0 without stopping the script.
    struct {
        CFactoryObject* object;
        const char* name;
        int32_t is;
    } const kClasses[] = {{bare, "plain", 1}, {bare, "Plain", 0}, {bare, "", 0}, {other->GetSceneObj(), "plain", 0},
                          {nullptr, "plain", 0}};
    for (const auto& c : kClasses)
        EXPECT_EQ(call("IsClass", {CScriptValue::Handle(c.object), text(c.name)}).value.i, c.is) << c.name;

    // Only navigation nodes lock.
    CNavigNode* node = CNavigNode::Make(m_scene.get(), nullptr);
    ASSERT_NE(node, nullptr);
    // The script finds the node by this name, so it is set before the node is looked up.
    node->SetName("node");
    m_owned.emplace_back(m_scene->Store(node));
    EXPECT_EQ(call("Lock", {text("node"), CScriptValue::Bool(1)}).value.i, 1);
    EXPECT_EQ(node->m_locked, 1);
    EXPECT_EQ(call("Lock", {text("node"), CScriptValue::Bool(0)}).value.i, 1);
    EXPECT_EQ(node->m_locked, 0);
    Lines();
    // "bare" does exist in the scene but is no navigation node, and the lookup treats that just
    // like a missing name.
    EXPECT_EQ(call("Lock", {text("bare"), CScriptValue::Bool(1)}).value.i, 0);
    EXPECT_NE(Lines().find("LockNavigationNode(): cannot find node \"bare\""), std::string::npos);
}

TEST_F(GameObjectTest, ScriptFilesCachesTextsAndExtensionsGoThroughCoreAndGame)
{
    CGameObject* self = MakeObject("self", R"(
Run(string block) { return ExecuteScript("extra.script", param.block); }
Cache(string name, int type, int group) { return Precache(param.name, param.type, param.group); }
Text(string key) { return LSTR(param.key); }
Ext(int id, string function, int level) { return CallExtInterface(param.id, param.function, param.level); }
)");
    auto call = [&](const char* function, std::initializer_list<CScriptValue> values) {
        return CallScript(self, function, values);
    };
    // Every script file reads the script core's one text: "extra.script" is this one from now on.
    m_scripts.m_text = "Bump() { SetDbgVerboseLevel(6); }\n";
    // The second argument of ExecuteScript names the function to run in the file. Bump changes the
    // game's verbose level, which makes the run visible from outside the script.
    EXPECT_EQ(call("Run", {CScriptValue::String("Bump")}).value.i, 1);
    EXPECT_EQ(m_game->GetDbgVerboseLevel(), 6);
    EXPECT_EQ(call("Run", {CScriptValue::String("Missing")}).value.i, 0);

    // The core is asked for the type and group given; this one has nothing started to cache with.
    m_game->m_time = 2.0f;
    // Expects failure each time: the result must be 0 and the calling object must add its own line
    // with the time and its name. The whole text is returned so that the core's more exact reason
    // can be checked as well.
    auto cache = [&](int32_t type, int32_t group) {
        TakeErrors();
        EXPECT_EQ(call("Cache", {CScriptValue::String("wall.tex"), CScriptValue::Int(type), CScriptValue::Int(group)}).value.i, 0);
        const std::string errors = TakeErrors();
        EXPECT_NE(errors.find("2.000: \"self\": Error precaching resource \"wall.tex\""), std::string::npos) << errors;
        return errors;
    };
    // The core's message spells out the type it was given, 1 as TEXTURE and 4 as ANIMATION, which
    // shows that the number passed through unchanged. Group 3 fails earlier, on its range of 0 to
    // 2.
    EXPECT_NE(cache(1, 0).find("Cannot precache resource TEXTURE(\"wall.tex\"): device not ready"), std::string::npos);
    EXPECT_NE(cache(4, 0).find("ANIMATION(\"wall.tex\")"), std::string::npos);
    EXPECT_NE(cache(1, 3).find("level 3 is not 0-2"), std::string::npos);

    // An entry is the key, a blank line, the text and another blank line, with CRLF line ends.
    fixture::WriteFile(m_root / "strings.txt", "STR_HELLO\r\n\r\nHallo\r\n\r\n");
    ASSERT_EQ(m_engine->GetStringTable()->Load((m_root / "strings.txt").c_str()), 1);
    // The result is a pointer to UTF-16 text, copied into a string at once so that the comparison
    // is by content.
    auto localized = [&](const char* key) {
        return std::u16string(static_cast<const char16_t*>(call("Text", {CScriptValue::String(key)}).value.p));
    };
    EXPECT_EQ(localized("STR_HELLO"), u"Hallo");
    // An unknown key yields a fixed placeholder text and not null, so the pointer can still be
    // read as a string.
    EXPECT_EQ(localized("STR_NONE"), u"undefined lstr");
    m_engine->GetStringTable()->Clear();

    // An extension interface's script function, with the arguments after the two names.
    CGameObject* panel = MakeObject("panel", "");
    // Entered straight into the game's table under the id the script will pass. The panel's own
    // script is empty, so the function called on it must be one every game object offers.
    m_game->m_ext_interfaces[0x51] = panel;
    auto ext = [&](int32_t id, const char* function) {
        return call("Ext", {CScriptValue::Int(id), CScriptValue::String(function), CScriptValue::Int(4)}).value.i;
    };
    TakeErrors();
    EXPECT_EQ(ext(0x51, "SetDbgVerboseLevel"), 1);
    // Bump left the level at 6, so 4 can only have come from the argument passed on through the
    // interface.
    EXPECT_EQ(m_game->GetDbgVerboseLevel(), 4);
    EXPECT_EQ(TakeErrors(), "");
    // An unknown id and a known id with an unknown function are reported differently; both print
    // the id as eight hex digits.
    EXPECT_EQ(ext(0x52, "SetDbgVerboseLevel"), 0);
    EXPECT_NE(TakeErrors().find("call to undefined interface 0x00000052"), std::string::npos);
    EXPECT_EQ(ext(0x51, "Teleport"), 0);
    EXPECT_NE(TakeErrors().find("call to undefined interface function (0x00000051)::\"Teleport\""), std::string::npos);
    // The table holds a plain pointer to the panel, so the entry is removed before the test ends.
    m_game->m_ext_interfaces.clear();
}

}  // namespace
}  // namespace gameobjects_test
