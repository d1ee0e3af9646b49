// CGameExtInterface: the base of the client game's external-interface objects (the camera
// manager, the status logger). Each is a script object of the game; the client game creates one of
// every registered kind when it is built and keeps it under the key the object answers. Objects
// that draw enter themselves in the game's private event list and receive the overlay record
// through OnEvent once per rendered frame.
#pragma once

#include "script/object/script_object.h"

#include <cstdint>

class CClientGame;
class CRendDevice;

// What the overlay pass hands to the private event list once per rendered frame (kind 0).
struct t_ext_event {
    int32_t kind = 0;
    float game_time = 0.0f;      // the game's GetTime
    float overlay_time = 0.0f;   // the time the scene renderer gave the overlay
    CRendDevice* device = nullptr;
};

class CGameExtInterface : public CScriptObject {
    CV_DECLARE_RTTI()

public:
    explicit CGameExtInterface(CClientGame* game) : m_game(game) {}

    // The key the client game keeps the object under.
    virtual int32_t GetInterfaceKey() = 0;
    // An event of the private event list → 0 here.
    virtual int32_t OnEvent(const t_ext_event* /*event*/) { return 0; }
    CClientGame* GetGame() const { return m_game; }

protected:
    CClientGame* m_game;
};

// Makes one external-interface object for the game.
using ExtInterfaceCreate = CGameExtInterface* (*)(CClientGame* game);

// Enters a creation function in the registration list (static initialisation) → 1.
int RegisterExtInterface(ExtInterfaceCreate create);
// Every registered creation function, in registration order.
int GetExtInterfaceCount();
ExtInterfaceCreate GetExtInterfaceCreate(int index);
