// The agent's sounds: voice lines spoken from the head and the foot sounds
// of its steps.
#include "gameobjects/agent/agent.h"

#include "core/materials/ai_material.h"
#include "core/server/engine_core.h"
#include "foundation/math/matrix44.h"
#include "foundation/object/sound_emitter.h"
#include "gameobjects/agent/agent_facial.h"
#include "gameobjects/game_utils.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_visitor_ctx.h"
#include "scene/object/scene_object.h"
#include "sound/system/sound_system.h"

#include <algorithm>

namespace {

// Voice lines start as high-priority 3-D sounds.
constexpr uint32_t kSpeechFlags = SND_HIGH_PRIORITY | SND_3D;
// Bone indices of the head and the feet (CAgent::kBoneNames).
constexpr int kHeadBone = 1;
constexpr int kLeftFootBone = 8;
constexpr int kRightFootBone = 9;
// No foot sound is played this far from the listener or farther.
constexpr float kFootSoundRange = 100.0f;

// The head's transform; a model without head speaks from its own place and axes.
Matrix44 HeadOf(CAgent* agent)
{
    Matrix44 head;
    if (!agent->GetBoneTM(kHeadBone, &head))
        head = agent->GetWorldMatrix();
    return head;
}

}  // namespace

// Say calls this once at the start of a line, and UpdateFootContacts calls it again while the
// emitter lives, so the sound follows the moving head. The cone globals are read anew on each
// call.
void CAgent::PlaceSpeech(CSoundEmitter* emitter)
{
    const Matrix44 head = HeadOf(this);
    const Vec3 position = head.GetTranslation();
    // The head's third axis (elements 2, 6, 10) serves as front and its first (0, 4, 8) as up.
    const Vec3 front(head.m[2], head.m[6], head.m[10]);
    const Vec3 up(head.m[0], head.m[4], head.m[8]);
    emitter->SetPosition(&position);
    emitter->SetOrientation(&front, &up);
    emitter->SetCone(Global("speech_cone_inner_angle").AsFloat(), Global("speech_cone_outer_angle").AsFloat(),
                     Global("speech_cone_gain").AsFloat());
}

// False means that there is no sound system or the name did not resolve. True does not promise a
// sound: empty text just silences the agent, and a resolved name may start no voice.
bool CAgent::Say(const char* text, int loud)
{
    if (!text || !*text) {
        m_speech_emitter.Stop();
        return true;
    }
    loud = std::clamp(loud, 0, 1);
    CSoundSystem* sound = SceneSoundSystem(GetCore());
    int32_t kind = -1;
    if (!sound || !sound->ResolveSound(text, &kind)) {
        Error("Cannot say \"%s\"", text);
        return false;
    }
    // The old line is stopped only after the new name has resolved, so an unknown name leaves the
    // current speech running.
    m_speech_emitter.Stop();
    if (kind == 0) {
        const float min_dist = Global(loud ? "speech_volume1_minr" : "speech_volume0_minr").AsFloat();
        const float max_dist = Global(loud ? "speech_volume1_maxr" : "speech_volume0_maxr").AsFloat();
        const Vec3 position = HeadOf(this).GetTranslation();
        // A path too long for the sound system comes back empty: nothing plays.
        const std::string wave = sound->GetVoicePath(text);
        if (!wave.empty())
            m_speech_emitter.Keep(sound->PlayOneShot3D(wave.c_str(), kSpeechFlags, &position, min_dist, max_dist,
                                                       1.0f, 1.0f, nullptr, nullptr, 1, 0));
        // The emitter is null when nothing was started. Otherwise it gets the orientation and cone
        // here, which the start call does not take.
        if (CSoundEmitter* emitter = m_speech_emitter.Get())
            PlaceSpeech(emitter);
    }
    // Every resolved name is offered to the face: it moves the lips when a sentence has that name.
    if (m_facial)
        m_facial->StartSentence(text, 1.0f);
    return true;
}

bool CAgent::IsSpeaking() { return m_speech_emitter.Get() != nullptr; }

void CAgent::UpdateFootContacts(float /*time*/, float /*step*/)
{
    GetFootContacts(&m_foot_down[0], &m_foot_down[1]);
    // In other modes no step is detected and m_foot_down_prev keeps its last values. The speech
    // below is placed in any mode.
    const int mode = GetMoveMode();
    if (mode == 1 || mode == 2)
        StepFeet(m_foot_down);
    if (CSoundEmitter* emitter = m_speech_emitter.Get())
        PlaceSpeech(emitter);
}

// A foot sounds when its contact goes from zero to nonzero, so a resting foot sounds once: from
// {0,1} to {1,1} plays the left, and a further {1,1} plays nothing. One call plays at most one
// sound, and the left wins when both land together. Index 0 is the left foot, which PlayFootSound
// takes as 1.
void CAgent::StepFeet(const int32_t foot_down[2])
{
    if (foot_down[0] && !m_foot_down_prev[0])
        PlayFootSound(1);
    else if (foot_down[1] && !m_foot_down_prev[1])
        PlayFootSound(0);
    m_foot_down_prev[0] = foot_down[0];
    m_foot_down_prev[1] = foot_down[1];
}

void CAgent::UpdateControlledFootContacts(const int32_t foot_down[2], int movement_state)
{
    CSceneObject* object = GetSceneObj();
    CScene* scene = object ? object->GetScene() : nullptr;
    Matrix44 head;
    // Unlike HeadOf there is no fallback here: without a head bone the focus point stays where it
    // was.
    if (scene && scene->GetVisitorCtx() && GetBoneTM(kHeadBone, &head)) {
        const Vec3 ear = head.GetTranslation();
        scene->GetVisitorCtx()->SetFocusPoint(ear.x, ear.y, ear.z);
    }
    if ((foot_down[0] || foot_down[1]) && movement_state == 1)
        StepFeet(foot_down);
}

bool CAgent::QueryFootGround(const Vec3& foot, t_foot_sound* out)
{
    CSceneObject* object = GetSceneObj();
    t_ai_material_cache cache;
    // The lookup starts from the object found under the foot last time, held through a reference
    // between steps.
    cache.object = dynamic_cast<CSceneObject*>(static_cast<CBaseObject*>(m_foot_ground.Get()));
    const CAIMaterial* material = GetAIMaterialAtPos_Slow(object ? object->GetScene() : nullptr, foot, object, &cache);
    // Stored before the material test, so a lookup without material also updates or clears the
    // remembered object.
    m_foot_ground = cache.object ? CObjRef(*cache.object->GetSceneObjectRef()) : CObjRef();
    if (!material)
        return false;
    out->name = material->m_footstep_snd;
    out->gain_scale = material->m_footstep_volume_scale;
    out->gain_offset = material->m_footstep_volume_bias;
    return true;
}

CAgent::t_foot_sound CAgent::FootSoundAt(const Vec3& foot)
{
    t_foot_sound chosen;
    t_foot_sound ground;
    // Cleared so that a material without a sound name can be told apart: the default name then
    // stays, while the material's gains still apply.
    ground.name = nullptr;
    if (QueryFootGround(foot, &ground)) {
        if (ground.name)
            chosen.name = ground.name;
        chosen.gain_scale = ground.gain_scale;
        chosen.gain_offset = ground.gain_offset;
    }
    return chosen;
}

void CAgent::PlayFootSound(int left)
{
    CSoundSystem* sound = SceneSoundSystem(GetCore());
    if (!sound)
        return;
    Vec3 listener;
    sound->GetListenerPos(&listener);
    const Vec3 away = Vec3Sub(GetWorldMatrix().GetTranslation(), listener);
    // Squared distances spare the root: 100 becomes 10000. The test comes before the bone and
    // ground lookups, so distant agents skip that work.
    if (Vec3Dot(away, away) >= kFootSoundRange * kFootSoundRange)
        return;
    Matrix44 foot;
    if (!GetBoneTM(left ? kLeftFootBone : kRightFootBone, &foot))
        return;
    const t_foot_sound chosen = FootSoundAt(foot.GetTranslation());
    sound->PlaySoundShader(chosen.name, GetSndSpatialReqHandler(), this, chosen.gain_scale, chosen.gain_offset, 0,
                           nullptr);
}
