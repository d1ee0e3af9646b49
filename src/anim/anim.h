// What the animation subsystem offers the engine. Until it exists it holds
// stand-ins, which the core builds from its constructor table:
//   anim_stand_ins.cpp  "manim_server" (CMAnimServerIface): no meta-animations
//                       "anim_engine" (CAnimEngineIface): hands out sequence handles, holds no models,
//                       owns the mesh server
#pragma once
