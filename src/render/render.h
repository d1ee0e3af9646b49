// What the render-device subsystem offers the engine. Until the render device
// exists it holds one stand-in, which the core builds from its constructor
// table at start-up:
//   core_render_stand_in.cpp  "core_render" (CCoreRenderIface): Init succeeds, keeps the render device
//                             LogHWCaps hands it, reads the fields of view from core.ini
#pragma once
