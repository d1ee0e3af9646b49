// The game frame's link to the world editor (g_EditorLink): switches the
// editor sets while it runs the game. Both picking switches are off at start;
// lights and light-environment samples answer editor segment picks only while
// both are on. Main thread only.
#pragma once

struct t_editor_link {
    bool pick_switch[2] = {};
};
extern t_editor_link g_EditorLink;
