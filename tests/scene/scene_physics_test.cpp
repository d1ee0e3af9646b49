// The real scene with the simulation context its physics engine makes: a saved game carries the
// states of the scene's physical objects, and loading it restores them into the objects the load
// makes again.
#include "scene_fixture.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/rtti/link_lists.h"
#include "physics/iface/phys_sim.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"
#include "scene/graph/scene_objects.h"
#include "support/physics/phys_scene_fakes.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

namespace scene_test {
namespace {

constexpr size_t kStateSize = 8193;  // one byte past the snapshot's stack buffer

// A world whose every physical object keeps a state of kStateSize bytes (zeros when made).
class CStateWorld : public FakeSimCtx {
public:
    CPhysObjBase* CreatePhysObj(int, int) override
    {
        created.push_back(std::make_unique<phys_support::CStateObject>(kStateSize));
        return created.back().get();
    }
};

// An engine that gives every scene a state world, as a physics plug-in's engine gives its own.
class CStateWorldEngine : public CPhysicsSim {
public:
    CPhysSimCtx* CreateSimCtx() override { return new CStateWorld; }
};

// A helper carrying a physical object of its scene's world.
class CStateProbe : public CHelperObject {
public:
    explicit CStateProbe(CScene* scene)
        : CHelperObject(scene),
          m_phys(scene->GetPhysSimCtx() ? scene->GetPhysSimCtx()->CreatePhysObj(PHT_RIGID, 0) : nullptr)
    {
    }
    CBaseObject* GetPhysObject() override { return m_phys; }
    std::vector<uint8_t>& State() { return static_cast<phys_support::CStateObject*>(m_phys)->state; }

    CPhysObjBase* m_phys;
};

int RegisterStateProbeFactory(CScene* scene)
{
    scene->RegisterSceneFactory(new CSceneClassFactory<CStateProbe>("state_probe"));
    return 1;
}
[[maybe_unused]] const int g_state_probe_link = AddSceneLink(RegisterStateProbeFactory);

std::vector<uint8_t> Pattern(int step)
{
    std::vector<uint8_t> bytes(kStateSize);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t((i * size_t(step) + 1) % 251);
    return bytes;
}

class ScenePhysicsTest : public SceneObjectTest {
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        ASSERT_EQ(GetCoreLinkList().Walk(m_engine.get()), 0);
        ASSERT_EQ(DefineExtensions(""), 1);
        m_engine->m_physics_engine = &m_physics;
    }
    void TearDown() override
    {
        m_engine->SetScene(nullptr);
        m_scene_graph.reset();
        SceneObjectTest::TearDown();
    }
    CStateProbe* Place(const char* name)
    {
        auto* probe = static_cast<CStateProbe*>(m_scene_graph->CreateByFactory("state_probe"));
        probe->SetName(name);
        EXPECT_EQ(m_scene_graph->GetObjects()->AddObject(probe), 1);
        return probe;
    }
    std::string Logged() const
    {
        std::string all;
        for (const auto& line : m_console.m_lines)
            all += line.second + "\n";
        return all;
    }

    // A new scene on the core, made current, with the crate and the hull in their patterns.
    void MakeLevel()
    {
        m_scene_graph = std::make_unique<CScene>(m_engine.get());
        m_engine->SetScene(m_scene_graph.get());
        ASSERT_NE(m_scene_graph->GetPhysSimCtx(), nullptr) << "the physics library's hook asks the engine";
        Place("crate")->State() = Pattern(7);
        Place("hull")->State() = Pattern(13);
    }
    // The crate and the hull hold their patterns again (the objects a load makes start with zeros).
    void ExpectLevelStates()
    {
        auto* crate = dynamic_cast<CStateProbe*>(m_scene_graph->FindObject("crate"));
        auto* hull = dynamic_cast<CStateProbe*>(m_scene_graph->FindObject("hull"));
        ASSERT_TRUE(crate && hull && crate->m_phys && hull->m_phys);
        EXPECT_TRUE(crate->State() == Pattern(7));
        EXPECT_TRUE(hull->State() == Pattern(13));
    }

    CStateWorldEngine m_physics;
    std::unique_ptr<CScene> m_scene_graph;
    fixture::TempDir m_temp;
};

TEST_F(ScenePhysicsTest, ASavedGameRestoresTheStatesOfThePhysicalObjects)
{
    MakeLevel();
    const std::string file = m_temp / "state.sav";
    ASSERT_EQ(m_game->SaveGameState(file.c_str()), 1) << TakeErrors();
    EXPECT_THAT(Logged(), testing::HasSubstr("CPhysSimCtx: state serialized (2 objects)"));
    ASSERT_EQ(m_game->LoadGameState(file.c_str()), 1) << TakeErrors();
    ExpectLevelStates();
}

TEST_F(ScenePhysicsTest, ATextSceneFileCarriesTheStatesToo)
{
    MakeLevel();
    const std::string text = WrittenBytes(0, [&](COStream& out) { return m_scene_graph->Write(&out, 0, 0, 0); });
    CSourceMem source;
    source.SetData(text.data(), text.size());
    CIStream stream;
    stream.OpenSource("DATA\\SCENES\\level.scn_txt", &source, nullptr, 0);
    ASSERT_EQ(m_scene_graph->Init(&stream, 1, 0), 1) << TakeErrors();
    ExpectLevelStates();
}

}  // namespace
}  // namespace scene_test
