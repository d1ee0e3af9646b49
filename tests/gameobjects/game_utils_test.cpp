// The game utilities over a scripted scene of boxes: velocities and switches of physics-driven
// nodes, lines of sight between boxes and agents' bones past a wall, ballistic throws over or into
// the wall, the AI material under a point with its cached ground, and explosions' damage, notice
// and push.
#include "effect_recorders.h"
#include "event_keeper.h"
#include "material_box.h"
#include "model_fixture.h"

#include "core/materials/ai_material.h"
#include "core/server/engine_core.h"
#include "geometry/decals/decal_service.h"
#include "navigation/sectors/ai_sector.h"
#include "navigation/waypoint_data.h"
#include "render/debugdraw.h"
#include "support/render/recording_rend_device.h"
#include "foundation/geometry/box_queries.h"
#include "game/base/game_base.h"
#include "gameobjects/agent/agent.h"
#include "gameobjects/game_utils.h"
#include "gameobjects/object_events.h"
#include "quorv/actuators/actuator2.h"
#include "support/physics/fake_sim_ctx.h"
#include "support/scene/box_node.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace gameobjects_test {
namespace {

using scene_support::CBoxNode;

// Traces hit the first listed box that the query does not ignore; the hit names that box.
class CBoxTraces : public scene_test::CRecordingSubdivision {
public:
    bool TraceLine(t_trace_query& query, int32_t) override
    {
        // The count is cleared first so that a miss does not leave the hit of an earlier trace in
        // the query.
        query.count = 0;
        last_flags = query.flags;
        // The order of the list decides, not the distance: when two boxes lie on one line, the one
        // made first is reported even if it is further away. Tests therefore have to mind the
        // order in which they create solid boxes.
        for (CBoxNode* box : boxes) {
            if (box == query.ignored[0] || box == query.ignored[1] || !box->RayPick(query))
                continue;
            query.hits[0].object = box;
            query.count = 1;
            return true;
        }
        return false;
    }
    // Sphere queries visit every listed object, wherever it is.
    int ProcessObjectsInSphere(CSubdivObjectVisitor* visitor, void* context, const Vec3&, float, CSceneObject*) override
    {
        // A visitor that returns 0 ends the walk, as a real query would, so objects later in the
        // list are then not seen.
        for (CSceneObject* object : around)
            if (!visitor->VisitObject(object, context, nullptr, nullptr))
                break;
        return 1;
    }
    std::vector<CBoxNode*> boxes;
    std::vector<CSceneObject*> around;
    // The flags of the latest trace, for tests that check which kind of query a utility asks for.
    uint32_t last_flags = 0;
};

// A soldier of one AI material that every line test hits at its end.
class CMaterialSoldier : public CSoldierModel {
public:
    using CSoldierModel::CSoldierModel;
    int RayTest(const Vec3&, const Vec3&, CAIMaterial** material) override
    {
        *material = m_material;
        return 1;
    }
    // Fills in the point and the normal alone; the object and the hit count stay as the caller
    // left them.
    int RayPick(t_trace_query& query) override
    {
        query.hits[0].mesh_hit.point = *query.end;
        query.hits[0].mesh_hit.normal = Vec3(0, 1, 0);
        return 1;
    }
    CAIMaterial* m_material = nullptr;
};

// A box driven by a physics object.
class CPhysBox : public CBoxNode {
public:
    using CBoxNode::CBoxNode;
    // Null until a test sets m_phys, which gives a geometry node without a physics object.
    CBaseObject* GetPhysObject() override { return m_phys; }
    CBaseObject* m_phys = nullptr;
};

// A rigid body that keeps its velocities and its sleep.
class CMovingRigid : public CFakeRigid {
public:
    // Stores copies, so a test can compare what reached the body with what was passed in, and see
    // that a refused call left the old values.
    void SetVelocity(const Vec3* linear, const Vec3* angular) override
    {
        v = *linear;
        w = *angular;
    }
    void GetVelocity(Vec3* linear, Vec3* angular) override
    {
        *linear = v;
        *angular = w;
    }
    // Sleep and Wake change one flag, which is how a test sees the effect of switching the body
    // inactive and active again.
    int IsAsleep() override { return asleep; }
    void Sleep() override { asleep = 1; }
    void Wake() override { asleep = 0; }
    Vec3 v{0, 0, 0}, w{0, 0, 0};
    int asleep = 0;
};

// A physics context that keeps its radial queries.
class CBlastWorld : public FakeSimCtx {
public:
    // Keeps the arguments and reports success without pushing anything, so a test checks what was
    // asked of the physics and not how bodies react.
    int RadialQuery(const Vec3* centre, float radius, float value, int fourth, int flag) override
    {
        queries.push_back({*centre, radius, value, fourth, flag});
        return 1;
    }
    struct t_query {
        Vec3 centre;
        float radius, value;
        int fourth, flag;
    };
    std::vector<t_query> queries;
};

// An actuator that keeps the explosions it takes.
class CBlastActuator : public CActuator2 {
public:
    // The overrides that follow give the least answers the base class needs: no points, no
    // attached ends and nothing done in a step. HitAt is the one that records.
    explicit CBlastActuator(CScene* scene) : CActuator2(scene) {}
    int WriteRecord(COStream* stream) override { return WriteBlock(stream, nullptr); }
    int Rebuild(int) override { return 1; }
    int Activate() override { return 1; }
    void DrawKindDebug(CRendDevice*) override {}
    int GetPointCount() override { return 0; }
    void GetPointTM(int, Matrix44* out) override { out->SetIdentity(); }
    int SetPointTM(int, const Matrix44&) override { return 0; }
    int GetPointEnd(int) override { return -1; }
    void OnPreStep(float) override {}
    void OnPostStep(float) override {}
    int LastSubStepOnly() override { return 0; }
    void HitAt(const Vec3& centre, float radius, float magnitude, float attenuation) override
    {
        // Of the centre just x is kept, which is enough because the test puts its explosion on the
        // x axis.
        blasts.push_back({centre.x, radius, magnitude, attenuation});
    }
    std::vector<std::vector<float>> blasts;  // centre x, radius, magnitude, attenuation
};

// An agent whose bones are the listed ones, at their points.
class CBoneAgent : public CAgent {
public:
    using CAgent::CAgent;
    // Points are used as they are given, with no rotation and without regard to where the agent
    // stands. A bone that is not listed answers false and leaves the output alone, which is how
    // tests make agents that lack a bone.
    bool GetBoneTM(int index, Matrix44* out) override
    {
        auto found = bones.find(index);
        if (found == bones.end())
            return false;
        out->SetIdentity();
        out->SetTranslation(found->second);
        return true;
    }
    std::map<int, Vec3> bones;
};

// Puts recorders in place of the scene's traces, particles and decals and of the engine's sound,
// and offers makers for walls, agents and explosion targets. The scene and the engine hold plain
// pointers to these members, so what SetUp connects TearDown has to disconnect before the members
// are destroyed.
class GameUtilsTest : public ModelObjectTest {
protected:
    void SetUp() override
    {
        // Comes first because it makes the scene and the engine that the following lines connect
        // to.
        ModelObjectTest::SetUp();
        m_scene->m_subdivision = &m_traces;
        m_engine->SetScene(m_scene.get());
        m_particles = std::make_unique<CRecordingPSysMgr>(m_scene.get());
        m_scene->m_particles = m_particles.get();
        // The service takes over the recorder; Decals() reaches it again through the service.
        m_decal_service = std::make_unique<CDecalService>(std::make_unique<CRecordingDecals>());
        m_scene->m_decal_service = m_decal_service.get();
        m_engine->m_sound = &m_sounds;
    }
    void TearDown() override
    {
        m_engine->m_sound = nullptr;
        m_scene->m_decal_service = nullptr;
        m_decal_service.reset();  // its script globals go before the script core
        m_scene->m_particles = nullptr;
        // SetUp does not set this one: the waypoint test does, and it is cleared here so the scene
        // does not keep a pointer to a waypoint set that is about to go.
        m_scene->m_level_object = nullptr;
        m_engine->SetScene(nullptr);
        // May point at a physics context that was a local of the test body and no longer exists at
        // this moment, so it is cleared before any object is dropped.
        m_scene->m_sim_ctx = nullptr;
        DropObjects();
        // Gives the scene back the base fixture's subdivision, so that the objects removed by the
        // base TearDown do not deal with this class's recorder.
        m_scene->m_subdivision = &m_subdivision;
        ModelObjectTest::TearDown();
    }
    template <typename TBox = CBoxNode>
    TBox* Box(const char* name, const Vec3& min, const Vec3& max, bool solid = true)
    {
        auto* box = Make<TBox>(name);
        // The bounds are in world coordinates. A box that is not solid stays out of the trace
        // list: lines pass through it, but code that holds the box can still test against it
        // directly.
        box->SetBox(min, max);
        if (solid)
            m_traces.boxes.push_back(box);
        return box;
    }
    // A wall across x = 45..55, from far below up to the height.
    CBoxNode* Wall(float top) { return Box("wall", Vec3(45, -1000, -1000), Vec3(55, top, 1000)); }
    CSceneObject* Agent(const char* name, std::map<int, Vec3> bones)
    {
        // Returns the scene object because that is what the utilities take; they have to find the
        // agent from it. The keys of the map are bone indices.
        auto* agent = MakeModel<CBoneAgent>(name);
        agent->bones = std::move(bones);
        return agent->GetSceneObj();
    }

    // A game object on a 2 x 2 x 2 box (not solid) centred at the position, found by sphere queries.
    CEventKeeper* Target(const char* name, const Vec3& at)
    {
        auto* object = MakeObject<CEventKeeper, CBoxNode>(name, "", at);
        auto* box = static_cast<CBoxNode*>(object->GetSceneObj());
        // Centred on the position so that a line to the box's centre ends at exactly the distance
        // the test names. As the box is not solid, targets do not hide one another.
        box->SetBox(Vec3Sub(at, Vec3(1, 1, 1)), Vec3Add(at, Vec3(1, 1, 1)));
        m_traces.around.push_back(box);
        return object;
    }
    static std::vector<CGameObjectEvent> Delivered(CEventKeeper* object)
    {
        // Clears before it delivers, so each call returns just the events posted since the one
        // before; a second call in a row gives an empty list.
        object->events.clear();
        object->ProcessPostedEvents();
        return object->events;
    }
    // The game object an event names as its sender, as receivers resolve it (null when none).
    static CBaseObject* Sender(const CGameObjectEvent& event)
    {
        // The event carries a slot and a serial number, not a pointer, and the lookup in the
        // family of game objects turns them back into one. A slot from another family, such as
        // that of scene objects, would give a different object or none.
        auto* sender = static_cast<CGameSimObjectIface*>(
            CObjRef(&g_game_object_family, event.sender_slot, event.sender_serial).Get());
        return sender ? sender->GetObject() : nullptr;
    }
    static t_damage_payload Damage(const CGameObjectEvent& event)
    {
        t_damage_payload payload;
        std::memcpy(&payload, event.payload, sizeof(payload));
        return payload;
    }

    // The cast holds because SetUp built the service around a CRecordingDecals.
    CRecordingDecals& Decals() { return *static_cast<CRecordingDecals*>(m_decal_service->GetSystem()); }
    // An agent of one AI material at the position.
    CSceneObject* FleshAgent(const char* name, CAIMaterial* material, const Vec3& at)
    {
        auto* agent = MakeModel<CBoneAgent, CMaterialSoldier>(name, at);
        auto* model = static_cast<CMaterialSoldier*>(agent->GetSceneObj());
        model->m_material = material;
        // Found by sphere queries but not by line traces, so the agent can be looked at as a
        // possible surface without standing in the way of a line.
        m_traces.around.push_back(model);
        return model;
    }
    // A hit put together by hand, so effects can be tested for any object, point and normal
    // without a trace that leads there.
    static t_trace_hit HitOn(CSceneObject* object, const Vec3& point, const Vec3& normal)
    {
        t_trace_hit hit;
        hit.object = object;
        hit.mesh_hit.point = point;
        hit.mesh_hit.normal = normal;
        return hit;
    }

    CBoxTraces m_traces;
    std::unique_ptr<CRecordingPSysMgr> m_particles;
    std::unique_ptr<CDecalService> m_decal_service;
    CRecordingSounds m_sounds;
};

TEST_F(GameUtilsTest, AnExplosionDamagesBySeenDistanceBetweenTheInnerAndOuterRadius)
{
    // Inner radius 10, radius 80: the outer radius is 100.
    // The wall comes first: the source's scene object and its game object then hold different
    // handle slots, as in a level, where scene objects outnumber game objects.
    Wall(10);  // across x = 45..55: only the target on the +x side stands behind it
    CEventKeeper* source = Target("grenade", Vec3(0, 0, 0));
    // Damage falls in a straight line from 100 at distance 10 to 20 at distance 100. At 55 it is
    // halfway, (55 - 10) / (100 - 10) = 0.5, so 100 - 0.5 x 80 = 60. The outer radius itself still
    // counts and gives 20, while 100.5 gets nothing. The last target is near enough at 60 but has
    // the wall in between.
    struct {
        const char* name;
        Vec3 at;
        int hit;
        float damage;
    } const kCases[] = {
        {"inside_inner", Vec3(0, 0, 5), 1, 100.0f},
        {"halfway", Vec3(0, 0, -55), 1, 60.0f},
        {"at_outer", Vec3(-100, 0, 0), 1, 20.0f},
        {"beyond", Vec3(-100.5f, 0, 0), 0, 0.0f},
        {"behind_wall", Vec3(60, 0, 0), 0, 0.0f},
    };
    std::vector<CEventKeeper*> targets;
    for (const auto& c : kCases)
        targets.push_back(Target(c.name, c.at));
    // The source has a box at the centre of its own blast, so it would take the full 100 if it
    // were not left out.
    CreateExplosion(source, Vec3(0, 0, 0), 10, 80, 100, 20, 500, 2);
    EXPECT_TRUE(Delivered(source).empty()) << "the source is spared";
    for (size_t i = 0; i < targets.size(); ++i) {
        const auto& c = kCases[i];
        const auto events = Delivered(targets[i]);
        ASSERT_EQ(int(events.size()), c.hit) << c.name;
        if (!c.hit)
            continue;
        EXPECT_EQ(events[0].type, OE_DAMAGE);
        EXPECT_EQ(Sender(events[0]), source) << c.name << ": the damage names its source's game object";
        const t_damage_payload payload = Damage(events[0]);
        EXPECT_EQ(payload.damage_type, 3);
        EXPECT_NEAR(payload.amount, c.damage, 1e-3f) << c.name;
        EXPECT_EQ(payload.spare[0], 100.0f);
        EXPECT_EQ(payload.spare[1], 500.0f);
        EXPECT_EQ(payload.spare[2], 2.0f);
        // The direction times the target's position gives the distance when the direction is of
        // unit length and points at the target. The tolerance of 0.3 per cent grows with the
        // distance, as the error of the fast normalisation does.
        EXPECT_NEAR(payload.hit_direction[0] * c.at.x + payload.hit_direction[2] * c.at.z, Vec3Length(c.at), 0.003f * Vec3Length(c.at))
            << "the unit direction from the centre (fast normalisation)";
        EXPECT_EQ(payload.bullet, 0);
    }

    // No band between the radii (range 0): the centre damage, never NaN.
    CreateExplosion(source, Vec3(0, 0, 5), 0, 0, 75, 20, 500, 2);
    auto events = Delivered(targets[0]);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(Damage(events[0]).amount, 75.0f);

    // Non-finite values and a null source do nothing.
    CreateExplosion(source, Vec3(0, 0, 0), 10, NAN, 100, 20, 500, 2);
    CreateExplosion(nullptr, Vec3(0, 0, 0), 10, 80, 100, 20, 500, 2);
    EXPECT_TRUE(Delivered(targets[0]).empty());

    // The notice reaches the same seen objects within 1.25 x its radius, without damage.
    ExplosionNotify(source, 80);
    for (size_t i = 0; i < targets.size(); ++i) {
        const auto notices = Delivered(targets[i]);
        ASSERT_EQ(int(notices.size()), kCases[i].hit) << kCases[i].name;
        if (kCases[i].hit) {
            EXPECT_EQ(notices[0].type, OE_EXPLOSION_NOTICE);
            EXPECT_EQ(Sender(notices[0]), source);
        }
    }
}

TEST_F(GameUtilsTest, APhysicsDrivenNodeTakesAndGivesItsVelocitiesAndSwitches)
{
    CMovingRigid body;
    auto* crate = Box<CPhysBox>("crate", Vec3(-1, -1, -1), Vec3(1, 1, 1), false);
    crate->m_phys = &body;

    // Chosen for a whole length: (3, 4, 0) has the speed 5, and the turning rate of -2 has the
    // speed 2, without its sign.
    EXPECT_EQ(SetPhysVelocity(crate, Vec3(3, 4, 0), Vec3(0, 0, -2)), 1);
    Vec3 v, w;
    float v_speed = 0, w_speed = 0;
    EXPECT_EQ(GetPhysVelocity(crate, &v, &v_speed, &w, &w_speed), 1);
    EXPECT_EQ(v.y, 4.0f);
    EXPECT_EQ(w.z, -2.0f);
    EXPECT_NEAR(v_speed, 5.0f, 0.01f) << "the fast estimate of the length";
    EXPECT_NEAR(w_speed, 2.0f, 0.01f);
    EXPECT_EQ(GetPhysVelocity(crate, nullptr, &v_speed, nullptr, nullptr), 1) << "outputs may be null";

    // Non-finite velocities never reach the body.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(SetPhysVelocity(crate, Vec3(nan, 0, 0), Vec3(0, 0, 0)), 0);
    EXPECT_EQ(SetPhysVelocity(crate, Vec3(0, 0, 0), Vec3(0, INFINITY, 0)), 0);
    // The x from the first call is still there, so both refused calls left the body as it was. A
    // finite half does not help: the second call has a good linear velocity and is refused for its
    // angular one.
    EXPECT_EQ(body.v.x, 3.0f);

    EXPECT_EQ(IsPhysicsEnabled(crate), 1);
    // Two separate switches are tried here: enabling belongs to the node's physics as a whole,
    // while active and inactive go by the sleep of the body.
    EXPECT_EQ(EnablePhysics(crate, 0), 1);
    EXPECT_EQ(IsPhysicsEnabled(crate), 0);
    EXPECT_EQ(SetPhysActive(crate, 0), 1);
    EXPECT_EQ(IsPhysInactive(crate), 1);
    EXPECT_EQ(SetPhysActive(crate, 1), 1);
    EXPECT_EQ(IsPhysInactive(crate), 0);
}

TEST_F(GameUtilsTest, ObjectsThatAreNotPhysicsDrivenAnswerZeroAndZeroTheGivenOutputs)
{
    CMovingRigid body;
    auto* bare_node = Box<CPhysBox>("bare", Vec3(-1, -1, -1), Vec3(1, 1, 1), false);  // no physics object
    auto* helper = Make("helper");  // not a geometry node
    // Three ways of not being driven by physics: no object at all, a geometry node whose physics
    // object is null, and a scene object that is no geometry node. The utilities have to pass each
    // of these tests before they touch a body.
    CSceneObject* const kObjects[] = {nullptr, bare_node, helper};
    for (CSceneObject* object : kObjects) {
        // Starts from 7 so that a zero afterwards must have been written by the call, even though
        // the call answers 0.
        Vec3 v(7, 7, 7), w(7, 7, 7);
        float v_speed = 7, w_speed = 7;
        EXPECT_EQ(GetPhysVelocity(object, &v, &v_speed, &w, &w_speed), 0);
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_EQ(w.y, 0.0f);
        EXPECT_EQ(v_speed, 0.0f);
        EXPECT_EQ(w_speed, 0.0f);
        EXPECT_EQ(SetPhysVelocity(object, Vec3(1, 0, 0), Vec3(0, 0, 0)), 0);
        EXPECT_EQ(IsPhysicsEnabled(object), 0);
        EXPECT_EQ(EnablePhysics(object, 1), 0);
        EXPECT_EQ(SetPhysActive(object, 1), 0);
        // Answers 0 here as well, so a 0 means "not known to be asleep" and does not prove that
        // there is an active body.
        EXPECT_EQ(IsPhysInactive(object), 0);
    }
    EXPECT_EQ(body.v.x, 0.0f);
}

TEST_F(GameUtilsTest, LineOfSightLooksFromBoxCentresOrTheAgentsBonesPastTheWall)
{
    // The wall reaches y = 10: lines at y = 0 are blocked, lines at y = 20 pass over it.
    Wall(10);
    CSceneObject* box_a = Box("box_a", Vec3(-1, -1, -1), Vec3(1, 1, 1));
    CSceneObject* box_b = Box("box_b", Vec3(99, -1, -1), Vec3(101, 1, 1));
    // From the low centre at (0, 0, 0) to this box's centre at (100, 20, 0) the line is at height
    // 9 where it meets the wall at x = 45, just under the top of 10, so it is blocked. From a bone
    // at height 20 the line stays level and passes over.
    CSceneObject* high_box = Box("high_box", Vec3(99, 19, -1), Vec3(101, 21, 1));
    CSceneObject* eyes_high = Agent("eyes_high", {{1, Vec3(0, 20, 0)}});
    CSceneObject* eyes_low = Agent("eyes_low", {{1, Vec3(0, 0, 0)}});
    CSceneObject* no_head = Agent("no_head", {{7, Vec3(0, 20, 0)}});
    // The bones are placed so that the choice shows in the answer. Bone 7 is in plain view here,
    // yet bone 1 behind the wall decides, so the first bone that exists is the one looked at and
    // the others are not tried after it fails. The cases together give the order 1, 7, 2, 6.
    CSceneObject* chest_high = Agent("chest_high", {{7, Vec3(100, 20, 0)}, {2, Vec3(100, 0, 0)}, {1, Vec3(100, 0, 0)}});
    CSceneObject* pelvis_low = Agent("pelvis_low", {{2, Vec3(100, 0, 0)}, {6, Vec3(100, 20, 0)}});
    // Bone 4 is high enough to be seen but is not among the bones that are looked for, so this
    // agent counts as not visible.
    CSceneObject* boneless = Agent("boneless", {{4, Vec3(100, 20, 0)}});
    struct {
        CSceneObject* a;
        CSceneObject* b;
        int clear;
        const char* why;
    } const kCases[] = {
        {box_a, box_b, 0, "box centres behind the wall"},
        {box_a, high_box, 0, "from the low centre"},
        {eyes_high, high_box, 1, "from the agent's bone 1 over the wall, past its own box"},
        {eyes_low, high_box, 0, "bone 1 low"},
        {no_head, high_box, 0, "an agent without bone 1 does not look"},
        {eyes_high, chest_high, 0, "bone 1 comes first of B's bones"},
        {eyes_high, pelvis_low, 0, "bone 2 comes before bone 6"},
        {eyes_high, boneless, 0, "none of B's bones"},
        {eyes_high, nullptr, 0, "no object"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(LineOfSight(m_scene.get(), c.a, c.b, 0), c.clear) << c.why;
    // Bone 7 comes before bone 2 (the line passes over the high box).
    CSceneObject* order = Agent("order", {{7, Vec3(100, 30, 0)}, {2, Vec3(100, 0, 0)}});
    // At x = 99 this line is at height 29.9, above the top of high_box at 21, so only the choice
    // of the bone can change the answer.
    EXPECT_EQ(LineOfSight(m_scene.get(), eyes_high, order, 0), 1);

    // Ends at x = 90, short of the boxes that start at 99. The last argument of 1 is what the flag
    // check on the next line is about.
    EXPECT_EQ(RayClear(m_scene.get(), nullptr, Vec3(0, 20, 0), nullptr, Vec3(90, 20, 0), 1), 1);
    EXPECT_EQ(m_traces.last_flags, t_trace_query::kAllHits);
    // A line that cannot be traced counts as blocked, not as clear.
    EXPECT_EQ(RayClear(m_scene.get(), box_a, Vec3(0, 0, 0), box_b, Vec3(NAN, 0, 0), 0), 0);
}

TEST_F(GameUtilsTest, ThrowTraceReachesTheTargetOrNamesTheWallThatBlocksIt)
{
    const Vec3 from(0, 0, 0), to(100, 0, 0);
    // Both outputs start with leftover values, so the checks show that a throw that succeeds
    // writes the velocity and sets the blocker to null.
    Vec3 launch(9, 9, 9);
    CSceneObject* blocker = Make("stale");
    ASSERT_EQ(ThrowTrace(m_game.get(), from, to, 150, 300, nullptr, nullptr, 0, &launch, &blocker, 1), 1);
    EXPECT_EQ(blocker, nullptr);
    ASSERT_GT(launch.x, 0.0f);
    // The time of flight follows from the even horizontal speed: 100 / launch.x. Put into the
    // height, launch.y x t less half of 98.1 x t x t, it has to come out near 0, the height of the
    // target.
    const float t = to.x / launch.x;
    EXPECT_NEAR(launch.y * t - 0.5f * 98.1f * t * t, 0.0f, 0.5f) << "the arc comes down on the target";
    EXPECT_EQ(launch.z, 0.0f);

    // Made after the first throw, which needed a free path, and so high that the arc cannot pass
    // over it.
    CBoxNode* wall = Wall(100000);
    // Counted after the first throw, which ran with debug on and may have drawn lines of its own.
    const int lines = m_game->GetDebugPrimitives().GetCount();
    // Debug off has to come first: the count then stays at lines + 0, and the second pass adds the
    // one line that makes it lines + 1.
    for (int debug : {0, 1}) {
        EXPECT_EQ(ThrowTrace(m_game.get(), from, to, 150, 300, nullptr, nullptr, 1, &launch, &blocker, debug), 0);
        EXPECT_EQ(blocker, wall);
        // A blocked throw zeroes the velocity, so the good one from the first call cannot be used
        // by mistake.
        EXPECT_EQ(launch.x, 0.0f);
        EXPECT_EQ(m_game->GetDebugPrimitives().GetCount(), lines + debug) << "the red line only with debug";
    }
    // The ignored objects are thrown through.
    EXPECT_EQ(ThrowTrace(m_game.get(), from, to, 150, 300, nullptr, wall, 0, &launch, &blocker, 0), 1);
    EXPECT_EQ(ThrowTrace(m_game.get(), from, Vec3(NAN, 0, 0), 150, 300, nullptr, nullptr, 0, &launch, &blocker, 0), 0);
}

TEST_F(GameUtilsTest, TheMaterialUnderAPointComesFromTheCachedGroundWhenItIsNearElseFromTheScene)
{
    CAIMaterial cached_mat, scene_mat;
    // Not solid, so a scene trace cannot find it: when its material comes back, it can have come
    // only through the cache.
    auto* near_ground = Box<CMaterialBox>("near", Vec3(-100, -1, -100), Vec3(100, 0, 100), false);
    near_ground->m_material = &cached_mat;
    auto* low_ground = Box<CMaterialBox>("low", Vec3(-100, -11, -100), Vec3(100, -10, 100));
    low_ground->m_material = &scene_mat;

    // The cached ground has its top at 0 and answers for points up to 2 above it. At height 5 the
    // scene is asked instead and finds the low ground at -10, which is 15 below, so the limit of 2
    // applies to the cache and not to the scene trace. What the scene finds then replaces the
    // cached object.
    struct {
        float height;
        CSceneObject* cached;
        CAIMaterial* material;
        CSceneObject* cached_after;
    } const kCases[] = {
        {1.0f, near_ground, &cached_mat, near_ground},  // cached hit 1 below
        {2.0f, near_ground, &cached_mat, near_ground},  // exactly 2 below
        {5.0f, near_ground, &scene_mat, low_ground},    // too far below: the scene
        {1.0f, nullptr, &scene_mat, low_ground},
        {1.0f, low_ground, &scene_mat, low_ground},     // the cache need not be above the point
    };
    for (const auto& c : kCases) {
        t_ai_material_cache cache{c.cached};
        EXPECT_EQ(GetAIMaterialAtPos_Slow(m_scene.get(), Vec3(0, c.height, 0), nullptr, &cache), c.material)
            << c.height;
        EXPECT_EQ(cache.object, c.cached_after) << c.height;
    }

    // The ignored ground, a point over nothing and a non-finite point: no material, the cache kept.
    t_ai_material_cache empty;
    // Once the low ground is ignored, nothing solid is left for the trace, and near_ground is not
    // seen without a cache that names it.
    EXPECT_EQ(GetAIMaterialAtPos_Slow(m_scene.get(), Vec3(0, 1, 0), low_ground, &empty), nullptr);
    EXPECT_EQ(empty.object, nullptr);
    t_ai_material_cache cache{near_ground};
    // At x = 500 the point is past the edge of both grounds, which end at 100. A miss leaves the
    // cached object in place, so it can answer again when the point comes back.
    EXPECT_EQ(GetAIMaterialAtPos_Slow(m_scene.get(), Vec3(500, 1, 0), nullptr, &cache), nullptr);
    EXPECT_EQ(GetAIMaterialAtPos_Slow(m_scene.get(), Vec3(NAN, 1, 0), nullptr, &cache), nullptr);
    EXPECT_EQ(cache.object, near_ground);

    t_trace_hit hit;
    // The hit is written by hand: the material comes from the object and the point it names, and
    // no trace is made to look for them.
    hit.object = low_ground;
    hit.mesh_hit.point = Vec3(0, -10, 0);
    hit.mesh_hit.normal = Vec3(0, 1, 0);
    EXPECT_EQ(GetHitAIMaterial(hit), &scene_mat);
    hit.object = nullptr;
    EXPECT_EQ(GetHitAIMaterial(hit), nullptr);
}

TEST_F(GameUtilsTest, AnAgentsFootGroundIsTheMaterialUnderTheFootAndItsObjectIsKept)
{
    CAIMaterial gravel, silent;
    // Values unlike one another, so a scale and an offset that were swapped on their way into the
    // sound would show.
    gravel.m_footstep_snd = "foot_gravel";
    gravel.m_footstep_volume_scale = 0.5f;
    gravel.m_footstep_volume_bias = 0.25f;
    auto* ground = Box<CMaterialBox>("ground", Vec3(-100, -1, -100), Vec3(100, 0, 100));
    ground->m_material = &gravel;
    auto* agent = MakeModel<CAgent>("walker");
    CAgent::t_foot_sound sound;
    ASSERT_TRUE(agent->QueryFootGround(Vec3(0, 1, 0), &sound));
    EXPECT_STREQ(sound.name, "foot_gravel");
    EXPECT_EQ(sound.gain_scale, 0.5f);
    EXPECT_EQ(sound.gain_offset, 0.25f);
    EXPECT_STREQ(agent->FootSoundAt(Vec3(0, 1, 0)).name, "foot_gravel");
    // The ground hit last is asked first: it answers even once the scene's traces miss it.
    m_traces.boxes.clear();
    ASSERT_TRUE(agent->QueryFootGround(Vec3(5, 1, 5), &sound));
    EXPECT_STREQ(sound.name, "foot_gravel");
    // A material without a footstep sound keeps the default name; no ground gives the defaults.
    ground->m_material = &silent;
    EXPECT_STREQ(agent->FootSoundAt(Vec3(0, 1, 0)).name, "player_foot_default");
    // The list of solid boxes is still empty, so the kept ground is the one thing that could
    // answer. Its top is at 0, and 10 above that is more than the 2 up to which a kept ground is
    // accepted.
    EXPECT_FALSE(agent->QueryFootGround(Vec3(0, 10, 0), &sound)) << "the kept ground lies too far below";
}

TEST_F(GameUtilsTest, AnExplosionImpulseGoesToThePhysicsAndToTheActuatorsAround)
{
    // A local that ends before TearDown runs; TearDown clears the scene's pointer to it before it
    // touches the objects.
    CBlastWorld world;
    m_scene->m_sim_ctx = &world;
    auto* rope = Make<CBlastActuator>("rope");
    // The helper stands first to show that an object which is no actuator is passed over without
    // ending the walk.
    m_traces.around = {Make("helper"), rope};
    EXPECT_EQ(ExplosionImpulse(m_scene.get(), Vec3(5, 0, 0), 100, 800, 2), 1);
    ASSERT_EQ(world.queries.size(), 1u);
    EXPECT_EQ(world.queries[0].centre.x, 5.0f);
    EXPECT_EQ(world.queries[0].radius, 100.0f);
    EXPECT_EQ(world.queries[0].value, 800.0f);
    EXPECT_EQ(world.queries[0].flag, 1);
    ASSERT_EQ(rope->blasts.size(), 1u);
    // The actuator gets the same centre, radius and strength as the physics, and in addition the
    // attenuation of 2, which is not checked on the physics side.
    EXPECT_EQ(rope->blasts[0], (std::vector<float>{5, 100, 800, 2}));

    EXPECT_EQ(ExplosionImpulse(m_scene.get(), Vec3(5, 0, 0), NAN, 800, 2), 0);
    EXPECT_EQ(ExplosionImpulse(nullptr, Vec3(5, 0, 0), 100, 800, 2), 0);
    EXPECT_EQ(world.queries.size(), 1u) << "non-finite values never reach the physics";
    EXPECT_EQ(rope->blasts.size(), 1u);
}

TEST_F(GameUtilsTest, AnAgentIsKnownByItsGameObject)
{
    // The question is put to the scene object and answered by the game object bound to it; a
    // helper without an agent and a null pointer both give 0.
    EXPECT_EQ(IsAgent(Agent("soldier", {})), 1);
    EXPECT_EQ(IsAgent(Make("helper")), 0);
    EXPECT_EQ(IsAgent(nullptr), 0);
}

TEST_F(GameUtilsTest, ABulletImpactTakesItsParticlesSoundAndDecalFromTheHitMaterial)
{
    CAIMaterial wood, huge, tiny;
    wood.m_particle_fx = "Particles\\BulletImpacts\\wood.def";
    wood.m_sound = "impact_wood";
    wood.m_impact_decal[CAIMaterial::DECAL_BULLET] = 7;
    wood.m_impact_decal_size[CAIMaterial::DECAL_BULLET] = 4.0f;
    // The sizes lie on both sides of the accepted range: 25 is cut down to 10, and 0.05 is under
    // 0.1 and gives no decal. Neither material names particles or a sound, so the default
    // particles appear and nothing is heard.
    huge.m_impact_decal[CAIMaterial::DECAL_BULLET] = 8;
    huge.m_impact_decal_size[CAIMaterial::DECAL_BULLET] = 25.0f;
    tiny.m_impact_decal[CAIMaterial::DECAL_BULLET] = 9;
    tiny.m_impact_decal_size[CAIMaterial::DECAL_BULLET] = 0.05f;
    auto* wall = Box<CMaterialBox>("wall", Vec3(45, -100, -100), Vec3(55, 100, 100), false);
    // The agent carries the wood material for the whole test; the material column of the table is
    // for the wall. That is why the agent rows have a sound although their material is null.
    CSceneObject* agent = FleshAgent("soldier", &wood, Vec3(50, 0, 0));
    const char* const kDefault = "Particles\\BulletImpacts\\bullet_impact_default.def";
    const char* const kBlood = "Particles\\BulletImpacts\\blood_streak.def";
    struct {
        const char* name;
        CSceneObject* object;
        CAIMaterial* material;  // the wall's
        int blood;
        const char* particles;  // null: none
        float decal_size;       // 0: no decal
        int sound;
    } const kCases[] = {
        {"material", wall, &wood, 0, "Particles\\BulletImpacts\\wood.def", 4.0f, 1},
        {"capped decal", wall, &huge, 0, kDefault, 10.0f, 0},
        {"decal below 0.1", wall, &tiny, 0, kDefault, 0.0f, 0},
        {"no material", wall, nullptr, 0, kDefault, 0.0f, 0},
        {"agent with blood", agent, nullptr, 1, kBlood, 0.0f, 1},
        {"agent without blood", agent, nullptr, 0, nullptr, 0.0f, 1},
    };
    const Vec3 point(45, 3, 4), normal(-1, 0, 0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        wall->m_material = c.material;
        // The recorders add up over calls, so each case starts by emptying them.
        m_particles->spawns.clear();
        Decals().decals.clear();
        m_sounds.played.clear();
        // Has to stand right before the effect, since it tells the random values the effect is
        // about to draw; a draw in between would shift them. Only r[2] is used below, for the
        // decal's size.
        const std::vector<float> r = Draws(4);  // the cone's two, the decal's scale and turn
        ASSERT_EQ(BulletImpactEffect(m_game.get(), Vec3(1, 0, 0), HitOn(c.object, point, normal), c.blood, 0), 1);

        ASSERT_EQ(m_particles->spawns.size(), c.particles ? 1u : 0u);
        if (c.particles) {
            const CRecordingPSysMgr::t_spawn& spawn = m_particles->spawns[0];
            EXPECT_EQ(spawn.file, c.particles);
            // Elements 3, 7 and 11 hold the translation, so element 2 is the x of the third axis,
            // the forward one. The normal is (-1, 0, 0), so the negated value is the cosine of the
            // angle between the two.
            EXPECT_EQ(spawn.matrix.m[3], point.x);
            EXPECT_EQ(spawn.matrix.m[7], point.y);
            EXPECT_EQ(spawn.matrix.m[11], point.z);
            const float facing = -spawn.matrix.m[2];  // the forward axis along the normal
            // The angle is 25 degrees in radians, with a cosine of about 0.906. The next check
            // demands that the direction is not just the normal itself, which would give exactly
            // 1.
            EXPECT_GE(facing, std::cos(0.43633232f) - 1e-4f) << "within the cone";
            EXPECT_LT(facing, 1.0f - 1e-6f) << "a drawn direction";
            EXPECT_EQ(spawn.time, m_engine->GetGameFloat());
        }
        ASSERT_EQ(m_sounds.played.size(), size_t(c.sound));
        if (c.sound) {
            EXPECT_EQ(m_sounds.played[0].name, "impact_wood");
            EXPECT_EQ(m_sounds.played[0].position.y, point.y);
            EXPECT_EQ(m_sounds.played[0].position.z, point.z);
            EXPECT_EQ(m_sounds.played[0].gain, 1.0f);
        }
        ASSERT_EQ(Decals().decals.size(), c.decal_size > 0.0f ? 1u : 0u);
        if (c.decal_size > 0.0f) {
            const CRecordingDecals::t_decal& decal = Decals().decals[0];
            // The draw scales the size by 0.9 to 1.1, so the wood decal of 4 comes out between 3.6
            // and 4.4. The limit of 10 applies before this scaling: the capped decal can reach 11.
            const float size = c.decal_size * (0.9f + 0.2f * r[2]);
            EXPECT_NEAR(decal.width, size, 1e-4f);
            EXPECT_NEAR(decal.height, size, 1e-4f);
            EXPECT_EQ(decal.material, c.material->m_impact_decal[CAIMaterial::DECAL_BULLET]);
            EXPECT_EQ(decal.target, wall);
            // The fast normalisation's error: about 0.002.
            const Vec3 offset_point = Vec3Sub(point, Vec3Scale(normal, Decals().GetBulletSurfOffset()));
            EXPECT_NEAR(decal.position.x, offset_point.x, 5e-3f) << "moved along the reversed normal";
            EXPECT_NEAR(decal.direction.x, 1.0f, 3e-3f) << "projected into the surface";
            EXPECT_NEAR(decal.up.x, 0.0f, 1e-3f) << "turned about the normal";
            EXPECT_NEAR(Vec3Length(decal.up), 1.0f, 1e-3f);
            EXPECT_EQ(decal.depth, Decals().GetBulletProjectDepth());
        }
    }
    // Nothing for non-finite values or without a game.
    EXPECT_EQ(BulletImpactEffect(m_game.get(), Vec3(NAN, 0, 0), HitOn(wall, point, normal), 1, 1), 1);
    EXPECT_EQ(BulletImpactEffect(nullptr, Vec3(1, 0, 0), HitOn(wall, point, normal), 1, 1), 1);
    // The last case of the table spawned no particles and its list was cleared beforehand, so the
    // list was empty before these two calls. Both answer 1 although they do nothing.
    EXPECT_TRUE(m_particles->spawns.empty());
}

TEST_F(GameUtilsTest, AnAgentsHitThrowsTwoToFourBloodDecalsInItsConeOntoTheSurfacesBehind)
{
    CAIMaterial flesh;
    CSceneObject* agent = FleshAgent("soldier", &flesh, Vec3(0, 0, 0));
    FleshAgent("bystander", &flesh, Vec3(10, 0, 0));  // agents take no blood
    m_traces.around.push_back(Make("helper"));       // nor helpers
    auto* wall = Box<CMaterialBox>("wall", Vec3(24, -1000, -1000), Vec3(26, 1000, 1000), false);
    // Faces back towards the agent, against the flight of the blood along +x.
    wall->m_normal = Vec3(-1, 0, 0);
    m_traces.around.push_back(wall);
    const std::set<uint32_t> kBloodShaders = {m_engine->GetDebugShaderHandle(21), m_engine->GetDebugShaderHandle(22)};

    std::set<size_t> counts;
    // The count is drawn anew for each seed; a dozen seeds are used so that each of the three
    // possible counts turns up, which the check after the loop demands.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        Decals().decals.clear();
        g_random.Seed(seed);
        g_random.Reload();
        // Repeats the effect's draws in their order to learn the count and the cone in advance.
        // The generator is then seeded and reloaded in the same way, so the effect draws the same
        // values again. An extra draw in the effect ahead of these two would break the forecast.
        for (int i = 0; i < 2; ++i)
            Random();  // the impact's cone
        const float count_r = GameRandom(), cone_r = GameRandom();
        g_random.Seed(seed);
        g_random.Reload();
        ASSERT_EQ(BulletImpactEffect(m_game.get(), Vec3(1, 0, 0), HitOn(agent, Vec3(0, 0, 0), Vec3(-1, 0, 0)), 1, 1),
                  1);
        // A draw in [0, 1) gives 2 + 0, 1 or 2: for instance 0.5 gives int(1.5) = 1 and so 3
        // decals.
        const size_t count = size_t(2 + int(3.0f * count_r));
        // Between 15 and 35 degrees in radians; a draw of 0.5 gives 25 degrees.
        const float cone = 0.26179942f + 0.34906587f * cone_r;
        ASSERT_EQ(Decals().decals.size(), count);
        counts.insert(count);
        for (const CRecordingDecals::t_decal& decal : Decals().decals) {
            EXPECT_EQ(decal.target, wall);
            EXPECT_EQ(kBloodShaders.count(decal.material), 1u);
            // The wall is nearer than the least distance: sizes of the first range, each side
            // scaled by [0.5, 1.5).
            EXPECT_GE(decal.width, 4.0f * 0.5f);
            EXPECT_LT(decal.height, 5.0f * 1.5f);
            // Takes the small offset off again to get back the point on the wall, whose near face
            // is at x = 24. The blood starts at the origin and flies along +x, so x over the
            // length of that point is the cosine of its angle to the shot.
            const Vec3 surface = Vec3Sub(decal.position, Vec3Scale(decal.direction, Decals().GetBulletSurfOffset()));
            EXPECT_NEAR(surface.x, 24.0f, 1e-3f);
            EXPECT_LE(std::acos(surface.x / Vec3Length(surface)), cone + 1e-3f) << "within the drawn cone";
        }
    }
    EXPECT_EQ(counts, (std::set<size_t>{2, 3, 4}));

    // Without splatter no blood; the ignored object takes none; a zero direction answers 0.
    Decals().decals.clear();
    const t_trace_hit hit = HitOn(agent, Vec3(0, 0, 0), Vec3(-1, 0, 0));
    ASSERT_EQ(BulletImpactEffect(m_game.get(), Vec3(1, 0, 0), hit, 1, 0), 1);
    // The wall is the only surface that takes blood, so ignoring it leaves no decal, yet the call
    // still answers 1. The next two calls answer 0 because the direction is too short to normalise
    // and a distance is not a number.
    EXPECT_EQ(BloodSplatterDecals(m_scene.get(), hit, Vec3(1, 0, 0), 30, 40, {4, 5}, {5, 8}, 3, 0.3f, wall), 1);
    EXPECT_EQ(BloodSplatterDecals(m_scene.get(), hit, Vec3(0.0005f, 0, 0), 30, 40, {4, 5}, {5, 8}, 3, 0.3f, nullptr),
              0);
    EXPECT_EQ(BloodSplatterDecals(m_scene.get(), hit, Vec3(1, 0, 0), 30, NAN, {4, 5}, {5, 8}, 3, 0.3f, nullptr), 0);
    // Covers the four calls above together, the ones that answered 1 as well as the refused ones.
    EXPECT_TRUE(Decals().decals.empty());
    // Sizes between the two ranges by the distance: at the greatest distance the second range.
    wall->SetBox(Vec3(40, -1000, -1000), Vec3(42, 1000, 1000));
    // With a cone of 0 the blood flies straight along x, so the distance is exactly where the wall
    // begins. At 40 the wall is no longer reached, so the greatest distance itself is excluded.
    ASSERT_EQ(BloodSplatterDecals(m_scene.get(), hit, Vec3(1, 0, 0), 30, 40, {4, 5}, {50, 80}, 4, 0.0f, nullptr), 1);
    ASSERT_EQ(Decals().decals.size(), 0u) << "beyond the greatest distance";
    // At 39.9 the distance is 0.99 of the way from 30 to 40, so the smallest size is 4 + 0.99 x
    // (50 - 4) = 49.54, and half of that for the lowest side scale is about 24.8, just above the
    // bound of 24.5.
    wall->SetBox(Vec3(39.9f, -1000, -1000), Vec3(42, 1000, 1000));
    ASSERT_EQ(BloodSplatterDecals(m_scene.get(), hit, Vec3(1, 0, 0), 30, 40, {4, 5}, {50, 80}, 4, 0.0f, nullptr), 1);
    for (const CRecordingDecals::t_decal& decal : Decals().decals)
        EXPECT_GE(decal.width, 0.5f * 49.0f) << "near the second range";
}

TEST_F(GameUtilsTest, AWaypointsSectorIsTheWordItsSetHoldsForIt)
{
    auto* set = Make<CWaypointData>("ai_waypoints");
    for (int i = 0; i < 3; ++i)
        ASSERT_GE(set->AddWaypoint(Vec3(float(10 * i), 0, 0), -1), 0);
    CAISector sector(nullptr, 0);
    set->SetWaypointObject(0, &sector);
    // An object of another class in the place of a sector, which must give null and not a wrongly
    // cast pointer.
    set->SetWaypointObject(2, Make("not_a_sector"));

    EXPECT_EQ(GameUtilsGetWaypointSector(m_scene.get(), 0), nullptr) << "no set in the scene";
    m_scene->m_level_object = set;
    // Index 0 holds a sector, 1 was left without an object and 2 holds the helper. With three
    // waypoints, 3 is the first index past the end, and -1 lies before the start.
    struct {
        int index;
        CAISector* sector;
    } const kCases[] = {{0, &sector}, {1, nullptr}, {2, nullptr}, {3, nullptr}, {-1, nullptr}};
    for (const auto& c : kCases)
        EXPECT_EQ(GameUtilsGetWaypointSector(m_scene.get(), c.index), c.sector) << c.index;
    EXPECT_EQ(GameUtilsGetWaypointSector(nullptr, 0), nullptr);

    // This call takes a handle to the set, so it depends neither on the scene nor on its level
    // object.
    const CObjRef handle(*set->GetSceneObjectRef());
    EXPECT_EQ(GetWaypointWord(handle, 0), &sector);
    EXPECT_EQ(GetWaypointWord(CObjRef(*Make("helper")->GetSceneObjectRef()), 0), nullptr) << "not a waypoint set";
    // Declared outside the block so that the handle outlives the set it names. Inside, the set
    // answers; once it is destroyed, the same handle must resolve to null and not to the old
    // memory.
    CObjRef stale;
    {
        auto gone = std::make_unique<CWaypointData>(m_scene.get());
        gone->AddWaypoint(Vec3(0, 0, 0), -1);
        gone->SetWaypointObject(0, &sector);
        stale = CObjRef(*gone->GetSceneObjectRef());
        EXPECT_EQ(GetWaypointWord(stale, 0), &sector);
    }
    EXPECT_EQ(GetWaypointWord(stale, 0), nullptr);
}

TEST_F(GameUtilsTest, TheDebugHelpersDrawACrossALineAndOffsetAHit)
{
    EXPECT_EQ(DebugCross(Vec3(0, 0, 10)), 1) << "no debug device: nothing";
    CRecordingRendDevice device;
    // The device is a global shared with other tests, and the one put in here is a local. It is
    // put back before the first ASSERT below, since a failed ASSERT leaves the function at once
    // and would leave the global pointing at a dead device.
    CRendDevice* const saved = g_GuiDebugDevice;
    g_GuiDebugDevice = &device;
    const Vec3 point(1, 2, 10);
    Vec3 screen;
    int flag = 0;
    // Asks the same device where the point falls on the screen, so the expected cross does not
    // depend on how the device projects.
    device.ProjectPoints(&point, sizeof point, &screen, sizeof screen, 1, &flag);
    EXPECT_EQ(DebugCross(point), 1);
    EXPECT_EQ(DebugCross(Vec3(NAN, 0, 0)), 1);
    g_GuiDebugDevice = saved;
    // One cross makes two lines, a level one and an upright one, each reaching 50 to both sides of
    // the centre. The second call, with a point that is not a number, added none.
    ASSERT_EQ(device.m_lines.size(), 2u);
    EXPECT_EQ(device.m_lines[0].from.x, screen.x - 50.0f);
    EXPECT_EQ(device.m_lines[0].to.x, screen.x + 50.0f);
    EXPECT_EQ(device.m_lines[1].from.y, screen.y - 50.0f);
    EXPECT_EQ(device.m_lines[1].to.y, screen.y + 50.0f);
    EXPECT_EQ(device.m_lines[1].colour, 0xFFFF0000u);
    EXPECT_EQ(device.m_lines[0].is_3d, 0);

    const int lines = m_game->GetDebugPrimitives().GetCount();
    EXPECT_EQ(DebugLine(m_game.get(), Vec3(0, 0, 0), Vec3(0, 10, 0), 0xFF00FF00u), 1);
    // Answers 1 like the good line but adds nothing, which is why the count below grows by one and
    // not by two.
    EXPECT_EQ(DebugLine(m_game.get(), Vec3(0, 0, 0), Vec3(0, INFINITY, 0), 0xFF00FF00u), 1);
    EXPECT_EQ(m_game->GetDebugPrimitives().GetCount(), lines + 1);

    Vec3 out;
    OffsetAlongNormal(HitOn(nullptr, Vec3(1, 2, 3), Vec3(0, 0, -4)), &out);  // not a unit normal
    // The normal of length 4 is brought to unit length first, so the point moves by 2.5 from z = 3
    // to 0.5; used as it is, the normal would move it by 10 to -7.
    EXPECT_NEAR(out.z, 3.0f - 2.5f, 0.01f);
    EXPECT_EQ(out.x, 1.0f);

    CAIMaterial plain, fragile, reflecting;
    // Carries both flags, while the next material has just the second one. The answers 1 and 0
    // together show that FRAGILE is the flag that decides.
    fragile.m_flags = CAIMaterial::FRAGILE | CAIMaterial::REFLECTS_BULLETS;
    reflecting.m_flags = CAIMaterial::REFLECTS_BULLETS;
    EXPECT_EQ(IsAIMaterialFlagged(&fragile), 1);
    EXPECT_EQ(IsAIMaterialFlagged(&reflecting), 0);
    EXPECT_EQ(IsAIMaterialFlagged(&plain), 0);
    EXPECT_EQ(IsAIMaterialFlagged(nullptr), 0);
}

}  // namespace
}  // namespace gameobjects_test
