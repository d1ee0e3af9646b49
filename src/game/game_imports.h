// What the game frame needs of other subsystems that do not offer it yet:
// small interfaces that they fill in. Tests fill them in themselves.
//
// The imports and who fills them in:
//   IGFX2DPrint      the render device's 2-D layer (CGFX2D), through an adapter
//                    once that layer exists; the line editor draws through it
//   IGamePlayGame    the game-play game (CCustomGame) of the game-rules
//                    subsystem, which installs its factory with
//                    SetGamePlayGameFactory at start-up; the process start-up
//                    (startup/corvane_main.h) constructs and runs it
//   IStartupHardware (startup/startup_hardware.h) the DirectX version, the
//                    adapter ids and the format probes of the render device's
//                    adapter identification; until that exists CStartupHardware
//                    asks the Direct3D layer itself
//
// The game base (CGameBase) comes later too. The input system, the action map
// and the line editor ask nothing of it: device events are stamped with the
// foundation timer, and the action map and the line editor are handed their
// times by the caller (the client game passes its real time).
#pragma once

#include <cstdint>

class CBaseObject;
class CEngineCore;

// The text operations of the 2-D layer, in its virtual screen of 1024 by 768 units.
class IGFX2DPrint {
public:
    virtual ~IGFX2DPrint() = default;
    // Formats the text and draws it twice with the default font: in the shadow colour at
    // (x + 0.1 glyph width, y + 0.1 glyph height), then in the colour at (x, y). Colours are ARGB.
    virtual void PrintWithShadow(uint32_t colour, uint32_t shadow, float x, float y, float glyph_width,
                                 float glyph_height, const char* format, ...)
        __attribute__((format(printf, 8, 9))) = 0;
    // The width of the text with the default font at that glyph size; 0 for a null or empty text.
    virtual float TextWidth(float size, const char* text) = 0;
};

// The game-play game as the process start-up runs it.
class IGamePlayGame {
public:
    // Deleted by the start-up after its run.
    virtual ~IGamePlayGame() = default;
    // The object the core's game stack holds while the game runs.
    virtual CBaseObject* GetGameObject() = 0;
    // Runs the frame loop until the game quits → its result.
    virtual int Execute() = 0;
};

// Constructs the game-play game on the core (its constructor registers the game-object factories);
// null is a broken expectation.
using PGamePlayGameFactory = IGamePlayGame* (*)(CEngineCore* core);
// Installs the factory (null: none; the start-up then ends after its checks).
void SetGamePlayGameFactory(PGamePlayGameFactory factory);
