// Game-event handlers: a named object that calls one operation of the game
// with an event record. The game keeps 22 stacks of them; the top of a stack
// is the one that runs. CGameBase fills stacks 0-13 with its own handlers;
// other layers push theirs over them and pop them when they go.
#pragma once

#include "game/game_imports.h"

#include <string>

// The stacks the base fills (14-21 exist empty for other layers).
enum EGameHandlerStack : int32_t {
    GHS_BEGIN_MAIN_LOOP = 0,
    GHS_END_MAIN_LOOP = 1,
    GHS_BEGIN_SUSPEND = 2,
    GHS_END_SUSPEND = 3,
    GHS_QUIT = 4,
    GHS_MUSIC_FINISHED = 5,
    GHS_INPUT_EVENT = 6,
    GHS_INPUT_ACTION_BEGIN = 7,
    GHS_INPUT_ACTION_END = 8,
    GHS_PRE_RENDER = 9,
    GHS_POST_RENDER = 10,
    GHS_RENDER = 11,
    GHS_UPDATE_CAMERA = 12,
    GHS_SCENE_CHANGED = 13,
    GHS_BASE_COUNT = 14,
    GHS_COUNT = 22,
};

class CGameEventHandler {
public:
    explicit CGameEventHandler(const char* name) : m_name(name ? name : "") {}
    virtual ~CGameEventHandler() = default;
    CGameEventHandler(const CGameEventHandler&) = delete;
    CGameEventHandler& operator=(const CGameEventHandler&) = delete;

    const char* GetName() const { return m_name.c_str(); }
    // Runs the handler's operation with the record → its answer.
    virtual int Handle(CGameObjectEvent* event) = 0;

private:
    std::string m_name;
};

// A handler that calls one member operation of an object of class T.
template <typename T>
class CMemberEventHandler : public CGameEventHandler {
public:
    using t_operation = int (T::*)(CGameObjectEvent*);
    CMemberEventHandler(const char* name, T* target, t_operation operation)
        : CGameEventHandler(name), m_target(target), m_operation(operation) {}
    int Handle(CGameObjectEvent* event) override { return (m_target->*m_operation)(event); }

private:
    T* m_target;
    t_operation m_operation;
};
