// Rockets on a scene with the physics plug-in: straight and target flights
// with their tunables, "Explode" from a script, a hit that explodes and where
// its push comes from, the engine sound, the command rows, and a save in
// flight.
#include "game_object_fixture.h"
#include "sound_id_recorder.h"

#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "core/translator/resource_translator.h"
#include "foundation/rtti/link_lists.h"
#include "gameobjects/vehicles/rocket.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/rocket/quorv_rocket.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_objects.h"
#include "scene/object/helper_object.h"
#include "scene/subdivision/scene_subdivision.h"
#include "support/scene/box_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace gameobjects_test {
namespace {

// The tests launch rockets in a scene of their own whose physics engine records explosion pushes.
// A flight request creates the physics rocket and calls the script's "OnFly"; an impact reported
// to it is carried out by the game object's next update, which calls "OnExplode", sends damage,
// pushes the surroundings and drops the physics rocket. The script counts both calls, and the
// tests read the counters through its getters. The physics engine has to be in place before the
// scene is made and must outlive it, which fixes the order of set-up and teardown.
const char* const kRocketScript = R"(variables G { float explosion_timeout = 2.5; float rmoving = 90.0;
int range = 100; int damage_multiplicator = 2; int magnitude = 300; int magnitude_attenuation = 3;
int flights = 0; int explosions = 0; }
OnFly() { global.flights = global.flights + 1; }
OnExplode() { global.explosions = global.explosions + 1; }
Flights() { return global.flights; }
Explosions() { return global.explosions; }
Boom() { return Explode(); }
Aim(string id) { return FlyTarget(param.id); }
)";

// Sets the sound tunables alone, so rockets with this script have no flight or explosion counters
// to ask for.
const char* const kLoudRocketScript = R"(variables G { string engine_sound_id = "ROCKET_LOOP";
float engine_sound_minr = 50.0; float engine_sound_volume = 0.5; })";

// A game object that keeps the events it receives.
class CRocketWitness : public CGameObject {
public:
    using CGameObject::CGameObject;
    int OnEvent(const CGameObjectEvent& event) override
    {
        // Keeps a copy and doesn't pass the event to the base class, so the witness records damage
        // without reacting to it.
        events.push_back(event);
        return 1;
    }
    std::vector<CGameObjectEvent> events;
};

// The plug-in's physics whose contexts keep the centre, radius and strength of every explosion push.
class CPushRecordingPhysics : public CQuorvPhysicsEngine {
public:
    struct t_push {
        Vec3 centre;
        float radius, strength;
    };
    explicit CPushRecordingPhysics(CEngineCore* core) : CQuorvPhysicsEngine(core), m_core_of_ctx(core) {}
    // Each context gets a pointer back to this engine, through which it adds to the shared list of
    // pushes.
    CPhysSimCtx* CreateSimCtx() override { return new CCtx(m_core_of_ctx, this); }
    std::vector<t_push> pushes;

private:
    class CCtx : public CQuorvSimCtx {
    public:
        CCtx(CEngineCore* core, CPushRecordingPhysics* owner) : CQuorvSimCtx(core, owner), m_owner(owner) {}
        int RadialQuery(const Vec3* centre, float radius, float strength, int unused, int skip_soft) override
        {
            // Recorded before the call is forwarded, so the real query still runs and its result
            // goes back to the caller.
            m_owner->pushes.push_back({*centre, radius, strength});
            return CQuorvSimCtx::RadialQuery(centre, radius, strength, unused, skip_soft);
        }

    private:
        // Not owned. The engine must outlive its contexts, so the scene that holds one is
        // destroyed before the engine.
        CPushRecordingPhysics* m_owner;
    };
    CEngineCore* m_core_of_ctx;
};

class RocketTest : public GameObjectTest {
protected:
    void SetUp() override
    {
        GameObjectTest::SetUp();
        // Here 0 means success, whereas the other set-up calls checked in these tests return 1.
        ASSERT_EQ(GetCoreLinkList().Walk(m_engine.get()), 0);
        m_physics = std::make_unique<CPushRecordingPhysics>(m_engine.get());
        // The engine core borrows this pointer while the fixture keeps ownership, so it has to be
        // cleared before the physics is destroyed.
        m_engine->m_physics_engine = m_physics.get();
        m_world = std::make_unique<CScene>(m_engine.get());
        // Without a physics context a flight request returns 0, so the set-up stops here instead
        // of failing later in each test.
        ASSERT_NE(m_world->GetPhysSimCtx(), nullptr);
        m_target = Place("target", Vec3(0, 0, 500));
        m_rocket = Rocket("rocket");
        TakeLines();
    }
    // Teardown runs from user to used: game objects first, then the sound system, then the scene,
    // and the physics engine once nothing can reach it. The base fixture goes last because the
    // steps before it still use its engine core.
    void TearDown() override
    {
        DropObjects();
        m_sound.Remove(m_engine.get());
        m_world.reset();
        m_engine->m_physics_engine = nullptr;
        m_physics.reset();
        GameObjectTest::TearDown();
    }
    // Adds a helper object to the physics scene, not to the base fixture's scene, and returns a
    // pointer to it.
    CHelperObject* Place(const char* name, const Vec3& at)
    {
        auto* placed = NewSceneObject<CHelperObject>(m_world.get());
        placed->SetName(name);
        EXPECT_EQ(m_world->GetObjects()->AddObject(placed), 1);
        Matrix44 place;
        place.SetIdentity();
        place.SetTranslation(at);
        placed->SetLocalTM(place, 0);
        return placed;
    }
    // A rocket at (1, 2, 3) whose forward axis is +x.
    CRocket* Rocket(const char* name, const char* script = kRocketScript)
    {
        CHelperObject* placed = Place(name, Vec3());
        auto object = std::make_unique<CRocket>(m_game.get(), placed);
        // Read before the move below, which leaves the unique pointer empty.
        CRocket* made = object.get();
        Adopt(placed, std::move(object), script, Vec3(1, 2, 3));
        Matrix44 turned;
        turned.SetIdentity();
        // A quarter turn about y: local x points to -z and local z to +x, while y keeps its
        // direction. The forward axis is the third column.
        turned.SetColumn(0, Vec3(0, 0, -1));
        turned.SetColumn(2, Vec3(1, 0, 0));
        // The position is given again because the matrix replaces the whole local transform,
        // including the place set by Adopt.
        turned.SetTranslation(Vec3(1, 2, 3));
        placed->SetLocalTM(turned, 0);
        return made;
    }
    int Global(CRocket* rocket, const char* getter) { return CallScript(rocket, getter).value.i; }
    // A recording sound system over the shader "rocket_loop".
    CSoundIdRecorder& Sounds()
    {
        return m_sound.Install(m_engine.get(), m_root / "DATA/SOUNDS/engines.vsnd_def",
                               "rocket_loop { wave rocket.wav snd_3d }\n");
    }
    CRecordedSounds m_sound;
    std::unique_ptr<CPushRecordingPhysics> m_physics;
    // Declared after the physics engine, so that even plain member destruction, which runs in
    // reverse order, removes the scene first.
    std::unique_ptr<CScene> m_world;
    CHelperObject* m_target = nullptr;
    CRocket* m_rocket = nullptr;
};

TEST_F(RocketTest, FlyDirAimsTenThousandAheadWithTheTunablesAndExplodeFromAScriptDoesNothing)
{
    ASSERT_EQ(m_rocket->FlyDir(), 1);
    CQuorvRocket* phys = m_rocket->GetPhysRocket();
    ASSERT_NE(phys, nullptr);
    // Starts as a real object, so the null read back proves that GetTarget wrote it.
    CSceneObject* target = m_target;
    Vec3 point;
    phys->GetTarget(&target, &point);
    EXPECT_EQ(target, nullptr);
    // The rocket stands at x 1 and faces +x, so 1 + 10000 = 10001, with y and z unchanged.
    EXPECT_EQ(point.x, 10001.0f);
    EXPECT_EQ(point.y, 2.0f);
    EXPECT_EQ(point.z, 3.0f);
    // The script sets neither speed nor acceleration, so these two are the defaults.
    EXPECT_EQ(phys->m_max_speed, 1000.0f);
    EXPECT_EQ(phys->m_acceleration, 500.0f);
    // The script gives the turn rate as 90 degrees and the physics rocket holds it in radians,
    // which is pi / 2.
    EXPECT_FLOAT_EQ(phys->m_turn_rate, 3.14159265f / 2.0f);
    EXPECT_EQ(Global(m_rocket, "Flights"), 1);

    // The script call reports success, but the update after it keeps the same physics rocket and
    // raises no explosion.
    EXPECT_EQ(CallScript(m_rocket, "Boom").value.i, 1);
    m_rocket->OnUpdate(0.1f, 0.1f);
    EXPECT_EQ(m_rocket->GetPhysRocket(), phys);
    EXPECT_EQ(Global(m_rocket, "Explosions"), 0);
}

TEST_F(RocketTest, FlyTargetHomesOnTheNamedObjectWithTheTimeoutAndWithoutPhysicsFails)
{
    ASSERT_EQ(CallScript(m_rocket, "Aim", {CScriptValue::String("target")}).value.i, 1);
    CQuorvRocket* phys = m_rocket->GetPhysRocket();
    ASSERT_NE(phys, nullptr);
    CSceneObject* target = nullptr;
    // Filled with nines, so the zero found below must have been written: a flight by name aims at
    // the object without an offset.
    Vec3 point(9, 9, 9);
    phys->GetTarget(&target, &point);
    EXPECT_EQ(target, m_target);
    EXPECT_EQ(point.x, 0.0f);
    // The lifetime is the script's explosion_timeout.
    EXPECT_EQ(phys->m_lifetime, 2.5f);
    // A second flight replaces the physics rocket; an unknown name flies without a target.
    ASSERT_EQ(CallScript(m_rocket, "Aim", {CScriptValue::String("nobody")}).value.i, 1);
    phys = m_rocket->GetPhysRocket();
    phys->GetTarget(&target, &point);
    EXPECT_EQ(target, nullptr);
    EXPECT_EQ(Global(m_rocket, "Flights"), 2);

    // The fixture's own scene has no physics context.
    CRocket* grounded = MakeObject<CRocket>("grounded", kRocketScript);
    // With no physics context both kinds of flight return 0, and "OnFly" isn't raised for a flight
    // that didn't start.
    EXPECT_EQ(grounded->FlyDir(), 0);
    EXPECT_EQ(grounded->FlyTargetByName("target", nullptr), 0);
    EXPECT_EQ(Global(grounded, "Flights"), 0);
}

TEST_F(RocketTest, AHitRaisesOnExplodeDamagesAroundAndReleasesThePhysicsRocket)
{
    auto* box = NewSceneObject<scene_support::CBoxNode>(m_world.get());
    box->SetName("witness");
    // The box is centred on (1, 2, 13) and the rocket stands at (1, 2, 3), which makes the
    // distance 10 along z.
    box->SetBox(Vec3(0, 1, 12), Vec3(2, 3, 14));
    ASSERT_EQ(m_world->GetObjects()->AddObject(box), 1);
    box->MoveTo(Vec3(0, 1, 12), Vec3(2, 3, 14));
    auto witness = std::make_unique<CRocketWitness>(m_game.get(), box);
    CRocketWitness* seen = witness.get();
    Adopt(box, std::move(witness), "", Vec3(1, 2, 13));
    // The subdivision is built as a level load builds it, with the witness in it until the end.
    CSceneSubdivision* subdivision = m_world->GetSubdivision();
    ASSERT_EQ(subdivision->Build(), 1);
    ASSERT_NE(subdivision->AddObject(box), nullptr);
    // Takes the box out of the subdivision on leaving the test, also when a failed ASSERT returns
    // early, so the teardown doesn't destroy a box that is still listed there.
    struct t_leave {
        CSceneSubdivision* subdivision;
        CSceneObject* box;
        ~t_leave() { subdivision->RemoveObject(box); }
    } const leave{subdivision, box};
    ASSERT_EQ(m_rocket->FlyDir(), 1);
    // An update without an impact leaves the rocket flying.
    m_rocket->OnUpdate(0.1f, 0.1f);
    EXPECT_NE(m_rocket->GetPhysRocket(), nullptr);
    m_rocket->GetPhysRocket()->OnImpact();
    // This update carries out the reported impact; both the release and the script call are
    // checked after it.
    m_rocket->OnUpdate(0.2f, 0.1f);
    EXPECT_EQ(m_rocket->GetPhysRocket(), nullptr);
    EXPECT_EQ(Global(m_rocket, "Explosions"), 1);
    // Range 100 and multiplier 2: the witness 10 away lies inside the inner radius 25; the outer
    // radius is 1.25 x 100.
    seen->ProcessPostedEvents();
    ASSERT_EQ(seen->events.size(), 1u);
    EXPECT_EQ(seen->events[0].type, OE_DAMAGE);
    t_damage_payload payload;
    // The payload is raw bytes in the event, and copying them out avoids reading them through a
    // pointer of another type.
    std::memcpy(&payload, seen->events[0].payload, sizeof(payload));
    EXPECT_EQ(payload.damage_type, 3);
    // The amount equals range times multiplier, 100 x 2 = 200.
    EXPECT_EQ(payload.amount, 200.0f);
    EXPECT_EQ(payload.spare[0], 125.0f);
    // The last two values are the script's magnitude and magnitude_attenuation, passed along with
    // the damage.
    EXPECT_EQ(payload.spare[1], 300.0f);
    EXPECT_EQ(payload.spare[2], 3.0f);
    // With the physics rocket gone, a later update must not explode a second time.
    m_rocket->OnUpdate(0.3f, 0.1f);
    EXPECT_EQ(Global(m_rocket, "Explosions"), 1);
}

TEST_F(RocketTest, TheExplosionPushesFromAPointFiveAboveTheRocket)
{
    ASSERT_EQ(m_rocket->FlyDir(), 1);
    m_rocket->GetPhysRocket()->OnImpact();
    m_rocket->OnUpdate(0.1f, 0.1f);
    // One explosion makes exactly one radial push.
    ASSERT_EQ(m_physics->pushes.size(), 1u);
    const CPushRecordingPhysics::t_push& push = m_physics->pushes[0];
    EXPECT_EQ(push.centre.x, 1.0f);
    // The rocket's y is 2, and 2 + 5 = 7; x and z stay those of the rocket.
    EXPECT_EQ(push.centre.y, 7.0f);
    EXPECT_EQ(push.centre.z, 3.0f);
    // The push reaches the plain range of 100, not the 125 sent with the damage, and its strength
    // is the script's magnitude.
    EXPECT_EQ(push.radius, 100.0f);
    EXPECT_EQ(push.strength, 300.0f);
}

TEST_F(RocketTest, TheEngineSoundLoopsInFlightFollowsTheRocketAndGoesWithTheExplosion)
{
    CSoundIdRecorder& sound = Sounds();
    CRocket* loud = Rocket("loud", kLoudRocketScript);
    loud->OnCreate(m_game.get());
    // The sound is set up completely on creation but not played. The script gives the near
    // distance of 50, and the far one is ten times that.
    EXPECT_EQ(sound.Take(), (std::vector<std::string>{"create rocket.wav 2", "distances 1 50 500", "volume 1 0.5",
                                                      "pitch 1 1", "position 1 1 2 3"}));
    ASSERT_EQ(loud->FlyDir(), 1);
    // The launch has already started the sound, so switching it off and on gives three play lines;
    // the update then moves it to the rocket.
    loud->SetEngineSound(0);
    loud->SetEngineSound(1);
    loud->OnUpdate(0.1f, 0.1f);
    EXPECT_EQ(sound.Take(),
              (std::vector<std::string>{"play 1 1 1", "play 1 0 0", "play 1 1 1", "position 1 1 2 3"}));
    loud->GetPhysRocket()->OnImpact();
    loud->OnUpdate(0.2f, 0.1f);
    loud->OnUpdate(0.3f, 0.1f);
    loud->OnDestroy(m_game.get());
    // The explosion releases the sound, and neither the next update nor the destruction releases
    // it again.
    EXPECT_EQ(sound.Take(), std::vector<std::string>{"release 1"});
    EXPECT_EQ(loud->GetEngineSound().GetId(), kNoSound);

    // A rocket that goes in flight releases its sound; an unknown shader (the default tunables
    // name none) gives no sound at all.
    CRocket* second = Rocket("second", kLoudRocketScript);
    second->OnCreate(m_game.get());
    ASSERT_EQ(second->FlyDir(), 1);
    // Drops the lines of creation and launch, so that only the release caused by the destruction
    // is left to compare.
    sound.Take();
    second->OnDestroy(m_game.get());
    EXPECT_EQ(sound.Take(), std::vector<std::string>{"release 2"});
    CRocket* quiet = Rocket("quiet", R"(variables G { string engine_sound_id = "no_such_shader"; })");
    quiet->OnCreate(m_game.get());
    // A missing sound doesn't keep the rocket from flying.
    ASSERT_EQ(quiet->FlyDir(), 1);
    quiet->OnUpdate(0.1f, 0.1f);
    quiet->OnDestroy(m_game.get());
    EXPECT_EQ(quiet->GetEngineSound().GetId(), kNoSound);
    EXPECT_TRUE(sound.Take().empty());
}

TEST_F(RocketTest, TheCommandRowsAreFoundButRefusedAndFinishAfterOneOrTwoSteps)
{
    std::unique_ptr<CCmdList> list(NewCmdList("rocket", {{"FlyDir", ""}, {"FlyTarget", "target"}, {"wait", "1"}}));
    struct {
        int32_t index;
        int32_t id;
        int steps;
    } const kCases[] = {{0, 0, 2}, {1, 1, 1}};
    for (const auto& c : kCases) {
        // Both start at values the test doesn't expect, so a lookup that leaves them unwritten is
        // noticed.
        int32_t id = -1, waits = 0;
        ICmdExecutor* executor = m_rocket->FindCommand(list->GetCommandName(c.index), &id, &waits);
        ASSERT_NE(executor, nullptr);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(waits, 1);
        // The row is found, yet preparing it returns 0; the "wait" row checked below returns 1.
        EXPECT_EQ(m_rocket->PrepareCommand(list.get(), c.index, m_rocket), 0);
        // Kept outside the loop because the state must carry over from one step to the next:
        // "FlyDir" finishes on its second step, "FlyTarget" on its first.
        int32_t state = 0;
        t_cmd_context context;
        t_cmd_step step{&state, &context, 0.0f, 0.0f, list.get(), c.index};
        int steps = 1;
        // The limit of five ends the loop if a command never reports that it is finished.
        while (!executor->Step(step) && steps < 5)
            ++steps;
        EXPECT_EQ(steps, c.steps) << list->GetCommandName(c.index);
    }
    EXPECT_EQ(m_rocket->PrepareCommand(list.get(), 2, m_rocket), 1);
    // Stepping the rows launched nothing.
    EXPECT_EQ(m_rocket->GetPhysRocket(), nullptr);
}

TEST_F(RocketTest, ASaveInFlightRestoresTargetVelocitiesAndTimer)
{
    const Vec3 offset(1, 2, 3);
    ASSERT_EQ(m_rocket->FlyTarget(m_target, &offset), 1);
    const Vec3 linear(10, 0, 5), angular(0, 0.5f, 0);
    m_rocket->GetPhysRocket()->SetVelocity(&linear, &angular);
    m_rocket->GetPhysRocket()->SetFlightTime(1.5f);
    const std::string bytes =
        scene_test::WrittenBytes(0, [&](COStream& out) { return m_rocket->WriteObject(&out, nullptr) ? 1 : 0; });

    // Leaves PostRead to the caller, so a test can look at the object between the two halves of
    // loading.
    auto read = [&](CRocket* rocket, const std::string& text) {
        CSourceMem source;
        source.SetData(text.data(), text.size());
        CIStream stream;
        stream.OpenSource("rocket.sav", &source, &g_TextLexer, 0);
        return rocket->ReadObject(&stream, nullptr);
    };
    CRocket* copy = Rocket("copy");
    ASSERT_TRUE(read(copy, bytes)) << bytes;
    // Reading alone doesn't create a physics rocket; the flight starts again in PostRead.
    EXPECT_EQ(copy->GetPhysRocket(), nullptr);
    copy->PostRead();
    CQuorvRocket* phys = copy->GetPhysRocket();
    ASSERT_NE(phys, nullptr);
    CSceneObject* target = nullptr;
    Vec3 point, v, w;
    phys->GetTarget(&target, &point);
    EXPECT_EQ(target, m_target);
    EXPECT_EQ(point.z, 3.0f);
    phys->GetVelocity(&v, &w);
    // Compared with a tolerance because the numbers pass through the saved record on their way
    // back.
    EXPECT_NEAR(v.x, 10.0f, 1e-4f);
    EXPECT_NEAR(v.z, 5.0f, 1e-4f);
    EXPECT_NEAR(w.y, 0.5f, 1e-4f);
    EXPECT_NEAR(phys->GetFlightTime(), 1.5f, 1e-4f);
    // The saved count of flights, and the restored flight raised "OnFly" once more.
    EXPECT_EQ(Global(copy, "Flights"), 2);

    // A rocket saved on the ground, and a record cut inside the numbers: nothing flies.
    CRocket* idle = Rocket("idle");
    const std::string grounded =
        scene_test::WrittenBytes(0, [&](COStream& out) { return idle->WriteObject(&out, nullptr) ? 1 : 0; });
    ASSERT_TRUE(read(idle, grounded));
    idle->PostRead();
    EXPECT_EQ(idle->GetPhysRocket(), nullptr);
    // The search starts two characters before the end to step over a final line break, so the cut
    // removes the record's whole last line.
    EXPECT_FALSE(read(idle, bytes.substr(0, bytes.rfind('\n', bytes.size() - 2))));
    // PostRead after a failed read must not start a flight from half-read values.
    idle->PostRead();
    EXPECT_EQ(idle->GetPhysRocket(), nullptr);
}

}  // namespace
}  // namespace gameobjects_test
