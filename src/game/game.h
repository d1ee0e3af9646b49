// What the game frame offers the engine. Until the games exist it holds one
// stand-in, registered with the core under the final factory names:
//   game_stand_in.cpp  "game_server", "game_client" (CGameIface): time 0, never running, events
//                      accepted and dropped, console output dropped (the log has it)
#pragma once
