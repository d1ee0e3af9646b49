// The die metatask: its refusal to make way, the steps of the death with
// the comment, the body count and the pushes on the ragdoll, and the
// corpse's removal out of view.
#include "metatask_fixture.h"

#include "npc/metatasks/die_metatask.h"
#include "scene/object/geometry_node.h"

#include <gtest/gtest.h>

#include <string>

namespace npc_test {
namespace {

using gameobjects_test::CallScript;
using D = CCA_AI_Metatask_DieImpl;

// comments: the codes raised, as digits; deaths: C_OnDeath's calls.
constexpr const char* kDieScript = R"(variables G { float fade_corpse_timeout = 15; int enable_head_shots = 1;
    int comments = 0; int deaths = 0; }
C_CustomComment(int code, string text) { global.comments = global.comments * 100 + param.code; }
C_OnDeath(handle who) { global.deaths = global.deaths + 1; }
Comments() { return global.comments; }
Deaths() { return global.deaths; }
)";

// Helpers and checks go through m_agent, which each Kill replaces, so they concern the NPC killed
// last.
class DieTest : public MetataskTest {
protected:
    // An NPC started at time 0 (its machine's fight task running), dying at the time after the
    // hit (none: null).
    D* Kill(const std::string& name, float now, CGameObject* head_shot_by = nullptr)
    {
        // Setting the clock back to 0 before the NPC is made makes `now` the time it has lived,
        // also for a second NPC in one test: 0.5 counts as an early death, 2.0 does not.
        m_game->m_time = 0.0f;
        m_agent = Guard(name, kDieScript);
        m_fire->Prepare(0.0f, 5, 0, nullptr, 0);
        // The hit must arrive before the metatask is activated, so that the head-shot mark is
        // already on the agent when the death is handled.
        if (head_shot_by)
            m_agent->OnEvent(Damage(20.0f, 2, head_shot_by));
        return Activate<D>(6, now);
    }
    int32_t Comments() { return CallScript(m_agent, "Comments").value.i; }
    // Overrides the 15 seconds of the script for the current agent only, so it has to follow Kill.
    void SetTimeout(float seconds) { m_agent->Tuning(CCustomAgent::T_FADE_CORPSE_TIMEOUT).SetFloat(seconds); }

    CShooterAgent* m_agent = nullptr;
};

TEST_F(DieTest, TheDeathStopsSensesAndTasksCountsTheBodyAndNeverMakesWay)
{
    D* die = Kill("npc", 2.0f);
    // Something must be in the hand first, or the check for the emptied hand below would prove
    // nothing.
    Arm(m_agent);
    EXPECT_FALSE(die->IsEarlyDeath());
    EXPECT_EQ(Part(m_agent).GetSensationMask(), 0u);
    int32_t result = -1;
    die->Deactivate(2.0f, nullptr, &result);
    EXPECT_EQ(result, CAI_Metatask::E_DEACT_REFUSED);

    die->Update(2.0f, 0.1f);
    EXPECT_EQ(die->GetState(), D::DS_DECIDE);
    // Codes are joined as two-digit groups: 0 * 100 + 54 = 54, one comment. A second one of code 7
    // would give 5407, while a code 0 raised first would leave no trace.
    EXPECT_EQ(Comments(), 54);
    // This is the fight task that Kill prepared; the first update ends it, not the activation
    // alone.
    EXPECT_EQ(m_fire->interrupts, 1);
    EXPECT_EQ(m_agent->GetBehaviourMode(), 5);
    EXPECT_STREQ(m_agent->GetOverrideSetName(), "Death");
    EXPECT_EQ(m_combat.bodies, 1);
    EXPECT_EQ(CallScript(m_agent, "Deaths").value.i, 1);
    EXPECT_EQ(m_agent->GetHand(0)->inventory_key, -1);

    // A later request is dropped.
    m_fsm->m_active_metatask_code = 6;
    m_fsm->ScheduleMetatask(2.1f, 0.1f, 3, nullptr);
    EXPECT_EQ(m_fsm->m_active_metatask_code, 6);
    // A request that was only postponed would keep its code here; 0 means it is forgotten.
    EXPECT_EQ(m_fsm->m_next_metatask_code, 0);
}

TEST_F(DieTest, AnEarlyDeathOrAPlayersHeadShotDropsTheComment)
{
    D* early = Kill("early", 0.5f);
    EXPECT_TRUE(early->IsEarlyDeath());
    early->Update(0.5f, 0.1f);
    EXPECT_EQ(Comments(), 0);
    // The first update ends in DS_DECIDE, so whether the corpse fades shows only after a second
    // one.
    early->Update(0.6f, 0.1f);
    EXPECT_EQ(early->GetState(), D::DS_DONE) << "an early corpse never fades";

    CTestPlayer* player = Character<CTestPlayer>("player");
    D* shot = Kill("shot", 3.0f, player);
    ASSERT_TRUE(m_agent->IsHeadShot());
    shot->Update(3.0f, 0.1f);
    EXPECT_EQ(Comments(), 0);
    shot->Update(3.1f, 0.1f);
    EXPECT_EQ(shot->GetState(), D::DS_FADE) << "a head shot still fades";
}

TEST_F(DieTest, TheLastHitOrTheStoredHitsPushTheBodyEachCountedElseAPushFromAbove)
{
    // `counted` is the number of impacts applied: one for the last hit even with two stored, three
    // for three stored hits, and one for the push from above when there is neither.
    struct t_case {
        const char* name;
        bool last_hit;
        int stored;
        int32_t counted;
    } cases[] = {
        {"last_hit", true, 2, 1},
        {"stored", false, 3, 3},
        {"none", false, 0, 1},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        D* die = Kill(c.name, 2.0f);
        if (c.last_hit)
            m_agent->SetPendingImpact(2.0f, Vec3(0, 10, 0), Vec3(0, 0, 5));
        for (int i = 0; i < c.stored; ++i)
            m_agent->AddPendingImpact(1.9f, Vec3(0, 10, 0), Vec3(1, 0, 0), 2.0f);
        die->Update(2.0f, 0.1f);
        EXPECT_EQ(m_agent->GetAppliedImpactCount(), c.counted);
        Vec3 point, impulse;
        EXPECT_FALSE(m_agent->GetPendingImpact(&point, &impulse, false));
        // The last hit wins outright and leaves the stored hits where they were (2 stay); without
        // it they are used up.
        EXPECT_EQ(m_agent->GetPendingImpactCount(), c.last_hit ? c.stored : 0);
    }
}

TEST_F(DieTest, TheCorpseGoesOnlyOutOfViewForTheTimeoutUnlessKeptForEver)
{
    // With a timeout of 15 and a last drawing at 10, removal is due at 10 + 15 = 25. A zero
    // timeout or a body never drawn is due at once, which means 2.2, the first update spent in
    // DS_FADE. A negative timeout keeps the corpse.
    struct t_case {
        const char* name;
        float timeout;
        float drawn;          // the last frame that drew the body (-1: never)
        float removed_after;  // the first update time that removes it (-1: never)
    } cases[] = {
        {"zero", 0.0f, 1.0f, 2.2f},
        {"never_drawn", 15.0f, -1.0f, 2.2f},
        {"in_view", 15.0f, 10.0f, 25.0f},
        {"kept", -1.0f, -1.0f, -1.0f},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        D* die = Kill(c.name, 2.0f);
        SetTimeout(c.timeout);
        if (c.drawn >= 0.0f)
            static_cast<CGeometryNode*>(m_agent->GetSceneObj())->m_last_render_time = c.drawn;
        die->Update(2.0f, 0.1f);
        die->Update(2.1f, 0.1f);
        if (c.removed_after < 0.0f) {
            EXPECT_EQ(die->GetState(), D::DS_DONE);
            // DeleteObject serves as the probe: it returns 1 when it queues the object itself and
            // 0 when the object was queued before.
            EXPECT_EQ(m_game->DeleteObject(m_agent->GetSceneObj(), 1), 1) << "not queued before";
            continue;
        }
        ASSERT_EQ(die->GetState(), D::DS_FADE);
        float removed = -1.0f;
        // The limit of 30 lies beyond the latest due time of 25; a corpse that is not removed
        // leaves `removed` at -1 and fails the comparison below.
        for (float now = 2.2f; now < 30.0f && removed < 0.0f; now += 0.1f) {
            die->Update(now, 0.1f);
            if (die->GetState() == D::DS_DONE)
                removed = now;
        }
        EXPECT_NEAR(removed, c.removed_after, 0.05f);
        EXPECT_EQ(m_game->DeleteObject(m_agent->GetSceneObj(), 1), 0) << "queued already";
    }
}

TEST_F(DieTest, AFriendOfThePlayerStays)
{
    CTestPlayer* player = Character<CTestPlayer>("player");
    m_combat.shots.player = player;
    // Kind 2 is the friend, whose body stays; kind 1, an enemy killed in the same way, shows that
    // the relation alone makes the difference.
    for (int32_t kind : {2, 1}) {
        SCOPED_TRACE(kind);
        D* die = Kill("npc" + std::to_string(kind), 2.0f);
        // The relation needs the agent that Kill has just made, and must stand before the updates
        // that decide about the corpse.
        m_combat.shots.Relate(m_agent, player, kind, 1.0f);
        die->Update(2.0f, 0.1f);
        die->Update(2.1f, 0.1f);
        EXPECT_EQ(die->GetState(), kind == 1 ? D::DS_FADE : D::DS_DONE);
    }
}

}  // namespace
}  // namespace npc_test
