// Helicopters on a scene with the physics plug-in and a generated model of a
// root, the rig bone and the bones each test names: the start's log lines,
// the order-state table, command checks and orders from command lists, the
// follow re-plan, the heading, saves, weapon mounts from bone names, turret
// joints, rockets fired in turn, firing positions and the rotors.
#include "event_keeper.h"
#include "model_fixture.h"

#include "core/translator/resource_translator.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "gameobjects/object/game_object_factory.h"
#include "gameobjects/object_events.h"
#include "gameobjects/vehicles/helicopter.h"
#include "gameobjects/vehicles/helicopter_bones.h"
#include "gameobjects/vehicles/rocket.h"
#include "navigation/waypoint_data.h"
#include "navigation/waypoint_vis_table.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/helicopter/quorv_helicopter.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/rocket/quorv_rocket.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"
#include "scene/graph/scene_objects.h"
#include "scene/object/helper_object.h"
#include "scene/subdivision/scene_subdivision.h"
#include "support/scene/box_node.h"
#include "sound_id_recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace gameobjects_test {
namespace {

using testing::HasSubstr;

// A bone of the generated model: its name and its offset from the root.
struct t_heli_bone {
    // The text is written between quotes into the skeleton block as it stands, so it must hold no
    // quote of its own.
    const char* name;
    Vec3 at;
};

// A model whose sequencer reads a skeleton block under its own stream name.
class CHeliTestModel : public CAnimModel {
public:
    using CAnimModel::CAnimModel;
    // Wraps the block in the lines the model reader expects around it and answers 0 when the
    // reader refuses the text. The model belongs to the unique_ptr until Init has succeeded, so a
    // refused one is freed here and is not adopted.
    int Build(const std::string& block, const std::string& stream_name)
    {
        const std::string text = "1\n" + block + "0\n0\n";
        CSourceMem source;
        source.SetData(text.data(), text.size());
        CIStream stream;
        stream.OpenSource(stream_name.c_str(), &source, nullptr, 0);
        auto object = std::make_unique<CAnimObject>(GetCore());
        if (!object->Init(&stream, 0))
            return 0;
        AdoptModel(object.release());
        return 1;
    }
};

// Writes three rows of four numbers: the identity rotation with the offset as the last number of
// each row. Vec3(0, 30, 0) gives "1 0 0 0 0 1 0 30 0 0 1 0".
std::string HeliBoneRows(const Vec3& at)
{
    std::ostringstream out;
    out << "1 0 0 " << at.x << " 0 1 0 " << at.y << " 0 0 1 " << at.z;
    return out.str();
}

// "root" with the rig bone "vrtula" 30 above it and the bones as its children.
std::string HeliSkeleton(const std::vector<t_heli_bone>& bones)
{
    // The root's child count is one more than the bones passed in, because "vrtula" is written for
    // every model. With the two bones of kRotors it is 3.
    std::string block = "1 SKELETON \"root\" 1 { \"root\" 0 " + HeliBoneRows(Vec3()) + " " +
                        std::to_string(bones.size() + 1) + " { \"vrtula\" 1 " + HeliBoneRows(Vec3(0, 30, 0)) + " 0 }";
    // The root has id 0 and "vrtula" id 1, so the test's bones are numbered from 2 in the order
    // given.
    int id = 2;
    for (const t_heli_bone& bone : bones)
        block += " { \"" + std::string(bone.name) + "\" " + std::to_string(id++) + " " + HeliBoneRows(bone.at) + " 0 }";
    return block + " } 0\n";
}

// The two bones whose absence the start logs. Tests that aren't about bones use this pair to get a
// helicopter with both rotors; neither name begins with "gun", so no weapon mount comes from it.
const std::vector<t_heli_bone> kRotors = {{"hp", Vec3(0, 35, 0)}, {"vp", Vec3(0, 20, -40)}};

// The entity definitions of the spawned prefabs: a rocket, and one whose game object is no rocket.
const char* const kPrefabs = R"(
rocket { annotations { classid "CHelperObject" "" gameclassid "game_rocket" "" } }
decoy { annotations { classid "CHelperObject" "" gameclassid "game_base" "" } }
armed { annotations { classid "CHelperObject" "" gameclassid "game_rocket" "" script "armed.script" "" } }
)";


// Each test gets a world with a physics context and one object named "target" at z 300. Heli
// builds and starts helicopters in that world, or in the base fixture's m_scene, which has no
// physics. Time moves only when a test moves it, through Update or through m_game->m_time, and
// physics moves only when a test calls Step on the context.
class HelicopterTest : public ModelObjectTest {
protected:
    void SetUp() override
    {
        // The physics engine has to be set on the engine before the world is made, since the
        // world's physics context comes from it; the assertion below stops the test if there is
        // none.
        ModelObjectTest::SetUp();
        m_physics = std::make_unique<CQuorvPhysicsEngine>(m_engine.get());
        m_engine->m_physics_engine = m_physics.get();
        m_world = std::make_unique<CScene>(m_engine.get());
        ASSERT_NE(m_world->GetPhysSimCtx(), nullptr);
        AddSceneFactory(m_world.get(), new CSceneClassFactory<CHelperObject>("CHelperObject"));
        m_target = Place("target", Vec3(0, 0, 300));
        // Drops the lines logged so far, so that a test reads just what its own helicopters write.
        TakeLines();
    }
    // Takes things down in the reverse of their dependence: helicopters and bodies while the
    // physics context still exists, then the game objects, then the world, and the physics engine
    // last.
    void TearDown() override
    {
        // The sound test has already called OnDestroy on one of its helicopters, so the call has
        // to bear being repeated.
        for (CHelicopter* heli : m_helis)
            heli->OnDestroy(m_game.get());
        for (CPhysObjBase* body : m_bodies)
            m_world->GetPhysSimCtx()->DestroyPhysObj(body);
        DropObjects();
        m_sound.Remove(m_engine.get());
        m_world.reset();
        m_engine->m_physics_engine = nullptr;
        m_physics.reset();
        ModelObjectTest::TearDown();
    }
    CHelperObject* Place(const char* name, const Vec3& at, CScene* scene = nullptr)
    {
        // A null scene stands for the world with physics.
        scene = scene ? scene : m_world.get();
        auto* placed = NewSceneObject<CHelperObject>(scene);
        placed->SetName(name);
        EXPECT_EQ(scene->GetObjects()->AddObject(placed), 1);
        Matrix44 place;
        place.SetIdentity();
        place.SetTranslation(at);
        placed->SetLocalTM(place, 0);
        return placed;
    }
    // A started helicopter of that name on a model of the bones at the position (in the scene).
    CHelicopter* Heli(const char* name, const std::vector<t_heli_bone>& bones, const std::string& script = "",
                      const Vec3& at = Vec3(), CScene* scene = nullptr)
    {
        scene = scene ? scene : m_world.get();
        // The fixture's own scene stores what Make places; the world's store owns its objects.
        CHeliTestModel* placed = scene == m_scene.get() ? Make<CHeliTestModel>(name) : NewSceneObject<CHeliTestModel>(scene);
        EXPECT_EQ(placed->Build(HeliSkeleton(bones), std::string("DATA\\MODELS\\TEST\\") + name + ".mdl"), 1);
        placed->SetName(name);
        if (scene != m_scene.get()) {
            EXPECT_EQ(scene->GetObjects()->AddObject(placed), 1);
        }
        auto object = std::make_unique<CHelicopter>(m_game.get(), placed);
        CHelicopter* made = object.get();
        // Adopt takes the game object over together with its script and position, and OnCreate
        // follows it because the start already uses both: the sound test finds the scripted
        // distance and the position in the calls made at creation.
        Adopt(placed, std::move(object), script, at);
        EXPECT_EQ(made->OnCreate(m_game.get()), 1);
        // Kept in order of creation. TearDown walks the list, and the mount test picks its
        // helicopters from it by case number.
        m_helis.push_back(made);
        return made;
    }
    // A helicopter waypoint set of the scene: the points joined by the edges, with neighbour lists.
    CWaypointData* Graph(const char* name, const std::vector<Vec3>& points,
                         const std::vector<std::pair<int32_t, int32_t>>& edges)
    {
        auto* set = NewSceneObject<CWaypointData>(m_world.get());
        set->SetName(name);
        Vec3 lo = points[0], hi = points[0];
        for (size_t i = 0; i < points.size(); ++i) {
            // The answer expected is the index plus one, while the edges name the points by index
            // from zero.
            EXPECT_EQ(set->AddWaypoint(points[i], int32_t(i) + 1), int32_t(i) + 1);
            lo = Vec3(std::fmin(lo.x, points[i].x), std::fmin(lo.y, points[i].y), std::fmin(lo.z, points[i].z));
            hi = Vec3(std::fmax(hi.x, points[i].x), std::fmax(hi.y, points[i].y), std::fmax(hi.z, points[i].z));
        }
        // The box is widened by one unit on each side, because points on a line would give it no
        // width. Points from (0, 30, 0) to (0, 30, 300) give a box from (-1, 29, -1) to (1, 31,
        // 301).
        set->LayGrid(Vec3Sub(lo, Vec3(1, 1, 1)), Vec3Add(hi, Vec3(1, 1, 1)));
        for (const auto& [a, b] : edges)
            set->AddEdge(a, b);
        // Lists and groups come after the last edge, so that they are built on the complete graph.
        set->BuildNeighbourLists();
        set->BuildGroups(50.0f, 0);
        // Once added, the set belongs to the world and is found by its name, which is how
        // SetPathWaypoints and the flight orders refer to it; the pointer returned is just for
        // looking at it.
        EXPECT_EQ(m_world->GetObjects()->AddObject(set), 1);
        return set;
    }
    // Runs the list on the helicopter: its commands checked, the first ones stepped.
    void Run(CHelicopter* heli, CCmdList* list) { ASSERT_EQ(heli->SetCmdList(list, 0), 1); }
    // The scene's physics context with static boxes (half extents, centre), prepared; without any,
    // one out of the way (the grids need a static body).
    CQuorvSimCtx* PreparedPhysics(const std::vector<std::pair<Vec3, Vec3>>& boxes = {{Vec3(1, 1, 1), Vec3(-90, 35, -90)}})
    {
        // Tests need the concrete context for Prepare and Step, so the cast is checked here once
        // for all of them.
        auto* physics = dynamic_cast<CQuorvSimCtx*>(m_world->GetPhysSimCtx());
        EXPECT_NE(physics, nullptr);
        for (const auto& [half, centre] : boxes) {
            auto* box = static_cast<CQuorvRBody*>(physics->CreatePhysObj(PHT_RIGID, 2));
            box->SetPrimitiveBox(half);
            Matrix44 at;
            at.SetIdentity();
            at.SetTranslation(centre);
            box->SetWorldTM(at);
            // TearDown destroys these bodies through the context, which must therefore outlive
            // them.
            m_bodies.push_back(box);
        }
        // Comes after the last box, so that the prepared context includes all of them.
        EXPECT_EQ(physics->Prepare(), 1);
        return physics;
    }
    // Moves the game clock first and passes the new time on. With the clock at 10 and a step of
    // 0.5 the helicopter sees 10.5, the value the follow test reads back.
    void Update(CHelicopter* heli, float dt = 0.1f)
    {
        m_game->m_time += dt;
        heli->OnUpdate(m_game->m_time, dt);
    }

    // A recording sound system over the shader "heli_loop".
    CSoundIdRecorder& Sounds()
    {
        // Has to run before the helicopter is made, because the start creates the engine sound at
        // once.
        return m_sound.Install(m_engine.get(), m_root / "DATA/SOUNDS/engines.vsnd_def",
                               "heli_loop { wave heli.wav snd_3d }\n");
    }

    // Declared before m_world, so that the world would also go first if the members were left to
    // their destructors.
    std::unique_ptr<CQuorvPhysicsEngine> m_physics;
    std::unique_ptr<CScene> m_world;
    // Belongs to the world, as does anything else Place puts there.
    CHelperObject* m_target = nullptr;
    // Borrowed pointers: the game objects are owned through Adopt and go with DropObjects.
    std::vector<CHelicopter*> m_helis;
    CRecordedSounds m_sound;
    std::vector<CPhysObjBase*> m_bodies;
};

TEST_F(HelicopterTest, TheStartLogsAMissingMeshAndRotorBonesAndWithoutPhysicsEveryOrderAnswersZero)
{
    CHelicopter* bare = Heli("bare", {});
    // Reading the lines also empties them. The check on the second helicopter depends on that, as
    // it would otherwise find the "not found" lines of this one.
    const std::string lines = Lines();
    EXPECT_THAT(lines, HasSubstr("v-level mesh \"helicopter_vmesh\" not found"));
    EXPECT_THAT(lines, HasSubstr("hp-bone \"hp\" not found"));
    EXPECT_THAT(lines, HasSubstr("vp-bone \"vp\" not found"));
    EXPECT_EQ(bare->GetRotor(0), nullptr);
    EXPECT_EQ(bare->GetRotor(1), nullptr);
    EXPECT_NE(bare->GetPhysHelicopter(), nullptr);

    // Placed before the second helicopter is made, because the mesh is looked up at the start.
    Place("helicopter_vmesh", Vec3());
    CHelicopter* full = Heli("full", kRotors);
    EXPECT_EQ(Lines().find("not found"), std::string::npos);
    EXPECT_NE(full->GetVerticalMesh(), nullptr);
    EXPECT_NE(full->GetRotor(0), nullptr);
    EXPECT_NE(full->GetRotor(1), nullptr);

    // The fixture's own scene has no physics context.
    CHelicopter* grounded = Heli("grounded", kRotors, "", Vec3(), m_scene.get());
    EXPECT_EQ(grounded->GetPhysHelicopter(), nullptr);
    EXPECT_EQ(grounded->FlyTo(Vec3(1, 2, 3), 0), 0);
    EXPECT_EQ(grounded->SetTargetPoint(Vec3(1, 2, 3)), 0);
    EXPECT_EQ(grounded->SetOrderVelocity(10), 0);
    EXPECT_EQ(grounded->SetFlightProps(1, 2, 3, 4), 0);
    EXPECT_EQ(grounded->SetDampening(0.5f), 0);
    EXPECT_EQ(grounded->SetHeadingTarget(1, nullptr), 0);
    EXPECT_EQ(grounded->SetPathWaypoints("ai_helicopters"), 0);
    CHelicopter::t_flight_state flight;
    EXPECT_EQ(grounded->GetFlightState(&flight), 0);
    // Without a physics helicopter the update has no flight to read a state from and reports an
    // error state.
    Update(grounded);
    EXPECT_EQ(grounded->GetOrderStateField(), CHelicopter::ORDER_ERROR);
}

TEST_F(HelicopterTest, TheOrderStateComesFromTheMoveField)
{
    CHelicopter* heli = Heli("heli", kRotors);
    // Indexed by the move field: 0 gives 3, 1 to 3 give 0 and 4 to 7 give 4. The states are plain
    // numbers here, so renumbering them breaks this test even if the names stay.
    const int32_t kExpected[8] = {3, 0, 0, 0, 4, 4, 4, 4};
    for (uint32_t field = 0; field < 8; ++field) {
        heli->GetPhysHelicopter()->SetMoveMode(field);
        // Setting the mode does not count as the helicopter's own state yet; the state is compared
        // after an update has read the field.
        Update(heli);
        EXPECT_EQ(heli->GetOrderStateField(), kExpected[field]) << field;
    }
}

TEST_F(HelicopterTest, ACommandWithParametersOfTheWrongNumberOrKindIsRejected)
{
    CHelicopter* heli = Heli("heli", kRotors);
    // The kind and order of parameters count as well as their number: FlyThrough needs a name, so
    // "3" fails, and FollowTarget takes the name before the number. For SetHeading the first
    // number decides: mode 1 stands alone, mode 2 needs a name after it.
    const struct {
        const char* command;
        const char* params;
        int valid;
    } kCases[] = {
        {"FlyTo", "target", 1},        {"FlyTo", "", 0},
        {"FlyTo", "target 2", 0},      {"FlyThrough", "3", 0},
        {"SetVelocity", "30", 1},      {"SetVelocity", "30 40", 0},
        {"SetDampening", "word", 0},   {"SetFlightProps", "1 2 3 4", 1},
        {"SetFlightProps", "1 2 3", 0}, {"FollowTarget", "target 2.5", 1},
        {"FollowTarget", "target", 0}, {"FollowTarget", "2.5 target", 0},
        {"SetHeading", "1", 1},        {"SetHeading", "1 target", 0},
        {"SetHeading", "2 target", 1}, {"SetHeading", "2", 0},
        {"SetHeading", "2 5", 0},      {"SetPathWaypoints", "ai_helicopters", 1},
        {"SetPathWaypoints", "", 0},
    };
    for (const auto& c : kCases) {
        // The list stays with the test here, since PrepareCommand just checks it; lists given to
        // Run are released to the helicopter instead.
        std::unique_ptr<CCmdList> list(NewCmdList("heli", {{c.command, c.params}}));
        EXPECT_EQ(heli->PrepareCommand(list.get(), 0, heli), c.valid) << c.command << " " << c.params;
        const std::string lines = Lines();
        // Checks both directions: a rejected command logs the line and an accepted one does not.
        // The command has index 0 but the message counts from 1, and it speaks of a wrong number
        // even when the kind is wrong.
        EXPECT_EQ(lines.find("Helicopter 'heli': cmd list 'seq' cmd number '1' - wrong number of parameters") !=
                      std::string::npos,
                  !c.valid)
            << c.command << " " << c.params << ": " << lines;
    }
    std::unique_ptr<CCmdList> list(NewCmdList("heli", {{"wait", "1"}}));
    EXPECT_EQ(heli->PrepareCommand(list.get(), 0, heli), 1) << "the game object's own commands";
}

TEST_F(HelicopterTest, AFlyOrderHoldsItsListUntilArrivalAndARefusedOneFinishesAtOnce)
{
    CHelicopter* heli = Heli("heli", kRotors);
    // No waypoint set "ai_helicopters" yet: the physics helicopter refuses the flight.
    std::unique_ptr<CCmdList> refused(NewCmdList("heli", {{"FlyTo", "target"}, {"SetVelocity", "33"}}));
    Run(heli, refused.release());
    // There was no update in between: the refused flight ended and the list went on to
    // SetVelocity, all inside SetCmdList.
    EXPECT_EQ(heli->GetOrderStateField(), CHelicopter::ORDER_DONE);
    EXPECT_EQ(heli->GetPhysHelicopter()->m_max_speed, 33.0f) << "the list went on";

    Graph("ai_helicopters", {Vec3(0, 30, 0), Vec3(0, 30, 150), Vec3(0, 30, 300)}, {{0, 1}, {1, 2}});
    std::unique_ptr<CCmdList> flight(NewCmdList("heli", {{"FlyThrough", "target"}, {"SetVelocity", "44"}}));
    Run(heli, flight.release());
    EXPECT_EQ(heli->GetOrderStateField(), CHelicopter::ORDER_FLYING);
    // The order's velocity reads 50 although the first list has set the physics helicopter's
    // maximum speed to 33, so the two are separate values.
    EXPECT_EQ(heli->GetOrderVelocity(), 50.0f);
    EXPECT_EQ(heli->GetPhysHelicopter()->GetMoveMode(), CQuorvHelicopter::MOVE_THROUGH);
    Update(heli);
    EXPECT_EQ(heli->GetPhysHelicopter()->m_max_speed, 33.0f) << "the list waits";
    // Hovering stands in for an arrival. One update notices that the flight is over, marks the
    // order done and lets the waiting SetVelocity 44 run.
    heli->GetPhysHelicopter()->Hover();
    Update(heli);
    EXPECT_EQ(heli->GetOrderStateField(), CHelicopter::ORDER_DONE);
    EXPECT_EQ(heli->GetPhysHelicopter()->m_max_speed, 44.0f);
}

TEST_F(HelicopterTest, AListFlyToAHelper200AwayEndsWhenThePhysicsFlightArrives)
{
    CHelicopter* heli = Heli("heli", kRotors);
    Place("pad", Vec3(0, 30, 200));
    Graph("ai_helicopters", {Vec3(0, 30, 0), Vec3(0, 30, 100), Vec3(0, 30, 200)}, {{0, 1}, {1, 2}});
    // The default box at (-90, 35, -90) stays well away from the flight, which runs along x 0.
    CQuorvSimCtx* physics = PreparedPhysics();
    std::unique_ptr<CCmdList> list(NewCmdList("heli", {{"FlyTo", "pad"}}));
    Run(heli, list.release());
    ASSERT_EQ(heli->GetOrderStateField(), CHelicopter::ORDER_FLYING);
    constexpr float kDt = 1.0f / 30.0f;
    int frames = 0;
    // Gives up after 900 frames, which is 30 seconds of game time at 30 frames a second.
    for (; frames < 900 && heli->GetOrderStateField() != CHelicopter::ORDER_DONE; ++frames) {
        int stepped = 0;
        // Physics steps before the update, so the update sees the arrival in the same frame.
        ASSERT_EQ(physics->Step(kDt, &stepped), 1);
        Update(heli, kDt);
    }
    EXPECT_LT(frames, 900);
    EXPECT_NEAR(heli->GetPhysHelicopter()->GetPosition().z, 200.0f, 2.0f);
}

TEST_F(HelicopterTest, AFollowOrderReplansAtItsFirstUpdate)
{
    CHelicopter* heli = Heli("heli", kRotors);
    m_game->m_time = 10.0f;
    // The world has no waypoint set in this test, yet the order is accepted and stays a follow
    // order throughout.
    std::unique_ptr<CCmdList> list(NewCmdList("heli", {{"FollowTarget", "target 4"}}));
    Run(heli, list.release());
    EXPECT_EQ(heli->GetOrderStateField(), CHelicopter::ORDER_FOLLOWING);
    EXPECT_EQ(heli->GetFollowTarget(), m_target);
    EXPECT_EQ(heli->GetFollowInterval(), 4.0f);
    // Starting the order sets the last plan two intervals back: 10 - 2 * 4 = 2. At the first
    // update 10.5 - 2 = 8.5 is more than the interval of 4, so the helicopter plans at once and
    // notes 10.5. At 11.0 just 0.5 has passed and nothing is planned.
    EXPECT_EQ(heli->GetFollowLast(), 2.0f);
    Update(heli, 0.5f);
    EXPECT_EQ(heli->GetFollowLast(), 10.5f);
    Update(heli, 0.5f);
    EXPECT_EQ(heli->GetFollowLast(), 10.5f) << "not again before the interval";
    EXPECT_EQ(heli->GetOrderStateField(), CHelicopter::ORDER_FOLLOWING);
}

TEST_F(HelicopterTest, HeadingModeTwoWithAnUnknownNameFacesTheOrigin)
{
    CHelicopter* heli = Heli("heli", kRotors, "", Vec3(100, 0, 50));
    std::unique_ptr<CCmdList> list(NewCmdList("heli", {{"SetHeading", "2 target"}}));
    Run(heli, list.release());
    EXPECT_EQ(heli->GetHeadingTarget(), m_target);
    Update(heli);
    // Offsets are measured from the physics helicopter's own position, so the expected values are
    // computed from it and not from the place given to Heli.
    CQuorvHelicopter* phys = heli->GetPhysHelicopter();
    EXPECT_EQ(phys->GetLookMode(), CQuorvHelicopter::LOOK_HEADING);
    // The look offset is the target's position less the helicopter's, and the target lies at z
    // 300.
    EXPECT_EQ(phys->m_look_offset.z, 300.0f - phys->GetPosition().z);

    // Run has taken the previous list over, so the pointer is empty and reset frees nothing.
    list.reset(NewCmdList("heli", {{"SetHeading", "2 nobody"}}));
    Run(heli, list.release());
    EXPECT_EQ(heli->GetHeadingMode(), 2);
    EXPECT_EQ(heli->GetHeadingTarget(), nullptr);
    Update(heli);
    const Vec3 at = phys->GetPosition();
    // With no target the point looked at is (0, 0, 0), and the offset becomes the negated
    // position. The mode stays 2 all the same.
    EXPECT_EQ(phys->m_look_offset.x, -at.x);
    EXPECT_EQ(phys->m_look_offset.z, -at.z);

    list.reset(NewCmdList("heli", {{"SetHeading", "0"}}));
    Run(heli, list.release());
    Update(heli);
    EXPECT_EQ(phys->GetLookMode(), CQuorvHelicopter::LOOK_TARGET);
}

// The name is in capitals while the shader is defined as "heli_loop", so the test also covers a
// lookup that ignores case. Quiet lets the test reach EnableSound from script.
const char* const kLoudHeliScript = R"(variables G { string engine_sound_id = "HELI_LOOP";
float engine_sound_maxr = 800.0; }
Quiet() { return EnableSound(FALSE); }
)";

TEST_F(HelicopterTest, TheEngineSoundIsMadePausedStartsWithAnOrderAndFollowsTheHelicopter)
{
    CSoundIdRecorder& sound = Sounds();
    CHelicopter* heli = Heli("heli", kRotors, kLoudHeliScript, Vec3(1, 2, 3));
    // The first number in each of these lines is the sound's id, apart from the "create" line. The
    // 800 is the script's engine_sound_maxr and the last three numbers are the helicopter's
    // position. No "play" line comes yet.
    EXPECT_EQ(sound.Take(), (std::vector<std::string>{"create heli.wav 2", "distances 1 100 800", "volume 1 1",
                                                      "pitch 1 1", "position 1 1 2 3"}));
    ASSERT_EQ(heli->StartFollowOrder("target", 1.0f), 1);
    EXPECT_EQ(heli->IsSoundPlaying(), 1);
    Update(heli);
    EXPECT_EQ(CallScript(heli, "Quiet").value.i, 1);
    // The order starts the sound, the update moves it and the script call pauses it, in that
    // order.
    EXPECT_EQ(sound.Take(), (std::vector<std::string>{"play 1 1 1", "position 1 1 2 3", "play 1 0 0"}));
    EXPECT_EQ(heli->IsSoundPlaying(), 0);

    // A save while it plays: the loaded copy plays its own sound.
    heli->EnableSound(1);
    // Drops the "play" line of EnableSound, so the later check sees the calls of the load alone.
    sound.Take();
    const std::string bytes =
        scene_test::WrittenBytes(0, [&](COStream& out) { return heli->WriteObject(&out, nullptr) ? 1 : 0; });
    CHelicopter* copy = Heli("copy", kRotors, kLoudHeliScript);
    // Drops the calls that made the copy's own sound, which has id 2.
    sound.Take();
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    stream.OpenSource("heli.sav", &source, &g_TextLexer, 0);
    ASSERT_TRUE(copy->ReadObject(&stream, nullptr));
    copy->PostRead();
    EXPECT_EQ(sound.Take(), std::vector<std::string>{"play 2 1 1"});
    // Releases sound 1 and leaves the copy's sound 2 alone; the helicopter's id goes back to
    // kNoSound.
    heli->OnDestroy(m_game.get());
    EXPECT_EQ(sound.Take(), std::vector<std::string>{"release 1"});
    EXPECT_EQ(heli->GetEngineSound().GetId(), kNoSound);
}

// Gives the save as text, with names in quotes and values on lines of their own, which is what
// lets the save test edit single values.
std::string WrittenHeli(CHelicopter* heli)
{
    return scene_test::WrittenBytes(0, [&](COStream& out) { return heli->WriteObject(&out, nullptr) ? 1 : 0; });
}

// Does not call PostRead; a caller has to do so after the read, which then completes the load.
bool ReadHeli(CHelicopter* heli, const std::string& text)
{
    CSourceMem source;
    source.SetData(text.data(), text.size());
    CIStream stream;
    stream.OpenSource("heli.sav", &source, &g_TextLexer, 0);
    return heli->ReadObject(&stream, nullptr);
}

TEST_F(HelicopterTest, ASaveRestoresTargetsFollowTimesFlightPropertiesAndDampening)
{
    CHelicopter* heli = Heli("heli", kRotors);
    m_game->m_time = 5.0f;
    ASSERT_EQ(heli->StartFollowOrder("target", 3.0f), 1);
    // The helicopter takes its own scene object as heading target. The copy must find that same
    // object, not its own, because the save refers to it by the name "heli".
    heli->SetHeadingMode(2, "heli");
    heli->SetFlightProps(60, 15, 2, 3);
    heli->SetDampening(0.25f);
    const std::string bytes = WrittenHeli(heli);

    CHelicopter* copy = Heli("copy", kRotors);
    ASSERT_TRUE(ReadHeli(copy, bytes)) << bytes;
    copy->PostRead();
    EXPECT_EQ(copy->GetOrderStateField(), CHelicopter::ORDER_FOLLOWING);
    EXPECT_EQ(copy->GetFollowTarget(), m_target);
    EXPECT_EQ(copy->GetHeadingTarget(), heli->GetSceneObj());
    EXPECT_EQ(copy->GetHeadingMode(), 2);
    // The saved value as it was set at the start of the order: 5 - 2 * 3 = -1.
    EXPECT_EQ(copy->GetFollowLast(), -1.0f);
    EXPECT_EQ(copy->GetFollowInterval(), 3.0f);
    CHelicopter::t_flight_state flight;
    ASSERT_EQ(copy->GetFlightState(&flight), 1);
    EXPECT_EQ(flight.props[0], 60.0f);
    EXPECT_EQ(flight.props[1], 15.0f);
    EXPECT_EQ(flight.props[2], 2.0f);
    EXPECT_EQ(flight.props[3], 3.0f);
    EXPECT_EQ(flight.dampening, 0.25f);

    // Another version, and a name where a number belongs: the load fails and nothing changes.
    CHelicopter* fresh = Heli("fresh", kRotors);
    // Finds the newline in front of the version number. Replacing three characters changes the
    // version from 1 to 2; replacing five keeps the version and puts a quoted name where the
    // number 2 stood.
    const size_t version_at = bytes.find("\n1\n2\n0.0000000000\n\"target\"");
    ASSERT_NE(version_at, std::string::npos) << bytes;
    std::string other = bytes;
    other.replace(version_at, 3, "\n2\n");
    std::string wrong_kind = bytes;
    wrong_kind.replace(version_at, 5, "\n1\n\"x\"\n");
    // The third text is cut after about three quarters, so the stream ends in the middle of the
    // data. One helicopter takes all three texts, so anything left behind by one would show up in
    // the next round too.
    for (const std::string& broken : {other, wrong_kind, bytes.substr(0, bytes.size() / 2 + bytes.size() / 4)}) {
        EXPECT_FALSE(ReadHeli(fresh, broken));
        fresh->PostRead();
        // This helicopter has had no order and no update, so ORDER_FLYING is its state from the
        // start, just as 0.1 is its starting dampening; the save holds 0.25.
        EXPECT_EQ(fresh->GetOrderStateField(), CHelicopter::ORDER_FLYING);
        EXPECT_EQ(fresh->GetFollowTarget(), nullptr);
        EXPECT_EQ(fresh->GetFollowInterval(), 0.0f);
        ASSERT_EQ(fresh->GetFlightState(&flight), 1);
        EXPECT_EQ(flight.dampening, 0.1f);
    }
}

TEST_F(HelicopterTest, MountsComeFromBoneNames)
{
    const struct {
        const char* what;
        std::vector<t_heli_bone> bones;
        // The highest accepted index plus one, with unused lower mounts counted: "gun1_muzzle"
        // alone gives 2.
        int count;
        // 0 is a mount with neither a muzzle nor a rocket point, 1 has a muzzle, 2 a rocket point.
        // Mount 0 of the first case has both and counts as 2.
        std::vector<int> kinds;   // per mount
        // Counts joints, not axes: "gun1_XYZW" is one joint that turns about three axes, and its W
        // adds nothing. A mount holds at most three.
        std::vector<int> joints;  // joints per mount
        const char* log;          // a line the set-up writes, or null
    } kCases[] = {
        {"muzzle and rocket on 0, an X joint on 2",
         {{"gun0_muzzle", Vec3(0, 0, 10)}, {"gun0_rocket", Vec3(0, 0, 12)}, {"gun2_x", Vec3(5, 0, 0)}},
         3, {2, 0, 0}, {0, 0, 1}, nullptr},
        {"short names and names without '_' from the fourth character", {{"g", Vec3()}, {"gun", Vec3()},
                                                                         {"g3_muzzle", Vec3()}, {"gun4", Vec3()}},
         0, {}, {}, nullptr},
        {"index 12 is skipped", {{"gun12_muzzle", Vec3()}, {"gun1_muzzle", Vec3()}}, 2, {0, 1}, {0, 0},
         "Warning: weapon bone \"gun12_muzzle\": mount index outside 0-9, skipped"},
        {"either case", {{"GUN3_x", Vec3()}, {"Gun3_MUZZLE", Vec3()}}, 4, {0, 0, 0, 1}, {0, 0, 0, 1}, nullptr},
        {"several letters make one joint", {{"gun1_XYZW", Vec3()}}, 2, {0, 0}, {0, 1}, nullptr},
        {"a duplicate rocket point: the later bone",
         {{"gun0_rocket", Vec3(1, 0, 0)}, {"Gun0_Rocket", Vec3(2, 0, 0)}}, 1, {2}, {0}, nullptr},
        {"a fourth joint is ignored",
         {{"gun0_x", Vec3()}, {"gun0_y", Vec3()}, {"gun0_z", Vec3()}, {"gun0_yx", Vec3()}}, 1, {0}, {3}, nullptr},
    };
    int n = 0;
    for (const auto& c : kCases) {
        CHelicopter* heli = Heli(("set" + std::to_string(n++)).c_str(), c.bones);
        const std::string lines = Lines();
        EXPECT_EQ(heli->GetWeaponCount(), c.count) << c.what;
        for (size_t m = 0; m < c.kinds.size(); ++m) {
            EXPECT_EQ(heli->GetWeaponKind(int(m)), c.kinds[m]) << c.what << " mount " << m;
            int joints = 0;
            // Unused places in the joint array are null.
            for (CHeliTurretJoint* joint : heli->GetMount(int(m)).joints)
                joints += joint ? 1 : 0;
            EXPECT_EQ(joints, c.joints[m]) << c.what << " mount " << m;
        }
        if (c.log) {
            EXPECT_THAT(lines, HasSubstr(c.log)) << c.what;
        }
    }
    // Helicopters are picked by case number, since each case made exactly one; inserting a case
    // above shifts these indexes.
    EXPECT_EQ(m_helis[0]->GetMount(2).joint_axes[0], CHelicopter::AXIS_X);
    EXPECT_EQ(m_helis[4]->GetMount(1).joint_axes[0], CHelicopter::AXIS_X | CHelicopter::AXIS_Y | CHelicopter::AXIS_Z);
    Vec3 at, forward;
    ASSERT_EQ(m_helis[5]->GetMuzzle(0, &at, &forward), 1);
    // The two names differ just in case and so mean the same point; the bone at x 2 came later and
    // replaced the one at x 1.
    EXPECT_EQ(at.x, 2.0f);
    EXPECT_EQ(forward.z, 1.0f);
    EXPECT_EQ(m_helis[0]->GetMuzzle(1, &at, &forward), 0) << "an empty mount";
    // The first case has three mounts, so index 3 is one past the end. It is refused, and -1 below
    // answers 0 in the same way.
    EXPECT_EQ(m_helis[0]->SetWeaponTargetPoint(3, &at), 0);
    EXPECT_EQ(m_helis[0]->GetWeaponKind(-1), 0);
}

TEST_F(HelicopterTest, ATurretJointTurnsAtItsSpeedAndStopsAtItsLimit)
{
    CHelicopter* heli = Heli("heli", {{"gun0_x", Vec3(0, 0, 0)}, {"gun0_y", Vec3(0, 0, 0)}, {"gun0_muzzle", Vec3()}});
    // A reference, so the aim error and the joints read below are those after each update.
    const CHelicopter::t_weapon_mount& mount = heli->GetMount(0);
    // Straight up along the first axis' plane: wanted elevation pi/2, beyond the limit.
    const Vec3 above(0, 100, 0);
    ASSERT_EQ(heli->SetWeaponTargetPoint(0, &above), 1);
    heli->UpdateWeapons(0.25f);
    // The turn speed is a quarter turn a second, so 0.25 seconds moves the joint by about 0.39 and
    // not straight to the wanted angle.
    EXPECT_NEAR(mount.joints[0]->GetAngle(0), 1.5707964f * 0.25f, 1e-5f) << "turn speed x dt";
    for (int i = 0; i < 10; ++i)
        heli->UpdateWeapons(0.25f);
    // Compared exactly, because the angle is set to the limit itself once the turn would pass it.
    EXPECT_EQ(mount.joints[0]->GetAngle(0), CHelicopter::kJointLimit);
    // The aim error is what the limit keeps the joint from reaching: the wanted quarter turn less
    // the limit.
    EXPECT_NEAR(mount.aim_error, 1.5707964f - CHelicopter::kJointLimit, 1e-4f);
    EXPECT_EQ(mount.joints[1]->GetAngle(1), 0.0f) << "straight above lies on the heading axis";

    // Off to the right: the heading joint turns to -pi/4 within the limit.
    const Vec3 right(100, 0, 100);
    heli->SetWeaponTargetPoint(0, &right);
    // Twenty updates allow about 7.9 radians of turning, more than enough to reach the final angle
    // from wherever the joint stands.
    for (int i = 0; i < 20; ++i)
        heli->UpdateWeapons(0.25f);
    EXPECT_EQ(mount.joints[1]->GetAngle(1), -CHelicopter::kJointLimit);

    // A target on the joint's own axis keeps the angle (no NaN).
    const Vec3 on_axis(100, 0, 0);
    // Seen from a joint that turns about x, a target on the x axis looks the same at any angle, so
    // there is no angle to work out and the old one stays.
    heli->SetWeaponTargetPoint(0, &on_axis);
    const float before = mount.joints[0]->GetAngle(0);
    heli->UpdateWeapons(0.25f);
    EXPECT_FALSE(std::isnan(mount.joints[0]->GetAngle(0)));
    EXPECT_EQ(mount.joints[0]->GetAngle(0), before);
}

TEST_F(HelicopterTest, RocketsLeaveTheLaunchPointsInTurnAndANonRocketPrefabFails)
{
    ASSERT_EQ(DefineEntities(kPrefabs), 1) << TakeErrors();
    ASSERT_EQ(RegisterGameObjectClass<CRocket>(m_game.get(), "game_rocket"), 1);
    // Mounts 1 and 3 can launch; mount 2 has just a muzzle and is passed over.
    CHelicopter* heli =
        Heli("heli", {{"gun1_rocket", Vec3(-10, 0, 0)}, {"gun3_rocket", Vec3(10, 0, 0)}, {"gun2_muzzle", Vec3()}});
    // The third shot comes round to the first launch point again.
    const float kExpectedX[] = {-10.0f, 10.0f, -10.0f};
    int fired = 0;
    for (float x : kExpectedX) {
        ASSERT_EQ(heli->FireRocket("target"), 1) << Lines();
        // A spawned rocket is named after its prefab and a running number from 0: "rocket_0",
        // "rocket_1", "rocket_2".
        CSceneObject* spawned = m_world->ObjectForName(("rocket_" + std::to_string(fired++)).c_str());
        ASSERT_NE(spawned, nullptr);
        auto* rocket = spawned->GetGameObject() ? dynamic_cast<CRocket*>(spawned->GetGameObject()->GetObject()) : nullptr;
        ASSERT_NE(rocket, nullptr);
        EXPECT_EQ(rocket->GetWorldMatrix().GetTranslation().x, x);
        ASSERT_NE(rocket->GetPhysRocket(), nullptr);
        CSceneObject* target = nullptr;
        Vec3 point;
        rocket->GetPhysRocket()->GetTarget(&target, &point);
        EXPECT_EQ(target, m_target);
    }

    CHelicopter* decoy = Heli("decoy", {{"gun0_rocket", Vec3()}}, "variables G { string rocket_prefab = \"decoy.edef\"; }");
    EXPECT_EQ(decoy->FireRocket("target"), 0);
    EXPECT_THAT(Lines(), HasSubstr("FireRocket: \"decoy_0\" of \"decoy.edef\" is no rocket"));
    // The log line has already named the object, so it was spawned before it was found to be no
    // rocket; it must not stay in the scene.
    EXPECT_EQ(m_world->ObjectForName("decoy_0"), nullptr) << "nothing is launched";
    // A mount with a muzzle alone offers no launch point, so the shot is refused.
    CHelicopter* unarmed = Heli("unarmed", {{"gun0_muzzle", Vec3()}});
    EXPECT_EQ(unarmed->FireRocket("target"), 0);
}

TEST_F(HelicopterTest, AFiredRocketFliesToTheCrateAndItsExplosionDamagesIt)
{
    ASSERT_EQ(DefineEntities(kPrefabs), 1) << TakeErrors();
    ASSERT_EQ(RegisterGameObjectClass<CRocket>(m_game.get(), "game_rocket"), 1);
    auto* crate = NewSceneObject<scene_support::CBoxNode>(m_world.get());
    crate->SetName("crate");
    crate->SetBox(Vec3(-5, -5, 145), Vec3(5, 5, 155));
    ASSERT_EQ(m_world->GetObjects()->AddObject(crate), 1);
    crate->MoveTo(Vec3(-5, -5, 145), Vec3(5, 5, 155));
    auto witness = std::make_unique<CEventKeeper>(m_game.get(), crate);
    // Kept because Adopt takes the witness over; the events are read through this pointer at the
    // end.
    CEventKeeper* seen = witness.get();
    Adopt(crate, std::move(witness), "", Vec3(0, 0, 150));
    CSceneSubdivision* subdivision = m_world->GetSubdivision();
    ASSERT_EQ(subdivision->Build(), 1);
    ASSERT_NE(subdivision->AddObject(crate), nullptr);
    // An ASSERT leaves the test body early. The destructor takes the crate out of the subdivision
    // in that case too, before TearDown drops the objects.
    struct t_leave {
        CSceneSubdivision* subdivision;
        CSceneObject* crate;
        ~t_leave() { subdivision->RemoveObject(crate); }
    } const leave{subdivision, crate};
    // The launch point lies clear of the helicopter's own body.
    CHelicopter* heli = Heli("heli", {{"gun0_rocket", Vec3(0, 0, 60)}},
                             R"(variables G { string rocket_prefab = "armed.edef"; })");
    // The static box spans z 145 to 155, the same room as the crate's bounds, so the rocket meets
    // a body where the crate stands.
    CQuorvSimCtx* physics = PreparedPhysics({{Vec3(5, 5, 5), Vec3(0, 0, 150)}});
    // Set after the helicopter was made and before the shot, so it is the script text the "armed"
    // prefab gets for its rocket.
    m_scripts.m_text = "variables G { int range = 100; int damage_multiplicator = 2; }";
    ASSERT_EQ(heli->FireRocket("crate"), 1) << Lines();
    CSceneObject* spawned = m_world->ObjectForName("armed_0");
    ASSERT_NE(spawned, nullptr);
    auto* rocket = dynamic_cast<CRocket*>(spawned->GetGameObject()->GetObject());
    ASSERT_NE(rocket, nullptr);
    constexpr float kDt = 1.0f / 30.0f;
    int frames = 0;
    // The rocket loses its physics object when it explodes, which ends the loop; 300 frames are
    // ten seconds.
    for (; frames < 300 && rocket->GetPhysRocket(); ++frames) {
        int stepped = 0;
        ASSERT_EQ(physics->Step(kDt, &stepped), 1);
        m_game->m_time += kDt;
        rocket->OnUpdate(m_game->m_time, kDt);
    }
    EXPECT_LT(frames, 300) << "the rocket reached the crate and exploded";
    // The launch point is at z 60 and the crate's near side at 145, so a real flight covers about
    // 85 units and can't end in the first frame.
    EXPECT_GT(frames, 1) << "not at the launch point";
    // Damage is posted to the crate and waits in a queue until it is processed here.
    seen->ProcessPostedEvents();
    ASSERT_FALSE(seen->events.empty());
    EXPECT_EQ(seen->events[0].type, OE_DAMAGE);
}

// Marks the pair's entry of a triangular table of three bits a pair (seen at every height pair).
void SeeEachOther(uint8_t* bytes, int32_t count, int32_t a, int32_t c)
{
    // The table holds each pair once, with the smaller index first, so the order of the arguments
    // doesn't matter.
    const int32_t lo = std::min(a, c), hi = std::max(a, c);
    // Row lo starts after the shorter and shorter rows before it, the diagonal included. For 4
    // waypoints the pair 1 and 3 is entry 4 + 3 - 1 = 6, so its bits start at 18, which is bit 2
    // of byte 2. Just the first of the three bits is set.
    const int64_t bit = 3 * (int64_t(lo) * count + hi - int64_t(lo) * (lo + 1) / 2);
    bytes[bit / 8] = uint8_t(bytes[bit / 8] | (1u << (bit % 8)));
}

TEST_F(HelicopterTest, AFiringPositionIsAWaypointThatSeesTheTargetFromLowEnough)
{
    // Waypoints 0-2 surround the target at the origin; the candidates lie near (0, y, 500).
    struct t_case {
        const char* what;
        // Sets how steeply the candidate lies above the target: at height 375 and 500 away along z
        // the distance is 625, and 375 / 625 = 0.6. At 666.67 the share is 0.8.
        float height;  // of the candidate
        // The values in the case names go with 0.8 times the share of waypoints that see the
        // target's surroundings: 0.8 for three, 0.53 for two and 0.27 for one, against a least
        // value of 0.4. At a vertical share of 0.6 about half is left, so 0.41 passes and 0.27
        // fails.
        int sees;      // how many of the three it sees
        int found;
    };
    const t_case kCases[] = {
        {"all three low: taken", 0.0f, 3, 1},
        {"two of three: a best of 0.53", 0.0f, 2, 1},
        {"one of three: below 0.4", 0.0f, 1, 0},
        {"vertical share 0.6 scales 0.8 to 0.41", 375.0f, 3, 1},
        {"vertical share 0.6 scales 0.53 below 0.4", 375.0f, 2, 0},
        {"vertical share 0.8 is rejected", 666.67f, 3, 0},
    };
    CHelicopter* heli = Heli("heli", kRotors);
    CHelperObject* target = Place("ground", Vec3());
    int n = 0;
    for (const t_case& c : kCases) {
        // Sets of earlier cases stay in the world, so each needs a name of its own for
        // SetPathWaypoints to find the right one.
        const std::string name = "set" + std::to_string(n++);
        const std::vector<Vec3> points = {Vec3(-10, 0, -10), Vec3(10, 0, -10), Vec3(0, 0, 10), Vec3(0, c.height, 500)};
        // The candidate has index 3 and no edges; just the three points around the target are
        // joined.
        CWaypointData* set = Graph(name.c_str(), points, {{2, 0}, {2, 1}, {0, 1}});
        uint8_t* bytes =
            set->AllocVisTable(CWaypointBitTable::ByteLengthFor(CWaypointVisTable1::BitCountFor(4, 3)), 4, 3);
        ASSERT_NE(bytes, nullptr);
        // The candidate is made to see the first of the three points, then the second and third;
        // the counts hold if the other bits start at zero.
        for (int32_t seen = 0; seen < c.sees; ++seen)
            SeeEachOther(bytes, 4, 3, seen);
        ASSERT_EQ(heli->SetPathWaypoints(name.c_str()), 1);
        ASSERT_EQ(heli->GetWaypoints(), set);
        Vec3 out(-1, -1, -1);
        // The search point is 20 units from the candidate, within the radius of 100. The three
        // points around the target are at least 470 away, so none of them can be the answer.
        EXPECT_EQ(heli->FindFiringPosition(Vec3(0, c.height, 480), 100.0f, target, &out), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(out.z, 500.0f) << c.what;
        }
    }
    // A name that no set has leaves the helicopter without waypoints; the set of the last case is
    // not kept.
    heli->SetPathWaypoints("nothing");
    Vec3 out;
    EXPECT_EQ(heli->FindFiringPosition(Vec3(0, 0, 480), 100.0f, target, &out), 0) << "no waypoint set";
}

TEST_F(HelicopterTest, TheRotorsTurnByTheRotationSpeedEachUpdate)
{
    // The script sets the speed for both rotors and moves the second one to the z axis; the first
    // keeps turning about x.
    CHelicopter* heli = Heli("heli", kRotors, "variables G { float rotation_speed = 2.0; int vp_axis = 2; }");
    CAnimSequencer* sequencer = heli->GetModelAnimObject()->GetSequencer();
    CHeliRotor* hp_rotor = heli->GetRotor(0);
    sequencer->SetTime(1.0f);
    // The rotors turn while the sequencer works out its bone matrices, so the angle is read after
    // this call and not right after SetTime. The helicopter's own update plays no part here.
    sequencer->AccessMatrixCache(1);
    // Taken as the base, so that the check doesn't depend on the angle a rotor has at time 0.
    const float start = hp_rotor->GetAngle();
    sequencer->SetTime(1.75f);
    sequencer->AccessMatrixCache(1);
    const float angle = hp_rotor->GetAngle();
    EXPECT_NEAR(angle - start, 1.5f, 1e-5f) << "0.75 s at 2 radians a second";
    const Matrix44& hp = sequencer->FindBone("hp")->tm;
    // A turn about x leaves the first diagonal element at 1 and puts the cosine in the other two.
    EXPECT_NEAR(hp.m[5], std::cos(angle), 1e-5f) << "about x";
    EXPECT_NEAR(hp.m[0], 1.0f, 1e-5f);
    const Matrix44& vp = sequencer->FindBone("vp")->tm;
    // A turn about z has the cosine in the first diagonal element and leaves the third at 1, which
    // tells it from a turn about x.
    EXPECT_NEAR(vp.m[0], std::cos(heli->GetRotor(1)->GetAngle()), 1e-5f) << "about z";
    EXPECT_NEAR(vp.m[10], 1.0f, 1e-5f);
}

}  // namespace
}  // namespace gameobjects_test
