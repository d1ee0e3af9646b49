// The baked muzzle flash (demobake prefabs: the staged demo's
// DATA\PREFABS\PARTICLES\MUZZLES\muzzle.def) spawned through the scene's particle-system
// manager as the game spawns it, with the demo's data-extension definitions:
// it flashes and ends; and a "PSYS2" with start_inactive is stopped when its
// record is read and shows nothing until it is played.
#include "scene_fixture.h"

#include "foundation/rtti/link_lists.h"
#include "geometry/particles/particle_sys2.h"
#include "scene/graph/particle_sys_mgr.h"
#include "scene/graph/scene.h"
#include "scene/prefab/prefab_mgr.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace scene_test {
namespace {

constexpr float kFrame = 1.0f / 30.0f;

std::string DemoText(const std::string& path)
{
    std::ifstream in(std::string(CORVANE_DEMO_DIR) + "/" + path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class MuzzlePrefabTest : public SceneObjectTest {
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        ASSERT_EQ(GetCoreLinkList().Walk(m_engine.get()), 0);
        ASSERT_EQ(DefineExtensions(DemoText("DATA/DDE/engine.dde")), 1);
        m_engine->m_prefabs = &m_prefabs;
        m_world = std::make_unique<CScene>(m_engine.get());
        m_engine->SetScene(m_world.get());
    }
    void TearDown() override
    {
        m_engine->SetScene(nullptr);
        m_world.reset();
        m_prefabs.ReleaseAll();
        SceneObjectTest::TearDown();
    }

    CFilesCore m_demo{std::string(CORVANE_DEMO_DIR) + "/"};
    CPrefabMgr m_prefabs{&m_demo};
    std::unique_ptr<CScene> m_world;
};

TEST_F(MuzzlePrefabTest, TheMuzzleFlashSpawnsFlashesAndEnds)
{
    Matrix44 at;
    at.SetTranslationMatrix(Vec3(1.0f, 2.0f, 3.0f));
    const float start = 1.0f;
    CParticleSystem* system =
        m_world->GetParticleSysMgr()->SpawnPSys("PARTICLES\\MUZZLES\\muzzle", at, start, nullptr, nullptr, 0);
    ASSERT_NE(system, nullptr) << TakeErrors();
    auto* muzzle = dynamic_cast<CParticleSys2*>(system);
    ASSERT_NE(muzzle, nullptr);
    ASSERT_EQ(muzzle->GetEmitterCount(), 1);

    int most = 0;
    int frames = 0;
    float now = start;
    for (; frames < 300 && !(system->GetPSysFlags() & CParticleSystem::PSYS_FINISHED); ++frames, now += kFrame) {
        system->Update(now, kFrame);
        most = std::max(most, system->GetParticleCount());
    }
    EXPECT_GT(most, 0) << "the flash emitted";
    EXPECT_TRUE(system->GetPSysFlags() & CParticleSystem::PSYS_FINISHED) << "after " << frames << " frames";
    EXPECT_LT(frames, 60) << "a flash is short";
}

TEST_F(MuzzlePrefabTest, AStartInactiveSystemIsStoppedWhenReadAndShowsNothingUntilPlay)
{
    Matrix44 at;
    at.SetIdentity();
    CParticleSystem* spawned =
        m_world->GetParticleSysMgr()->SpawnPSys("PARTICLES\\MUZZLES\\muzzle", at, 1.0f, nullptr, nullptr, 0);
    ASSERT_NE(spawned, nullptr) << TakeErrors();
    const std::string record = WriteRecord(spawned);

    auto* read = static_cast<CParticleSys2*>(m_world->CreateByFactory(CParticleSys2::kFactoryName));
    ASSERT_NE(read, nullptr);
    std::unique_ptr<CSceneObject> owned(read);
    // The flag members are not part of the record: the system has the flag when its record is read.
    read->SetPSysFlags(read->GetPSysFlags() | CParticleSystem::PSYS_START_INACTIVE);
    ASSERT_EQ(ReadRecord(read, record), 1) << TakeErrors();
    read->OnLoaded();
    ASSERT_EQ(read->GetEmitterCount(), 1);
    EXPECT_TRUE(read->GetPSysFlags() & CParticleSystem::PSYS_STOPPED);
    float now = 1.0f;
    for (int i = 0; i < 5; ++i, now += kFrame)
        read->Update(now, kFrame);
    EXPECT_EQ(read->GetParticleCount(), 0);

    read->Play(now);
    read->Update(now, kFrame);
    EXPECT_GT(read->GetParticleCount(), 0);
}

}  // namespace
}  // namespace scene_test
