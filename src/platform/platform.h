// What the platform layer offers the engine: the stand-ins, on SDL2, for the
// window system, input devices, message boxes, cursor and display services
// the engine was designed on. Everything runs on the main thread.
//
// Exports:
// - CPlatformWindow (window/platform_window.h): the application window; it
//   raises the numbered window events of window/window_events.h; GetHandle is
//   the SDL window the render device makes its GL context on; its border and
//   whole-window placement (SetBorder, SetWindowRect) are what the Direct3D
//   framework switches between window and full screen; SetMenu answers 0.
// - PumpSdlEvents / WaitSdlEvent (sdl/event_pump.h): the non-blocking pump and
//   the wait for one event, for every window of the process.
// - IInputHook, SetInputHook (input/input_hook.h): typed characters and wheel
//   units for the input system.
// - CKeyboardDevice, CMouseDevice (input/input_devices.h), CJoystickDevice
//   (input/joystick_device.h): the immediate state the input system reads,
//   keys by DirectInput scan code (input/dinput_keys.h).
// - TranslateKeyToChar (input/key_to_char.h): the character a key types.
// - CSdlPlatformServices, InstallSdlPlatformServices
//   (sdl/sdl_platform_services.h): the foundation's platform services on SDL;
//   message boxes stay scripted and non-blocking without a real display.
// - IsHeadlessRun, ApplyHeadlessAnswers (sdl/run_switches.h): the test
//   switches GAME_HEADLESS and GAME_MSGBOX_YES of a run without a player.
// - CSplash (window/splash_window.h): the start-up splash window.
// - Display modes, gamma ramp, cursor position (display/display_modes.h);
//   cursor shape and the system cursor's visibility (window/cursor.h).
// - The image layer (image/image_layer.h): image files, conversions, textures.
// - The Direct3D 9 stand-in on OpenGL (d3d9/d3d9.h): device, resources,
//   state, state blocks, fixed-function pipeline and GLSL shaders (with
//   Direct3D's alpha test, depth bias, clip planes, table fog below pixel
//   shader model 3, and comparison reads of depth textures).
// - The D3DX effect stand-in (effect/d3dx_effect.h): D3DXCreateEffect and
//   D3DXCreateEffectPool, ID3DXEffect with its parameters, annotations,
//   techniques and passes; effect files parsed here, their HLSL compiled by
//   glslang to SPIR-V and translated to the layer's GLSL at creation (a
//   compile cache for the process); passes draw on the Direct3D stand-in
//   with D3DX's Begin/End save and restore.
// - The D3DX mesh subset (d3dx_mesh/d3dx_mesh.h): D3DXCreateMeshFVF, system-
//   memory meshes with their locks, GenerateAdjacency and OptimizeInplace
//   (attribute sort, vertex-cache order of our own, vertex_cache_order.h:
//   CVertexCacheOrder, one work area a mesh for all its attribute runs, and
//   FifoCacheMissRatio, a FIFO of exactly its size; never splits vertices).
// - CGlyphFont (font/glyph_font.h): Liberation Sans through FreeType at an
//   em height in pixels; GDI-style ascent, descent and cell height, advances,
//   8-bit coverage glyphs, text extents; null for a font it cannot open.
// - CDialog (dialog/dialog.h): modal dialogs in a window of their own drawn in
//   software, from templates in dialog units; controls by numeric id
//   (dialog/dialog_control.h), their state and input in CDialogModel
//   (dialog/dialog_model.h) apart from the drawing. Never waits without a
//   desktop display; HasDesktopDisplay (sdl/sdl_system.h) tells callers.
//
// - EAX on EFX (eax/eax.h): CEAXOnEFX, the EAX 4.0 reverb of FX slot 0 and
//   source occlusion and obstruction as EFX effects and low-pass filters
//   (EAXSet 0 on success, EAXGet reads the values back); handed the EFX entry
//   points by the caller, it links no OpenAL. The mapping of EAX values onto
//   EFX (eax/eax_mapping.h): millibels to gains, the 26 environments.
//
// - BipartiteBoxPruning (box_pruning/box_pruning.h): every overlapping pair
//   between two sets of centre-and-extent boxes by a sort-and-sweep on one
//   axis; BruteForceBipartiteBoxTest gives the same pairs by testing all.
// - The collision kit (collkit/): CCollKitMesh (welded positions, 32-bit
//   triangles, borrowed), CCollKitModel (a quantized no-leaf tree; Build
//   refuses other settings than leaf limit 1, no-leaf, quantized, no original
//   tree; GetUsedBytes), CCollKitRayCollider (culling, closest, first-contact
//   or all hits, maximum distance + 0.001, a per-face filter) and the sphere,
//   box and oriented-box colliders with their caches (fattening 1.1); each
//   answers exactly as its CollideEveryTriangle; the per-triangle tests with
//   TriBoxOverlap and PlaneBoxOverlap (collkit/collkit_tests.h).
// - The triangulation layer (triangle/triangle.h): triangulate with the
//   switches Q, N, z and p into a triangulateio record, trifree for the arrays
//   it hands out, triangulate_error for why a call answered 0. Constrained
//   Delaunay triangulation of outlines with holes that never adds a point:
//   segments crossing away from input points fail the call, duplicates fold
//   onto their first copy, triangles come counter-clockwise. Its exact
//   orientation and in-circle tests (triangle/exact_predicates.h) answer for
//   any finite doubles.
// - The speech layer (speech/speech_phonemes.h): CSpeechPhonemes turns 16-bit
//   PCM (any rate, 1..8 channels, taken to 16 kHz mono) into the lip-sync
//   phoneme text "phn <start ms> <end ms> <phoneme>" through PocketSphinx's
//   phoneme decoder; without its model every request answers 0. The one
//   table of decoder phones to lip-sync names: SpeechPhoneToPhoneme.
//
// Imports: none beyond the foundation (and the Debian libraries: SDL2, GL,
// libjpeg, glslang, SPIRV-Cross, FreeType, PocketSphinx with its US English
// model).
//
// Lifecycle: SDL subsystems start on first use (InitSdlSubsystems); the
// program installs the services at start-up and creates its main window.
#pragma once

#include "platform/box_pruning/box_pruning.h"
#include "platform/collkit/collkit_colliders.h"
#include "platform/d3d9/d3d9.h"
#include "platform/dialog/dialog.h"
#include "platform/display/display_modes.h"
#include "platform/eax/eax.h"
#include "platform/d3dx_mesh/d3dx_mesh.h"
#include "platform/d3dx_mesh/vertex_cache_order.h"
#include "platform/effect/d3dx_effect.h"
#include "platform/font/glyph_font.h"
#include "platform/image/image_layer.h"
#include "platform/input/dinput_keys.h"
#include "platform/input/input_devices.h"
#include "platform/input/input_hook.h"
#include "platform/input/joystick_device.h"
#include "platform/input/key_to_char.h"
#include "platform/sdl/event_pump.h"
#include "platform/speech/speech_phonemes.h"
#include "platform/sdl/run_switches.h"
#include "platform/sdl/sdl_platform_services.h"
#include "platform/sdl/sdl_system.h"
#include "platform/triangle/triangle.h"
#include "platform/window/cursor.h"
#include "platform/window/platform_window.h"
#include "platform/window/splash_window.h"
