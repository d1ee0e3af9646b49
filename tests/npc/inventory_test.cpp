// The inventory: the fist slot, the selection chain, firearms, ammunition
// and their capacity, weapon selection, stacks split by cloning, refused
// items, and the saved maps.
#include "fake_explosive.h"
#include "npc_fixture.h"

#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "game/base/game_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace npc_test {
namespace {

using Slot = CCustomInventory::t_inv_slot;

// A CSharedStr can hold a null pointer, which std::string cannot be built from, so an absent text
// compares as an empty one here.
std::string Text(const CSharedStr& text) { return text.GetTextOrEmpty(); }

// The chain from the first slot along the next links.
std::vector<int32_t> Chain(CCustomInventory& inventory)
{
    // The walk ends when the next key finds no slot, as -1 does at the end of the chain. The limit
    // of 64 keys turns a chain linked into a ring into a failed comparison instead of an endless
    // loop.
    std::vector<int32_t> keys;
    for (Slot* slot = inventory.FirstSlot(); slot && keys.size() < 64; slot = inventory.FindSlot(slot->next_slot_key))
        keys.push_back(slot->key);
    return keys;
}

TEST(InventoryChain, AFreshInventoryHoldsOnlyTheFist)
{
    CCustomInventory inventory;
    inventory.OnCreate();
    ASSERT_EQ(inventory.Slots().size(), 1u);
    Slot* fist = inventory.FirstSlot();
    ASSERT_NE(fist, nullptr);
    EXPECT_EQ(fist->key, 0);
    EXPECT_EQ(fist->category, 0u);
    EXPECT_EQ(fist->category_idx, 0);
    EXPECT_EQ(Text(fist->ai_id), "STR_FIST");
    EXPECT_EQ(Text(fist->rect_id), "rect_fist");
    EXPECT_EQ(fist->prev_slot_key, -1);
    EXPECT_EQ(fist->next_slot_key, -1);
}

TEST(InventoryChain, SlotsLinkInKeyOrderAndCategoryEightStaysOutside)
{
    CCustomInventory inventory;
    inventory.OnCreate();
    // A key is the category times 100 plus the index, so 305 is index 5 of category 3. 305 goes in
    // before 102, so the insertion has to find a place in the middle of the chain and cannot just
    // append.
    for (int32_t key : {101, 305, 102, 801})
        inventory.InsertSlot(key, nullptr, "item", "rect");
    EXPECT_EQ(Chain(inventory), (std::vector<int32_t>{0, 101, 102, 305}));
    EXPECT_EQ(inventory.FindSlot(305)->prev_slot_key, 102);
    EXPECT_EQ(inventory.FindSlot(101)->prev_slot_key, 0);
    // 801 can be found by its key, but both links stay at -1: code that walks the chain never
    // meets category 8.
    EXPECT_EQ(inventory.FindSlot(801)->prev_slot_key, -1);
    EXPECT_EQ(inventory.FindSlot(801)->next_slot_key, -1);
    EXPECT_EQ(inventory.FindSlot(102)->category, 1u);
    EXPECT_EQ(inventory.FindSlot(102)->category_idx, 2);
    // The highest category is taken from the chain, so 305 wins although 801 has the larger key.
    EXPECT_EQ(inventory.LastSlotOfHighestCategory()->key, 305);
    // Positions count from zero within the category: 101 is 0 and 102 is 1. Position 2 would step
    // on to 305, which belongs to category 3, so the answer is null and not that slot.
    EXPECT_EQ(inventory.NthSlotOfCategory(1, 1)->key, 102);
    EXPECT_EQ(inventory.NthSlotOfCategory(1, 2), nullptr) << "the chain leaves category 1";
}

class InventoryTest : public NpcTest {
protected:
    CCustomInventory& Inv(CArmedAgent* agent) { return *agent->GetInventory(); }
};

TEST_F(InventoryTest, AFirearmWithoutRealAmmunitionShootsForever)
{
    CArmedAgent* agent = Character();
    const struct {
        const char* ammo_id;
        int infinity;
    } cases[] = {{"NA", 1}, {"na", 1}, {"", 1}, {"9mm", 0}};
    int index = 0;
    // All four guns go to the same agent, so each row needs its own id and index. They take keys
    // 200 to 203, and no row is treated as a second copy of an earlier one.
    for (const auto& row : cases) {
        const std::string name = "gun" + std::to_string(index);
        // The name is built before index++ runs, so gun0 gets index 0 and name and key stay in
        // step.
        const int32_t key = Inv(agent).AddObject(Firearm(name, name, 2, index++, 15, 45, row.ammo_id), false);
        ASSERT_NE(key, -1) << row.ammo_id;
        EXPECT_EQ(Inv(agent).FindSlot(key)->infinity_ammo, row.infinity) << row.ammo_id;
    }
}

TEST_F(InventoryTest, AFirstFirearmFillsItsPoolAndASecondCopyOfCategorySixFillsItsMagazine)
{
    CArmedAgent* agent = Character();
    // The magazine size is 4 and the pool maximum is 6. The first copy puts one magazine into the
    // pool, hence a count of 4 below the maximum.
    const int32_t key = Inv(agent).AddObject(Firearm("launcher", "launcher", 6, 0, 4, 6, "rocket"), true);
    ASSERT_EQ(key, 600);
    Slot* slot = Inv(agent).FindSlot(key);
    ASSERT_NE(slot->ammo_pool, nullptr);
    EXPECT_EQ(slot->ammo_pool->count, 4);
    EXPECT_EQ(slot->ammo_pool->max_count, 6);
    EXPECT_EQ(slot->num_of_pieces, 1);
    // Starting from 3 makes the cap visible: the result of 6 differs both from the plain sum of 7
    // and from the magazine size of 4.
    slot->ammo_in_weapon = 3;
    // The object name differs but the id is the same, and the id makes it a second copy. The -1
    // means that no slot was added; it does not mean that nothing was taken, since the rounds went
    // into the weapon.
    EXPECT_EQ(Inv(agent).AddObject(Firearm("launcher2", "launcher", 6, 0, 4, 6, "rocket"), true), -1);
    EXPECT_EQ(slot->ammo_in_weapon, 6) << "3 + 4 capped at the pool's max_count";
    EXPECT_EQ(slot->ammo_pool->count, 4);
    // The fist and the one launcher.
    EXPECT_EQ(Inv(agent).Slots().size(), 2u);
}

TEST_F(InventoryTest, AmmunitionStopsAtTheCapacityThatIncludesTheLargestMagazine)
{
    CArmedAgent* agent = Character();
    ASSERT_EQ(Inv(agent).AddObject(Firearm("rifle", "rifle", 3, 0, 30, 60, "762"), false), 300);
    auto* pool = Inv(agent).FindAmmo("762");
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->count, 30);
    EXPECT_EQ(Inv(agent).PoolCapacity(pool), 90) << "max_count 60 and the rifle's magazine of 30";
    // The pool holds 30 of 90, so 60 of the 100 rounds offered go in and the rest is lost to the
    // cap. Ammunition gets no slot of its own, which is why AddObject answers -1 even though the
    // pool grew.
    EXPECT_EQ(Inv(agent).AddObject(Ammo("box", "762", 100), false), -1);
    EXPECT_EQ(pool->count, 90);
    EXPECT_FALSE(Inv(agent).CanPickUp(Ammo("box2", "762", 10), true, true)) << "the pool is full";
    EXPECT_TRUE(Inv(agent).CanPickUp(Ammo("box3", "9mm", 10), true, true)) << "no pool yet";
}

TEST_F(InventoryTest, ADualPrefabOfferedForPickUpIsRefused)
{
    CArmedAgent* agent = Character();
    CItemModel* dual = Firearm("dual", "dual_pistols", 2, 1, 15, 45, "9mm");
    SetField(dual, "CWeaponFirearm", "weapon_info", "is_dual_prefab", 1);
    // Drops the messages gathered while the gun was set up, so that the text searched below can
    // only come from CanPickUp.
    TakeErrors();
    EXPECT_FALSE(Inv(agent).CanPickUp(dual, true, false));
    EXPECT_NE(TakeErrors().find("Collision with dual cfg prefab"), std::string::npos);
    EXPECT_FALSE(Inv(agent).CanPickUp(Make<CItemModel>("crate"), false, false)) << "no \"ai_manipulate\"";
}

TEST_F(InventoryTest, ASecondPistolBecomesTheDualConfigurationOfTheFirst)
{
    CArmedAgent* agent = Character();
    // Stands in for the prefab loader. The gun it makes has index 1 of category 2, which gives the
    // dual configuration its key 201 beside the single pistol's 200.
    m_prefabs.make = [this](const std::string&) {
        return Firearm("dual_clone", "dual_pistols", 2, 1, 15, 45, "9mm", 1.0f, false);
    };
    CItemModel* pistol = Firearm("pistol", "pistol", 2, 0, 15, 45, "9mm");
    SetText(pistol, "CWeaponFirearm", "weapon_info", "dual_prefab", "weapons\\dual_pistols");
    ASSERT_EQ(Inv(agent).AddObject(pistol, false), 200);
    CItemModel* second = Firearm("pistol2", "pistol", 2, 0, 15, 45, "9mm");
    SetText(second, "CWeaponFirearm", "weapon_info", "dual_prefab", "weapons\\dual_pistols");
    // The second pistol has the same id and index as the first, yet the key returned is neither
    // 200 nor -1: it is the slot of the dual gun made from the prefab.
    EXPECT_EQ(Inv(agent).AddObject(second, false), 201);
    // Two pistols name the prefab but it is loaded once, so the first one alone does not cause a
    // load.
    EXPECT_EQ(m_prefabs.loaded, (std::vector<std::string>{"weapons\\dual_pistols"}));
    // The two slots name each other: 201 gives 200 as its second slot, and 200 gives 201 as its
    // first. A change to one link has to keep the other in step.
    EXPECT_EQ(Inv(agent).GetSecondSlotKey(201), 200);
    EXPECT_EQ(Inv(agent).FindSlot(200)->first_slot_key, 201);
    // Both slots point to one pool object, so firing from either draws on the same rounds. The
    // count of 30 is two magazines of 15; had all three gun objects added theirs, it would be 45.
    EXPECT_EQ(Inv(agent).FindSlot(201)->ammo_pool, Inv(agent).FindSlot(200)->ammo_pool);
    EXPECT_EQ(Inv(agent).FindAmmo("9mm")->count, 30);
}

TEST_F(InventoryTest, SelectionWrapsAndSkipsAnNpcsEmptyFirearmButNotACheatingPlayers)
{
    for (int player = 0; player < 2; ++player) {
        SCOPED_TRACE(player ? "player" : "npc");
        CArmedAgent* agent = player ? Character<CTestPlayer>("player") : Character("npc");
        if (player)
            static_cast<CTestPlayer*>(agent)->state.cheat = true;
        // The prefix keeps the names and ids of the second pass apart from those of the first.
        const std::string p = player ? "p_" : "n_";
        ASSERT_EQ(Inv(agent).AddObject(Firearm(p + "pistol", p + "pistol", 2, 0, 15, 45, "9mm"), false), 200);
        ASSERT_EQ(Inv(agent).AddObject(Firearm(p + "rifle", p + "rifle", 3, 0, 30, 60, "762"), false), 300);
        ASSERT_EQ(Inv(agent).AddObject(Firearm(p + "smg", p + "smg", 4, 0, 30, 60, "45"), false), 400);
        // Only the pool is emptied. The rifle keeps its slot and its place in the chain, so
        // passing over it is a decision made in SelectWeapon.
        Inv(agent).FindAmmo("762")->count = 0;
        EXPECT_EQ(Inv(agent).SelectWeapon(true, 4, 0, false), 200) << "wraps to the lowest weapon category";
        // Forward from category 2 the rifle at 300 comes next. The NPC passes it because it has no
        // ammunition and gets 400, while the player with the cheat set still gets 300.
        EXPECT_EQ(Inv(agent).SelectWeapon(true, 2, 0, false), player ? 300 : 400);
        EXPECT_EQ(Inv(agent).SelectWeapon(false, 2, 0, false), 400) << "backwards wraps to the highest";
    }
}

TEST_F(InventoryTest, RemovingOnePieceOfAStackLeavesTheRestWithAFreshClone)
{
    CArmedAgent* agent = Character();
    // A stack holds a single object for all its pieces. When a piece leaves it takes that object
    // along, so the remaining pieces need a new one, made here by the loader.
    m_prefabs.make = [this](const std::string&) { return Item("mine_clone", "", 7, 0, "mine", false); };
    CItemModel* mine = Item("mine", "", 7, 0, "mine");
    // The prefab name has to be set on the object, because it is what the loader is asked for when
    // the clone is made.
    mine->SetPrefabName("weapons\\mine");
    const int32_t key = Inv(agent).AddObject(mine, false);
    ASSERT_EQ(key, 700);
    Slot* slot = Inv(agent).FindSlot(key);
    // Set by hand in place of three pick-ups.
    slot->num_of_pieces = 3;
    Inv(agent).RemoveSlot(key, true, false);
    // The slot itself survives at the same address; only its count and its object change.
    ASSERT_EQ(Inv(agent).FindSlot(key), slot);
    EXPECT_EQ(slot->num_of_pieces, 2);
    ASSERT_NE(slot->Object(), nullptr);
    EXPECT_NE(slot->Object(), mine);
    EXPECT_EQ(m_prefabs.loaded, (std::vector<std::string>{"weapons\\mine"}));
    // Only the last argument differs from the first call. With it true the whole slot goes at
    // once, although two pieces were still in it.
    Inv(agent).RemoveSlot(key, true, true);
    EXPECT_EQ(Inv(agent).FindSlot(key), nullptr);
    EXPECT_EQ(Inv(agent).FindSlot(0)->next_slot_key, -1) << "unlinked from the chain";
}

TEST_F(InventoryTest, AnItemPastTheLastIndexOfItsCategoryIsRefusedAndTheNextCategoryKeepsItsSlot)
{
    CArmedAgent* agent = Character();
    ASSERT_EQ(Inv(agent).AddObject(Item("key99", "", 1, 0, "key"), false), 100);
    // Puts an item straight at index 99, the last of category 1, without filling the 98 indexes in
    // between.
    Inv(agent).InsertSlot(199, Item("key_last", "", 1, 99, "key_last"), nullptr, nullptr);
    CItemModel* held = Item("held", "", 2, 0, "held");
    ASSERT_EQ(Inv(agent).AddObject(held, false), 200);
    TakeErrors();
    // Index 0 is taken by the first key. Keys 101 to 198 are free and still the card is refused,
    // so gaps are not filled. One past 199 would be 200, which already belongs to category 2.
    EXPECT_EQ(Inv(agent).AddObject(Item("card", "", 1, 0, "card"), false), -1);
    EXPECT_NE(TakeErrors().find("'card'"), std::string::npos);
    ASSERT_NE(Inv(agent).FindSlot(200), nullptr);
    // Compares the object and not just the key, so a card written over the held item would show.
    EXPECT_EQ(Inv(agent).FindSlot(200)->Object(), held);
}

TEST_F(InventoryTest, SavedMapsReadBackAndABrokenReadLeavesThemEmpty)
{
    CArmedAgent* agent = Character();
    ASSERT_EQ(Inv(agent).AddObject(Firearm("rifle", "rifle", 3, 0, 30, 60, "762"), false), 300);
    // A slot without an object, placed between the fist and the rifle, checks that such slots are
    // saved too and come back in key order.
    Inv(agent).InsertSlot(150, nullptr, "loose", "rect_loose");
    const std::string text =
        scene_test::WrittenBytes(0, [&](COStream& out) { return Inv(agent).Write(&out, nullptr) ? 1 : 0; });
    // The first round reads the whole save, the second only its first half.
    for (size_t cut : {text.size(), text.size() / 2}) {
        CCustomInventory copy;
        copy.OnCreate();
        CSourceMem source;
        source.SetData(text.data(), cut);
        CIStream stream;
        stream.OpenSource("inventory.sav", &source, &g_TextLexer, 0);
        const bool whole = cut == text.size();
        EXPECT_EQ(copy.Read(&stream, nullptr), whole);
        if (!whole) {
            // OnCreate had given the copy a fist, so an empty list shows that a failed read clears
            // even what was there before it, along with anything read up to the cut.
            EXPECT_TRUE(copy.Slots().empty());
            EXPECT_TRUE(copy.Pools().empty());
            continue;
        }
        EXPECT_EQ(Chain(copy), (std::vector<int32_t>{0, 150, 300}));
        EXPECT_EQ(Text(copy.FindSlot(300)->ai_id), "rifle");
        ASSERT_NE(copy.FindAmmo("762"), nullptr);
        // No rifle was ever added to the copy, so the count and the maximum can only come from the
        // saved data.
        EXPECT_EQ(copy.FindAmmo("762")->count, 30);
        EXPECT_EQ(copy.FindAmmo("762")->max_count, 60);
    }
}


// What the game broadcast: the pickup messages.
class CPickupObserver : public IGameObserver {
public:
    void OnGameNotify(int32_t code, const CGameObjectEvent* event) override
    {
        // The payload is an untyped pointer, read as text only for this pair of code and type. The
        // text is copied into the vector, so it stays valid after the call returns.
        if (code == 4 && event->type == 1005)
            ids.emplace_back(reinterpret_cast<const char*>(event->payload));
    }
    std::vector<std::string> ids;
};

TEST_F(InventoryTest, GrenadesStackInOneSlotAndAnnounceEachPickUp)
{
    CArmedAgent* agent = Character();
    CPickupObserver observer;
    m_game->AddObserver(&observer);
    std::vector<CFakeExplosive*> grenades;
    for (const char* name : {"grenade1", "grenade2", "grenade3"}) {
        auto* grenade = MakeObject<CFakeExplosive, CItemModel>(name, "");
        CSceneObject* placed = grenade->GetSceneObj();
        SetText(placed, "CGeometryNode", "ai_manipulate", "ref_name", "");
        SetField(placed, "CGeometryNode", "gui_info", "category", 7);
        // The three objects have different names but one id, and that id lets them share a slot.
        SetText(placed, "CGeometryNode", "ai_basic_info", "id", "grenade");
        grenades.push_back(grenade);
    }
    grenades[2]->may_pick = false;
    // The second argument decides whether the object's own refusal counts: with true the grenade
    // is refused, with false the same grenade is accepted.
    EXPECT_FALSE(Inv(agent).CanPickUp(grenades[2]->GetSceneObj(), true, false)) << "not to be picked up";
    EXPECT_TRUE(Inv(agent).CanPickUp(grenades[2]->GetSceneObj(), false, false));
    ASSERT_TRUE(Inv(agent).CanPickUp(grenades[0]->GetSceneObj(), true, true));
    EXPECT_EQ(Inv(agent).AddObject(grenades[0]->GetSceneObj(), true), 700);
    // A further piece of a stack returns the key of the shared slot, unlike a second launcher,
    // which returns -1.
    EXPECT_EQ(Inv(agent).AddObject(grenades[1]->GetSceneObj(), true), 700);
    Slot* slot = Inv(agent).FindSlot(700);
    EXPECT_EQ(slot->num_of_pieces, 2);
    EXPECT_EQ(slot->Object(), grenades[0]->GetSceneObj()) << "a stack keeps one object";
    // Both objects are told that they were picked up, although the slot keeps only the first.
    EXPECT_EQ(grenades[0]->picked + grenades[1]->picked, 2);
    EXPECT_TRUE(Inv(agent).IsGrenade(700));
    EXPECT_FALSE(Inv(agent).IsGrenade(0));
    // Starting from -1, which is no slot's key, gives the first grenade in the inventory.
    EXPECT_EQ(Inv(agent).NextGrenade(-1), slot);
    // One message for each AddObject, also when no slot is added. The third grenade only went
    // through CanPickUp, which sends none.
    EXPECT_EQ(observer.ids, (std::vector<std::string>{"grenade", "grenade"}));
    // The observer is a local variable and the game outlives it, so it has to be taken off the
    // list before the test returns.
    m_game->RemoveObserver(&observer);
}

}  // namespace
}  // namespace npc_test
