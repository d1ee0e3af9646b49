// What the physics plug-in needs from subsystems built after it: nothing yet. It reaches the
// current scene's simulation context through the game frame's CGameSceneIface (game_imports.h)
// and everything else through the subsystems before it.
#pragma once
