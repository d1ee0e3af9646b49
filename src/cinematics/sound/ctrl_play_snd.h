// The free-standing four-channel sound players of a sequence (no target):
// CAnimCtrlPlaySnd ("animctrl_play_sound", entity class "animctrl_play_snd")
// for sound effects and CAnimCtrlPlayVoice ("animctrl_play_voice", entity
// class "animctrl_play_voice") for voice lines. They behave alike on the base
// CAnimCtrlPlaySndBase; their tracks come from their entity classes.
//
// Channel i plays the keys of the string track "Sound i" as the sequence
// time crosses them (last time <= key < time): each key stops the channel's
// sound and starts its text, a voice line (shown as a subtitle, then played
// head-relative from the voice file, flags 781) or a sound file (flags 525);
// a sound shader or an unknown text plays nothing. After the keys, a channel
// that still plays gets its "volumeN" and "pitchN" members. A jump backwards
// stops every channel; activation, play, stop and deactivation start a new
// interval (the last two also stop every channel).
//
// Members (readable and writable, so tracks write them): "snd_id0".."snd_id3"
// (shared strings, not used by the playback), "volume0".."volume3" and
// "pitch0".."pitch3" (floats, 1.0). Main thread only.
#pragma once

#include "cinematics/controllers/animatable_base.h"
#include "cinematics/sound/scene_sound.h"
#include "foundation/strings/shared_str.h"

class CAnimCtrlPlaySndBase : public CAnimatableBase {
    CV_DECLARE_RTTI()

public:
    static constexpr int kChannels = 4;
    static constexpr int kMembers = 3 * kChannels;

    int NeedsTarget() override { return 0; }
    // The base evaluation, then the channels' keys and live sounds (above) → 1.
    int UpdateAtTime(float time) override;
    // A new interval, then the base operation.
    int OnActivate() override;
    int OnPlay() override;
    // A new interval and every channel stopped (then the base operation for deactivation).
    int OnDeactivate() override;
    int OnStop() override;
    // "{", INTEGER version (any), the CAnimatableBase record, "}" → 1; 0 at a wrong token.
    int Init(CIStream* stream) override;
    int WriteRecord(COStream* stream) override;
    // The scene object's check; then every key of the channels' string tracks whose text is set must
    // name a voice line or a sound file whose file exists, else
    // "%s:%s: key#%d: Undefined sound-ID \"%s\"" is reported; the keys do not change the result.
    int ValidateSubdivMapping(int32_t arg) override;

    // The emitter playing on the channel, or null.
    CSoundEmitter* GetChannelEmitter(int channel) const { return m_emitters[channel].Get(); }

    CSharedStr snd_id[kChannels];
    float volume[kChannels] = {1.0f, 1.0f, 1.0f, 1.0f};
    float pitch[kChannels] = {1.0f, 1.0f, 1.0f, 1.0f};

protected:
    explicit CAnimCtrlPlaySndBase(CScene* scene);
    // The twelve members into the class's table (kMembers entries that live as long as the class;
    // filled once), the entity class bound, the tracks built and the channels' tracks looked up.
    void SetUpChannels(bool& attached, CRTTI& rtti, CRTTI::t_member_dscr* members, const char* entity_class,
                       const char* source);

private:
    void StopAll();
    // Stops the channel and starts the text on it (above).
    void PlayOnChannel(int channel, const char* text);
    // 1 when the key text names a sound that exists (the wave file checked and reported).
    int IsValidSoundId(const char* text);

    CKeptEmitter m_emitters[kChannels];
    int m_tracks[kChannels] = {-1, -1, -1, -1};
    float m_last_time = -1.0f;
};

class CAnimCtrlPlaySnd : public CAnimCtrlPlaySndBase {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "animctrl_play_sound";
    static constexpr const char* kEntityClass = "animctrl_play_snd";

    explicit CAnimCtrlPlaySnd(CScene* scene);
    CSceneObject* Clone(CScene* scene, int flag = 0) override;
};

class CAnimCtrlPlayVoice : public CAnimCtrlPlaySndBase {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "animctrl_play_voice";
    static constexpr const char* kEntityClass = "animctrl_play_voice";

    explicit CAnimCtrlPlayVoice(CScene* scene);
    CSceneObject* Clone(CScene* scene, int flag = 0) override;
};
