// The demo level's trooper for real: the whole engine with the rules game on the shipped level,
// nothing placed by the test. The trooper walks its patrol round the yard behind the screen walls;
// the player, put in the yard's east part where the patrol passes, is seen, and the trooper fights
// from the cover wall: it runs to the cover post, leans out past the wall's end and fires. Then the
// player hides beyond the screen walls, out of its sight and of its line of fire but in grenade
// range, and the trooper, still at its post, leans out and throws a grenade that goes off. The
// player's health is kept up so that the run is about the trooper alone. Last, the guard advances
// into the yard (the squad's order "advance"): the trooper takes it as its leader, leaves its post
// and closes on it.
#include "demo_fire.h"
#include "support/demo/demo_engine.h"

#include "game/client/client_game.h"
#include "gameobjects/agent/agent_controlled.h"
#include "gameobjects/object/game_object.h"
#include "npc/agent/custom_agent.h"
#include "npc/ai/ai_fsm.h"
#include "npc/inventory/custom_inventory.h"
#include "npc/metatasks/idle_metatask.h"
#include "gameplay/explosive/custom_explosive.h"
#include "foundation/object/scene_object_refs.h"
#include "npc/tasks/lean_fire_task.h"
#include "npc/tasks/lean_grenade_task.h"
#include "physics/iface/phys_agent.h"
#include "script/object/script_value.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kFrame = 1.0f / 30.0f;
// Game time the whole fight may take at most.
constexpr int kMaxFrames = 30 * 40;
// The metatask and task codes of the NPC's machine.
// The four senses of an NPC.
constexpr uint32_t kAllSenses = 15;
constexpr int32_t kMoveTask = 1;
constexpr int32_t kPatrolTask = 3;
constexpr int32_t kFightMetatask = 5;
constexpr int32_t kLeanFireTask = 12;
constexpr int32_t kLeanGrenadeTask = 13;
// The lean-and-throw task's state once its throw action plays.
constexpr int32_t kThrowPlaying = 7;
// Game time the trooper has for its throw after the player hid, and for the grenade's fuse.
constexpr int kThrowFrames = 30 * 15;
// Where the player stands in the trooper's view: the yard's east part, north of its patrol.
const Vec3 kInView(-36.0f, 0.0f, 14.0f);
// Where the player hides: past the screen walls, over 80 from the post (a grenade's least range).
const Vec3 kHidden(20.0f, 0.0f, -20.0f);
// How near a cover post counts as at it.
constexpr float kAtPost = 3.0f;
// Game time the guard's advance and the trooper's follow may take at most.
constexpr int kFollowFrames = 30 * 25;
// The idle metatask's states while it watches its leader (it leaves it to plan a move once the
// leader is outside its band) and while it moves its NPC to a place near the leader.
constexpr int32_t kIdleWatching = 4;
constexpr int32_t kIdleFollowing = 6;
// Game time the trooper watches the guard, not moving, before it counts as having stopped
// following: many updates of its idle metatask, which leaves watching at its next update while
// the guard is outside its band.
constexpr int kSettledFrames = 30 * 2;
// The trooper's follow band (its script's follower_max_dist) and the slack its place may leave.
constexpr float kFollowBand = 30.0f + 10.0f;

Vec3 Position(CSceneObject* object) { return object->GetWorldTM().GetTranslation(); }
float Across(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

class NpcCoverDemo : public ::testing::Test {
protected:
    // The rules game: the mission's relationships, the AI scene with its cover posts and the fight
    // manager come from it. On the fixed step from the level's start: each run plays the same.
    static void SetUpTestSuite()
    {
        s_engine =
            new CDemoEngine(CORVANE_DEMO_DIR, {"string game_client_factory = \"custom_game_client\";"}, kFrame);
    }
    static void TearDownTestSuite()
    {
        delete s_engine;
        s_engine = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(s_engine->Game(), nullptr) << "the engine did not start";
        auto* game = dynamic_cast<CCustomGame*>(s_engine->Game());
        ASSERT_NE(game, nullptr) << "the rules game";
        s_engine->RunFrames(2);
        corvane_test::PressFire(game);
        ASSERT_EQ(game->GetRequest(), CCustomGame::REQUEST_NONE);
    }
    static CScene* Scene() { return s_engine->Scene(); }
    static CGameObject* GameObject(const char* name)
    {
        CSceneObject* node = Scene()->ObjectForName(name);
        return node ? dynamic_cast<CGameObject*>(node->GetBoundGameObject()) : nullptr;
    }
    // The player and its mover at the point, facing as it faced.
    static void PutPlayer(CGameObject* player, const Vec3& at)
    {
        Matrix44 tm = player->GetSceneObj()->GetWorldTM();
        tm.SetTranslation(at);
        player->GetSceneObj()->SetPosition(at, 1);
        auto* controlled = dynamic_cast<CAgentControlled*>(player);
        ASSERT_TRUE(controlled && controlled->GetPlayerMover()) << "the player's mover";
        controlled->GetPlayerMover()->SetTM(&tm);
    }
    static int32_t Rounds(CCustomAgent* npc)
    {
        const CCustomInventory::t_inv_slot* slot = npc->GetInventory()->FindSlot(npc->GetHandKey(0));
        return slot ? slot->ammo_in_weapon : -1;
    }

    static CDemoEngine* s_engine;
};

CDemoEngine* NpcCoverDemo::s_engine = nullptr;

TEST_F(NpcCoverDemo, TheTrooperPatrolsThenRunsToItsCoverPostAndLeansOutToFireAtThePlayer)
{
    auto* npc = dynamic_cast<CCustomAgent*>(GameObject("trooper"));
    CGameObject* player = GameObject("player");
    CSceneObject* post = Scene()->ObjectForName("cover_post");
    ASSERT_NE(npc, nullptr) << "the level's trooper";
    ASSERT_NE(player, nullptr);
    ASSERT_NE(post, nullptr) << "the level's cover post";
    ASSERT_EQ(npc->Tuning(CCustomAgent::T_REAR_STATIC).AsInt(), 0) << "it moves";
    CAI_FSM* fsm = npc->GetFSM();
    auto* lean_fire = dynamic_cast<CCA_AI_Task_LeanFireImpl*>(fsm->GetTask(kLeanFireTask));
    ASSERT_NE(lean_fire, nullptr);

    const Vec3 start = Position(npc->GetSceneObj());
    bool patrolled = false, fought = false, at_post = false, leaned = false, fired = false;
    float walked = 0.0f;
    int32_t rounds = -1;
    PutPlayer(player, kInView);
    s_engine->RunFramesWhile(kMaxFrames, [&] { return !fired; }, [&] {
        player->GetCustomObject()->SetHealth(100.0f);
        const CAI_Metatask* active = fsm->GetActiveMetatask();
        const Vec3 at = Position(npc->GetSceneObj());
        if (!fought) {
            patrolled = patrolled || fsm->GetTask(kPatrolTask)->m_task_enabled;
            walked = std::max(walked, Across(at, start));
        }
        fought = fought || (active && active->GetCode() == kFightMetatask);
        if (!lean_fire->m_task_enabled || Across(at, Position(post)) >= kAtPost) {
            rounds = -1;
            return;
        }
        at_post = true;
        leaned = leaned || (lean_fire->m_last_tilt_stance >= 4 && lean_fire->m_last_tilt_stance <= 11);
        const int32_t now_rounds = Rounds(npc);
        fired = rounds >= 0 && now_rounds >= 0 && now_rounds < rounds;
        rounds = now_rounds;
    });
    EXPECT_TRUE(patrolled) << "its patrol ran before the fight";
    EXPECT_GT(walked, 5.0f) << "and walked it";
    EXPECT_TRUE(fought) << "it turned to the fight metatask";
    EXPECT_TRUE(at_post) << "it reached the cover post in the lean-and-fire action";
    EXPECT_TRUE(leaned) << "with a lean code";
    EXPECT_TRUE(fired) << "and fired from it";

    // Hidden, the player is a grenade's target: the trooper keeps the post it holds and throws from it.
    auto* lean_grenade = dynamic_cast<CCA_AI_Task_LeanGrenadeImpl*>(fsm->GetTask(kLeanGrenadeTask));
    ASSERT_NE(lean_grenade, nullptr);
    PutPlayer(player, kHidden);
    bool throwing = false, exploded = false;
    CSceneObjectRef grenade;
    Vec3 released;
    float flown = 0.0f;
    s_engine->RunFramesWhile(kThrowFrames, [&] { return !exploded; }, [&] {
        player->GetCustomObject()->SetHealth(100.0f);
        throwing = throwing || (lean_grenade->m_task_enabled && lean_grenade->GetState() >= kThrowPlaying &&
                                Across(Position(npc->GetSceneObj()), Position(post)) < kAtPost);
        if (CSceneObject* thrown = npc->GetLastGrenade(); thrown && !grenade.Get()) {
            grenade.Set(thrown);
            released = Position(thrown);
        }
        auto* node = static_cast<CSceneObject*>(grenade.Get());
        if (node)
            flown = std::max(flown, Vec3Length(Vec3Sub(Position(node), released)));
        auto* charge = node ? dynamic_cast<CCustomExplosive*>(node->GetBoundGameObject()) : nullptr;
        exploded = charge && charge->m_exploded_flag && charge->GetThrower() == npc;
    });
    EXPECT_TRUE(throwing) << "it played the throw action of a lean at its post";
    EXPECT_TRUE(grenade.Get()) << "a grenade left its hand";
    EXPECT_GT(flown, 10.0f) << "flew";
    EXPECT_TRUE(exploded) << "and went off";
}

// Runs after the fight above: the trooper at its post, the player hidden from it.
TEST_F(NpcCoverDemo, TheTrooperFollowsTheGuardAsItsLeaderWhenTheGuardAdvances)
{
    auto* guard = dynamic_cast<CCustomAgent*>(GameObject("guard"));
    auto* npc = dynamic_cast<CCustomAgent*>(GameObject("trooper"));
    CGameObject* player = GameObject("player");
    ASSERT_NE(guard, nullptr) << "the level's guard";
    ASSERT_NE(npc, nullptr);
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(npc->IsFollowing()) << "no leader before the guard moves";
    CAI_FSM* fsm = npc->GetFSM();
    const CAI_Task* move = fsm->GetTask(kMoveTask);
    const CAI_Task* guard_move = guard->GetFSM()->GetTask(kMoveTask);
    ASSERT_TRUE(move && guard_move);

    // The fight is over: the player is out of both NPCs' senses, the guard back at rest.
    for (CCustomAgent* sentry : {guard, npc})
        sentry->GetCustomObject()->SetSensationMask(kAllSenses, false);
    CScriptValue rest[] = {CScriptValue::String("idle")};
    guard->PushTask("idle", {rest, 1});
    s_engine->RunFrames(2);

    const Vec3 guard_start = Position(guard->GetSceneObj());
    const float apart = Across(Position(npc->GetSceneObj()), guard_start);
    // As a script gives it: PushTask("exec_cmd_sequence", "utility_squad", "advance").
    CScriptValue order[] = {CScriptValue::String("exec_cmd_sequence"), CScriptValue::String("utility_squad"),
                            CScriptValue::String("advance")};
    guard->PushTask("exec_cmd_sequence", {order, 3});
    bool led = false, followed = false, guard_walked = false;
    int watching = 0;
    float distance = apart;
    s_engine->RunFramesWhile(kFollowFrames, [&] { return watching < kSettledFrames; }, [&] {
        player->GetCustomObject()->SetHealth(100.0f);
        const Vec3 leader_at = Position(guard->GetSceneObj());
        guard_walked = guard_walked || (Across(leader_at, guard_start) > 20.0f && !guard_move->m_task_enabled);
        led = led || (npc->IsFollowing() && npc->m_leader.Get() == guard);
        const auto* idle = dynamic_cast<const CCA_AI_Metatask_IdleImpl*>(fsm->GetActiveMetatask());
        followed = followed || (led && idle && idle->GetState() == kIdleFollowing && move->m_task_enabled);
        // Done once the trooper has stopped following the guard after the guard stopped: a follow
        // leg may end while the guard still walks, or short of it, and another follows; it stays
        // watching only with the guard inside its band.
        const bool watches = idle && idle->GetState() == kIdleWatching && !move->m_task_enabled;
        watching = guard_walked && watches ? watching + 1 : 0;
        distance = Across(Position(npc->GetSceneObj()), leader_at);
    });
    EXPECT_TRUE(guard_walked) << "the guard walked its advance";
    EXPECT_TRUE(led) << "the trooper took the guard as its leader";
    EXPECT_TRUE(followed) << "and its idle metatask moved it after the guard";
    EXPECT_LT(distance, kFollowBand) << "it ended near the guard, " << apart << " apart before";
    EXPECT_LT(distance, apart - 10.0f) << "closer than before";
}

}  // namespace
