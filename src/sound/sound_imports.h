// What the sound system needs of later subsystems: small interfaces that they
// fill in at start-up. Tests fill them in themselves.
//
// The imports and who fills them in:
//   ISoundAIHandoff   the game frame, installed with SetSoundAIHandoff: hands the 3-D sound
//                     shaders that AI characters may hear (AI maximum distance above 0) to the
//                     AI soundscape of the current scene. Unset, nothing is handed over.
//   CMusicSystem      the music player registers the factory "music_system" with the core; the
//                     sound system makes and owns one (sound/system/music_system.h)
//   CObjSndSpatialReqHandler, CSndListenerQuery  the core's position sources and listeners
//                     (core/core_imports.h), passed to PlaySoundShader by its callers
//   ISoundLineQuery   the scene, installed with SetSoundLineQuery: the line tests of the sound
//                     occlusion cache (CSndOcclCache). Unset, every sound is clear.
//   ISoundMusicClock  the scene or the game, installed with SetSoundMusicClock: the time of the
//                     game attached to a scene, the music system's clock. Unset (or without a
//                     current scene, or a scene without a game) the music runs on the core's time.
//   ISoundText2D      the render device's 2-D layer (CGFX2D), through the adapter that the game
//                     library installs with SetSoundText2D at start-up (static initialisation):
//                     the text operations with which the OpenAL back-end's DrawHearableSounds
//                     draws on the device it is given. Unset, nothing is drawn.
#pragma once

#include "foundation/math/vec3.h"
#include "sound/system/sound_system.h"

#include <cstdint>

class CRendDevice;

class ISoundAIHandoff {
public:
    virtual ~ISoundAIHandoff() = default;
    // A shader's sound starts at the position; source is the object that makes it (or null).
    virtual void OnSoundShaderPlayed(const Vec3& position, const CSoundSystem::t_sound_shader& shader,
                                     CBaseObject* source) = 0;
};

// Installs the hand-off (null: none); the caller keeps it alive while installed.
void SetSoundAIHandoff(ISoundAIHandoff* handoff);
// The installed hand-off, or null.
ISoundAIHandoff* GetSoundAIHandoff();

// The scene's line queries for the sound occlusion cache.
class ISoundLineQuery {
public:
    // A line query: from the listener to the sound (world positions), the object-kind mask and the
    // query flag (the cache asks with 0x810025 and 0x80000).
    struct t_line {
        Vec3 from;
        Vec3 to;
        uint32_t mask;
        uint32_t flag;
    };
    virtual ~ISoundLineQuery() = default;
    // 1 when this one scene object blocks the line (its own line test), else 0.
    virtual int ObjectBlocksLine(CBaseObject* scene_object, const t_line& line) = 0;
    // The first object of the scene that blocks the line, or null when the line is clear.
    virtual CBaseObject* FirstBlocker(CBaseObject* scene, const t_line& line) = 0;
};

// Installs the line queries (null: none); the caller keeps them alive while installed.
void SetSoundLineQuery(ISoundLineQuery* query);
ISoundLineQuery* GetSoundLineQuery();

// The text operations of the render device's 2-D layer that the hearable-sound list needs, each
// on the layer of the device given, in its virtual screen of 1024 by 768 units. Colours are ARGB.
class ISoundText2D {
public:
    virtual ~ISoundText2D() = default;
    // The output size (0, 0: the device's screen size).
    virtual void SetResolution(CRendDevice* device, float width, float height) = 0;
    // Text batch mode with the default font.
    virtual void BeginTextRendering(CRendDevice* device) = 0;
    // The text as it stands (no format directives) at (x, y) with the glyph size.
    virtual void Print(CRendDevice* device, uint32_t colour, float x, float y, float glyph_width, float glyph_height,
                       const char* text) = 0;
    // The same, first in the shadow colour at (x + 0.1 glyph width, y + 0.1 glyph height).
    virtual void PrintWithShadow(CRendDevice* device, uint32_t colour, uint32_t shadow, float x, float y,
                                 float glyph_width, float glyph_height, const char* text) = 0;
    virtual void EndTextRendering(CRendDevice* device) = 0;
    // Draws what is batched.
    virtual void Commit(CRendDevice* device) = 0;
};

// Installs the 2-D text layer (null: none); the caller keeps it alive while installed.
void SetSoundText2D(ISoundText2D* text);
ISoundText2D* GetSoundText2D();

// The music system's clock: the time of the game attached to a scene.
class ISoundMusicClock {
public:
    virtual ~ISoundMusicClock() = default;
    // 1 with the time (seconds) of the game attached to the scene, or 0 when it has none.
    virtual int GetSceneGameTime(CBaseObject* scene, float* time) = 0;
};

// Installs the clock (null: none); the caller keeps it alive while installed.
void SetSoundMusicClock(ISoundMusicClock* clock);
ISoundMusicClock* GetSoundMusicClock();
