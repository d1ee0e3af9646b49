// The client game's Update: the physics step and what follows it (physics-
// driven objects, the state update, the music sequencer) run only when the game
// is not paused, the step is not tiny and "enable_physics" is set; frozen
// objects are skipped but stay simulated; the camera and the listener follow
// every update; the script-update list and the view points.
#include "client_routing_fixture.h"
#include "support/physics/fake_sim_ctx.h"

#include "game/camera/camera_controller.h"

namespace game_test {
namespace {

// A scene that counts the updates of its physics-driven objects and keeps the listener.
class CUpdateScene : public CTestScene {
public:
    void UpdatePhysicsObjects(float, float) override { ++physics_objects; }
    void SetListener(const Vec3& position, const Vec3&) override { listener = position; }
    int physics_objects = 0;
    Vec3 listener;
};

// A controller that puts the camera at (time, 0, 0).
class CTimeController : public CCameraController {
public:
    using CCameraController::CCameraController;
    void Reset() override {}
    void UpdateCamera(float time, CCamera* camera) override { camera->SetPosition(Vec3(time, 0, 0)); }
};

class ClientUpdateTest : public ClientRoutingTest {
protected:
    void SetUp() override
    {
        ClientRoutingTest::SetUp();
        m_update_scene.m_phys = &m_phys;
        m_engine->SetScene(&m_update_scene);
        m_engine->GetScene();
        m_client->PushCameraController(&m_controller);
    }
    void TearDown() override
    {
        m_client->EndSimulation();
        m_client->PopCameraController();
        m_engine->SetScene(m_scene.get());
        ClientRoutingTest::TearDown();
    }
    CUpdatedObject* AddTo(const std::string& name, uint32_t flags = 0)
    {
        auto* object = new CTestSceneObject(name, flags);
        auto* updated = new CUpdatedObject(object);
        object->m_game_object = updated;
        m_update_scene.AddObject(object);
        return updated;
    }
    // One update at the time → physics stepped.
    int UpdateAt(float time)
    {
        int stepped = -1;
        m_client->Update(time, &stepped);
        return stepped;
    }

    FakeSimCtx m_phys;
    CUpdateScene m_update_scene;
    CTimeController m_controller{"client_update_test#1", m_client.get()};
};

TEST_F(ClientUpdateTest, PhysicsAndStateRunOnlyForRealStepsWhileNotPausedAndSkipFrozenObjects)
{
    CUpdatedObject* plain = AddTo("plain");
    CUpdatedObject* frozen = AddTo("frozen", SOF_FROZEN);
    m_client->BeginSimulation(0, 1);
    struct t_case {
        const char* what;
        float time;
        int pause;
        int physics;
        int stepped;
    };
    const t_case kCases[] = {
        {"a real step", 0.1f, 0, 1, 1},
        {"a step below 1e-6 s", 0.1000004f, 0, 1, 0},
        {"paused", 0.2f, 1, 1, 0},
        {"enable_physics 0", 0.3f, 0, 0, 0},
        {"a real step again", 0.4f, 0, 1, 1},
    };
    int steps = 0;
    for (const t_case& c : kCases) {
        m_client->GetClientVar(CClientGame::CV_ENABLE_PHYSICS).SetInt(c.physics);
        if (c.pause)
            m_client->Pause(1);
        const int before_state = plain->state_updates;
        const int before_objects = m_update_scene.physics_objects;
        EXPECT_EQ(UpdateAt(c.time), c.stepped) << c.what;
        steps += c.stepped;
        EXPECT_EQ(m_phys.steps, steps) << c.what;
        EXPECT_EQ(plain->state_updates - before_state, c.stepped) << c.what;
        EXPECT_EQ(m_update_scene.physics_objects - before_objects, c.stepped) << c.what;
        // The camera and the listener follow every update.
        EXPECT_FLOAT_EQ(m_client->GetCamera()->GetPosition().x, c.time) << c.what;
        EXPECT_FLOAT_EQ(m_update_scene.listener.x, c.time) << c.what;
        if (c.pause)
            m_client->Pause(0);
    }
    EXPECT_EQ(plain->physics_updates, 2);
    EXPECT_EQ(frozen->physics_updates, 0);
    EXPECT_EQ(frozen->state_updates, 0);
    EXPECT_EQ(m_client->GetSimulationList().GetFirst(), plain);

    // The context takes the game's time scale; "disable_ai_update" stops the step.
    m_client->GetClientVar(CClientGame::CV_TIME_SCALE).SetFloat(0.5f);
    EXPECT_EQ(UpdateAt(0.5f), 1);
    EXPECT_FLOAT_EQ(m_phys.scale, 0.5f);
    m_client->SetDisableAIUpdate(1);
    EXPECT_EQ(UpdateAt(0.6f), 0);
}

// A receiver of scheduled game events that counts them.
class CCountingTarget : public CEventTarget {
public:
    int OnEvent(int32_t, void*, float, float) override { return ++events; }
    int events = 0;
};

TEST_F(ClientUpdateTest, GameEventsAreDeliveredWhilePausedOnlyWhenTheSimulationRuns)
{
    CCountingTarget target;
    m_client->ScheduleGameEvent(0.05f, 26, &target, nullptr, 0);
    UpdateAt(0.1f);
    EXPECT_EQ(target.events, 0) << "no simulation: the queue waits";
    m_client->BeginSimulation(0, 1);
    m_client->Pause(1);
    UpdateAt(0.2f);
    EXPECT_EQ(target.events, 1);
    m_client->Pause(0);
}

TEST_F(ClientUpdateTest, ScriptUpdatesReachLiveObjectsWithoutAScriptAndFrameEmptiesTheList)
{
    CTestSceneObject kept("kept");
    CTestGameObject* object = kept.MakeGameObject();
    auto gone = std::make_unique<CTestSceneObject>("gone");
    gone->MakeGameObject();
    m_client->AddScriptUpdate(nullptr, object);
    m_client->AddScriptUpdate(nullptr, gone->m_game_object);
    m_client->AddScriptUpdate(m_client.get(), object);
    EXPECT_EQ(m_client->GetScriptUpdateCount(), 2);
    gone.reset();
    m_client->SendScriptUpdates(2.0f);
    ASSERT_EQ(object->m_events.size(), 1u);
    EXPECT_EQ(object->m_events[0].type, 14);
    EXPECT_FLOAT_EQ(object->m_events[0].time, 2.0f);
    m_client->Frame(0);
    EXPECT_EQ(m_client->GetScriptUpdateCount(), 0);

    // The view points start at (0, 100, 0) and (0, 100, 100).
    EXPECT_FLOAT_EQ(m_client->GetViewPoint(0).y, 100.0f);
    EXPECT_FLOAT_EQ(m_client->GetViewPoint(1).z, 100.0f);
}

}  // namespace
}  // namespace game_test

namespace game_test {
namespace {

// A sequence camera with given view angles (radians).
class CSequenceCamera : public ICameraDesc {
public:
    Vec3 GetCameraPosition() override { return Vec3(0.0f, 5.0f, 0.0f); }
    Vec3 GetCameraTarget() override { return Vec3(10.0f, 5.0f, 0.0f); }
    float GetCameraRoll() override { return 0.0f; }
    void GetAngles(float* h, float* v) override
    {
        *h = horizontal;
        *v = vertical;
    }
    float horizontal = 0.0f;
    float vertical = 0.0f;
};

class CCameraSequences : public ISceneSequenceMgr {
public:
    void PassInputAction(const t_input_action*) override {}
    ICameraDesc* GetActiveCamera() override { return active; }
    ICameraDesc* active = nullptr;
};

class CSequenceCameraScene : public CTestScene {
public:
    ISceneSequenceMgr* GetSequenceMgr() override { return &sequences; }
    CCameraSequences sequences;
};

TEST_F(ClientRoutingTest, AnActiveSequenceCameraReplacesTheControllerWithItsFieldsOfView)
{
    CSequenceCameraScene scene;
    CSequenceCamera camera;
    m_engine->SetScene(&scene);
    CTimeController controller("client_update_test#2", m_client.get());
    m_client->PushCameraController(&controller);
    CGameObjectEvent event;
    event.time = 3.0f;
    m_client->OnUpdateCamera(&event);
    EXPECT_FLOAT_EQ(m_client->GetCamera()->GetPosition().x, 3.0f) << "no active camera: the controller";

    scene.sequences.active = &camera;
    m_client->OnUpdateCamera(&event);
    EXPECT_FLOAT_EQ(m_client->GetCamera()->GetPosition().y, 5.0f);
    EXPECT_FLOAT_EQ(m_client->GetCamera()->GetDirection().x, 1.0f);
    // Angles of 0 give 90 degrees across and the horizontal value upright.
    EXPECT_FLOAT_EQ(m_client->GetCamera()->GetFovX(), 90.0f);
    EXPECT_FLOAT_EQ(m_client->GetCamera()->GetFovY(), 90.0f);
    camera.horizontal = 1.0f;
    camera.vertical = 0.5f;
    m_client->OnUpdateCamera(&event);
    EXPECT_FLOAT_EQ(m_client->GetCamera()->GetFovX(), 57.295776f);
    EXPECT_FLOAT_EQ(m_client->GetCamera()->GetFovY(), 0.5f * 57.295776f);
    m_client->PopCameraController();
    m_engine->SetScene(m_scene.get());
}

}  // namespace
}  // namespace game_test
