/*
 * Turns physics reports into started sounds. An impact passes a chain of filters (agents, distance
 * to the viewer, the pair's rate limit, the speeds of object A); then the two surfaces choose the
 * sound and the strength sets its volume. Sounds that follow an object start in one helper, which
 * stores their position source beside a handle to the emitter. MoveFollowingSounds and
 * PurgeImpactTimes need regular calls: one carries those sounds along and drops ended ones, the
 * other keeps the map of pair times from growing.
 */
#include "core/effects/effect_events.h"

#include "core/effects/sound_positions.h"
#include "core/materials/ai_material.h"
#include "core/server/engine_core.h"
#include "foundation/object/sound_emitter.h"
#include "foundation/random/mt_random.h"

#include <algorithm>
#include <numbers>

namespace {

// Indexed by t_effect_record::EKind, so the order must follow the enumerators.
const char* const kEffectShaders[t_effect_record::KIND_COUNT] = {"phys_break_glass", "shell_pistol", "shell_rifle",
                                                                 "shell_shotgun"};

// Characters make their own impact sounds.
bool IsAgent(const CBaseObject* scene_object)
{
    const CBaseObject* game_object = scene_object->GetBoundGameObject();
    return game_object && IsKindOfClass(game_object->GetRTTI(), "CAgent");
}

// The volume of an impact of the strength: 0 below 1, 1 from 10, linear from 0.19 between.
float ImpactVolume(float strength)
{
    if (strength >= 10.0f)
        return 1.0f;
    if (strength < 1.0f)
        return 0.0f;
    return 0.1f + 0.9f * strength / 10.0f;
}

} // namespace

CEffectEvents::CEffectEvents(CEngineCore* core) : m_core(core), m_sound(core->GetSoundSystem()) {}

int CEffectEvents::OnEffectEvent(CBaseObject* object, const t_effect_record* record)
{
    if (!record || record->kind < 0 || record->kind >= t_effect_record::KIND_COUNT || !m_sound)
        return 1;
    const char* shader = kEffectShaders[record->kind];
    if (record->kind == t_effect_record::GLASS_BREAK) {
        PlayAtObject(shader, object, nullptr);
    } else {
        CFixedSoundPosition position(record->position);
        m_sound->PlaySoundShader(shader, &position, nullptr, 1.0f, 0.0f, 0, nullptr);
    }
    return 1;
}

int CEffectEvents::OnImpact(const t_impact_record* impact)
{
    if (!impact || impact->count <= 0 || !impact->contact || !impact->a || !impact->b)
        return 1;
    if (IsAgent(impact->a) || IsAgent(impact->b))
        return 0;
    const float* contact = impact->contact;
    const Vec3 at(contact[0], contact[1], contact[2]);
    auto* scene = QueryCoreIface<CSceneIface>(m_core->GetScene());
    CSndListenerQuery* viewer = scene ? scene->GetVisitorContext() : nullptr;
    Vec3 viewer_position;
    // Without a viewer, or without a position for it, the distance test is skipped and the impact
    // goes on.
    if (viewer && viewer->GetListenerPos(&viewer_position) &&
        Vec3LengthSq(Vec3Sub(at, viewer_position)) > kViewerRange * kViewerRange)
        return 1;
    // The time is recorded here, so an impact that a later step drops still silences its pair for
    // kPairInterval.
    if (!PassRateLimit(impact->a, impact->b))
        return 1;
    const float strength = contact[kStrengthIndex];
    if (strength < 5.0f && IsThinnedOut(impact->a))
        return 1;

    auto* a = QueryCoreIface<CSceneObjectIface>(impact->a);
    CAIMaterial* material = a ? a->GetAIMaterial() : nullptr;
    if (!material)
        return 0;
    // The surface of B under the contact decides between the soft and the hard sound.
    int32_t softness = 1;
    const Vec3 normal(contact[3], contact[4], contact[5]);
    CAIMaterial* surface = nullptr;
    // The ray runs along the contact normal from 2.5 units on one side to 2.5 on the other.
    // Without a hit softness stays 1, which picks the hard class; 0 or less picks the soft one.
    if (auto* b = QueryCoreIface<CSceneObjectIface>(impact->b);
        b && b->RayTest(Vec3Add(at, Vec3Scale(normal, 2.5f)), Vec3Sub(at, Vec3Scale(normal, 2.5f)), &surface) &&
        surface)
        softness = surface->m_phys_snd_softness;
    const char* sound = softness <= 0 ? material->m_phys_snd_class_soft : material->m_phys_snd_class_hard;
    const float volume = ImpactVolume(strength);
    if (!sound || !*sound || volume < 0.1f || !m_sound)
        return 1;
    if (CSoundEmitter* emitter = PlayAtObject(sound, impact->a, viewer))
        emitter->SetVolume(volume);
    return 1;
}

CSoundEmitter* CEffectEvents::PlayAtObject(const char* shader, CBaseObject* object, CSndListenerQuery* listener)
{
    auto position = std::make_unique<CObjectSoundPosition>(object);
    CSoundEmitter* emitter = m_sound->PlaySoundShader(shader, position.get(), nullptr, 1.0f, 0.0f, 0, listener);
    // The emitter was started with a raw pointer to the position source, so the source moves into
    // m_following; if nothing started, it is freed on return.
    if (emitter)
        m_following.push_back({CObjRef(emitter->GetRef()), std::move(position)});
    return emitter;
}

void CEffectEvents::MoveFollowingSounds()
{
    // The predicate also does the moving: entries it keeps have just had their emitter's position
    // set.
    std::erase_if(m_following, [](const t_following_sound& sound) {
        auto* emitter = static_cast<CSoundEmitter*>(sound.emitter.Get());
        if (!emitter)
            return true;
        Vec3 position;
        sound.position->GetPosition(nullptr, 0, &position);
        emitter->SetPosition(&position);
        return false;
    });
}

int CEffectEvents::PassRateLimit(const CBaseObject* a, const CBaseObject* b)
{
    // Ordering the pointers gives (a, b) and (b, a) one key. A refusal leaves the stored time
    // alone: after a pass at 10.0, lasting contact passes again from 10.4.
    const t_pair_key key = std::minmax(a, b);
    const float now = m_core->GetGameFloat();
    auto found = m_impact_times.find(key);
    if (found != m_impact_times.end() && now < found->second + kPairInterval)
        return 0;
    m_impact_times[key] = now;
    return 1;
}

int CEffectEvents::IsThinnedOut(CBaseObject* a)
{
    auto* game_object = QueryCoreIface<CGameObjectIface>(a->GetBoundGameObject());
    Vec3 linear, angular;
    float linear_speed = 0.0f, angular_speed = 0.0f;
    if (!game_object || !game_object->GetVelocities(&linear, &linear_speed, &angular, &angular_speed))
        return 0;
    if (linear_speed < 2.5f)
        return 1;
    // The faster A spins, the likelier the sound: at half of pi the ratio is 0.5 and about half of
    // the weak impacts are dropped.
    const double spin = std::clamp(double(angular_speed), 0.0, std::numbers::pi) / std::numbers::pi;
    return spin < Random() * (1.0 / 4294967296.0) ? 1 : 0;
}

void CEffectEvents::PurgeImpactTimes()
{
    const float now = m_core->GetGameFloat();
    std::erase_if(m_impact_times, [now](const auto& entry) { return entry.second < now - kForgetAfter; });
}
