/*
 * Plays keyed sentences and eye targets on a facial driver and passes channel values through to
 * it. Acquire fixes the driver and the two key tracks for a run, and UpdateAtTime fires the keys
 * between the last time and the current one. Channel values take a separate way through
 * CVarProxyAccessor and reach the driver immediately. m_facial is the pointer used throughout,
 * while m_owned is filled only when the driver was created here, so both must be reset together.
 */
#include "cinematics/characters/ctrl_facial.h"

#include "cinematics/characters/aim_params.h"
#include "cinematics/controllers/controller_kinds.h"
#include "cinematics/params/string_keys.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/rtti/link_lists.h"
#include "geometry/model/anim_model.h"
#include "scene/graph/scene_factory.h"

CRTTI CAnimatableCharacterFacial::ms_rtti("CAnimatableCharacterFacial", sizeof(CAnimatableCharacterFacial),
                                          &CAnimatableBase::ms_rtti);

namespace {

[[maybe_unused]] const int g_facial_ctrl_kind = AddControllerKind(CAnimatableCharacterFacial::kFactoryName);
[[maybe_unused]] const int g_facial_ctrl_registered =
    AddSceneLink(RegisterSceneClassFactory<CAnimatableCharacterFacial>);

}  // namespace

IFacialDriver* AcquireFacialDriver(CSceneObject* target, std::unique_ptr<IFacialDriver>* owned)
{
    // Emptied before anything else so that each early return leaves *owned empty; the caller can
    // then tell a borrowed driver from a created one.
    owned->reset();
    if (!target)
        return nullptr;
    const t_scene_anim_hooks& hooks = GetSceneAnimHooks();
    if (IFacialDriver* found = hooks.find_facial ? hooks.find_facial(target) : nullptr)
        return found;
    owned->reset(hooks.create_facial ? hooks.create_facial(target) : nullptr);
    // A created driver that cannot load is deleted here, and the function returns null.
    if (*owned && !(*owned)->Load())
        owned->reset();
    return owned->get();
}

CAnimatableCharacterFacial::CAnimatableCharacterFacial(CScene* scene) : CAnimatableObserving(scene)
{
    static bool attached = false;
    static const char* const names[kChannels + 1] = {
        "sentence",         "eye_lid_l",        "eye_lid_r",    "eye_brow_l",      "eye_brow_r",      "mouth_lips_upper",
        "mouth_lips_lower", "mouth_opener",     "mouth_widener_l", "mouth_widener_r", "mouth_smile_l", "mouth_smile_r",
        "mouth_sneer_l",    "mouth_sneer_r",    "eyes_lr",      "eyes_ud",         "eyes_fn"};
    static CRTTI::t_member_dscr members[kChannels + 1];
    // Filled once, before the table is attached; later instances leave the shared rows alone. The
    // loop includes kChannels because "sentence" takes row 0 ahead of the 16 channels.
    if (!attached)
        for (int32_t i = 0; i <= kChannels; ++i)
            members[i] = {names[i], 0, i, 4, MT_XA, MF_READ | MF_WRITE, &CAnimatableCharacterFacial::CVarProxyAccessor};
    AttachMemberTableOnce(attached, this, ms_rtti, members, kChannels + 1,
                          "kernel/scene/animation/controllers/character_facial");
    SetEntity(kEntityClass);
    InitParams();
}

CAnimatableCharacterFacial::~CAnimatableCharacterFacial() { Reset(); }

int CAnimatableCharacterFacial::IsTargetCompatible(CSceneObject* object)
{
    return dynamic_cast<CAnimModel*>(object) ? 1 : 0;
}

void CAnimatableCharacterFacial::Reset()
{
    // m_facial may point at the owned driver, so it is cleared together with it and cannot outlive
    // it.
    m_owned.reset();
    m_facial = nullptr;
    m_sentence_track = m_lookat_track = -1;
    m_last_time = -1e9f;
}

// Starts from a full reset, so activation followed by play acquires twice, and the second call
// also sets the last time back. Without a driver the track indices stay at -1 and no keys are
// looked up.
void CAnimatableCharacterFacial::Acquire()
{
    Reset();
    m_facial = AcquireFacialDriver(GetTarget(), &m_owned);
    if (!m_facial)
        return;
    m_sentence_track = FindParam("sentence");
    m_lookat_track = FindParam("lookat");
}

int CAnimatableCharacterFacial::OnActivate()
{
    Acquire();
    return CAnimatableObserving::OnActivate();
}

int CAnimatableCharacterFacial::OnPlay()
{
    Acquire();
    return CAnimatableObserving::OnPlay();
}

int CAnimatableCharacterFacial::OnDeactivate()
{
    Reset();
    return CAnimatableObserving::OnDeactivate();
}

int CAnimatableCharacterFacial::OnStop()
{
    Reset();
    return CAnimatableObserving::OnStop();
}

// Reads m_last_time but does not move it, so both tracks can be checked over the same interval in
// one update.
template <typename TFire>
int CAnimatableCharacterFacial::FireCrossedKeys(int track, float time, TFire fire)
{
    CAnimatableParam* param = GetParam(track);
    if (!param)
        return 0;
    ForEachCrossedKey(param, m_last_time, time, fire);
    return 1;
}

int CAnimatableCharacterFacial::UpdateAtTime(float time)
{
    // Only a driver created here is advanced; a borrowed one is not updated by this controller.
    if (m_owned)
        m_owned->Update(time);
    // False for a repeated or earlier time and when there is no driver, so the callbacks below can
    // use m_facial without a check.
    const bool forward = m_last_time < time && m_facial;
    if (forward && m_sentence_track >= 0 &&
        !FireCrossedKeys(m_sentence_track, time, [this](const char* text) { m_facial->PlaySentence(text, 1.0f); }))
        return 0;
    if (forward && m_lookat_track >= 0 && !FireCrossedKeys(m_lookat_track, time, [this](const char* text) {
            WalkerAimState look;
            // A failed parse disables the look-at and clears its object; the offset stays.
            if (!ParseAimParams(AIM_FORM_LOOK_AT, text, GetScene(), &look) || !look.m_enable[AIM_FORM_LOOK_AT])
                m_facial->SetEyeTarget(0, nullptr, nullptr);
            else
                m_facial->SetEyeTarget(look.m_enable[AIM_FORM_LOOK_AT], look.GetObject(AIM_FORM_LOOK_AT),
                                       &look.m_point[AIM_FORM_LOOK_AT]);
        }))
        return 0;
    // Moved on a backward jump too, so keys can fire again. Going from 4.0 to 2.0 fires nothing,
    // and a later update at 4.0 fires the keys from 2.0 up to, but not including, 4.0.
    m_last_time = time;
    return CAnimatableObserving::UpdateAtTime(time);
}

int CAnimatableCharacterFacial::CVarProxyAccessor(void* object, int32_t index, CNTuple* value, int direction)
{
    auto* self = dynamic_cast<CAnimatableCharacterFacial*>(static_cast<CBaseObject*>(object));
    CSceneObject* target = nullptr;
    const int found = self ? self->ProxyTarget("CAnimatableCharacterFacial::CVarProxyAccessor", direction, &target) : 0;
    if (found <= 0)
        return found < 0 ? 1 : 0;
    // Member 0 has no channel and is refused here. The others shift down by one: member 1 is
    // channel 0 and member 16 is channel 15.
    if (index < 1 || index > kChannels || !self->m_facial)
        return 0;
    if (!direction)
        return value->SetFloat(0, self->m_facial->GetFacialParam(index - 1)) ? 1 : 0;
    float number = 0.0f;
    if (!value->GetFloat(0, &number))
        return 0;
    self->m_facial->SetFacialParam(index - 1, number);
    return 1;
}
