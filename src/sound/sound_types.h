// Values every caller of the sound system shares: sound ids, the creation
// flags of sounds (which are also the flag word of sound shaders), the body
// channels of shaders and the longest sound path.
#pragma once

#include <cstdint>

// A sound the back-end handed out: 32-bit, 0 for none, never a pointer. The silent back-end
// answers kNullSoundId for every sound.
using t_sound_id = uint32_t;
constexpr t_sound_id kNoSound = 0;
constexpr t_sound_id kNullSoundId = 0xFACEFACE;

// Creation flags of sounds and flag word of sound shaders.
enum ESoundFlags : uint32_t {
    SND_STREAMING = 0x1,          // read piece by piece through a sound stream
    SND_3D = 0x2,                 // placed in the world (shader flag)
    SND_2D = 0x4,                 // head-relative (shader flag)
    SND_A3D_STREAMING = 0x8,      // the A3D back-end's source streams
    SND_TRACE_BY_AI = 0x10,       // the AI soundscape tests it for obstruction (shader flag)
    SND_MUSIC = 0x40,             // no environment volume, follows the global pitch
    SND_DONT_CHANGE_PITCH = 0x80, // carried with the sound; no back-end acts on it
    SND_VOICE = 0x100,            // played at the voices volume
    SND_HIGH_PRIORITY = 0x200,    // base priority 1.0
    SND_MIDDLE_PRIORITY = 0x400,  // base priority 0.75 (neither: 0.5)
    SND_LOW_PRIORITY = 0x800,     // base priority 0.5 (shader flag)
    SND_PRECACHE = 0x100000,      // waves loaded when the back-end starts (shader flag)
};

// Where on its source a shader's sound comes from; the position source decides what each means.
enum ESoundChannel : int32_t {
    SND_CHANNEL_HEAD = 0,
    SND_CHANNEL_PIVOT = 1,
    SND_CHANNEL_WEAPON = 2,
    SND_CHANNEL_LOCAL = 3,
    SND_CHANNEL_FOOT = 4,
    SND_CHANNEL_NONE = 9999,
};

// Longest sound path (without its terminator): a longer one names no sound.
constexpr int kSoundPathMax = 771;

// The folder every sound path is relative to unless it already contains it.
constexpr const char* kSoundFolder = "DATA\\SOUNDS";
