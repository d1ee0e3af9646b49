/*
 * Checks the translation between SDL scancodes and DirectInput key codes in both directions. The
 * table from GetDikMappings is walked entry by entry against the two lookup functions, a fixed
 * list then pins chosen keys to literal codes, and the last test covers input that has no mapping.
 */
#include "platform/input/dinput_keys.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <set>

TEST(DinputKeys, EveryEntryRoundTripsAndBothSidesAreUnique)
{
    int count = 0;
    const t_dik_mapping* mappings = GetDikMappings(&count);
    ASSERT_GT(count, 100);
    std::set<int> sdl_seen, dik_seen;
    for (int i = 0; i < count; ++i) {
        const t_dik_mapping& m = mappings[i];
        SCOPED_TRACE(SDL_GetScancodeName(m.sdl));
        // insert gives false in second for a value already present, so a duplicate on either side
        // fails here.
        EXPECT_TRUE(sdl_seen.insert(m.sdl).second);
        EXPECT_TRUE(dik_seen.insert(m.dik).second);
        // 0 is the answer for an unmapped key, so no entry may use it.
        EXPECT_GT(m.dik, 0);
        EXPECT_LT(m.dik, 256);
        EXPECT_EQ(SdlScancodeToDik(m.sdl), m.dik);
        EXPECT_EQ(DikToSdlScancode(m.dik), m.sdl);
    }
}

TEST(DinputKeys, KeysTheEngineNamesHaveTheirScanCodes)
{
    struct t_case {
        SDL_Scancode sdl;
        int dik;
    };
    // A wrong code used both ways would still round trip; these literals catch it. The arrows are
    // their keypad twins plus 128: KP_8 is 72 and UP is 200.
    const t_case cases[] = {
        {SDL_SCANCODE_ESCAPE, 1},      {SDL_SCANCODE_BACKSPACE, 14}, {SDL_SCANCODE_RETURN, 28},
        {SDL_SCANCODE_LSHIFT, 42},     {SDL_SCANCODE_RSHIFT, 54},    {SDL_SCANCODE_CAPSLOCK, 58},
        {SDL_SCANCODE_A, 30},          {SDL_SCANCODE_Z, 44},         {SDL_SCANCODE_COMMA, 51},
        {SDL_SCANCODE_PERIOD, 52},     {SDL_SCANCODE_F1, 59},        {SDL_SCANCODE_KP_8, 72},
        {SDL_SCANCODE_KP_2, 80},       {SDL_SCANCODE_KP_4, 75},      {SDL_SCANCODE_KP_6, 77},
        {SDL_SCANCODE_KP_PLUS, 78},    {SDL_SCANCODE_KP_MINUS, 74},  {SDL_SCANCODE_KP_ENTER, 0x9C},
        {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_RCTRL, 0x9D},  {SDL_SCANCODE_RALT, 0xB8},
        {SDL_SCANCODE_HOME, 199},      {SDL_SCANCODE_UP, 200},       {SDL_SCANCODE_LEFT, 203},
        {SDL_SCANCODE_RIGHT, 205},     {SDL_SCANCODE_END, 207},      {SDL_SCANCODE_DOWN, 208},
        {SDL_SCANCODE_DELETE, 211},    {SDL_SCANCODE_PAGEUP, 0xC9},  {SDL_SCANCODE_LGUI, 0xDB},
    };
    for (const t_case& c : cases)
        EXPECT_EQ(SdlScancodeToDik(c.sdl), c.dik) << SDL_GetScancodeName(c.sdl);
}

TEST(DinputKeys, UnknownAndOutOfRangeCodesMapToNothing)
{
    EXPECT_EQ(SdlScancodeToDik(SDL_SCANCODE_UNKNOWN), 0);
    EXPECT_EQ(SdlScancodeToDik(static_cast<SDL_Scancode>(SDL_NUM_SCANCODES + 100)), 0);
    EXPECT_EQ(SdlScancodeToDik(SDL_NUM_SCANCODES), 0);
    EXPECT_EQ(DikToSdlScancode(0), SDL_SCANCODE_UNKNOWN);
    // 256 is the first value past the range the table may use.
    EXPECT_EQ(DikToSdlScancode(256), SDL_SCANCODE_UNKNOWN);
    EXPECT_EQ(DikToSdlScancode(-5), SDL_SCANCODE_UNKNOWN);
}
