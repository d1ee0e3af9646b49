// The demo level's player for real: the whole engine on the demo level, whose
// soldier is a "corvane_player" through its entity, standing at the player's
// start "player_start". Its script puts the generated pistol (the prefab
// WEAPONS\pistol) in its hand, muzzle bone and all, as the game gives it.
#include "support/demo/demo_engine.h"

#include "game/client/client_game.h"
#include "gameplay/player/custom_player.h"
#include "npc/inventory/item_info.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

#include <gtest/gtest.h>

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

}  // namespace
