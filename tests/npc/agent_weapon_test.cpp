// The NPC's weapons: a trigger pull's shots in time, refused rates, the
// shooter's error, the shots of one round, and the shot-at notice.
#include "combat_fixture.h"

#include "gameobjects/vehicles/rocket.h"
#include "scene/object/helper_object.h"

#include <gtest/gtest.h>

#include <cmath>

namespace npc_test {
namespace {

// Arm gives a soldier a weapon with chosen settings, and the tests then enter the firing code at
// different depths. ScheduleWeaponFire only posts shots as timed events, which RunEventsTo
// delivers and the shooter records as time and hand. Tests of a single round turn that recording
// off and call FireWeapon directly, then look at the traces, impacts and directions it caused.
// What a trace strikes is set by the test and is nothing unless set.
class AgentWeaponTest : public CombatTest {};

// A rate of 120 a minute gives 60 / 120 = 0.5 s until the weapon is free. For the burst, 60 / 600
// = 0.1 s covers all three shots, which puts them 1/30 s apart. The second weapon starts 0.25 s
// late and needs its own 0.5 s, so the dual pull ends at 0.75.
TEST_F(AgentWeaponTest, ATriggerPullPostsItsShotsAtTheRatesIntervalsAndTheSecondWeaponsAfterItsDelay)
{
    struct {
        const char* what;
        bool prefer_single;
        bool dual;
        std::vector<std::pair<float, int32_t>> shots;  // time after the pull, hand
        float end;
    } const kCases[] = {
        {"single at 120", true, false, {{0.0f, 0}}, 0.5f},
        {"burst of 3 at 600", false, false, {{0.0f, 0}, {1.0f / 30, 0}, {2.0f / 30, 0}}, 0.1f},
        {"dual single", true, true, {{0.0f, 0}, {0.25f, 1}}, 0.75f},
    };
    int i = 0;
    for (const auto& c : kCases) {
        // The counter goes up here, before the start time is worked out from it, so the cases pull
        // at 10, 20 and 30 s and their events cannot mix.
        CShooterAgent* agent = Soldier("npc" + std::to_string(i++));
        Arm(agent, {{"single_rate", 120}, {"burst_rate", 600}, {"burst_length", 3}, {"second_delay", 0.25}});
        if (c.dual) {
            Arm(agent, {}, 1);
            // Arming the other hand is not all the setup for a dual pull: the main hand's slot is
            // also given the second slot's key.
            agent->GetInventory()->FindSlot(agent->GetHandKey(0))->second_slot_key = 301;
        }
        const float now = 10.0f * float(i);
        RunEventsTo(now);
        bool burst = false;
        float end = 0.0f;
        ASSERT_TRUE(agent->ScheduleWeaponFire(now, c.prefer_single, !c.prefer_single, &burst, &end)) << c.what;
        EXPECT_EQ(burst, !c.prefer_single) << c.what;
        // The end comes back as a point in time, not a duration, hence the subtraction.
        EXPECT_NEAR(end - now, c.end, 1e-5f) << c.what;
        // One second covers the longest case, which ends at 0.75, so a surplus shot would show up
        // in the count as well.
        RunEventsTo(now + 1.0f);
        ASSERT_EQ(agent->shots.size(), c.shots.size()) << c.what;
        for (size_t k = 0; k < c.shots.size(); ++k) {
            EXPECT_NEAR(agent->shots[k].first - now, c.shots[k].first, 1e-5f) << c.what << " " << k;
            EXPECT_EQ(agent->shots[k].second, c.shots[k].second) << c.what << " " << k;
        }
    }
}

TEST_F(AgentWeaponTest, ARateOrBurstLengthOfZeroIsRefusedAndNamesTheWeapon)
{
    CShooterAgent* agent = Soldier("npc");
    Arm(agent, {{"burst_rate", 0}});
    bool burst = true;
    float end = -1.0f;
    EXPECT_FALSE(agent->ScheduleWeaponFire(3.0f, false, true, &burst, &end));
    // A refused pull still writes the end: the -1 is replaced by the time of the pull, so no
    // waiting time results.
    EXPECT_EQ(end, 3.0f);
    const std::string errors = TakeErrors();
    EXPECT_NE(errors.find("'npc_gun0' cannot fire 3 shots at 0 a minute"), std::string::npos) << errors;
    // Running well past the pull shows that no shot was posted before the refusal.
    RunEventsTo(5.0f);
    EXPECT_TRUE(agent->shots.empty());
    CShooterAgent* unarmed = Soldier("unarmed");
    EXPECT_FALSE(unarmed->ScheduleWeaponFire(3.0f, true, false, &burst, &end));
}

// The fourth argument is the shooter's exactness: 1 returns the target itself, 0 scatters the
// shots.
TEST_F(AgentWeaponTest, AnExactShooterHitsTheTargetAndOthersMissWithinTheirCone)
{
    CCustomAgent* agent = Soldier("npc");
    const Vec3 from(0, 10, 0), target(0, 10, 100);
    Vec3 out;
    agent->GetErrorTarget(target, nullptr, from, 1.0f, 0.0f, 0.0f, &out);
    EXPECT_EQ(out.z, 100.0f);
    EXPECT_EQ(out.x, 0.0f);
    // Target and muzzle coincide, so there is no direction to turn and normalising it would divide
    // by zero. The result must stay finite.
    agent->GetErrorTarget(from, nullptr, from, 0.0f, 0.5f, 0.5f, &out);
    EXPECT_TRUE(std::isfinite(out.x) && out.y == 10.0f) << "a target at the muzzle is the target";
    bool missed = false;
    for (int k = 0; k < 50; ++k) {
        agent->GetErrorTarget(target, nullptr, from, 0.0f, 0.0f, 0.0f, &out);
        const Vec3 way = Vec3Sub(out, from);
        // A miss turns the line of fire but keeps its length, so the point stays 100 away from the
        // muzzle.
        EXPECT_NEAR(Vec3Length(way), 100.0f, 1e-3f);
        // The cone's half angle is 0.26 radians, about 15 degrees. The clamp is needed because
        // rounding can push the cosine just past 1, where acos gives NaN.
        EXPECT_LE(std::acos(std::clamp(way.z / 100.0f, -1.0f, 1.0f)), 0.26f + 1e-4f);
        missed = missed || std::fabs(out.x) > 0.01f;
    }
    // A shooter that always hit would pass the cone check too, so at least one of the 50 draws has
    // to be off.
    EXPECT_TRUE(missed);
}

// Three projectiles make three traces and three impacts but cost a single round of ammunition.
TEST_F(AgentWeaponTest, ARoundSpendsARoundHitsTheAimTargetAndAlertsAnUnawareTarget)
{
    CShooterAgent* agent = Soldier("npc");
    agent->record_shots = false;
    CCustomAgent* target = Soldier("target", Vec3(0, 0, 100));
    Arm(agent, {{"projectiles", 3}});
    auto* slot = agent->GetInventory()->FindSlot(agent->GetHandKey(0));
    const int32_t rounds = slot->ammo_in_weapon;
    agent->AimToObject(1.0f, target);
    // From here on each trace reports the target as struck, until the test clears it again.
    m_combat.shots.struck = target->GetSceneObj();
    Vec3 aim(0, 10, 100);
    EXPECT_TRUE(agent->FireWeapon(1.0f, 0, target, aim, false, true));
    EXPECT_EQ(slot->ammo_in_weapon, rounds - 1);
    EXPECT_EQ(m_combat.shots.traces.size(), 3u);
    ASSERT_EQ(Part(agent).impacts.size(), 3u);
    EXPECT_EQ(Part(agent).impacts[0], target->GetSceneObj());
    EXPECT_EQ(target->GetBehaviourMode(), 3) << "shot at, it turns alert";
    // A miss still deals the shot (as a miss) and answers false; a hand without a weapon fires nothing.
    m_combat.shots.struck = nullptr;
    EXPECT_FALSE(agent->FireWeapon(1.1f, 0, target, aim, false, true));
    EXPECT_EQ(Part(agent).impacts.back(), nullptr);
    EXPECT_FALSE(agent->FireWeapon(1.2f, 1, target, aim, false, true));
    // The miss used up a round and the empty hand did not, so three calls cost two rounds.
    EXPECT_EQ(slot->ammo_in_weapon, rounds - 2);
}

// Aiming at the muzzle leaves a zero vector for the flight, so the muzzle's own direction has to
// take its place.
TEST_F(AgentWeaponTest, AShotAtTheMuzzlesOwnPointFliesAlongTheMuzzle)
{
    CShooterAgent* agent = Soldier("npc");
    agent->record_shots = false;
    Arm(agent);
    Vec3 muzzle, direction;
    ASSERT_TRUE(agent->GetMuzzlePosDir(0, &muzzle, &direction, 0));
    CCustomAgent* target = Soldier("target", Vec3(0, 0, 100));
    // The result is ignored because nothing is set to be struck; only the direction dealt matters.
    agent->FireWeapon(1.0f, 0, target, muzzle, false, true);
    ASSERT_EQ(Part(agent).directions.size(), 1u);
    EXPECT_NEAR(Part(agent).directions[0].x, direction.x, 1e-5f);
    EXPECT_NEAR(Part(agent).directions[0].y, direction.y, 1e-5f);
    EXPECT_NEAR(Part(agent).directions[0].z, direction.z, 1e-5f);
}

TEST_F(AgentWeaponTest, ALaunchersRocketLeavesTheMuzzleAlongItsDirectionIntoTheSimulation)
{
    CShooterAgent* agent = Soldier("npc");
    CItemModel* launcher = Arm(agent, {{"kind", 5}});
    std::unique_ptr<CRocket> rocket;
    // The factory stands in for prefab loading and builds the same node for any name. The fixture
    // owns the node, while the rocket belongs to the test's local pointer.
    m_prefabs.make = [&](const std::string& name) -> CSceneObject* {
        auto* node = NewSceneObject<CHelperObject>(m_scene.get());
        node->SetName(name.c_str());
        m_owned.emplace_back(node);
        rocket = std::make_unique<CRocket>(m_game.get(), node);
        node->BindGameObject(rocket.get());
        return node;
    };
    float next = 0.0f;
    // True does not mean that a rocket left: without a prefab the next time equals the call's
    // time, 4.0, and nothing is created.
    EXPECT_TRUE(agent->FireLauncher(4.0f, &next)) << "no projectile prefab: nothing fired";
    EXPECT_EQ(next, 4.0f);
    EXPECT_EQ(rocket, nullptr);
    SetText(launcher, "CWeaponFirearm", "weapon_info", "projectile", "rocket_round");
    ASSERT_TRUE(agent->FireLauncher(4.0f, &next));
    ASSERT_NE(rocket, nullptr);
    // After a real shot the launcher is free again 2 s later.
    EXPECT_EQ(next, 6.0f);
    EXPECT_TRUE(rocket->IsInSimulation());
    Vec3 muzzle, direction;
    ASSERT_TRUE(agent->GetMuzzlePosDir(0, &muzzle, &direction, 0));
    const Matrix44& placed = rocket->GetWorldMatrix();
    EXPECT_NEAR(Vec3Length(Vec3Sub(placed.GetTranslation(), muzzle)), 0.0f, 1e-4f);
    // Both are unit vectors, so a dot product of 1 means they point the same way.
    EXPECT_NEAR(Vec3Dot(placed.GetAxisZ(), direction), 1.0f, 1e-5f) << "it flies along its forward axis";
    // The local pointer destroys the rocket when the test ends, so the simulation must let go of
    // it first.
    m_game->RemoveFromSimulation(rocket.get(), 0);
    // The factory holds a reference to the local rocket pointer, which would dangle if it were
    // called after this test.
    m_prefabs.make = nullptr;
}

}  // namespace
}  // namespace npc_test
