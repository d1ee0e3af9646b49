// CSoundCue: an ambient sound source without a position ("sound_cue"): a
// helper with eight sound slots, each of which plays its sound now and then,
// after a random pause, at a random volume and with a given chance. The whole
// cue fades in when activated and out when deactivated (the commands
// "Activate" and "Deactivate", or its entity's events). The scene sound
// manager updates every cue of its scene and suspends and resumes them.
// Configuration paths reach a slot through the step "snd" and its index
// (0-7). Slot sounds are head-relative sounds of the sound system.
//
// Lifecycle: made for its scene (joining its sound manager, bound to the
// entity class "sound_cue"), read or copied; idle until activated; deleting
// it releases every slot's sound and leaves the manager. Main thread only.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"
#include "scene/object/helper_object.h"
#include "sound/sound_types.h"

#include <array>
#include <cstdint>
#include <memory>

class CSceneSndMgr;
class CSoundSystem;

class CSoundCue : public CHelperObject {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "sound_cue";
    static constexpr int32_t kRecordVersion = 1;
    static constexpr int32_t kSlotCount = 8;
    enum EState : int32_t { CUE_IDLE = 0, CUE_FADING_IN = 1, CUE_ON = 2, CUE_FADING_OUT = 3 };

    // One sound slot: ten reflected configuration members and the run-time fields.
    class t_snd_info : public CBaseObject {
        CV_DECLARE_RTTI()

    public:
        t_snd_info();
        // A slot for another cue: the configuration copied, the run-time fields at their defaults.
        void CopyConfig(const t_snd_info& other);

        CSharedStr sound_id;
        float chance = 0.0f;
        float min_timeout = 0.0f;
        float max_timeout = 0.0f;
        int32_t streaming = 0;
        int32_t no_overlap = 0;
        float min_volume = 1.0f;
        float max_volume = 1.0f;
        float min_pitch = 1.0f;
        float max_pitch = 1.0f;

        t_sound_id emitter = kNoSound;
        float next_time = -1.0f;
        float current_volume = 0.0f;
        CSharedStr loaded_id;
        int32_t loaded_streaming = 0;
        bool failed = false;
    };

    explicit CSoundCue(CScene* scene);
    // Releases every slot's sound and leaves the manager.
    ~CSoundCue() override;

    // ---- own operations ----
    // The manager's update with its time and the game-running flag as keep_failures → 1.
    virtual int Update(float now, float step, int keep_failures);
    // Starts a fade in (or out) from the current level at the current game time, reported at Error
    // level as "ACTIVATE c_time = %.3f" ("DEACTIVATE ...") → 1.
    virtual int Activate();
    virtual int Deactivate();
    virtual int IsActive() { return active; }
    virtual float GetVolume() { return volume; }
    // Stores the value clamped to 0..1.
    virtual void SetVolume(float value);
    // Remembers active, then Deactivate → 1.
    virtual int Suspend();
    // Activate when it was active at Suspend, else 1.
    virtual int Resume();
    // Releases every slot's sound; every slot may start at once again.
    void StopAll();

    // ---- fields ----
    t_snd_info& GetSlot(int32_t index) { return *m_slots[size_t(index)]; }
    int32_t GetState() const { return m_state; }
    float GetLevel() const { return m_level; }
    CSceneSndMgr* GetManager() const { return m_mgr; }
    void ForgetManager() { m_mgr = nullptr; }

    // ---- scene-object operations ----
    int GetHelperType() override { return -1; }
    // "{", 1, the scene-object record, "}".
    int Init(CIStream* stream) override;
    int WriteRecord(COStream* stream) override;
    using CSceneObject::Init;
    CSceneObject* Clone(CScene* scene, int flag = 0) override;
    // The other cue's slot configurations and volume, then the scene-object part.
    int CopyFrom(CSceneObject* other) override;
    // "snd" (any case) and an index 0-7 (strtol base 0, the whole text): that slot; else as a scene
    // object.
    CBaseObject* GetSubObject(const CNTuple& path, int32_t* consumed) override;
    // "Activate" and "Deactivate" → 1 in item 0; other commands as a scene object's.
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override;
    // Reports sound ids the sound system cannot resolve and reversed timeouts, then the scene
    // object's checks.
    int Validate(CBaseObject* log) override;

    // Reflected members.
    float volume = 1.0f;
    int32_t active = 0;
    float m_fade_in_time = 0.0f;
    float m_fade_out_time = 0.0f;

private:
    static int Accessor(void* object, int32_t selector, CNTuple* value, int direction);
    // The fade level of this update → false when the update ends here.
    bool UpdateLevel(float now);
    // Starts the slot's sound when its time has come and the chance draw says so → 1 when started.
    int TryStart(t_snd_info& slot, CSoundSystem* sound, float now, int keep_failures);
    float GameTime();

    std::array<std::unique_ptr<t_snd_info>, kSlotCount> m_slots;
    CSceneSndMgr* m_mgr = nullptr;
    int32_t m_state = CUE_IDLE;
    float m_level = 0.0f;
    float m_start_level = 0.0f;
    float m_activation_time = 0.0f;
    float m_deactivation_time = 0.0f;
    int32_t m_saved_active = 0;
};
