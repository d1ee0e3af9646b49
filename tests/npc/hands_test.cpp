// The hands: attaching an item to the hand bone at its reference matrix, the
// muzzles, magazines moving between pool and weapon, walker weapon kinds,
// drops and deletions, the impacts kept while alive, the inventory script
// functions and the saved hands.
#include "npc_fixture.h"

#include "anim/bone_access.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "foundation/object/scene_object_refs.h"
#include "npc/stance_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace npc_test {
namespace {

using Slot = CCustomInventory::t_inv_slot;

// Shared helpers for tests that put items in an agent's hands. Hands are plain numbers: 0 is the
// right hand, on the bone "Bip01 R Hand", and 1 is the left. Slot 0 is the fist, so a removed item
// is checked by its own key or by the slot count, not by an empty inventory.
class HandsTest : public NpcTest {
protected:
    CCustomInventory& Inv(CArmedAgent* agent) { return *agent->GetInventory(); }
    // Counts the attachments on the whole model, not those of one hand: two held items give 2, and
    // emptying one hand brings it to 1.
    static size_t Attached(CArmedAgent* agent) { return agent->GetModelAnimObject()->GetBoneAttachments().size(); }
    // The agent's exported function called as scripts call it → the result word.
    static int32_t Export(CArmedAgent* agent, const char* name, std::vector<CScriptValue> values)
    {
        // The parameters only point into the vector, so it has to live until the call returns;
        // taking it by value ensures that. The vector cannot be copied, so callers move theirs in.
        t_script_params params{values.data(), int32_t(values.size())};
        // The result starts at 7, which no test expects, so a function that never writes its
        // result fails the comparison instead of passing with a leftover 0.
        CScriptValue result = CScriptValue::Int(7);
        agent->CallExportFunc(agent->GetExportedFuncHandle(name), &params, &result);
        return result.value.i;
    }
    // A rifle (magazine 30, stock 60, "762") in the agent's inventory → its key.
    int32_t Rifle(CArmedAgent* agent, const std::string& name = "rifle", int index = 0)
    {
        // The name serves both as the object's name and as the id the script functions look up,
        // which is why tests can later drop or insert "rifle".
        return Inv(agent).AddObject(Firearm(name, name, 3, index, 30, 60, "762"), false);
    }
};

TEST_F(HandsTest, TheRightHandLoadsTheMagazineFromThePoolAndClearingItGivesTheRoundsBack)
{
    // The load is the smaller of the pool and the magazine of 30, and the rest stays in the pool:
    // 12 gives 12 and 0, 50 gives 30 and 20, and an empty pool still lets the weapon into the hand
    // with 0 rounds.
    const struct {
        int pool;
        int loaded;
        int left;
    } cases[] = {{12, 12, 0}, {50, 30, 20}, {0, 0, 0}};
    int n = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.pool);
        CArmedAgent* agent = Character("soldier" + std::to_string(n++));
        const int32_t key = Rifle(agent);
        Slot* slot = Inv(agent).FindSlot(key);
        // Overwrites the count that adding the rifle left behind, so the row alone decides how
        // many rounds there are to load.
        slot->ammo_pool->count = row.pool;
        ASSERT_TRUE(agent->PutToHand(CCustomBaseAgent::E_CBA_HAND_RIGHT, key));
        EXPECT_EQ(slot->ammo_in_weapon, row.loaded);
        EXPECT_EQ(slot->ammo_pool->count, row.left);
        // Clearing moves the magazine back instead of losing it: with 50 rounds, the 30 loaded
        // join the 20 left. The left-hand check below relies on this, since it needs an empty
        // magazine to start from.
        agent->ClearHand(CCustomBaseAgent::E_CBA_HAND_RIGHT);
        EXPECT_EQ(slot->ammo_in_weapon, 0);
        EXPECT_EQ(slot->ammo_pool->count, row.pool);
        ASSERT_TRUE(agent->PutToHand(CCustomBaseAgent::E_CBA_HAND_LEFT, key));
        EXPECT_EQ(slot->ammo_in_weapon, 0) << "the left hand loads nothing";
        EXPECT_EQ(agent->GetHandKey(CCustomBaseAgent::E_CBA_HAND_LEFT), key);
    }
}

TEST_F(HandsTest, TheFirearmKindPicksHoldAndWalkerKindsAndADualKindZeroAlwaysWalksAsFour)
{
    // The hold follows from the kind alone. A non-zero override replaces the walker kind, so kind
    // 0 walks as 6 instead of 3. Dual weapons of kind 0 and 4 walk as 4 whatever the override
    // says, while a dual kind 2 still takes its override 5. The unknown kind 7 gives 0 for both,
    // even with an override.
    const struct {
        int kind;
        int override_kind;
        bool dual;
        int hold;
        int walker;
    } cases[] = {{0, 0, false, 1, 3}, {1, 0, false, 3, 1}, {2, 0, false, 4, 2}, {3, 0, false, 5, 1},
                 {4, 0, false, 2, 3}, {5, 0, false, 6, 2}, {0, 6, false, 1, 6}, {0, 6, true, 1, 4},
                 {4, 5, true, 2, 4},  {2, 5, true, 4, 5}, {7, 5, false, 0, 0}};
    CArmedAgent* agent = Character();
    int n = 0;
    for (const auto& row : cases) {
        SCOPED_TRACE(n);
        const std::string name = "gun" + std::to_string(n);
        // Each gun gets its own name and index because all of them stay in the one inventory; the
        // hand is not cleared between rows, so every insertion also replaces the previous gun.
        CItemModel* gun = Firearm(name, name, 2, n++, 15, 45, "9mm");
        SetField(gun, "CWeaponFirearm", "weapon_info", "kind", row.kind);
        SetField(gun, "CWeaponFirearm", "weapon_info", "weapon_kind", row.override_kind);
        const int32_t key = Inv(agent).AddObject(gun, false);
        // This has to be set before the weapon goes to the hand, since the checks read the hand
        // right after it. Key 0 makes the weapon dual and -1 makes it single, so 0 must not be
        // taken for "none" here.
        Inv(agent).FindSlot(key)->second_slot_key = row.dual ? 0 : -1;
        ASSERT_TRUE(agent->PutToHand(0, key));
        EXPECT_EQ(agent->GetHand(0)->m_hold_kind, row.hold);
        EXPECT_EQ(agent->GetHand(0)->m_dual, row.dual);
        EXPECT_EQ(agent->GetWeaponKind(), row.walker);
    }
}

TEST_F(HandsTest, AKeyWithoutSlotEmptiesTheHandAndABadHandIsRefused)
{
    CArmedAgent* agent = Character();
    const int32_t key = Rifle(agent);
    ASSERT_TRUE(agent->PutToHand(0, key));
    EXPECT_EQ(Attached(agent), 1u);
    // A key without a slot counts as a request to empty the hand and succeeds, whereas a hand
    // number outside 0 and 1 is refused with false. Callers cannot take true to mean that
    // something is held.
    EXPECT_TRUE(agent->PutToHand(0, 999));
    EXPECT_EQ(agent->GetHandKey(0), -1);
    EXPECT_EQ(Attached(agent), 0u);
    EXPECT_EQ(agent->GetWeaponKind(), 0);
    EXPECT_FALSE(agent->PutToHand(2, key));
    EXPECT_EQ(agent->GetHand(-1), nullptr);
    TakeErrors();
    // The value 2 is a proper integer but no hand, and the script function reports this with the
    // same "bad param 0 type" message as a wrong type.
    std::vector<CScriptValue> bad_hand;
    bad_hand.push_back(CScriptValue::Int(2));
    bad_hand.push_back(CScriptValue::Int(key));
    EXPECT_EQ(Export(agent, "Inventory_InsertObjectToHand_ByKey", std::move(bad_hand)), 0);
    EXPECT_NE(TakeErrors().find("Error: Script function \"Inventory_InsertObjectToHand_ByKey\" - bad param 0 type"),
              std::string::npos);
    std::vector<CScriptValue> by_id;
    // The hand number may also come as a float. The rifle's slot outlived the emptied hand, so it
    // can be inserted again by its id.
    by_id.push_back(CScriptValue::Float(0.0f));
    by_id.push_back(CScriptValue::String("rifle"));
    EXPECT_EQ(Export(agent, "Inventory_InsertObjectToHand_ById", std::move(by_id)), 1);
    EXPECT_EQ(agent->GetHandKey(0), key);
}

TEST_F(HandsTest, TheThreeAttachmentErrorsNameTheOwner)
{
    CArmedAgent* agent = Character();
    // This item is made without being built and has no reference name, so it can be added to the
    // inventory but not attached. The failed attachment must leave the hand empty rather than
    // holding a key with no model on the bone.
    CItemModel* bare = Make<CItemModel>("unbuilt");
    SetText(bare, "CGeometryNode", "ai_manipulate", "ref_name", "");
    SetField(bare, "CGeometryNode", "gui_info", "category", 8);
    const int32_t bare_key = Inv(agent).AddObject(bare, false);
    TakeErrors();
    EXPECT_FALSE(agent->PutToHand(0, bare_key));
    EXPECT_EQ(agent->GetHandKey(0), -1);
    EXPECT_NE(TakeErrors().find("Error: agent 'soldier' - couldn't attach model"), std::string::npos);
    CItemModel* gun = Firearm("gun", "gun", 2, 0, 15, 45, "9mm");
    SetText(gun, "CWeaponFirearm", "weapon_info", "muzzle_bone", "Bip01 Flash");
    SetText(gun, "CWeaponFirearm", "weapon_info", "back_muzzle_bone", "Bip01 Vent");
    // A missing muzzle bone does not stop the weapon from being held: insertion succeeds, both
    // errors are logged, and only the later muzzle query fails.
    EXPECT_TRUE(agent->PutToHand(0, Inv(agent).AddObject(gun, false)));
    // Taken once and kept, because taking the errors also empties the log and both messages are
    // searched for.
    const std::string errors = TakeErrors();
    EXPECT_NE(errors.find("Error: agent 'soldier' - couldn't find muzzle 'Bip01 Flash' in the weapon"),
              std::string::npos);
    EXPECT_NE(errors.find("Error: agent 'soldier' - couldn't find back muzzle 'Bip01 Vent' in the weapon"),
              std::string::npos);
    Vec3 position, direction;
    EXPECT_FALSE(agent->GetMuzzlePosDir(0, &position, &direction, 0));
}

TEST_F(HandsTest, AWeaponHangsOnTheRightHandAtItsReferenceAndItsMuzzleFollows)
{
    // Three rows of four: a quarter turn about y, with the offset (1.5, -2, 0.5) in the last
    // column. Being neither identity nor symmetric, it exposes a transposed matrix or a wrong
    // order of multiplication.
    const float ref_rows[12] = {0, 0, 1, 1.5f, 0, 1, 0, -2, -1, 0, 0, 0.5f};
    ASSERT_EQ(m_game->SetLinkInfo("ref_gun_r", ref_rows), 1);
    CArmedAgent* agent = Character("soldier", true, Vec3(4, 0, 7));
    CItemModel* gun = Firearm("gun", "gun", 2, 0, 15, 45, "9mm");
    SetText(gun, "CWeaponFirearm", "weapon_info", "muzzle_bone", "Bip01 Head");
    ASSERT_TRUE(agent->PutToHand(0, Inv(agent).AddObject(gun, false)));
    ASSERT_EQ(Attached(agent), 1u);
    const auto& attachment = *agent->GetModelAnimObject()->GetBoneAttachments()[0];
    CBoneInterface hand(agent->GetModelAnimObject());
    ASSERT_TRUE(hand.Bind("Bip01 R Hand"));
    EXPECT_EQ(attachment.bone, hand.GetBone());
    EXPECT_EQ(attachment.object, gun->GetAnimObject());
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(attachment.offset.m[i], ref_rows[i]) << i;
    Matrix44 hand_world, ref, muzzle_model;
    ASSERT_TRUE(hand.GetBoneMatrix(agent->GetWorldMatrix(), &hand_world));
    // The reference has only 12 values, so the identity supplies the fourth row of the matrix.
    ref.SetIdentity();
    for (int i = 0; i < 12; ++i)
        ref.m[i] = ref_rows[i];
    Matrix44 identity;
    // With an identity as the world matrix, the bone matrix comes out in the gun's own space, as
    // the product below needs.
    identity.SetIdentity();
    CBoneInterface head(gun->GetAnimObject());
    ASSERT_TRUE(head.Bind("Bip01 Head"));
    ASSERT_TRUE(head.GetBoneMatrix(identity, &muzzle_model));
    // Read from right to left: muzzle to gun, gun to hand through the reference, hand to world.
    // Swapping any two factors gives another place and direction.
    const Matrix44 expected = hand_world.Multiply(ref).Multiply(muzzle_model);
    ExpectFrontMuzzle(*agent, expected);
    Vec3 position, direction;
    EXPECT_FALSE(agent->GetMuzzlePosDir(0, &position, &direction, 1)) << "no back muzzle";
    EXPECT_FALSE(agent->GetMuzzlePosDir(0, &position, &direction, 2));
}

TEST_F(HandsTest, ADropWithoutAHandLandsAboveTheOwnerWithinTheSpread)
{
    // An owner away from the origin, with a negative z, shows that the spread is measured from the
    // owner. Only x and z may vary; the height is exact.
    const Vec3 at(40, 3, -25);
    CArmedAgent* agent = Character("soldier", true, at);
    for (int i = 0; i < 6; ++i) {
        const std::string name = "thing" + std::to_string(i);
        CItemModel* thing = Item(name, "", 8, 0, name);
        Inv(agent).AddObject(thing, false);
        agent->DropItemById(name.c_str());
        EXPECT_EQ(Inv(agent).FindSlotByAiId(name.c_str()), nullptr);
        const Vec3 placed = thing->GetWorldTM().GetTranslation();
        EXPECT_LE(std::abs(placed.x - at.x), CCustomBaseAgent::kDropSpread) << i;
        EXPECT_LE(std::abs(placed.z - at.z), CCustomBaseAgent::kDropSpread) << i;
        EXPECT_FLOAT_EQ(placed.y, at.y + CCustomBaseAgent::kDropRaise) << i;
    }
}

TEST_F(HandsTest, DroppingTheHandsAtHalfLeavesHalfFilledWeaponsAndAWholeRatioChangesNothing)
{
    for (float ratio : {0.5f, 1.0f}) {
        SCOPED_TRACE(ratio);
        CArmedAgent* agent = Character(ratio < 1.0f ? "half" : "whole");
        // The prefix keeps the names of the two rounds apart, as both put their guns in the same
        // scene.
        const std::string p = ratio < 1.0f ? "h_" : "w_";
        CItemModel* right = Firearm(p + "rifle", p + "rifle", 3, 0, 30, 60, "762", 0.8f);
        CItemModel* left = Firearm(p + "pistol", p + "pistol", 2, 0, 15, 45, "9mm", 0.8f);
        ASSERT_TRUE(agent->PutToHand(0, Inv(agent).AddObject(right, false)));
        ASSERT_TRUE(agent->PutToHand(1, Inv(agent).AddObject(left, false)));
        // A ratio below 1 is written over the fill, not multiplied with it: 0.8 becomes 0.5, not
        // 0.4. A ratio of 1 leaves the 0.8 alone.
        agent->DropHandItems(ratio);
        EXPECT_EQ(agent->GetHandKey(0), -1);
        EXPECT_EQ(agent->GetHandKey(1), -1);
        EXPECT_EQ(Attached(agent), 0u);
        EXPECT_EQ(Inv(agent).Slots().size(), 1u) << "only the fist";
        for (CItemModel* gun : {right, left})
            EXPECT_FLOAT_EQ(ReadFloatField(gun, "CWeaponFirearm", "weapon_info", "fill_ratio"),
                            ratio < 1.0f ? 0.5f : 0.8f);
    }
}

TEST_F(HandsTest, AHeldItemDroppedByIdLeavesTheHandAndItsBone)
{
    CArmedAgent* agent = Character();
    const int32_t key = Rifle(agent);
    ASSERT_TRUE(agent->PutToHand(0, key));
    ASSERT_EQ(Attached(agent), 1u);
    agent->DropItemById("rifle");
    EXPECT_EQ(Inv(agent).FindSlotByAiId("rifle"), nullptr);
    EXPECT_EQ(agent->GetHandKey(0), -1);
    EXPECT_EQ(Attached(agent), 0u) << "the dropped model stays on the hand's bone";
}

TEST_F(HandsTest, ClearingTheInventoryKeepsTheFistAndNoLinkToARemovedPool)
{
    CArmedAgent* agent = Character();
    const int32_t key = Rifle(agent);
    ASSERT_TRUE(agent->PutToHand(0, key));
    // A slot without an object that borrows the rifle's pool. It survives the clearing while the
    // pool does not, so its link has to be reset to null or it would point to a removed pool.
    Slot* kept = Inv(agent).InsertSlot(150, nullptr, "loose", "rect_loose");
    kept->ammo_pool = Inv(agent).FindSlot(key)->ammo_pool;
    EXPECT_EQ(Export(agent, "Inventory_Clear", {}), 1);
    EXPECT_EQ(agent->GetHandKey(0), -1);
    EXPECT_EQ(Attached(agent), 0u);
    ASSERT_NE(Inv(agent).FindSlot(0), nullptr);
    ASSERT_EQ(Inv(agent).FindSlot(150), kept);
    EXPECT_EQ(kept->ammo_pool, nullptr);
    EXPECT_EQ(Inv(agent).FindSlot(key), nullptr);
    EXPECT_TRUE(Inv(agent).Pools().empty());
}

TEST_F(HandsTest, PendingImpactsKeepEightFreshOnesAndDropStaleOnesFirst)
{
    CArmedAgent* agent = Character();
    // The times run from 1.00 to 1.08, so nothing is stale when the ninth arrives; a full list
    // refuses the newcomer and keeps the oldest.
    for (int i = 0; i < 9; ++i)
        agent->AddPendingImpact(1.0f + 0.01f * float(i), Vec3(float(i), 0, 0), Vec3(0, 0, 1), 1.0f);
    ASSERT_EQ(agent->GetPendingImpactCount(), 8);
    EXPECT_EQ(agent->GetPendingImpact(7).position.x, 7.0f) << "the ninth was discarded";
    // Stale entries go before the room is checked, or this one would be refused too. The limit is
    // 1.3 - 0.25 = 1.05, so the impacts at x = 5, 6 and 7 move to the front and the new one
    // becomes index 3.
    agent->AddPendingImpact(1.3f, Vec3(100, 0, 0), Vec3(0, 0, 1), 2.0f);
    ASSERT_EQ(agent->GetPendingImpactCount(), 4) << "entries of 1.00-1.04 were older than 0.25 s";
    EXPECT_EQ(agent->GetPendingImpact(0).position.x, 5.0f);
    EXPECT_EQ(agent->GetPendingImpact(3).position.x, 100.0f);
    // An index past the end answers with a zero impact instead of reading beyond the list.
    EXPECT_EQ(agent->GetPendingImpact(4).magnitude, 0.0f);
    EXPECT_EQ(CCustomBaseAgent::GetStanceClass(2), 2);
    EXPECT_EQ(CCustomBaseAgent::GetStanceClass(3), 1);
    EXPECT_EQ(StanceCrouchAmount(12), 0.25f);
}

TEST_F(HandsTest, DroppingTheOtherItemsKeepsTheHandsAndDeletingAnItemEmptiesTheHandsHoldingIt)
{
    CArmedAgent* agent = Character();
    const int32_t rifle = Rifle(agent);
    const int32_t pistol = Inv(agent).AddObject(Firearm("pistol", "pistol", 2, 0, 15, 45, "9mm"), false);
    CItemModel* knife = Item("knife", "", 1, 0, "knife");
    ASSERT_EQ(Inv(agent).AddObject(knife, false), 100);
    ASSERT_TRUE(agent->PutToHand(0, rifle));
    ASSERT_TRUE(agent->PutToHand(1, pistol));
    agent->DropOtherItems();
    EXPECT_EQ(Inv(agent).FindSlot(100), nullptr);
    EXPECT_EQ(knife->GetWorldTM().GetTranslation().y, CCustomBaseAgent::kDropRaise);
    ASSERT_NE(Inv(agent).FindSlot(rifle), nullptr);
    ASSERT_NE(Inv(agent).FindSlot(pistol), nullptr);
    // The slots are chained by key. With slot 100 gone, the fist has to link to the pistol, as a
    // link still naming 100 would lead nowhere.
    EXPECT_EQ(Inv(agent).FindSlot(0)->next_slot_key, pistol);
    std::vector<CScriptValue> id;
    id.push_back(CScriptValue::String("pistol"));
    EXPECT_EQ(Export(agent, "Inventory_DeleteObject_ById", std::move(id)), 1);
    EXPECT_EQ(agent->GetHandKey(1), -1);
    EXPECT_EQ(agent->GetHandKey(0), rifle);
    EXPECT_EQ(Attached(agent), 1u);
    EXPECT_EQ(Inv(agent).FindSlot(pistol), nullptr);
}

// The test scene's objects by name, as a saved game's reader finds them.
class CSceneFinder : public ISceneObjectFinder {
public:
    // The scene is borrowed, not owned, and must outlive the finder.
    explicit CSceneFinder(scene_support::CTestScene* scene) : m_scene(scene) {}
    CBaseObject* FindSceneObject(const char* name) override { return m_scene->ObjectForName(name); }

private:
    scene_support::CTestScene* m_scene;
};

TEST_F(HandsTest, ASavedCharacterComesBackWithItsSlotsPoolsAndHands)
{
    CArmedAgent* agent = Character("soldier");
    const int32_t rifle = Rifle(agent);
    const int32_t pistol = Inv(agent).AddObject(Firearm("pistol", "pistol", 2, 0, 15, 45, "9mm"), false);
    Inv(agent).AddObject(Ammo("box", "762", 10), false);
    Inv(agent).FindAmmo("762")->count = 50;
    ASSERT_TRUE(agent->PutToHand(0, rifle));
    ASSERT_TRUE(agent->PutToHand(1, pistol));
    // Set without touching the pool, which holds 20 after the 30 were loaded. If loading the save
    // filled the magazine afresh, both 17 and 20 would change.
    Inv(agent).FindSlot(rifle)->ammo_in_weapon = 17;
    // No slot has this key; the number only has to survive the round trip.
    agent->m_used_grenade_key = 700;
    const std::string text =
        scene_test::WrittenBytes(0, [&](COStream& out) { return agent->WriteObject(&out, nullptr) ? 1 : 0; });
    // The qualified name calls this class's version without virtual dispatch. The guns themselves
    // must remain in the scene, because the reader finds them there by name.
    agent->CCustomBaseAgent::OnDestroy();

    CArmedAgent* loaded = Character("loaded");
    CSourceMem source;
    source.SetData(text.data(), text.size());
    CIStream stream;
    stream.OpenSource("agent.sav", &source, &g_TextLexer, 0);
    CSceneFinder finder(m_scene.get());
    ASSERT_TRUE(loaded->ReadObject(&stream, static_cast<ISceneObjectFinder*>(&finder))) << TakeErrors();
    // Reading comes first and PostRead second; the hands, attachments and pool links are checked
    // only after both.
    ASSERT_EQ(loaded->PostRead(), 1) << TakeErrors();
    EXPECT_EQ(loaded->GetHandKey(0), rifle);
    EXPECT_EQ(loaded->GetHandKey(1), pistol);
    EXPECT_EQ(loaded->m_used_grenade_key, 700);
    EXPECT_EQ(Attached(loaded), 2u);
    std::vector<int32_t> keys;
    for (auto& [key, slot] : Inv(loaded).Slots())
        keys.push_back(key);
    // The ammunition box has no slot of its own, and the pistol precedes the rifle although it was
    // added later, because the slots run in key order.
    EXPECT_EQ(keys, (std::vector<int32_t>{0, pistol, rifle}));
    Slot* slot = Inv(loaded).FindSlot(rifle);
    ASSERT_NE(slot->Object(), nullptr);
    EXPECT_STREQ(slot->Object()->GetName(), "rifle");
    EXPECT_EQ(slot->ammo_in_weapon, 17) << "the saved magazine, not a fresh one";
    ASSERT_NE(slot->ammo_pool, nullptr);
    // Comparing the pointers proves that the slot shares the inventory's pool instead of owning a
    // copy with an equal count.
    EXPECT_EQ(slot->ammo_pool, Inv(loaded).FindAmmo("762"));
    EXPECT_EQ(slot->ammo_pool->count, 20) << "50 less the 30 loaded before the save";
    EXPECT_EQ(Inv(loaded).FindAmmo("9mm")->count, 15);
    EXPECT_EQ(loaded->GetWeaponKind(), 3);
}

}  // namespace
}  // namespace npc_test

namespace npc_test {
namespace {

// The script values as one vector (they move, they do not copy).
template <typename... TValues>
std::vector<CScriptValue> Values(TValues&&... values)
{
    // An initializer list would copy its elements, so the values are pushed one by one. The fold
    // runs from left to right, which keeps the parameter order, and it empties even named
    // variables passed in.
    std::vector<CScriptValue> out;
    (out.push_back(std::move(values)), ...);
    return out;
}

TEST_F(HandsTest, InventoryFunctionsCheckTheirParameterTypesInOrderAndAnswerTheirDefaults)
{
    CArmedAgent* agent = Character();
    const int32_t key = Rifle(agent);
    using V = CScriptValue;
    struct t_case {
        const char* function;
        std::vector<CScriptValue> values;
        // The index of the first parameter with a wrong type. The valid Inventory_DropObjects row
        // answers 0 just like the failing ones, so only the logged text tells them apart.
        int32_t bad_index;  // -1: no error
        int32_t result;
    } cases[] = {
        {"Inventory_DropObjects", Values(V::Int(1), V::Bool(false), V::Int(0)), 0, 0},
        {"Inventory_DropObjects", Values(V::Bool(false), V::Float(1.0f), V::Int(0)), 1, 0},
        {"Inventory_DropObjects", Values(V::Bool(true), V::Bool(false), V::String("x")), 2, 0},
        {"Inventory_DropObjects", Values(V::Bool(false), V::Bool(false), V::Int(0)), -1, 0},
        {"Inventory_AddPrefab", Values(V::Int(3)), 0, -1},
        {"Inventory_AddPrefab", Values(V::String("")), -1, -1},
        {"Inventory_AddObject", Values(V::String("")), -1, -1},
        {"Inventory_FindDualWeapon", Values(V::String("rifle")), 0, -1},
        {"Inventory_TestIsObjectGrenade", Values(V::Bool(true)), 0, 0},
        {"Inventory_InsertObjectToHand_ByKey", Values(V::Int(0), V::String("k")), 1, 0},
        {"Inventory_DropObject_ById", Values(V::Float(1.0f)), 0, 0},
        {"Inventory_DeleteObject_ById", Values(V::Int(1)), 0, 0},
    };
    // The reference is not const because each row's values are moved out by the call; a row can be
    // used once.
    for (t_case& c : cases) {
        SCOPED_TRACE(c.function);
        TakeErrors();
        EXPECT_EQ(Export(agent, c.function, std::move(c.values)), c.result);
        const std::string errors = TakeErrors();
        if (c.bad_index < 0) {
            EXPECT_EQ(errors.find("bad param"), std::string::npos);
            continue;
        }
        char expected[160];
        std::snprintf(expected, sizeof(expected), "Error: Script function \"%s\" - bad param %d type", c.function,
                      c.bad_index);
        EXPECT_NE(errors.find(expected), std::string::npos) << errors;
    }
    EXPECT_NE(Inv(agent).FindSlot(key), nullptr);  // nothing above touched the inventory

    // A float key is truncated toward zero: key + 0.7 names the item of that key.
    std::vector<CScriptValue> truncated;
    truncated.push_back(V::Int(0));
    // Rounding would give key + 1, which has no slot. PutToHand answers true for such a key as
    // well, so the check of the held key is the one that proves the truncation.
    truncated.push_back(V::Float(key + 0.7f));
    EXPECT_EQ(Export(agent, "Inventory_InsertObjectToHand_ByKey", std::move(truncated)), 1);
    EXPECT_EQ(agent->GetHandKey(0), key);
}

}  // namespace
}  // namespace npc_test
