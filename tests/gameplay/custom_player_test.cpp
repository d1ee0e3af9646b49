// The player on the generated soldier over a scripted mover, with rules the
// test sets and reads back: damage with the shield and invulnerability,
// regeneration, the use test on a seeded generator, the view modes with the
// weapon's camera settings, walking speed, sniper zoom and sway, the input
// table, control switched off and on, the crosshair and scope drawing, the
// compatibility report and the crouch toggle after loading.
#include "player_fixture.h"

#include "core/server/engine_core.h"
#include "game/camera/camera.h"
#include "game/input/input_records.h"
#include "gameplay/custom_game_profile.h"
#include "gameplay/passive/custom_passive_object.h"
#include "support/game/recording_gfx2d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gameplay_test {
namespace {

using gameobjects_test::CallScript;

TEST_F(PlayerTest, DamagePassesTheShieldFirstAndNeverTouchesTheInvulnerablePlayer)
{
    // The rows fix the order of the sums. Shield 30 against 50 lets 20 through: health 80. With
    // factor 2, 25 points become 50 before the shield, so again 20 get through; taking the shield
    // first would have left the health at 100. A negative shield neither adds to nor softens the
    // damage. A kill leaves the shield alone, and 99.9995 against 100 ends at exactly 0 and not at
    // 0.0005. Landing at 100 costs 500 times the factor 1.5, so 1000 falls to 250, and the sign of
    // the speed does not matter.
    const struct {
        const char* what;
        float health, shield, factor;
        int type;  // 24 damage, 25 kill, 0 a landing at the amount's speed
        float amount;
        // With mask 15 damage and kill get through; with 3 neither does, so the bit that lets them
        // in is not among the lowest two.
        uint32_t mask;
        float health_after, shield_after;
    } cases[] = {
        {"no shield", 100, 0, 1, 24, 50, 15, 50, 0},
        {"shield 30 against 50", 100, 30, 1, 24, 50, 15, 80, 0},
        {"the factor first", 100, 30, 2, 24, 25, 15, 80, 0},
        {"the shield holds", 100, 30, 1, 24, 20, 15, 100, 10},
        {"a negative shield", 100, -5, 1, 24, 50, 15, 50, -5},
        {"the end", 100, 0, 1, 24, 99.9995f, 15, 0, 0},
        {"invulnerable", 100000, 0, 1, 24, 50, 15, 100000, 0},
        {"without the damage bit", 100, 0, 1, 24, 50, 3, 100, 0},
        {"kill", 100, 30, 1, 25, 0, 15, 0, 30},
        {"kill without the damage bit", 100, 0, 1, 25, 0, 3, 100, 0},
        {"kill the invulnerable", 100000, 0, 1, 25, 0, 15, 100000, 0},
        {"landing at 99.9", 1000, 0, 1, 0, 99.9f, 15, 1000, 0},
        {"landing at 100", 1000, 0, 1.5f, 0, -100, 15, 250, 0},
        {"invulnerable landing", 100000, 0, 1, 0, 200, 15, 100000, 0},
    };
    // One player serves the whole table, so each row has to set health, shield, factor and mask
    // again before its hit.
    CMoverPlayer* player = NewPlayer();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        player->health = row.health;
        player->m_shield = row.shield;
        player->test_rules->damage_factor = row.factor;
        player->sensation_mask = int32_t(row.mask);
        // The script's count runs on from row to row, so the check below uses the difference.
        const int before = Count(player, "Damaged");
        // A landing is a direct call and not an event. It returns 1 even when it does no harm, as
        // at speed 99.9.
        if (row.type == 0)
            EXPECT_EQ(player->OnLanded(row.amount), 1);
        else
            Damage(player, row.type, row.amount);
        EXPECT_FLOAT_EQ(player->health, row.health_after);
        EXPECT_FLOAT_EQ(player->m_shield, row.shield_after);
        // The script hears of a hit when either health or shield changed. A hit that the shield
        // takes whole still counts once; one stopped by the mask or by invulnerability does not
        // count.
        const bool touched = row.health_after != row.health || row.shield_after != row.shield;
        EXPECT_EQ(Count(player, "Damaged") - before, touched ? 1 : 0);
    }
}

TEST_F(PlayerTest, HealthRegeneratesOnePointPerIntervalAndNeverAboveAHundred)
{
    CMoverPlayer* player = NewPlayer();
    player->health = 50.0f;
    // The interval runs from the last point given and not from multiples of 30 s. After the point
    // at 30.1 the next is due at 60.1, so 60.05 is still too early and 60.2 is not.
    const struct {
        float time;
        float health;
    } steps[] = {{29.9f, 50}, {30.1f, 51}, {45.0f, 51}, {60.05f, 51}, {60.2f, 52}};
    for (const auto& step : steps) {
        player->UpdateHealthRepair(step.time);
        EXPECT_FLOAT_EQ(player->health, step.health) << step.time;
    }
    // A point is added and then cut to the limit: 99.5 becomes 100 and not 100.5.
    player->health = 99.5f;
    player->UpdateHealthRepair(91.0f);
    EXPECT_FLOAT_EQ(player->health, 100.0f);
    player->UpdateHealthRepair(122.0f);
    EXPECT_FLOAT_EQ(player->health, 100.0f);
    // A shorter duration is a shorter interval: 100 s per 100 points is one a second.
    player->PlayerGlobal(CCustomPlayer::PG_HEALTH_REPAIR_DURATION).SetFloat(100.0f);
    player->health = 10.0f;
    // The new interval of one second applies at once. The last call was 1.5 s ago, which gives one
    // point and no fraction.
    player->UpdateHealthRepair(123.5f);
    EXPECT_FLOAT_EQ(player->health, 11.0f);
}

TEST_F(PlayerTest, ADeadPlayersHealthNeverRegeneratesAndItStaysDead)
{
    CMoverPlayer* player = NewPlayer();
    // Dead (0) and at the edge of alive (0.001): six minutes of repair steps leave the health where it is
    // (a corpse at 1 would count as alive).
    for (float dead : {0.0f, 0.001f}) {
        player->health = dead;
        // Steps of 31 s exceed the 30 s interval, so a point would be due at each of the twelve
        // calls if the player were alive.
        for (float time = 31.0f; time < 400.0f; time += 31.0f)
            player->UpdateHealthRepair(time);
        EXPECT_FLOAT_EQ(player->health, dead);
    }
    // Just alive, it repairs as before.
    player->health = 0.01f;
    player->UpdateHealthRepair(500.0f);
    EXPECT_FLOAT_EQ(player->health, 1.01f);
}

TEST_F(PlayerTest, TheUseTestProbesAtMostOncePerIntervalNeverInSniperViewAndTheIconFollowsTheProbes)
{
    CMoverPlayer* player = NewPlayer();
    CTestPlayerRules& rules = *player->test_rules;
    // The usable object is a real passive object, placed twenty units in front. The rules hand it
    // back as the result of a probe, so no line is traced in the scene.
    auto* placed = Make<CSoldierModel>("switch");
    ASSERT_EQ(placed->Build(m_skeleton), 1);
    auto object = std::make_unique<CCustomPassiveObject>(m_game.get(), placed);
    CCustomPassiveObject* usable = object.get();
    Adopt(placed, std::move(object), "variables G { int usable_object = 1; }\n", Vec3(0.0f, 0.0f, 20.0f));
    ASSERT_EQ(usable->OnCreate(m_game.get()), 1);
    rules.usable = usable;
    std::vector<float> times;
    // 201 calls, 10 ms apart, cover two seconds. A longer list of probes after a call marks that
    // call as one that probed.
    for (int i = 0; i <= 200; ++i) {
        const size_t before = rules.probes.size();
        player->UpdateTestUseObject(0.01f * float(i));
        if (rules.probes.size() > before)
            times.push_back(0.01f * float(i));
    }
    // Gaps of at most 0.22 s, rounded up to the next 10 ms step, fit eight times into two seconds;
    // with the first probe that makes nine.
    ASSERT_GE(times.size(), 9u);
    for (size_t i = 1; i < times.size(); ++i) {
        // The interval is drawn anew between 0.18 and 0.22 s. The extra 0.011 allows for the 10 ms
        // step between calls and a little rounding.
        EXPECT_GE(times[i] - times[i - 1], 0.18f - 0.011f);
        EXPECT_LE(times[i] - times[i - 1], 0.22f + 0.011f);
    }
    EXPECT_EQ(rules.probes.front(), CCustomPlayer::kUseReach);
    // The icon is set again at each successful probe, not just when it changes, so the list is as
    // long as the list of probes.
    EXPECT_EQ(rules.use_icon, std::vector<int>(times.size(), 1));
    EXPECT_EQ(player->m_use_icon_on, 1);
    // Nothing found: the icon stays on until the next probe, then goes off once.
    rules.usable = nullptr;
    rules.use_icon.clear();
    float t = 2.0f;
    const size_t probes = rules.probes.size();
    // The loop ends with the first call that probes again. Up to then the player does not know
    // that the object is gone, and the icon has to stay on.
    while (rules.probes.size() == probes) {
        EXPECT_EQ(player->m_use_icon_on, 1);
        player->UpdateTestUseObject(t += 0.01f);
    }
    EXPECT_EQ(rules.use_icon, std::vector<int>{0});
    // In sniper view nothing is probed.
    rules.usable = usable;
    player->m_view_mode = 3;
    const size_t sniper = rules.probes.size();
    // One second would hold at least four probes in another view mode.
    for (int i = 0; i < 100; ++i)
        player->UpdateTestUseObject(t += 0.01f);
    EXPECT_EQ(rules.probes.size(), sniper);
    player->m_view_mode = 0;
    usable->OnDestroy(m_game.get());
}

TEST_F(PlayerTest, ViewModesFollowTheWeaponsScopeCameraSettingsAndSpeed)
{
    CMoverPlayer* player = NewPlayer();
    CTestPlayerRules& rules = *player->test_rules;
    rules.camera.SetFovX(60.0f);
    rules.camera.SetFovY(45.0f);
    // The walking speed is read before a weapon is in the hand, as the base for the speed factor
    // check further down.
    const float walking = player->GetVelocity();
    CItemModel* rifle = Arm(player, 10, 0, "rifle");
    Weapon(rifle, "aim_mouse_sensitivity_x", 0.25);
    Weapon(rifle, "aim_mouse_sensitivity_y", 0.5);
    Weapon(rifle, "aim_fovx", 30);
    Weapon(rifle, "aim_fovy", 20);
    Weapon(rifle, "speed_factor", 0.5);
    // Shoulder view: the game's values are kept, the weapon's sensitivities applied; an unscoped
    // weapon leaves the fields of view; walking goes at "velocity_zoom_mode" times the factor.
    EXPECT_EQ(Input(player, 11, CCustomPlayer::kInAim), 1);
    EXPECT_EQ(player->m_view_mode, 2);
    EXPECT_EQ(Count(player, "Shoulder"), 1);
    EXPECT_EQ(player->m_act_mode.cached_mouse_sensitivity_y, 1.5f);
    EXPECT_EQ(player->m_act_mode.cached_fovx, 60.0f);
    EXPECT_EQ(rules.sensitivity[0], 0.25f);
    EXPECT_EQ(rules.camera.GetFovX(), 60.0f);
    EXPECT_FLOAT_EQ(player->GetVelocity(), 10.0f * 0.5f);
    EXPECT_EQ(player->IsAiming(), 1);
    // A scoped weapon in shoulder view takes the weapon's fields of view too; an empty hand gives the
    // cached values back.
    Weapon(rifle, "scoped", 1);
    player->ApplyWeaponCameraSettings();
    EXPECT_EQ(rules.camera.GetFovX(), 30.0f);
    EXPECT_EQ(rules.camera.GetFovY(), 20.0f);
    player->ClearHand(CCustomBaseAgent::E_CBA_HAND_RIGHT);
    player->ApplyWeaponCameraSettings();
    EXPECT_EQ(rules.sensitivity[1], 1.5f);
    EXPECT_EQ(rules.camera.GetFovX(), 60.0f);
    EXPECT_EQ(rules.camera.GetFovY(), 45.0f);
    // Releasing aim returns to view mode 0 at the weapon's walking speed.
    rifle = Arm(player, 10, 0, "sniper");
    Weapon(rifle, "speed_factor", 0.5);
    EXPECT_EQ(Input(player, 12, CCustomPlayer::kInAim), 1);
    EXPECT_EQ(player->m_view_mode, 0);
    EXPECT_FLOAT_EQ(player->GetVelocity(), walking * 0.5f);
    // A scoped weapon without its scope picture stays; with it, sniper view.
    Weapon(rifle, "scoped", 1);
    // Picture 2 is one the rules fail to load. The failure must leave the view mode at 0 and must
    // not run the script's Sniper function.
    Weapon(rifle, "sniper_texture", 2);
    Lines();
    Input(player, 11, CCustomPlayer::kInAim);
    EXPECT_NE(Lines().find("Cannot load texture for sniper mode"), std::string::npos);
    EXPECT_EQ(player->m_view_mode, 0);
    EXPECT_EQ(Count(player, "Sniper"), 0);
    // The aim button is released and pressed again, since the press is what tries to load the
    // scope picture.
    Input(player, 12, CCustomPlayer::kInAim);
    Weapon(rifle, "sniper_texture", 1);
    Input(player, 11, CCustomPlayer::kInAim);
    EXPECT_EQ(player->m_view_mode, 3);
    EXPECT_EQ(Count(player, "Sniper"), 1);
    EXPECT_EQ(player->m_act_mode.sniper_texture, rules.scope);
    EXPECT_FLOAT_EQ(player->GetVelocity(), 10.0f * 0.5f);
    // Twenty wheel steps go from the widest to the narrowest zoom, and no further.
    for (int i = 0; i < 20; ++i)
        Wheel(player, 1);
    // Each wheel step is worth 0.05, so twenty lead from 0 to 1. The sum of twenty floats may be
    // slightly off, hence the tolerance; the next check can be exact because the value is then cut
    // to 1.
    EXPECT_NEAR(player->m_act_mode.sniper_zoom, 1.0f, 1e-5f);
    Wheel(player, 3);
    EXPECT_EQ(player->m_act_mode.sniper_zoom, 1.0f);
    Wheel(player, -1);
    EXPECT_NEAR(player->m_act_mode.sniper_zoom, 0.95f, 1e-5f);
    // From 0.95, nineteen steps reach 0; the other six show that the zoom stops there.
    for (int i = 0; i < 25; ++i)
        Wheel(player, -1);
    EXPECT_EQ(player->m_act_mode.sniper_zoom, 0.0f);
    // The sniper fields of view follow the zoom; the sway adds its offsets and takes the last ones
    // back before the next.
    Weapon(rifle, "sniper_fovx_wide", 30);
    Weapon(rifle, "sniper_fovx_zoomed", 10);
    Weapon(rifle, "sniper_fovy_wide", 20);
    Weapon(rifle, "sniper_fovy_zoomed", 6);
    Weapon(rifle, "sway_pitch_amp", 0.01);
    Weapon(rifle, "sway_pitch_freq", 2);
    Weapon(rifle, "sway_yaw_amp", 0.02);
    Weapon(rifle, "sway_yaw_freq", 3);
    // The sway is measured against this fixed direction: yaw 0.5 and pitch 0.1.
    rules.camera.SetFromAngles(Vec3(), 0.5f, 0.1f, 0.0f);
    // The fields of view lie on a straight line between wide and zoomed. At zoom 0.5 that is 30 +
    // (10 - 30) * 0.5 = 20 across and 20 + (6 - 20) * 0.5 = 13 down.
    const struct {
        float zoom, time, fovx, fovy;
    } views[] = {{0.0f, 1.0f, 30.0f, 20.0f}, {1.0f, 2.0f, 10.0f, 6.0f}, {0.5f, 3.0f, 20.0f, 13.0f}};
    for (const auto& view : views) {
        player->m_act_mode.sniper_zoom = view.zoom;
        player->UpdateSniperView(view.time);
        EXPECT_NEAR(rules.camera.GetFovX(), view.fovx, 1e-4f);
        EXPECT_NEAR(rules.camera.GetFovY(), view.fovy, 1e-4f);
        const Vec3 d = rules.camera.GetDirection();
        // At time 1 the yaw is 0.5 + 0.02 * sin(3), about 0.5028, and the pitch 0.1 + 0.01 *
        // sin(2), about 0.1091. The base stays at 0.5 and 0.1 for the later rows too; offsets that
        // were not taken back would pile up and miss the tolerance.
        EXPECT_NEAR(std::atan2(d.z, d.x), 0.5f + 0.02f * std::sin(3.0f * view.time), 1e-4f) << view.time;
        EXPECT_NEAR(std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)), 0.1f + 0.01f * std::sin(2.0f * view.time),
                    1e-4f);
    }
}

TEST_F(PlayerTest, InputActionsMakeTheirPendingActionsSwallowOrHandOn)
{
    // The order counts: the range from kEmpty to kEmptySwap is what gives a weapon without rounds
    // below. A new setup with an empty weapon has to go between those two.
    enum ESetup { kPlain, kForced, kBlockedNow, kBlockedBefore, kEmpty, kEmptyReserve, kEmptyMelee, kEmptySwap,
                  kCustomScale };
    const struct {
        const char* what;
        ESetup setup;
        int type;
        int32_t code;
        int32_t pending;  // -1: none
        // Separate from the pending action: melee makes its action pending and is handed on as
        // well, while an input swallowed by a forced crouch does neither.
        bool handed_on;
    } cases[] = {
        {"forced crouch swallows the jump", kForced, 11, 197, -1, false},
        {"forced crouch swallows the crouch hold", kForced, 11, 2030, -1, false},
        {"forced crouch swallows the crouch toggle", kForced, 11, 2035, -1, false},
        {"forced crouch swallows the crouch release", kForced, 12, 2030, -1, false},
        {"the jump goes on", kPlain, 11, 197, -1, true},
        {"the crouch toggle goes on", kPlain, 11, 2035, -1, true},
        {"fire shoots", kPlain, 11, 2000, 3, false},
        {"fire within the block is swallowed", kBlockedNow, 11, 2000, -1, false},
        {"the block ends after 0.1 s", kBlockedBefore, 11, 2000, 3, false},
        {"an empty weapon without reserve and nobody near: nothing", kEmpty, 11, 2000, -1, false},
        {"an empty weapon with reserve reloads", kEmptyReserve, 11, 2000, 2, false},
        {"a character in reach: melee", kEmptyMelee, 11, 2000, 4, false},
        {"autoswap with another weapon changes it", kEmptySwap, 11, 2000, 2, false},
        {"use", kPlain, 11, 2015, 6, false},
        {"reload of a full magazine: nothing", kPlain, 11, 2020, -1, false},
        {"reload of a part-used one", kEmptyReserve, 11, 2020, 2, false},
        {"melee", kPlain, 11, 2006, 4, true},
        {"the fire mode goes on", kPlain, 11, 2025, -1, true},
        {"script slow motion swallows bullet time", kCustomScale, 11, 2045, -1, false},
        {"bullet time goes on", kPlain, 11, 2045, -1, true},
        {"an unknown action goes on", kPlain, 11, 4321, -1, true},
    };
    int n = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        // A fresh player for each row keeps the modes and the mouse block of one row out of the
        // next. The counter in the names keeps the weapons and characters apart.
        CMoverPlayer* player = NewPlayer();
        CTestPlayerRules& rules = *player->test_rules;
        const bool empty = row.setup >= kEmpty && row.setup <= kEmptySwap;
        Arm(player, empty ? 0 : 10, row.setup == kEmptyReserve ? 20 : 0, "gun" + std::to_string(n++));
        // For the reload key the weapon gets 4 of its 10 rounds, so it is part-used and not empty.
        // The 20 in reserve give it something to load.
        if (row.code == 2020 && row.setup == kEmptyReserve)
            player->HandSlot()->ammo_in_weapon = 4;
        if (row.setup == kEmptyMelee)
            rules.melee_hit = Npc("enemy" + std::to_string(n));
        // A character is put in reach here too, so the expected 2 instead of 4 shows that changing
        // the weapon comes before melee. The spare has 5 rounds and can therefore replace the
        // empty gun.
        if (row.setup == kEmptySwap) {
            rules.autoswap = 1;
            const int32_t other = player->GetInventory()->AddObject(Firearm("spare" + std::to_string(n), "spare", 2, 0, 10, 50, "spare"), false);
            player->GetInventory()->FindSlot(other)->ammo_in_weapon = 5;
            rules.melee_hit = Npc("bystander" + std::to_string(n));
        }
        if (row.setup == kForced)
            player->m_act_mode.forced_crouch = 1;
        // The block lasts 0.1 s from the time given: one begun 0.05 s ago still holds, one begun
        // 0.15 s ago has run out.
        if (row.setup == kBlockedNow || row.setup == kBlockedBefore)
            player->BlockMouseButtons(m_game->GetTime() - (row.setup == kBlockedNow ? 0.05f : 0.15f));
        rules.custom_time_scale = row.setup == kCustomScale;
        // The pending action is cleared first, so that a -1 afterwards means the input made none
        // and an action found there comes from the input.
        player->SetNextAction(CCustomPlayer::kActionNone);
        const int crouched = player->GetCrouched();
        Input(player, row.type, row.code);
        EXPECT_EQ(player->GetPendingAction(), row.pending);
        // The last input action tells whether the input was handed on. Comparing the two truth
        // values checks both ways: a swallowed code must not show up there.
        EXPECT_EQ(player->GetLastInputAction() == row.code, row.handed_on);
        if (row.setup == kForced) {
            EXPECT_EQ(player->GetCrouched(), crouched);
        }
        if (row.code == 2045) {
            EXPECT_EQ(rules.bullet_time, row.handed_on ? 1 : 0);
        }
        // The trigger of an empty weapon first looks for someone to strike, and the rules keep the
        // line it used.
        if (row.setup == kEmptyMelee) {
            EXPECT_EQ(rules.probe_mode, 0) << "the melee look line";
            EXPECT_EQ(rules.probe_height, 15.0f);
            EXPECT_EQ(rules.probe_length, 25.0f) << "the melee reach";
        }
    }
}

TEST_F(PlayerTest, ControlOffEndsBulletTimeAndAimAndControlOnBringsTheCameraBack)
{
    CMoverPlayer* player = NewPlayer();
    CTestPlayerRules& rules = *player->test_rules;
    auto* core = dynamic_cast<CEngineCore*>(m_engine.get());
    ASSERT_NE(core, nullptr);
    // Bullet time and the shoulder view are set by hand, so that switching control off has
    // something to end.
    rules.bullet_time = 1;
    player->m_view_mode = 2;
    player->EnableControl(false, true);
    EXPECT_EQ(core->GetDrawSensationMarked(), 0);
    EXPECT_EQ(player->GetPendingAction(), CCustomPlayer::kActionIdle);
    EXPECT_EQ(rules.bullet_time, 0);
    // The view goes to mode 1, not to the normal mode 0, and the script's Still function runs once
    // for it.
    EXPECT_EQ(player->m_view_mode, 1);
    EXPECT_EQ(Count(player, "Still"), 1);
    EXPECT_EQ(rules.pops, 1);
    EXPECT_EQ(player->HasControl(), 0);
    EXPECT_EQ(player->GetControlsEnabled(), 0);
    // Without control the game-play actions are the agent's.
    Arm(player, 10, 0);
    player->SetNextAction(CCustomPlayer::kActionNone);
    Input(player, 11, CCustomPlayer::kInFire);
    EXPECT_EQ(player->GetPendingAction(), CCustomPlayer::kActionNone);
    player->EnableControl(true, true);
    EXPECT_EQ(core->GetDrawSensationMarked(), 1);
    // One pop when control goes off and one push when it comes back: the two calls balance.
    EXPECT_EQ(rules.pushes, 1);
    EXPECT_EQ(player->HasControl(), 1);
    EXPECT_EQ(player->GetControlsEnabled(), 1);
}

TEST_F(PlayerTest, TheCrosshairIsADotWithoutAWeaponAndTheScopeCoversTheScreenInSniperView)
{
    CMoverPlayer* player = NewPlayer();
    CTestPlayerRules& rules = *player->test_rules;
    CRecording2D layer;
    rules.hud_visible = 0;
    player->DrawCrosshair(&layer);
    EXPECT_TRUE(layer.m_calls.empty());
    rules.hud_visible = 1;
    player->DrawCrosshair(&layer);
    // The screen is 1024 x 768 with its middle at 512,384. A dot one unit wide starts half a unit
    // before that, at 511.5,383.5.
    EXPECT_EQ(layer.m_calls, std::vector<std::string>{"rect 511.5,383.5 1x1 FFFFFFFF"});
    EXPECT_EQ(rules.drawn_with, rules.white);
    // A weapon with side lines and a circle: no dot, four lines, at least twenty circle points.
    CItemModel* rifle = Arm(player, 10, 0);
    Weapon(rifle, "crosshair_dot", 0);
    Weapon(rifle, "crosshair_lines", 1);
    Weapon(rifle, "crosshair_circle", 1);
    layer.m_calls.clear();
    player->DrawCrosshair(&layer);
    // Four lines and at least twenty circle points make 24 calls. The dot would come first, so the
    // first call is the one looked at.
    EXPECT_GE(layer.m_calls.size(), 24u);
    EXPECT_EQ(layer.m_calls[0].find("rect 511.5,383.5 1x1"), std::string::npos);
    // Sniper view draws the scope over 1024 x 768, but not during a reload.
    Weapon(rifle, "scoped", 1);
    Weapon(rifle, "sniper_texture", 1);
    player->SetViewMode(3);
    layer.m_calls.clear();
    player->DrawCrosshair(&layer);
    EXPECT_EQ(layer.m_calls, std::vector<std::string>{"texrect 0,0 0,0-1,1 1024x768 FFFFFFFF"});
    EXPECT_EQ(rules.drawn_with, rules.scope);
    // During a reload the view mode stays 3, but the scope gives way to the ordinary crosshair,
    // which uses the white texture.
    player->SetCurrentAction(CCustomPlayer::kActionReload);
    layer.m_calls.clear();
    player->DrawCrosshair(&layer);
    EXPECT_EQ(rules.drawn_with, rules.white);
    // Without control nothing is drawn.
    player->EnableControl(false, false);
    layer.m_calls.clear();
    player->DrawCrosshair(&layer);
    EXPECT_TRUE(layer.m_calls.empty());
}

TEST_F(PlayerTest, AMissingWhiteTextureIsReportedAndTheCrosshairDrawsUntextured)
{
    Lines();
    // The 0 makes the white texture fail to load. The report comes while the player is made, so
    // the lines are read right after it.
    CMoverPlayer* player = NewPlayer(kPlayerScript, 0);
    EXPECT_NE(Lines().find("Texture \"DATA\\TEXTURES\\white.tga\" does not load: the crosshair draws untextured"),
              std::string::npos);
    CRecording2D layer;
    // 99 is no texture in use here. Finding 0 afterwards proves that the draw call set "no
    // texture" itself and did not leave an old value standing.
    player->test_rules->drawn_with = 99;
    player->DrawCrosshair(&layer);
    EXPECT_EQ(layer.m_calls, std::vector<std::string>{"rect 511.5,383.5 1x1 FFFFFFFF"});
    EXPECT_EQ(player->test_rules->drawn_with, 0u) << "no texture for the dot";
}

TEST_F(PlayerTest, AnIncompatibleObjectIsReportedAndLoadingRestoresTheCrouchToggle)
{
    CMoverPlayer* player = NewPlayer();
    EXPECT_TRUE(player->CheckCompatibility(true));
    // The static flag alone turns a fitting scene object into one that the class refuses. It is
    // taken off again below, so the rest runs on a fitting object.
    player->GetSceneObj()->SetSysFlags(player->GetSceneObj()->GetSysFlags() | SCENE_OBJECT_STATIC);
    Lines();
    EXPECT_FALSE(player->CheckCompatibility(true));
    EXPECT_NE(Lines().find("!!! Fatal Error: '" + std::string(player->GetSceneObj()->GetName()) +
                           "' is not compatible with CUSTOM PLAYER game class"),
              std::string::npos);
    player->GetSceneObj()->SetSysFlags(player->GetSceneObj()->GetSysFlags() & ~uint32_t(SCENE_OBJECT_STATIC));
    // The attach marked the object as not blocking the AI's sight.
    EXPECT_NE(player->GetSceneObj()->GetSysFlags() & CCustomPlayer::kNoAiLineOfSightFlag, 0u);
    // A loaded crouch toggle comes back through action 2035 posted to the player.
    player->m_act_mode.toggle_crouch = 1;
    ASSERT_EQ(player->PostRead(), 1);
    EXPECT_EQ(player->m_act_mode.toggle_crouch, 0);
    EXPECT_EQ(player->GetPendingAction(), CCustomPlayer::kActionIdle);
    EXPECT_EQ(player->GetPostedEventCount(), 1);
    player->ProcessPostedEvents();
    EXPECT_EQ(player->m_act_mode.toggle_crouch, 1);
    EXPECT_EQ(player->GetCrouched(), 1);
}

TEST_F(PlayerTest, TheRecordCarriesThePlayersMembersItsModesAndBothParts)
{
    CMoverPlayer* from = NewPlayer();
    CMoverPlayer* to = NewPlayer();
    from->m_shield = 12.5f;
    from->m_cheat_infinity_ammo = 1;
    from->m_view_mode = 2;
    from->m_act_mode.sniper_zoom = 0.5f;
    from->m_act_mode.toggle_dose_shot = 1;
    from->m_act_mode.cached_fovy = 33.0f;
    // The target is compared by name after reading, so the check does not depend on the pointer
    // being found again.
    from->m_act_mode.fight_target.Set(Npc("target"));
    from->health = 42.0f;
    from->m_used_grenade_key = 501;
    // If saving or reading fails, the collected log lines are printed with the failure.
    ASSERT_TRUE(SaveInto(from, to)) << Lines();
    EXPECT_EQ(to->m_shield, 12.5f);
    EXPECT_EQ(to->m_cheat_infinity_ammo, 1);
    EXPECT_EQ(to->m_view_mode, 2);
    EXPECT_EQ(to->m_act_mode.sniper_zoom, 0.5f);
    EXPECT_EQ(to->m_act_mode.toggle_dose_shot, 1);
    EXPECT_EQ(to->m_act_mode.cached_fovy, 33.0f);
    EXPECT_STREQ(to->m_act_mode.fight_target.GetTargetName(nullptr), "target");
    EXPECT_EQ(to->health, 42.0f);
    EXPECT_EQ(to->m_used_grenade_key, 501);
}

TEST_F(PlayerTest, TheDamageFlashSparesARunningFlashAndTheEndMakesDyingPending)
{
    CMoverPlayer* player = NewPlayer();
    CTestPlayerRules& rules = *player->test_rules;
    player->DamageReaction();
    EXPECT_EQ(rules.planes, 1);
    // The plane in the rules does not count as a damage flash, so the second hit puts up a new
    // one.
    player->DamageReaction();
    EXPECT_EQ(rules.planes, 2) << "a plane that is no flash is replaced";
    player->health = 0.0f;
    // At health 0 there is no further flash, and the dying action becomes pending instead. It is
    // made the current action by hand below, to check what it forbids.
    player->DamageReaction();
    EXPECT_EQ(rules.planes, 2);
    EXPECT_EQ(player->GetPendingAction(), CCustomPlayer::kActionDie);
    player->SetCurrentAction(CCustomPlayer::kActionDie);
    EXPECT_FALSE(player->CanEnterViewMode(2)) << "no view mode while dying";
    EXPECT_FALSE(player->CanCrouch());
}

TEST_F(PlayerTest, AmmunitionQueriesCountTheWeaponsRoundsAndItsReserve)
{
    CMoverPlayer* player = NewPlayer();
    // The starting values of -1 show that the query writes zeros when there is no weapon.
    int32_t rounds = -1, reserve = -1, magazine = -1;
    player->GetAmmoInfo(&rounds, &reserve, &magazine);
    EXPECT_EQ(rounds + reserve + magazine, 0) << "no weapon";
    EXPECT_FALSE(player->HasOtherWeapon());
    CItemModel* weapon = Arm(player, 7, 30);
    player->GetAmmoInfo(&rounds, &reserve, &magazine);
    EXPECT_EQ(rounds, 7);
    EXPECT_EQ(reserve, 30);
    EXPECT_EQ(magazine, 10);
    EXPECT_TRUE(player->HasReserveAmmo());
    EXPECT_FALSE(player->HasOtherWeapon()) << "the only weapon is in the hand";
    // A weapon that refills itself counts its reserve among its rounds.
    Weapon(weapon, "uses_magazines", 0);
    player->GetAmmoInfo(&rounds, &reserve, &magazine);
    EXPECT_EQ(rounds, 37);
    EXPECT_EQ(reserve, -1);
    // Burst fire needs both the toggle and the weapon's burst mode; an empty magazine fires only
    // with infinite ammunition, and never while reloading.
    player->m_act_mode.toggle_dose_shot = 1;
    Weapon(weapon, "burst_fire", 0);
    EXPECT_FALSE(player->IsBurstFireActive());
    Weapon(weapon, "burst_fire", 1);
    EXPECT_TRUE(player->IsBurstFireActive());
    // Magazines go back on before the weapon is emptied, because without them the 30 in reserve
    // would count as rounds.
    Weapon(weapon, "uses_magazines", 1);
    player->HandSlot()->ammo_in_weapon = 0;
    EXPECT_FALSE(player->CanFire(false));
    player->HandSlot()->infinity_ammo = 1;
    EXPECT_TRUE(player->CanFire(false));
    player->SetCurrentAction(CCustomPlayer::kActionReload);
    EXPECT_FALSE(player->CanFire(false));
    // The argument true lifts the bar on firing during a reload. It does not lift the shots
    // switch, which still refuses below.
    EXPECT_TRUE(player->CanFire(true));
    player->m_shots_enabled = 0;
    EXPECT_FALSE(player->CanFire(true));
}

// The profile carries the player's items (by their prefab names), ammunition, hands, health,
// shield and grenade into a later mission; a health of 0.001 or less arrives as 0.
TEST_F(PlayerTest, TheProfileCarriesThePlayersStateIntoALaterMission)
{
    CMoverPlayer* player = NewPlayer();
    CItemModel* weapon = Arm(player, 7, 30);
    // Items are recorded under their prefab name, so the weapon needs one to be found in the
    // record.
    weapon->SetPrefabName("PREFABS\\pistol");
    // Health and shield are cut to whole numbers and not rounded: 57.8 is stored as 57 and 12.6 as
    // 12.
    player->Part().SetHealth(57.8f);
    player->m_shield = 12.6f;
    player->m_used_grenade_key = 501;
    CCustomGameProfile profile(nullptr);
    profile.StoreInventory(player, 2, 1);
    ASSERT_EQ(profile.HasInventory(2, 1), 1);
    // This is a reference into the profile, so the changes made to it below are what
    // ApplyInventory reads.
    CCustomGameProfile::t_inventory& record = profile.GetInventories().at(CCustomGameProfile::MissionKey(2, 1));
    // The item is searched for and not taken by position, because the record holds an entry for
    // each inventory slot.
    const auto item = std::find_if(record.items.begin(), record.items.end(),
                                   [](const auto& entry) { return entry.res_id == "PREFABS\\pistol"; });
    ASSERT_NE(item, record.items.end());
    EXPECT_EQ(item->ammo, 7);
    EXPECT_EQ(record.items.size(), player->GetInventory()->Slots().size());
    ASSERT_EQ(record.ammo.size(), 1u);
    EXPECT_EQ(record.ammo[0].ammo_id, "9mm");
    EXPECT_EQ(record.ammo[0].n, 30);
    EXPECT_EQ(record.right_hand, player->GetHandKey(CCustomBaseAgent::E_CBA_HAND_RIGHT));
    EXPECT_EQ(record.left_hand, -1);
    EXPECT_EQ(record.health, 57.0f);
    EXPECT_EQ(record.shield, 12);
    EXPECT_EQ(record.used_grenade_key, 501);

    record.health = 0.0005f;
    // 44 differs from the 30 the player still has. Ending with 44, and not 74, shows that the
    // stored count replaces the old one.
    record.ammo[0].n = 44;
    // Shield and grenade are wiped first, so that the 12 and the 501 found later must come from
    // the profile.
    player->m_shield = 0.0f;
    player->m_used_grenade_key = -1;
    // The second number is part of the key: the record kept for 2, 1 is not used for 2, 0, and the
    // call returns 0.
    EXPECT_EQ(profile.ApplyInventory(player, 2, 0), 0) << "nothing kept for that mission";
    ASSERT_EQ(profile.ApplyInventory(player, 2, 1), 1);
    EXPECT_EQ(player->Part().GetHealth(), 0.0f);
    EXPECT_EQ(player->m_shield, 12.0f);
    EXPECT_EQ(player->m_used_grenade_key, 501);
    ASSERT_NE(player->GetInventory()->FindAmmo("9mm"), nullptr);
    EXPECT_EQ(player->GetInventory()->FindAmmo("9mm")->count, 44);
}

}  // namespace
}  // namespace gameplay_test
