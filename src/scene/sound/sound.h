// CSound: a placed 3-D sound ("sound"). It owns one sound of the sound system
// (a sound id) and keeps its position, orientation, distances, volume,
// roll-off and cone in step with the object; the scene sound manager pushes
// what changed at its next update. Its wave and distances live in the
// data-extension record "params" of the extension "CSound", saved with the
// object; cone, fades, flags, AI audibility and the sound shader
// ("sound_info") are members set at run time. It carries a script object of
// its own, the holder of its entity's script, with the functions "Play"
// (loop) and "Mute"; the AI soundscape hears it as a CSceneSoundIface.
//
// Lifecycle: made for its scene (joining the scene's sound manager), read
// from its record or copied, then OnLoaded (or Clone) reloads it: the sound
// is made from "DATA\SOUNDS\<wave>" and starts looping unless the record's
// flag 0x4 or init_muted says otherwise. Deleting it releases the sound and
// leaves the manager. Main thread only.
#pragma once

#include "game/game_imports.h"
#include "scene/object/scene_object.h"
#include "script/object/script_object.h"
#include "sound/sound_types.h"

#include <cstdint>
#include <list>

class CSceneSndMgr;
class CSound;
class CSoundSystem;

// The sound's own script object: the holder of its entity's script and of "Play" and "Mute".
class CSoundScript : public CScriptObject {
public:
    explicit CSoundScript(CSound* sound) : m_sound(sound) {}
    CSound* GetSound() const { return m_sound; }
    const char* GetName() const override;

private:
    CSound* m_sound;
};

class CSound : public CSceneObject, public CSceneSoundIface {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "sound";
    static constexpr int32_t kRecordVersion = 1;
    // The flag word.
    enum EFlags : uint32_t { SOUND_INIT_MUTED = 0x1, SOUND_STREAMING = 0x2, SOUND_DIRECTIONAL = 0x4 };
    // The params record's flag that keeps the sound from starting when it (re)loads.
    static constexpr uint32_t kParamsDontStart = 0x4;

    // The fields of the params record, read by value.
    struct t_params {
        CSharedStr wave;
        float min_r = 0.0f;
        float max_r = 0.0f;
        float attenuation = 0.0f;
        float volume = 0.0f;
        uint32_t flags = 0;
    };

    explicit CSound(CScene* scene);
    // Releases the sound and leaves the manager.
    ~CSound() override;

    // ---- own operations ----
    // Releases the sound (it stops) and sets muted → 1.
    virtual int ReleaseEmitter();
    // The sound made again from the params record (see the header) → 1.
    virtual int Reload();
    // With a sound: starts it (looping when loop is set) and clears muted → 1.
    virtual int Play(int loop);
    // With a sound: stops it; sets muted → 1.
    virtual int Mute();
    // The sound system's answer to rewinding the sound; 1 without one.
    virtual int Rewind();
    // The manager's update: reload when asked, else push changed parameters.
    void Update(CSoundSystem* sound, float time, float step);
    // Pushes position, distances, volume, roll-off, orientation and cone (nothing without a sound
    // or params).
    void UpdateParams(CSoundSystem* sound);

    // ---- fields ----
    // The params record's fields → 1; 0 without a record (or one of another layout).
    int GetParams(t_params* params);
    int HasParams();
    t_sound_id GetEmitter() const { return m_emitter; }
    int IsMuted() const { return m_muted; }
    uint32_t GetSoundFlags() const { return m_flags; }
    const CSoundSystem::t_sound_shader* GetSoundInfo() const { return m_sound_info; }
    float GetAIInnerRadius() const { return ai_inner_r; }
    float GetAIOuterRadius() const { return ai_outer_r; }
    float GetAIVolumeMin() const { return float(ai_volume_min); }
    float GetAIVolumeMax() const { return float(ai_volume_max); }
    CSceneSndMgr* GetManager() const { return m_mgr; }
    // The manager is going (its destructor).
    void ForgetManager() { m_mgr = nullptr; }

    // ---- scene-object operations ----
    void* QueryInterface(uint32_t crc, uint32_t code) override;
    int GetDDEClassNames(const char** names, int* count, int capacity) override;
    int GetSceneObjectType() override { return 3; }
    // "{", 1, the scene-object record, "}".
    int Init(CIStream* stream) override;
    int WriteRecord(COStream* stream) override;
    using CSceneObject::Init;
    // A new sound copying this one, reloaded (and muted when init muted); null on failure.
    CSceneObject* Clone(CScene* scene, int flag = 0) override;
    // Flags, AI values, cone and fades, the other's script; then the scene-object part. The sound
    // info is not copied.
    int CopyFrom(CSceneObject* other) override;
    int OnLoaded() override;
    // Makes the params record when there is none.
    int OnEntityBound() override;
    int PreTMChange(const Matrix44& new_local, const Matrix44* old_local) override;
    int OnParentMoved() override;
    // The cube -1.5..1.5.
    int GetLocalBounds(Vec3* min, Vec3* max) override;
    // Only editor picking (query flag 0x1000000 without 0x800000, both editor switches on): the
    // box of ±0.75 around the sound.
    int RayPick(t_trace_query& query) override;
    // "Rewind" answers Rewind as an integer; other commands as a scene object's.
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override;
    CScriptObject* GetScriptHolder() override { return &m_script; }
    // The params record changed: reload.
    void OnDDEChanged() override { Reload(); }

    // ---- CSceneSoundIface (the AI soundscape) ----
    int IsEnabled() override { return HasParams(); }
    int IsPlaying() override { return !m_muted; }
    float GetMinDistance() override { return ai_inner_r; }
    float GetMaxDistance() override { return ai_outer_r; }
    uint8_t GetLoudnessAtMin() override { return ai_volume_max; }
    uint8_t GetLoudnessAtMax() override { return ai_volume_min; }
    uint32_t GetShaderFlags() override;
    uint32_t GetObjectFlags() override { return GetRtFlags(); }
    Vec3 GetWorldPosition() override;
    CObjRef GetHandle() override { return CObjRef(*GetSceneObjectRef()); }

    // The editor's display switches for sound objects and for picking (this system never sets
    // them).
    static bool s_editor_show_sounds;
    static bool s_editor_picking;

    // Reflected members.
    float ai_inner_r = 0.0f;
    float ai_outer_r = 0.0f;
    uint8_t ai_volume_min = 0;
    uint8_t ai_volume_max = 0;
    float fade_in = 0.0f;
    float fade_out = 0.0f;

private:
    // The accessor of the members wave .. directional (selectors 0-11).
    static int Accessor(void* object, int32_t selector, CNTuple* value, int direction);
    int ReadMember(int32_t selector, CNTuple* value);
    int WriteMember(int32_t selector, CNTuple* value);
    // The params record's buffer and the field's slot, or null.
    uint8_t* ParamsField(const char* field);
    // Stores a float field of the params record → 0 without the record.
    int SetParamsFloat(const char* field, float value);
    CSoundSystem* SoundSystem();

    CSoundScript m_script{this};
    CSceneSndMgr* m_mgr = nullptr;
    std::list<CSound*>::iterator m_mgr_entry;
    t_sound_id m_emitter = kNoSound;
    bool m_params_changed = true;
    bool m_reload_needed = false;
    bool m_muted = false;
    float m_cone_inner = 360.0f;
    float m_cone_outer = 360.0f;
    float m_cone_outer_gain = 1.0f;
    const CSoundSystem::t_sound_shader* m_sound_info = nullptr;
    uint32_t m_flags = 0;
};
