/*
 * Feeds known messages through the MD4 context in pieces of several sizes and compares the digests
 * as hex text. Each context passes through MD4Init, any updates and MD4Final, in that order. The
 * second test checks the state MD4Final leaves and the 32-bit hash.
 */
#include "foundation/util/md4.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {
std::string Hex(const unsigned char digest[16])
{
    char text[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

std::string Digest(const std::string& message, size_t piece)
{
    t_md4_context context;
    MD4Init(context);
    // An empty message makes no update at all. A piece of 0 would keep the loop from advancing.
    for (size_t at = 0; at < message.size(); at += piece)
        MD4Update(context, message.data() + at, std::min(piece, message.size() - at));
    unsigned char digest[16];
    MD4Final(digest, context);
    return Hex(digest);
}
}  // namespace

TEST(MD4, ReproducesTheRfcTestSuite)
{
    const struct {
        const char* message;
        const char* digest;
    } cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    for (const auto& c : cases) {
        // Sizes around MD4's 64-byte block: at 63 the 80-digit message arrives as 63 + 17 bytes,
        // so a block is completed across two updates.
        for (size_t piece : {size_t(1), size_t(63), size_t(64), size_t(65), size_t(1000)})
            EXPECT_EQ(Digest(c.message, piece), c.digest) << c.message << " in pieces of " << piece;
    }
}

TEST(MD4, FinalClearsTheContextAndHash32FoldsTheDigest)
{
    t_md4_context context;
    MD4Init(context);
    MD4Update(context, "abc", 3);
    unsigned char digest[16];
    MD4Final(digest, context);
    t_md4_context zero;
    std::memset(&zero, 0, sizeof(zero));
    EXPECT_EQ(std::memcmp(&context, &zero, sizeof(zero)), 0);

    // The digest's four little-endian words XORed: E0CFD631 ^ 31E96AD1 ^ D7593CB7 ^ C089C0E0 =
    // C6F640B7.
    EXPECT_EQ(Md4Hash32("", 0), 0xC6F640B7u);
    EXPECT_EQ(Md4Hash32(nullptr, 0), 0xC6F640B7u);
    EXPECT_EQ(Md4Hash32("abc", 3), 0x5DA10E2Eu);
}
