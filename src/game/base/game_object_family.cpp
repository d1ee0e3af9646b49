/*
 * Defines the reference family of game objects, constant-initialised so that it is ready before
 * any dynamic initialiser runs.
 */
#include "game/game_imports.h"

constinit CObjRefFamily g_game_object_family("game objects");
