// CCustomGameProfile: the names of the keys bound to actions, as string-table
// keys "STR_ACTION_<name>" over the keyboard's scan codes and the mouse
// buttons 1000 to 1006.
#include "gameplay/custom_game_profile.h"

#include <algorithm>
#include <iterator>

namespace {

// One row of the name table. KeyName searches the table by halving, so a new row must go in at its
// place by code; a row out of order could make its own code or others impossible to find.
struct t_key_name {
    // The codes have gaps: 84 to 86, 1003 and 1004, for example, have no row and therefore no
    // name.
    int32_t code;
    // Points to a string literal, so a returned name stays valid for the whole run and must not be
    // freed.
    const char* key;
};

// Ascending by code.
constexpr t_key_name kKeyNames[] = {
    {1, "STR_ACTION_ESC"},         {2, "STR_ACTION_1"},           {3, "STR_ACTION_2"},
    {4, "STR_ACTION_3"},           {5, "STR_ACTION_4"},           {6, "STR_ACTION_5"},
    {7, "STR_ACTION_6"},           {8, "STR_ACTION_7"},           {9, "STR_ACTION_8"},
    {10, "STR_ACTION_9"},          {11, "STR_ACTION_0"},          {12, "STR_ACTION_MINUS"},
    {13, "STR_ACTION_EQUAL"},      {14, "STR_ACTION_BACKSPACE"},  {15, "STR_ACTION_TAB"},
    {16, "STR_ACTION_Q"},          {17, "STR_ACTION_W"},          {18, "STR_ACTION_E"},
    {19, "STR_ACTION_R"},          {20, "STR_ACTION_T"},          {21, "STR_ACTION_Y"},
    {22, "STR_ACTION_U"},          {23, "STR_ACTION_I"},          {24, "STR_ACTION_O"},
    {25, "STR_ACTION_P"},          {26, "STR_ACTION_LBRACKET"},   {27, "STR_ACTION_RBRACKET"},
    {28, "STR_ACTION_ENTER"},      {29, "STR_ACTION_LCTRL"},      {30, "STR_ACTION_A"},
    {31, "STR_ACTION_S"},          {32, "STR_ACTION_D"},          {33, "STR_ACTION_F"},
    {34, "STR_ACTION_G"},          {35, "STR_ACTION_H"},          {36, "STR_ACTION_J"},
    {37, "STR_ACTION_K"},          {38, "STR_ACTION_L"},          {39, "STR_ACTION_SEMICOLON"},
    {40, "STR_ACTION_APOSTROPHE"}, {41, "STR_ACTION_TILDA"},      {42, "STR_ACTION_LSHIFT"},
    {43, "STR_ACTION_BACKSLASH"},  {44, "STR_ACTION_Z"},          {45, "STR_ACTION_X"},
    {46, "STR_ACTION_C"},          {47, "STR_ACTION_V"},          {48, "STR_ACTION_B"},
    {49, "STR_ACTION_N"},          {50, "STR_ACTION_M"},          {51, "STR_ACTION_COMMA"},
    {52, "STR_ACTION_DOT"},        {53, "STR_ACTION_SLASH"},      {54, "STR_ACTION_RSHIFT"},
    {55, "STR_ACTION_NUMLOCKMUL"}, {56, "STR_ACTION_LALT"},       {57, "STR_ACTION_SPACE"},
    {58, "STR_ACTION_CAPSLOCK"},   {59, "STR_ACTION_F1"},         {60, "STR_ACTION_F2"},
    {61, "STR_ACTION_F3"},         {62, "STR_ACTION_F4"},         {63, "STR_ACTION_F5"},
    {64, "STR_ACTION_F6"},         {65, "STR_ACTION_F7"},         {66, "STR_ACTION_F8"},
    {67, "STR_ACTION_F9"},         {68, "STR_ACTION_F10"},        {69, "STR_ACTION_NUMLOCK"},
    {70, "STR_ACTION_SCROLLLOCK"}, {71, "STR_ACTION_NUMLOCK7"},   {72, "STR_ACTION_NUMLOCK8"},
    {73, "STR_ACTION_NUMLOCK9"},   {74, "STR_ACTION_NUMLOCKSUB"}, {75, "STR_ACTION_NUMLOCK4"},
    {76, "STR_ACTION_NUMLOCK5"},   {77, "STR_ACTION_NUMLOCK6"},   {78, "STR_ACTION_NUMLOCKADD"},
    {79, "STR_ACTION_NUMLOCK1"},   {80, "STR_ACTION_NUMLOCK2"},   {81, "STR_ACTION_NUMLOCK3"},
    {82, "STR_ACTION_NUMLOCK0"},   {83, "STR_ACTION_NUMLOCKDOT"}, {87, "STR_ACTION_F11"},
    {88, "STR_ACTION_F12"},        {156, "STR_ACTION_NUMLOCKRET"}, {157, "STR_ACTION_RCTRL"},
    {181, "STR_ACTION_NUMLOCKDIV"}, {183, "STR_ACTION_PRINTSCR"}, {184, "STR_ACTION_RALT"},
    {199, "STR_ACTION_HOME"},      {200, "STR_ACTION_UP"},        {201, "STR_ACTION_PAGEUP"},
    {203, "STR_ACTION_LEFT"},      {205, "STR_ACTION_RIGHT"},     {207, "STR_ACTION_END"},
    {208, "STR_ACTION_DOWN"},      {209, "STR_ACTION_PAGEDOWN"},  {210, "STR_ACTION_INSERT"},
    {211, "STR_ACTION_DELETE"},    {1000, "STR_ACTION_LMB"},      {1001, "STR_ACTION_MMB"},
    {1002, "STR_ACTION_RMB"},      {1005, "STR_ACTION_MB_4"},     {1006, "STR_ACTION_MB_5"},
};

// Finds the name of one code, or null if the table has no row for it. GetKeyNameForAction relies
// on that null to go on to its next binding.
const char* KeyName(int32_t code)
{
    // Finds the first row whose code is not less than the wanted one. The comparison takes a row
    // and a plain number, in the order in which lower_bound passes them.
    const auto* at = std::lower_bound(std::begin(kKeyNames), std::end(kKeyNames), code,
                                      [](const t_key_name& name, int32_t wanted) { return name.code < wanted; });
    // The end test must come first, as a code above 1006 gives the end, which cannot be read. Code
    // 84 lands on the row of 87, fails the equality test and gives null.
    return at != std::end(kKeyNames) && at->code == code ? at->key : nullptr;
}

}  // namespace

// Walks the bindings in their stored order; the first one for the action whose key has a name
// decides the result.
const char* CCustomGameProfile::GetKeyNameForAction(int32_t action)
{
    for (const t_input_action& binding : m_bindings) {
        if (binding.action != action)
            continue;
        // The second input counts only when the first is 0. With both at 0, KeyName looks up 0,
        // lands on the row of code 1 and returns null, so the loop moves on.
        if (const char* name = KeyName(binding.input1 ? binding.input1 : binding.input2))
            return name;
    }
    // Reached when the action has no binding or none with a named key, so callers get a string in
    // every case.
    return "STR_ACTION_NONE";
}
