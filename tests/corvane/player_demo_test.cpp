// The demo level's player for real: the whole engine on the demo level, whose
// soldier is a "corvane_player" through its entity, standing at the player's
// start "player_start". Its script puts the generated pistol (the prefab
// WEAPONS\pistol) in its hand, muzzle bone and all, as the game gives it.
// With the level's guard disarmed (it would fire back) and stepped aside, and
// fired at an NPC of the demo soldier standing on the screen centre's line,
// the pistol's registered bullet hits it, a spent case leaves the pistol and
// the camera's kick recovers within its recovery time.
#include "demo_fire.h"
#include "demo_placements.h"
#include "support/demo/demo_engine.h"

#include "game/camera/camera.h"
#include "game/camera/camera_controller.h"
#include "game/client/client_game.h"
#include "gameplay/ai/custom_ai_scene.h"
#include "gameplay/custom_game.h"
#include "gameplay/player/custom_player.h"
#include "gameplay/product/corvane_classes.h"
#include "geometry/model/anim_model.h"
#include "npc/inventory/item_info.h"
#include "quorv/shells/quorv_shell_extractor.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

TEST(PlayerDemo, TheLevelsPlayerHoldsTheGeneratedPistolWithItsMuzzle)
{
    CDemoEngine engine(CORVANE_DEMO_DIR);
    ASSERT_NE(engine.Game(), nullptr) << "the engine did not start";
    engine.RunFrames(2);
    CSceneObject* node = engine.Scene()->ObjectForName("player");
    ASSERT_NE(node, nullptr);
    auto* player = dynamic_cast<CCustomPlayer*>(node->GetBoundGameObject());
    ASSERT_NE(player, nullptr) << "the entity \"demo_player\" makes a corvane_player";
    CSceneObject* start = engine.Scene()->ObjectForName("player_start");
    ASSERT_NE(start, nullptr);
    const Vec3 at = node->GetWorldTM().GetTranslation();
    const Vec3 start_at = start->GetWorldTM().GetTranslation();
    EXPECT_NEAR(at.x, start_at.x, 1e-4f);
    EXPECT_NEAR(at.z, start_at.z, 1e-4f);

    const npc_items::t_firearm_info pistol = player->HandWeapon();
    ASSERT_TRUE(pistol.present) << "the script put the pistol in hand 0";
    EXPECT_EQ(pistol.magazine_size, 12);
    EXPECT_STREQ(pistol.muzzle_bone.GetText(), "muzzle");
    EXPECT_FALSE(pistol.scoped) << "aiming it enters the shoulder view, not the sniper view";
    CCustomBaseAgent::t_cba_hand* hand = player->GetHand(0);
    ASSERT_NE(hand, nullptr);
    EXPECT_NE(hand->m_attachment, nullptr) << "the pistol's model hangs on the hand bone";
    EXPECT_NE(hand->m_muzzle, nullptr) << "its muzzle bone was found in the pistol's model";
}

TEST(PlayerDemo, ThePistolsBulletHitsTheNpcInFrontAndTheCameraKickRecovers)
{
    constexpr float kFrame = 1.0f / 60.0f;
    // The rules game: the player's rules, camera controller and AI scene come from it.
    CDemoEngine engine(CORVANE_DEMO_DIR, {"string game_client_factory = \"custom_game_client\";"});
    auto* game = dynamic_cast<CCustomGame*>(engine.Game());
    ASSERT_NE(game, nullptr) << "the engine did not start the rules game";
    game->SetFixedTimeStep(1, kFrame);
    engine.RunFrames(2);
    corvane_test::PressFire(game);
    ASSERT_EQ(game->GetRequest(), CCustomGame::REQUEST_NONE);
    engine.RunFrames(2);
    auto* player = dynamic_cast<CCustomPlayer*>(game->GetPlayer());
    ASSERT_NE(player, nullptr);
    CSceneObject* node = player->GetSceneObj();
    corvane_test::DisarmTheGuard(node->GetScene());
    // The demo's guard stands on the camera's line where the target goes: it steps 40 aside.
    CSceneObject* guard = node->GetScene()->FindObject("guard");
    ASSERT_NE(guard, nullptr);
    Matrix44 aside = guard->GetWorldTM();
    aside.SetTranslation(Vec3Add(aside.GetTranslation(), Vec3(40.0f, 0.0f, 0.0f)));
    guard->SetLocalTransformUpdateLinks(aside, 1);
    const npc_items::t_firearm_info pistol = player->HandWeapon();
    ASSERT_TRUE(pistol.present);
    ASSERT_TRUE(pistol.pitch_kick_enabled) << "the pistol kicks the camera";
    CCamera* camera = player->Rules()->GetGameCamera();
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(player->Rules()->GetCameraController(), nullptr);

    // Once the shooting begun by the fire that ended the press-fire screen is over (the camera behind
    // the player has settled), the NPC stands on the ground under the screen centre's line, three of
    // the player's heights ahead of the player: the round leaves the muzzle toward the crosshair.
    engine.RunFramesWhile(400, [&] { return player->GetCurrentAction() != CCustomPlayer::kActionIdle; });
    engine.RunFrames(10);  // a model is animated as it is drawn: the last of these brings the muzzle to its pose
    ASSERT_EQ(player->GetCurrentAction(), CCustomPlayer::kActionIdle) << "the fire that began the level is over";
    const Vec3 at = node->GetWorldTM().GetTranslation();
    const Vec3 eye = camera->GetPosition(), ahead = Vec3GetNormalized(camera->GetDirection());
    const float height = player->GetHeight();
    const float behind = Vec3Length(Vec3(at.x - eye.x, 0.0f, at.z - eye.z));
    const float flat = std::sqrt(ahead.x * ahead.x + ahead.z * ahead.z);
    ASSERT_GT(flat, 0.5f) << "the camera looks ahead, not down";
    const Vec3 aim = Vec3Add(eye, Vec3Scale(ahead, (behind + 3.0f * height) / flat));
    corvane_test::CDemoPlacements placements(&engine);
    CAnimModel* model = placements.PlaceModel("DEMO\\soldier", "target", Vec3(aim.x, at.y, aim.z));
    ASSERT_NE(model, nullptr);
    auto* npc = placements.Start<CCorvaneAgent>(model);
    ASSERT_NE(npc, nullptr);
    engine.RunFrames(2);
    // The player fights the NPC's side; the NPC, standing still, does not know the player's, and
    // feels damage as a character's script switches its senses on.
    CCustomAIScene* ai = player->Part().GetAIScene();
    ASSERT_NE(ai, nullptr);
    ai->SetRelationship(player->Part().GetGameSide(), npc->GetCustomObject()->GetGameSide(), 1, 1.0f, 1.0f, 0, 0.0f);
    npc->GetCustomObject()->SetSensationMask(CCustomObjectIface::kSenseAll, true);
    const float health = npc->GetCustomObject()->GetHealth();
    ASSERT_GT(health, 0.0f);

    const int32_t rounds = player->HandSlot()->ammo_in_weapon;
    ASSERT_GT(rounds, 0);
    CQuorvShellExtractor* shells = player->GetShellExtractor();
    ASSERT_NE(shells, nullptr) << "the player's shell extractor in the plug-in's context";
    const int32_t cases = shells->GetShellCount();
    corvane_test::PressFire(game);
    // The bullet flies 3000 a second; the kick rises and falls back within its recovery time (the
    // spring's smoothing time shrinks to nothing over it), after the few frames the round takes to
    // leave.
    const int most = int(std::ceil(pistol.pitch_kick_recover_time / kFrame)) + 5;
    float kick = 0.0f;
    int frames = 0;
    for (; frames < most && (kick < 0.001f || player->IsKickRunning()); ++frames) {
        engine.RunFrames(1);
        kick = std::max(kick, std::fabs(player->GetPitchKickOffset()));
    }
    EXPECT_EQ(player->HandSlot()->ammo_in_weapon, rounds - 1) << "one round left the pistol";
    EXPECT_LT(npc->GetCustomObject()->GetHealth(), health) << "the registered bullet hit the NPC";
    EXPECT_GT(kick, 0.001f) << "the shot kicked the camera";
    EXPECT_GT(shells->GetShellCount(), cases) << "the spent case left the pistol";
    EXPECT_FALSE(player->IsKickRunning()) << "the kick has recovered";
    EXPECT_LE(std::fabs(player->Rules()->GetCameraController()->GetOffsetPitch()), 1e-4f);
    placements.Clear();
}

}  // namespace
