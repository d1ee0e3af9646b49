#include "foundation/random/mt_random.h"

#include <gtest/gtest.h>

#include <random>

TEST(MTRandom, SeedMatchesTheReferenceSequence)
{
    CMTRandom generator;
    generator.Seed(5489u);
    generator.Reload();
    EXPECT_EQ(generator.RandInt(), 3499211612u);
    std::mt19937 reference(5489u);
    reference();
    // Several reloads' worth of outputs, so every reload of the state is checked.
    for (int i = 1; i < 3000; ++i)
        ASSERT_EQ(generator.RandInt(), reference()) << "output " << i;

    CMTRandom unseeded;  // starts from the published default seed
    EXPECT_EQ(unseeded.RandInt(), 3499211612u);
}

TEST(MTRandom, SeedByArrayMatchesTheReferenceSequence)
{
    const uint32_t key[4] = {0x123, 0x234, 0x345, 0x456};
    const uint32_t expected[10] = {1067595299u, 955945823u,  477289528u,  4107218783u, 4228976476u,
                                   3344332714u, 3355579695u, 227628506u, 810200273u,  2591290167u};
    CMTRandom generator;
    generator.SeedByArray(key, 4);
    for (uint32_t value : expected)
        EXPECT_EQ(generator.RandInt(), value);
}

TEST(MTRandom, UnitDrawsCoverTheClosedInterval)
{
    EXPECT_EQ(RandUnit(0u), 0.0f);
    EXPECT_EQ(RandUnit(4294967295u), 1.0f);
    EXPECT_EQ(RandLerp(2.0f, 5.0f, 0u), 2.0f);
    EXPECT_EQ(RandLerp(2.0f, 5.0f, 4294967295u), 5.0f);
    for (int i = 0; i < 100; ++i) {
        float v = RandRange(2.0f, 5.0f);
        EXPECT_GE(v, 2.0f);
        EXPECT_LE(v, 5.0f);
    }
}

TEST(MTRandom, HashDiffersForEqualArguments)
{
    EXPECT_NE(CMTRandom::Hash(1700000000, 1234), CMTRandom::Hash(1700000000, 1234));
    // Two global draws are not a fixed pair: the global generator is seeded from entropy.
    CMTRandom fixed;
    EXPECT_NE(Random() ^ Random(), fixed.RandInt() ^ fixed.RandInt());
}
