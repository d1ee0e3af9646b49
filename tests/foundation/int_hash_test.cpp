#include "foundation/util/int_hash.h"

#include <gtest/gtest.h>

// Reference values computed apart from the code, in unbounded integers reduced to 32 bits.
TEST(IntHash, WangHashAndItsUnfoldedHeadMatchReferenceValues)
{
    const struct {
        uint32_t key, hash, no_fold;
    } cases[] = {
        {0u, 0x4636B9C9u, 0x4636FFFFu},
        {1u, 0x62BAF5A0u, 0x62BA971Au},
        {12345u, 0x744B8103u, 0x744BF548u},
        {0xFFFFFFFFu, 0xDC8B039Au, 0xDC8BDF11u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WangHash32(c.key), c.hash) << c.key;
        EXPECT_EQ(WangHash32NoFold(c.key), c.no_fold) << c.key;
    }
    static_assert(WangHash32(1u) == 0x62BAF5A0u, "usable in constant expressions");
}
