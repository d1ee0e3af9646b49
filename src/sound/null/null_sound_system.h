// CNULLSoundSystem ("soundsys_null"): the back-end that plays nothing. The
// core uses it by default and when the configured back-end cannot be created
// or initialised. Shaders are still read and looked up and every operation
// succeeds; the one-shot operations hand out one shared do-nothing emitter
// (never deleted by callers) and every sound id is kNullSoundId. What is not
// overridden keeps the CSoundSystem default.
#pragma once

#include "foundation/object/sound_emitter.h"
#include "sound/system/sound_system.h"

class CNULLSoundSystem : public CSoundSystem {
    CV_DECLARE_RTTI()

public:
    explicit CNULLSoundSystem(CEngineCore* core) : CSoundSystem(core) {}

    // Logs "NULL sound system initialized" → 1.
    int Init() override;
    int32_t GetMemSize() override { return int32_t(sizeof(CNULLSoundSystem)); }
    int32_t GetSampleMemSize() override { return 0; }
    int IsNullSystem() override { return 1; }
    int MuteSounds(int) override { return 1; }
    int IsMuted() override { return 1; }
    int GetPlayingSoundCount() override { return 0; }
    int SetVolume(float) override { return 1; }
    int SetVoicesVolume(float) override { return 1; }
    int SetEnviVolume(float) override { return 1; }
    float GetVoicesVolume() override { return 0.0f; }
    float GetEnviVolume() override { return 0.0f; }
    int SetListener(const Matrix44*) override { return 1; }
    void GetListenerPosition(float* x, float* y, float* z) override { *x = *y = *z = 0.0f; }
    CSoundEmitter* PlayOneShot3D(const char*, uint32_t, const Vec3*, float, float, float, float, float*,
                                 CBaseObject*, int32_t, int) override
    {
        return &m_emitter;
    }
    CSoundEmitter* PlayOneShot2D(const char*, uint32_t, float, float*, int) override { return &m_emitter; }
    void ReleaseOneShots() override {}
    t_sound_id CreateSoundEmitter(const char*, uint32_t) override { return kNullSoundId; }
    t_sound_id CreateSoundEmitter2D(const char*, uint32_t) override { return kNullSoundId; }
    void ReleaseSound(t_sound_id) override {}
    int SetPlaying(t_sound_id, int, int) override { return 1; }
    int SetSoundPosition(t_sound_id, const Vec3*) override { return 1; }
    int SetSoundOrientation(t_sound_id, const Vec3*, const Vec3*) override { return 1; }
    void SetSoundDistances(t_sound_id, float, float) override {}
    void SetSoundVolume(t_sound_id, float) override {}
    void SetSoundPriority(t_sound_id, float) override {}
    void SetSoundRolloff(t_sound_id, float) override {}
    float GetSoundLevel(t_sound_id) override { return 0.0f; }
    float GetSoundDuration(t_sound_id) override { return 0.0f; }
    int SetSoundPitch(t_sound_id, float) override { return 1; }
    float GetSoundPitch(t_sound_id) override { return 1.0f; }
    int SetSoundCone(t_sound_id, float, float, float) override { return 1; }
    int GetSoundCone(t_sound_id, float* inner, float* outer, float* outer_gain) override;
    int RewindSound(t_sound_id) override { return 1; }
    int IsSoundPlaying(t_sound_id) override { return 0; }
    int GetOneShotCount() override { return 0; }

private:
    CSoundEmitter m_emitter{nullptr};
};
