// CSoundSystem: the one sound-system object of the engine, made by the core
// at start-up under the factory name "Soundsystem\soundsystem backend" gives
// and reached as the core's CSoundSystemIface. It owns what every back-end
// shares: the sound shaders of the .vsnd_def files (read once, by the
// constructor), the music system, PlaySoundShader, precaching of shader
// waves, the base tick, the classification of sound names and the reverb and
// EAX commands of the path element "sndsys". The back-ends (OpenAL, A3D, the
// silent one) fill in the operations left pure here. Sounds play either
// through an emitter that the back-end frees by itself when the sound ends
// (one-shots), or through a sound id that the caller keeps and releases
// (scene sounds, music tracks). Main thread only; nothing locks.
#pragma once

#include "core/core_imports.h"
#include "core/lists/name_map.h"
#include "script/object/script_object.h"
#include "sound/sound_types.h"

#include <cstdint>
#include <memory>
#include <string>

class CEngineCore;
class CIStream;
class CMusicSystem;
class CRendDevice;
class CSndStreamBase;
class CSoundEmitter;
struct Matrix44;

class CSoundSystem : public CScriptObject, public CSoundSystemIface {
    CV_DECLARE_RTTI()

public:
    // One sound shader (sound/system/sound_shader.h).
    struct t_sound_shader;

    // Sets up the empty shader table, reflects enable_test, loads every sound-shader file
    // (LoadSoundShaders) and creates the music system of the core's factory "music_system"
    // (kept only when it is a CMusicSystem; anything else is deleted).
    explicit CSoundSystem(CEngineCore* core);
    // Deletes the music system and every shader.
    ~CSoundSystem() override;
    CSoundSystem(const CSoundSystem&) = delete;
    CSoundSystem& operator=(const CSoundSystem&) = delete;

    void* QueryInterface(uint32_t crc, uint32_t code) override;
    CEngineCore* GetCore() const { return m_core; }

    // ---- operations every back-end shares ----
    // The music system, or null.
    virtual CMusicSystem* GetMusicSystem() { return m_music.get(); }
    // Updates the music system and lets the core's effect events drop impact times older than
    // 45 seconds and move their sounds that follow objects (when the core has them) → 1; the
    // silent back-end returns at once.
    virtual int Tick(float time, float step);
    virtual int Update() { return 1; }
    void ResetOcclusionCache() override {}
    // Starts the named shader (never overridden): for a 3-D shader at the position the source
    // gives for the context and the shader's channel, unless the listener (when given and it
    // answers) is farther than the shader's max_dist; with a random wave, gain and pitch.
    // → the back-end's emitter (not owned by the caller), or null when nothing plays.
    CSoundEmitter* PlaySoundShader(const char* name, CObjSndSpatialReqHandler* source, CBaseObject* context,
                                   float gain_scale, float gain_offset, int32_t reserved,
                                   CSndListenerQuery* listener) final;
    // Stops the music system (nothing without one).
    void ShutdownMusic() override;

    // ---- what each back-end supplies ----
    int Init() override = 0;
    // The back-end's object size plus GetSampleMemSize.
    virtual int32_t GetMemSize() = 0;
    // Bytes of loaded sample data.
    virtual int32_t GetSampleMemSize() = 0;
    // 1 only for the silent back-end.
    virtual int IsNullSystem() = 0;
    virtual int MuteSounds(int flag) = 0;
    virtual int IsMuted() = 0;
    int IsSuspended() { return IsMuted(); }
    virtual int GetPlayingSoundCount() = 0;
    // The master volume 0..1.
    int SetVolume(float volume) override = 0;
    float GetVolume() override { return 0.0f; }
    virtual int SetVoicesVolume(float volume) = 0;
    virtual int SetEnviVolume(float volume) = 0;
    virtual float GetVoicesVolume() = 0;
    virtual float GetEnviVolume() = 0;
    virtual int SetGlobalPitch(float) { return 0; }
    virtual float GetGlobalPitch() { return 1.0f; }
    // The listener's world matrix.
    virtual int SetListener(const Matrix44* world) = 0;
    virtual void GetListenerPosition(float* x, float* y, float* z) = 0;
    void GetListenerPos(Vec3* out) { GetListenerPosition(&out->x, &out->y, &out->z); }

    // A one-shot 3-D sound, configured and started: wave path, creation flags, position,
    // distances, rolloff, volume, the duration out (may be null), the owner (may be null),
    // reserved, loop flag → its emitter, freed by the back-end when the sound ends; null when
    // refused.
    virtual CSoundEmitter* PlayOneShot3D(const char* wave, uint32_t flags, const Vec3* position, float min_dist,
                                         float max_dist, float rolloff, float volume, float* duration,
                                         CBaseObject* owner, int32_t reserved, int loop) = 0;
    // The same for a head-relative sound.
    virtual CSoundEmitter* PlayOneShot2D(const char* wave, uint32_t flags, float volume, float* duration,
                                         int loop) = 0;
    // Releases every one-shot sound.
    virtual void ReleaseOneShots() = 0;
    // A stopped 3-D sound without an emitter → its id, kNoSound on failure; release with
    // ReleaseSound.
    t_sound_id CreateSoundEmitter(const char* wave, uint32_t flags) override = 0;
    // The same for a head-relative sound.
    virtual t_sound_id CreateSoundEmitter2D(const char* wave, uint32_t flags) = 0;
    // Stops and frees the sound.
    void ReleaseSound(t_sound_id sound) override = 0;

    // Operations on one sound (an unknown id does nothing and answers 0 or 0.0).
    virtual int SetPlaying(t_sound_id sound, int play, int loop) = 0;
    virtual int SetSoundPosition(t_sound_id sound, const Vec3* position) = 0;
    virtual int SetSoundOrientation(t_sound_id sound, const Vec3* front, const Vec3* up) = 0;
    virtual void SetSoundDistances(t_sound_id sound, float min_dist, float max_dist) = 0;
    virtual void SetSoundVolume(t_sound_id sound, float volume) = 0;
    virtual void SetSoundPriority(t_sound_id sound, float priority) = 0;
    virtual void SetSoundRolloff(t_sound_id sound, float rolloff) = 0;
    // The current audible level.
    virtual float GetSoundLevel(t_sound_id sound) = 0;
    virtual float GetSoundDuration(t_sound_id sound) = 0;
    virtual int SetSoundPitch(t_sound_id sound, float pitch) = 0;
    virtual float GetSoundPitch(t_sound_id sound) = 0;
    // Inner and outer angle in radians, outer gain.
    virtual int SetSoundCone(t_sound_id sound, float inner, float outer, float outer_gain) = 0;
    virtual int GetSoundCone(t_sound_id sound, float* inner, float* outer, float* outer_gain) = 0;
    virtual int RewindSound(t_sound_id sound) = 0;
    virtual int IsSoundPlaying(t_sound_id sound) = 0;
    virtual int GetOneShotCount() = 0;

    // ---- reverb, caches and diagnostics (the defaults do nothing) ----
    virtual void EnableEAX() {}
    virtual void DisableEAX() {}
    virtual int ReverbOn() { return 0; }
    virtual int ReverbOff() { return 0; }
    virtual int SetReverbPreset(const char*, float, float) { return 0; }
    // Level 0..1; negative: the effect's default.
    virtual int SetReverbationLevel(float) { return 0; }
    virtual int SetDecayTime(float) { return 0; }
    virtual int32_t GetCacheMemSize() { return 0; }
    virtual int GetCacheCount() { return 0; }
    virtual void DumpCache() {}
    virtual int PrecacheSound(const char*) { return 1; }
    void Dump() override {}
    // What the name is → 1 with the kind: 0 a voice line (a key of the core's string table), 2 a
    // sound shader, 1 a wave file under DATA\SOUNDS (at most kSoundPathMax characters with the
    // folder); 0 for anything else.
    virtual int ResolveSound(const char* name, int32_t* kind);
    // "DATA\SOUNDS\CHARACTERS\<name>.wav" upper-cased; empty when longer than kSoundPathMax.
    virtual std::string GetVoiceWavePath(const char* name);
    std::string GetVoicePath(const char* name) { return GetVoiceWavePath(name); }
    // No back-end supports it: empty.
    virtual std::string GetSoundPath(const char*) { return std::string(); }
    // Two reserved operations whose answers every back-end keeps.
    virtual int ReservedQuery0(int32_t) { return 0; }
    virtual int ReservedQuery1(int32_t) { return 1; }
    virtual void DrawHearableSounds(int32_t, int32_t, CRendDevice*) {}
    // The reserved word (0).
    virtual uint32_t GetUserData() { return m_user_data; }

    // ---- sound shaders ----
    // Reads every DATA\SOUNDS\*.vsnd_def, reports the count of files and errors and shows one
    // box when a file failed → 1; 0 when the file search fails.
    int LoadSoundShaders();
    // Reads one file (text or binarized, told by its first byte) into the table; a later
    // shader replaces an earlier one of its name → 1; 0 when the file cannot be opened or on a
    // syntax error (reported with file and line; the shaders before it stay).
    int ParseSoundShaderFile(const char* path);
    // The shader of that name (letter case ignored), or null.
    t_sound_shader* GetSoundShader(const char* name);
    int32_t GetSoundShaderCount() const { return int32_t(m_shaders.size()); }
    // A shader one of whose waves names the file of the path (both taken under DATA\SOUNDS, letter
    // case ignored; the path may carry the root folder in front), or null.
    const t_sound_shader* FindShaderOfWave(const char* path);

    // A sound stream on the path (put under DATA\SOUNDS unless it starts with it, upper-cased),
    // made by the stream factory of its extension (.wav, .ogg) and opened → the stream (the
    // caller owns it), or null: another extension, or the file does not open (reported).
    std::unique_ptr<CSndStreamBase> OpenStream(const char* path);

    // "sndsys" commands: "ReverbOn", "ReverbOff", "SetReverbPreset" (string, float, float),
    // "SetReverbationLevel" (float), "SetDecayTime" (float), "EnableEAX", "DisableEAX" put their
    // result into item 0 → 1; a missing or mistyped parameter → 0. Others go to the script object.
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override;
    using CScriptObject::CVarCall;
    // "music_sys" (letter case ignored) is the music system while there is one.
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override;

    int32_t enable_test = 0;  // reflected; nothing here reads it

protected:
    // Requests PrecacheSound for every wave of the shaders flagged precache and reports what the
    // cache then holds (a back-end's Init calls it when its configuration asks).
    void PrecacheShaderWaves();

private:
    // Puts the shader into the table, replacing (and deleting) one of its name.
    void AddShader(std::unique_ptr<t_sound_shader> shader);

    CEngineCore* m_core;
    std::unique_ptr<CMusicSystem> m_music;
    uint32_t m_user_data = 0;
    CNoCaseNameMap<std::unique_ptr<t_sound_shader>> m_shaders;
};
