// The fire button as the rules game receives it on the demo level: the
// action-begin handler with the fire action (the first one ends the
// press-fire screen).
#pragma once

#include "game/base/game_handlers.h"
#include "game/input/input_records.h"
#include "gameplay/custom_game.h"

#include <cstring>

namespace corvane_test {

inline void PressFire(CCustomGame* game)
{
    t_input_action action;
    action.action = CCustomGame::kFireAction;
    const t_input_action* pointer = &action;
    CGameObjectEvent event;
    std::memcpy(event.payload, &pointer, sizeof(pointer));
    game->GetEventHandler(GHS_INPUT_ACTION_BEGIN)->Handle(&event);
}

}  // namespace corvane_test
