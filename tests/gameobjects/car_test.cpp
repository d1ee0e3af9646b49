// Cars on a scene with the physics plug-in: a soldier model carrying a small
// physics script with a car block, a straight road of the scene, and a sound
// system that records what is done with sound ids. The physics car bound to
// the scene object, driving through script functions and list commands, the
// list's parameter check, the sounds' blend by speed, and the saved state blob.
#include "model_fixture.h"
#include "sound_id_recorder.h"

#include "cinematics/trajectory/trajectory.h"
#include "core/translator/resource_translator.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "gameobjects/vehicles/car.h"
#include "physics/iface/phys_ctx.h"
#include "quorv/actuators/push_phys_object.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/car/quorv_car.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_objects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace gameobjects_test {
namespace {

const char* const kCarScript = R"(variables G { string engine_sound_id = "engine_loop";
string engine_sound_idle_id = "idle_loop"; float engine_sound_maxr = 300.0; }
Drive(string path) { return DrivePath(param.path, 10.0, TRUE, 0.0); }
Manual() { return DriveManual(); }
Stop() { return StopDriving(); }
)";

class CarTest : public ModelObjectTest {
protected:
    void SetUp() override
    {
        ModelObjectTest::SetUp();
        fixture::WriteFile(m_root / "DATA/PHYSICS/DATA/MODELS/TEST/car.pscript",
                           "{ density(1) rbody { name(\"chassis\") primaddbox(1, 0.5, 2) } car { } }\n");
        m_sound.Install(m_engine.get(), m_root / "DATA/SOUNDS/car.vsnd_def",
                        "engine_loop { wave engine.wav snd_3d }\nidle_loop { wave idle.wav snd_3d }\n");
        m_physics = std::make_unique<CQuorvPhysicsEngine>(m_engine.get());
        m_engine->m_physics_engine = m_physics.get();
        m_world = std::make_unique<CScene>(m_engine.get());
        ASSERT_NE(m_world->GetPhysSimCtx(), nullptr);
        // A straight road along z.
        auto* road = NewSceneObject<CTrajectory>(m_world.get());
        road->SetName("road");
        for (int i = 0; i < 6; ++i) {
            CTrajectory::t_key_record key;
            key.position = Vec3(0.0f, 0.0f, float(i) * 10.0f);
            key.time = float(i);
            road->AddKey(key, 1);
        }
        ASSERT_EQ(road->Build(), 1);
        ASSERT_EQ(m_world->GetObjects()->AddObject(road), 1);
        m_car = Car("car");
        ASSERT_NE(m_car->GetPhysCar(), nullptr) << TakeLines();
        TakeLines();
        m_sound->Take();
    }
    void TearDown() override
    {
        DropObjects();
        m_world.reset();
        m_engine->m_physics_engine = nullptr;
        m_physics.reset();
        m_sound.Remove(m_engine.get());
        ModelObjectTest::TearDown();
    }
    // A started car of the physics script on a soldier model in the physics scene.
    CCar* Car(const char* name)
    {
        auto* model = NewSceneObject<CSoldierModel>(m_world.get());
        EXPECT_EQ(model->Build(m_skeleton), 1);
        model->SetName(name);
        model->SetModelName("DATA\\MODELS\\TEST\\car.mdl");
        EXPECT_EQ(m_world->GetObjects()->AddObject(model), 1);
        auto object = std::make_unique<CCar>(m_game.get(), model);
        CCar* made = object.get();
        Adopt(model, std::move(object), kCarScript, Vec3());
        made->OnCreate(m_game.get());
        return made;
    }
    // Runs the command of the list on the car until it finishes (at most 5 steps) → the steps.
    int Run(CCmdList* list, int32_t index)
    {
        int32_t id = -1, waits = 0, state = 0, wait = 0;
        EXPECT_NE(m_car->FindCommand(list->GetCommandName(index), &id, &waits), nullptr);
        ICmdExecutor* executor = m_car->CreateCmdExecutor(list->GetCommandName(index), list, index, &state, &wait);
        t_cmd_context context;
        t_cmd_step step{&state, &context, 0.0f, 0.0f, list, index};
        int steps = 1;
        while (!executor->Step(step) && steps < 5) {
            EXPECT_EQ(wait, 1);
            if (steps == 2)
                m_car->GetPhysCar()->EndAIDriving();
            ++steps;
        }
        EXPECT_EQ(wait, 0);
        return steps;
    }

    CRecordedSounds m_sound;
    std::unique_ptr<CQuorvPhysicsEngine> m_physics;
    std::unique_ptr<CScene> m_world;
    CCar* m_car = nullptr;
};

TEST_F(CarTest, DrivingModesFromTheScriptAndAMissingRoadOrPhysicsCarAnswerFalse)
{
    CQuorvCar* phys = m_car->GetPhysCar();
    EXPECT_EQ(CallScript(m_car, "Drive", {CScriptValue::String("road")}).value.i, 1);
    EXPECT_EQ(phys->GetDriveFlags() & CQuorvCar::DRIVE_AI_MASK, 1u);
    EXPECT_EQ(m_car->IsDrivingDone(), 0);
    EXPECT_EQ(CallScript(m_car, "Manual").value.i, 1);
    EXPECT_EQ(phys->GetDriveFlags() & (CQuorvCar::DRIVE_AI_MASK | CQuorvCar::DRIVE_MANUAL), CQuorvCar::DRIVE_MANUAL);
    EXPECT_EQ(CallScript(m_car, "Stop").value.i, 1);
    EXPECT_EQ(m_car->IsDrivingDone(), 1);
    EXPECT_EQ(CallScript(m_car, "Drive", {CScriptValue::String("nowhere")}).value.i, 0);
    EXPECT_EQ(m_car->IsDrivingDone(), 1);
    EXPECT_EQ(m_car->DrivePath("road", 10.0f, 0, 0.0f), 1);
    EXPECT_EQ(phys->GetDriveFlags() & CQuorvCar::DRIVE_AI_MASK, 2u);

    // A car on the fixture's own scene (no physics context).
    auto* model = Make<CSoldierModel>("grounded");
    ASSERT_EQ(model->Build(m_skeleton), 1);
    auto object = std::make_unique<CCar>(m_game.get(), model);
    CCar* grounded = object.get();
    Adopt(model, std::move(object), kCarScript, Vec3());
    grounded->OnCreate(m_game.get());
    EXPECT_EQ(grounded->GetPhysCar(), nullptr);
    for (const char* function : {"Manual", "Stop"})
        EXPECT_EQ(CallScript(grounded, function).value.i, 0) << function;
    EXPECT_EQ(CallScript(grounded, "Drive", {CScriptValue::String("road")}).value.i, 0);
    EXPECT_EQ(grounded->IsDrivingDone(), 1);
    EXPECT_EQ(grounded->GetSpeed(), 0.0f);
}

TEST_F(CarTest, TheSceneObjectOwnsThePhysicsCarAPushOnItReachesTheCarUntilTheCarGoes)
{
    CQuorvCar* phys = m_car->GetPhysCar();
    auto* model = static_cast<CSoldierModel*>(m_car->GetSceneObj());
    // The car's steps move the model, and the model answers the car as its physics object.
    EXPECT_EQ(phys->m_owner, model);
    EXPECT_EQ(model->GetPhysObject(), static_cast<CBaseObject*>(static_cast<CPhysObjBase*>(phys)));
    // A round's push on the model reaches the chassis: it moves along the push in the next step.
    CPhysSimCtx* world = m_world->GetPhysSimCtx();
    world->Prepare();  // 0: without a static body there is no static grid to build
    const Vec3 at = phys->GetBody(0)->GetWorldTM().GetTranslation();
    PushPhysObject(model, Vec3Add(at, Vec3(-5.0f, 0.0f, 0.0f)), Vec3(1.0f, 0.0f, 0.0f), 1.0f, 0);
    int stepped = 0;
    ASSERT_EQ(world->Step(1.0f / 60.0f, &stepped), 1);
    Vec3 v;
    phys->GetBody(0)->GetVelocity(&v, nullptr);
    EXPECT_GT(v.x, 0.0f) << "the push did not reach the car";
    // Gone with the car: the model no longer answers it.
    m_car->OnDestroy(m_game.get());
    EXPECT_EQ(m_car->GetPhysCar(), nullptr);
    EXPECT_EQ(model->GetPhysObject(), nullptr);
}

TEST_F(CarTest, ListCommandsDriveWaitForTheEndOfTheRoadAndSetVelocityStops)
{
    std::unique_ptr<CCmdList> list(NewCmdList("car", {{"DrivePath", "road 10.0 1 0.0"},
                                                      {"DriveManual", ""},
                                                      {"SetVelocity", "1 2 3"},
                                                      {"DrivePath", "nowhere 10.0 1 0.0"}}));
    int32_t id = -1, waits = 0;
    m_car->FindCommand("SetVelocity", &id, &waits);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(waits, 0);
    // "DrivePath" keeps the list waiting until the car stops driving (ended after the second step).
    EXPECT_EQ(Run(list.get(), 0), 3);
    EXPECT_EQ(Run(list.get(), 1), 1);
    EXPECT_EQ(m_car->IsDrivingDone(), 0);
    EXPECT_EQ(Run(list.get(), 2), 1);
    EXPECT_EQ(m_car->IsDrivingDone(), 1);
    EXPECT_EQ(Run(list.get(), 3), 1);
}

TEST_F(CarTest, PrepareCommandWantsAStringAFloatAFlagAndAFloatForDrivePath)
{
    const std::string bad = "Car 'car': cmd list 'seq' cmd number '%d' - wrong number/syntax of parameters";
    struct {
        const char* command;
        const char* params;
        int ok;
    } const kCases[] = {
        {"DrivePath", "road 10.0 1 0.5", 1}, {"DrivePath", "road 10 0 1", 1},   {"DrivePath", "road 10.0 1", 0},
        {"DrivePath", "road 10.0 1 0.5 2", 0}, {"DrivePath", "road fast 1 0.5", 0}, {"DrivePath", "7 10.0 1 0.5", 0},
        {"DriveManual", "any thing", 1},       {"StopDriving", "", 1},              {"SetVelocity", "1 2 3", 1},
    };
    std::vector<std::pair<std::string, std::string>> commands;
    for (const auto& c : kCases)
        commands.emplace_back(c.command, c.params);
    std::unique_ptr<CCmdList> list(NewCmdList("car", commands));
    for (int32_t i = 0; i < int32_t(std::size(kCases)); ++i) {
        SCOPED_TRACE(std::string(kCases[i].command) + " " + kCases[i].params);
        EXPECT_EQ(m_car->PrepareCommand(list.get(), i, m_car), kCases[i].ok);
        char expected[160];
        std::snprintf(expected, sizeof(expected), bad.c_str(), i + 1);
        if (kCases[i].ok)
            EXPECT_EQ(TakeErrors(), "");
        else
            EXPECT_NE(TakeErrors().find(expected), std::string::npos);
    }
}

TEST_F(CarTest, TheIdleSoundFadesIntoTheEngineSoundBelowThirty)
{
    // Made at OnCreate: engine sound 1, idle sound 2, both stopped.
    CCar* loud = Car("loud");
    EXPECT_EQ(m_sound->Take(),
              (std::vector<std::string>{"create engine.wav 2", "distances 3 100 300", "volume 3 1", "pitch 3 1",
                                        "position 3 0 0 0", "create idle.wav 2", "distances 4 100 300", "volume 4 1",
                                        "pitch 4 1", "position 4 0 0 0"}));
    ASSERT_EQ(loud->DriveManual(), 1);
    EXPECT_EQ(m_sound->Take(), (std::vector<std::string>{"play 3 0 0", "play 4 0 0", "play 3 1 1", "play 4 1 1"}));
    struct {
        float speed;
        std::vector<std::string> volumes;
    } const kCases[] = {
        {0.0f, {"volume 4 1", "volume 3 0"}},
        {15.0f, {"volume 4 0.5", "volume 3 0.5"}},
        {24.0f, {"volume 4 0.2", "volume 3 0.8"}},
        {30.0f, {}},
        {45.0f, {}},
    };
    CQuorvRBody* chassis = loud->GetPhysCar()->GetBody(0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.speed);
        const Vec3 v(0.0f, 0.0f, c.speed), w(0.0f, 0.0f, 0.0f);
        chassis->SetVelocity(&v, &w);
        EXPECT_NEAR(loud->GetSpeed(), c.speed, 1e-3f);
        loud->OnUpdate(0.1f, 0.1f);
        std::vector<std::string> expected = c.volumes;
        expected.push_back("position 3 0 0 0");
        expected.push_back("position 4 0 0 0");
        EXPECT_EQ(m_sound->Take(), expected);
    }
    loud->OnDestroy(m_game.get());
    EXPECT_EQ(m_sound->Take(), (std::vector<std::string>{"release 3", "release 4"}));
    EXPECT_EQ(loud->GetPhysCar(), nullptr);
}

TEST_F(CarTest, OnlyASavedBlobOfThePhysicsCarsSizeReachesIt)
{
    ASSERT_EQ(m_car->DriveManual(), 1);
    const std::string manual =
        scene_test::WrittenBytes(0, [&](COStream& out) { return m_car->WriteObject(&out, nullptr) ? 1 : 0; });
    ASSERT_EQ(m_car->StopDriving(), 1);
    const int32_t state_size = m_car->GetPhysCar()->GetStateSize();
    std::vector<uint8_t> stopped(static_cast<size_t>(state_size));
    m_car->GetPhysCar()->SaveState(stopped.data());

    CCar* copy = Car("copy");
    auto read = [&](const std::string& text) {
        CSourceMem source;
        source.SetData(text.data(), text.size());
        CIStream stream;
        stream.OpenSource("car.sav", &source, &g_TextLexer, 0);
        return copy->ReadObject(&stream, nullptr);
    };
    // A record of the copy's model part with the version, size and blob given.
    auto record = [&](int32_t version, int32_t size, const std::vector<uint8_t>& blob) {
        return scene_test::WrittenBytes(0, [&](COStream& out) {
            return copy->CBaseModel::WriteObject(&out, nullptr) && out.WriteInt(version) && out.WriteInt(size) &&
                           (blob.empty() || out.WriteBytes(blob.data(), int(blob.size())))
                       ? 1
                       : 0;
        });
    };
    auto manually = [&] { return copy->GetPhysCar()->GetDriveFlags() & CQuorvCar::DRIVE_MANUAL; };
    // The stopped state with four bytes more is read but not handed over: the copy still drives.
    ASSERT_EQ(copy->DriveManual(), 1);
    std::vector<uint8_t> longer = stopped;
    longer.resize(longer.size() + 4, 0);
    EXPECT_TRUE(read(record(1, state_size + 4, longer)));
    copy->PostRead();
    EXPECT_TRUE(manually());
    // Sizes out of bounds, another version and a cut blob fail the read and hand nothing over.
    for (int32_t size : {-1, CCar::kMaxSavedState + 1})
        EXPECT_FALSE(read(record(1, size, {}))) << size;
    EXPECT_FALSE(read(record(2, 0, {})));
    EXPECT_FALSE(read(record(1, state_size, std::vector<uint8_t>(8, 0))));
    copy->PostRead();
    EXPECT_TRUE(manually());
    // The stopped state of the right size stops it; the saved manual record drives it again.
    ASSERT_TRUE(read(record(1, state_size, stopped)));
    copy->PostRead();
    EXPECT_FALSE(manually());
    ASSERT_TRUE(read(manual)) << manual;
    EXPECT_FALSE(manually());
    copy->PostRead();
    EXPECT_TRUE(manually());
}

}  // namespace
}  // namespace gameobjects_test
