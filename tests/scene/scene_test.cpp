// The real scene: set-up and tear-down, the handle table, the interfaces,
// the scene file (header, sections, both forms of a small level), the
// post-load steps as a recording game sees them, the consistency checks, and
// the game's scene loading and game-state files over it.
#include "scene_fixture.h"

#include "core/attribute/attr_set.h"
#include "core/attribute/attribute.h"
#include "core/entity/entity_event_router.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/kernel/output_channels.h"
#include "foundation/rtti/link_lists.h"
#include "game/soundscape/ai_soundscape.h"
#include "navigation/graph/navig_graph.h"
#include "foundation/platform_services.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"
#include "scene/graph/scene_objects.h"
#include "scene/lighting/light_env.h"
#include "scene/lighting/light_env_sample.h"
#include "scene/object/soundscape.h"
#include "scene/sky/sky_dome.h"
#include "script/compile/script_variable.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

namespace scene_test {
namespace {

using testing::HasSubstr;
using testing::Not;

// What a level without waypoints, sound obstructions and mapped objects reports on loading (the
// subdivision validates itself once when it is built and once after the scene script's "OnLoaded").
const char* const kEmptyLevelErrors =
    "No AI-waypoints present\nWARNING: no sound obstructions exists !\nnode#0: is empty leaf\nnode#0: is empty "
    "leaf\nCScene::Init: invalid scene subdivision\n";

// A game that notes the scene's progress notifications.
class CProgressGame : public CMinimalGame {
public:
    using CMinimalGame::CMinimalGame;
    // The journal is shared with the probe objects below, so progress messages and object hooks
    // land in one sequence and their relative order can be compared. The second argument is
    // ignored.
    int OnGameMessage(int32_t message, int32_t) override
    {
        Journal().push_back("progress " + std::to_string(message));
        return 0;
    }
};

// A helper that notes its load hooks.
class CProbeHelper : public CHelperObject {
public:
    using CHelperObject::CHelperObject;
    // The entry is written before the base class runs, so anything the base hook journals would
    // follow it.
    int OnLoaded() override
    {
        Journal().push_back(std::string("OnLoaded ") + GetName());
        return CHelperObject::OnLoaded();
    }
    void PostSceneLoad() override { Journal().push_back(std::string("PostSceneLoad ") + GetName()); }
};

// A waypoint set as the scene sees one: three waypoints whose preparation it notes, and the
// readiness a test gives it.
class CProbeWaypoints : public CHelperObject, public IAIWaypointSet {
public:
    using CHelperObject::CHelperObject;
    // The waypoint interface is offered first and other requests fall through to the helper. The
    // set is recognised by this answer and not by its name: a plain helper named "ai_waypoints" is
    // not taken for one.
    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        if (void* iface = AnswerCoreIface<IAIWaypointSet>(this, crc, code))
            return iface;
        return CHelperObject::QueryInterface(crc, code);
    }
    // The count sets which indices a load prepares: with 3 the journal is expected to hold
    // "prepare 0", "prepare 1" and "prepare 2".
    int GetWaypointCount() override { return 3; }
    void PrepareWaypoint(int index) override { Journal().push_back("prepare " + std::to_string(index)); }
    int IsNavigationReady() override { return m_ready; }
    // Starts at 0, so a freshly loaded set makes the consistency check report missing navigation
    // until a test sets it to 1.
    int m_ready = 0;
};

// The factories are registered through a scene link and not on one particular scene, because a
// round trip needs them twice: in the source scene that places the object and in the new scene
// that recreates it from its factory name.
int RegisterProbeFactory(CScene* scene)
{
    scene->RegisterSceneFactory(new CSceneClassFactory<CProbeHelper>("probe"));
    scene->RegisterSceneFactory(new CSceneClassFactory<CProbeWaypoints>("probe_waypoints"));
    return 1;
}
// The initialiser runs before the tests start, so scenes made by them find the link in place. The
// variable exists just for that side effect and its value is not read.
[[maybe_unused]] const int g_probe_link = AddSceneLink(RegisterProbeFactory);

// Fixture for tests over real scenes. Tests usually build a source scene, write it to bytes, read
// those into a second scene and compare. Both stay alive in m_scenes until TearDown, so pointers
// into the source remain usable after the load.
class SceneTest : public SceneObjectTest {
protected:
    // The base set-up comes first because the steps after it work on m_engine. The entity
    // definitions must be in place before a test creates its first scene, and the journaling game
    // is pushed last so that it receives the progress of later loads.
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        ASSERT_EQ(GetCoreLinkList().Walk(m_engine.get()), 0);
        ASSERT_EQ(DefineExtensions(""), 1);
        ASSERT_TRUE(DefineEntities("scene\n{\n}\nsys_sndsys\n{\n}\n"));
        m_progress = std::make_unique<CProgressGame>(m_engine.get());
        m_engine->PushGame(m_progress.get());
    }
    // Undoes SetUp in reverse. The engine lets go of the current scene before the scenes are
    // destroyed, the scenes go while their core and game still exist, and the game is popped
    // before the object behind the engine's pointer is freed.
    void TearDown() override
    {
        m_engine->SetScene(nullptr);
        m_scenes.clear();
        m_engine->PopGame();
        m_progress.reset();
        SceneObjectTest::TearDown();
    }
    // A new scene on the core, made current.
    CScene* NewScene()
    {
        // Earlier scenes are kept and merely stop being current. A test that needs a scene current
        // again has to set it, as Read does.
        m_scenes.push_back(std::make_unique<CScene>(m_engine.get()));
        m_engine->SetScene(m_scenes.back().get());
        return m_scenes.back().get();
    }
    // A stored helper of the factory on the layer.
    static CSceneObject* Place(CScene* scene, const char* factory, const char* name, const char* layer)
    {
        // The factory name must be registered and must make a CSceneObject, since the result is
        // cast and used unchecked. The new object belongs to no store until AddObject below.
        auto* object = static_cast<CSceneObject*>(scene->CreateByFactory(factory));
        object->SetName(name);
        // Naming a layer the scene does not have yet adds it: a level with objects on "markers"
        // and "cameras" comes back with three layers, the default one included.
        object->SetLayer(scene->GetLayer(layer));
        EXPECT_EQ(scene->GetObjects()->AddObject(object), 1);
        return object;
    }
    // Init of the scene (made current) from the bytes.
    int Read(CScene* scene, const std::string& bytes, int binary, int parts = 1, int merge = 0)
    {
        // The scene is made current before Init, so that whatever asks the engine for its scene
        // during the load gets the one being read.
        m_engine->SetScene(scene);
        // The source is declared before the stream, so the stream that refers to it is destroyed
        // first. The caller's bytes stay alive for the whole call.
        CSourceMem source;
        source.SetData(bytes.data(), bytes.size());
        CIStream stream;
        // No file is opened at this path, as the content comes from the memory source. The scene
        // does keep the path, and the edge-case test expects it back from GetFileName.
        stream.OpenSource("DATA\\SCENES\\test.scn", &source, nullptr, binary);
        return scene->Init(&stream, parts, merge);
    }
    // Joins the text half of the console entries into one string, so that tests can search it and
    // compare the positions of two messages to prove their order.
    std::string Logged() const
    {
        std::string all;
        for (const auto& line : m_console.m_lines)
            all += line.second + "\n";
        return all;
    }
    // Builds a text-form header for the given version. Header(5) yields { "hall" "a test"
    // 0x00000003 5 "scene_properties" { 0 0 } 1 "walls" }, which gives flags 3 and no header
    // value. The second argument is put after the closing brace, where the sections start.
    static std::string Header(int version, const std::string& after = "")
    {
        std::string text = "{ \"hall\" \"a test\" 0x00000003 " + std::to_string(version) +
                           " \"scene_properties\" { 0 0 }";
        // The header value enters the format with version 6. Writing it for version 5 would shift
        // the fields after it by one.
        if (version >= 6)
            text += " 42";
        // From version 15 on the name "walls" stands between two more numbers, so Header(15) ends
        // in 42 1 1 "walls" 4 and Header(6) in 42 1 "walls".
        text += version >= 15 ? " 1 1 \"walls\" 4" : " 1 \"walls\"";
        return text + " }" + after;
    }

    // Owned here while the engine holds a plain pointer to it, hence the PopGame before the reset
    // in TearDown.
    std::unique_ptr<CProgressGame> m_progress;
    std::vector<std::unique_ptr<CScene>> m_scenes;
};

TEST_F(SceneTest, ANewSceneIsSetUpWithItsServicesAndLogsItsCreationAndDestruction)
{
    CScene* scene = NewScene();
    EXPECT_THAT(Logged(), HasSubstr("CScene create 0x"));
    EXPECT_STREQ(scene->GetName(), "Unnamed");
    EXPECT_STREQ(scene->GetInfo(), "");
    EXPECT_EQ(scene->GetVersion(), 15);
    EXPECT_EQ(scene->GetHeaderValue(), 0);
    EXPECT_EQ(scene->GetLayerCount(), 1);
    EXPECT_EQ(scene->GetWater().m_water_shallow_color, 0xFF1A0E4Eu);
    EXPECT_STREQ(scene->GetSettingText("Scripts\\script"), "MISSIONS\\mission_base.fsm");
    EXPECT_NE(scene->GetSubdivision(), nullptr);
    EXPECT_NE(scene->GetEntityRouter(), nullptr);
    EXPECT_NE(scene->GetVisitorContext(), nullptr);
    EXPECT_NE(scene->GetAISoundscape(), nullptr);
    // The cast proves that the sky is the real dome class; the checks after it show that the dome
    // exists without a model and outside the object store.
    auto* sky = dynamic_cast<CSkyDome*>(scene->GetSkyDome());
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->GetModel(), nullptr) << "no animation engine loads a model here";
    EXPECT_EQ(scene->FindObject("sky"), nullptr) << "the sky is not stored";
    EXPECT_EQ(scene->GetPhysSimCtx(), nullptr) << "the core's stand-in engine is no physics engine";
    ASSERT_NE(scene->GetSceneObject(), nullptr);
    EXPECT_STREQ(static_cast<CSceneObject*>(scene->GetSceneObject())->GetName(), "scene");
    EXPECT_EQ(QueryCoreIface<CGameSceneIface>(scene), static_cast<CGameSceneIface*>(scene));
    EXPECT_NE(QueryCoreIface<CSceneIface>(scene), nullptr);
    // An object fresh from CreateByFactory is not stored in the scene, so the test owns it and
    // frees it itself, well before the scene is destroyed further down.
    std::unique_ptr<CBaseObject> helper(scene->CreateByFactory("helper"));
    EXPECT_NE(dynamic_cast<CHelperObject*>(helper.get()), nullptr) << "the scene link list ran";
    helper.reset();
    EXPECT_NE(scene->GetExportedFuncHandle("SpawnExplosionFX"), nullptr);
    // The stamp advances by two for each call, so a new scene answers 2 and then 4.
    EXPECT_EQ(scene->NextVisitStamp(), 2);
    EXPECT_EQ(scene->NextVisitStamp(), 4);
    // Just the difference of one is checked, because the absolute number depends on how many
    // scenes were created earlier in the process.
    const int32_t first = scene->GetInstanceNumber();
    EXPECT_EQ(NewScene()->GetInstanceNumber(), first + 1);
    // Emptied so that the search below sees what is logged from here on. The engine drops its
    // pointer to the scene before the scenes are destroyed.
    m_console.m_lines.clear();
    m_engine->SetScene(nullptr);
    m_scenes.clear();
    EXPECT_THAT(Logged(), HasSubstr("CScene destroy 0x"));
}

TEST_F(SceneTest, TheHandleTableHoldsAHundredAndTwentyEightScenes)
{
    // Scenes are made through the registered core constructor and not through NewScene, since it
    // answers null when no handle is left and the loop can stop on that.
    CoreConstructor make = FindCoreConstructor("scene");
    ASSERT_NE(make, nullptr);
    std::vector<std::unique_ptr<CBaseObject>> scenes;
    // The 200 is just an upper bound that ends the loop if the limit failed to work. The expected
    // course is 128 scenes, then a null on the 129th call, which also logs the single error
    // checked below.
    for (int i = 0; i < 200; ++i) {
        std::unique_ptr<CBaseObject> scene(make(m_engine.get(), nullptr));
        if (!scene)
            break;
        scenes.push_back(std::move(scene));
    }
    EXPECT_EQ(g_scene_family.GetLiveCount(), int32_t(CScene::kMaxScenes));
    EXPECT_EQ(TakeErrors(), "CScene: no scene handle left (at most 128 scenes)\n");
    // Destroying one scene returns its handle. The scene made on the next line is a temporary and
    // gives the handle back at the end of that statement.
    scenes.pop_back();
    EXPECT_NE(std::unique_ptr<CBaseObject>(make(m_engine.get(), nullptr)), nullptr) << "a freed slot serves again";
}

TEST_F(SceneTest, AFreshSceneWritesItsHeaderTokenForToken)
{
    CScene* scene = NewScene();
    // The first argument of WrittenBytes selects the form: 0 is text, 1 is binary. The checks
    // below compare text and therefore need the 0.
    const std::string text = WrittenBytes(0, [&](COStream& out) { return scene->Write(&out, 0, 1, 0); });
    EXPECT_EQ(text.substr(0, 5), "{\n// ");
    EXPECT_THAT(text, HasSubstr("\n// scene name\n\"Unnamed\"\n// scene info\n\"\"\n// scene flags\n0x00000000\n"
                                "// version\n15\n \"scene_properties\"\n"));
    EXPECT_THAT(text, HasSubstr("\n0 \n0\n}\n\"xref_objects\"\n2\n0\n\"scene_objects\"\n{\n}\n\"scene_proxy_obj\"\n"));
    EXPECT_THAT(text, testing::EndsWith("\"scene_end\"\n"));
    // Sections are written for parts the scene has. A fresh scene has no decals and no physics
    // simulation, so these two names must not appear, not even as empty sections.
    EXPECT_EQ(text.find("scene_decals"), std::string::npos) << "no owner, no section";
    EXPECT_EQ(text.find("scene_physsim"), std::string::npos);
}

TEST_F(SceneTest, ALevelRoundTripsInBothForms)
{
    CScene* source = NewScene();
    CSceneObject* start = Place(source, "helper", "player_start", "markers");
    CSceneObject* cam = Place(source, "helper", "cam_main", "cameras");
    CSceneObject* look = Place(source, "helper", "cam_target", "cameras");
    start->SetSysFlags(start->GetSysFlags() | SCENE_OBJECT_STATIC);
    // The child is on another layer than its parent and is stored after it. Both the parent link
    // and the reference below therefore have to be found again by name once the objects are
    // loaded.
    ASSERT_EQ(start->AddChild(look, nullptr), 1);
    ASSERT_EQ(cam->AddRefTarget(start, "look_at", ""), 1);
    for (int binary : {0, 1}) {
        const std::string bytes = WrittenBytes(binary, [&](COStream& out) { return source->Write(&out, 0, 1, 0); });
        CScene* loaded = NewScene();
        // TakeErrors in the streamed message is evaluated only if the assertion fails, so on
        // success the errors are still there for the exact comparison at the end of the loop.
        ASSERT_EQ(Read(loaded, bytes, binary), 1) << binary << TakeErrors();
        EXPECT_EQ(loaded->GetLayerCount(), 3) << binary;
        std::vector<std::string> names;
        // The lambda returns its list by value, and the range-for keeps that temporary alive for
        // the whole loop. The names are compared in order, so this also checks the order of the
        // store: the sound-system proxy, the three placed objects, then the soundscape that the
        // load adds.
        for (CBaseObject* object : [&] {
                 std::vector<CBaseObject*> all;
                 loaded->ListObjects(all);
                 return all;
             }())
            names.push_back(static_cast<CSceneObject*>(object)->GetName());
        EXPECT_EQ(names, (std::vector<std::string>{"sndsys", "player_start", "cam_main", "cam_target", "soundscape"}))
            << binary << ": the set-up's sound-system proxy first";
        CSceneObject* start2 = loaded->FindObject("player_start");
        CSceneObject* cam2 = loaded->FindObject("cam_main");
        CSceneObject* look2 = loaded->FindObject("cam_target");
        ASSERT_TRUE(start2 && cam2 && look2);
        EXPECT_STREQ(start2->GetLayer()->GetName(), "markers");
        EXPECT_STREQ(cam2->GetLayer()->GetName(), "cameras");
        EXPECT_TRUE(start2->GetSysFlags() & SCENE_OBJECT_STATIC);
        EXPECT_EQ(look2->GetParent(), start2) << binary;
        EXPECT_EQ(cam2->HasRefTarget(start2, "look_at", ""), 1) << binary;
        // The just-loaded mark is a state of the load itself and must be gone once Init returns.
        EXPECT_EQ(start2->GetFlags() & SO_JUST_LOADED, 0u);
        // The helpers are not mapped into the subdivision, so a level holding three of them still
        // reports the errors of an empty one.
        EXPECT_EQ(TakeErrors(), kEmptyLevelErrors);
    }
}

// The scene links the navigation library as the game does: its graphs load through the factory
// "navigation", and a reference to a node is written and bound by graph and node name.
TEST_F(SceneTest, AReferenceToANavigationNodeBindsAfterLoadAndIsWrittenByGraphAndNodeName)
{
    CScene* source = NewScene();
    auto* graph = dynamic_cast<CNavigGraph*>(Place(source, "navigation", "g", "paths"));
    ASSERT_NE(graph, nullptr);
    // Puts three unnamed nodes at x = 0, 10 and 20. The graph names them itself, which is why the
    // next lines can ask for NODE1 and NODE2.
    for (int i = 0; i < 3; ++i)
        graph->CreateNode(Vec3(float(10 * i), 0, 0), nullptr);
    graph->AddEdgeByName("NODE1", "NODE2", 5);
    CSceneObject* guard = Place(source, "helper", "guard", "markers");
    ASSERT_EQ(guard->AddRefTarget(source->NavigNodeForName("g", "NODE2"), "route", ""), 1);
    for (int binary : {0, 1}) {
        const std::string bytes = WrittenBytes(binary, [&](COStream& out) { return source->Write(&out, 0, 1, 0); });
        // The target is written as prefix, graph name and node name joined by dollar signs. The
        // string is readable in the binary form too, so one check serves both passes.
        EXPECT_THAT(bytes, HasSubstr("ngraph$g$NODE2")) << binary;
        CScene* loaded = NewScene();
        ASSERT_EQ(Read(loaded, bytes, binary), 1) << binary << TakeErrors();
        CSceneObject* node = loaded->NavigNodeForName("g", "NODE2");
        CSceneObject* guard2 = loaded->FindObject("guard");
        ASSERT_TRUE(node && guard2) << binary;
        // Both scenes are alive and hold a node of the same name. The reference must bind to the
        // loaded scene's own node and not to the source's.
        EXPECT_NE(node, source->NavigNodeForName("g", "NODE2"));
        EXPECT_EQ(guard2->HasRefTarget(node, "route", ""), 1) << binary;
        // A reference waits in the queue until its target can be found; an empty queue shows that
        // nothing was left unbound.
        EXPECT_EQ(guard2->GetQueuedTargets(), nullptr) << binary;
        EXPECT_THAT(TakeErrors(), Not(HasSubstr("cannot bound"))) << binary;
        // Writing the loaded scene once more shows that a bound reference is turned back into
        // names and is not lost after the first load.
        const std::string again = WrittenBytes(0, [&](COStream& out) { return loaded->Write(&out, 0, 1, 0); });
        EXPECT_THAT(again, HasSubstr("\"ngraph$g$NODE2\"")) << binary;
    }
}

TEST_F(SceneTest, TheWaterSectionKeepsTheWaterParametersThatDifferFromTheirDefaults)
{
    CScene* source = NewScene();
    t_scene_water& water = source->GetWater();
    water.m_enable_water = true;
    water.m_water_y_level = -2.5f;
    water.m_water_deep_color = 0xFF102030u;
    for (int binary : {0, 1}) {
        SCOPED_TRACE(binary);
        const std::string bytes = WrittenBytes(binary, [&](COStream& out) { return source->Write(&out, 0, 1, 0); });
        // The exact layout is checked in the text form alone, while the values are compared after
        // reading in both forms.
        if (!binary) {
            EXPECT_THAT(bytes, HasSubstr("\"scene_water\"\n{\n1\n\"m_water_deep_color\"\n"));
            EXPECT_EQ(bytes.find("m_water_fresnel_bias"), std::string::npos) << "defaults are left out";
        }
        CScene* loaded = NewScene();
        ASSERT_EQ(Read(loaded, bytes, binary), 1) << TakeErrors();
        EXPECT_TRUE(loaded->GetWater().m_enable_water);
        EXPECT_FLOAT_EQ(loaded->GetWater().m_water_y_level, -2.5f);
        EXPECT_EQ(loaded->GetWater().m_water_deep_color, 0xFF102030u);
        // This parameter was left out of the file, so the loaded scene must still have its default
        // of 0.2.
        EXPECT_FLOAT_EQ(loaded->GetWater().m_water_fresnel_bias, 0.2f);
        EXPECT_EQ(TakeErrors(), kEmptyLevelErrors);
    }
    // An unknown parameter is skipped with a line; a parameter without its number fails the load.
    const std::string text = WrittenBytes(0, [&](COStream& out) { return source->Write(&out, 0, 1, 0); });
    std::string unknown = text;
    // The stray entry is put in front of a known one. Its number 7 has to be skipped together with
    // its name, otherwise the reader would meet a number where it expects the next name.
    unknown.insert(unknown.find("\"m_enable_water\""), "\"m_water_colour_of_the_sea\"\n7\n");
    CScene* tolerant = NewScene();
    ASSERT_EQ(Read(tolerant, unknown, 0), 1) << TakeErrors();
    EXPECT_FLOAT_EQ(tolerant->GetWater().m_water_y_level, -2.5f);
    EXPECT_THAT(TakeLines(), HasSubstr("unknown water parameter \"m_water_colour_of_the_sea\" skipped"));
    std::string broken = text;
    // The quoted name "m_enable_water" is 16 characters long with its quotes, so the word lands
    // between the name and its number. A name followed by a string breaks the pairing, and Init
    // answers 0.
    broken.insert(broken.find("\"m_enable_water\"") + 16, "\n\"word\"");
    EXPECT_EQ(Read(NewScene(), broken, 0), 0);
    EXPECT_THAT(TakeErrors(), HasSubstr("a water parameter without its name and number"));
}

TEST_F(SceneTest, PostLoadStepsRunInOrderWithProgressAfterEachSectionAndStep)
{
    CScene* source = NewScene();
    Place(source, "probe", "p", "default_layer");
    t_attr_values script;
    script.text = "MISSIONS\\loaded_test.fsm";  // compiled from the text below on first use
    source->GetSettings()->FindAttributeByPath("Scripts\\script")->SetValue1(script);
    const std::string bytes = WrittenBytes(0, [&](COStream& out) { return source->Write(&out, 0, 1, 0); });
    // The script text is supplied after the source was written and before the load that compiles
    // it. Its counter starts at 0 and is raised on each run, so the value 1 at the end of the test
    // means exactly one run.
    m_scripts.m_text = "variables G { int loaded = 0; }\n"
                       "OnLoaded { global.loaded = global.loaded + 1; DbgPrint(\"mission marker\"); }\n";
    CScene* loaded = NewScene();
    // Journal and console are emptied after the scene is created, so that what they hold
    // afterwards comes from the load.
    Journal().clear();
    m_console.m_lines.clear();
    ASSERT_EQ(Read(loaded, bytes, 0), 1) << TakeErrors();
    // Message 18 follows each section and each post-load step, and 20 comes once from within the
    // object section. The OnLoaded hooks run before the waypoint, soundscape and light steps and
    // the PostSceneLoad hooks after them, so an object can rely on those steps only in the second
    // hook.
    const std::vector<std::string> expected = {
        "progress 18",      // xref_objects
        "progress 20",      // the store's loading event
        "progress 18",      // scene_objects
        "progress 18",      // scene_proxy_obj
        "OnLoaded p",       "progress 18",  // the objects' load hooks
        "progress 18",      // waypoints
        "progress 18",      // soundscape and light environment
        "PostSceneLoad p",  "progress 18",
        "progress 18",      // light maps
        "progress 18",      // deferred textures
        "progress 18",      // actuators
    };
    EXPECT_EQ(Journal(), expected);
    const std::string log = Logged();
    const size_t version = log.find("CScene::Init: scene version is 15");
    const size_t objects = log.find("2 scene object(s) loaded in ");  // with the sound-system proxy
    const size_t scene = log.find("Scene loaded in ");
    const size_t soundscape = log.find("Creating soundscape");
    const size_t marker = log.find("mission marker");
    // The positions in the joined log prove the order: version line, objects, end of the scene
    // file, soundscape, and the scene script's OnLoaded last, when the steps before it are done.
    EXPECT_TRUE(version < objects && objects < scene && scene < soundscape && soundscape < marker) << log;
    ASSERT_NE(loaded->GetGlobalValue("loaded"), nullptr) << "the scene script was loaded";
    EXPECT_EQ(loaded->GetGlobalValue("loaded")->m_value.i, 1) << "OnLoaded ran once";
}

TEST_F(SceneTest, ALoadedLevelsSamplesAreInItsLightEnvironmentsTree)
{
    // SetUp defines just the scene and the sound system, so the entity definition for the samples
    // has to be supplied before the first one is placed.
    ASSERT_TRUE(DefineEntities("lenv_sample\n{\n}\n"));
    CScene* source = NewScene();
    ASSERT_NE(source->GetLightEnv(), nullptr);
    Place(source, "light_env_sample", "near", "default_layer")->SetPosition(Vec3(1, 0, 0), 1);
    Place(source, "light_env_sample", "far", "default_layer")->SetPosition(Vec3(30, 0, 0), 1);
    // The environment counts samples as soon as they are placed, but its search tree stays null in
    // a scene that was built by hand.
    EXPECT_EQ(source->GetLightEnv()->GetSampleCount(), 2);
    EXPECT_EQ(source->GetLightEnv()->GetSampleTree(), nullptr) << "built only by a load";
    const std::string bytes = WrittenBytes(0, [&](COStream& out) { return source->Write(&out, 0, 1, 0); });
    CScene* loaded = NewScene();
    ASSERT_EQ(Read(loaded, bytes, 0), 1) << TakeErrors();
    CLightEnv* env = loaded->GetLightEnv();
    ASSERT_NE(env->GetSampleTree(), nullptr);
    EXPECT_EQ(env->GetSampleTree()->GetItems().size(), 2u);
    std::vector<CLightEnvSample*> found;
    // The samples at x = 1 and x = 30 are both well inside the range of 150, so it is the limit of
    // one in the last argument that leaves just the nearer sample in the result.
    env->FindNearestSamples(Vec3(), 150.0f, &found, 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_STREQ(found[0]->GetName(), "near");
    EXPECT_EQ(TakeErrors(), "No AI-waypoints present\nWARNING: no sound obstructions exists !\n")
        << "mapped samples: the subdivision is not empty";
}

TEST_F(SceneTest, HeaderAndSectionEdgeCases)
{
    // Each case is a text, the parts argument for Init, the expected answer and the exact errors.
    // Versions 5 to 15 are accepted, 4 and 16 refused. With parts 0 an object of an unknown
    // factory passes without an error. Section names match in either case, and the junk after
    // "Scene_End" is not read. Decal, light-map and physics sections are read past although a new
    // scene has no owner for them.
    const struct {
        std::string text;
        int parts;
        int answer;
        const char* errors;
    } kCases[] = {
        {Header(4), 1, 0, "Scene version is 4. At least version 5 is needed\n"},
        {Header(16), 1, 0, "Scene version is 16. At most version 15 is read\n"},
        {Header(5), 1, 1, kEmptyLevelErrors},
        {Header(15), 1, 1, kEmptyLevelErrors},
        {Header(15, " \"scene_objects\" { \"bogus\" { { } } }"), 0, 1,
         kEmptyLevelErrors},
        {Header(15, " \"SCENE_OBJECTS\" { } \"Scene_End\" junk"), 1, 1,
         kEmptyLevelErrors},
        {Header(15, " \"scene_decals\" 1 64 128 1032 1 7 0 1 1 \"m\" 1 20 2 1 0\n00 00 80 3F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 \"scene_lmaps\" 2 0 1024 1024 \"\" \"\" 0 \"scene_physsim\" { }"), 1, 1,
         kEmptyLevelErrors},
        {Header(15, " \"bogus\" { }"), 1, 0, "CScene::Init: unknown field \"bogus\"\nCScene::Init: syntax error\n"},
        {Header(15, " 7"), 1, 0, "CScene::Init: syntax error\n"},
        {"{ \"a\" }", 1, 0, "CScene::Init: syntax error\n"},
    };
    for (const auto& c : kCases) {
        CScene* scene = NewScene();
        // Drops what creating the scene may have reported, as the comparison below is against the
        // exact text of the load.
        TakeErrors();
        EXPECT_EQ(Read(scene, c.text, 0, c.parts), c.answer) << c.text;
        EXPECT_EQ(TakeErrors(), c.errors) << c.text;
        if (c.answer) {
            EXPECT_STREQ(scene->GetName(), "hall");
            EXPECT_EQ(scene->GetSceneFlags(), 3u);
            EXPECT_STREQ(scene->GetFileName(), "DATA\\SCENES\\test.scn");
        }
    }
    CScene* scene = NewScene();
    // The same scene is read twice. The second load replaces the first, and the header value goes
    // from 0 to the 42 that Header(15) carries.
    EXPECT_EQ(Read(scene, Header(5), 0), 1);
    EXPECT_EQ(scene->GetHeaderValue(), 0) << "a version-5 file has no header value";
    ASSERT_EQ(Read(scene, Header(15), 0), 1);
    EXPECT_EQ(scene->GetHeaderValue(), 42);
    CSceneObject* proxy = scene->GetProxyObject();
    // The second file has another name, an empty info and flags 9, so a merge that took over its
    // header would show at once. It holds a proxy record as well, and the scene must keep the
    // proxy object it had, even though Init answers 0 here.
    const std::string merged = "{ \"other\" \"\" 9 15 \"p\" { 0 0 } 1 0 } \"scene_proxy_obj\" \"ghost\"";
    EXPECT_EQ(Read(scene, merged, 0, 1, 1), 0) << "the throw-away helper reads the record";
    EXPECT_STREQ(scene->GetName(), "hall") << "a merge keeps name, info and flags";
    EXPECT_EQ(scene->GetSceneFlags(), 3u);
    EXPECT_EQ(scene->GetProxyObject(), proxy);
}

TEST_F(SceneTest, TheRendererAndTheSoundSystemHearOfEveryLoadAndTearDown)
{
    CScene* scene = NewScene();
    // Set to zero after the scene is created, so that the counts below come from the loads alone:
    // two for the good load, then one more for the failed one, three in total.
    m_engine->m_component_resets = 0;
    ASSERT_EQ(Read(scene, Header(15), 0), 1);
    EXPECT_EQ(m_engine->m_component_resets, 2) << "the old content torn down, the new one loaded";
    // The text ends in the middle of the header. The old content has already been torn down by the
    // time that is noticed, which accounts for the single extra reset.
    EXPECT_EQ(Read(scene, "{ \"hall\" ", 0), 0);
    EXPECT_EQ(m_engine->m_component_resets, 3) << "a failed load tore the content down only";
}

TEST_F(SceneTest, AnInvalidSubdivisionShowsItsBoxOnlyWhileEditing)
{
    for (int editing : {0, 1}) {
        m_engine->SetEditorMode(editing);
        // The platform services are shared by the whole process, so messages from an earlier pass
        // or test have to be cleared first.
        GetHeadlessPlatformServices().m_shown.clear();
        ASSERT_EQ(Read(NewScene(), Header(15), 0), 1);
        // The errors are logged in both modes; editor mode only adds the message box.
        EXPECT_EQ(TakeErrors(), kEmptyLevelErrors);
        const auto& shown = GetHeadlessPlatformServices().m_shown;
        EXPECT_EQ(shown, editing ? std::vector<std::string>{"ERROR: Invalid scene spatial subdivision !"}
                                 : std::vector<std::string>{});
    }
}

TEST_F(SceneTest, AMissingParentIsShownAndTheObjectStaysUnlinked)
{
    CScene* source = NewScene();
    CSceneObject* parent = Place(source, "helper", "parent", "default_layer");
    CSceneObject* child = Place(source, "helper", "child", "default_layer");
    ASSERT_EQ(parent->AddChild(child, nullptr), 1);
    // RemoveObject takes the parent out of the store without destroying it, as the same pointer is
    // added back below. The file then has a child that names "parent" as its parent, and no object
    // of that name.
    source->GetObjects()->RemoveObject(parent);
    child->SetName("child");
    const std::string bytes = WrittenBytes(0, [&](COStream& out) { return source->Write(&out, 0, 1, 0); });
    source->GetObjects()->AddObject(parent);
    GetHeadlessPlatformServices().m_shown.clear();
    CScene* loaded = NewScene();
    ASSERT_EQ(Read(loaded, bytes, 0), 1);
    ASSERT_NE(loaded->FindObject("child"), nullptr);
    // The object itself is kept: an unresolved parent costs it just the link, and Init still
    // answers 1.
    EXPECT_EQ(loaded->FindObject("child")->GetParent(), nullptr);
    EXPECT_THAT(GetHeadlessPlatformServices().m_shown,
                testing::Contains(HasSubstr("Cannot link \"child\" to parent \"parent\". Parent not found.")));
}

// Links a load cannot make (an object naming itself, two naming each other, a node of a parent
// that binds no nodes) are reported and left out; the load goes on.
TEST_F(SceneTest, RefusedLinksAreReportedAndTheLoadGoesOn)
{
    CScene* source = NewScene();
    CSceneObject* anchor = Place(source, "helper", "anchor", "default_layer");
    // All four start as children of "anchor", so their link records have the same shape and can be
    // edited in one way below.
    for (const char* name : {"loner", "ring_a", "ring_b", "rider"})
        ASSERT_EQ(anchor->AddChild(Place(source, "helper", name, "default_layer"), nullptr), 1);
    std::string text = WrittenBytes(0, [&](COStream& out) { return source->Write(&out, 0, 1, 0); });
    // Rewrites one link record in the written text. A record is the object's name, a 1, the
    // parent's name and the node's name; for "loner" the quoted "anchor" becomes "loner" and the
    // node stays empty. The search includes the old parent, so each object can be relinked once.
    // The ASSERT in the lambda leaves only the lambda, not the test.
    const auto relink = [&](const std::string& name, const std::string& parent, const std::string& node) {
        const std::string from = "\"" + name + "\"\n1\n\"anchor\"\n\"\"";
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << name;
        text.replace(at, from.size(), "\"" + name + "\"\n1\n\"" + parent + "\"\n\"" + node + "\"");
    };
    relink("loner", "loner", "");
    relink("ring_a", "ring_b", "");
    relink("ring_b", "ring_a", "");
    relink("rider", "anchor", "NoSuchBone");
    CScene* loaded = NewScene();
    ASSERT_EQ(Read(loaded, text, 0), 1);
    const std::string errors = TakeErrors();
    EXPECT_THAT(errors, HasSubstr("cannot link \"loner\" to parent \"loner\" (node \"\"): link refused"));
    EXPECT_THAT(errors, HasSubstr("cannot link \"rider\" to parent \"anchor\" (node \"NoSuchBone\"): link refused"));
    CSceneObject* ring_a = loaded->FindObject("ring_a");
    CSceneObject* ring_b = loaded->FindObject("ring_b");
    ASSERT_TRUE(ring_a && ring_b);
    // Comparing the two conditions for inequality means that exactly one of them holds: neither a
    // full cycle nor two unlinked objects would pass.
    EXPECT_NE(ring_a->GetParent() == ring_b, ring_b->GetParent() == ring_a) << "one link of the cycle holds";
    // Which link wins is left open. If ring_a got its parent, the refused one must be ring_b's,
    // and the other way round.
    EXPECT_THAT(errors, HasSubstr(ring_a->GetParent() ? "cannot link \"ring_b\" to parent \"ring_a\""
                                                      : "cannot link \"ring_a\" to parent \"ring_b\""));
    EXPECT_EQ(loaded->FindObject("loner")->GetParent(), nullptr);
    EXPECT_EQ(loaded->FindObject("rider")->GetParent(), nullptr);
    EXPECT_NE(loaded->FindObject("anchor"), nullptr);
}

TEST_F(SceneTest, TheStoreLogsEachObjectWhenVerbose)
{
    CScene* scene = NewScene();
    Place(scene, "helper", "crate", "default_layer");
    m_engine->GetScriptVar(CSV_VERBOSE).BindInt("verbose", m_engine.get(), 1);
    m_console.m_lines.clear();
    // The written bytes are dropped; the write is done for the log lines it causes.
    WrittenBytes(0, [&](COStream& out) { return scene->Write(&out, 0, 1, 0); });
    EXPECT_THAT(Logged(), HasSubstr("Object \"crate\" serialized"));
    // Writing again with the variable at 0 shows that the lines depend on it and are not logged by
    // every write.
    m_engine->GetScriptVar(CSV_VERBOSE).BindInt("verbose", m_engine.get(), 0);
    m_console.m_lines.clear();
    WrittenBytes(0, [&](COStream& out) { return scene->Write(&out, 0, 1, 0); });
    EXPECT_EQ(Logged().find("serialized"), std::string::npos);
}

TEST_F(SceneTest, ConsistencyChecksWithoutVisibilityInfoFail)
{
    CScene* scene = NewScene();
    m_console.m_lines.clear();
    // A scene that was never loaded has no navigation, no visibility information and an empty
    // subdivision. The errors list the three in one run, so the check does not stop at the first
    // failure.
    EXPECT_EQ(scene->CheckConsistency(), 0);
    EXPECT_THAT(Logged(), HasSubstr("Scene consistency checks:"));
    EXPECT_EQ(TakeErrors(), "Navigation info not present\\valid\nnode#0: is empty leaf\nInvalid spatial subdivision\n"
                            "Visibility info not present\\valid\nErrors found\n");
}

TEST_F(SceneTest, ALoadKeepsTheAIWaypointSetPreparesItAndTheChecksAskItsReadiness)
{
    // A plain helper of that name is no waypoint set.
    CScene* plain = NewScene();
    Place(plain, "helper", "ai_waypoints", "default_layer");
    CScene* loaded_plain = NewScene();
    ASSERT_EQ(Read(loaded_plain, WrittenBytes(0, [&](COStream& out) { return plain->Write(&out, 0, 1, 0); }), 0), 1);
    EXPECT_THAT(TakeErrors(), HasSubstr("No AI-waypoints present"));
    EXPECT_EQ(loaded_plain->GetAIWaypoints(), nullptr);

    CScene* source = NewScene();
    Place(source, "probe_waypoints", "ai_waypoints", "default_layer");
    const std::string bytes = WrittenBytes(0, [&](COStream& out) { return source->Write(&out, 0, 1, 0); });
    CScene* loaded = NewScene();
    // Clears the entries of the scenes made so far, so that the prepare entries can come only from
    // this load.
    Journal().clear();
    ASSERT_EQ(Read(loaded, bytes, 0), 1);
    EXPECT_EQ(TakeErrors().find("No AI-waypoints present"), std::string::npos);
    // The journal also holds progress messages, so the three entries are looked for among others
    // and their order is not checked.
    EXPECT_THAT(Journal(), testing::IsSupersetOf({"prepare 0", "prepare 1", "prepare 2"}));
    // The concrete type is needed to reach m_ready. The cast also shows that the object was
    // recreated by its own factory and not as a plain helper.
    auto* set = dynamic_cast<CProbeWaypoints*>(loaded->GetLevelObject());
    ASSERT_NE(set, nullptr);
    // The interface is the second base of the probe, so the cast picks that part of the object for
    // the comparison.
    EXPECT_EQ(loaded->GetAIWaypoints(), static_cast<IAIWaypointSet*>(set));

    // The consistency check reports missing navigation until the set says it is ready.
    loaded->CheckConsistency();
    EXPECT_THAT(TakeErrors(), HasSubstr("Navigation info not present\\valid"));
    // The scene holds no copy of the readiness: changing the set alone changes the outcome of the
    // next check.
    set->m_ready = 1;
    loaded->CheckConsistency();
    EXPECT_EQ(TakeErrors().find("Navigation info"), std::string::npos);
}

TEST_F(SceneTest, ACopyIsWrittenUnderItsOriginalsFactoryAndReadBack)
{
    CScene* source = NewScene();
    CSceneObject* crate = Place(source, "helper", "crate", "default_layer");
    // A clone is not stored in the scene by itself. The caller gives it a name of its own, here
    // "crate0", so that it can be told from the original, and adds it.
    auto* copy = static_cast<CSceneObject*>(source->CloneObject(crate));
    ASSERT_NE(copy, nullptr);
    copy->SetName("crate0");
    ASSERT_EQ(source->GetObjects()->AddObject(copy), 1);
    // The copy was not made by name through CreateByFactory, yet it must report the original's
    // factory, because that name is what a load uses to create the object again.
    EXPECT_STREQ(copy->GetFactoryName(), "helper");
    const std::string bytes = WrittenBytes(0, [&](COStream& out) { return source->Write(&out, 0, 1, 0); });
    EXPECT_EQ(TakeErrors().find("error saving scene objects"), std::string::npos);
    CScene* loaded = NewScene();
    ASSERT_EQ(Read(loaded, bytes, 0), 1) << TakeErrors();
    ASSERT_NE(loaded->FindObject("crate0"), nullptr);
    EXPECT_EQ(loaded->FindObject("crate0")->GetRTTI(), &CHelperObject::ms_rtti);
}

// Adds a second core that reads real files from the source tree's data directory. The inherited
// m_engine keeps serving the scenes made by NewScene, and the two have separate current scenes and
// games.
class SceneGameTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        m_demo = std::make_unique<CFilesCore>(std::string(CORVANE_SOURCE_DIR) + "/data/");
        ASSERT_EQ(GetCoreLinkList().Walk(m_demo.get()), 0);
        m_demo_game = std::make_unique<CMinimalGame>(m_demo.get());
    }
    // The second core is taken down before the base fixture: first its scene pointer, then the
    // game built on it, then the core itself.
    void TearDown() override
    {
        m_demo->SetScene(nullptr);
        m_demo_game.reset();
        m_demo.reset();
        SceneTest::TearDown();
    }
    std::unique_ptr<CFilesCore> m_demo;
    std::unique_ptr<CMinimalGame> m_demo_game;
    fixture::TempDir m_temp;
};

TEST_F(SceneGameTest, TheEmptyDemoLevelLoadsThroughTheGame)
{
    // LoadScene hands the scene to the caller. The local pointer frees it when the test body ends,
    // which is before TearDown destroys the core it was made on.
    std::unique_ptr<CBaseObject> loaded(m_demo_game->LoadScene("empty.scn_txt"));
    ASSERT_NE(loaded, nullptr) << TakeErrors();
    auto* scene = dynamic_cast<CScene*>(loaded.get());
    ASSERT_NE(scene, nullptr);
    EXPECT_STREQ(scene->GetName(), "empty");
    EXPECT_EQ(m_demo->GetScene(), nullptr) << "the caller owns the scene; the current one stays";
}

TEST_F(SceneGameTest, GameStatesRoundTripOverTheScene)
{
    const std::string file = m_temp / "state.sav";
    CScene* scene = NewScene();
    ASSERT_EQ(Read(scene, Header(15), 0), 1);
    // The layer "walls" comes from the header read above, so finding it on the restored crate
    // shows that layers and objects are restored together.
    Place(scene, "helper", "crate", "walls");
    // Neither call names a scene: saving takes the engine's current one, and after NewScene below
    // the load fills the new, empty one. The first scene stays alive but is not touched.
    ASSERT_EQ(m_game->SaveGameState(file.c_str()), 1);
    CScene* target = NewScene();
    EXPECT_EQ(m_game->LoadGameState(file.c_str()), 1) << TakeErrors();
    EXPECT_STREQ(target->GetName(), "hall");
    EXPECT_EQ(target->GetHeaderValue(), 42);
    ASSERT_NE(target->FindObject("crate"), nullptr);
    EXPECT_STREQ(target->FindObject("crate")->GetLayer()->GetName(), "walls");
}

}  // namespace
}  // namespace scene_test
