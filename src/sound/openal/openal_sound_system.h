// COpenALSoundSystem ("soundsys_openal"): the back-end that plays. It loads
// an OpenAL library at run time (COpenALTable), opens a device and a context,
// allocates up to 128 OpenAL sources as channels and keeps every sound as a
// record (t_emitter) whether or not it has a channel. Each update scores the
// playing records by audible gain and age, gives the channels to the best,
// sends changed parameters, refills streamed sounds' buffer queues and
// applies occlusion (EFX filters through the EAX stand-in, or a lower gain).
// Whole waves live in OpenAL buffers, shared by path, with a byte-bounded
// most-recently-used cache. Positions handed to OpenAL have y and z swapped
// (the world is z up, OpenAL y up).
//
// The files: openal_init.cpp (configuration, Init, Done, tick, listener,
// commands), openal_waves.cpp (wave loading and the cache), openal_sounds.cpp
// (records, creation and per-sound operations), openal_voices.cpp (the update
// pass, channels and streams), openal_eax.cpp (EAX detection and reverb),
// openal_hearable.cpp (the debug list). Main thread only.
//
// Tests set a loopback format before Init (UseLoopback): the device is then
// OpenAL Soft's loopback device, mixed into memory by RenderLoopback, with
// HRTF off; and they replace the real-time source (SetTimeSource).
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/strings/shared_str.h"
#include "script/object/script_global_var.h"
#include "sound/occlusion/sound_occl_cache.h"
#include "sound/openal/openal_table.h"
#include "sound/streaming/snd_stream.h"
#include "sound/system/object_free_list.h"
#include "sound/system/sound_id_pool.h"
#include "sound/system/sound_system.h"

#include <AL/alext.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

class CEAXOnEFX;
class COpenALSoundEmitter;
class IEAXProperties;
struct t_eax_guid;

class COpenALSoundSystem : public CSoundSystem {
    CV_DECLARE_RTTI()

public:
    static constexpr int kMaxSources = 128;
    static constexpr int kMaxCandidates = 1023;
    static constexpr int kMaxHearable = 32;
    static constexpr int kStreamBuffers = 4;
    static constexpr int kChunkFrames = 16384;
    static constexpr float kPriorityLimit = 2250000.0f;  // 1500 units, squared
    static constexpr int32_t kFullPriority = 16777216;
    static constexpr const char* kWho = "OpenAL soundsystem";
    static constexpr const char* kConfigScript = "CONFIG\\OPENAL\\openal_soundsys.script";

    // Record flags.
    enum ERecordFlags : uint32_t {
        REC_PLAYING = 0x1,
        REC_LOOPING = 0x2,
        REC_ONE_SHOT = 0x4,
        REC_RELEASED = 0x8,
        REC_STREAMING = 0x10,
        REC_HEAD_RELATIVE = 0x20,
        REC_MUSIC = 0x80,
        REC_VOICE = 0x200,
        REC_CHANGED = 0x10000,
    };

    // A loaded wave: its OpenAL buffer and samples.
    struct t_wave_data {
        ALuint buffer = 0;
        ALenum format = 0;
        int32_t size = 0;
        void* data = nullptr;  // the wave reader's block (owned), or decoded's bytes
        int32_t frequency = 0;
        ALboolean loop = AL_FALSE;
        float duration = 0.0f;
        bool allocated_here = false;  // decoded Ogg: the samples are in decoded
        std::vector<uint8_t> decoded;
    };
    // One loaded wave path.
    struct t_wave_entry {
        CSharedStr name;
        t_wave_data wave;
        int32_t ref_count = 0;
        bool cached = false;
        std::list<t_wave_entry*>::iterator cache_node;
    };
    // One sound. Positions and directions are in OpenAL axes.
    struct t_emitter {
        uint32_t flags = 0;
        Vec3 position;
        Vec3 direction;
        Vec3 up;
        float min_dist = 0.0f;
        float max_dist = 100.0f;
        float volume = 1.0f;
        float rolloff = 1.0f;
        float pitch = 1.0f;
        float cone_inner = 360.0f;
        float cone_outer = 360.0f;
        float cone_outer_gain = 1.0f;
        float occlusion = 0.0f;
        float obstruction = 0.0f;
        float start_time = -1.0f;
        float elapsed = 0.0f;
        float start_offset = 0.0f;
        t_wave_entry* wave = nullptr;
        t_emitter* prev = nullptr;  // its list (one-shots or scene sounds)
        t_emitter* next = nullptr;
        COpenALSoundEmitter* handle = nullptr;
        std::unique_ptr<CSndStreamBase> stream;
        t_sound_id id = kNoSound;
    };
    // A channel: one OpenAL source and the sound on it (kNoSound: free).
    struct t_channel {
        int32_t index = 0;
        ALuint source = 0;
        t_sound_id sound = kNoSound;
        int32_t next_free = -1;
    };
    // The buffer queue of a streamed sound on a channel.
    struct t_stream_state {
        ALuint buffers[kStreamBuffers] = {};
        std::unique_ptr<uint8_t[]> chunks[kStreamBuffers];
        uint32_t chunk_size = 0;
        int32_t ring_start = 0;
        int32_t queued = 0;
        bool active = false;
    };
    // A sound heard in the last pass.
    struct t_hearable {
        t_sound_id sound;
        int32_t priority;
        float play_time;
    };

    explicit COpenALSoundSystem(CEngineCore* core);
    // Done.
    ~COpenALSoundSystem() override;
    // Runs "OnDestroy" and releases everything Init made (one-shots and scene sounds, the wave
    // cache, stream buffers, sources, context, device, library), then the script object's part.
    // The destructor and a failing Init call it.
    void Done() override;
    COpenALSoundSystem(const COpenALSoundSystem&) = delete;
    COpenALSoundSystem& operator=(const COpenALSoundSystem&) = delete;

    // ---- for tests ----
    // Before Init: open OpenAL Soft's loopback device in place of a real one, stereo float at the
    // frequency, HRTF off.
    void UseLoopback(int32_t frequency) { m_loopback_frequency = frequency; }
    // Mixes frames stereo frames into the samples (2 floats each) → 1; 0 without a loopback device.
    int RenderLoopback(float* samples, int32_t frames);
    // The real time in seconds that Tick reads (default GetTimeSec).
    void SetTimeSource(std::function<double()> now) { m_now = std::move(now); }

    // ---- CSoundSystem ----
    // Advances the clock by the real time since the last tick (none while disabled), then the
    // base tick with the clock and the step → 1.
    int Tick(float time, float step) override;
    // Unless disabled: the update pass with the scaled step, then the EAX commit → 1.
    int Update() override;
    void ResetOcclusionCache() override { m_occlusion.Reset(); }
    int Init() override;
    int32_t GetMemSize() override { return int32_t(sizeof(COpenALSoundSystem)) + GetSampleMemSize(); }
    int32_t GetSampleMemSize() override { return 0; }
    int IsNullSystem() override { return 0; }
    // Listener gain 0 while muted (music keeps its channels), else the master volume.
    int MuteSounds(int flag) override;
    int IsMuted() override { return m_muted; }
    int GetPlayingSoundCount() override { return m_scene_count + m_one_shot_count; }
    // The master volume, also the listener gain (also while muted).
    int SetVolume(float volume) override;
    float GetVolume() override { return m_master_volume; }
    int SetVoicesVolume(float volume) override;
    int SetEnviVolume(float volume) override;
    float GetVoicesVolume() override { return m_voices_volume; }
    float GetEnviVolume() override { return m_envi_volume; }
    int SetGlobalPitch(float pitch) override;
    float GetGlobalPitch() override { return global_pitch; }
    int SetListener(const Matrix44* world) override;
    void GetListenerPosition(float* x, float* y, float* z) override;
    CSoundEmitter* PlayOneShot3D(const char* wave, uint32_t flags, const Vec3* position, float min_dist,
                                 float max_dist, float rolloff, float volume, float* duration, CBaseObject* owner,
                                 int32_t reserved, int loop) override;
    CSoundEmitter* PlayOneShot2D(const char* wave, uint32_t flags, float volume, float* duration, int loop) override;
    // Flags every one-shot released and frees them at once (a pass with step -1).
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
    // Not supported here: 0.0.
    float GetSoundLevel(t_sound_id) override { return 0.0f; }
    float GetSoundDuration(t_sound_id sound) override;
    int SetSoundPitch(t_sound_id sound, float pitch) override;
    float GetSoundPitch(t_sound_id sound) override;
    int SetSoundCone(t_sound_id sound, float inner, float outer, float outer_gain) override;
    int GetSoundCone(t_sound_id sound, float* inner, float* outer, float* outer_gain) override;
    // Reports "rewind currently not supported"; flags the sound changed → 1.
    int RewindSound(t_sound_id sound) override;
    int IsSoundPlaying(t_sound_id sound) override;
    int GetOneShotCount() override { return m_one_shot_count; }
    void EnableEAX() override;
    void DisableEAX() override;
    int ReverbOn() override;
    int ReverbOff() override;
    int SetReverbPreset(const char* name, float level, float decay) override;
    int SetReverbationLevel(float level) override;
    int SetDecayTime(float seconds) override;
    int32_t GetCacheMemSize() override { return int32_t(m_cache_bytes); }
    int GetCacheCount() override { return int(m_cache.size()); }
    void DumpCache() override;
    int PrecacheSound(const char* path) override;
    void Dump() override;
    void DrawHearableSounds(int32_t x, int32_t y, CRendDevice* device) override;
    // The start offset in seconds, used when the sound next gets a channel → 1.
    int SetSoundStartOffset(t_sound_id sound, float seconds);

    // "MuteSounds" (int), "SetGlobalVolume" (float: "Soundsystem\volume"), "GetGlobalVolume",
    // "SetVoicesVolume" (float), "SetEnviVolume" (float), then the CSoundSystem commands.
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override;
    using CSoundSystem::CVarCall;

    // ---- the update pass (openal_voices.cpp) ----
    // Scores every playing record, gives the channels to the best and frees the rest; step <= 0
    // advances no time (ReleaseOneShots passes -1).
    void UpdatePlayingSounds(float step);
    // trunc((0.5 age term + 0.5 min(gain, 1)) * 16777216); 0 while muted (music excepted) or
    // inaudible.
    int32_t CalcPriority(t_emitter& record, float limit);
    // The gain the record is heard with, or -1 when it is not heard (stopped, beyond the limit
    // or its max distance, occluded below 0.00001).
    float CalcAudibleGain(t_emitter& record, float limit);
    void CalcOcclusion(t_emitter& record, float* occlusion, float* obstruction);
    // The channel that plays the sound (binary search over the channel index), or -1.
    int32_t FindChannelIdx(t_sound_id sound);

    // ---- what tests read ----
    t_emitter* FindRecord(t_sound_id sound) const { return m_records.Find(sound); }
    int32_t GetChannelCount() const { return int32_t(m_channels.size()); }
    const t_channel& GetChannel(int32_t index) const { return m_channels[size_t(index)]; }
    const std::vector<t_hearable>& GetHearableSounds() const { return m_hearable; }
    COpenALTable* GetTable() const { return m_al.get(); }
    int32_t GetEAXVersion() const { return m_eax_version; }
    // The EAX stand-in on EFX, or null (none, or the library's own EAX).
    CEAXOnEFX* GetEAXOnEFX() const { return m_efx; }
    int IsEAXEnabled() const { return m_eax_enabled; }
    // Reads an EAX property back → 0 on success (an error code without the stand-in).
    int EAXGet(const t_eax_guid* set, uint32_t property, ALuint source, void* value, uint32_t size);
    CSndOcclCache& GetOcclusionCache() { return m_occlusion; }
    float GetClock() const { return m_clock; }
    int32_t GetLoadedWaveCount() const { return int32_t(m_waves.size()); }

    // Reflected members ("sndsys" paths).
    int32_t disable = 0;
    float global_pitch = 1.0f;
    float global_occlusion = 0.0f;
    float global_obstruction = 0.0f;

private:
    struct t_nocase_less {
        bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
    };
    struct t_candidate {
        int32_t priority;
        t_emitter* record;
    };
    // A doubly linked list of records (one-shots or scene sounds).
    struct t_record_list {
        t_emitter* first = nullptr;
        t_emitter* last = nullptr;
    };

    // ---- set-up (openal_init.cpp) ----
    void BindConfiguration();
    // The library path Init loads: openal_dll from the root folder when the file is there, else
    // by name → empty when openal_dll is no plain file name.
    std::string ChooseLibrary();
    int OpenDevice(bool default_device);
    int CreateContext();
    void LogDevice();
    int AllocateChannels();
    void ReleaseDevice();


    // ---- waves (openal_waves.cpp) ----
    // The loaded wave of the path with one more reference, loading it first → null on failure.
    t_wave_entry* GetWave(const char* path);
    t_wave_entry* LoadWav(const char* path);
    t_wave_entry* LoadOgg(const char* path);
    // Fills a new OpenAL buffer with the wave's samples → 1, or 0 on an OpenAL error.
    int UploadWave(t_wave_data& wave);
    t_wave_entry* AddWave(const char* path, t_wave_data wave);
    void ReleaseWave(t_wave_entry* entry);
    // Puts the wave at the front of the cache, evicting the least recently used waves that
    // exceed the budget → 1 when it is cached.
    int CacheWave(t_wave_entry* entry, bool quiet);
    void EmptyCache();

    // ---- records (openal_sounds.cpp) ----
    // A new record of the wave or stream (creation flag 0x1) in its list → null when the data
    // does not load.
    t_emitter* NewRecord(const char* path, uint32_t flags, bool one_shot);
    CSoundEmitter* StartOneShot(t_emitter* record, const Vec3* position, float min_dist, float max_dist,
                                float rolloff, float volume, float* duration, CBaseObject* owner);
    float RecordDuration(const t_emitter& record) const;
    // The record's list, its count, linking and unlinking.
    t_record_list& ListOf(const t_emitter& record) { return record.flags & REC_ONE_SHOT ? m_one_shots : m_scene_sounds; }
    void LinkRecord(t_emitter* record);
    void UnlinkRecord(t_emitter* record);
    void FlagAllChanged();

    // ---- channels and streams (openal_voices.cpp) ----
    bool IsFinished(const t_emitter& record) const;
    // Advances the playing record's time by step and makes it a candidate when it is heard
    // → false when the candidate list was full already (the scan stops).
    bool AddCandidate(t_emitter& record, float step);
    float GainOf(const t_emitter& record) const;
    void ApplyParams(ALuint source, t_emitter& record, bool attach_buffer, bool streaming);
    int AssignChannel(t_channel& channel, t_emitter& record);
    int FreeChannel(t_channel& channel);
    int StartStream(t_channel& channel, t_emitter& record);
    // Takes back the played buffers and fills at most two free ones → 1 when the stream has
    // finished (nothing queued and nothing more to read).
    int UpdateStream(t_channel& channel);
    // Reads one chunk of the record's stream into the ring slot's block → the bytes read.
    uint32_t ReadChunk(t_stream_state& stream, t_emitter& record, int32_t slot);
    // Uploads the slot's block into its buffer and queues it (an OpenAL error is an assertion).
    void QueueChunk(t_channel& channel, t_emitter& record, int32_t slot, uint32_t bytes);
    // Takes the channel off the free list for the record.
    void HoldChannel(t_channel& channel, t_emitter& record);
    void RebuildChannelIndex();

    // ---- EAX (openal_eax.cpp) ----
    // Clears the EAX state; with enable_eax, takes the library's EAX 5.0 to 2.0, else EAX 4.0 on
    // EFX when the device has ALC_EXT_EFX with a send.
    void DetectEAX();
    // Sets the FX slot 0 property to the value → 1 on success.
    int EAXSetSlot(uint32_t property, const void* value, uint32_t size);
    void EAXCommit();

    // Configuration variables of the script.
    CScriptGlobalVar m_cfg_openal_dll, m_cfg_preferred_device, m_cfg_min_sources, m_cfg_max_sources, m_cfg_verbose,
        m_cfg_cache_size, m_cfg_enable_eax, m_cfg_enable_occlusions, m_cfg_eax_occlusion_scale,
        m_cfg_eax_occlusion_bias, m_cfg_sw_occlusion_scale, m_cfg_sw_occlusion_bias, m_cfg_music_pitch_scale,
        m_cfg_enable_static_precaching, m_cfg_enable_hw_mixing, m_cfg_enable_hw_mixing_all_devices;

    std::unique_ptr<COpenALTable> m_al;
    std::map<std::string, std::unique_ptr<t_wave_entry>, t_nocase_less> m_waves;
    std::vector<t_candidate> m_candidates;
    std::vector<t_emitter*> m_release;
    std::vector<t_hearable> m_hearable;
    CSndOcclCache m_occlusion;
    CSoundIdPool<t_emitter> m_records;
    CObjectFreeList<COpenALSoundEmitter> m_emitters;
    t_record_list m_scene_sounds;
    t_record_list m_one_shots;
    int32_t m_scene_count = 0;
    int32_t m_one_shot_count = 0;
    ALCcontext* m_context = nullptr;
    ALCdevice* m_device = nullptr;
    int32_t m_eax_version = -1;
    int m_eax_enabled = 0;
    std::unique_ptr<IEAXProperties> m_eax;  // the EAXSet and EAXGet entry points
    CEAXOnEFX* m_efx = nullptr;             // m_eax when it is the stand-in on EFX
    int m_occlusions_enabled = 0;
    std::vector<t_channel> m_channels;
    int32_t m_free_head = -1;
    int32_t m_free_count = 0;
    std::vector<std::pair<t_sound_id, int32_t>> m_channel_index;  // (sound, channel) by sound
    bool m_channel_index_dirty = false;
    std::vector<t_stream_state> m_streams;
    std::list<t_wave_entry*> m_cache;  // most recently used first
    int64_t m_cache_bytes = 0;
    Vec3 m_listener_position;  // OpenAL axes
    Vec3 m_listener_at;
    Vec3 m_listener_up;
    Vec3 m_listener_world;
    float m_master_volume = 1.0f;
    float m_voices_volume = 1.0f;
    float m_envi_volume = 1.0f;
    float m_clock = 0.0f;
    float m_scaled_step = 0.0f;
    double m_last_real_time = -1.0;
    int m_muted = 0;
    float m_eax_occlusion_bias = 0.0f, m_eax_occlusion_scale = 1.0f;
    float m_sw_occlusion_bias = 0.0f, m_sw_occlusion_scale = 1.0f;
    float m_obstruction_scale = 1.0f, m_obstruction_bias = 0.0f;
    float m_music_pitch_scale = 0.8f;
    int32_t m_cache_limit_mb = 16;
    int m_verbose_on = 0;
    Matrix44 m_inverse_axes;

    int32_t m_loopback_frequency = 0;
    LPALCRENDERSAMPLESSOFT m_render_samples = nullptr;
    std::function<double()> m_now;
};
