// Where Error, Log and Status go: the HTML log and the debugger output unless
// the core's "Debug\disable logging" says otherwise, and the current game's
// console unless "Debug\disable game console logging" is set. Without a core
// only the debugger output receives the text.
#pragma once

#include <cstdint>

// Level colours (ARGB).
constexpr uint32_t kColourError = 0xFFFF0000u;
constexpr uint32_t kColourLog = 0xFFFFFFFFu;
constexpr uint32_t kColourStatus = 0xFF00FF00u;

// Routes an already formatted 8-bit message of the level's colour.
void OutputMessage(uint32_t argb, const char* text);

// Routes an already formatted 16-bit message of the level's colour.
void OutputMessageW(uint32_t argb, const char16_t* text);
