// The simulation context: its settings and their member table (directly, through its script
// part and by the path "phys", "core", name), the time scale, the clock without a step, object
// creation with the body flags, lists and the physics core's bodies they imply, destruction,
// step listeners, particle systems, the break report and the body of a scene object.
#include "quorv_key_game.h"
#include "quorv_sim_fixture.h"

#include "core/server/engine_core.h"
#include "foundation/kernel/output_channels.h"
#include "quorv/particles/quorv_particle_system.h"
#include "quorv/sim/quorv_step_listener.h"
#include "support/core/dotted_path.h"
#include "support/scene/test_scene.h"

#include <cmath>
#include <set>
#include <string>

namespace quorv_test {
namespace {

using PHYSICS::PH_OBJ_SLEEPING;
using PHYSICS::PH_OBJ_WOKEN;

float ReadFloat(CBaseObject* object, const char* name)
{
    CDottedPath path(name);
    t_value value;
    value.tuple.SetFloat(0, -1.0f);
    EXPECT_TRUE(object->ReadCVar(*path, value.tuple)) << name;
    float read = -1.0f;
    value.tuple.GetFloat(0, &read);
    return read;
}

TEST_F(QuorvSimTest, ANewContextHasItsDefaultsAndNineMembersReachedThroughEitherPart)
{
    EXPECT_STREQ(Ctx().GetRTTI()->GetName(), "CQuorvSimCtx");
    EXPECT_TRUE(IsKindOfClass(Ctx().GetRTTI(), "CPhysSimCtx"));
    EXPECT_EQ(Ctx().fps, 60.0f);
    EXPECT_EQ(Ctx().GetTimeScale(), 1.0f);
    EXPECT_EQ(Ctx().physics_computing_method, 2);
    EXPECT_EQ(Ctx().physics_computing_precision, 30);
    EXPECT_EQ(Ctx().physics_message_level, 0);
    EXPECT_EQ(Ctx().physics_err_red, 0.1f);
    EXPECT_EQ(Ctx().physics_softmix, 0.0f);
    EXPECT_EQ(Ctx().physics_contact_err_red, 0.2f);
    EXPECT_EQ(Ctx().physics_contact_softmix, 0.00001f);
    EXPECT_EQ(Ctx().physics_autosleepthreshold, 0.5f);
    EXPECT_EQ(Ctx().m_maxContacts, 16);
    EXPECT_EQ(Ctx().GetTime(), 0.0f);
    EXPECT_EQ(Ctx().m_visitStamp, 0);
    EXPECT_EQ(Ctx().IsPrepared(), 0);
    EXPECT_EQ(Ctx().GetNavigationConstraint(), nullptr);
    ASSERT_NE(Ctx().GetPhysManager(), nullptr);
    EXPECT_EQ(Ctx().GetPhysManager()->m_params.gravity_on, 1.0f);
    EXPECT_EQ(Ctx().GetPhysManager()->m_params.gravity.y, -98.0f);

    const CRTTI* rtti = Ctx().GetRTTI();
    std::set<std::string> names;
    for (int32_t i = 0; i < rtti->GetMemberCount(); ++i) {
        const CRTTI::t_member_dscr& member = rtti->GetMembers()[i];
        names.insert(member.name);
        EXPECT_EQ(member.size, 4) << member.name;
        EXPECT_EQ(member.flags, MF_READ | MF_WRITE) << member.name;
    }
    EXPECT_EQ(names, (std::set<std::string>{"fps", "physics_computing_method", "physics_computing_precision",
                                            "physics_message_level", "physics_err_red", "physics_softmix",
                                            "physics_contact_err_red", "physics_contact_softmix",
                                            "physics_autosleepthreshold"}));

    // The script part finds the same members at the same places.
    CBaseObject* script_part = static_cast<CScriptObject*>(&Ctx());
    EXPECT_EQ(ReadFloat(script_part, "physics_contact_err_red"), 0.2f);
    CDottedPath path("physics_autosleepthreshold");
    t_value value;
    value.tuple.SetFloat(0, 0.25f);
    EXPECT_TRUE(script_part->WriteCVar(*path, value.tuple));
    EXPECT_EQ(Ctx().physics_autosleepthreshold, 0.25f);
    EXPECT_EQ(ReadFloat(static_cast<CPhysSimCtx*>(&Ctx()), "physics_autosleepthreshold"), 0.25f);
    EXPECT_EQ(script_part->GetRTTI(), rtti);

    // Either part deletes the whole object.
    delete static_cast<CScriptObject*>(m_ctx.release());
}

// A core of no components: its scene is what a test sets.
class CSimTestCore : public CEngineCore {};

TEST_F(QuorvSimTest, TheMembersAreReadAndWrittenByThePathPhysCoreNameOnTheScenesContext)
{
    CSimTestCore core;
    scene_support::CTestScene scene(&core);
    scene.m_sim_ctx = m_ctx.get();
    core.SetScene(&scene);
    // "phys" is the core's step to its physics engine; the engine's step "core" reaches the context.
    CQuorvPhysicsEngine engine(&core);
    CDottedPath path("core.physics_err_red");
    CNTuple rest = *path;
    int32_t consumed = 0;
    CBaseObject* ctx = engine.GetSubObject(rest, &consumed);
    ASSERT_EQ(ctx, static_cast<CBaseObject*>(static_cast<CPhysSimCtx*>(m_ctx.get())));
    rest.m_first += consumed;
    t_value value;
    ASSERT_TRUE(ctx->ReadCVar(rest, value.tuple));
    float read = 0.0f;
    value.tuple.GetFloat(0, &read);
    EXPECT_EQ(read, 0.1f);
    value.tuple.SetFloat(0, 0.3f);
    EXPECT_TRUE(ctx->WriteCVar(rest, value.tuple));
    EXPECT_EQ(Ctx().physics_err_red, 0.3f);
    value.tuple.SetInt(0, 7);
    CDottedPath method("physics_computing_method");
    EXPECT_TRUE(ctx->WriteCVar(*method, value.tuple));
    EXPECT_EQ(Ctx().physics_computing_method, 7);
    CDottedPath unknown("physics_gravity");
    EXPECT_FALSE(ctx->ReadCVar(*unknown, value.tuple));
    core.SetScene(nullptr);
}

TEST_F(QuorvSimTest, ATimeScaleOutsideZeroToOneIsLoggedAndKept)
{
    const struct {
        float scale;
        bool logged;
    } cases[] = {{0.0f, true}, {1.5f, true}, {-1.0f, true}, {NAN, true}, {1.0f, false}, {0.5f, false}};
    for (const auto& c : cases) {
        Ctx().SetTimeScale(c.scale);
        const std::string lines = TakeLines();
        EXPECT_EQ(lines, c.logged ? "TimeScale not in (0,1> interval - expect problems !\n" : "") << c.scale;
        EXPECT_TRUE(Ctx().GetTimeScale() == c.scale || (std::isnan(c.scale) && std::isnan(Ctx().GetTimeScale())));
    }
}

TEST_F(QuorvSimTest, StepToATimeNotAheadStepsNothingAndSucceeds)
{
    int stepped = -1;
    EXPECT_EQ(Ctx().StepTo(0.0f, &stepped), 1);
    EXPECT_EQ(stepped, 0);
    EXPECT_EQ(Ctx().Step(0.05f, &stepped), 1);
    EXPECT_EQ(Ctx().GetTime(), 0.05f);
    stepped = -1;
    EXPECT_EQ(Ctx().StepTo(0.01f, &stepped), 1);
    EXPECT_EQ(stepped, 0);
    EXPECT_EQ(Ctx().GetTime(), 0.05f);
    EXPECT_EQ(Ctx().StepTo(0.05f, nullptr), 1);
    EXPECT_EQ(Ctx().Step(0.5f, nullptr), 1);
    EXPECT_FLOAT_EQ(Ctx().GetTime(), 0.15f) << "a frame counts at most 0.1 s";
}

TEST_F(QuorvSimTest, CreationWordsChooseFlagsListsAndThePhysicsCoresBody)
{
    const struct {
        int word;
        uint32_t flags;
        uint32_t category;
    } cases[] = {
        {1, 0x2321, 1}, {2, 0x11, 1}, {3, 0, 0x600}, {4, 0x18321, 1}, {12, 0x2018321, 1}, {9, 0x2002321, 1}, {8, 0, 0x600},
    };
    for (const auto& c : cases) {
        CQuorvRBody* body = Body(c.word);
        ASSERT_NE(body, nullptr) << c.word;
        EXPECT_EQ(Ctx().GetBodyFlags(body), c.flags) << c.word;
        EXPECT_EQ(body->categoryFlags, c.category) << c.word;
        EXPECT_EQ(body->GetCreateFlags(), c.word);
        EXPECT_GE(body->bodyLink, 0);
        EXPECT_EQ(body->activeLink >= 0, (c.flags & QBF_ENABLED) != 0) << c.word;
        EXPECT_EQ(body->IsMoving(), 0) << c.word;
        EXPECT_EQ(body->movingLink, -1);
        EXPECT_EQ(body->HasPhysBody(), (c.flags & QBF_PHYSICS) != 0) << c.word;
        Ctx().DestroyPhysObj(body);
    }
    EXPECT_EQ(Ctx().GetBodyCount(), 0);
    EXPECT_EQ(Ctx().GetActiveBodyCount(), 0);
    EXPECT_EQ(ManagedBodies(), 0);
    for (int type : {1, 9, 12, -1})  // 2-8, 10 and 11: movers, ragdoll, helicopters, car, scripted model, rope, rocket
        EXPECT_EQ(Ctx().CreatePhysObj(type, 1), nullptr) << type;
    // Type 3 is a ragdoll, built later on a model: no bodies yet.
    CPhysObjBase* ragdoll = Ctx().CreatePhysObj(PHT_RAGDOLL, 1);
    ASSERT_NE(ragdoll, nullptr);
    EXPECT_EQ(ragdoll->GetPhysType(), PHT_RAGDOLL);
    EXPECT_EQ(Ctx().GetBodyCount(), 0);
    EXPECT_EQ(Ctx().DestroyPhysObj(ragdoll), 1);
    // Type 6 is the agent mover, made disabled: no bodies until its Init.
    CPhysObjBase* agent = Ctx().CreatePhysObj(PHT_AGENT, 1);
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->GetPhysType(), PHT_AGENT);
    EXPECT_EQ(agent->IsPhysicsEnabled(), 0);
    EXPECT_EQ(Ctx().GetBodyCount(), 0);
    EXPECT_EQ(Ctx().DestroyPhysObj(agent), 1);
}

TEST_F(QuorvSimTest, ADrivenBodyStartsAsleepInTheManagerAndLeavesItWhenDisabled)
{
    Ctx().physics_autosleepthreshold = 0.5f;
    CQuorvRBody* body = Body(4);
    ASSERT_NE(body->physBody, nullptr);
    EXPECT_EQ(body->physBody->m_manager, Ctx().GetPhysManager());
    EXPECT_EQ(body->physBody->m_owner, static_cast<CBaseObject*>(body));
    EXPECT_EQ(body->physBody->m_flags & (PH_OBJ_SLEEPING | PH_OBJ_WOKEN), PH_OBJ_SLEEPING);
    EXPECT_EQ(body->physBody->m_sleep_threshold, 0.5f);
    EXPECT_EQ(ManagedBodies(), 1);

    EXPECT_EQ(body->EnablePhysics(0), 1);
    EXPECT_EQ(body->physBody, nullptr);
    EXPECT_EQ(ManagedBodies(), 0);
    EXPECT_EQ(Ctx().GetActiveBodyCount(), 0);
    EXPECT_EQ(Ctx().GetBodyFlags(body), 0x18320u);
    EXPECT_EQ(body->EnablePhysics(1), 1);
    EXPECT_NE(body->physBody, nullptr);
    EXPECT_EQ(ManagedBodies(), 1);
    EXPECT_EQ(body->FreezePhysics(1), 1) << "kinematic: no physics-core body";
    EXPECT_EQ(body->physBody, nullptr);
    EXPECT_EQ(Ctx().GetBodyFlags(body), 0x08321u);
    EXPECT_EQ(body->FreezePhysics(0), 1);
    ASSERT_NE(body->physBody, nullptr);
    EXPECT_EQ(body->physBody->m_flags & (PH_OBJ_SLEEPING | PH_OBJ_WOKEN), 0u) << "unfrozen, it moves on at once";
    EXPECT_EQ(Ctx().GetActiveBodyCount(), 1) << "listed once";
}

TEST_F(QuorvSimTest, WalksVisitEveryBodyInOrderAndTheVisitedOneMayGo)
{
    CQuorvRBody* bodies[5];
    for (int i = 0; i < 5; ++i)
        bodies[i] = Body(i % 2 ? 3 : 1);  // 0, 2 and 4 active
    std::vector<CQuorvRBody*> seen;
    int32_t cursor = -1;
    for (CQuorvRBody* body = Ctx().GetFirstBody(&cursor); body; body = Ctx().GetNextBody(&cursor)) {
        seen.push_back(body);
        if (body == bodies[1] || body == bodies[4])
            Ctx().DestroyPhysObj(body);
    }
    EXPECT_EQ(seen, std::vector<CQuorvRBody*>(bodies, bodies + 5));
    EXPECT_EQ(Ctx().GetBodyCount(), 3);
    seen.clear();
    for (CQuorvRBody* body = Ctx().GetFirstActiveBody(&cursor); body; body = Ctx().GetNextActiveBody(&cursor))
        seen.push_back(body);
    EXPECT_EQ(seen, (std::vector<CQuorvRBody*>{bodies[0], bodies[2]}));
    EXPECT_EQ(Ctx().GetActiveBodyCount(), 2);
}

// A context that records the static-grid removals it is asked for.
class CRecordingCtx : public CQuorvSimCtx {
public:
    using CQuorvSimCtx::CQuorvSimCtx;
    int RemoveFromStaticSubdiv(CQuorvRBody* body) override
    {
        removed.push_back(body);
        return 1;
    }
    std::vector<CQuorvRBody*> removed;
};

TEST_F(QuorvSimTest, DestroyingABodyTakesItOutOfEveryListAndAStaticOneOutOfTheGridInAnyMode)
{
    CRecordingCtx ctx(nullptr, m_engine.get());
    TakeLines();
    auto* fixed = static_cast<CQuorvRBody*>(ctx.CreatePhysObj(PHT_RIGID, 2));
    auto* driven = static_cast<CQuorvRBody*>(ctx.CreatePhysObj(PHT_RIGID, 4));
    EXPECT_EQ(ctx.DestroyPhysObj(driven), 1);
    EXPECT_TRUE(ctx.removed.empty()) << "not in group 1";
    EXPECT_EQ(ctx.GetPhysManager()->l_objects.count, 0);
    EXPECT_EQ(ctx.DestroyPhysObj(fixed), 1);
    EXPECT_EQ(ctx.removed, std::vector<CQuorvRBody*>{fixed}) << "outside editor mode too";
    EXPECT_EQ(ctx.GetBodyCount(), 0);
    EXPECT_EQ(ctx.GetActiveBodyCount(), 0);

    EXPECT_EQ(ctx.DestroyPhysObj(nullptr), 0);
    CQuorvRBody* foreign = Body(1);
    EXPECT_EQ(ctx.DestroyPhysObj(foreign), 0) << "another context's body";
    EXPECT_EQ(TakeErrors(), "DestroyPhysObj: the body is not this context's\n");
    EXPECT_EQ(Ctx().GetBodyCount(), 1);
}

TEST_F(QuorvSimTest, AContextDestroyedWithBodiesAndSystemsDestroysThem)
{
    Body(4);
    Body(2);
    Ctx().CreateParticleSystem();
    m_ctx.reset();  // the sanitizer build reports anything left
    SUCCEED();
}

// A listener that counts its calls.
class CCountingListener : public IQuorvStepListener {
public:
    int OnStep(float, int) override { return ++calls; }
    int calls = 0;
};

TEST_F(QuorvSimTest, AListenerIsListedOnceAndRemovedOnce)
{
    using Add = int (CQuorvSimCtx::*)(IQuorvStepListener*);
    using Count = int32_t (CQuorvSimCtx::*)() const;
    const struct {
        Add add;
        Add remove;
        Count count;
    } lists[] = {
        {&CQuorvSimCtx::AddPreStepUpdater, &CQuorvSimCtx::RemovePreStepUpdater, &CQuorvSimCtx::GetPreStepUpdaterCount},
        {&CQuorvSimCtx::AddPrePhysicsUpdater, &CQuorvSimCtx::RemovePrePhysicsUpdater,
         &CQuorvSimCtx::GetPrePhysicsUpdaterCount},
        {&CQuorvSimCtx::AddPostStepUpdater, &CQuorvSimCtx::RemovePostStepUpdater, &CQuorvSimCtx::GetPostStepUpdaterCount},
    };
    for (const auto& list : lists) {
        CCountingListener first, second;
        EXPECT_EQ((Ctx().*list.add)(&first), 1);
        EXPECT_NE(first.m_list_entry, -1);
        EXPECT_EQ((Ctx().*list.add)(&first), 0) << "listed already";
        EXPECT_EQ((Ctx().*list.add)(&second), 1);
        EXPECT_EQ((Ctx().*list.count)(), 2);
        EXPECT_EQ((Ctx().*list.remove)(&first), 1);
        EXPECT_EQ(first.m_list_entry, -1);
        EXPECT_EQ((Ctx().*list.remove)(&first), 0) << "not listed";
        EXPECT_EQ((Ctx().*list.count)(), 1);
        EXPECT_EQ((Ctx().*list.remove)(&second), 1);
        EXPECT_EQ((Ctx().*list.count)(), 0);
    }
    CCountingListener one;
    EXPECT_EQ(Ctx().AddPreStepUpdater(&one), 1);
    EXPECT_EQ(Ctx().AddPostStepUpdater(&one), 0) << "one list at a time";
    EXPECT_EQ(Ctx().GetPostStepUpdaterCount(), 0);
    EXPECT_EQ(Ctx().RemovePreStepUpdater(&one), 1);
}

TEST_F(QuorvSimTest, ParticleSystemsAreListedTimedAndRemovedEvenDuringAWalk)
{
    CQuorvParticleSystem* first = Ctx().CreateParticleSystem();
    CQuorvParticleSystem* second = Ctx().CreateParticleSystem();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetCtx(), &Ctx());
    EXPECT_EQ(first->GetTiming(), Ctx().m_timing);
    EXPECT_EQ(Ctx().GetParticleSystemCount(), 2);

    CQuorvSimCtx other(nullptr, m_engine.get());
    TakeLines();
    CQuorvParticleSystem* foreign = other.CreateParticleSystem();
    Ctx().RemoveParticleSystem(foreign);
    EXPECT_EQ(Ctx().GetParticleSystemCount(), 2) << "not in this list";
    EXPECT_EQ(other.GetParticleSystemCount(), 1);

    // A walk keeps the next system in the head's cursor: removing that one moves the cursor on.
    CQuorvParticleSystem* third = Ctx().CreateParticleSystem();
    ASSERT_TRUE(Ctx().m_particleSystems.IterBegin());
    EXPECT_EQ(reinterpret_cast<CQuorvParticleSystem*>(Ctx().m_particleSystems.Current()), first);
    Ctx().RemoveParticleSystem(first);
    EXPECT_EQ(reinterpret_cast<CQuorvParticleSystem*>(Ctx().m_particleSystems.Current()), second);
    Ctx().RemoveParticleSystem(third);
    EXPECT_EQ(reinterpret_cast<CQuorvParticleSystem*>(Ctx().m_particleSystems.Current()), second);
    EXPECT_FALSE(Ctx().m_particleSystems.IterNext());
    EXPECT_EQ(Ctx().GetParticleSystemCount(), 1);
}

// A scene object whose physics object a test gives.
class CPhysSceneObject : public CSceneObject {
public:
    explicit CPhysSceneObject(CScene* scene) : CSceneObject(scene) {}
    CBaseObject* GetPhysObject() override { return phys; }
    CBaseObject* phys = nullptr;
};

TEST_F(QuorvSimTest, TheBodyOfASceneObjectIsItsRigidPhysicsObject)
{
    scene_support::CTestScene scene;
    CPhysSceneObject object(&scene);
    object.SetName("crate");
    EXPECT_EQ(Ctx().FindBodyOfObject(nullptr, 0), nullptr);
    EXPECT_EQ(Ctx().FindBodyOfObject(&object, 0), nullptr) << "no physics object";
    CQuorvRBody* body = Body(1);
    object.phys = body;
    EXPECT_EQ(Ctx().FindBodyOfObject(&object, 3), body);
    CBaseObject plain;
    object.phys = &plain;
    EXPECT_EQ(Ctx().FindBodyOfObject(&object, 0), nullptr);

    CQuorvSimCtx::t_break_record record;
    record.node = &object;
    EXPECT_EQ(Ctx().ReportBreak(&record), 1);
    EXPECT_EQ(TakeLines(kColourStatus), "break reported by \"crate\"\n");
}

// A game that keeps the breaks reported to it.
class CBreakGame : public CMinimalGame {
public:
    using CMinimalGame::CMinimalGame;
    int OnBreakReport(CBaseObject* scene_object, const CollisionContact* contact) override
    {
        reports.emplace_back(scene_object, contact);
        return CMinimalGame::OnBreakReport(scene_object, contact);
    }
    std::vector<std::pair<CBaseObject*, const CollisionContact*>> reports;
};

TEST_F(QuorvSimTest, ABreakIsReportedToTheRunningGameWhichLogsIt)
{
    CKeyTestCore core;
    CBreakGame game(&core);
    core.m_game = &game;
    CQuorvSimCtx ctx(&core, m_engine.get());
    scene_support::CTestScene scene;
    CPhysSceneObject pane(&scene);
    pane.SetName("pane");
    const CollisionContact contact{};
    CQuorvSimCtx::t_break_record record;
    record.node = &pane;
    record.contact = &contact;
    TakeLines();
    EXPECT_EQ(ctx.ReportBreak(&record), 1);
    ASSERT_EQ(game.reports.size(), 1u);
    EXPECT_EQ(game.reports[0].first, &pane);
    EXPECT_EQ(game.reports[0].second, &contact);
    EXPECT_EQ(TakeLines(kColourStatus), "break reported by \"pane\"\n");
}

TEST_F(QuorvSimTest, PrepareBuildsTheConstraintsAndResetsTheClock)
{
    Ctx().Step(0.05f, nullptr);
    // Without a static body and a scene the grids are not built: prepared all the same.
    EXPECT_EQ(Ctx().Prepare(), 0);
    EXPECT_EQ(TakeErrors(), "The physics grids need a scene with a subdivision\n");
    EXPECT_EQ(Ctx().IsPrepared(), 1);
    EXPECT_EQ(Ctx().GetTime(), 0.0f);
    EXPECT_EQ(Ctx().GetTimeAhead(), 0.0f);
    EXPECT_EQ(Ctx().GetNavigationConstraint(), nullptr) << "nothing to wall in";
    EXPECT_EQ(Ctx().GetPlayerConstraint(), nullptr);
    EXPECT_EQ(Ctx().GetBodyCount(), 0);
}

} // namespace
} // namespace quorv_test
