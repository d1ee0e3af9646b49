// What the sound subsystem offers the engine. Each header named here holds
// the operations with their one-line contracts.
//
// Lifecycle: static initialisers add the registration callbacks of the
// factories "soundsys_null", "soundsys_openal", "soundsys_a3d", "music_system",
// "sndstream_wav" and "sndstream_ogg" to the core link list. At start-up the core creates the sound system that
// "Soundsystem\soundsystem backend" names (falling back to "soundsys_null")
// and reaches it as its CSoundSystemIface (QueryInterface); the constructor
// reads every DATA\SOUNDS\*.vsnd_def and makes the music system of the
// factory "music_system" when one is registered. The client game drives it
// each frame (Tick, SetListener, SetGlobalPitch, Update); the core calls
// ShutdownMusic and deletes it at shutdown. Main thread only. Imports:
// sound_imports.h.
//
// Sounds play through an emitter (one-shots, which the back-end frees by
// itself: holders keep a CObjRef) or through a 32-bit sound id that the
// caller keeps and releases (0 none; the silent back-end's is kNullSoundId).
// Sound paths are relative to DATA\SOUNDS unless they contain it; a path
// over kSoundPathMax characters names no sound.
#pragma once

#include "sound/sound_types.h"              // t_sound_id, kNoSound, kNullSoundId, ESoundFlags (creation flags =
                                            //   shader flags), ESoundChannel, kSoundPathMax, kSoundFolder
#include "sound/system/sound_system.h"      // CSoundSystem: the interface every back-end fills in; PlaySoundShader
                                            //   (null when nothing plays; the emitter is not the caller's), Tick,
                                            //   ResolveSound (kinds 0 voice, 1 wave, 2 shader), GetVoiceWavePath,
                                            //   LoadSoundShaders / ParseSoundShaderFile (text or binarized; errors
                                            //   with file and line, earlier shaders stay), GetSoundShader (null for
                                            //   none), OpenStream (null on failure), "sndsys" commands and the path
                                            //   element "music_sys"
#include "sound/system/sound_shader.h"      // CSoundSystem::t_sound_shader: the shader record and its accessors
                                            //   (random gain and pitch 1.0 without a range, GetWave null out of range)
#include "sound/system/music_system.h"      // CMusicSystem: the music player's interface; plays through its owner
                                            //   sound system (SetSoundSystem)
#include "sound/music/music_system_impl.h"  // CMusicSystemImpl ("music_system"): one looping streamed track under
                                            //   DATA\SOUNDS\MUSIC, cross-fades, mutes, cut-scene fades (core events);
                                            //   0 and "cannto play music" when a track cannot be made
#include "sound/null/null_sound_system.h"   // CNULLSoundSystem ("soundsys_null"): plays nothing, one shared emitter,
                                            //   kNullSoundId for every path; its tick leaves the music alone
#include "sound/openal/openal_sound_system.h"  // COpenALSoundSystem ("soundsys_openal"): Init loads the library
                                            //   (openal_dll, a plain file name: root folder first, else the system's
                                            //   search; 0 and the core falls back without a device), plays through
                                            //   up to 128 channels; sound ids stale-safe (an old id answers 0);
                                            //   UseLoopback / RenderLoopback / SetTimeSource for tests
#include "sound/openal/openal_table.h"      // COpenALTable: the 87 entry points by name (Load 0 when one is missing;
                                            //   an empty table answers 0), LoadWAVMemory (never past the memory,
                                            //   whole frames), UnloadWAV
#include "sound/openal/openal_emitter.h"    // COpenALSoundEmitter: a one-shot's handle; resolves to nothing once freed
#include "sound/a3d/a3d_sound_system.h"    // CA3DSoundSystem ("soundsys_a3d"): one A3D source per sound, shared
                                            //   samples, byte-bounded cache, one-shot limits; Init 0 without an A3D
                                            //   provider (platform/a3d), so the core falls back to the silent one
#include "sound/occlusion/sound_occl_cache.h"  // CSndOcclCache: per-sound occlusion 0..1, re-tested every 0.333 s
                                            //   (+ jitter), moving 2.5/s; 512 entries; clear without a scene
#include "sound/system/sound_paths.h"       // SoundFilePath: DATA\SOUNDS in front unless contained; empty when too long
#include "sound/system/sound_id_pool.h"     // CSoundIdPool: records behind stale-safe ids (never 0 or kNullSoundId)
#include "sound/system/object_free_list.h"  // CObjectFreeList: objects made in place, never returned while it lives
#include "sound/streaming/snd_stream.h"     // CSndStreamBase: GetData (whole frames; 1 while open), Rewind, formats
#include "sound/streaming/stream_wav.h"     // CSndStreamWav ("sndstream_wav"): the 44-byte WAVE layout, read-only
#include "sound/streaming/stream_ogg.h"     // CSndStreamOgg ("sndstream_ogg"): one logical Vorbis stream; DecodeAll
                                            //   (exactly the claimed length, else 0; memory grows with the data)
