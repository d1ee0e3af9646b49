// The demo car as a level has it: its baked model and its physics script read from the staged
// demo folder through a core, on a static floor of a context stepped by its own clock, driven by
// the keyboard of a test input system and along a trajectory of its scene.
#include "quorv_grid_fixture.h"
#include "quorv_key_game.h"
#include "quorv_test_model.h"

#include "anim/meta_sequencer.h"
#include "cinematics/trajectory/trajectory.h"
#include "core/server/core_factory.h"
#include "mesh/meshes/d3d_tmesh.h"
#include "quorv/car/quorv_car.h"
#include "support/render/files_core.h"
#include "support/render/recording_rend_device.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quorv_test;

constexpr float kDemoCarFrame = 1.0f / 60.0f;
enum : int { kKeyW = 0x11, kKeySpace = 0x39 };

// A core over the staged demo folder: its files, an animation engine over them, the makers of the
// model reader's objects, a recording device for the meshes' buffers, and a current game that
// the test sets.
class CDemoFolderCore : public CFilesCore {
public:
    explicit CDemoFolderCore(const char* folder) : CFilesCore(folder)
    {
        m_anim = std::make_unique<CAnimEngine>(m_file_system);
        m_ready = RegisterCoreFactory(this, "anim_sequencer", [this] { return new CMetaAnimSequencer(this); }) &&
                  RegisterCoreFactory(this, "d3dmesh", [this] { return new CD3DTMesh(this); });
        auto* device = new CRecordingRendDevice(this);
        m_core_render.SetRenderDevice(device);
        m_device = device;
        m_ready = m_ready && device->Init(64, 64, 0, 0, nullptr, nullptr) == 1;
    }
    ~CDemoFolderCore() override
    {
        m_device = nullptr;
        m_core_render.SetRenderDevice(nullptr);
        m_anim.reset();
    }
    CAnimEngineIface* GetAnimEngine() override { return m_anim.get(); }
    CRenderDeviceIface* GetRenderDevice() override { return m_device; }
    CBaseObject* GetCurrentGame() override { return m_game; }

    CBaseObject* m_game = nullptr;
    bool m_ready = false;

private:
    std::unique_ptr<CAnimEngine> m_anim;
    CRecordingRendDevice* m_device = nullptr;  // owned by m_core_render
};

class QuorvDemoCarTest : public QuorvGridTest {
protected:
    void SetUp() override
    {
        QuorvGridTest::SetUp();
        ASSERT_TRUE(m_core.m_ready);
        m_core.m_game = &m_game;
        m_world = std::make_unique<CQuorvSimCtx>(&m_core, m_engine.get());
        m_world->SetScene(&m_scene);
        CAnimObject* object = CAnimObject::LoadModelFile("DATA\\MODELS\\VEHICLES\\car.mdl_bin", &m_core, 0, nullptr, 0);
        ASSERT_NE(object, nullptr) << TakeLines();
        m_model = std::make_unique<CTestAnimModel>(&m_scene);
        m_model->AdoptModel(object);
        m_model->SetModelName("DATA\\MODELS\\VEHICLES\\car.mdl");
        TakeLines();
    }
    void TearDown() override
    {
        if (m_car)
            m_world->DestroyPhysObj(m_car);
        for (CTrajectory* track : m_tracks) {
            m_scene.RemoveObject(track);
            delete track;
        }
        m_world.reset();
        m_model.reset();
        m_core.m_game = nullptr;
        QuorvGridTest::TearDown();
    }
    // The car on a static floor whose top is at y 0, the context prepared.
    CQuorvCar* CarOnTheFloor()
    {
        auto* floor = static_cast<CQuorvRBody*>(m_world->CreatePhysObj(PHT_RIGID, 2));
        floor->SetPrimitiveBox(Vec3(900, 1, 900));
        floor->SetWorldTM(Placement(1, 0, Vec3(0, -1, 0)));
        m_car = static_cast<CQuorvCar*>(m_world->CreateCar(m_model.get()));
        EXPECT_NE(m_car, nullptr) << TakeLines();
        EXPECT_EQ(m_world->Prepare(), 1);
        return m_car;
    }
    void Run(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            int stepped = 0;
            ASSERT_EQ(m_world->Step(kDemoCarFrame, &stepped), 1);
        }
    }
    Vec3 Velocity()
    {
        Vec3 v;
        m_car->GetVelocity(&v, nullptr);
        return v;
    }
    Vec3 Centroid() { return m_car->m_tm.TransformPoint(m_car->GetCentroid()); }
    // Every one of the frames: the car still (asleep or awake) and where it was at the first.
    void ExpectHeldStill(int frames)
    {
        const Vec3 held = Centroid();
        for (int i = 0; i < frames; ++i) {
            Run(1);
            ASSERT_LT(Vec3Length(Velocity()), 1.0f) << "frame " << i;
            ASSERT_LT(Vec3Length(Vec3Sub(Centroid(), held)), 0.1f) << "frame " << i;
        }
    }
    CTrajectory* Track(const char* name, const std::vector<Vec3>& keys)
    {
        auto* track = NewSceneObject<CTrajectory>(&m_scene);
        track->SetName(name);
        m_scene.Store(track);
        m_tracks.push_back(track);
        float time = 0.0f;
        for (const Vec3& key : keys) {
            CTrajectory::t_key_record record;
            record.position = key;
            record.time = time++;
            track->AddKey(record, 1);
        }
        return track;
    }

    CDemoFolderCore m_core{CORVANE_DEMO_STAGED};
    CKeyTestGame m_game{&m_core};
    std::unique_ptr<CQuorvSimCtx> m_world;
    std::unique_ptr<CTestAnimModel> m_model;
    CQuorvCar* m_car = nullptr;
    std::vector<CTrajectory*> m_tracks;
};

TEST_F(QuorvDemoCarTest, TheBakedModelCarriesItsScriptedCar)
{
    CQuorvCar* car = CarOnTheFloor();
    ASSERT_NE(car, nullptr);
    ASSERT_EQ(car->GetWheelCount(), 4);
    EXPECT_EQ(car->GetBodyCount(), 5);
    const char* bones[] = {"w_fl", "w_fr", "w_rl", "w_rr"};
    for (int i = 0; i < 4; ++i) {
        Matrix44 bone;
        ASSERT_EQ(car->GetBoneTM(bones[i], &bone), 1) << bones[i];
        const Vec3 wheel = car->GetBody(car->GetWheel(i).body)->GetWorldTM().GetTranslation();
        EXPECT_NEAR(wheel.y, bone.GetTranslation().y, 1e-5f) << bones[i];
        EXPECT_EQ(car->GetWheel(i).flags, i < 2 ? uint32_t(CQuorvCar::WHEEL_STEERED) : 0u) << bones[i];
        EXPECT_GT(car->GetWheel(i).drive_force, 0.0f) << bones[i];
    }
    EXPECT_FLOAT_EQ(car->GetSwayFactor(), 0.6f);
    EXPECT_FLOAT_EQ(car->GetMaxSteering(), 1.1f);
    EXPECT_FLOAT_EQ(car->GetSteeringSpeed(), 3.14f);
    // The rear wheels' mean and the front wheels 26 ahead of it.
    EXPECT_NEAR(car->GetCentroid().z, -13.0f, 1e-3f);
    EXPECT_NEAR(car->GetWheelbase(), 26.0f, 1e-3f);
}

TEST_F(QuorvDemoCarTest, HeldWDrivesTheCarForwardAndSpaceStopsIt)
{
    CQuorvCar* car = CarOnTheFloor();
    ASSERT_NE(car, nullptr);
    Run(60);  // settling on its springs, held by the brake
    const Vec3 start = Centroid();
    EXPECT_LT(Vec3Length(Velocity()), 1.0f);

    car->StartManualDriving();
    m_game.m_input.m_keys[kKeyW] = 0x80;
    Run(60);
    const Vec3 driven = Centroid();
    EXPECT_GT(driven.z - start.z, 20.0f) << "forward is +Z";
    EXPECT_NEAR(driven.x, start.x, 5.0f);
    EXPECT_GT(Vec3Dot(Velocity(), car->m_tm.GetAxisZ()), 10.0f);
    EXPECT_GT(car->m_tm.GetAxisY().y, 0.95f) << "still on its wheels";

    m_game.m_input.m_keys[kKeyW] = 0;
    m_game.m_input.m_keys[kKeySpace] = 0x80;
    Run(70);  // the nose dips, the tail lifts and lands
    ExpectHeldStill(50);

    // Held at rest (asleep), W sets it going again.
    const Vec3 held = Centroid();
    m_game.m_input.m_keys[kKeySpace] = 0;
    m_game.m_input.m_keys[kKeyW] = 0x80;
    Run(30);
    EXPECT_GT(Centroid().z - held.z, 2.0f) << "a car left asleep stays where it is";
}

TEST_F(QuorvDemoCarTest, AIDrivingEndsHeldAtTheLastPointOfItsPath)
{
    CQuorvCar* car = CarOnTheFloor();
    ASSERT_NE(car, nullptr);
    Run(60);
    // Keys 2 and 4 only shape the ends; the path runs from the car to key 3, 120 ahead and 30 aside.
    const Vec3 c = Centroid();
    const std::vector<Vec3> keys = {Vec3(c.x, c.y, c.z - 200), Vec3(c.x, c.y, c.z - 100), Vec3(c.x, c.y, c.z + 40),
                                    Vec3(c.x + 30, c.y, c.z + 120), Vec3(c.x + 30, c.y, c.z + 160),
                                    Vec3(c.x + 30, c.y, c.z + 300)};
    Track("drive", keys);
    ASSERT_EQ(car->StartAIDriving("drive", 40, 1, 100, nullptr), 1);
    int frames = 0;
    while (car->IsDriving() && frames < 900) {
        Run(1);
        ++frames;
    }
    EXPECT_EQ(car->IsDriving(), 0) << "the path ended";
    EXPECT_TRUE(car->GetDriveFlags() & CQuorvCar::DRIVE_HOLD_BRAKE);
    Run(60);
    ExpectHeldStill(60);
    const Vec3 end = Centroid();
    EXPECT_NEAR(end.x, keys[3].x, 5.0f);
    EXPECT_NEAR(end.z, keys[3].z, 5.0f);
}

} // namespace
