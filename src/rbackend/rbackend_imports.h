// What the render backend needs from later subsystems: nothing yet. The
// renderer's caller (the scene renderer) reaches it through the core's
// "renderer_hlsl" factory and CRendererBackendIface (core/core_imports.h).
#pragma once
