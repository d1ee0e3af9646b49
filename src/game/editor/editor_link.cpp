// The game frame's editor link: switches the world editor sets while it runs the game.
#include "game/game_imports.h"

t_editor_link g_EditorLink;
