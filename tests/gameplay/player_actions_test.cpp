// The player's action objects on the player fixture: the arbitration between
// the pending and the current action, the game events the actions schedule to
// themselves, the reload with its refill and its two dead ends, the weapon
// change's modes, the melee blow, the grenade throw, use and pick-up, and the
// dying player's ragdoll pushes.
#include "player_fixture.h"
#include "support/script/call_export.h"

#include "gameplay/passive/custom_passive_object.h"
#include "npc/npc_imports.h"

#include "anim/biped.h"

#include <cmath>

namespace gameplay_test {
namespace {

// The start time of the steps below. The tests pass time in explicitly to StepActions and
// ProcessGameEvents, so an event due 0.2 s after a step at kT0 is looked for at 10.2, and a new
// player may begin at kT0 again.
constexpr float kT0 = 10.0f;


// C_TryPickupObj counted, with the last name it gave.
constexpr const char* kPickupScript = R"(variables G { int offers = 0; string last = "-"; }
C_TryPickupObj(string name, handle object, handle placed) {
    global.offers = global.offers + 1;
    global.last = param.name;
}
Offers() { return global.offers; }
)";

class PlayerActionsTest : public PlayerTest {
protected:
    // Writes a fresh matrix instead of changing the old one, so a rotation the object had before
    // is lost along with its old place.
    static void Place(CSceneObject* object, const Vec3& at)
    {
        Matrix44 tm;
        tm.SetIdentity();
        tm.SetTranslation(at);
        object->SetLocalTM(tm, 1);
    }
    // Gives the slot key of the item in the hand, or -1 for an empty hand. A key is the category
    // times 100 plus the index: category 1, index 1 is 101, and the first grenade slot, category
    // 7, is 700.
    static int32_t Key(CCustomPlayer* player, int32_t hand) { return player->GetHandKey(hand); }
    // Delivers the queued events due by the given time. An action's step only queues its event, so
    // a test that wants the effect has to call this after StepActions.
    void Events(float time) { m_game->ProcessGameEvents(time, 0.0f); }
};

// Sets the current action and its state by hand, asks for another action and lets one step decide
// between them. No action has to be played up to the state in question, and one player serves for
// all rows because each row overwrites all three inputs.
TEST_F(PlayerActionsTest, TheCurrentActionIsReplacedDropsThePendingOneOrKeepsIt)
{
    enum EOutcome { kReplaced, kDropped, kKept };
    // Read a row as current/state <- pending. A change (1) in state 1 drops a use or a second
    // change but gives way to dying (7); in state 3 it lets a new change in. A reload (2) in state
    // 1 drops a shot (3) but yields to a weapon change. Kind 7 yields to nothing, not even to
    // itself.
    const struct {
        int32_t current, state, pending;
        EOutcome outcome;
    } cases[] = {
        {0, 0, 6, kReplaced},
        {3, 0, 6, kReplaced},  // a use during a shot replaces it at once
        {6, 2, 3, kReplaced},
        {1, 1, 1, kDropped},   // a change during a running change
        {1, 1, 6, kDropped},
        {1, 3, 1, kReplaced},  // ... unless that one is done
        {1, 1, 7, kReplaced},
        {2, 1, 3, kDropped},
        {2, 1, 1, kReplaced},
        {2, 1, 7, kReplaced},
        {2, 2, 0, kReplaced},
        {5, 0, 5, kDropped},   // a throw during a throw
        {5, 1, 0, kReplaced},
        {4, 1, 6, kReplaced},  // the blow's agent action is over
        {7, 0, 0, kDropped},   // the dying player refuses everything
        {7, 0, 1, kDropped},
        {7, 0, 7, kDropped},
    };
    CMoverPlayer* player = NewPlayer();
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.current << "/" << row.state << " <- " << row.pending);
        player->SetCurrentAction(row.current);
        player->GetAction(row.current)->SetState(row.state);
        // SetNextAction only records the wish; the decision falls in StepActions. The state must
        // therefore be in place before the step, not before this call.
        player->SetNextAction(row.pending);
        player->StepActions(kT0);
        const int32_t running = row.outcome == kReplaced ? row.pending : row.current;
        EXPECT_EQ(player->GetCurrentAction(), running);
        // The pending action is not checked after a replacement, since an action that has just
        // started may already ask for the next one, as an empty weapon's reload does with autoswap
        // on.
        if (row.outcome != kReplaced) {
            EXPECT_EQ(player->GetPendingAction(), row.outcome == kKept ? row.pending : CCustomPlayer::kActionNone);
        }
    }
    // The order of making, and an unknown kind clears the pending action.
    for (int32_t kind = 0; kind <= 7; ++kind)
        EXPECT_EQ(player->GetAction(kind)->GetKind(), kind);
    // The valid kinds are 0 to 7; a kind past the end gives null instead of an action, so callers
    // with an unchecked number must test the result.
    EXPECT_EQ(player->GetAction(8), nullptr);
    player->SetNextAction(CCustomPlayer::kActionUse);
    // An unknown kind does not leave the earlier request standing: the use asked for just above is
    // gone afterwards.
    player->SetNextAction(42);
    EXPECT_EQ(player->GetPendingAction(), CCustomPlayer::kActionNone);
}

// The third outcome of the arbitration: the pending action neither starts nor is lost. The table
// above has the same blow in state 1 with no action window open, and there the use replaces it;
// here the open window alone makes the use wait.
TEST_F(PlayerActionsTest, AMeleeBlowKeepsThePendingActionWhileTheAgentsActionRuns)
{
    CMoverPlayer* player = NewPlayer();
    // The test soldier's gesture table has the throw (0): its window stands for the blow's.
    ASSERT_EQ(player->OpenActionWindow(CCP_Action_ThrowGrenade::kGesture), 1);
    player->SetCurrentAction(CCustomPlayer::kActionMelee);
    player->GetAction(CCustomPlayer::kActionMelee)->SetState(1);
    player->SetNextAction(CCustomPlayer::kActionUse);
    player->StepActions(kT0);
    EXPECT_EQ(player->GetCurrentAction(), CCustomPlayer::kActionMelee);
    EXPECT_EQ(player->GetPendingAction(), CCustomPlayer::kActionUse);
}

// Checks both sides of the due time: a hundredth of a second before it nothing has happened, and
// at it the effect is there. For the weapon change that means nothing at 10.19 and the new weapon
// in hand at 10.2.
TEST_F(PlayerActionsTest, EachActionsEventArrivesAtItsDelayAndNeverAtADetachedPlayer)
{
    // The throw's delay is its gesture's length; without one (here: another action window is
    // open, so the throw's cannot be) 0.8 s.
    const float kThrowLength = -1.0f;
    const struct {
        int32_t kind;
        float delay;
        bool busy;
    } cases[] = {{1, 0.2f, false}, {4, 0.5f, false}, {6, 0.1f, false}, {5, 0.8f, true}, {5, kThrowLength, false}};
    // Numbers the names, because the players and items of earlier rows stay in the scene until the
    // test is torn down.
    int n = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << row.kind << (row.busy ? " busy" : ""));
        CMoverPlayer* player = NewPlayer();
        CTestPlayerRules& rules = *player->test_rules;
        const int32_t key = AddWeapon(player, "gun" + std::to_string(n), 1, 0, 5, 0);
        const int32_t other = AddWeapon(player, "other" + std::to_string(n), 2, 0, 5, 0);
        ASSERT_TRUE(player->PutToHand(0, key));
        CRecordingNpc* victim = Victim("victim" + std::to_string(n));
        // The probe's answer is set for all rows, but only the blow's row looks at the victim's
        // damage.
        rules.melee_hit = victim;
        if (row.kind == 5) {
            AddGrenade(player, "grenade" + std::to_string(n));
            // 700 is the key of the first slot of category 7, where AddGrenade puts its item. The
            // throw takes the grenade selected here, not whatever happens to be in the inventory.
            player->m_used_grenade_key = 700;
        }
        ++n;
        t_action_param change;
        change.mode = CCP_Action_ChangeWeapon::kByKey;
        change.key = other;
        // The window has to be taken before the throw starts; opened afterwards it would no longer
        // keep the throw from getting its own, and the 0.8 s fallback would not be reached.
        if (row.busy) {
            ASSERT_EQ(player->OpenActionWindow(CCP_Action_ThrowGrenade::kGesture), 1);
        }
        player->SetNextAction(row.kind, &change);
        player->StepActions(kT0);
        ASSERT_EQ(player->GetCurrentAction(), row.kind);
        float delay = row.delay;
        // The -1 in the row is a marker, replaced by the length of the window the throw has just
        // opened. The upper bound of 0.79 keeps this case apart from the fallback: were the event
        // queued at 0.8 s, it could not have arrived at the shorter delay checked below.
        if (delay == kThrowLength) {
            const CMAnimBipedCtx* ctx = player->GetBipedCtx();
            ASSERT_NE(ctx, nullptr);
            delay = ctx->m_action_end - ctx->m_action_start;
            ASSERT_GT(delay, 0.0f);
            ASSERT_LT(delay, 0.79f);
        }
        // What the event does, seen from outside.
        auto arrived = [&] {
            // One visible result for each kind: the other weapon in hand 0, damage on the victim,
            // a sphere query asked by the use, and for the throw the grenade's slot gone, since it
            // held a single grenade.
            switch (row.kind) {
            case 1: return Key(player, 0) == other;
            case 4: return !victim->m_damage.empty();
            case 6: return !rules.spheres.empty();
            default: return player->GetInventory()->FindSlot(700) == nullptr;
            }
        };
        // This call has to come before the one at the full delay, as an event that has been
        // delivered is gone from the queue.
        Events(kT0 + delay - 0.01f);
        EXPECT_FALSE(arrived());
        Events(kT0 + delay);
        EXPECT_TRUE(arrived());
    }
    // A detached player's actions are gone with their handles; their events are skipped.
    CMoverPlayer* player = NewPlayer();
    player->SetNextAction(CCustomPlayer::kActionWeaponChange);
    player->StepActions(kT0);
    // The handle is taken while the player is attached. Afterwards GetAction gives null, and the
    // handle is the means to see that the action object itself is gone.
    const CObjRef handle = player->GetAction(CCustomPlayer::kActionWeaponChange)->GetRef();
    ASSERT_NE(handle.Get(), nullptr);
    const size_t queued = m_game->GetGameEventCount();
    // Detached by hand, the player must also leave m_players, or TearDown would call OnDestroy on
    // it a second time. It was made last, so it is the one at the back.
    player->OnDestroy(m_game.get());
    m_players.pop_back();
    EXPECT_EQ(handle.Get(), nullptr);
    EXPECT_EQ(player->GetAction(CCustomPlayer::kActionWeaponChange), nullptr);
    Events(kT0 + 1.0f);
    // The count must fall: the event whose action no longer exists is taken off the queue when due
    // instead of staying there.
    EXPECT_LT(m_game->GetGameEventCount(), queued);
}

// An action that waits in state 1 for its event would wait for good if the event was never queued.
// The change, the blow and the use therefore go to state 2 in the same step when scheduling fails.
TEST_F(PlayerActionsTest, ARefusedScheduleEndsTheAction)
{
    CMoverPlayer* player = NewPlayer();
    // Fills the queue until it refuses. The events are due at 1000, far beyond kT0, so none of
    // them comes due and frees a place during the test.
    while (m_game->ScheduleGameEvent(1000.0f, 1, nullptr, nullptr, 0))
        ;
    // Reads off what was logged so far, so that the search at the end is about the messages of the
    // three actions.
    Lines();
    for (int32_t kind : {CCustomPlayer::kActionWeaponChange, CCustomPlayer::kActionMelee, CCustomPlayer::kActionUse}) {
        player->SetNextAction(kind);
        player->StepActions(kT0);
        ASSERT_EQ(player->GetCurrentAction(), kind);
        EXPECT_EQ(player->GetAction(kind)->GetState(), 2) << kind;
        // Takes the finished action out of the way, so that the next kind starts without being
        // weighed against it.
        player->SetCurrentAction(CCustomPlayer::kActionNone);
    }
    EXPECT_NE(Lines().find("Failed to schedule game-event"), std::string::npos);
}

// Runs one reload per row on a new player and compares the rounds in the weapon, the pool, the
// view mode and the sounds. No action window opens here, so the refill and the end of the action
// both fall into a single step.
TEST_F(PlayerActionsTest, AReloadRefillsFromTheReserveAndEndsWhenItCannot)
{
    // For a single weapon the magazine is 10. With 4 rounds there is room for 6, so a reserve of
    // 20 drops to 14; a reserve of 3 is used up and leaves 7. The cheat fills the weapon and sets
    // the pool to the weapon's cheat_reserve, 33 here, whatever was in it.
    const struct {
        const char* what;
        int rounds, second;  // second: the second gun's rounds, -1 for a single weapon
        int reserve;
        bool cheat, bullet_time, magazines;
        int rounds_after, second_after, reserve_after;
        bool gesture;  // view mode 0 and the reload sound
    } cases[] = {
        {"a single weapon", 4, -1, 20, false, false, true, 10, -1, 14, true},
        {"less reserve than room", 4, -1, 3, false, false, true, 7, -1, 0, true},
        {"a pair holds the average of its refilled sums", 7, 3, 5, false, false, true, 7, 7, 0, true},
        {"a pair with reserve enough", 7, 3, 100, false, false, true, 10, 10, 90, true},
        {"the cheat loads c and sets the pool", 2, -1, 0, true, false, true, 10, -1, 33, true},
        {"the cheat on a pair", 2, 1, 0, true, false, true, 10, 10, 33, true},
        {"the cheat without magazines is no refill", 2, -1, 0, true, false, false, 10, -1, 33, false},
        {"in bullet time at once", 4, -1, 20, false, true, true, 10, -1, 14, false},
        {"rounds but no reserve end it", 5, -1, 0, false, false, true, 5, -1, 0, false},
        {"a full weapon moves nothing", 10, -1, 20, false, false, true, 10, -1, 20, false},
    };
    int n = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        CMoverPlayer* player = NewPlayer();
        CTestPlayerRules& rules = *player->test_rules;
        const std::string name = "gun" + std::to_string(n++);
        const bool pair = row.second >= 0;
        // A pair's magazine of 20 counts for both guns together. With 7 and 3 rounds there is room
        // for 10: a reserve of 100 falls to 90 and each gun gets 10. A reserve of 5 makes 15 in
        // all, and half of that, rounded down, is the 7 expected in both.
        const int32_t key = AddWeapon(player, name, 1, 0, row.rounds, row.reserve, pair ? 20 : 10);
        CCustomInventory::t_inv_slot* second = nullptr;
        if (pair) {
            second = player->GetInventory()->FindSlot(AddWeapon(player, name + "b", 1, 1, row.second, row.reserve, 20));
            // The key in the first slot is what joins the two guns into a pair; without it they
            // would be two separate weapons of the same category.
            player->GetInventory()->FindSlot(key)->second_slot_key = second->key;
        }
        ASSERT_TRUE(player->PutToHand(0, key));
        CCustomInventory::t_inv_slot* slot = player->HandSlot();
        // The hand's magazine load is the test's.
        slot->ammo_in_weapon = row.rounds;
        if (second)
            second->ammo_in_weapon = row.second;
        slot->ammo_pool->count = row.reserve;
        CItemModel* weapon = static_cast<CItemModel*>(slot->Object());
        Weapon(weapon, "cheat_reserve", 33);
        Weapon(weapon, "uses_magazines", row.magazines ? 1 : 0);
        SetText(weapon, "CWeaponFirearm", "weapon_info", "reload_sound", "reload.wav");
        player->m_cheat_infinity_ammo = row.cheat;
        rules.bullet_time = row.bullet_time;
        // Starts from a mode other than 0, so that the switch to 0 made by the reload gesture can
        // be seen, as can its absence in the rows that refill at once or not at all.
        player->m_view_mode = 2;
        player->SetNextAction(CCustomPlayer::kActionReload);
        player->StepActions(kT0);
        EXPECT_EQ(slot->ammo_in_weapon, row.rounds_after);
        if (second) {
            EXPECT_EQ(second->ammo_in_weapon, row.second_after);
        }
        EXPECT_EQ(slot->ammo_pool->count, row.reserve_after);
        EXPECT_EQ(player->m_view_mode, row.gesture ? 0 : 2);
        // The list is compared whole, so the rows without a gesture also prove that no other sound
        // was played, not even the click of an empty weapon.
        EXPECT_EQ(rules.sounds, row.gesture ? std::vector<std::string>{"reload.wav"} : std::vector<std::string>{});
        // Without a gesture running the reload is over at once, and the player may shoot again.
        EXPECT_EQ(player->GetAction(CCustomPlayer::kActionReload)->GetState(), 2);
        // With the trigger held, the step itself asks for the shot. It stays pending after this
        // step, which shows that the finished reload no longer stands in the way.
        player->m_act_mode.fire_held = 1;
        player->StepActions(kT0 + 0.1f);
        EXPECT_EQ(player->GetPendingAction(), CCustomPlayer::kActionShoot);
    }
}

// The weapon has neither rounds nor reserve. That sets it apart from the row above with 5 rounds
// and no reserve, which ends silently: here the click is heard with and without autoswap, and
// autoswap adds the request for another weapon.
TEST_F(PlayerActionsTest, AnEmptyWeaponClicksAndWithAutoswapChangesToTheNextOfItsCategory)
{
    for (int autoswap : {0, 1}) {
        SCOPED_TRACE(autoswap);
        CMoverPlayer* player = NewPlayer();
        CTestPlayerRules& rules = *player->test_rules;
        CItemModel* weapon = Arm(player, 0, 0, "empty" + std::to_string(autoswap));
        SetText(weapon, "CWeaponFirearm", "weapon_info", "empty_sound", "click.wav");
        rules.autoswap = autoswap;
        player->m_view_mode = 2;
        player->SetNextAction(CCustomPlayer::kActionReload);
        player->StepActions(kT0);
        EXPECT_EQ(rules.sounds, std::vector<std::string>{"click.wav"});
        EXPECT_EQ(player->GetAction(CCustomPlayer::kActionReload)->GetState(), 2);
        EXPECT_EQ(player->m_view_mode, autoswap ? 0 : 2);
        // The reload only asks for the change. It is still pending after this step and its
        // parameters are already stored in the change action, which is where the checks below read
        // them.
        EXPECT_EQ(player->GetPendingAction(),
                  autoswap ? CCustomPlayer::kActionWeaponChange : CCustomPlayer::kActionNone);
        auto* change = static_cast<CCP_Action_ChangeWeapon*>(player->GetAction(CCustomPlayer::kActionWeaponChange));
        if (autoswap) {
            EXPECT_EQ(change->GetParam().mode, CCP_Action_ChangeWeapon::kNextInCategory);
            // -1 means no particular slot is wanted; the mode makes the change search the category
            // itself, going forwards from the weapon in hand.
            EXPECT_EQ(change->GetParam().key, -1);
            EXPECT_EQ(change->GetParam().direction, 1);
        }
    }
}

// Gesture is static and needs no player. Being a pair matters for some types only: type 0 goes
// from 9 to 10 and type 4 from 7 to 10, whereas type 5 has 7 although it is asked for as a pair.
TEST_F(PlayerActionsTest, TheReloadGestureFollowsTheWeaponType)
{
    const struct {
        int32_t type;
        bool pair;
        int32_t gesture;
    } cases[] = {{0, false, 9}, {0, true, 10}, {1, false, 7}, {2, false, 8}, {3, true, 11},
                 {4, false, 7}, {4, true, 10}, {5, true, 7}};
    for (const auto& row : cases)
        EXPECT_EQ(CCP_Action_Reload::Gesture(row.type, row.pair), row.gesture) << row.type << " " << row.pair;
}

// Each row starts with weapons 100, 101, 200 and 600, grenade 700, and 100 in hand 0. A change
// that finds nothing, such as key 555 or a step back from the first weapon, leaves 100 there and
// still has to run to its end, or the player would be stuck in it.
TEST_F(PlayerActionsTest, EachChangeModeChoosesItsSlotAndEveryChangeEnds)
{
    // The last three columns are slot keys, -1 for none. Mode 6 takes 200 over 100 and 101; with
    // the rifle empty it falls back to 101, the later of the two pistols, and it reaches 600 only
    // when the pistols and the rifle are all empty.
    const struct {
        const char* what;
        int32_t mode, key, direction, category, index;
        bool rifle_empty, only_heavy;
        int32_t hand0, hand1, grenade;
    } cases[] = {
        {"the next usable slot", 1, -1, 1, 0, 0, false, false, 101, -1, -1},
        {"nothing before the first weapon", 1, -1, -1, 0, 0, false, false, 100, -1, -1},
        {"by key", 2, 200, 1, 0, 0, false, false, 200, -1, -1},
        {"an unknown key", 2, 555, 1, 0, 0, false, false, 100, -1, -1},
        {"a pair by key", 3, 101, 1, 0, 0, false, false, 101, -1, -1},
        {"by category and index", 4, -1, 1, 2, 0, false, false, 200, -1, -1},
        {"the next of the category", 5, -1, 1, 0, 0, false, false, 101, -1, -1},
        {"the best below category 6", 6, -1, 1, 0, 0, false, false, 200, -1, -1},
        {"an empty rifle is passed by", 6, -1, 1, 0, 0, true, false, 101, -1, -1},
        {"category 6 only without any other", 6, -1, 1, 0, 0, false, true, 600, -1, -1},
        {"a grenade is selected, the hands stay", 2, 700, 1, 0, 0, false, false, 100, -1, 700},
    };
    int n = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        CMoverPlayer* player = NewPlayer();
        const std::string tag = std::to_string(n++);
        // No rounds together with no reserve makes a weapon unusable for the searching modes. The
        // heavy weapon always has 5 rounds, so in the row that empties the others it is the last
        // one left.
        const int32_t pistol = AddWeapon(player, "pistol" + tag, 1, 0, row.only_heavy ? 0 : 5, 0);
        AddWeapon(player, "pistol_b" + tag, 1, 1, row.only_heavy ? 0 : 5, 0);
        AddWeapon(player, "rifle" + tag, 2, 0, row.rifle_empty || row.only_heavy ? 0 : 5, 0, 10, "556");
        AddWeapon(player, "heavy" + tag, 6, 0, 5, 0);
        AddGrenade(player, "grenade" + tag);
        ASSERT_TRUE(player->PutToHand(0, pistol));
        ASSERT_EQ(Key(player, 0), 100);
        t_action_param change;
        change.mode = row.mode;
        change.key = row.key;
        change.direction = row.direction;
        change.search_category = row.category;
        change.search_index = row.index;
        player->SetNextAction(CCustomPlayer::kActionWeaponChange, &change);
        // The step only starts the change; the event 0.2 s later swaps the weapons and sets state
        // 2. The step after that moves on to state 3 and asks for idle.
        player->StepActions(kT0);
        Events(kT0 + 0.2f);
        EXPECT_EQ(Key(player, 0), row.hand0);
        EXPECT_EQ(Key(player, 1), row.hand1);
        EXPECT_EQ(player->m_used_grenade_key, row.grenade);
        auto* action = player->GetAction(CCustomPlayer::kActionWeaponChange);
        EXPECT_EQ(action->GetState(), 2);
        player->StepActions(kT0 + 0.3f);
        EXPECT_EQ(action->GetState(), 3);
        EXPECT_EQ(player->GetPendingAction(), CCustomPlayer::kActionIdle);
    }
}

// Pressing aim does not wait for the change's event but does the swap itself. The event stays
// queued, so it must tolerate a change that is already finished.
TEST_F(PlayerActionsTest, AimCompletesARunningChangeAtOnce)
{
    CMoverPlayer* player = NewPlayer();
    ASSERT_TRUE(player->PutToHand(0, AddWeapon(player, "pistol", 1, 0, 5, 0)));
    t_action_param change;
    change.mode = CCP_Action_ChangeWeapon::kByKey;
    change.key = AddWeapon(player, "rifle", 2, 0, 5, 0);
    player->SetNextAction(CCustomPlayer::kActionWeaponChange, &change);
    player->StepActions(kT0);
    // State 1 is the wait for the event. Without this check the test could pass on a change that
    // had been completed before the aim input came.
    ASSERT_EQ(player->GetAction(CCustomPlayer::kActionWeaponChange)->GetState(), 1);
    Input(player, 11, CCustomPlayer::kInAim);
    EXPECT_EQ(Key(player, 0), change.key);
    EXPECT_EQ(player->GetAction(CCustomPlayer::kActionWeaponChange)->GetState(), 2);
    // Its event then finds the change done.
    Events(kT0 + 0.2f);
    EXPECT_EQ(Key(player, 0), change.key);
}

// The blow finds its victim through the rules' look line, whose answer the test sets. Damage, push
// and hit direction all come from the delayed event, not from the step that starts the blow.
TEST_F(PlayerActionsTest, TheMeleeBlowDamagesTheCharacterTheProbeHitsWithTheHand)
{
    CMoverPlayer* player = NewPlayer();
    CTestPlayerRules& rules = *player->test_rules;
    CRecordingNpc* victim = Victim("victim");
    rules.melee_hit = victim;
    rules.melee_point = Vec3(1.0f, 15.0f, 20.0f);
    rules.melee_direction = Vec3(0.0f, 0.0f, 1.0f);
    player->SetNextAction(CCustomPlayer::kActionMelee);
    player->StepActions(kT0);
    Events(kT0 + CCP_Action_Melee::kBlowDelay);
    ASSERT_EQ(victim->m_damage.size(), 1u);
    const t_damage_payload payload = PayloadOf(victim->m_damage[0]);
    EXPECT_EQ(payload.damage_type, CCustomObject::DT_HAND);
    // The height and length are those the action asked for, recorded by LookLineHit; the fixture
    // does not use them to choose what is hit.
    EXPECT_EQ(rules.probe_height, 15.0f);
    EXPECT_EQ(rules.probe_length, 25.0f);
    EXPECT_EQ(victim->GetPendingImpactCount(), 1) << "the blow pushes";
    EXPECT_FLOAT_EQ(payload.hit_direction[2], 1.0f);
    // Anything but a character is not hit.
    rules.melee_hit = MakeObject<CGameObject>("crate", "");
    player->SetNextAction(CCustomPlayer::kActionMelee);
    player->StepActions(kT0 + 1.0f);
    player->StepActions(kT0 + 1.1f);
    // Two steps were taken, at 11.0 and 11.1. By 12.0 a blow begun at either is past its half
    // second, so the unchanged count means the crate took the hit and no event is still
    // outstanding.
    Events(kT0 + 2.0f);
    EXPECT_EQ(victim->m_damage.size(), 1u);
}

// Follows one throw from start to end: the grenade goes into hand 0 at the step, leaves it at the
// release event, and the weapon held before returns only when another action replaces the throw.
TEST_F(PlayerActionsTest, AGrenadeLeavesFromTheHandBoneAlongTheScreenCentreAndThePreviousItemComesBack)
{
    CMoverPlayer* player = NewPlayer();
    CTestPlayerRules& rules = *player->test_rules;
    Arm(player, 10, 0);
    const int32_t weapon_key = Key(player, 0);
    CFakeExplosive* grenade = AddGrenade(player, "grenade");
    player->m_used_grenade_key = 700;
    // The dose-shot toggle and the weapon kind are set to recognisable values first, because
    // putting an item into the hand could reset them; the checks after the step show that the
    // throw preserves both.
    player->m_act_mode.toggle_dose_shot = 1;
    player->SetWeaponKind(3);
    player->SetNextAction(CCustomPlayer::kActionGrenade);
    player->StepActions(kT0);
    EXPECT_EQ(Key(player, 0), 700);
    EXPECT_EQ(player->GetWeaponKind(), 3) << "the hold state is kept";
    EXPECT_EQ(player->m_act_mode.toggle_dose_shot, 1);
    Events(kT0 + CCP_Action_ThrowGrenade::kReleaseDelay);
    // Between the release and the end of the throw the hand is empty. Code that runs in this time
    // cannot count on an item there.
    EXPECT_EQ(Key(player, 0), -1);
    EXPECT_EQ(player->GetWeaponKind(), 3);
    EXPECT_EQ(player->GetInventory()->FindSlot(700), nullptr) << "the one grenade removed";
    Matrix44 bone;
    // The bone's position stands in the last column of the matrix, at elements 3, 7 and 11. The
    // player has not been stepped since the release, so the bone read now can be compared with the
    // place where the grenade was set free.
    ASSERT_TRUE(player->GetBoneTM(CCP_Action_ThrowGrenade::kReleaseBone, &bone));
    EXPECT_EQ(grenade->armed, 1);
    EXPECT_EQ(grenade->released_by, static_cast<CGameObject*>(player));
    const Vec3 at = grenade->GetSceneObj()->GetWorldTM().GetTranslation();
    EXPECT_NEAR(at.x, bone.m[3], 1e-4f);
    EXPECT_NEAR(at.y, bone.m[7], 1e-4f);
    EXPECT_NEAR(at.z, bone.m[11], 1e-4f);
    // Guards the three comparisons above: a grenade left at the origin would also match a bone at
    // the origin.
    EXPECT_NE(Vec3Length(at), 0.0f) << "the bone stands above the ground";
    // The camera looks along x, the throw goes up by 0.25 before normalising, at "throwing_force".
    rules.camera.SetFromAngles(Vec3(), 0.0f, 0.0f, 0.0f);
    auto* throw_action = static_cast<CCP_Action_ThrowGrenade*>(player->GetAction(CCustomPlayer::kActionGrenade));
    const Vec3 velocity = throw_action->ThrowVelocity(Vec3());
    // The direction (1, 0.25, 0) has the length 1.0308. At a force of 150 this gives about 145.5
    // along x and 36.4 upwards, so the lift turns the throw without making it faster.
    const float length = std::sqrt(1.0f + 0.25f * 0.25f);
    EXPECT_NEAR(velocity.x, 150.0f / length, 1e-3f);
    EXPECT_NEAR(velocity.y, 150.0f * 0.25f / length, 1e-3f);
    EXPECT_NEAR(velocity.z, 0.0f, 1e-3f);
    // Replaced, the throw puts the weapon held before back into hand 0.
    player->SetNextAction(CCustomPlayer::kActionIdle);
    player->StepActions(kT0 + 1.0f);
    player->StepActions(kT0 + 1.1f);
    EXPECT_EQ(player->GetCurrentAction(), CCustomPlayer::kActionIdle);
    EXPECT_EQ(Key(player, 0), weapon_key);
    // Without a selected grenade nothing goes into the hand.
    player->m_used_grenade_key = -1;
    player->SetNextAction(CCustomPlayer::kActionGrenade);
    player->StepActions(kT0 + 2.0f);
    EXPECT_EQ(Key(player, 0), weapon_key);
    // With nothing selected the action goes to state 2 within its first step, and the weapon never
    // leaves the hand.
    EXPECT_EQ(player->GetAction(CCustomPlayer::kActionGrenade)->GetState(), 2);
}

// One use asks for two spheres in a fixed order: first radius 30 for items to pick up, then radius
// 20 for passive objects. The tests on direction, distance and sight are the action's own, as the
// fixture's query returns the whole list whatever sphere it is given.
TEST_F(PlayerActionsTest, UseOffersEveryManipulableObjectInFrontAndTellsTheUseTargetOrThePassiveObjects)
{
    CMoverPlayer* player = NewPlayer(kPickupScript);
    CTestPlayerRules& rules = *player->test_rules;
    m_rules->m_sight_free = true;
    CItemModel* ahead = Item("ahead", "", 1, 0, "ahead");
    CItemModel* behind = Item("behind", "", 1, 1, "behind");
    CItemModel* far = Item("far", "", 1, 2, "far");
    // Each item stands for one condition: 20 in front is offered, 20 behind fails on direction
    // alone, and 40 in front lies outside the radius of 30.
    Place(ahead, Vec3(2.0f, 0.0f, 20.0f));
    Place(behind, Vec3(0.0f, 0.0f, -20.0f));
    Place(far, Vec3(0.0f, 0.0f, 40.0f));
    const char* passive_script = "variables G { int usable_object = 1; int used = 0; }\n"
                                 "C_OnUseObject() { global.used = global.used + 1; }\nUsed() { return global.used; }\n";
    auto* switch_object = MakeObject<CCustomPassiveObject, CSoldierModel>("switch", passive_script, Vec3(0, 0, 10));
    auto* other = MakeObject<CCustomPassiveObject, CSoldierModel>("lever", passive_script, Vec3(0, 0, 15));
    ASSERT_EQ(switch_object->OnCreate(m_game.get()), 1);
    ASSERT_EQ(other->OnCreate(m_game.get()), 1);
    // The player's own scene object is in the list too, as a real query around the player could
    // return it; the offer count of 1 shows that it is passed over.
    rules.nearby = {ahead, behind, far, player->GetSceneObj(), switch_object->GetSceneObj(), other->GetSceneObj()};
    // Runs a use up to its probe. The times given must rise from call to call, since the action is
    // stepped on from where the last use left it.
    auto use = [&](float t) {
        player->SetNextAction(CCustomPlayer::kActionUse);
        player->StepActions(t);
        Events(t + CCP_Action_Use::kProbeDelay);
    };
    // No use target: the pick-up offer for the item ahead (not the one behind, nor the one too far),
    // then every usable passive object in front.
    use(kT0);
    EXPECT_EQ(Count(player, "Offers"), 1);
    CScriptGlobalVar last;
    last.BindString("last", player, "?");
    EXPECT_STREQ(last.AsString(), "ahead");
    EXPECT_EQ(Count(switch_object, "Used"), 1);
    EXPECT_EQ(Count(other, "Used"), 1);
    ASSERT_EQ(rules.spheres.size(), 2u);
    EXPECT_FLOAT_EQ(rules.spheres[0].first.y, 15.0f);
    EXPECT_FLOAT_EQ(rules.spheres[0].second, 30.0f);
    EXPECT_FLOAT_EQ(rules.spheres[1].first.y, 10.0f);
    EXPECT_FLOAT_EQ(rules.spheres[1].second, 20.0f);
    // A use target alone gets the notice.
    player->m_act_mode.use_target = switch_object->GetHandle();
    // The target replaces the search for passive objects but not the offer of items: the offers go
    // to 2, the switch is used again and the lever stays at 1.
    use(kT0 + 1.0f);
    EXPECT_EQ(Count(player, "Offers"), 2);
    EXPECT_EQ(Count(switch_object, "Used"), 2);
    EXPECT_EQ(Count(other, "Used"), 1);
    // Out of sight nothing is offered or used.
    player->m_act_mode.use_target = CObjRef();
    m_rules->m_sight_free = false;
    use(kT0 + 2.0f);
    EXPECT_EQ(Count(player, "Offers"), 2);
    EXPECT_EQ(Count(other, "Used"), 1);
    // The action ends at half a second.
    auto* action = player->GetAction(CCustomPlayer::kActionUse);
    EXPECT_EQ(action->GetState(), 2);
    // The last use began at 12.0. Its probe left it in state 2, and at 12.5 it goes to 1, so for
    // this action 2 is not the final state. The step after that asks for idle.
    player->StepActions(kT0 + 2.5f);
    EXPECT_EQ(action->GetState(), 1);
    player->StepActions(kT0 + 2.6f);
    EXPECT_EQ(player->GetPendingAction(), CCustomPlayer::kActionIdle);
    // The fixture's tear-down list holds players only, so the two passive objects created here are
    // detached here, while the game still exists.
    switch_object->OnDestroy(m_game.get());
    other->OnDestroy(m_game.get());
}

// Hits recorded before death are turned into ragdoll pushes in the order they came in, and the
// record is emptied. A player without recorded hits gets a single made-up push, so the body falls
// in that case too.
TEST_F(PlayerActionsTest, TheDyingPlayerIsPushedByItsRecordedHitsOrOnceBackwards)
{
    CMoverPlayer* player = NewPlayer();
    player->AddPendingImpact(m_game->GetTime(), Vec3(1, 2, 3), Vec3(0, 0, 1), 4.0f);
    player->AddPendingImpact(m_game->GetTime(), Vec3(5, 6, 7), Vec3(1, 0, 0), 8.0f);
    player->SetNextAction(CCustomPlayer::kActionDie);
    player->StepActions(kT0);
    ASSERT_EQ(player->impulses.size(), 2u);
    EXPECT_EQ(player->impulses[1].position.x, 5.0f);
    EXPECT_EQ(player->impulses[1].magnitude, 8.0f);
    EXPECT_EQ(player->GetPendingImpactCount(), 0);
    // A second step in the dying action must not push again; otherwise the body would be
    // accelerated with each step.
    player->StepActions(kT0 + 0.1f);
    EXPECT_EQ(player->impulses.size(), 2u) << "once";

    CMoverPlayer* quiet = NewPlayer();
    quiet->SetNextAction(CCustomPlayer::kActionDie);
    quiet->StepActions(kT0);
    ASSERT_EQ(quiet->impulses.size(), 1u);
    const CCustomBaseAgent::t_pending_impact push = quiet->impulses[0];
    const Vec3 forward = quiet->GetWorldMatrix().GetAxisZ();
    // The made-up push acts 10 above the player's origin, against its forward axis, with strength
    // 1. Its time is -1, as there is no hit it could have been taken from.
    EXPECT_FLOAT_EQ(push.position.y, quiet->GetWorldMatrix().GetTranslation().y + 10.0f);
    EXPECT_FLOAT_EQ(push.direction.z, -forward.z);
    EXPECT_FLOAT_EQ(push.magnitude, 1.0f);
    EXPECT_FLOAT_EQ(push.time, -1.0f);
}

TEST_F(PlayerActionsTest, ScriptsSteerControlCrouchPickUpAndTheGrenade)
{
    CMoverPlayer* player = NewPlayer();
    CTestPlayerRules& rules = *player->test_rules;
    // EnableControl: none takes control away and pops the camera; (true) pushes it; (true, false)
    // leaves it; three parameters read no camera flag.
    auto control = [&](size_t count) {
        // Passes the first count values of (true, false, 5). The number of parameters is itself
        // part of the meaning, so the calls cannot be folded into one with defaults.
        switch (count) {
        case 0: return CallExportByName(*player, "EnableControl", {});
        case 1: return CallExportByName(*player, "EnableControl", {CScriptValue::Bool(1)});
        case 2: return CallExportByName(*player, "EnableControl", {CScriptValue::Bool(1), CScriptValue::Bool(0)});
        default:
            return CallExportByName(*player, "EnableControl",
                                    {CScriptValue::Bool(1), CScriptValue::Bool(0), CScriptValue::Int(5)});
        }
    };
    const struct {
        size_t count;  // of (true, false, 5)
        int control, pushes, pops;
    } controls[] = {{0, 0, 0, 1}, {1, 1, 1, 1}, {2, 1, 1, 1}, {3, 1, 2, 1}};
    // The push and pop counts are running totals, so the rows depend on their order. With three
    // parameters the false in second place is ignored and the camera is pushed again, from 1 to 2.
    for (const auto& row : controls) {
        SCOPED_TRACE(row.count);
        EXPECT_EQ(control(row.count).value.i, 1);
        EXPECT_EQ(player->HasControl(), row.control);
        EXPECT_EQ(CallExportByName(*player, "HasControl", {}).value.i, row.control);
        EXPECT_EQ(rules.pushes, row.pushes);
        EXPECT_EQ(rules.pops, row.pops);
    }
    Lines();
    // The first parameter is valid and asks to take control away. That control stays on shows that
    // both types are checked before anything is changed.
    EXPECT_EQ(CallExportByName(*player, "EnableControl", {CScriptValue::Bool(0), CScriptValue::Int(1)}).value.i, 0);
    EXPECT_NE(Lines().find("Error: Script function \"EnableControl\" - bad param 1 type"), std::string::npos);
    EXPECT_EQ(player->HasControl(), 1) << "nothing changed";

    // ForcedCrouch(true) while crouched, then (false): still crouched; from standing: up again.
    for (bool crouched : {true, false}) {
        // The qualified name calls the walker's own SetCrouch even if a derived class overrides
        // it. The walker's value and the player's flag are set together so that both describe the
        // same stance at the start.
        player->CAgentWalkerDummy::SetCrouch(crouched ? 1.0f : 0.0f);
        player->SetCrouched(crouched);
        EXPECT_EQ(CallExportByName(*player, "ForcedCrouch", {CScriptValue::Bool(1)}).value.i, 1);
        EXPECT_EQ(player->GetCrouched(), 1);
        EXPECT_EQ(player->m_act_mode.forced_crouch, 1);
        EXPECT_EQ(CallExportByName(*player, "ForcedCrouch", {CScriptValue::Bool(0)}).value.i, 1);
        EXPECT_EQ(player->GetCrouched(), crouched ? 1 : 0);
        EXPECT_EQ(player->m_act_mode.forced_crouch, 0);
    }
    EXPECT_EQ(CallExportByName(*player, "ForcedCrouch", {CScriptValue::Int(1)}).value.i, 0);

    // PrecacheGrenade selects the first grenade slot, and only when none is selected.
    AddGrenade(player, "grenade");
    // There is no slot 701. The export does not check that; a key other than -1 is enough for it
    // to leave the selection alone.
    player->m_used_grenade_key = 701;
    EXPECT_EQ(CallExportByName(*player, "PrecacheGrenade", {}).value.i, 1);
    EXPECT_EQ(player->m_used_grenade_key, 701);
    player->m_used_grenade_key = -1;
    CallExportByName(*player, "PrecacheGrenade", {});
    EXPECT_EQ(player->m_used_grenade_key, 700);

    EXPECT_EQ(CallExportByName(*player, "EnableMovement", {CScriptValue::Bool(0)}).value.i, 1);
    EXPECT_EQ(player->GetMovementEnabled(), 0);
    CallExportByName(*player, "EnableMovement", {CScriptValue::Bool(1)});
    EXPECT_EQ(player->GetMovementEnabled(), 1);
    CallExportByName(*player, "EnableAutoswapOnPickUp", {CScriptValue::Bool(1)});
    EXPECT_EQ(player->m_autoswap_on_pick_up, 1);
}

// The kinds 0 and 4 stand just outside the range that triggers the change. The item is taken into
// the inventory for all five kinds; the kind decides only whether the player also asks to hold it.
TEST_F(PlayerActionsTest, APickedUpWeaponIsTakenIntoTheHandWithAutoswapOnlyForKindsOneToThree)
{
    const struct {
        int kind;
        bool change;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, false}};
    int n = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.kind);
        CMoverPlayer* player = NewPlayer();
        player->m_autoswap_on_pick_up = 1;
        CItemModel* weapon = Firearm("found" + std::to_string(n), "found" + std::to_string(n), 2, n, 10, 50, "9mm",
                                     1.0f, false);
        ++n;
        SetField(weapon, "CGeometryNode", "ai_manipulate", "kind", row.kind);
        EXPECT_EQ(CallExportByName(*player, "IsObjectPickupable", {CScriptValue::Handle(weapon)}).value.i, 1);
        // Clears the pending action, so that what is found after the pick-up was requested by the
        // pick-up.
        player->SetNextAction(CCustomPlayer::kActionNone);
        EXPECT_EQ(CallExportByName(*player, "PickUpObject", {CScriptValue::Handle(weapon)}).value.i, 1);
        // n was already raised for the next row, so the weapon's index is n - 1: the first row
        // gives key 200, the last 204.
        const int32_t key = CCustomInventory::MakeKey(2, n - 1);
        EXPECT_NE(player->GetInventory()->FindSlot(key), nullptr);
        EXPECT_EQ(player->GetPendingAction(),
                  row.change ? CCustomPlayer::kActionWeaponChange : CCustomPlayer::kActionNone);
        if (row.change) {
            auto* action = static_cast<CCP_Action_ChangeWeapon*>(player->GetAction(CCustomPlayer::kActionWeaponChange));
            const t_action_param& change = action->GetParam();
            // Mode 2 is the change by key, so the new weapon is named outright and no search can
            // end at another one.
            EXPECT_EQ(change.mode, 2);
            EXPECT_EQ(change.category, 0);
            EXPECT_EQ(change.key, key);
            EXPECT_EQ(change.direction, 1);
        }
    }
    // A handle that does not resolve is refused; a wrong type is reported.
    CMoverPlayer* player = NewPlayer();
    EXPECT_EQ(CallExportByName(*player, "PickUpObject", {CScriptValue::Handle(nullptr)}).value.i, 0);
    EXPECT_EQ(CallExportByName(*player, "IsObjectPickupable", {CScriptValue::Handle(nullptr)}).value.i, 0);
    Lines();
    EXPECT_EQ(CallExportByName(*player, "PickUpObject", {CScriptValue::Int(3)}).value.i, 0);
    EXPECT_NE(Lines().find("Error: Script function \"PickUpObject\" - bad param 0 type"), std::string::npos);
    // Without autoswap a picked-up grenade becomes the selected one unless one is still held.
    auto* grenade = MakeObject<CFakeExplosive, CItemModel>("found_grenade", "");
    CSceneObject* placed = grenade->GetSceneObj();
    // The same three fields AddGrenade sets, here on an item that is not yet in an inventory, so
    // that the script's PickUpObject is what brings it in.
    SetText(placed, "CGeometryNode", "ai_manipulate", "ref_name", "");
    SetField(placed, "CGeometryNode", "gui_info", "category", 7);
    SetText(placed, "CGeometryNode", "ai_basic_info", "id", "grenade");
    // The handle names the game object here, while the weapons above were passed as scene items;
    // the export accepts both.
    EXPECT_EQ(CallExportByName(*player, "PickUpObject", {CScriptValue::Handle(grenade)}).value.i, 1);
    EXPECT_EQ(player->m_used_grenade_key, 700);
}

}  // namespace
}  // namespace gameplay_test
