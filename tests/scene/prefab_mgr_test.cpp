// The prefab library: loading once and cloning after, the placeholder and
// when it applies, paths that leave the prefab folder, saving and resaving,
// the destructor's report, and the scene's prefab instances through it.
#include "scene_fixture.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"
#include "scene/graph/scene_objects.h"
#include "scene/object/geometry_node.h"
#include "scene/prefab/prefab_mgr.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace scene_test {
namespace {

using testing::HasSubstr;

// A geometry node that notes its physics switch; copies keep the switch as it was.
class CPhysProbe : public CGeometryNode {
public:
    using CGeometryNode::CGeometryNode;
    int GetLocalBounds(Vec3* min, Vec3* max) override
    {
        *min = Vec3(-1, -1, -1);
        *max = Vec3(1, 1, 1);
        return 0;
    }
    int RayPick(t_trace_query&) override { return 0; }
    int CollideShape(t_collide_query&) override { return 1; }
    int GetRenderAtoms(CRenderAtomRequest*) override { return 1; }
    int EnablePhysics(int on) override
    {
        m_physics = on;
        return 1;
    }
    // CopyFrom is inherited and knows nothing of m_physics, so a clone starts at -1; any other
    // value on it was set by a later EnablePhysics call on the clone itself.
    CSceneObject* Clone(CScene* scene, int) override
    {
        auto* copy = NewSceneObject<CPhysProbe>(scene);
        if (copy)
            copy->CopyFrom(this);
        return copy;
    }
    int m_physics = -1;  // never switched
};

int RegisterPhysProbe(CScene* scene)
{
    scene->RegisterSceneFactory(new CSceneClassFactory<CPhysProbe>("phys_probe"));
    return 1;
}
// Static initialization adds the registration to the scene link list before a test runs. The
// constant is there for that side effect alone.
[[maybe_unused]] const int g_phys_probe_link = AddSceneLink(RegisterPhysProbe);

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class PrefabMgrTest : public SceneObjectTest {
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        ASSERT_EQ(GetCoreLinkList().Walk(m_engine.get()), 0);
        ASSERT_EQ(DefineExtensions(""), 1);
        ASSERT_TRUE(DefineEntities("scene\n{\n}\nsys_sndsys\n{\n}\n"));
        fixture::WriteFile(m_root / "DATA/PREFABS/SYSTEM/PREFAB_NOT_LOADED.DEF",
                           FileBytes(std::string(CORVANE_SOURCE_DIR) + "/data/DATA/PREFABS/SYSTEM/PREFAB_NOT_LOADED.DEF"));
        std::filesystem::create_directories(m_root / "DATA/PREFABS/PROPS");
        m_prefabs = std::make_unique<CPrefabMgr>(m_engine.get());
        // The engine gets the manager before the scene is built, so code that asks the engine for
        // prefabs finds it from the scene's first step on.
        m_engine->m_prefabs = m_prefabs.get();
        m_world = std::make_unique<CScene>(m_engine.get());
        m_engine->SetScene(m_world.get());
        TakeErrors();
    }
    void TearDown() override
    {
        // Instances go while their scene and manager still exist. The scene goes before the
        // manager, because its destruction releases the masters made for it, and a master left
        // over would be reported by the manager's destructor.
        m_instances.clear();
        m_engine->SetScene(nullptr);
        m_world.reset();
        m_engine->m_prefabs = nullptr;
        m_prefabs.reset();
        SceneObjectTest::TearDown();
    }
    // The prefab for the world scene, kept until the test ends (null stays null).
    CSceneObject* Load(const char* path, int fallback)
    {
        CSceneObject* object = m_prefabs->LoadObjectFromLib(m_world.get(), path, fallback);
        // The vector owns the object from here on; a test that hands it to a scene has to release
        // the entry, or it would be deleted twice.
        if (object)
            m_instances.emplace_back(object);
        return object;
    }
    // Saves a probe node of the world scene as the prefab of the path, on the layer.
    void SaveProbe(const char* path, const char* layer = "default_layer")
    {
        std::unique_ptr<CBaseObject> made(m_world->CreateByFactory("phys_probe"));
        auto* probe = static_cast<CSceneObject*>(made.get());
        probe->SetName("probe");
        probe->SetLayer(m_world->GetLayer(layer));
        ASSERT_EQ(m_prefabs->SavePrefab(probe, path), 1) << TakeErrors();
    }

    std::unique_ptr<CPrefabMgr> m_prefabs;
    std::unique_ptr<CScene> m_world;
    std::vector<std::unique_ptr<CSceneObject>> m_instances;
};

TEST_F(PrefabMgrTest, TheFirstRequestLoadsTheFileAndEveryFurtherOneClonesTheHiddenMaster)
{
    SaveProbe("PROPS\\crate.xyz");
    // The length 5 is spelled out because the literal holds zero bytes and would otherwise end
    // after the second byte. The four bytes after the leading 1 are the 15 as a little-endian
    // integer.
    EXPECT_EQ(FileBytes(m_root / "DATA/PREFABS/PROPS/crate.def").substr(0, 5), std::string("\x01\x0F\x00\x00\x00", 5))
        << "a binarized INTEGER 15 first";

    auto* first = dynamic_cast<CPhysProbe*>(Load("PROPS\\crate", 0));
    ASSERT_NE(first, nullptr) << TakeErrors();
    EXPECT_STREQ(first->GetName(), "crate");
    EXPECT_STREQ(first->GetPrefabName(), "PROPS\\crate");
    EXPECT_EQ(first->GetFlags() & (SO_PREFAB_INSTANCE | SO_PREFAB_MASTER), uint32_t(SO_PREFAB_INSTANCE));
    // Only the instances handed out are counted: one here although the master exists as well, two
    // after the next load.
    EXPECT_EQ(m_prefabs->GetRefCount("PROPS\\crate"), 1);
    auto* master = dynamic_cast<CPhysProbe*>(m_prefabs->GetMaster("PROPS\\crate"));
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->GetFlags() & SO_PREFAB_MASTER, uint32_t(SO_PREFAB_MASTER));
    EXPECT_EQ(master->m_physics, 0);

    auto* second = dynamic_cast<CPhysProbe*>(Load("PROPS\\crate", 0));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, master);
    EXPECT_EQ(second->GetFlags() & (SO_PREFAB_INSTANCE | SO_PREFAB_MASTER), uint32_t(SO_PREFAB_INSTANCE));
    // Clone leaves the switch at -1, so the 1 shows that physics was turned on for the copy after
    // it was cloned from a master whose own physics is off.
    EXPECT_EQ(second->m_physics, 1);
    EXPECT_STREQ(second->GetPrefabName(), "PROPS\\crate");
    EXPECT_STREQ(second->GetFactoryName(), "phys_probe");
    EXPECT_EQ(m_prefabs->GetRefCount("PROPS\\crate"), 2);

    // The same file under another spelling is another library entry.
    ASSERT_NE(Load("PROPS\\crate.def", 0), nullptr);
    EXPECT_EQ(m_prefabs->GetPrefabCount(), 2);
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(PrefabMgrTest, APrefabThatDoesNotLoadIsNullOrThePlaceholderNamedAfterTheRequest)
{
    // The three files break at successive points: the leading version number, the factory name,
    // and the object record itself.
    fixture::WriteFile(m_root / "DATA/PREFABS/bad/version.def", "\"helper\"\n");
    fixture::WriteFile(m_root / "DATA/PREFABS/bad/factory.def", "15\n\"no_such_factory\"\n");
    fixture::WriteFile(m_root / "DATA/PREFABS/bad/record.def", "15\n\"helper\"\n26\n");
    struct {
        const char* path;
        const char* error;      // without fallback
        const char* stand_in;   // the name of the object with fallback
    } const cases[] = {
        {"missing", "missing.def\"", "missing"},
        {"..\\..\\outside", "Cannot open file \"..\\..\\outside\"", "outside"},
        {"C:\\outside", "Cannot open file \"C:\\outside\"", "outside"},
        {"\\outside", "Cannot open file \"\\outside\"", "outside"},
        {"bad\\version", "Error parsing \"", "PREFAB_NOT_LOADED"},
        {"bad\\factory", "Cannot create CSceneObject(\"no_such_factory\")", "PREFAB_NOT_LOADED"},
        {"bad\\record", "syntax error", "PREFAB_NOT_LOADED"},
    };
    for (const auto& c : cases) {
        const int32_t held = m_prefabs->GetPrefabCount();
        EXPECT_EQ(Load(c.path, 0), nullptr) << c.path;
        EXPECT_THAT(TakeErrors(), HasSubstr(c.error)) << c.path;
        EXPECT_EQ(m_prefabs->GetPrefabCount(), held) << c.path;
        CSceneObject* stand_in = Load(c.path, 1);
        ASSERT_NE(stand_in, nullptr) << c.path;
        EXPECT_STREQ(stand_in->GetName(), c.stand_in) << c.path;
        TakeErrors();
    }
    CSceneObject* placeholder = Load(CPrefabMgr::kPlaceholder, 0);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_STREQ(placeholder->GetName(), "PREFAB_NOT_LOADED");
}

TEST_F(PrefabMgrTest, ResavingWritesAnInstanceToItsOwnPrefabFileOnly)
{
    SaveProbe("PROPS\\crate");
    CSceneObject* crate = Load("PROPS\\crate", 0);
    ASSERT_NE(crate, nullptr);
    crate->SetPosition(Vec3(3, 4, 5), 0);
    ASSERT_EQ(m_prefabs->ResavePrefabInstance(crate), 1) << TakeErrors();
    // A fresh scene and the spelling with .def, which is a separate library entry, make the
    // library read the file instead of cloning the master it already holds. The reloaded object is
    // declared after its scene and so is deleted before it.
    CScene other(m_engine.get());
    std::unique_ptr<CSceneObject> reloaded(m_prefabs->LoadObjectFromLib(&other, "PROPS\\crate.def", 0));
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->GetLocalTM().m[3], 3.0f);

    crate->SetPrefabName("..\\..\\escape");
    EXPECT_EQ(m_prefabs->ResavePrefabInstance(crate), 0);
    EXPECT_EQ(TakeErrors(), "Cannot open file \"..\\..\\escape\"\n");
    // Without the instance flag the call answers 1 although the prefab name still leads outside
    // the folder. The exact error text compared at the end of the test shows that it printed no
    // error either.
    crate->SetFlags(crate->GetFlags() & ~uint32_t(SO_PREFAB_INSTANCE));
    EXPECT_EQ(m_prefabs->ResavePrefabInstance(crate), 1);
    EXPECT_EQ(m_prefabs->SavePrefab(crate, "..\\escape"), 0);
    EXPECT_EQ(TakeErrors(), "Cannot write to file \"..\\escape\"\n");
}

TEST_F(PrefabMgrTest, TheDestructorReportsTheMastersStillHeldAndScenesReleaseTheirs)
{
    SaveProbe("PROPS\\crate");
    ASSERT_NE(Load("PROPS\\crate", 0), nullptr);
    ASSERT_NE(Load("PROPS\\crate", 0), nullptr);
    {
        // Both objects are declared after this manager and so die before it, yet the report still
        // shows 2 references: deleting an instance does not lower the count. The scene that the
        // master was made for is still alive, so nothing has released it.
        CPrefabMgr held(m_engine.get());
        std::unique_ptr<CSceneObject> crate(held.LoadObjectFromLib(m_world.get(), "PROPS\\crate", 0));
        std::unique_ptr<CSceneObject> copy(held.LoadObjectFromLib(m_world.get(), "PROPS\\crate", 0));
        TakeErrors();
    }
    EXPECT_EQ(TakeErrors(), "CPrefabMgr::~CPrefabMgr: 1 prefab(s) still loaded\n\"PROPS\\crate\" 2 ref_cnt\n");

    // Two scenes loaded in turn: each one's destruction releases the masters made for it.
    m_instances.clear();
    m_world.reset();
    EXPECT_EQ(m_prefabs->GetPrefabCount(), 0);
    m_world = std::make_unique<CScene>(m_engine.get());
    m_engine->SetScene(m_world.get());
    ASSERT_NE(Load("PROPS\\crate", 0), nullptr);
    m_instances.clear();
    m_world.reset();
    m_prefabs.reset();
    m_engine->m_prefabs = nullptr;
    // Silence means that the manager's destructor found no master left. TearDown then resets
    // pointers that are already empty, which does nothing.
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(PrefabMgrTest, AScenesPrefabInstancesLoadThroughTheLibraryAndItsOwnLayerGoes)
{
    SaveProbe("PROPS\\crate", "crate_layer");
    CSceneObject* placed = Load("PROPS\\crate", 0);
    ASSERT_NE(placed, nullptr);
    placed->SetName("crate_7");
    placed->SetLayer(m_world->GetDefaultLayer());
    m_world->GetObjects()->AddObject(placed);
    m_instances.back().release();
    // The scene file then lists no "crate_layer": the instance loads with the prefab's own layer.
    CLayer* own = m_world->FindLayer("crate_layer");
    // The placed instance already stands on the default layer; the hidden master has to leave too
    // before the layer is deleted.
    m_prefabs->MoveMastersToLayer(own, m_world->GetDefaultLayer());
    EXPECT_EQ(m_world->DeleteLayer(own, m_world.get()), 1);
    const std::string bytes = WrittenBytes(0, [&](COStream& out) { return m_world->Write(&out, 0, 1, 0); });
    EXPECT_THAT(bytes, HasSubstr("\"xref_objects\""));

    // The new scene is built before the assignment deletes the old one. The old one takes its
    // masters with it, so Init below has to load the prefab from its file again.
    m_world = std::make_unique<CScene>(m_engine.get());
    m_engine->SetScene(m_world.get());
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    stream.OpenSource("DATA\\SCENES\\test.scn", &source, nullptr, 0);
    m_console.m_lines.clear();
    // The TakeErrors in the failure message runs only when the check fails, so after a pass the
    // console lines are still there for the loop below.
    ASSERT_EQ(m_world->Init(&stream, 1, 0), 1) << TakeErrors();
    std::string logged;
    for (const auto& line : m_console.m_lines)
        logged += line.second + "\n";
    EXPECT_THAT(logged, HasSubstr("1 prefab(s) loaded in"));
    CSceneObject* crate = m_world->FindObject("crate_7");
    ASSERT_NE(crate, nullptr);
    EXPECT_STREQ(crate->GetLayer()->GetName(), "default_layer");
    EXPECT_EQ(m_world->FindLayer("crate_layer"), nullptr);
    ASSERT_NE(m_prefabs->GetMaster("PROPS\\crate"), nullptr);
    EXPECT_STREQ(m_prefabs->GetMaster("PROPS\\crate")->GetLayer()->GetName(), "default_layer");
}

}  // namespace
}  // namespace scene_test
