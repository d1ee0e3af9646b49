#include "game/editor/editor_link.h"

t_editor_link g_EditorLink;
