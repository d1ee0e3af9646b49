/*
 * Maps a scan code and modifier flags to one character code through three constant tables.
 * TranslateKeyToChar rejects Alt first, then searches the printable, fixed and keypad tables in
 * that order, and the table that holds the key decides which modifiers matter. It keeps no state,
 * so the caller supplies the modifiers with each press.
 */
#include "platform/input/key_to_char.h"

#include "platform/input/dinput_keys.h"

namespace {

// Only kPrintable entries have their shifted character read; the other tables leave it 0.
struct t_key_chars {
    int dik;
    char plain;
    char shifted;
};

constexpr t_key_chars kPrintable[] = {
    {DIK_1, '1', '!'}, {DIK_2, '2', '@'}, {DIK_3, '3', '#'}, {DIK_4, '4', '$'},
    {DIK_5, '5', '%'}, {DIK_6, '6', '^'}, {DIK_7, '7', '&'}, {DIK_8, '8', '*'},
    {DIK_9, '9', '('}, {DIK_0, '0', ')'}, {DIK_MINUS, '-', '_'}, {DIK_EQUALS, '=', '+'},
    {DIK_LBRACKET, '[', '{'}, {DIK_RBRACKET, ']', '}'}, {DIK_SEMICOLON, ';', ':'},
    {DIK_APOSTROPHE, '\'', '"'}, {DIK_GRAVE, '`', '~'}, {DIK_BACKSLASH, '\\', '|'},
    {DIK_OEM_102, '\\', '|'}, {DIK_COMMA, ',', '<'}, {DIK_PERIOD, '.', '>'},
    {DIK_SLASH, '/', '?'}, {DIK_SPACE, ' ', ' '},
    {DIK_Q, 'q', 'Q'}, {DIK_W, 'w', 'W'}, {DIK_E, 'e', 'E'}, {DIK_R, 'r', 'R'},
    {DIK_T, 't', 'T'}, {DIK_Y, 'y', 'Y'}, {DIK_U, 'u', 'U'}, {DIK_I, 'i', 'I'},
    {DIK_O, 'o', 'O'}, {DIK_P, 'p', 'P'}, {DIK_A, 'a', 'A'}, {DIK_S, 's', 'S'},
    {DIK_D, 'd', 'D'}, {DIK_F, 'f', 'F'}, {DIK_G, 'g', 'G'}, {DIK_H, 'h', 'H'},
    {DIK_J, 'j', 'J'}, {DIK_K, 'k', 'K'}, {DIK_L, 'l', 'L'}, {DIK_Z, 'z', 'Z'},
    {DIK_X, 'x', 'X'}, {DIK_C, 'c', 'C'}, {DIK_V, 'v', 'V'}, {DIK_B, 'b', 'B'},
    {DIK_N, 'n', 'N'}, {DIK_M, 'm', 'M'},
};

// Keys that type the same character whatever the modifiers (Ctrl aside).
constexpr t_key_chars kFixed[] = {
    {DIK_RETURN, '\r', 0}, {DIK_NUMPADENTER, '\r', 0}, {DIK_BACK, '\b', 0},
    {DIK_TAB, '\t', 0}, {DIK_ESCAPE, 27, 0}, {DIK_MULTIPLY, '*', 0},
    {DIK_SUBTRACT, '-', 0}, {DIK_ADD, '+', 0}, {DIK_DIVIDE, '/', 0},
};

// Keypad keys that type while Num Lock is on.
constexpr t_key_chars kKeypad[] = {
    {DIK_NUMPAD0, '0', 0}, {DIK_NUMPAD1, '1', 0}, {DIK_NUMPAD2, '2', 0},
    {DIK_NUMPAD3, '3', 0}, {DIK_NUMPAD4, '4', 0}, {DIK_NUMPAD5, '5', 0},
    {DIK_NUMPAD6, '6', 0}, {DIK_NUMPAD7, '7', 0}, {DIK_NUMPAD8, '8', 0},
    {DIK_NUMPAD9, '9', 0}, {DIK_DECIMAL, '.', 0},
};

// Taking the array by reference lets the compiler deduce N, so a table can grow without a separate
// length. The result points into the constant table and stays valid; null means the key isn't
// listed.
template <int N>
const t_key_chars* Find(const t_key_chars (&table)[N], int dik)
{
    for (const t_key_chars& entry : table)
        if (entry.dik == dik)
            return &entry;
    return nullptr;
}

}  // namespace

int TranslateKeyToChar(int dik, const t_key_modifiers& modifiers)
{
    // Alt alone makes system keys (no character); Ctrl+Alt is AltGr, which
    // types nothing on this layout.
    if (modifiers.alt)
        return -1;
    if (const t_key_chars* key = Find(kPrintable, dik)) {
        bool letter = key->plain >= 'a' && key->plain <= 'z';
        // Ctrl is tested before Shift and Caps Lock, so they have no effect on control characters:
        // Ctrl+C and Ctrl+Shift+C both give 'c' - 'a' + 1 = 3. Ctrl with a digit, sign or space
        // types nothing.
        if (modifiers.ctrl)
            return letter ? key->plain - 'a' + 1 : -1;
        // For letters Shift and Caps Lock cancel out, so both together type 'a', not 'A'. Caps
        // Lock leaves other keys alone: 1 stays '1'.
        bool upper = letter ? modifiers.shift != modifiers.caps_lock : modifiers.shift;
        return static_cast<unsigned char>(upper ? key->shifted : key->plain);
    }
    if (const t_key_chars* key = Find(kFixed, dik)) {
        // Ctrl+Enter on either Enter key becomes a line feed (10) instead of a carriage return
        // (13); the other fixed keys type nothing with Ctrl.
        if (modifiers.ctrl)
            return key->plain == '\r' ? '\n' : -1;
        return key->plain;
    }
    // Shift suppresses the keypad digits even while Num Lock is on.
    if (const t_key_chars* key = Find(kKeypad, dik))
        return modifiers.num_lock && !modifiers.shift && !modifiers.ctrl ? key->plain : -1;
    return -1;
}
