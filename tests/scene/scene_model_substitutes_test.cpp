/*
 * Checks how the scene records a substitute for a model name and finds it again: lookups ignore
 * letter case and slash direction, a second record under an equal name replaces the first, and a
 * null or empty name is refused on recording and finds nothing.
 */
#include "support/scene/test_scene.h"

#include <gtest/gtest.h>

using scene_support::CTestScene;

TEST(SceneModelSubstitutes, FoundByFoldedNameAndReplaced)
{
    CTestScene scene;
    EXPECT_EQ(scene.FindModelSubstitute("DEMO\\crate"), nullptr);
    EXPECT_EQ(scene.FindModelSubstitute(nullptr), nullptr);
    ASSERT_EQ(scene.RecordModelSubstitute("DEMO\\Crate", "DEMO\\box"), 1);
    ASSERT_NE(scene.FindModelSubstitute("demo/CRATE"), nullptr);
    EXPECT_STREQ(scene.FindModelSubstitute("demo/CRATE"), "DEMO\\box");
    // Differs from the first name only in letter case, so it hits the same entry.
    ASSERT_EQ(scene.RecordModelSubstitute("demo\\crate", "DEMO\\pillar"), 1);
    EXPECT_STREQ(scene.FindModelSubstitute("DEMO\\crate"), "DEMO\\pillar");
}

TEST(SceneModelSubstitutes, EmptyNamesAreRefused)
{
    CTestScene scene;
    EXPECT_EQ(scene.RecordModelSubstitute("", "DEMO\\box"), 0);
    EXPECT_EQ(scene.RecordModelSubstitute("DEMO\\crate", ""), 0);
    EXPECT_EQ(scene.RecordModelSubstitute(nullptr, "DEMO\\box"), 0);
    EXPECT_EQ(scene.RecordModelSubstitute("DEMO\\crate", nullptr), 0);
    EXPECT_EQ(scene.FindModelSubstitute(""), nullptr);
}
