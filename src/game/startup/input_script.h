// The input script of a test run (GAME_INPUT_SCRIPT): the device events that a
// scripted input system (scripted_input.h) plays in place of the player, one
// event a line, read with the engine's text lexer (extended configuration:
// '#' and "//" comments, "\"" and "\\" in strings). A line is a time, then an
// event:
//   at <frame>            the frame the event belongs to (not before the line above)
//   +<frames>             that many frames after the line above (the first: after frame 0)
//   key <scan code> down|up          a key by DirectInput scan code, 1-255
//   button <1000-1002> down|up       left, middle, right mouse button
//   cursor <x> <y>                   the cursor moves there (window client units)
//   mouse <dx> <dy>                  the mouse moves by that much (the cursor with it)
//   wheel <notches>                  the mouse wheel turns by that many notches (not 0; positive:
//                                    away from the player, as the platform reports it)
//   type "<text>"                    each character's key down, character and key up
//                                    (with the left Shift key around a shifted one)
//   quit                             the run ends
// Empty and comment lines are skipped. A bad line makes the whole script bad.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum EScriptInputKind : int32_t {
    SCRIPT_INPUT_KEY,
    SCRIPT_INPUT_BUTTON,
    SCRIPT_INPUT_CURSOR,
    SCRIPT_INPUT_MOUSE,
    SCRIPT_INPUT_TYPE,
    SCRIPT_INPUT_WHEEL,
    SCRIPT_INPUT_QUIT,
};

// One line of the script.
struct t_script_input {
    int32_t frame = 0;
    int32_t kind = SCRIPT_INPUT_QUIT;
    // key: scan code, 1 down / 0 up; button: input code (1000-1002), 1 down / 0 up; cursor: x, y;
    // mouse: dx, dy; wheel: notches.
    int32_t a = 0;
    int32_t b = 0;
    std::string text;  // type
    int32_t line = 0;  // line number in the script, from 1
};

// Reads the script text → true with its events in line order; false with the reason (naming the
// line) and no events.
bool ReadInputScript(const char* text, std::vector<t_script_input>* events, std::string* error);
// The same for a file of the host → false also when it cannot be read.
bool ReadInputScriptFile(const char* path, std::vector<t_script_input>* events, std::string* error);

// The key that types the character on the layout of the input system, and whether Shift is held
// for it → false when no key types it.
bool FindKeyForCharacter(int character, int* scan, bool* shift);
