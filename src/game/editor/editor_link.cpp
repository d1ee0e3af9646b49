/*
 * Holds the single g_EditorLink object, its switches both starting off.
 */
#include "game/game_imports.h"

t_editor_link g_EditorLink;
