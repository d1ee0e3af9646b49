/*
 * Plays up to four sounds side by side from the keys of string tracks, with one kept emitter per
 * channel. Each update first runs the base evaluation, then starts the texts of the keys crossed
 * since the last time and gives live emitters their volume and pitch. The last time links one
 * update to the next: -1 means none yet, and activation, play, stop and deactivation all reset it.
 * The two concrete classes differ in names, entity class and member table; their constructors must
 * run SetUpChannels, or updates find no tracks to play.
 */
#include "cinematics/sound/ctrl_play_snd.h"

#include "cinematics/controllers/animatable_targeted.h"
#include "cinematics/controllers/controller_kinds.h"
#include "cinematics/params/string_keys.h"
#include "cinematics/params/track_record.h"
#include "cinematics/sound/scene_sound_flags.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/object/sound_emitter.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene_factory.h"
#include "sound/system/sound_system.h"

#include <string>

CRTTI CAnimCtrlPlaySndBase::ms_rtti("CAnimCtrlPlaySndBase", sizeof(CAnimCtrlPlaySndBase), &CAnimatableBase::ms_rtti);
CRTTI CAnimCtrlPlaySnd::ms_rtti("CAnimCtrlPlaySnd", sizeof(CAnimCtrlPlaySnd), &CAnimCtrlPlaySndBase::ms_rtti);
CRTTI CAnimCtrlPlayVoice::ms_rtti("CAnimCtrlPlayVoice", sizeof(CAnimCtrlPlayVoice), &CAnimCtrlPlaySndBase::ms_rtti);

namespace {

// These constants exist for their initialisers, which register the controller kinds and class
// factories during static initialisation.
[[maybe_unused]] const int g_play_snd_kind = AddControllerKind(CAnimCtrlPlaySnd::kFactoryName);
[[maybe_unused]] const int g_play_voice_kind = AddControllerKind(CAnimCtrlPlayVoice::kFactoryName);
[[maybe_unused]] const int g_play_snd_registered = AddSceneLink(RegisterSceneClassFactory<CAnimCtrlPlaySnd>);
[[maybe_unused]] const int g_play_voice_registered = AddSceneLink(RegisterSceneClassFactory<CAnimCtrlPlayVoice>);

}  // namespace

CAnimCtrlPlaySndBase::CAnimCtrlPlaySndBase(CScene* scene) : CAnimatableBase(scene) {}

void CAnimCtrlPlaySndBase::SetUpChannels(bool& attached, CRTTI& rtti, CRTTI::t_member_dscr* members,
                                         const char* entity_class, const char* source)
{
    static const char* const names[3][kChannels] = {{"snd_id0", "snd_id1", "snd_id2", "snd_id3"},
                                                     {"volume0", "volume1", "volume2", "volume3"},
                                                     {"pitch0", "pitch1", "pitch2", "pitch3"}};
    for (int i = 0; !attached && i < kChannels; ++i) {
        // The table has three blocks of four entries, so channel 2 has its text at index 2, its
        // volume at 6 and its pitch at 10.
        members[i] = {names[0][i], 0, CV_MEMBER_OFFSET(snd_id[i]), int32_t(sizeof(CSharedStr)), MT_SS,
                      MF_READ | MF_WRITE, nullptr};
        members[kChannels + i] = {names[1][i], 0, CV_MEMBER_OFFSET(volume[i]), 4, MT_F4, MF_READ | MF_WRITE, nullptr};
        members[2 * kChannels + i] = {names[2][i], 0, CV_MEMBER_OFFSET(pitch[i]), 4, MT_F4, MF_READ | MF_WRITE,
                                      nullptr};
    }
    AttachMemberTableOnce(attached, this, rtti, members, kMembers, source);
    SetEntity(entity_class);
    // The order matters: InitParams builds the tracks of the entity class bound just before, and
    // FindParam can look a track up only once it is built.
    InitParams();
    static const char* const tracks[kChannels] = {"Sound 0", "Sound 1", "Sound 2", "Sound 3"};
    for (int i = 0; i < kChannels; ++i)
        m_tracks[i] = FindParam(tracks[i]);
}

void CAnimCtrlPlaySndBase::StopAll()
{
    for (CKeptEmitter& emitter : m_emitters)
        emitter.Stop();
}

int CAnimCtrlPlaySndBase::UpdateAtTime(float time)
{
    CAnimatableBase::UpdateAtTime(time);
    // The first update of an interval only takes the time over and plays nothing. If it comes at
    // 2.0 and the next at 2.1, the second plays the keys from 2.0 up to but not including 2.1, so
    // a key exactly at the start is not lost.
    if (m_last_time < 0.0f)
        m_last_time = time;
    if (time < m_last_time)
        StopAll();
    if (time > m_last_time) {
        for (int i = 0; i < kChannels; ++i) {
            if (m_tracks[i] < 0)
                continue;
            // Keys crossed in the same update run one after another, each cutting off the one
            // before, so the last text decides what the channel plays.
            ForEachCrossedKey(GetParam(m_tracks[i]), m_last_time, time,
                              [this, i](const char* text) { PlayOnChannel(i, text); });
            // PlayOnChannel passes no pitch, so a sound started just now gets it here, in the same
            // update.
            if (CSoundEmitter* emitter = m_emitters[i].Get()) {
                emitter->SetVolume(volume[i]);
                emitter->SetPitch(pitch[i]);
            }
        }
    }
    m_last_time = time;
    return 1;
}

void CAnimCtrlPlaySndBase::PlayOnChannel(int channel, const char* text)
{
    // Stopping comes before the checks, so a key with an empty or unknown text silences the
    // channel.
    m_emitters[channel].Stop();
    CSoundSystem* sound = SceneSoundSystem(CoreForParams());
    int32_t kind = -1;
    if (!*text || !sound || !sound->ResolveSound(text, &kind))
        return;
    if (kind == 0) {
        ShowSubtitle(GetScene(), text);
        const std::string path = sound->GetVoicePath(text);
        m_emitters[channel].Keep(
            sound->PlayOneShot2D(path.c_str(), kSndFlagsChannelVoice, volume[channel], nullptr, 0));
    } else if (kind == 1) {
        m_emitters[channel].Keep(sound->PlayOneShot2D(text, kSndFlagsChannelEffect, volume[channel], nullptr, 0));
    }
}

int CAnimCtrlPlaySndBase::OnActivate()
{
    m_last_time = -1.0f;
    return CAnimatableBase::OnActivate();
}

int CAnimCtrlPlaySndBase::OnPlay()
{
    m_last_time = -1.0f;
    return CAnimatableBase::OnPlay();
}

int CAnimCtrlPlaySndBase::OnDeactivate()
{
    m_last_time = -1.0f;
    StopAll();
    return CAnimatableBase::OnDeactivate();
}

int CAnimCtrlPlaySndBase::OnStop()
{
    m_last_time = -1.0f;
    StopAll();
    return 1;
}

int CAnimCtrlPlaySndBase::IsValidSoundId(const char* text)
{
    CEngineCore* core = CoreForParams();
    CSoundSystem* sound = SceneSoundSystem(core);
    int32_t kind = -1;
    if (!sound || !sound->ResolveSound(text, &kind))
        return 0;
    // CheckWaveFile reports a missing file itself, so the message of ValidateSubdivMapping about
    // the key comes on top of that one.
    if (kind == 1)
        return CheckWaveFile(core, (std::string(kSoundFolder) + "\\" + text).c_str(), this);
    if (kind == 0)
        return CheckWaveFile(core, sound->GetVoicePath(text).c_str(), this);
    return 0;
}

int CAnimCtrlPlaySndBase::ValidateSubdivMapping(int32_t arg)
{
    const int valid = CAnimatableBase::ValidateSubdivMapping(arg);
    for (int track : m_tracks) {
        auto* texts = dynamic_cast<CAnimatableParamSTRING*>(GetParam(track));
        for (int key = 0; texts && key < texts->GetNumKeys(); ++key) {
            const char* text = texts->GetKeyString(key);
            if (text && !IsValidSoundId(text))
                Error("%s:%s: key#%d: Undefined sound-ID \"%s\"", GetRTTI()->GetName(), NameForMessages(), key, text);
        }
    }
    return valid;
}

int CAnimCtrlPlaySndBase::Init(CIStream* stream) { return InitBraced(stream); }

int CAnimCtrlPlaySndBase::WriteRecord(COStream* stream) { return WriteBraced(stream); }

CAnimCtrlPlaySnd::CAnimCtrlPlaySnd(CScene* scene) : CAnimCtrlPlaySndBase(scene)
{
    // The flag and table are statics of this constructor so that each concrete class fills its
    // own; shared in the base, the second class would find the flag already set and its table
    // never filled.
    static bool attached = false;
    static CRTTI::t_member_dscr members[kMembers];
    SetUpChannels(attached, ms_rtti, members, kEntityClass, "kernel/scene/animation/controllers/play_sound");
}

CSceneObject* CAnimCtrlPlaySnd::Clone(CScene* scene, int) { return CloneController(this, scene); }

CAnimCtrlPlayVoice::CAnimCtrlPlayVoice(CScene* scene) : CAnimCtrlPlaySndBase(scene)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[kMembers];
    SetUpChannels(attached, ms_rtti, members, kEntityClass, "kernel/scene/animation/controllers/play_voice");
}

CSceneObject* CAnimCtrlPlayVoice::Clone(CScene* scene, int) { return CloneController(this, scene); }
