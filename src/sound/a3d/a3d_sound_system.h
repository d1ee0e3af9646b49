// CA3DSoundSystem ("soundsys_a3d"): the back-end on the A3D interface of
// platform/a3d. A3D mixes and positions the sounds itself: every sound is one
// A3D source, a duplicate of its sample entry's source (streamed sounds own
// theirs), samples are shared by key and kept in a byte-bounded cache, and
// one-shots are limited in number and released once ended or inaudible.
// Without an installed A3D provider Init fails and the core falls back to
// the silent back-end.
#pragma once

#include "foundation/object/sound_emitter.h"
#include "platform/a3d/a3d.h"
#include "script/object/script_global_var.h"
#include "sound/system/object_free_list.h"
#include "sound/system/sound_id_pool.h"
#include "sound/system/sound_system.h"

#include <algorithm>
#include <cstdint>
#include <list>
#include <map>
#include <string>

class CA3DSoundSystem;

// The handle of a one-shot of the A3D back-end; resolves to nothing once the sound is released.
class CA3DSoundEmitter : public CSoundEmitter {
public:
    CA3DSoundEmitter(const CBaseObject* owner, t_sound_id sound, CA3DSoundSystem* system)
        : CSoundEmitter(owner), m_sound(sound), m_system(system)
    {
    }
    int SetPosition(const Vec3* position) override;
    int SetOrientation(const Vec3* front, const Vec3* up) override;
    int SetCone(float inner, float outer, float outer_gain) override;
    int SetVolume(float volume) override;
    int SetPitch(float pitch) override;
    int Play(int loop) override;
    int Stop() override;
    // Flags the sound released: the next Update stops and frees it → 1.
    int StopAndRelease() override;
    // 0.0: this back-end's emitters do not tell their duration (the one-shot operations hand it out).
    float GetDuration() override;
    uint32_t GetSoundId() override { return m_sound; }

private:
    t_sound_id m_sound;
    CA3DSoundSystem* m_system;
};

class CA3DSoundSystem : public CSoundSystem {
    CV_DECLARE_RTTI()

public:
    // Record flags.
    enum : uint32_t { REC_MP3 = 0x1, REC_OWNS_SOURCE = 0x2, REC_RELEASED = 0x4, REC_ONE_SHOT = 0x8 };
    // The internal creation flag of the one-shot operations.
    static constexpr uint32_t kOneShotFlag = 0x80000;
    static constexpr float kInaudibleLevel = 0.005f;

    struct t_sample {
        std::string key;
        int32_t ref_count = 0;
        int32_t size = 0;
        IA3dVoice* source = nullptr;
        bool cached = false;
    };
    struct t_record {
        IA3dVoice* source = nullptr;
        t_sample* sample = nullptr;
        CA3DSoundEmitter* emitter = nullptr;
        uint32_t flags = 0;
    };

    explicit CA3DSoundSystem(CEngineCore* core);
    // Empties the sample cache, then Done.
    ~CA3DSoundSystem() override;

    int Init() override;
    // Releases every one-shot, the system streamer, every other sound (scene sounds included),
    // every sample, the listener and the object.
    void Done() override;
    int Tick(float time, float step) override;
    int Update() override;
    int32_t GetMemSize() override;
    int32_t GetSampleMemSize() override;
    int IsNullSystem() override { return 0; }
    int MuteSounds(int flag) override;
    int IsMuted() override { return m_muted; }
    int GetPlayingSoundCount() override { return 0; }
    int SetVolume(float volume) override;
    float GetVolume() override;
    int SetVoicesVolume(float) override { return 1; }
    int SetEnviVolume(float) override { return 1; }
    float GetVoicesVolume() override { return 1.0f; }
    float GetEnviVolume() override { return 1.0f; }
    int SetListener(const Matrix44* world) override;
    void GetListenerPosition(float* x, float* y, float* z) override { *x = *y = *z = 0.0f; }
    CSoundEmitter* PlayOneShot3D(const char* wave, uint32_t flags, const Vec3* position, float min_dist,
                                 float max_dist, float rolloff, float volume, float* duration, CBaseObject* owner,
                                 int32_t reserved, int loop) override;
    CSoundEmitter* PlayOneShot2D(const char* wave, uint32_t flags, float volume, float* duration, int loop) override;
    void ReleaseOneShots() override;
    t_sound_id CreateSoundEmitter(const char* wave, uint32_t flags) override;
    t_sound_id CreateSoundEmitter2D(const char* wave, uint32_t flags) override;
    void ReleaseSound(t_sound_id sound) override;
    int SetPlaying(t_sound_id sound, int play, int loop) override;
    int SetSoundPosition(t_sound_id sound, const Vec3* position) override;
    int SetSoundOrientation(t_sound_id sound, const Vec3* front, const Vec3* up) override;
    void SetSoundDistances(t_sound_id sound, float min_dist, float max_dist) override;
    void SetSoundVolume(t_sound_id sound, float volume) override;
    void SetSoundPriority(t_sound_id sound, float priority) override;
    void SetSoundRolloff(t_sound_id sound, float rolloff) override;
    float GetSoundLevel(t_sound_id sound) override;
    // Size over bytes per second of the wave format; 0.0 when the format has a zero field.
    float GetSoundDuration(t_sound_id sound) override;
    int SetSoundPitch(t_sound_id sound, float pitch) override;
    float GetSoundPitch(t_sound_id sound) override;
    int SetSoundCone(t_sound_id sound, float inner, float outer, float outer_gain) override;
    int GetSoundCone(t_sound_id sound, float* inner, float* outer, float* outer_gain) override;
    int RewindSound(t_sound_id sound) override;
    int IsSoundPlaying(t_sound_id sound) override;
    int GetOneShotCount() override { return int(m_one_shots.size()); }
    // The cached bytes (at most INT32_MAX).
    int32_t GetCacheMemSize() override { return int32_t(std::min<int64_t>(m_cache_bytes, INT32_MAX)); }
    int GetCacheCount() override { return int(m_cache.size()); }
    void DumpCache() override;
    void Dump() override;

    // The sample of that key, or null.
    t_sample* FindSample(const std::string& key);
    // Drops one reference; at zero the source is stopped and released and the sample forgotten.
    void ReleaseSample(t_sample* sample);
    // Releases flagged, ended and inaudible one-shots (at most 512 per call).
    void ReleaseEndedOneShots();
    t_record* FindRecord(t_sound_id sound) { return m_records.Find(sound); }
    t_sound_id GetSystemStreamer() const { return m_streamer; }

    int32_t playing_emitters = 0;  // reflected
    // The reflected members global_eq (A3D's equaliser, written clamped to [0, 1]) and
    // n_fallback_srcs (A3D's fallback sources, written clamped to [0, 128]), read from and written
    // to A3D; 0 without the A3D object.
    static int A3DMemberAccessor(void* object, int32_t selector, CNTuple* value, int direction);

private:
    // Loads a new sample into a new source → the sample, or null (reported).
    t_sample* LoadSample(const char* path, const std::string& key, uint32_t flags);
    // The shared part of the one-shot operations → the sound, or kNoSound when refused.
    t_sound_id StartOneShot(const char* wave, uint32_t flags, int limit, bool two_d, float* duration);
    // Puts the sound's sample into the cache (evicting the least recently used over budget).
    void CacheSample(t_sample* sample);
    // Logs the caps block under its title when the query succeeds.
    void LogCaps(const char* title, t_a3d_result result, const t_a3d_caps& caps);
    // Reports "%s: %s" with the error name → 0.
    int Fail(const char* who, t_a3d_result result);

    CScriptGlobalVar m_cfg_max_hw_3d, m_cfg_verbose, m_cfg_max_one_shots, m_cfg_monitor_io, m_cfg_cache_size,
        m_cfg_distance_scale, m_cfg_fallback_sources;
    IA3dRoot* m_a3d = nullptr;
    IA3dEar* m_listener = nullptr;
    int m_muted = 0;
    t_sound_id m_streamer = kNoSound;
    int32_t m_stream_counter = 0;
    std::map<std::string, t_sample*> m_samples;
    std::list<t_sound_id> m_one_shots;  // oldest first
    std::list<t_sample*> m_cache;       // most recently used first
    int64_t m_cache_bytes = 0;
    int64_t m_cache_budget = 0;  // cache_size MB: 64-bit, as a budget of 2048 MB or more needs
    CSoundIdPool<t_record> m_records;
    CObjectFreeList<CA3DSoundEmitter> m_emitters;
};
