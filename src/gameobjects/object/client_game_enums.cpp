// The one "ClientGameEnums" provider, made with the program's static objects.
#include "gameobjects/object/client_game_enums.h"

namespace {

CClientGameEnums g_client_game_enums;

}  // namespace

CClientGameEnums& GetClientGameEnums() { return g_client_game_enums; }
