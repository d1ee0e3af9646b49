// What the render-device subsystem offers the engine.
//
// Lifecycle: the core builds the render device by the constructor name
// "render_device" (CEngineCore::CreateRenderDevice) with itself as the only
// argument; the device fetches the core render object and listens to core
// events from then on. The game stub calls Init on the main window (the
// device renders headless without one), hands the device to the core with
// LogHWCaps, and the core render object owns it from there
// (CEngineCore::GetRenderDevice, or GetCoreRendDevice for the whole
// interface). Deleting the device runs Shutdown and leaves the core's
// listeners. Main thread only.
//
// Headers:
//   render_types.h        the engine's enumerations (render states 1-48, sampler kinds 0-13,
//                         pixel formats 0-35, stage operations 1-30, primitive and transform
//                         kinds, clear flags, notifications, statistics words) and records
//                         (t_render_stats, t_viewport, t_light, t_oriented_box, t_caps, buffer
//                         records, vertex elements); handles are 32-bit (TexHandle,
//                         ShaderHandle, VShaderHandle), state values pointer-wide (RSValue);
//                         the texture load flags (ETextureLoadFlags)
//   rend_device.h         CRendDevice: the whole device interface in its groups; operations
//                         answer 1/0 (null, -1 for a get without an engine value) and report
//                         Direct3D failures as "D3D_error: %s"; misuse stops (assertion).
//                         FormatStatsLine (the statistics line), D3DErrorText,
//                         GetCoreRendDevice (the core's device as a CRendDevice, or null)
//   dx8/rend_device_dx8.h CRendDeviceDX8, the device on the Direct3D 9 layer; FillCapsFrom
//                         fills the capability record from given Direct3D capabilities
//   caps/caps_record.h    FillCapsRecord: the capability record from Direct3D's capabilities;
//                         CapsShaderTier, ShaderVersionAtLeast
//   caps/device_queries.h display modes and best refresh rate (with a seam for the mode
//                         list), shader-model and vendor questions, alpha to coverage on the
//                         point-size stack
//   dx8/state_map.h       the engine's state values against Direct3D's, one row per id and kind
//   texture/tex_surface.h CTextureSurface, CTextureSurfaceD3DX8 (the core's "texture_surface"):
//                         Create, Load (surface flags ESurfaceFlags pick format, mips and limits;
//                         an image without an engine format fails), Lock/Unlock and AddDirtyRect
//                         (only the rectangle uploads), LockForAccess .. UnlockAccess for texels,
//                         SaveToFile by extension; unmanaged surfaces reload after a lost device
//   texture/tex_bitmap.h  CTextureBitmap: load flags (TXF_*) to surface flags, A8R8G8B8 pixel access
//                         (channels rounded and clamped); SurfaceRequestOf, ChannelByte
//   texture/tex_server.h  CTextureServer: requests answer 32-bit handles at once (stale handles name
//                         nothing), loads deferred to LoadDeferred or first use, the converted .dds
//                         cache (TextureCachePath; converted again in editor mode when the source is
//                         newer), ".cfg" files (force bits, "ai_material"), the stand-by textures
//                         kFallbackTexture and kDummyTexture, a report of what is held at the end
//   gfx2d/gfx2d.h         CGFX2D: the 2-D layer in a 1024 x 768 virtual screen: rectangles, textured
//                         rectangles, text (at most 767 characters a call; batches), blend pushes (15
//                         open at most), camera-facing thick lines (512 queued); the foundation's
//                         IGFX2DText for the performance report
//   gfx2d/gfx2d_font.h    t_font, t_glyph, ReadFontCharset (a font or 0, codes 0-65535), FontGlyph
//
// Stand-ins kept here for the parts of this subsystem not built yet:
//   core_render_stand_in.cpp  "core_render" (CCoreRenderIface): Init succeeds, keeps the render
//                             device SetRenderDevice gives it, reads the fields of view from core.ini
//
// For tests: CRecordingRendDevice (tests/support/render, library render_test_support) is the
// whole interface without GL.
#pragma once

#include "render/caps/device_queries.h"
#include "render/rend_device.h"
#include "render/render_types.h"
