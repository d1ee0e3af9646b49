// What the render backend offers the engine. Until the renderer exists it
// holds one stand-in, registered with the core under its final factory name:
//   renderer_stand_in.cpp  "renderer_hlsl" (CRendererBackendIface): takes the device, has no caches
#pragma once
