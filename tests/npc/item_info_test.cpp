// The item records of the demo's engine.dde as the inventory and the hands
// read them: every field the readers name is there, values written by field
// name come back through the readers, and an object without records reads as
// absent.
#include "npc_fixture.h"

#include "npc/inventory/item_info.h"

#include <gtest/gtest.h>

#include <string>

namespace npc_test {
namespace {

using ItemInfoTest = NpcTest;

TEST_F(ItemInfoTest, EveryFieldTheReadersNameComesBackAsWritten)
{
    // The numbers passed in are all different, so a reader that takes a value from the wrong field
    // cannot pass by chance. The arguments after the two names are category, index, magazine size,
    // maximum ammunition, ammunition id and fill ratio.
    CItemModel* gun = Firearm("gun", "gun_id", 3, 7, 31, 93, "762", 0.75f);
    // Values go in as double and come back as float, int or bool. Most fractions used, such as
    // 0.125 and 12.5, are exact in binary, and 0.8 is compared with 0.8f, so plain equality is
    // enough below.
    const struct {
        const char* field;
        double value;
    } numbers[] = {{"kind", 4},          {"weapon_kind", 5},      {"support_x", 1.5},  {"support_y", -2.5},
                   {"support_z", 3.5},   {"camera_aim", 1},       {"fire_a", 1},       {"fire_b", 1},
                   {"fire_c", 1},        {"player_spread", 0.25}, {"speed_factor", 0.8}, {"is_dual_prefab", 1},
                   {"fire_rate", 12.5},  {"burst_length", 4},     {"burst_pause", 0.75}, {"npc_spread", 0.125},
                   {"damage", 33},       {"damage_far", 11},      {"range", 1500}};
    // Each name here is looked up as text, so renaming a field in the record breaks this loop
    // without any compile error.
    for (const auto& row : numbers)
        SetField(gun, "CWeaponFirearm", "weapon_info", row.field, row.value);
    const struct {
        const char* field;
        const char* text;
    } texts[] = {{"muzzle_bone", "Bip01 Flash"}, {"back_muzzle_bone", "Bip01 Vent"}, {"dual_prefab", "duals"},
                 {"projectile", "rocket.edef"}};
    for (const auto& row : texts)
        SetText(gun, "CWeaponFirearm", "weapon_info", row.field, row.text);
    SetText(gun, "CGeometryNode", "ai_manipulate", "ref_name", "ref_hold");

    const npc_items::t_firearm_info info = npc_items::ReadFirearmInfo(gun);
    // Stops the test here, since without a record every comparison below would only report default
    // values.
    ASSERT_TRUE(info.present);
    EXPECT_EQ(info.kind, 4);
    EXPECT_EQ(info.magazine_size, 31);
    EXPECT_EQ(info.max_ammo, 93);
    EXPECT_STREQ(info.ammo_id.GetText(), "762");
    EXPECT_EQ(info.fill_ratio, 0.75f);
    // The field is called weapon_kind but the member is weapon_kind_override; the names in the
    // record and in the struct do not always match.
    EXPECT_EQ(info.weapon_kind_override, 5);
    EXPECT_STREQ(info.muzzle_bone.GetText(), "Bip01 Flash");
    EXPECT_STREQ(info.back_muzzle_bone.GetText(), "Bip01 Vent");
    EXPECT_EQ(info.support.x, 1.5f);
    EXPECT_EQ(info.support.y, -2.5f);
    EXPECT_EQ(info.support.z, 3.5f);
    EXPECT_TRUE(info.camera_aim && info.fire_a && info.fire_b && info.fire_c && info.is_dual_prefab);
    EXPECT_EQ(info.player_spread, 0.25f);
    EXPECT_EQ(info.speed_factor, 0.8f);
    EXPECT_STREQ(info.dual_prefab.GetText(), "duals");
    EXPECT_EQ(info.fire_rate, 12.5f);
    EXPECT_EQ(info.burst_length, 4);
    EXPECT_EQ(info.burst_pause, 0.75f);
    EXPECT_EQ(info.npc_spread, 0.125f);
    EXPECT_EQ(info.damage, 33.0f);
    EXPECT_EQ(info.damage_far, 11.0f);
    EXPECT_STREQ(info.projectile.GetText(), "rocket.edef");
    EXPECT_EQ(info.range, 1500.0f);
    // The info read above is a copy and still holds 0.75, so the record has to be read again to
    // see the new ratio.
    EXPECT_TRUE(npc_items::WriteFirearmFillRatio(gun, 0.5f));
    EXPECT_EQ(npc_items::ReadFirearmInfo(gun).fill_ratio, 0.5f);

    const npc_items::t_gui_info gui = npc_items::ReadGuiInfo(gun);
    EXPECT_TRUE(gui.present);
    // Category 3 and index 7 are the parts from which the inventory forms the key 307.
    EXPECT_EQ(gui.category, 3);
    EXPECT_EQ(gui.index, 7);
    EXPECT_STREQ(gui.picture.GetText(), "rect_gun_id");
    EXPECT_STREQ(npc_items::ReadItemId(gun).GetText(), "gun_id");
    EXPECT_TRUE(npc_items::IsInventoryItem(gun));
    EXPECT_STREQ(npc_items::ReadManipulateRef(gun).GetText(), "ref_hold");

    CItemModel* box = Ammo("box", "9mm", 24);
    EXPECT_EQ(npc_items::ReadAmmoInfo(box).rounds, 24);
    // The explosive's record is also called weapon_info, like the firearm's. The class name passed
    // with it tells the two apart.
    CItemModel* grenade = Item("grenade", "CCustomExplosive", 7, 0, "grenade");
    SetField(grenade, "CCustomExplosive", "weapon_info", "type", 6);
    SetField(grenade, "CCustomExplosive", "weapon_info", "blast_radius", 40);
    SetField(grenade, "CCustomExplosive", "weapon_info", "damage", 90);
    SetField(grenade, "CCustomExplosive", "weapon_info", "armed_at_start", 1);
    SetField(grenade, "CCustomExplosive", "weapon_info", "sensing_radius", 35);
    const npc_items::t_explosive_info explosive = npc_items::ReadExplosiveInfo(grenade);
    EXPECT_TRUE(explosive.present);
    EXPECT_EQ(explosive.type, 6);
    EXPECT_EQ(explosive.blast_radius, 40.0f);
    EXPECT_EQ(explosive.damage, 90.0f);
    EXPECT_TRUE(explosive.armed_at_start);
    EXPECT_EQ(explosive.sensing_radius, 35.0f);
    EXPECT_EQ(explosive.fuse, 3.0f);  // the record's default
    CItemModel* cane = Item("cane", "CWeaponMelee", 1, 0, "cane");
    SetField(cane, "CWeaponMelee", "weapon_info", "damage", 20);
    SetField(cane, "CWeaponMelee", "weapon_info", "range", 15);
    EXPECT_TRUE(npc_items::IsMeleeWeapon(cane));
    EXPECT_FALSE(npc_items::IsMeleeWeapon(gun));
}

TEST_F(ItemInfoTest, AnObjectWithoutRecordsReadsAsAbsent)
{
    CItemModel* bare = Make<CItemModel>("bare");
    // The object claims to be a firearm but has no record. The result below must therefore come
    // from the missing record and not from the class name.
    bare->extension = "CWeaponFirearm";
    EXPECT_FALSE(npc_items::ReadFirearmInfo(bare).present);
    EXPECT_FALSE(npc_items::ReadGuiInfo(bare).present);
    // An absent record gives category 0, which is also the category of the fist, so a caller has
    // to check present before it uses the number.
    EXPECT_EQ(npc_items::ReadGuiInfo(bare).category, 0);
    // A missing id is a null text and not an empty one; comparing it as a C string without a check
    // would read through null.
    EXPECT_EQ(npc_items::ReadItemId(bare).GetText(), nullptr);
    EXPECT_FALSE(npc_items::IsInventoryItem(bare));
    EXPECT_FALSE(npc_items::ReadAmmoInfo(bare).present);
    // A failed write is reported by the return value, so the caller can tell that no ratio was
    // stored.
    EXPECT_FALSE(npc_items::WriteFirearmFillRatio(bare, 0.5f));
    // The readers may be called for an empty hand: a null object counts as one without records.
    EXPECT_FALSE(npc_items::ReadFirearmInfo(nullptr).present);
}

}  // namespace
}  // namespace npc_test
