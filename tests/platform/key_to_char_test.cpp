/*
 * Runs a table of key codes and modifier states through TranslateKeyToChar and compares each
 * answer with the expected character.
 */
#include "platform/input/key_to_char.h"

#include <gtest/gtest.h>

#include "platform/input/dinput_keys.h"

TEST(KeyToChar, FollowsShiftCapsLockCtrlAltAndNumLockAsToAscii)
{
    struct t_case {
        int dik;
        bool shift, caps, ctrl, alt, num;
        // -1 stands for a key that types nothing under these modifiers.
        int expected;
    };
    // Shift and Caps Lock cancel out on letters, while Caps Lock leaves digits alone. Ctrl turns a
    // letter into its place in the alphabet (C gives 3) and Enter into a line feed, but blanks 1.
    // Keypad digits need Num Lock; its operators do not. The last row, 300, lies outside the 256
    // key codes.
    const t_case cases[] = {
        {DIK_A, 0, 0, 0, 0, 0, 'a'},        {DIK_A, 1, 0, 0, 0, 0, 'A'},
        {DIK_A, 0, 1, 0, 0, 0, 'A'},        {DIK_A, 1, 1, 0, 0, 0, 'a'},
        {DIK_1, 0, 1, 0, 0, 0, '1'},        {DIK_1, 1, 0, 0, 0, 0, '!'},
        {DIK_SLASH, 1, 0, 0, 0, 0, '?'},    {DIK_GRAVE, 0, 0, 0, 0, 0, '`'},
        {DIK_SPACE, 1, 0, 0, 0, 0, ' '},    {DIK_C, 0, 0, 1, 0, 0, 3},
        {DIK_1, 0, 0, 1, 0, 0, -1},         {DIK_A, 0, 0, 0, 1, 0, -1},
        {DIK_RETURN, 0, 0, 0, 0, 0, '\r'},  {DIK_RETURN, 0, 0, 1, 0, 0, '\n'},
        {DIK_NUMPADENTER, 0, 0, 0, 0, 0, '\r'}, {DIK_BACK, 0, 0, 0, 0, 0, '\b'},
        {DIK_ESCAPE, 0, 0, 0, 0, 0, 27},    {DIK_TAB, 0, 0, 0, 0, 0, '\t'},
        {DIK_NUMPAD7, 0, 0, 0, 0, 1, '7'},  {DIK_NUMPAD7, 0, 0, 0, 0, 0, -1},
        {DIK_DECIMAL, 0, 0, 0, 0, 1, '.'},  {DIK_MULTIPLY, 0, 0, 0, 0, 0, '*'},
        {DIK_DIVIDE, 0, 0, 0, 0, 0, '/'},   {DIK_F1, 0, 0, 0, 0, 0, -1},
        {DIK_UP, 0, 0, 0, 0, 0, -1},        {DIK_LSHIFT, 1, 0, 0, 0, 0, -1},
        {0, 0, 0, 0, 0, 0, -1},             {300, 0, 0, 0, 0, 0, -1},
    };
    for (const t_case& c : cases) {
        t_key_modifiers m;
        m.shift = c.shift;
        m.caps_lock = c.caps;
        m.ctrl = c.ctrl;
        m.alt = c.alt;
        m.num_lock = c.num;
        EXPECT_EQ(TranslateKeyToChar(c.dik, m), c.expected)
            << "key " << c.dik << " shift " << c.shift << " caps " << c.caps << " ctrl " << c.ctrl;
    }
}
