// The inventory a player carries from one mission into the next, through the
// rules game's own requests on the demo level and its real player: a mission's
// completion stores the player's pistol, rounds, health and shield under the
// next mission, and that mission's load gives them to its new player only when
// the UI's "C_KeepPersistentInventory" answers true.
#include "demo_fire.h"
#include "support/demo/demo_engine.h"

#include "gameplay/custom_game.h"
#include "gameplay/custom_game_profile.h"
#include "gameplay/player/custom_player.h"
#include "game/ui/ui_mgr.h"
#include "npc/inventory/custom_inventory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct t_carried {
    int32_t rounds;   // in the magazine of the right hand's weapon; -1 when the hand holds none
    int32_t reserve;  // in that weapon's ammunition pool; -1 without one
    float health;
    float shield;
};

t_carried Carried(CCustomPlayer* player)
{
    t_carried carried{-1, -1, player->Part().GetHealth(), player->m_shield};
    const int32_t key = player->Hands().GetHandKey(CCustomBaseAgent::E_CBA_HAND_RIGHT);
    if (const CCustomInventory::t_inv_slot* slot = key != -1 ? player->GetInventory()->FindSlot(key) : nullptr) {
        carried.rounds = slot->ammo_in_weapon;
        carried.reserve = slot->ammo_pool ? slot->ammo_pool->count : -1;
    }
    return carried;
}

CCustomPlayer* Player(CCustomGame* game)
{
    return dynamic_cast<CCustomPlayer*>(game->GetPlayer());
}

TEST(InventoryDemo, AMissionsInventoryReachesTheNextOnlyWhenTheUIKeepsIt)
{
    // The demo core starts its plain client game; this one starts the rules game and its requests.
    CDemoEngine engine(CORVANE_DEMO_DIR, {"string game_client_factory = \"custom_game_client\";"});
    ASSERT_NE(engine.Game(), nullptr) << "the engine did not start";
    auto* game = dynamic_cast<CCustomGame*>(engine.Game());
    ASSERT_NE(game, nullptr);
    engine.RunFrames(2);  // the player's script puts the pistol in its hand
    game->GetProfile()->SetCurrentMission(-1, 0);

    // The demo's "C_GetNextChapter" answers -1: the chapter stays, the next mission is level + 1.
    const struct {
        int keep;
        int32_t next_level;
    } cases[] = {{1, 1}, {0, 2}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.keep ? "kept" : "not kept");
        CCustomPlayer* player = Player(game);
        ASSERT_NE(player, nullptr) << "the level's \"corvane_player\"";
        ASSERT_GE(Carried(player).rounds, 0) << "the pistol in the right hand";
        const int32_t key = player->Hands().GetHandKey(CCustomBaseAgent::E_CBA_HAND_RIGHT);
        CCustomInventory::t_inv_slot* pistol = player->GetInventory()->FindSlot(key);
        ASSERT_NE(pistol->ammo_pool, nullptr);
        pistol->ammo_in_weapon = 5;
        pistol->ammo_pool->count = 30;
        player->Part().SetHealth(40.5f);
        player->m_shield = 7.0f;

        game->RequestMissionComplete();
        engine.RunFrames(1);
        ASSERT_EQ(game->GetProfile()->HasInventory(-1, row.next_level), 1) << "stored under the next mission";
        EXPECT_EQ(game->GetPlayer(), nullptr) << "the level ended";

        ASSERT_EQ(game->GetUI()->ExecuteCmdString(
                      ("{ global.keep_inventory = " + std::to_string(row.keep) + "; }").c_str(), nullptr, 0),
                  1);
        game->RequestLoadMission("demo.scn_txt", -1, row.next_level);
        engine.RunFrames(1);
        ASSERT_EQ(game->GetRequest(), CCustomGame::REQUEST_PRESS_FIRE) << "the mission loaded";
        player = Player(game);
        ASSERT_NE(player, nullptr);
        const t_carried now = Carried(player);
        // Kept: the pistol taken into the right hand loads its magazine of 12 from the 30 rounds of
        // reserve, as every weapon put into that hand does (35 rounds in all, as stored). A level's
        // own player starts with empty hands (its script gives the pistol once it plays).
        const t_carried expected = row.keep ? t_carried{12, 23, 40.0f, 7.0f} : t_carried{-1, -1, 100.0f, 0.0f};
        EXPECT_EQ(now.rounds, expected.rounds);
        EXPECT_EQ(now.reserve, expected.reserve);
        EXPECT_EQ(now.health, expected.health);
        EXPECT_EQ(now.shield, expected.shield);
        // Fire ends the press-fire screen; the level plays (the script's pistol, when none was carried).
        corvane_test::PressFire(game);
        ASSERT_EQ(game->GetRequest(), CCustomGame::REQUEST_NONE);
        engine.RunFrames(2);
    }
}

}  // namespace
