// CAnimCtrlCharacterSnd ("animctrl_character_snd", entity class
// "anim_ctrl_character_sound"): a character's voice and body sounds in a
// sequence. Its target is an animated model. Keys of the string track "Say"
// are voice lines spoken at the head bone ("Bip01 Head"): of the keys crossed
// in one update only the last is said (shown as a subtitle, played from the
// voice file with flags 523 at distances 100 and 380, lip-synced through the
// character's facial driver), and the line follows the head every update
// with a cone of 60 and 180 degrees and outer gain 0.4. Keys of "PlaySound"
// are sound files played once at the bone of "playsnd_channel" (flags 514,
// "min_radius", "max_radius", "volume"). Keys fire as the time crosses them
// (last time <= key < time); a jump backwards stops the voice line.
//
// The controller runs only between activation (or play) and deactivation (or
// stop): meanwhile it holds the facial driver its target already has, or one
// it made and loaded itself (advanced by its own updates). Members:
// "say_id", "playsnd_id" (not used by the playback), "playsnd_channel" (1),
// "min_radius" (10), "max_radius" (100), "volume" (1), "say_min_radius" (20),
// "say_max_radius" (200; neither used by the playback), "say_volume" (1);
// volumes are clamped to [0, 1] when used. Main thread only.
#pragma once

#include "cinematics/characters/animatable_observing.h"
#include "cinematics/cinematics_imports.h"
#include "cinematics/sound/scene_sound.h"
#include "foundation/strings/shared_str.h"

#include <memory>

struct Matrix44;

class CAnimCtrlCharacterSnd : public CAnimatableObserving {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "animctrl_character_snd";
    static constexpr const char* kEntityClass = "anim_ctrl_character_sound";
    // Voice lines: distances and cone.
    static constexpr float kSayMinDist = 100.0f;
    static constexpr float kSayMaxDist = 380.0f;
    static constexpr float kConeInner = 1.0471977f;
    static constexpr float kConeOuter = 3.141593f;
    static constexpr float kConeOuterGain = 0.4f;

    // Binds the entity class, builds the tracks and looks "Say" and "PlaySound" up.
    explicit CAnimCtrlCharacterSnd(CScene* scene);
    ~CAnimCtrlCharacterSnd() override;
    CSceneObject* Clone(CScene* scene, int flag = 0) override;

    // An animated model.
    int IsTargetCompatible(CSceneObject* object) override;
    // Running, a new interval, the facial driver acquired, then the base operation.
    int OnActivate() override;
    int OnPlay() override;
    // Not running, a new interval, the voice line stopped, the facial driver released (then the base
    // operation for deactivation).
    int OnDeactivate() override;
    int OnStop() override;
    // Nothing while not running; else the character playback (above) → 1.
    int UpdateAtTime(float time) override;
    // The targeted check; a missing "Say" or "PlaySound" track is reported
    // ("%s:%s: unspecified error"; the second ends the check); every "Say" key must name a voice
    // line whose file exists and every "PlaySound" key a sound, else
    // "%s:%s: key#%d: Undefined snd-ID \"%s\"" → the targeted check's result.
    int ValidateSubdivMapping(int32_t arg) override;
    // The target, "say_id", "playsnd_id", "playsnd_channel", then the base copy.
    int CopyFrom(CSceneObject* other) override;

    // The bone of the channel (0 "Bip01 Head", 1 "Bip01", 2 "Bip01 R Hand", 4 "Bip01 L Foot",
    // 5 "Bip01 R Foot") in world space → 1; 0 for another channel, a target that is no animated
    // model or a bone it lacks.
    int GetChannelTM(int32_t channel, Matrix44* out);
    CSoundEmitter* GetSayEmitter() const { return m_say.Get(); }
    IFacialDriver* GetFacial() const { return m_facial; }

    CSharedStr say_id;
    CSharedStr playsnd_id;
    int32_t playsnd_channel = 1;
    float min_radius = 10.0f;
    float max_radius = 100.0f;
    float volume = 1.0f;
    float say_min_radius = 20.0f;
    float say_max_radius = 200.0f;
    float say_volume = 1.0f;

protected:
    bool RecordBraceBreaks() const override { return false; }
    void OnTargetDestroyed() override { ReleaseFacial(); }

private:
    void Start();
    void Halt();
    void ReleaseFacial();
    void Say(const char* text);
    void PlayAtBone(const char* text);
    void PlaceVoice();

    CKeptEmitter m_say;
    IFacialDriver* m_facial = nullptr;
    std::unique_ptr<IFacialDriver> m_owned_facial;  // m_facial when this controller made it
    int m_say_track = -1;
    int m_play_track = -1;
    int m_running = 0;
    float m_last_time = -1.0f;
};
