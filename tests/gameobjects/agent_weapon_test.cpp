// The agent's weapons and sound positions: the weapon class of a firearm's
// kind and its cache, the ejection transform handed to the shell extractor,
// the extractor's life in the scene of a plug-in context, the agents' shared
// sound-channel handler, and the controlled agent's feet and ear.
#include "model_fixture.h"

#include "anim/anim_object.h"
#include "core/dde/dde_types.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/math/matrix_utils.h"
#include "game/base/game_base.h"
#include "game/client/client_game.h"
#include "gameobjects/agent/agent.h"
#include "quorv/engine/quorv_phys_mgr.h"
#include "quorv/shells/quorv_shell_extractor.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_objects.h"
#include "scene/graph/scene_visitor_ctx.h"
#include "support/anim/demo_anim_setup.h"
#include "support/render/recording_rend_device.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace gameobjects_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// A held model that may carry a firearm record.
class CWeaponModel : public CSoldierModel {
public:
    using CSoldierModel::CSoldierModel;
    // SetKind looks its record up under this same extension name, so the string here and the one
    // there have to match.
    const char* GetExtraExtName() override { return "CWeaponFirearm"; }
};

// An extractor that starts (or not) without meshes and counts its deletion.
class CStubExtractor : public CQuorvShellExtractor {
public:
    // The deletion count lives outside the stub because tests read it after the stub is gone.
    // Whoever passes the pointer must keep the integer alive until the extractor has been deleted.
    CStubExtractor(CQuorvSimCtx* ctx, CScene* scene, int starts, int* deleted)
        : CQuorvShellExtractor(ctx, scene), m_starts(starts), m_deleted(deleted)
    {
    }
    ~CStubExtractor() override { ++*m_deleted; }
    // Nonzero lets CreateShellExtractor succeed. Zero makes it fail, log a line and delete the
    // stub at once.
    int Init() override { return m_starts; }
    int m_starts;
    int* m_deleted;
};

// An agent whose shells are recorded, whose extractor is the stub and whose velocity the test sets.
class CArmedTestAgent : public CAgent {
public:
    using CAgent::CAgent;
    // The arguments of one SpawnShell call, held by value so that a test can compare them after
    // the call has returned.
    struct t_spawn {
        Matrix44 tm;
        int weapon_class;
        Vec3 velocity;
        float speed;
    };
    // The stub reads `starts` at this moment, so a test sets it before CreateShellExtractor. It
    // also gets the address of this agent's own counter, which ends with the agent: a test that
    // lets the agent's end delete the extractor must point the stub at another integer first.
    CQuorvShellExtractor* MakeShellExtractor(CQuorvSimCtx* context, CScene* scene) override
    {
        return new CStubExtractor(context, scene, starts, &deleted);
    }
    // Answering 1 makes EjectShell report success without a working extractor behind it, so a test
    // can tell a spawned shell from a refused one by the size of `spawned`.
    int SpawnShell(const Matrix44& tm, int weapon_class, const Vec3& v, float speed) override
    {
        spawned.push_back({tm, weapon_class, v, speed});
        return 1;
    }
    void GetMoveVelocity(Vec3* out) override { *out = velocity; }
    // Steps are kept as text in playing order, so a whole update compares against a list such as
    // {"L"}; an empty list means silence.
    void PlayFootSound(int left) override { feet.push_back(left ? "L" : "R"); }
    int starts = 1;
    int deleted = 0;
    Vec3 velocity;
    std::vector<t_spawn> spawned;
    std::vector<std::string> feet;
};

class AgentWeaponTest : public ModelObjectTest {
protected:
    void SetUp() override
    {
        ModelObjectTest::SetUp();
        // The game's own definitions: the firearm record as the data has it.
        ASSERT_EQ(DefineExtensions(ReadDemoText(CORVANE_SOURCE_DIR "/data/DATA/DDE/engine.dde")), 1) << TakeErrors();
    }
    // A weapon with a firearm record of the kind (none: no record).
    CWeaponModel* Weapon(const char* name, const int32_t* kind)
    {
        // The checks in this helper are EXPECT, since the fatal ASSERT forms need a function that
        // returns void.
        auto* weapon = Make<CWeaponModel>(name);
        EXPECT_EQ(weapon->Build(m_skeleton), 1);
        // With a null kind the record is left as building the model made it; nothing is removed.
        // PrepareWeapon then accepts such a weapon with class 0.
        if (kind)
            SetKind(weapon, *kind);
        return weapon;
    }
    // Overwrites the kind in place, also on a weapon an agent has already looked at, which is how
    // the cache is tested. A failed ASSERT leaves this helper alone; the calling test runs on.
    static void SetKind(CSceneObject* weapon, int32_t kind)
    {
        uint8_t* record = weapon->GetNodeData("CWeaponFirearm", "weapon_info");
        ASSERT_NE(record, nullptr);
        // The kind takes the first four bytes of the record. The record is a plain byte pointer,
        // so the value is copied in rather than written through a cast pointer.
        std::memcpy(record, &kind, sizeof(kind));
    }
};

TEST(AgentWeapon, FirearmKindsMapToTheirClassesAndOthersAreRefused)
{
    // Pairs of kind and expected class. Five kinds are known, and they share three classes: 0 and
    // 4 give class 0, 1 and 3 give class 1, 2 gives class 2. The rest probe the first kind past
    // the end, a larger one, a negative one and one far outside; each gives -1.
    const int classes[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {4, 0}, {5, -1}, {7, -1}, {-1, -1}, {1000, -1}};
    for (const auto& c : classes)
        EXPECT_EQ(CAgent::WeaponClassOfKind(c[0]), c[1]) << "kind " << c[0];
}

TEST(AgentWeapon, TheEjectionTransformTurnsHalfARadianAboutZAtItsPoint)
{
    Matrix44 euler;
    MatrixFromEuler(euler, 0.0f, 0.0f, 0.5f);
    const Matrix44 tm = CAgent::EjectionTM(Vec3(0, 1, 1));
    // Indices 3, 7 and 11 are left out because they hold the translation, which the Euler matrix
    // lacks. The other thirteen must agree with a plain turn of 0.5 about Z.
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15})
        EXPECT_FLOAT_EQ(tm.m[i], euler.m[i]) << i;
    EXPECT_FLOAT_EQ(tm.m[0], std::cos(0.5f));
    EXPECT_FLOAT_EQ(tm.m[5], std::cos(0.5f));
    // The cosines would be equal for a turn the other way; the signs of these two sines fix the
    // direction.
    EXPECT_FLOAT_EQ(tm.m[1], std::sin(0.5f));
    EXPECT_FLOAT_EQ(tm.m[4], -std::sin(0.5f));
    EXPECT_EQ(tm.m[10], 1.0f);
    EXPECT_EQ(tm.m[15], 1.0f);
    EXPECT_EQ(tm.GetTranslation().y, 1.0f);
    EXPECT_EQ(tm.GetTranslation().z, 1.0f);
}

TEST_F(AgentWeaponTest, AWeaponsKindChoosesTheShellAndARefusedWeaponStaysRefused)
{
    auto* agent = MakeModel<CArmedTestAgent>("soldier");
    agent->velocity = Vec3(3, 0, -2);
    const int32_t rifle = 3, mortar = 7;
    CWeaponModel* held = Weapon("rifle", &rifle);
    CWeaponModel* refused = Weapon("mortar", &mortar);
    CWeaponModel* unmarked = Weapon("stick", nullptr);

    // Without an extractor nothing is ejected (and nothing cached).
    Matrix44 hand;
    hand.SetIdentity();
    hand.SetTranslation(Vec3(10, 20, 30));
    // The rifle itself is acceptable (kind 3), so the refusal comes from the missing extractor.
    // The class still being -1 afterwards shows that this check comes before the weapon is looked
    // up.
    EXPECT_FALSE(agent->EjectShell(held, hand));
    EXPECT_EQ(agent->GetWeaponClass(), -1);

    // The agent's scene has no plug-in context here.
    EXPECT_FALSE(agent->CreateShellExtractor());

    // Preparing a weapon needs no extractor, so the class and the ejection point can be tested in
    // a scene without a plug-in context. Kind 3 gives class 1.
    EXPECT_TRUE(agent->PrepareWeapon(held));
    EXPECT_EQ(agent->GetWeaponClass(), 1);
    // The soldier model has no "weapons_extract" part: shells leave from (0, 1, 1).
    const Vec3 from = agent->GetWeaponExtractTM().GetTranslation();
    EXPECT_EQ(from.x, 0.0f);
    EXPECT_EQ(from.y, 1.0f);
    EXPECT_EQ(from.z, 1.0f);

    // Kind 7 has no class, so the call fails and the class falls back from 1 to -1 instead of
    // keeping the rifle's.
    EXPECT_FALSE(agent->PrepareWeapon(refused));
    EXPECT_EQ(agent->GetWeaponClass(), -1);
    // Kind 1 would give class 1 if the record were read again. The second refusal therefore proves
    // that the answer came from the cache for this weapon.
    SetKind(refused, 1);  // the cache still holds the refusal
    EXPECT_FALSE(agent->PrepareWeapon(refused));

    EXPECT_TRUE(agent->PrepareWeapon(unmarked));
    EXPECT_EQ(agent->GetWeaponClass(), 0);
    // Going back to the rifle shows that a refusal belongs to the refused weapon and does not
    // block the agent for others.
    EXPECT_TRUE(agent->PrepareWeapon(held));
    EXPECT_EQ(agent->GetWeaponClass(), 1);
}

// A rifle model whose "weapons_extract" part hangs on a bone of that name at (0.5, 0.25, 2) under a
// root at (0, 3, 0), drawn with the demo crate's mesh.
class CRifleModel : public CAnimModel {
public:
    using CAnimModel::CAnimModel;
    // The same firearm extension as on CWeaponModel, so SetKind works on this model too.
    const char* GetExtraExtName() override { return "CWeaponFirearm"; }
    int Build()
    {
        // Each matrix is written as three rows of four numbers with the translation in the last
        // column. The root adds (0, 3, 0) to the child bone's (0.5, 0.25, 2), and the part itself
        // adds nothing, so its place in the model is (0.5, 3.25, 2).
        const std::string text =
            "1\n1\nskeleton \"rifle\"\n1\n{ \"root\" 0\n 1 0 0 0\n 0 1 0 3\n 0 0 1 0\n1\n"
            "{ \"weapons_extract\" 1\n 1 0 0 0.5\n 0 1 0 0.25\n 0 0 1 2\n0\n}\n}\n0\n1\n\"box\"\n" +
            ReadDemoText(CORVANE_DEMO_STAGED "/DATA/MODELS/DEMO/crate.d3dmesh") +
            "1\n\"weapons_extract\" \"box\"\n 1 0 0 0\n 0 1 0 0\n 0 0 1 0\n";
        CSourceMem source;
        source.SetData(text.data(), text.size());
        CIStream stream;
        stream.OpenSource("DATA\\MODELS\\TEST\\rifle.mdl", &source, nullptr, 0);
        auto object = std::make_unique<CAnimObject>(GetCore());
        // On failure the unique_ptr deletes the half-read object and the caller sees 0. On success
        // it gives up ownership to AdoptModel.
        if (!object->Init(&stream, 0))
            return 0;
        AdoptModel(object.release());
        return 1;
    }
};

TEST_F(AgentWeaponTest, ShellsLeaveAModelsExtractPartInItsPose)
{
    auto* agent = MakeModel<CArmedTestAgent>("soldier");
    // The part's mesh keeps its buffers on a device; the rifle goes before it.
    CRecordingRendDevice device(m_engine.get());
    ASSERT_EQ(device.Init(64, 64, 0, 0, nullptr, nullptr), 1);
    // The engine holds a bare pointer to this local device, so it has to be cleared before the
    // test returns by whatever path.
    m_engine->m_device = &device;
    auto* rifle = Make<CRifleModel>("rifle");
    // The result is kept and asserted after the cleanup. An ASSERT here would leave the test
    // early, with the engine still pointing at a device that is about to go out of scope.
    const int built = rifle->Build();
    // The point and the turn are copied out because the rifle is destroyed before they are
    // checked.
    Vec3 from;
    float turn = 0.0f;
    if (built) {
        SetKind(rifle, 2);
        EXPECT_TRUE(agent->PrepareWeapon(rifle));
        EXPECT_EQ(agent->GetWeaponClass(), 2);
        from = agent->GetWeaponExtractTM().GetTranslation();
        turn = agent->GetWeaponExtractTM().m[1];
    }
    Destroy(rifle);
    m_engine->m_device = nullptr;
    ASSERT_EQ(built, 1) << TakeLines();
    EXPECT_NEAR(from.x, 0.5f, 1e-5f);
    // The root's 3 plus the bone's 0.25. A result of 0.25 would mean that the parent bone was left
    // out.
    EXPECT_NEAR(from.y, 3.25f, 1e-5f);
    EXPECT_NEAR(from.z, 2.0f, 1e-5f);
    // Both bones and the part are unrotated, so the sine at index 1 comes from the ejection turn
    // alone.
    EXPECT_FLOAT_EQ(turn, std::sin(0.5f)) << "turned as every ejection";
}

class AgentShellTest : public AgentWeaponTest {
protected:
    // The physics engine is installed before the scene is constructed, so that the new scene gets
    // a plug-in context. The final assertion checks that it did, since CreateShellExtractor fails
    // without one.
    void SetUp() override
    {
        AgentWeaponTest::SetUp();
        m_physics = std::make_unique<CQuorvPhysicsEngine>(m_engine.get());
        m_engine->m_physics_engine = m_physics.get();
        m_world = std::make_unique<CScene>(m_engine.get());
        ASSERT_NE(m_world->GetPhysSimCtx(), nullptr);
    }
    // The order runs from user to used. The agent goes first, because its end still removes an
    // extractor from the scene; then the scene, whose context depends on the physics engine; then
    // the engine's bare pointer, before the object behind it is deleted.
    void TearDown() override
    {
        m_agent.reset();
        m_world.reset();
        m_engine->m_physics_engine = nullptr;
        m_physics.reset();
        AgentWeaponTest::TearDown();
    }
    // The model goes into m_world rather than the fixture's usual scene, because the agent needs
    // the plug-in context there. The fixture owns the agent, and a second call would destroy the
    // first one.
    CArmedTestAgent* Agent()
    {
        auto* placed = NewSceneObject<CSoldierModel>(m_world.get());
        EXPECT_EQ(placed->Build(m_skeleton), 1);
        placed->SetName("soldier");
        EXPECT_EQ(m_world->GetObjects()->AddObject(placed), 1);
        m_agent = std::make_unique<CArmedTestAgent>(m_game.get(), placed);
        return m_agent.get();
    }
    // A count rather than a yes or no, so that an extractor added twice shows up as 2. The pointer
    // is compared and never dereferenced, which lets tests ask about an extractor that has already
    // been deleted.
    int SceneHolds(CBaseObject* object)
    {
        std::vector<CBaseObject*> objects;
        m_world->ListObjects(objects);
        return int(std::count(objects.begin(), objects.end(), object));
    }

    // Members are destroyed in reverse, so this order of declaration gives the same agent, scene,
    // physics sequence as TearDown.
    std::unique_ptr<CQuorvPhysicsEngine> m_physics;
    std::unique_ptr<CScene> m_world;
    std::unique_ptr<CArmedTestAgent> m_agent;
};

TEST_F(AgentShellTest, TheExtractorJoinsTheSceneOnceAndShellsLeaveTheWeaponsEjectionPoint)
{
    CArmedTestAgent* agent = Agent();
    agent->velocity = Vec3(3, 0, -2);
    ASSERT_TRUE(agent->CreateShellExtractor());
    CQuorvShellExtractor* extractor = agent->GetShellExtractor();
    ASSERT_NE(extractor, nullptr);
    EXPECT_EQ(SceneHolds(extractor), 1);
    // A repeated call succeeds and keeps the extractor it has; the unchanged pointer shows that no
    // second one was made.
    EXPECT_TRUE(agent->CreateShellExtractor());
    EXPECT_EQ(agent->GetShellExtractor(), extractor);

    const int32_t kinds[] = {3, 7};
    CWeaponModel* rifle = Weapon("rifle", &kinds[0]);
    CWeaponModel* mortar = Weapon("mortar", &kinds[1]);
    Matrix44 hand;
    // A turn about all three axes makes the order of the matrix product matter, so a swapped
    // multiplication would fail the comparison below.
    MatrixFromEuler(hand, 0.3f, -1.1f, 0.2f);
    hand.SetTranslation(Vec3(10, 20, 30));
    ASSERT_TRUE(agent->EjectShell(rifle, hand));
    EXPECT_FALSE(agent->EjectShell(mortar, hand));
    // The second refusal goes through the cached answer, and it must not spawn a shell either.
    EXPECT_FALSE(agent->EjectShell(mortar, hand));
    // Fatal on purpose: the next line takes element 0. One entry also shows that the two mortar
    // calls recorded nothing.
    ASSERT_EQ(agent->spawned.size(), 1u);
    const CArmedTestAgent::t_spawn& shell = agent->spawned[0];
    EXPECT_EQ(shell.weapon_class, 1);
    EXPECT_EQ(shell.speed, -1.0f);
    EXPECT_EQ(shell.velocity.x, 3.0f);
    EXPECT_EQ(shell.velocity.z, -2.0f);
    // The weapon's transform applied to the ejection transform.
    const Matrix44 expected = hand.Multiply(CAgent::EjectionTM(Vec3(0, 1, 1)));
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(shell.tm.m[i], expected.m[i], 1e-5f) << i;

    EXPECT_EQ(agent->DestroyShellExtractor(), 1);
    EXPECT_EQ(agent->deleted, 1);
    EXPECT_EQ(SceneHolds(extractor), 0);
    EXPECT_EQ(agent->GetShellExtractor(), nullptr);
    // The rifle is still acceptable, but without an extractor the call fails again, as it did
    // before one was made.
    EXPECT_FALSE(agent->EjectShell(rifle, hand));
    // Destroying when there is nothing left also answers 1, so callers need not check first.
    EXPECT_EQ(agent->DestroyShellExtractor(), 1);
}

TEST_F(AgentShellTest, AnExtractorThatDoesNotStartLeavesNothingAndOneLeftIsDeletedWithTheAgent)
{
    CArmedTestAgent* agent = Agent();
    agent->starts = 0;
    EXPECT_FALSE(agent->CreateShellExtractor());
    EXPECT_THAT(TakeLines(), HasSubstr("the shell extractor cannot start"));
    // The extractor that would not start is deleted inside CreateShellExtractor, and the agent
    // keeps no pointer to it. That is why the next attempt can make a fresh one.
    EXPECT_EQ(agent->deleted, 1);
    EXPECT_EQ(agent->GetShellExtractor(), nullptr);

    agent->starts = 1;
    ASSERT_TRUE(agent->CreateShellExtractor());
    CQuorvShellExtractor* extractor = agent->GetShellExtractor();
    int deleted = 0;
    // The stub still points at the agent's own counter, which ends together with the agent. Moving
    // it to a local lets the deletion be counted and read afterwards.
    static_cast<CStubExtractor*>(extractor)->m_deleted = &deleted;
    m_agent.reset();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(SceneHolds(extractor), 0);
}

TEST_F(AgentWeaponTest, AgentsShareTheirOwnSoundHandlerWhoseChannelThreeIsTheViewPoint)
{
    CClientGame client(m_engine.get());
    // The first point is the one channel 3 must return; the second differs in z, so mixing them up
    // would show.
    client.SetViewPoints(Vec3(7, 8, 9), Vec3(7, 8, 10));
    auto* placed = Make<CSoldierModel>("speaker");
    ASSERT_EQ(placed->Build(m_skeleton), 1);
    Matrix44 at;
    at.SetIdentity();
    at.SetTranslation(Vec3(1, 2, 3));
    placed->SetLocalTM(at, 0);
    // Both agents are locals declared after the client, so they are destroyed before it.
    CAgent agent(&client, placed);
    CAgent second(&client, Make<CSoldierModel>("listener"));
    CObjSndSpatialReqHandler* handler = agent.GetSndSpatialReqHandler();
    EXPECT_EQ(second.GetSndSpatialReqHandler(), handler);
    EXPECT_NE(MakeObject("crate", "")->GetSndSpatialReqHandler(), handler);

    struct t_case {
        int channel;
        int offset;     // the game variable raising the position, -1 none
        Vec3 expected;  // without offset
    };
    // Channels 0, 2, 4 and 5 raise the agent's position along y by a game variable, with 4 and 5
    // sharing one. Channel 1 is the bare position and channel 3 ignores the agent. The empty
    // vectors are placeholders, not read when an offset is named.
    const t_case cases[] = {
        {0, GV_SND_HEAD_PIVOT_OFFSY, {}}, {1, -1, Vec3(1, 2, 3)}, {2, GV_SND_WEAPON_PIVOT_OFFSY, {}},
        {3, -1, Vec3(7, 8, 9)},           {4, GV_SND_FOOT_PIVOT_OFFSY, {}}, {5, GV_SND_FOOT_PIVOT_OFFSY, {}},
    };
    auto* context = static_cast<CBaseObject*>(static_cast<CGameObject*>(&agent));
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.channel);
        Vec3 out;
        EXPECT_EQ(handler->GetPosition(context, c.channel, &out), 1);
        // With the agent at (1, 2, 3) and a variable of value v the answer is (1, 2 + v, 3).
        // Reading the variable from the client keeps the test independent of its default.
        const Vec3 expected =
            c.offset >= 0 ? Vec3(1, 2 + client.GetVar(EGameVar(c.offset)).AsFloat(), 3) : c.expected;
        EXPECT_EQ(out.x, expected.x);
        EXPECT_EQ(out.y, expected.y);
        EXPECT_EQ(out.z, expected.z);
    }
    TakeLines();
    // The vector starts away from zero to show that a refused channel writes zeros instead of
    // leaving the caller's value.
    Vec3 out(5, 5, 5);
    EXPECT_EQ(handler->GetPosition(context, 6, &out), 0);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(out.z, 0.0f);
    EXPECT_THAT(TakeLines(), HasSubstr("CAgentSndSpatialReqHandler: invalid sound channel"));
}

TEST_F(AgentShellTest, TheControlledAgentHearsAtItsHeadAndStepsOnItsOwnFlagsWhileMoving)
{
    CArmedTestAgent* agent = Agent();
    ASSERT_EQ(agent->OnCreate(m_game.get()), 1) << TakeLines();  // binds the bones
    CSceneVisitorCtx* ear = m_world->GetVisitorCtx();
    ASSERT_NE(ear, nullptr);
    Matrix44 head;
    ASSERT_TRUE(agent->GetBoneTM(1, &head));

    // A walk of the controlled agent's flags: both feet at once play only the left one; without any
    // flag set the previous flags stay, and outside movement state 1 nothing plays or changes.
    struct t_step {
        int state;
        int32_t now[2];
        const char* played;  // "" none
    };
    // Traced by remembered flags (left, right): step 1 stores 1,1. Step 2 leaves them, so in step
    // 3 the right foot is no new contact. Step 3 stores 0,1, so step 4 plays the left and stores
    // 1,0. Step 5 is in state 2 and stores nothing, so in step 6 the right foot alone is new.
    const t_step steps[] = {
        {1, {1, 1}, "L"}, {1, {0, 0}, ""}, {1, {0, 1}, ""}, {1, {1, 0}, "L"}, {2, {1, 1}, ""}, {1, {1, 1}, "R"},
    };
    for (const t_step& step : steps) {
        SCOPED_TRACE(testing::Message() << "state " << step.state << " now " << step.now[0] << step.now[1]);
        // Cleared per step, so the comparison sees just the sounds of this update.
        agent->feet.clear();
        agent->UpdateControlledFootContacts(step.now, step.state);
        EXPECT_EQ(agent->feet, step.played[0] ? std::vector<std::string>{step.played} : std::vector<std::string>{});
    }
    Vec3 heard;
    ear->GetListenerPos(&heard);
    // The translation sits at indices 3, 7 and 11 of the matrix. The listener has to be at the
    // bone, not at the agent's origin.
    EXPECT_NEAR(heard.x, head.m[3], 1e-5f);
    EXPECT_NEAR(heard.y, head.m[7], 1e-5f);
    EXPECT_NEAR(heard.z, head.m[11], 1e-5f);
}

}  // namespace
}  // namespace gameobjects_test
