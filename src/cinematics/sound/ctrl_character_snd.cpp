/*
 * Makes a character speak and emit sounds while a sequence plays. Start, run on activation and on
 * play, resets the clock and takes a facial driver. UpdateAtTime then finds the text keys crossed
 * since the last frame, sends a Say key to the head voice, the subtitle and the face, and
 * PlaySound keys to a chosen bone. The voice is kept in m_say so that it can follow the head and
 * be cut; Halt ends it and lets the driver go.
 */
#include "cinematics/sound/ctrl_character_snd.h"

#include "cinematics/characters/ctrl_facial.h"
#include "cinematics/controllers/controller_kinds.h"
#include "cinematics/params/string_keys.h"
#include "cinematics/sound/scene_sound_flags.h"
#include "foundation/math/matrix44.h"
#include "foundation/object/sound_emitter.h"
#include "foundation/rtti/link_lists.h"
#include "geometry/model/anim_model.h"
#include "scene/graph/scene_factory.h"
#include "sound/system/sound_system.h"

#include <algorithm>
#include <string>

CRTTI CAnimCtrlCharacterSnd::ms_rtti("CAnimCtrlCharacterSnd", sizeof(CAnimCtrlCharacterSnd), &CAnimatableBase::ms_rtti);

namespace {

[[maybe_unused]] const int g_character_snd_kind = AddControllerKind(CAnimCtrlCharacterSnd::kFactoryName);
[[maybe_unused]] const int g_character_snd_registered = AddSceneLink(RegisterSceneClassFactory<CAnimCtrlCharacterSnd>);

float ClampedVolume(float value) { return std::clamp(value, 0.0f, 1.0f); }

// The translation is the last column of a matrix stored row by row, at indices 3, 7 and 11.
Vec3 MatrixTranslation(const Matrix44& m) { return Vec3(m.m[3], m.m[7], m.m[11]); }

}  // namespace

CAnimCtrlCharacterSnd::CAnimCtrlCharacterSnd(CScene* scene) : CAnimatableObserving(scene)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"say_id", 0, CV_MEMBER_OFFSET(say_id), int32_t(sizeof(CSharedStr)), MT_SS, MF_READ | MF_WRITE, nullptr},
        {"playsnd_id", 0, CV_MEMBER_OFFSET(playsnd_id), int32_t(sizeof(CSharedStr)), MT_SS, MF_READ | MF_WRITE, nullptr},
        {"playsnd_channel", 0, CV_MEMBER_OFFSET(playsnd_channel), 4, MT_I, MF_READ | MF_WRITE, nullptr},
        {"min_radius", 0, CV_MEMBER_OFFSET(min_radius), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"max_radius", 0, CV_MEMBER_OFFSET(max_radius), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"volume", 0, CV_MEMBER_OFFSET(volume), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"say_min_radius", 0, CV_MEMBER_OFFSET(say_min_radius), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"say_max_radius", 0, CV_MEMBER_OFFSET(say_max_radius), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"say_volume", 0, CV_MEMBER_OFFSET(say_volume), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(std::size(members)),
                          "kernel/scene/animation/controllers/character_sound");
    SetEntity(kEntityClass);
    InitParams();
    // The lookups follow InitParams, which sets up the parameters they search. A negative index
    // means that the track was not found, which ValidateSubdivMapping reports.
    m_say_track = FindParam("Say");
    m_play_track = FindParam("PlaySound");
}

CAnimCtrlCharacterSnd::~CAnimCtrlCharacterSnd()
{
    m_say.Stop();
    ReleaseFacial();
}

CSceneObject* CAnimCtrlCharacterSnd::Clone(CScene* scene, int) { return CloneController(this, scene); }

int CAnimCtrlCharacterSnd::IsTargetCompatible(CSceneObject* object) { return dynamic_cast<CAnimModel*>(object) ? 1 : 0; }

void CAnimCtrlCharacterSnd::ReleaseFacial()
{
    // Both are cleared together, so m_facial is not left pointing at a driver that the reset
    // destroyed.
    m_owned_facial.reset();
    m_facial = nullptr;
}

void CAnimCtrlCharacterSnd::Start()
{
    // A negative time means that no frame has been seen yet. The first update puts its own time
    // here, so earlier keys are not played when a sequence starts in its middle.
    m_last_time = -1.0f;
    m_running = 1;
    ReleaseFacial();
    m_facial = AcquireFacialDriver(GetTarget(), &m_owned_facial);
}

void CAnimCtrlCharacterSnd::Halt()
{
    m_last_time = -1.0f;
    m_running = 0;
    m_say.Stop();
    ReleaseFacial();
}

int CAnimCtrlCharacterSnd::OnActivate()
{
    Start();
    return CAnimatableObserving::OnActivate();
}

int CAnimCtrlCharacterSnd::OnPlay()
{
    Start();
    return CAnimatableObserving::OnPlay();
}

int CAnimCtrlCharacterSnd::OnDeactivate()
{
    Halt();
    return CAnimatableObserving::OnDeactivate();
}

int CAnimCtrlCharacterSnd::OnStop()
{
    Halt();
    return 1;
}

int CAnimCtrlCharacterSnd::GetChannelTM(int32_t channel, Matrix44* out)
{
    // Channels 0 to 5 index this table; 3 has no bone and fails like a number out of range or a
    // target that is not a CAnimModel.
    static const char* const bones[] = {"Bip01 Head", "Bip01", "Bip01 R Hand", nullptr, "Bip01 L Foot", "Bip01 R Foot"};
    auto* model = dynamic_cast<CAnimModel*>(GetTarget());
    if (!model || channel < 0 || channel >= int32_t(std::size(bones)) || !bones[channel])
        return 0;
    return model->GetBoneTM(bones[channel], out, 1);
}

int CAnimCtrlCharacterSnd::UpdateAtTime(float time)
{
    if (!m_running)
        return 1;
    CAnimatableObserving::UpdateAtTime(time);
    if (m_last_time < 0.0f)
        m_last_time = time;
    if (m_owned_facial)
        m_owned_facial->Update(time);
    // Going back in time cuts the voice and plays no keys, and the next forward step counts from
    // the earlier time. An equal time, as in a repeated frame, does neither.
    if (time < m_last_time)
        m_say.Stop();
    if (time > m_last_time) {
        // Just the last line crossed is spoken, since there is one voice: if a step from 1.9 to
        // 2.2 crosses lines at 2.0 and 2.1, handed over in that order, the second wins. Crossed
        // PlaySound keys are each played.
        const char* last_said = nullptr;
        ForEachCrossedKey(GetParam(m_say_track), m_last_time, time, [&](const char* text) { last_said = text; });
        if (last_said)
            Say(last_said);
        ForEachCrossedKey(GetParam(m_play_track), m_last_time, time, [this](const char* text) { PlayAtBone(text); });
    }
    m_last_time = time;
    // Runs after Say, so a voice begun in this frame is also placed in this frame.
    PlaceVoice();
    return 1;
}

void CAnimCtrlCharacterSnd::Say(const char* text)
{
    if (!GetTarget())
        return;
    // The old line ends even if the head bone cannot be found; in that case no subtitle, voice or
    // face movement follows.
    m_say.Stop();
    Matrix44 head;
    if (!GetChannelTM(0, &head))
        return;
    ShowSubtitle(GetScene(), text);
    if (CSoundSystem* sound = SceneSoundSystem(CoreForParams())) {
        const Vec3 position = MatrixTranslation(head);
        const std::string path = sound->GetVoicePath(text);
        m_say.Keep(sound->PlayOneShot3D(path.c_str(), kSndFlagsHeadVoice, &position, kSayMinDist, kSayMaxDist, 1.0f,
                                        ClampedVolume(say_volume), nullptr, nullptr, 1, 0));
    }
    if (m_facial)
        m_facial->PlaySentence(text, 1.0f);
}

void CAnimCtrlCharacterSnd::PlayAtBone(const char* text)
{
    Matrix44 bone;
    if (!GetChannelTM(playsnd_channel, &bone)) {
        Error("%s: Unable to get bone TM for channel#%d", NameForMessages(), playsnd_channel);
        return;
    }
    if (CSoundSystem* sound = SceneSoundSystem(CoreForParams())) {
        const Vec3 position = MatrixTranslation(bone);
        // The result is not kept, unlike the voice: PlaceVoice does not move the effect along with
        // its bone, and Halt does not end it. A volume of 1.5 is passed as 1.
        sound->PlayOneShot3D(text, kSndFlagsBoneEffect, &position, min_radius, max_radius, 1.0f, ClampedVolume(volume),
                             nullptr, nullptr, 1, 0);
    }
}

void CAnimCtrlCharacterSnd::PlaceVoice()
{
    CSoundEmitter* emitter = m_say.Get();
    Matrix44 head;
    if (!emitter || !GetChannelTM(0, &head))
        return;
    const Vec3 position = MatrixTranslation(head);
    const Vec3 z_axis(head.m[2], head.m[6], head.m[10]);
    const Vec3 x_axis(head.m[0], head.m[4], head.m[8]);
    emitter->SetPosition(&position);
    emitter->SetPositionAndVelocity(&z_axis, &x_axis);
    emitter->SetCone(kConeInner, kConeOuter, kConeOuterGain);
}

int CAnimCtrlCharacterSnd::ValidateSubdivMapping(int32_t arg)
{
    // Only the base check decides the result; missing tracks and bad keys are reported through
    // Error and do not lower it.
    const int valid = CAnimatableObserving::ValidateSubdivMapping(arg);
    CEngineCore* core = CoreForParams();
    CSoundSystem* sound = SceneSoundSystem(core);
    const auto report_key = [this](int key, const char* text) {
        Error("%s:%s: key#%d: Undefined snd-ID \"%s\"", GetRTTI()->GetName(), NameForMessages(), key, text);
    };
    const auto keys_of = [this](int track) { return dynamic_cast<CAnimatableParamSTRING*>(GetParam(track)); };
    if (m_say_track < 0)
        Error("%s:%s: unspecified error", GetRTTI()->GetName(), NameForMessages());
    CAnimatableParamSTRING* say = keys_of(m_say_track);
    for (int key = 0; say && key < say->GetNumKeys(); ++key) {
        const char* text = say->GetKeyString(key);
        int32_t kind = -1;
        const bool known = text && sound && sound->ResolveSound(text, &kind);
        // The order of the tests matters: known is true only with a text and a sound system, so
        // GetVoicePath is reached with both present. A spoken line also needs its wave file, while
        // the PlaySound keys below need just a known ID.
        if (!known || !CheckWaveFile(core, sound->GetVoicePath(text).c_str(), this))
            report_key(key, text ? text : "");
    }
    if (m_play_track < 0) {
        Error("%s:%s: unspecified error", GetRTTI()->GetName(), NameForMessages());
        return valid;
    }
    CAnimatableParamSTRING* play = keys_of(m_play_track);
    for (int key = 0; play && key < play->GetNumKeys(); ++key) {
        const char* text = play->GetKeyString(key);
        int32_t kind = -1;
        if (!text || !sound || !sound->ResolveSound(text, &kind))
            report_key(key, text ? text : "");
    }
    return valid;
}

int CAnimCtrlCharacterSnd::CopyFrom(CSceneObject* other)
{
    auto* source = dynamic_cast<CAnimCtrlCharacterSnd*>(other);
    if (!source)
        return 0;
    say_id = source->say_id;
    playsnd_id = source->playsnd_id;
    playsnd_channel = source->playsnd_channel;
    return CAnimatableObserving::CopyFrom(other);
}
