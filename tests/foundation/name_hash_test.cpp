/*
 * Checks the CRC-32 functions against zlib and the standard check value, then uses Crc32 itself as
 * the yardstick for the compile-time, case-folding and list forms. CNameKey is checked last.
 */
#include "foundation/strings/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

namespace {

uint32_t ZlibCrc(const char* text)
{
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text), static_cast<uInt>(std::strlen(text))));
}

}  // namespace

TEST(NameHash, Crc32MatchesZlibAndTheCheckValue)
{
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
    for (const char* text : {"a", "CBaseObject", "m_max_dist", "\xe9t\xe9", "Debug\\disable logging"})
        EXPECT_EQ(Crc32(text), ZlibCrc(text)) << text;
    EXPECT_EQ(Crc32(""), 0u);
    // Evaluated by the compiler, so a wrong constant form stops the build.
    static_assert(Crc32Const("123456789") == 0xCBF43926u && Crc32Const("") == 0u);
    for (const char* text : {"a", "CBaseObject", "\xe9t\xe9"})
        EXPECT_EQ(Crc32Const(text), Crc32(text)) << text;
}

TEST(NameHash, NoCaseUpperCasesOnlyAsciiLetters)
{
    EXPECT_EQ(NameCrc("ReSaveScene"), Crc32("RESAVESCENE"));
    EXPECT_EQ(NameCrc("resavescene"), NameCrc("RESAVESCENE"));
    EXPECT_NE(Crc32("resavescene"), Crc32("RESAVESCENE"));
    // Bytes from 128 up and punctuation pass unchanged.
    EXPECT_EQ(NameCrc("\xe9_1[z]"), Crc32("\xe9_1[Z]"));
    // These bytes are the small and capital e acute in Latin-1; a locale-aware upper-casing would
    // make them equal.
    EXPECT_NE(NameCrc("\xe9"), NameCrc("\xc9"));
}

TEST(NameHash, SeedsAndStringListsContinueTheCrc)
{
    // A finished CRC serves as the seed for the text that follows, so a shared prefix need not be
    // hashed again.
    EXPECT_EQ(Crc32NoCase(NameCrc("Render core\\"), "xres"), NameCrc("Render core\\xres"));
    const char* parts[] = {"Debug", "\\", "disable logging"};
    EXPECT_EQ(Crc32Strings(parts, 3), Crc32("Debug\\disable logging"));
    EXPECT_EQ(Crc32Strings(parts, 0), 0u);
}

TEST(NameHash, NameKeysCompareByCaseSensitiveCrc)
{
    // A null name gives the same key as an empty one.
    EXPECT_EQ(CNameKey(nullptr).GetCrc(), 0u);
    EXPECT_EQ(CNameKey("").GetCrc(), 0u);
    EXPECT_EQ(CNameKey("ReSaveScene"), CNameKey("ReSaveScene"));
    EXPECT_NE(CNameKey("ReSaveScene"), CNameKey("resavescene"));
}
