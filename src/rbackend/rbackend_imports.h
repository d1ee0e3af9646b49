// What the render backend needs from later subsystems: nothing yet. The
// renderer's caller (the scene renderer) reaches it through the core's
// "renderer_hlsl" factory as an IRenderBackend (scene/render_view.h).
#pragma once
