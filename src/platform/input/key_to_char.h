// The character a key press types, as the Windows ToAscii call gives it on a
// US keyboard layout: Shift and Caps Lock for letters, Shift for the other
// printable keys, Ctrl with a letter for the control characters 1..26, the
// numeric keypad's digits only while Num Lock is on.
#pragma once

struct t_key_modifiers {
    bool shift = false;
    bool caps_lock = false;
    bool ctrl = false;
    bool alt = false;
    bool num_lock = false;
};

// The character of the key with that DirectInput scan code; -1 when it types none.
int TranslateKeyToChar(int dik, const t_key_modifiers& modifiers);
