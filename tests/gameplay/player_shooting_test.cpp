// The player's shooting on the player fixture: the fire cycle's timing with
// bursts, bullet time and held triggers, its dead ends (an empty weapon, a
// weapon without a rate), the registered bullets, the target vetting against
// a mapped scene, the spread and camera kick with their recovery and the
// mouse's cancel, and the shot gesture table.
#include "player_fixture.h"
#include "../gameobjects/material_box.h"

#include "game/camera/camera_controller.h"
#include "gameobjects/vehicles/rocket.h"
#include "gameplay/explosive/custom_explosive.h"
#include "gameplay/ai/custom_ai_scene.h"
#include "scene/object/helper_object.h"
#include "scene/subdivision/daabb_subdiv.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace gameplay_test {
namespace {

constexpr float kShotT0 = 10.0f;

// A camera controller that keeps the angles the player hands it.
class CKickController : public CCameraController {
public:
    using CCameraController::CCameraController;
    void Reset() override {}
    void UpdateCamera(float, CCamera*) override {}
    float GetOffsetPitch() override { return offset_pitch; }
    void SetOffsetPitch(float value) override { offset_pitch = value; }
    float GetOffsetYaw() override { return offset_yaw; }
    void SetOffsetYaw(float value) override { offset_yaw = value; }
    float GetPitch() override { return pitch; }
    void SetPitch(float value) override { pitch = value; }

    float offset_pitch = 0.0f, offset_yaw = 0.0f, pitch = 0.0f;
};

class PlayerShootingTest : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        m_scene->m_subdivision = &m_daabb;
        m_engine->SetScene(m_scene.get());
    }
    void TearDown() override
    {
        m_engine->SetScene(nullptr);
        PlayerTest::TearDown();
    }
    // A player on side 1 with its camera at the origin looking along its forward axis.
    CMoverPlayer* Shooter()
    {
        std::string script = kPlayerScript;
        script.insert(script.find('{') + 1, " int game_side = 1;");
        CMoverPlayer* player = NewPlayer(script.c_str());
        player->test_rules->camera.SetFromAngles(Vec3(), 0.0f, 0.0f, 0.0f);
        player->test_rules->controller = &m_controller;
        return player;
    }
    // A gun with a muzzle in hand 0, the rounds loaded, a reserve of 50, the weapon fields set.
    CItemModel* Gun(CMoverPlayer* player, int rounds, const std::vector<std::pair<const char*, double>>& fields)
    {
        const std::string name = "gun" + std::to_string(m_guns++);
        CItemModel* gun = Firearm(name, name, 1, m_guns, 10, 50, "9mm");
        SetText(gun, "CWeaponFirearm", "weapon_info", "muzzle_bone", "Bip01 Head");
        SetText(gun, "CWeaponFirearm", "weapon_info", "empty_sound", "click");
        Weapon(gun, "uses_magazines", 1);
        Weapon(gun, "pellet_count", 1);
        Weapon(gun, "single_rate", 600);
        Weapon(gun, "burst_fire", 0);
        for (const auto& [field, value] : fields)
            Weapon(gun, field, value);
        const int32_t key = player->GetInventory()->AddObject(gun, false);
        EXPECT_TRUE(player->PutToHand(0, key));
        CCustomInventory::t_inv_slot* slot = player->GetInventory()->FindSlot(key);
        slot->ammo_in_weapon = rounds;
        if (slot->ammo_pool)
            slot->ammo_pool->count = 50;
        return gun;
    }
    static int32_t Rounds(CMoverPlayer* player) { return player->HandSlot()->ammo_in_weapon; }
    static CCP_Action_ShotFromGun* Shot(CMoverPlayer* player)
    {
        return static_cast<CCP_Action_ShotFromGun*>(player->GetAction(CCustomPlayer::kActionShoot));
    }
    void Events(float time)
    {
        m_game->m_time = time;
        m_game->ProcessGameEvents(time, 0.0f);
    }
    // A part owner of the side on a mapped box of half size 0.5 at the position.
    CPartOwner* Standing(const std::string& name, int side, const Vec3& position)
    {
        const std::string script = "variables G { int game_side = " + std::to_string(side) + "; }\n";
        CPartOwner* owner = MakeObject<CPartOwner, gameobjects_test::CMaterialBox>(name, script, position);
        EXPECT_EQ(owner->m_part.Init(), 1);
        auto* box = static_cast<gameobjects_test::CMaterialBox*>(owner->GetSceneObj());
        box->SetBox(Vec3Sub(position, Vec3(0.5f, 0.5f, 0.5f)), Vec3Add(position, Vec3(0.5f, 0.5f, 0.5f)));
        box->EstablishSceneLinks();
        return owner;
    }
    // Out of the way of the next case.
    static void Aside(CPartOwner* owner)
    {
        auto* box = static_cast<gameobjects_test::CMaterialBox*>(owner->GetSceneObj());
        box->SetBox(Vec3(-5000.0f, -5000.0f, -5000.0f), Vec3(-4999.0f, -4999.0f, -4999.0f));
        box->EstablishSceneLinks();
    }
    // The shooter's line of fire, and a sideways axis perpendicular to it.
    static Vec3 Ahead()
    {
        CCamera camera;
        camera.SetFromAngles(Vec3(), 0.0f, 0.0f, 0.0f);
        return camera.GetDirection();
    }
    static Vec3 Beside()
    {
        const Vec3 ahead = Ahead();
        return std::fabs(ahead.y) < 0.9f ? Vec3Cross(ahead, Vec3(0.0f, 1.0f, 0.0f)) : Vec3(1.0f, 0.0f, 0.0f);
    }
    // Side 2 is the shooter's friend, side 3 its enemy.
    void FriendAndEnemySides()
    {
        m_ai->SetRelationship(1, 2, 2, 0.0f, 0.0f, 0, 0.0f);
        m_ai->SetRelationship(1, 3, 1, 0.0f, 0.0f, 0, 0.0f);
    }
    size_t Bullets() const { return m_ai->m_registered_bullets.bullets.size(); }

    CDAABBSubdiv m_daabb{nullptr};
    CKickController m_controller{"kick", nullptr};
    int m_guns = 0;
};

TEST_F(PlayerShootingTest, TheCycleSpacesItsRoundsByRateBurstAndBulletTime)
{
    const struct {
        const char* name;
        int rate;
        int burst;  // 0: single fire
        int bullet_time;
        float cycle;
    } cases[] = {{"600 a minute", 600, 0, 0, 0.1f},
                 {"900 in bullet time clamps to 600", 900, 0, 1, 0.1f},
                 {"120 in bullet time", 120, 0, 1, 60.0f / 180.0f},
                 {"a burst of 3 at 600", 600, 3, 0, 0.1f}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        CMoverPlayer* player = Shooter();
        Gun(player, 10, {{row.burst ? "burst_rate" : "single_rate", row.rate}, {"burst_fire", row.burst != 0},
                         {"burst_count", row.burst}});
        player->SetToggleDoseShot(row.burst != 0);
        player->test_rules->bullet_time = row.bullet_time;
        player->SetNextAction(CCustomPlayer::kActionShoot);
        player->StepActions(kShotT0);
        ASSERT_EQ(player->GetCurrentAction(), CCustomPlayer::kActionShoot);
        const int count = row.burst ? row.burst : 1;
        for (int i = 0; i < count; ++i) {
            const float at = kShotT0 + row.cycle * float(i) / float(count);
            Events(at - 0.002f);
            EXPECT_EQ(Rounds(player), 10 - i) << "round " << i;
            Events(at + 0.0001f);
            EXPECT_EQ(Rounds(player), 9 - i) << "round " << i;
        }
        EXPECT_FALSE(Shot(player)->IsCycleDone());
        Events(kShotT0 + row.cycle - 0.002f);
        EXPECT_FALSE(Shot(player)->IsCycleDone());
        Events(kShotT0 + row.cycle + 0.0001f);
        EXPECT_TRUE(Shot(player)->IsCycleDone());
        EXPECT_EQ(Bullets(), size_t(count));
        m_ai->m_registered_bullets.bullets.clear();
    }
}

TEST_F(PlayerShootingTest, ASecondTriggerWaitsForTheCycleAndHeldAutomaticFireKeepsFiring)
{
    CMoverPlayer* player = Shooter();
    Gun(player, 10, {});
    player->SetNextAction(CCustomPlayer::kActionShoot);
    player->StepActions(kShotT0);
    Events(kShotT0);
    ASSERT_EQ(Rounds(player), 9);
    // The second trigger stays pending while the cycle runs.
    player->SetNextAction(CCustomPlayer::kActionShoot);
    player->StepActions(kShotT0 + 0.05f);
    Events(kShotT0 + 0.05f);
    EXPECT_EQ(player->GetPendingAction(), CCustomPlayer::kActionShoot);
    EXPECT_EQ(Rounds(player), 9);
    Events(kShotT0 + 0.1f);
    player->StepActions(kShotT0 + 0.1f);
    player->StepActions(kShotT0 + 0.1f);
    Events(kShotT0 + 0.1f);
    EXPECT_EQ(player->GetPendingAction(), CCustomPlayer::kActionNone);
    EXPECT_EQ(Rounds(player), 8);
    // Single fire held: no further round; automatic fire held keeps cycling.
    player->m_act_mode.fire_held = 1;
    Events(kShotT0 + 0.2f);
    player->StepActions(kShotT0 + 0.2f);
    Events(kShotT0 + 0.2f);
    EXPECT_EQ(Rounds(player), 8);

    CMoverPlayer* automatic = Shooter();
    Gun(automatic, 10, {{"automatic_fire", 1}});
    automatic->m_act_mode.fire_held = 1;
    automatic->SetNextAction(CCustomPlayer::kActionShoot);
    for (int frame = 0; frame <= 35; ++frame) {
        const float t = kShotT0 + 0.01f * float(frame) + 0.0001f;
        Events(t);
        automatic->StepActions(t);
        Events(t);
    }
    // Rounds at 0 and each cycle (0.1 s) after the frame that saw the last one end: four by 0.35 s.
    EXPECT_EQ(Rounds(automatic), 6);
}

TEST_F(PlayerShootingTest, ADualWeaponSharesItsRoundsAndTheSecondGunFiresItsDelayLater)
{
    CMoverPlayer* player = Shooter();
    Gun(player, 7, {{"second_delay", 0.04}});
    CCustomInventory::t_inv_slot* first = player->HandSlot();
    CItemModel* other = Firearm("second", "second", 2, 0, 10, 50, "9mm");
    SetText(other, "CWeaponFirearm", "weapon_info", "muzzle_bone", "Bip01 Head");
    const int32_t key = player->GetInventory()->AddObject(other, false);
    CCustomInventory::t_inv_slot* second = player->GetInventory()->FindSlot(key);
    second->ammo_in_weapon = 4;
    first->second_slot_key = key;
    ASSERT_TRUE(player->PutToHand(1, key));
    player->SetNextAction(CCustomPlayer::kActionShoot);
    player->StepActions(kShotT0);
    // 7 + 4: the second gun half of the sum (5), the first the rest (6).
    EXPECT_EQ(first->ammo_in_weapon, 6);
    EXPECT_EQ(second->ammo_in_weapon, 5);
    Events(kShotT0);
    EXPECT_EQ(first->ammo_in_weapon, 5);
    EXPECT_EQ(second->ammo_in_weapon, 5);
    Events(kShotT0 + 0.04f - 0.002f);
    EXPECT_EQ(second->ammo_in_weapon, 5);
    Events(kShotT0 + 0.04f + 0.0001f);
    EXPECT_EQ(second->ammo_in_weapon, 4);
    EXPECT_EQ(Bullets(), 2u);
}

TEST_F(PlayerShootingTest, TheActionWindsDownAfterItsTimeoutOrWhenItCannotFire)
{
    // Done: after "finish_shot_weapon_timeout" (3 s) the idle action comes.
    CMoverPlayer* player = Shooter();
    Gun(player, 10, {});
    player->SetNextAction(CCustomPlayer::kActionShoot);
    player->StepActions(kShotT0);
    Events(kShotT0 + 0.1f);
    player->StepActions(kShotT0 + 2.9f);
    EXPECT_EQ(player->GetPendingAction(), CCustomPlayer::kActionNone);
    player->StepActions(kShotT0 + 3.01f);
    player->StepActions(kShotT0 + 3.01f);
    EXPECT_EQ(Shot(player)->GetState(), 4);
    EXPECT_EQ(player->GetPendingAction(), CCustomPlayer::kActionIdle);

    // Empty: the reload is made pending.
    CMoverPlayer* empty = Shooter();
    Gun(empty, 0, {});
    empty->SetNextAction(CCustomPlayer::kActionShoot);
    empty->StepActions(kShotT0);
    EXPECT_EQ(Shot(empty)->GetState(), 1);
    EXPECT_EQ(empty->GetPendingAction(), CCustomPlayer::kActionReload);

    // No rate: refused with one Error for the selection, the round kept.
    CMoverPlayer* broken = Shooter();
    Gun(broken, 5, {{"single_rate", 0}});
    Lines();
    for (int i = 0; i < 2; ++i) {
        broken->SetNextAction(CCustomPlayer::kActionShoot);
        broken->StepActions(kShotT0 + float(i));
        broken->StepActions(kShotT0 + float(i));
        Events(kShotT0 + float(i) + 0.5f);
    }
    const std::string lines = Lines();
    size_t reported = 0;
    for (size_t at = lines.find("no rate of fire"); at != std::string::npos; at = lines.find("no rate of fire", at + 1))
        ++reported;
    EXPECT_EQ(reported, 1u) << lines;
    EXPECT_EQ(Rounds(broken), 5);
    EXPECT_EQ(broken->GetCurrentAction(), CCustomPlayer::kActionIdle);
}

TEST_F(PlayerShootingTest, TheWeaponIsRaisedBeforeItsRoundsAndLoweredAfterTheShotSound)
{
    // Raise 0.3 s, lower 0.5 s, a shot sound of 0.4 s.
    auto shooter = [&] {
        CMoverPlayer* player = Shooter();
        CItemModel* gun = Gun(player, 10, {});
        SetText(gun, "CWeaponFirearm", "weapon_info", "shot_start_anim", "raise");
        SetText(gun, "CWeaponFirearm", "weapon_info", "shot_end_anim", "lower");
        SetText(gun, "CWeaponFirearm", "weapon_info", "shot_sound", "bang");
        player->sequence_lengths = {{"raise", 0.3f}, {"lower", 0.5f}};
        player->test_rules->sound_length = 0.4f;
        player->m_act_mode.fire_held = 1;
        player->SetNextAction(CCustomPlayer::kActionShoot);
        return player;
    };
    CMoverPlayer* player = shooter();
    auto step = [&](float at) {
        Events(kShotT0 + at);
        player->StepActions(kShotT0 + at);
        return Shot(player)->GetState();
    };
    EXPECT_EQ(step(0.0f), 5);
    EXPECT_EQ(step(0.29f), 5);
    EXPECT_EQ(Rounds(player), 10);
    EXPECT_EQ(step(0.3f), 3);
    Events(kShotT0 + 0.3f);
    EXPECT_EQ(Rounds(player), 9);
    // Let go: the weapon stays up until the shot sound is nearly over (0.3 + 0.4 - 0.1), then
    // lowers, its state ending 0.25 s before the sequence does.
    player->m_act_mode.fire_held = 0;
    EXPECT_EQ(step(0.59f), 3);
    EXPECT_EQ(step(0.61f), 6);
    EXPECT_EQ(step(0.85f), 6);
    EXPECT_EQ(step(0.87f), 4);
    step(0.88f);
    step(0.89f);
    EXPECT_EQ(player->GetCurrentAction(), CCustomPlayer::kActionIdle);
    EXPECT_EQ(player->played, (std::vector<std::string>{"raise", "lower"}));
    EXPECT_TRUE(player->stopped.empty());

    // Fire again while the lowering still plays (until 1.11): it stops, and the raise is shorter by
    // what remained of it (0.3 - 0.11).
    player->m_act_mode.fire_held = 1;
    player->SetNextAction(CCustomPlayer::kActionShoot);
    EXPECT_EQ(step(1.0f), 5);
    EXPECT_EQ(player->stopped, (std::vector<std::string>{"lower"}));
    EXPECT_EQ(step(1.18f), 5);
    EXPECT_EQ(step(1.2f), 3);

    // Let go while the weapon comes up: the lowering starts at once, shorter by the raise's rest,
    // and no round leaves.
    player = shooter();
    EXPECT_EQ(step(0.0f), 5);
    player->m_act_mode.fire_held = 0;
    EXPECT_EQ(step(0.1f), 6);
    EXPECT_EQ(player->stopped, (std::vector<std::string>{"raise"}));
    EXPECT_EQ(step(0.1f + 0.5f - 0.2f - 0.002f), 6);
    EXPECT_EQ(step(0.1f + 0.5f - 0.2f + 0.002f), 4);
    EXPECT_EQ(Rounds(player), 10);
}

TEST_F(PlayerShootingTest, ALauncherSendsItsRocketAtTheRayTargetAndItsGrenadeOffReleasedByThePlayer)
{
    // "rocket" makes a rocket, "grenade" an explosive, "refused" a rocket the game does not take.
    class CRefusedRocket : public CRocket {
    public:
        using CRocket::CRocket;
        int OnCreate(CGameBase*) override { return 0; }
    };
    std::vector<std::unique_ptr<CGameObject>> made;
    m_prefabs.make = [&](const std::string& name) -> CSceneObject* {
        if (name == "grenade") {
            CItemModel* item = Item(name, "CCustomExplosive", 5, 0, name, false);
            SetField(item, "CCustomExplosive", "weapon_info", "type", 0);
            made.push_back(std::make_unique<CCustomExplosive>(m_game.get(), item));
            item->BindGameObject(made.back().get());
            return item;
        }
        auto* node = NewSceneObject<CHelperObject>(m_scene.get());
        node->SetName(name.c_str());
        m_owned.emplace_back(node);
        if (name == "rocket")
            made.push_back(std::make_unique<CRocket>(m_game.get(), node));
        else
            made.push_back(std::make_unique<CRefusedRocket>(m_game.get(), node));
        node->BindGameObject(made.back().get());
        return node;
    };
    auto launch = [&](const char* prefab) {
        CMoverPlayer* player = Shooter();
        CItemModel* launcher = Gun(player, 3, {{"kind", 5}, {"bullet_speed", 40}});
        SetText(launcher, "CWeaponFirearm", "weapon_info", "projectile", prefab);
        EXPECT_TRUE(Shot(player)->OnGameEvent(CCP_Action::kEventFireRound, 0, kShotT0));
        EXPECT_EQ(Rounds(player), 2) << prefab;
        EXPECT_EQ(Bullets(), 0u) << prefab;
        return player;
    };

    // The rocket leaves the weapon in the hand and looks for its target along the screen centre.
    CMoverPlayer* player = launch("rocket");
    ASSERT_EQ(made.size(), 1u);
    auto* rocket = static_cast<CRocket*>(made[0].get());
    EXPECT_TRUE(rocket->IsInSimulation());
    Matrix44 hand;
    player->GetHandReferenceMatrix(CCustomBaseAgent::E_CBA_HAND_RIGHT, &hand);
    EXPECT_NEAR(Vec3Length(Vec3Sub(rocket->GetWorldMatrix().GetTranslation(), hand.GetTranslation())), 0.0f, 1e-4f);
    ASSERT_EQ(player->test_rules->rays.size(), 1u);
    const Vec3 camera = player->test_rules->camera.GetDirection();
    EXPECT_NEAR(Vec3Length(player->test_rules->rays[0].start), 0.0f, 1e-5f);
    EXPECT_NEAR(Vec3Dot(player->test_rules->rays[0].direction, camera), 1.0f, 1e-5f);
    EXPECT_EQ(player->test_rules->rays[0].length, 10000.0f);

    // The grenade is in the game, released by the player.
    player = launch("grenade");
    ASSERT_EQ(made.size(), 2u);
    auto* grenade = static_cast<CCustomExplosive*>(made[1].get());
    EXPECT_TRUE(grenade->IsInSimulation());
    EXPECT_FALSE(grenade->IsNotReleased());
    EXPECT_EQ(grenade->GetOwner(), player);
    EXPECT_TRUE(player->test_rules->rays.empty());

    // A projectile the game refuses is reported and deleted; the round stays used.
    Lines();
    launch("refused");
    EXPECT_NE(Lines().find("Projectile prefab 'refused' cannot join the game"), std::string::npos);
    for (const auto& object : made)
        m_game->RemoveFromSimulation(object.get(), 0);
    m_prefabs.make = nullptr;
}

TEST_F(PlayerShootingTest, EachPelletLeavesTheMuzzleTowardTheCrosshairWithTheWeaponsValues)
{
    const struct {
        int32_t view;
        float damage;  // f × damage × shoulder scale in view mode 2
        bool spread;
    } cases[] = {{0, 2.0f * 10.0f, true}, {2, 2.0f * 10.0f * 1.5f, true}, {3, 2.0f * 10.0f, false}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.view);
        m_ai->m_registered_bullets.bullets.clear();
        CMoverPlayer* player = Shooter();
        // The rounds carry the factor of the damage the player deals, not that of the damage it takes.
        player->test_rules->damage_from_player_factor = 2.0f;
        player->test_rules->damage_factor = 0.12f;
        CItemModel* gun = Gun(player, 5, {{"pellet_count", 4}, {"damage", 10}, {"shoulder_damage_scale", 1.5},
                                          {"min_damage_factor", 0.25}, {"max_damage_factor", 3},
                                          {"bullet_speed", 900}, {"magnitude", 7}, {"spread_base", 0.2},
                                          {"const_values_dist", 40}, {"blood_fx", 1}});
        player->m_view_mode = row.view;
        ASSERT_TRUE(Shot(player)->OnGameEvent(CCP_Action::kEventFireRound, 0, kShotT0));
        ASSERT_EQ(Bullets(), 4u);
        Vec3 muzzle, unused;
        ASSERT_TRUE(player->GetMuzzlePosDir(0, &muzzle, &unused, 0));
        // Nothing on the screen centre's line: the crosshair's point lies 1000 units out.
        Vec3 aim = Vec3Sub(Vec3Scale(player->test_rules->camera.GetDirection(), 1000.0f), muzzle);
        Vec3Normalize(aim);
        bool turned = false;
        for (const CAISceneBullet& bullet : m_ai->m_registered_bullets.bullets) {
            EXPECT_EQ(bullet.start_time, kShotT0);
            EXPECT_EQ(bullet.author.Get(), player);
            EXPECT_NEAR(bullet.start_pos[0], muzzle.x, 1e-5f);
            EXPECT_NEAR(bullet.start_pos[1], muzzle.y, 1e-5f);
            EXPECT_NEAR(bullet.start_pos[2], muzzle.z, 1e-5f);
            EXPECT_EQ(bullet.reflect, 1.0f);
            EXPECT_EQ(bullet.check_author_position, 1.0f);
            EXPECT_STREQ(bullet.weapon_id.GetText(), gun->GetName());
            EXPECT_FLOAT_EQ(bullet.velocity, 900.0f);
            EXPECT_FLOAT_EQ(bullet.magnitude, 7.0f);
            EXPECT_FLOAT_EQ(bullet.damage_multiplicator, row.damage);
            EXPECT_FLOAT_EQ(bullet.min_damage_multiplicator, 0.5f);
            EXPECT_FLOAT_EQ(bullet.max_damage_multiplicator, 6.0f);
            EXPECT_FLOAT_EQ(bullet.const_values_dist, 40.0f);
            EXPECT_EQ(bullet.generate_blood_fx, 1);
            const Vec3 dir(bullet.dir[0], bullet.dir[1], bullet.dir[2]);
            const float off = std::acos(std::clamp(Vec3Dot(dir, aim), -1.0f, 1.0f));
            EXPECT_LE(off, 0.2f + 1e-4f);
            turned = turned || off > 1e-3f;
            // The trail leaves the muzzle with the round.
            EXPECT_NEAR(bullet.bullet_trail_dir[0], dir.x, 1e-5f);
            EXPECT_NEAR(bullet.bullet_trail_dir[1], dir.y, 1e-5f);
            EXPECT_NEAR(bullet.bullet_trail_dir[2], dir.z, 1e-5f);
            EXPECT_NEAR(bullet.bullet_trail_origin[0], muzzle.x, 1e-5f);
        }
        EXPECT_EQ(turned, row.spread);
        EXPECT_EQ(Rounds(player), 4);
    }
}

TEST_F(PlayerShootingTest, TheRoundLeavesTheMuzzleForWhatTheCrosshairRestsOn)
{
    // The crosshair rests on a neutral box 60 units ahead whose near face is 59.5 out; the muzzle
    // lies off the screen centre's line, so the round's way differs from the camera's.
    const Vec3 ahead = Ahead();
    CPartOwner* box = Standing("box", 4, Vec3Scale(ahead, 60.0f));
    m_ai->m_registered_bullets.bullets.clear();
    CMoverPlayer* player = Shooter();
    Gun(player, 5, {{"spread_base", 0.0}});
    Matrix44 moved = player->GetSceneObj()->GetWorldTM();
    moved.SetTranslation(Vec3Add(moved.GetTranslation(), Vec3(3.0f, -2.0f, 0.0f)));
    player->GetSceneObj()->SetLocalTransformUpdateLinks(moved, 1);
    Vec3 muzzle, unused;
    ASSERT_TRUE(player->GetMuzzlePosDir(0, &muzzle, &unused, 0));
    ASSERT_GT(Vec3Length(Vec3Sub(muzzle, Vec3Scale(ahead, Vec3Dot(muzzle, ahead)))), 1.0f) << "off the line";
    ASSERT_TRUE(Shot(player)->OnGameEvent(CCP_Action::kEventFireRound, 0, kShotT0));
    ASSERT_EQ(Bullets(), 1u);
    const CAISceneBullet& bullet = m_ai->m_registered_bullets.bullets.front();
    Vec3 aim = Vec3Sub(Vec3Scale(ahead, 59.5f), muzzle);
    Vec3Normalize(aim);
    EXPECT_NEAR(Vec3Dot(Vec3(bullet.dir[0], bullet.dir[1], bullet.dir[2]), aim), 1.0f, 1e-5f);
    EXPECT_NEAR(bullet.start_pos[0], muzzle.x, 1e-5f);
    EXPECT_NEAR(bullet.start_pos[2], muzzle.z, 1e-5f);
    Aside(box);
}

TEST_F(PlayerShootingTest, AFriendNearTheLineRefusesTheShotAndAnEnemyOnItBecomesTheFightTarget)
{
    const Vec3 ahead = Ahead(), side = Beside();
    const struct {
        const char* name;
        int side;
        float beside;  // units off the line at 100 units ahead
        bool fires;
        bool fight_target;
    } cases[] = {{"friend on the line", 2, 0.0f, false, false},
                 {"friend 15 beside the line", 2, 15.0f, false, false},
                 {"friend 30 beside the line", 2, 30.0f, true, false},
                 {"enemy on the line", 3, 0.0f, true, true},
                 {"neutral on the line", 4, 0.0f, true, false}};
    FriendAndEnemySides();
    int n = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        CMoverPlayer* player = Shooter();
        Gun(player, 5, {});
        Vec3 at = Vec3Add(Vec3Scale(ahead, 100.0f), Vec3Scale(side, row.beside));
        CPartOwner* standing = Standing("standing" + std::to_string(n++), row.side, at);
        player->test_rules->sounds.clear();
        Shot(player)->OnGameEvent(CCP_Action::kEventFireRound, 0, kShotT0);
        EXPECT_EQ(Rounds(player), row.fires ? 4 : 5);
        EXPECT_EQ(player->test_rules->sounds, row.fires ? std::vector<std::string>{}
                                                        : std::vector<std::string>{"click"});
        EXPECT_EQ(player->m_act_mode.fight_target.Get(), row.fight_target ? standing : nullptr);
        Aside(standing);
    }
}

TEST_F(PlayerShootingTest, AnEnemyBeforeAFriendInTheSweepAllowsTheShotAndADeadBodyWithGoreRefusesIt)
{
    const Vec3 ahead = Ahead(), side = Beside();
    FriendAndEnemySides();
    // Both beside the line, out of the round's own way: the one the sweep lists first decides (the
    // scene lists them in the order they were placed).
    const struct {
        const char* name;
        bool enemy_first;
    } cases[] = {{"enemy first", true}, {"friend first", false}};
    int n = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        CMoverPlayer* player = Shooter();
        Gun(player, 5, {});
        const std::string suffix = std::to_string(n++);
        auto place = [&](const char* name, int side_of, float distance) {
            return Standing(name + suffix, side_of, Vec3Add(Vec3Scale(ahead, distance), Vec3Scale(side, 10.0f)));
        };
        CPartOwner* first = row.enemy_first ? place("enemy", 3, 100.0f) : place("friend", 2, 100.0f);
        CPartOwner* second = row.enemy_first ? place("friend", 2, 50.0f) : place("enemy", 3, 50.0f);
        Shot(player)->OnGameEvent(CCP_Action::kEventFireRound, 0, kShotT0);
        EXPECT_EQ(Rounds(player), row.enemy_first ? 4 : 5);
        EXPECT_EQ(player->m_act_mode.fight_target.Get(), row.enemy_first ? first : nullptr);
        Aside(first);
        Aside(second);
    }

    // A dead character on the line: with gore on the shot is refused, without it the round goes.
    const Vec3 at = Vec3Scale(ahead, 100.0f);
    auto* body = MakeObject<CRecordingNpc, gameobjects_test::CMaterialBox>("body", "", at);
    auto* box = static_cast<gameobjects_test::CMaterialBox*>(body->GetSceneObj());
    box->SetBox(Vec3Sub(at, Vec3(0.5f, 0.5f, 0.5f)), Vec3Add(at, Vec3(0.5f, 0.5f, 0.5f)));
    box->EstablishSceneLinks();
    body->GetCustomObject()->SetHealth(0.0f);
    for (int gore : {1, 0}) {
        SCOPED_TRACE(gore);
        CMoverPlayer* player = Shooter();
        Gun(player, 5, {});
        player->test_rules->gore = gore;
        Shot(player)->OnGameEvent(CCP_Action::kEventFireRound, 0, kShotT0);
        EXPECT_EQ(Rounds(player), gore ? 5 : 4);
    }
}

TEST_F(PlayerShootingTest, SpreadAndKicksGrowCapAndRecoverAndTheMouseStopsTheKick)
{
    CMoverPlayer* player = Shooter();
    Gun(player, 10, {{"spread_base", 0.005}, {"spread_kick_enabled", 1}, {"spread_per_shot_min", 0.01},
                     {"spread_per_shot_growth", 2}, {"spread_max", 0.05}, {"spread_recover_time", 0.2},
                     {"pitch_kick_enabled", 1}, {"pitch_kick_min", 0.02}, {"pitch_kick_growth", 1.5},
                     {"pitch_kick_max", 0.04}, {"pitch_kick_recover_time", 0.2}, {"yaw_kick_enabled", 1},
                     {"yaw_kick_min", 0.01}, {"yaw_kick_max", 0.01}, {"yaw_kick_scale", 0.5},
                     {"yaw_kick_recover_time", 0.2}, {"aim_kick_scale", 1}});
    EXPECT_FLOAT_EQ(player->GetCurrentSpread(), 0.005f);
    // Three shots: spread 0.01, 0.02, 0.04 (growth 2); pitch 0.02, 0.03, then 0.045 capped at 0.04;
    // the yaw total 0.01, then half the range each: 0.015, 0.02. A fourth caps the spread at 0.05.
    const float spreads[] = {0.01f, 0.02f, 0.04f, 0.05f};
    for (float expected : spreads) {
        player->ApplyShotRecoil(kShotT0);
        EXPECT_FLOAT_EQ(player->GetCurrentSpread(), expected);
    }
    float peak = 0.0f;
    const float step = 1.0f / 60.0f;
    for (int frame = 1; frame <= 30; ++frame) {
        player->UpdateRecoil(kShotT0 + step * float(frame), step);
        peak = std::max(peak, m_controller.offset_pitch);
    }
    EXPECT_NEAR(peak, 0.04f, 2e-3f);
    EXPECT_LE(std::fabs(m_controller.offset_pitch), 1e-4f);
    EXPECT_FALSE(player->IsKickRunning());
    EXPECT_FLOAT_EQ(player->GetCurrentSpread(), 0.005f);
    EXPECT_NEAR(m_controller.offset_yaw, 0.01f + 0.005f * 3.0f, 2e-4f);

    // Sniper view: the spread does not grow from its current value.
    player->m_view_mode = 3;
    for (int i = 0; i < 3; ++i) {
        player->ApplyShotRecoil(kShotT0);
        EXPECT_FLOAT_EQ(player->GetCurrentSpread(), 0.01f);
    }

    // A mouse move beyond 0.0012 during a kick leaves the camera where the kick put it.
    player->m_view_mode = 0;
    m_controller.pitch = 0.3f;
    player->ApplyShotRecoil(kShotT0);
    player->UpdateRecoil(kShotT0 + step, step);
    player->UpdateRecoil(kShotT0 + 2.0f * step, step);
    const float kicked = m_controller.offset_pitch;
    ASSERT_GT(kicked, 0.001f);
    t_input_event move;
    move.type = INPUT_EVENT_MOUSE_MOVE;
    move.SetFloat(0, 0.5f);
    move.SetFloat(2, 0.5f - 0.002f);
    CGameObjectEvent event;
    std::memcpy(event.payload, &move, sizeof(move));
    player->OnMouseMove(event);
    EXPECT_FALSE(player->IsKickRunning());
    EXPECT_FLOAT_EQ(m_controller.pitch, 0.3f + kicked);
    EXPECT_EQ(m_controller.offset_pitch, 0.0f);
    player->UpdateRecoil(kShotT0 + 3.0f * step, step);
    EXPECT_EQ(m_controller.offset_pitch, 0.0f);
    EXPECT_FLOAT_EQ(m_controller.pitch, 0.3f + kicked);
}

TEST(PlayerShotGesture, FollowsWeaponTypeHandDualSlotAndHoldState)
{
    const struct {
        int32_t type, hand;
        bool dual;
        int32_t hold, gesture, layer;
    } cases[] = {{0, 0, false, 0, 2, 2}, {0, 0, true, 0, 2, 1}, {0, 1, true, 6, 2, 0}, {1, 0, false, 0, 0, 2},
                 {1, 0, false, 6, 3, 2}, {3, 0, false, 0, 0, 2}, {4, 0, true, 6, 3, 1}, {4, 1, true, 0, 0, 0},
                 {2, 0, false, 0, 1, 2}, {2, 0, true, 6, 3, 2}, {5, 1, false, 0, 1, 2}};
    for (const auto& row : cases) {
        int32_t gesture = -1, layer = -1;
        CCP_Action_ShotFromGun::Gesture(row.type, row.hand, row.dual, row.hold, &gesture, &layer);
        EXPECT_EQ(gesture, row.gesture) << row.type << " " << row.hand << " " << row.dual << " " << row.hold;
        EXPECT_EQ(layer, row.layer) << row.type << " " << row.hand << " " << row.dual << " " << row.hold;
    }
}

}  // namespace
}  // namespace gameplay_test
