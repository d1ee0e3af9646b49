// The scene's particle-system manager, its proxy object "scene" and its
// utilities (path steps, collision over object lists, saving with model
// files, cloning, colours, the spawn functions), on a real scene whose
// prefabs come from a test prefab library.
#include "scene_fixture.h"

#include "core/lists/obj_list.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/obj_pos_item.h"
#include "scene/graph/particle_sys_mgr.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"
#include "scene/graph/scene_objects.h"
#include "scene/object/scene_proxy_obj.h"
#include "scene/particle_system.h"
#include "scene/subdivision/scene_subdivision.h"
#include "support/render/recording_rend_device.h"
#include "support/scene/box_node.h"

#include "game/camera/camera.h"

#include <gmock/gmock.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace scene_test {
namespace {

using scene_support::CBoxNode;

// An array compares as a whole with == and prints its three components when a check fails, so a
// position needs one expectation instead of three.
std::array<float, 3> Xyz(const Vec3& v) { return {v.x, v.y, v.z}; }
// The same point as the default position of Spawn and the coordinates in the script of the
// spawn-function test; the three must change together.
const std::array<float, 3> kAt{1, 2, 3};

// A particle system that counts its updates; "refuse" makes it refuse to be cloned.
class CTestPSys : public CParticleSystem {
public:
    using CParticleSystem::CParticleSystem;
    int RayPick(t_trace_query&) override { return 0; }
    int CollideShape(t_collide_query&) override { return 1; }
    int GetRenderAtoms(CRenderAtomRequest*) override { return 1; }
    int Update(float time, float second_time) override
    {
        // Counting the calls lets a test prove that the manager passed a system over: a prefab
        // master must still show 0 after several updates.
        ++m_updates;
        m_time = time;
        m_second = second_time;
        return 1;
    }
    // Refuses in every case. The clone test depends on it: the scene then reports the system by
    // name and leaves it out of the copy.
    CSceneObject* Clone(CScene*, int) override { return nullptr; }
    int m_updates = 0;
    float m_time = 0.0f;
    float m_second = 0.0f;
};

// An animated model whose model data is one INTEGER.
class CTestModel : public CBoxNode {
public:
    using CBoxNode::CBoxNode;
    int GetHelperType() override { return 1; }
    // The copy is created on the scene passed in, not on the scene of the original, and then takes
    // over the fields through CopyFrom.
    CSceneObject* Clone(CScene* scene, int) override
    {
        auto* copy = NewSceneObject<CTestModel>(scene);
        copy->CopyFrom(this);
        return copy;
    }
    // The value itself is not read back; the saving test checks only that the model file exists.
    int WriteModelData(COStream* stream) override { return stream->WriteInt(7); }
};

// Each call creates new factories and hands them to the scene given. The two names are the ones
// that Place and LoadPrefab pass to CreateByFactory, so they must match there.
int RegisterTestFactories(CScene* scene)
{
    scene->RegisterSceneFactory(new CSceneClassFactory<CTestPSys>("test_psys"));
    scene->RegisterSceneFactory(new CSceneClassFactory<CTestModel>("test_model"));
    return 1;
}
// Only the side effect of the initialiser matters: it runs before the tests of this file, so the
// link is in place when a fixture builds its first scene.
[[maybe_unused]] const int g_test_link = AddSceneLink(RegisterTestFactories);

// The prefab library of the tests: "spark" and "linked_spark" are particle systems (the second
// asks to be linked), "lamp" a helper; anything else does not load.
class CTestPrefabs : public CPrefabMgrIface {
public:
    // Covers the three answers the manager has to handle: a particle system, an object of another
    // class, and null for a name it does not know.
    CBaseObject* LoadPrefab(CBaseObject* scene_base, const char* name, uint32_t flags) override
    {
        // Noted before the name is looked at, so requests that load nothing leave an entry too.
        // The first spawn test relies on finding exactly one entry, which also shows that the
        // manager asked once.
        m_flags.push_back(flags);
        auto* scene = static_cast<CScene*>(scene_base);
        const std::string prefab = name;
        if (prefab == "lamp")
            return NewSceneObject<CHelperObject>(scene);
        if (prefab != "spark" && prefab != "linked_spark")
            return nullptr;
        auto* system = static_cast<CTestPSys*>(scene->CreateByFactory("test_psys"));
        // This flag alone makes the manager attach the system to a given parent, even when the
        // caller passes link 0.
        if (prefab == "linked_spark")
            system->SetPSysFlags(CParticleSystem::PSYS_LINK_TO_PARENT);
        return system;
    }
    void ReleaseAll() override {}
    std::vector<uint32_t> m_flags;
};

// A game whose simulation runs when the test says so.
class CRunningGame : public CMinimalGame {
public:
    using CMinimalGame::CMinimalGame;
    int IsSimulationRunning() override { return m_running; }
    int m_running = 0;
};

// A scene with a sky dome.
class CSkyScene : public CScene {
public:
    using CScene::CScene;
    // A sky object that exists gives the "sky" path step something to return; m_sky is public so
    // that a test can compare its address.
    CBaseObject* GetSkyDome() override { return &m_sky; }
    CBaseObject m_sky;
};

// Runs the tests on m_world, a second scene beside the one of the base fixture, and makes it the
// engine's current scene. The game and the prefab library are test doubles, so a test decides
// whether the simulation runs and can read which prefab flags were requested.
class ParticleSceneTest : public SceneObjectTest {
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        ASSERT_EQ(GetCoreLinkList().Walk(m_engine.get()), 0);
        ASSERT_EQ(DefineExtensions(""), 1);
        // Read once, here, so a derived fixture must clear the flag before it calls this SetUp.
        // Without these definitions each scene built afterwards logs two errors and its proxy
        // stays without an entity.
        if (m_define_scene_entity) {
            ASSERT_TRUE(DefineEntities("scene\n{\n}\nsys_sndsys\n{\n}\n"));
        }
        // Set before m_world is built. The proxy test calls Answer through the entity and expects
        // the 42 from this text.
        m_scripts.m_text = "Answer { return 42; }\n";
        m_engine->m_prefabs = &m_prefabs;
        m_running = std::make_unique<CRunningGame>(m_engine.get());
        m_engine->PushGame(m_running.get());
        m_world = std::make_unique<CSkyScene>(m_engine.get());
        m_engine->SetScene(m_world.get());
        // Drops what was logged while the scene was built, so that a test sees only the messages
        // it causes itself.
        m_console.m_lines.clear();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the engine lets go of the scene before the scene is destroyed,
        // and of the game before the game is. The base fixture comes last because both were built
        // on its engine.
        m_engine->SetScene(nullptr);
        m_world.reset();
        m_engine->PopGame();
        m_running.reset();
        SceneObjectTest::TearDown();
    }
    CParticleSysMgr& Particles() { return *m_world->GetParticleSysMgr(); }
    // Start time 5 and the node name "hand" are fixed here, and tests read both back. The result
    // is null when the manager refuses the prefab or cannot load it, so callers that expect a
    // system check it first.
    CParticleSystem* Spawn(const char* prefab, CSceneObject* parent = nullptr, int link = 0, Vec3 position = Vec3(1, 2, 3))
    {
        Matrix44 at;
        at.SetTranslationMatrix(position);
        return Particles().SpawnPSys(prefab, at, 5.0f, parent, "hand", link);
    }
    // A stored object of the scene factory.
    template <typename TObject>
    TObject* Place(const char* factory, const char* name)
    {
        // The cast is unchecked: the factory must create a TObject or a class derived from it, as
        // "test_model" does for CBoxNode. The name is set before the object is stored, because the
        // tests later look it up by name.
        auto* object = static_cast<TObject*>(m_world->CreateByFactory(factory));
        object->SetName(name);
        EXPECT_EQ(m_world->GetObjects()->AddObject(object), 1);
        return object;
    }
    // The object the path's steps lead to from the scene, and the steps taken.
    std::pair<CBaseObject*, int32_t> Step(CBaseObject* from, const char* path)
    {
        CNTuple::t_item* items = nullptr;
        CNTuple* tuple = CNTuple::FromPath(path, &items);
        // Starts at -1, a value no expectation uses, so a call that leaves the count untouched
        // cannot pass for one that took 0 steps.
        int32_t consumed = -1;
        CBaseObject* found = from->GetSubObject(*tuple, &consumed);
        // The tuple and its items are released together, and only after GetSubObject has finished
        // reading them.
        CNTuple::DestroyPath(tuple, items);
        return {found, consumed};
    }

    bool m_define_scene_entity = true;
    CTestPrefabs m_prefabs;
    std::unique_ptr<CRunningGame> m_running;
    std::unique_ptr<CSkyScene> m_world;
};

TEST_F(ParticleSceneTest, ASpawnedSystemIsNamedStoredPlacedMappedAndStarted)
{
    CParticleSystem* system = Spawn("spark");
    ASSERT_NE(system, nullptr);
    // The generated name is "psys" and eight upper-case hexadecimal digits, for example
    // psys0000001A. It has to be a working key as well, which the lookup on the next line shows.
    EXPECT_THAT(system->GetName(), testing::MatchesRegex("psys[0-9A-F]{8}"));
    EXPECT_EQ(m_world->ObjectForName(system->GetName()), system);
    EXPECT_EQ(Xyz(system->GetLocalTM().GetTranslation()), kAt);
    EXPECT_TRUE(system->GetRtFlags() & SO_MAPPED);
    EXPECT_EQ(system->GetStartTime(), 5.0f);
    EXPECT_EQ(m_prefabs.m_flags, std::vector<uint32_t>{0}) << "no placeholder prefab";
    EXPECT_EQ(Particles().GetSystems(), std::vector<CParticleSystem*>{system});
}

TEST_F(ParticleSceneTest, ASystemIsAttachedWhenAParentIsGivenAndEitherItOrTheCallerAsks)
{
    CSceneObject* parent = Place<CHelperObject>("helper", "gunner");
    // The rule is: a parent is given, and either link or the prefab's own flag is set. The first
    // row has a parent but neither request; the last has both requests but no parent, and so stays
    // unattached with an empty node name.
    struct Case {
        const char* prefab;
        CSceneObject* parent;
        int link;
        bool attached;
    } cases[] = {
        {"spark", parent, 0, false},       {"spark", parent, 1, true},   {"linked_spark", parent, 0, true},
        {"linked_spark", nullptr, 1, false},
    };
    for (const Case& c : cases) {
        CParticleSystem* system = Spawn(c.prefab, c.parent, c.link);
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(system->GetAttachParent(), c.attached ? parent : nullptr) << c.prefab << " link " << c.link;
        EXPECT_EQ(system->GetAttachNode(), c.attached ? "hand" : "");
    }
}

TEST_F(ParticleSceneTest, APrefabThatIsNoParticleSystemIsRefusedAndAMissingOneSpawnsNothing)
{
    // "lamp" loads, but as a helper, so the manager reports the wrong class. "nothing" does not
    // load at all, which gives the same null without a message.
    EXPECT_EQ(Spawn("lamp"), nullptr);
    EXPECT_EQ(TakeErrors(), "CParticleSysMgr: invalid prefab class\n");
    EXPECT_EQ(Spawn("nothing"), nullptr);
    EXPECT_EQ(TakeErrors(), "");
    // Null from Spawn would not show whether the refused helper was left behind in the scene, so
    // the store itself is searched.
    std::vector<CSceneObject*> stored;
    m_world->GetObjects()->CollectObjects(&stored, 0);
    ASSERT_EQ(stored.size(), 1u) << "only the sound-system proxy of the set-up";
    EXPECT_STREQ(stored[0]->GetName(), "sndsys");
}

TEST_F(ParticleSceneTest, FinishedSystemsGoWithAutoRemoveOrOnceTheGameRunsAndMastersAreNeverTouched)
{
    auto* system = static_cast<CTestPSys*>(Spawn("spark"));
    auto* master = static_cast<CTestPSys*>(Spawn("spark"));
    // The flag is added to the existing ones. From here on the system counts as a prefab master:
    // it stays in the manager's list, but is neither updated nor removed, although it is marked
    // finished just like the other.
    master->SetRtFlags(master->GetRtFlags() | SO_PREFAB_MASTER);
    system->SetPSysFlags(CParticleSystem::PSYS_FINISHED);
    master->SetPSysFlags(CParticleSystem::PSYS_FINISHED);
    // A copy, because the second update destroys the system and a pointer from GetName would not
    // outlive it.
    const std::string name = system->GetName();

    // Removal has two independent causes, auto remove and a running game. This switches both off,
    // so the finished system is updated and stays; the steps below then turn on one cause at a
    // time.
    Particles().SetAutoRemove(0);
    EXPECT_EQ(Particles().Update(2.0f, -1.0f), 1);
    EXPECT_EQ(system->m_updates, 1);
    // Both times reach the system unchanged, including the negative second one.
    EXPECT_EQ(system->m_time, 2.0f);
    EXPECT_EQ(system->m_second, -1.0f);
    EXPECT_EQ(m_world->ObjectForName(name.c_str()), system) << "no game running, no auto remove: it stays";

    m_running->m_running = 1;
    Particles().Update(3.0f, -1.0f);
    EXPECT_EQ(m_world->ObjectForName(name.c_str()), nullptr);
    EXPECT_EQ(Particles().GetSystems(), std::vector<CParticleSystem*>{master});
    EXPECT_EQ(master->m_updates, 0);

    // The opposite combination: no running simulation, only auto remove. A new finished system is
    // needed because the first one is gone.
    m_running->m_running = 0;
    Particles().SetAutoRemove(1);
    auto* next = static_cast<CTestPSys*>(Spawn("spark"));
    next->SetPSysFlags(CParticleSystem::PSYS_FINISHED);
    Particles().Update(4.0f, -1.0f);
    EXPECT_EQ(Particles().GetSystems(), std::vector<CParticleSystem*>{master}) << "auto remove without a game";
}

TEST_F(ParticleSceneTest, TheDebugViewMarksVisibleSystemsButNotMastersOrThoseOutOfView)
{
    // Five systems on the line of sight: two that are drawn, the second of them selected, then one
    // behind the camera, one straight ahead but too far away, and a master that only its flag
    // keeps out.
    Spawn("spark", nullptr, 0, Vec3(0, 0, 10));
    Spawn("spark", nullptr, 0, Vec3(0, 0, 20))->SetSysFlags(SCENE_OBJECT_SELECTED);
    Spawn("spark", nullptr, 0, Vec3(0, 0, -10));
    Spawn("spark", nullptr, 0, Vec3(0, 0, 1010));
    CParticleSystem* master = Spawn("spark", nullptr, 0, Vec3(0, 0, 30));
    master->SetRtFlags(master->GetRtFlags() | SO_PREFAB_MASTER);
    CCamera camera;
    camera.SetLookAt(Vec3(0, 0, 0), Vec3(0, 0, 1), 0.0f, nullptr);
    CRecordingRendDevice device;
    EXPECT_EQ(Particles().DebugDraw(&camera, &device), 1);
    std::vector<std::pair<float, uint32_t>> marks;
    // The lines of a mark are centred on the system, so the middle of each gives the system's z
    // whichever way the line runs.
    for (const auto& line : device.m_lines)
        marks.emplace_back((line.from.z + line.to.z) / 2, line.colour);
    // Three lines for each visible system, in the order of spawning. The selected system at z 20
    // differs in colour.
    const std::vector<std::pair<float, uint32_t>> expected = {
        {10.0f, 0xFFFFFF00u}, {10.0f, 0xFFFFFF00u}, {10.0f, 0xFFFFFF00u},
        {20.0f, 0xFFFF0000u}, {20.0f, 0xFFFF0000u}, {20.0f, 0xFFFF0000u}};
    EXPECT_EQ(marks, expected);
}

TEST_F(ParticleSceneTest, TheProxyCarriesTheScenesEntityAndLeadsPathsToTheScene)
{
    auto* proxy = dynamic_cast<CSceneProxyObj*>(m_world->GetProxyObject());
    ASSERT_NE(proxy, nullptr);
    EXPECT_STREQ(proxy->GetName(), "scene");
    ASSERT_NE(proxy->GetEntity(), nullptr);
    // The proxy is a CSceneProxyObj by dynamic_cast, yet its reflected class name is
    // CHelperObject, so code that goes by this name cannot tell the two apart.
    EXPECT_STREQ(proxy->GetRTTI()->GetName(), "CHelperObject");

    // The second value is the number of steps used up. "sky" and "entity" take one each and leave
    // the rest to the object found. For "obj.scene" the proxy takes none and hands over the scene,
    // which can then resolve the whole path itself.
    EXPECT_EQ(Step(proxy, "sky.colour"), std::make_pair(static_cast<CBaseObject*>(&m_world->m_sky), 1));
    EXPECT_EQ(Step(proxy, "entity.x"), std::make_pair(static_cast<CBaseObject*>(proxy->GetEntity()), 1));
    EXPECT_EQ(Step(proxy, "obj.scene"), std::make_pair(static_cast<CBaseObject*>(m_world.get()), 0));

    EXPECT_EQ(proxy->Clone(m_world.get(), 0), nullptr);
    // The call answers 1, yet the entity is still there afterwards and runs the scene's script in
    // the checks below.
    EXPECT_EQ(proxy->SetEntity("anything"), 1);
    EXPECT_STREQ(proxy->GetScriptName(), "MISSIONS\\mission_base.fsm");

    CScriptValue result;
    ASSERT_EQ(proxy->GetEntity()->ExecScriptFunc("Answer", nullptr, 0, &result), 1) << "the scene's script runs it";
    EXPECT_EQ(result.value.i, 42);
    EXPECT_EQ(proxy->GetEntity()->ExecScriptFunc("Missing", nullptr, 0, &result), 0);
}

class NoSceneEntityTest : public ParticleSceneTest {
protected:
    void SetUp() override
    {
        // Must come before the base SetUp, which reads the flag and builds m_world with or without
        // the entity classes.
        m_define_scene_entity = false;
        ParticleSceneTest::SetUp();
    }
};

TEST_F(NoSceneEntityTest, WithoutTheSceneEntityClassTheProxyHasNoEntity)
{
    // A second scene is built because the messages that m_world caused were already cleared at the
    // end of SetUp.
    CScene other(m_engine.get());
    EXPECT_EQ(TakeErrors(), "Entity class \"scene\" not defined !\n"
                            "CSceneObject::SetEntity: unknown entity class \"sys_sndsys\"\n");
    ASSERT_NE(other.GetProxyObject(), nullptr);
    EXPECT_EQ(other.GetProxyObject()->GetEntity(), nullptr);
    // The step counts as taken even though there is no entity: null with 1 differs from null with
    // 0, which stands for a path that was not resolved.
    EXPECT_EQ(Step(other.GetProxyObject(), "entity.x"), std::make_pair(static_cast<CBaseObject*>(nullptr), 1));
}

TEST_F(ParticleSceneTest, PathStepsOfTheScene)
{
    CSceneObject* crate = Place<CHelperObject>("helper", "crate");
    const std::pair<CBaseObject*, int32_t> none{nullptr, 0};
    // "obj" needs a name after it and uses two steps; the name is matched without regard to case,
    // and a further ".x" is left over. "sky" alone gives nothing, although the scene has a dome
    // and "sky.colour" reaches it through the proxy.
    struct Case {
        const char* path;
        std::pair<CBaseObject*, int32_t> expected;
    } cases[] = {
        {"obj.scene", {m_world->GetProxyObject(), 2}},
        {"obj.SCENE.x", {m_world->GetProxyObject(), 2}},
        {"obj.crate", {crate, 2}},
        {"obj.missing", none},
        {"obj", none},
        {"node.crate.n1", none},
        {"subdiv.x", {m_world->GetSubdivision(), 1}},
        {"sky", none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Step(m_world.get(), c.path), c.expected) << c.path;
}

TEST_F(ParticleSceneTest, CollidingAnObjectListFiltersByAnyMaskBitAndStopsWhereTheResultsEnd)
{
    auto* first = Place<CBoxNode>("test_model", "first");
    auto* second = Place<CBoxNode>("test_model", "second");
    auto* flagged = Place<CBoxNode>("test_model", "flagged");
    for (CBoxNode* node : {first, second, flagged})
        node->SetBox(Vec3(-1, -1, -1), Vec3(1, 1, 1));
    // 0x10 shares one bit with the mask 0x11 used below: 0x11 & 0x10 is 0x10, not zero, so this
    // node passes. A test for all bits of the mask would reject it.
    flagged->SetUserFlags(0x10);
    CObjList* list = m_world->AllocObjList();
    for (CBoxNode* node : {first, second, flagged})
        list->Add(node);
    CSceneObject* results[4] = {};
    t_collide_query query;
    query.primitive.data[3] = 2.0f;  // a sphere of radius 2 at the origin
    query.flags = 1;
    query.allow_results = 1;
    query.results = results;

    // The capacity has not been set and is 0. The first node is still tested, but its hit cannot
    // be stored, so the walk ends before the second node.
    EXPECT_EQ(m_world->CollideObjectList(list, query), 1);
    EXPECT_EQ(first->m_collides, 1);
    EXPECT_EQ(second->m_collides, 0) << "capacity 0 stops at the first hit";
    EXPECT_EQ(query.count, 0);

    // Must not exceed the size of the results array, which is 4.
    query.capacity = 4;
    query.required_flags2 = 0x11;
    m_world->CollideObjectList(list, query);
    EXPECT_EQ(query.count, 1);
    EXPECT_EQ(results[0], flagged) << "one shared bit of the required mask is enough";
    // Two calls were made, and each counts once, however many objects it tested.
    EXPECT_EQ(m_world->GetQueryCount(CScene::QUERY_COLLIDED_LISTS), 2);
    m_world->ResetQueryStats();
    EXPECT_EQ(m_world->GetQueryCount(CScene::QUERY_COLLIDED_LISTS), 0);
    // The list came from the scene's AllocObjList and goes back to the same scene.
    m_world->FreeObjList(list);
}

TEST_F(ParticleSceneTest, SavingWithModelFilesWritesTheSceneAndEachModelFile)
{
    Place<CTestModel>("test_model", "barrel")->SetBox(Vec3(), Vec3(1, 1, 1));
    const std::string path = m_root / "out.scn_bin";
    ASSERT_EQ(m_world->SaveWithModelFiles(path.c_str(), m_root.Path().c_str(), 1), 1);
    EXPECT_EQ(m_world->GetHeaderValue(), 1);
    // The model file takes its name from the object, here "barrel", and lies in the directory
    // given as the second argument.
    EXPECT_TRUE(std::filesystem::exists(m_root / "barrel.mdl_bin"));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    std::unique_ptr<CIStream> stream = m_engine->CreateIStream(path.c_str(), 1, 0);
    ASSERT_NE(stream, nullptr);
    CSkyScene loaded(m_engine.get());
    // The new scene is made current before it loads its objects.
    m_engine->SetScene(&loaded);
    EXPECT_EQ(loaded.Init(stream.get(), 1, 0), 1);
    EXPECT_NE(loaded.ObjectForName("barrel"), nullptr);
    EXPECT_EQ(loaded.GetHeaderValue(), 1);
    // Puts m_world back before the loaded scene goes out of scope; otherwise the engine would keep
    // a pointer to a destroyed scene.
    m_engine->SetScene(m_world.get());
}

TEST_F(ParticleSceneTest, ACloneHoldsCopiesOnTheNewSceneAndLeavesOutWhatRefuses)
{
    Place<CHelperObject>("helper", "marker");
    CParticleSystem* system = Spawn("spark");
    std::unique_ptr<CScene> copy(m_world->Clone());
    EXPECT_EQ(TakeErrors(), "Cannot clone object \"" + std::string(system->GetName()) + "\"\n");
    CSceneObject* marker = copy->ObjectForName("marker");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->GetScene(), copy.get()) << "a helper's clone belongs to the new scene";
    EXPECT_EQ(copy->ObjectForName(system->GetName()), nullptr);
    CSceneObject* again = static_cast<CSceneObject*>(copy->CloneObject(marker));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetScene(), copy.get());
    // CloneObject does not store its result in the scene, so the test owns it and deletes it while
    // its scene still exists.
    delete again;
    copy.reset();
    m_engine->SetScene(m_world.get());
}

TEST_F(ParticleSceneTest, SunAndSkyColoursUnpackTheirSettings)
{
    float c[5] = {};
    m_world->GetSunColor(&c[0], &c[1], &c[2], &c[3], &c[4]);
    EXPECT_THAT(c, testing::ElementsAre(1.0f, 1.0f, 1.0f, 1.0f, 1.0f));
    m_world->GetSkyColor(&c[0], &c[1], &c[2], &c[3], &c[4]);
    // The first four sky values come from a byte of 64, so 64 / 255 is about 0.251, while the
    // fifth is 1. The comparison is exact, which works because the expected value is computed by
    // the same float division.
    const float q = 64.0f / 255.0f;
    EXPECT_THAT(c, testing::ElementsAre(q, q, q, q, 1.0f));
}

TEST_F(ParticleSceneTest, TheSpawnFunctionsOfTheScenesScript)
{
    CSceneObject* parent = Place<CHelperObject>("helper", "gunner");
    CNTuple::t_item result;
    // The arguments are the prefab, the position, the parent's name and the node. "linked_spark"
    // asks to be linked, so the empty parent name is the only thing that keeps it unattached.
    ASSERT_EQ(m_world->ExecuteCmdString("{ return SpawnPSys(\"linked_spark\", 1, 2, 3, \"\", \"hand\"); }", nullptr, 0,
                                        &result),
              1);
    ASSERT_EQ(Particles().GetSystems().size(), 1u);
    CParticleSystem* unlinked = Particles().GetSystems()[0];
    EXPECT_EQ(unlinked->GetAttachParent(), nullptr) << "an empty parent name: unparented although it asks";
    EXPECT_EQ(Xyz(unlinked->GetLocalTM().GetTranslation()), kAt);

    // Takes no position. "spark" does not ask for a link, so the attachment comes from the
    // function itself.
    ASSERT_EQ(m_world->ExecuteCmdString("{ return SpawnLinkedPSys(\"spark\", \"gunner\", \"hand\"); }", nullptr, 0,
                                        &result),
              1);
    ASSERT_EQ(Particles().GetSystems().size(), 2u);
    EXPECT_EQ(Particles().GetSystems()[1]->GetAttachParent(), parent);
    EXPECT_EQ(m_world->ExecuteCmdString("{ return SpawnFlashLight(0, 0, 0, 1, 1, 255, 1); }", nullptr, 0, &result), 1);
    EXPECT_EQ(result.tag, CNTuple::TAG_BOOL);
    EXPECT_EQ(result.value.i, 1) << "true also without render effects";

    // Wraps the object and answers with its position and name; the system spawned by the script
    // still stands at (1, 2, 3).
    CObjPosItem item(unlinked);
    Vec3 position;
    item.GetPosition(&position);
    EXPECT_EQ(Xyz(position), kAt);
    EXPECT_STREQ(item.GetName(), unlinked->GetName());
}

}  // namespace
}  // namespace scene_test
