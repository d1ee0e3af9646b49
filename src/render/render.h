// What the render-device subsystem offers the engine.
//
// Lifecycle: the core builds the render device by the constructor name
// "render_device" (CEngineCore::CreateRenderDevice) with itself as the only
// argument; the device fetches the core render object and listens to core
// events from then on. The game stub creates the main window with the
// device's window callback (CRendDeviceDX8::WindowEventCallback), calls Init
// on it (the device renders headless without one), hands the device to the
// core with LogHWCaps, and the core render object owns it from there
// (CEngineCore::GetRenderDevice, or GetCoreRendDevice for the whole
// interface). The frame loop runs BeginScene, EndScene and Present; when
// Present reports the device lost it waits for CanResetDevice and runs
// BeginDeviceReset, ResetDevice, EndDeviceReset. Deleting the device runs
// Shutdown and leaves the core's listeners. Main thread only.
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
//   view_callback.h       CRenderViewCallback: OnBeforeScene / OnAfterScene (time, device) around
//                         a view the scene renderer draws (the client game's overlay)
//   dx8/rend_device_dx8.h CRendDeviceDX8, the device on the Direct3D 9 layer; FillCapsFrom
//                         fills the capability record from given Direct3D capabilities;
//                         WindowEventCallback, the window handler the device's window needs;
//                         GetStateBlockId (allocation ids of the state-block table)
//   framework/dx_framework.h  CDXFramework: creates, resets and switches the Direct3D device
//                         (0 or a negative HRESULT); dx_enumeration.h CDXEnumeration and its
//                         records, SortDisplayModes; dx_settings.h PickWindowedMode,
//                         PickFullscreenMode, PickStartSettings, PickAntialiasing over those
//                         records; dx_array.h CDXArray (E_FAIL for element size 0)
//   framework/dx_font.h   CDXFont: the debug font (Build, Restore, Invalidate, Release, Print,
//                         Print3D, MeasureText → S_OK or a failure)
//   gpuid/device_id.h     QueryDirectXVersion (9.0 'c'), GetGPUIds (cached), IsNvidiaGPU(Ids),
//                         IsAtiGPU(Ids) (the cached forms stop before the ids are read), the depth,
//                         depth-texture and "NULL" target probes, PushFetch4State/PopFetch4State
//   effect/effect_file.h  LoadEffectFile: an effect file through the core's file systems, its
//                         includes through CEffectFileInclude → true, or false with the reason
//   caps/caps_record.h    FillCapsRecord: the capability record from Direct3D's capabilities;
//                         CapsShaderTier, ShaderVersionAtLeast
//   caps/device_queries.h display modes and best refresh rate (with a seam for the mode
//                         list), shader-model and vendor questions, alpha to coverage on the
//                         point-size stack
//   dx8/state_map.h       the engine's state values against Direct3D's, one row per id and kind
//   dx8/dx8_draw_state.h  t_occlusion_query (the device's query record) and what the device keeps
//                         for its draw part; dx8/buffer_lock.h BufferLockFor (a buffer lock's range
//                         and flags)
//   vertex/fvf_vertex.h   the engine vertex format: FVF_* bits, FVFGetVertexSize,
//                         FVFGetTexCoordCount, FVFGetElementOffset(s) and the FVFOffsets record
//   vertex/vertex_array.h t_vertex_array, the view of vertices another subsystem owns
//   vertex/vertex_decl.h  Direct3D declarations from engine element lists and from formats
//   buffers/vertex_buffer.h, buffers/index_buffer.h  CVertexBuffer, CVBServer, CIndexBuffer,
//                         CIBServer: engine buffers that the device's servers list (the vertex
//                         server releases default-pool buffers on loss; owners Create again);
//                         callers own the buffers they make
//   particles/particle_stream.h  CParticleStream (GetParticleRenderer): BeginBatch, write,
//                         SetWritten, EndBatch; 1024 particles a batch in a ring of 15000 vertices;
//                         BeginBatch / EndBatch virtual for a device without Direct3D (CPU batches)
//   targets/render_target_texture.h  CRenderTargetTexture: Begin/End swap target, depth and
//                         viewport; rebuilt by the device after a reset
//   targets/dx_surfaces.h the Dx* texture and surface functions (null/0 on failure)
//   capture/jpeg_writer.h SaveJPEGFile, the engine's JPEG writer (0 on any failure, never a stop);
//                         capture/tga_dump.h the rows of the buffer dumps
//   device/rend_geometry.h  primitive counts, 3x4 matrices and the perspective builders that every
//                         device implementation shares
//   shader/shader.h       CShader: Init reads a shader script (false after "%s: shader %s syntax
//                         error , line %d"; the passes read so far stay), loads its stage
//                         textures and records each pass as apply and restore state blocks;
//                         BeginPass / BeginPassAnimated (time) ... EndPass draw a pass;
//                         CreateStateBlocks / ReleaseStateBlocks over device loss; GetPassBlend,
//                         GetStageTexture, GetStageOperations, CollectTextureNames; the effect
//                         operations are the render backend's (FindTechnique -1, GetShaderType 0)
//   shader/shader_lexer.h CShaderLexer, CShaderLexerBinary: the script vocabulary (codes 0-197,
//                         255; keywords 6-187 in upper-case byte order), ShaderTokenName
//   shader/shader_condition.h ShaderOperParser (conditions of "IF"), LookupShaderSymbol
//                         ("version" 2, else aINT or aBOOL attributes of the sources in order)
//   shader/shader_records.h the pass, stage, modifier and wave records and their flag words
//   shader/shader_waves.h EvalWave, TCModMatrix, PackColorARGB (channels clamped to 0-255)
//   shader/shader_tables.h shader codes → device values (blend, addressing, stage operations)
//   shader/shader_cache.h CShaderCache: shaders by script path (byte-wise), shared by count, 32-bit
//                         handles (stale handles name no shader); the fallback kFallbackShader for
//                         a script that cannot load (0 when that fails too, "error loading shader
//                         \"%s\""); custom shaders by factory (0 for another class); ReloadChanged
//                         reads touched scripts again; DeviceLost / DeviceRestored in key order; Dump;
//                         Done reports what is held and destroys it
//   shader/shader_pool.h  CShaderPool, CShaderPoolImp: a fixed set of shaders handed out cleared
//                         (Get → null when all are out) until Reset
//   shader/shader_records.h also t_material_info (textures, channel map, map count, MATERIAL_*
//                         flags) and kMaterialComponents; CShader::BuildMaterialInfo and
//                         GetPackedMaterialMap (the packed map of "<name>#ss/sp/refl/illum.jpg", built
//                         into DATA\TEXTURES\CACHE.MATERIALMAPS in editor mode; 0 on any failure)
//   blend_map/blend_map.h CBlendMap: four 8-bit weight layers in one A8R8G8B8 texture; values
//                         clamped to their layer's byte; Read / ReadBody (0 with the texels untouched
//                         on a size mismatch or a short block), ReadResizing (the scene's terrain
//                         section: a map of another size up to a limit is made anew at it) and Write
//                         of the file form
//   core/core_render.h    CCoreRender ("core_render", CCoreRenderIface): Init binds the 22 render and
//                         editor variables (GetSettings, IsReady); owns the device from
//                         SetRenderDevice on (perspective from the configuration); GetAspect (1.0
//                         without a device), GetFocalScale, SetCamera / SetCameraDefaultClip
//                         (IRenderCamera), the servers' maintenance, the shared blend map
//                         (AcquireBlendMap .. ReleaseBlendMap); a missing device is an internal error
//   device/handle_table.h CHandleTable: 32-bit slot-and-generation handles over owned items
//   texture/tex_surface.h CTextureSurface, CTextureSurfaceD3DX8 (the core's "texture_surface"):
//                         Create, Load (surface flags ESurfaceFlags pick format, mips and limits;
//                         an image without an engine format fails), Lock/Unlock and AddDirtyRect
//                         (only the rectangle uploads), LockForAccess .. UnlockAccess for texels,
//                         SaveToFile by extension; unmanaged surfaces reload after a lost device
//   texture/tex_bitmap.h  CTextureBitmap: load flags (TXF_*) to surface flags, Create (empty, one
//                         level), SaveToFile by extension, A8R8G8B8 pixel access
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
//   debugdraw.h           debug drawing on a device (null: g_GuiDebugDevice, the device that last ran
//                         CreateServers, cleared by its DestroyServers): GuiDrawLine and the wire
//                         shapes (circles, sphere, boxes, cross, cylinder, arrow), GuiDrawText3D (no
//                         point behind the camera), the line batch (GuiDrawBeginLineBatch/End; a pool of
//                         65,536 lines that GuiDrawDeferredLines sends newest first and empties),
//                         GuiDrawBegin/End (lighting off), GuiDrawApplyStates/RestoreStates
//                         (t_gui_draw_state), built-in meshes (slots 0-9), GuiDrawPrimitive by
//                         collision code (a device needed), GuiDrawPrimitiveLines (the same pieces as
//                         lines to a callback), the triangle callbacks; 0xRRGGBB colours
//                         reach the line buffer opaque
//
// The device's life (Init, loss and restore, Shutdown) calls CRendDeviceDX8::CreateDrawObjects,
// ReleaseDrawObjects, RestoreDrawObjects and DestroyDrawObjects around what it makes, loses,
// restores and frees; CreateServers makes the vertex- and index-buffer servers, the texture
// server, the shader cache and the 2-D layer (DestroyServers frees the cache before the texture
// server); the device's LoadShader, AddRefShader, ReleaseShader, GetShaderObject, GetShaderEffect
// (type 3 only) and CreateCustomShader forward to the cache.
//
// Components it registers with the core: "dx_app" (framework/dx_app_factory.cpp), a plain base
// object nothing asks for; constructors "core_render" (core/core_render.cpp), "render_device" and
// "texture_surface".
//
// For tests: CRecordingRendDevice (tests/support/render, library render_test_support) is the
// whole interface without GL; BinarizeShaderScript (same library) makes the binarized form of a
// shader script from its text; CMemoryTextureSurface and CMemorySurfaceCore (same library) are
// texture surfaces in plain memory and a core that makes them.
#pragma once

#include "render/blend_map/blend_map.h"
#include "render/caps/device_queries.h"
#include "render/core/core_render.h"
#include "render/debugdraw.h"
#include "render/rend_device.h"
#include "render/render_types.h"
#include "render/view_callback.h"
#include "render/shader/shader.h"
#include "render/shader/shader_cache.h"
#include "render/shader/shader_lexer.h"
#include "render/shader/shader_pool.h"
