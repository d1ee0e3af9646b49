// The player profile as far as it is built: the default bindings handed out
// within the caller's capacity, the fixed slot counts the menus read, and the
// highest chapter that never goes down.
#include "gameplay/custom_game_profile.h"

#include "game/input/default_bindings.h"

#include <gtest/gtest.h>

namespace {

TEST(CustomGameProfileTest, BindingsAreTheDefaultsWithinTheCapacity)
{
    CCustomGameProfile profile(nullptr);
    int count = 0;
    const t_input_action* defaults = GetDefaultBindings(&count);
    ASSERT_EQ(count, 44);
    t_input_action buffer[100];
    ASSERT_EQ(profile.GetBindings(buffer, 100), 44);
    EXPECT_EQ(buffer[0].action, defaults[0].action);
    EXPECT_EQ(buffer[43].action, defaults[43].action);
    EXPECT_EQ(buffer[43].input1, defaults[43].input1);
    EXPECT_EQ(profile.GetBindings(buffer, 10), 10);
    EXPECT_EQ(profile.GetBindings(buffer, -1), 0);
}

TEST(CustomGameProfileTest, SlotsAndProgressAsTheMenusReadThem)
{
    CCustomGameProfile profile(nullptr);
    CPlayerProfileIface& menus = profile;
    EXPECT_EQ(menus.GetQuickSaveCount(0), 2);
    EXPECT_EQ(menus.GetAutoSaveCount(0), 1);
    EXPECT_EQ(menus.GetQuickSaveCount(1), 0) << "no records yet";
    EXPECT_EQ(menus.IsSlotEmpty(2), 0);
    EXPECT_EQ(menus.IsSlotEmpty(3), 1);
    EXPECT_EQ(menus.GetSaveName(0), nullptr);
    EXPECT_EQ(menus.LoadFromSlot(0), 0);
    EXPECT_EQ(menus.SaveToSlot(0, 0, 0), 0);

    profile.SetMaxChapter(3);
    profile.SetMaxChapter(1);
    EXPECT_EQ(profile.GetMaxChapter(), 3) << "a lower chapter changes nothing";
    profile.SetCurrentMission(2, 1);
    EXPECT_EQ(profile.GetCurrentChapter(), 2);
    EXPECT_EQ(profile.GetCurrentLevel(), 1);
}

}  // namespace
