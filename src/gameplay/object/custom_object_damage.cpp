// Damage dealt by the sensation part: the bullet falloff, the damage event
// (type 24) with its delivery and push, instant bullet hits with their
// impact, tracer and ricochet, and the receiver's C_OnTakeDamage.
#include "gameplay/object/custom_object.h"

#include "core/events/core_event.h"
#include "gameobjects/agent/agent.h"
#include "gameobjects/game_utils.h"
#include "gameobjects/object/game_object.h"
#include "gameplay/ai/ai_scene_kinds.h"
#include "gameplay/ai/bullet_traces.h"
#include "gameplay/ai/custom_ai_scene.h"
#include "gameplay/custom_game.h"
#include "npc/agent/custom_agent.h"
#include "quorv/actuators/push_phys_object.h"
#include "scene/object/scene_object.h"

#include <algorithm>
#include <cstring>

namespace {

// The relationship kind that lets damage through.
constexpr int32_t kOpponentKind = 1;
// Pushes of the damage types when the caller gives none.
constexpr float kHandPush = 0.3f;
constexpr float kBatPush = 0.6f;

// A game base that is not a CCustomGame counts as gore off, so callers need no null check of their
// own.
bool IsGoreOn(CGameObject* owner)
{
    auto* game = dynamic_cast<CCustomGame*>(owner->GetGameBase());
    return game && game->IsGoreEnabled();
}

}  // namespace

// Push and damage fall off by different rules around const_dist. With const_dist 10 and distance
// 15, x is 0.5; a damage_fall of 0.4 scales damage 50 by 0.8 to 40, unless min_damage is higher.
// At distance 4 the damage instead rises towards max_damage: 50 + (80 - 50) * 6 / 10 = 68.
t_bullet_falloff ComputeBulletFalloff(const t_bullet_falloff_in& in)
{
    t_bullet_falloff out;
    // The lower bound keeps c above zero, since c is the divisor in the near branch.
    const float c = std::clamp(in.const_dist, 0.01f, 1000.0f);
    const float x = (in.distance - c) * 0.1f;
    // Closer than c, x is negative and the factor would pass 1; the clamp holds it there, so push
    // never exceeds magnitude.
    out.push = in.magnitude * std::clamp(1.0f - x * in.magnitude_fall, 0.0f, 1.0f);
    if (x >= 0.0f) {
        out.damage = std::max(in.damage * std::clamp(1.0f - x * in.damage_fall, 0.0f, 1.0f), in.min_damage);
        // blend is a switch and not a gradient: 0 from c outwards and 1 inside it.
        // DamageMultiplier turns it into the relationship's min_damage or max_damage.
        out.blend = 0.0f;
    } else {
        out.damage = in.damage + (in.max_damage - in.damage) * (c - in.distance) / c;
        out.blend = 1.0f;
    }
    // Zero is replaced by 1, the same value MakeDamage uses for a bullet without a push, so the
    // result is never a zero push.
    if (out.push == 0.0f)
        out.push = 1.0f;
    return out;
}

float CCustomObject::DamageMultiplier(const t_ai_relationship* relationship, float blend)
{
    // The personal multiplier wins over everything else: when its switch is set, neither the
    // relationship nor blend has any effect.
    if (m_globals[G_USE_PERSONAL_DAMAGE_MULTIPLICATOR].IsNonZero())
        return m_globals[G_PERSONAL_DAMAGE_MULTIPLICATOR].AsFloat();
    if (relationship)
        return relationship->min_damage + (relationship->max_damage - relationship->min_damage) * blend;
    return 1.0f;
}

// Only a known relationship of another kind refuses damage; an unrelated target, or one with no
// game object, lets it through. Read storage only when *related comes back true.
bool CCustomObject::MayDamage(CGameObject* target_object, t_ai_relationship* storage, bool* related)
{
    *related = target_object && GetRelationshipTo(target_object, storage);
    return !*related || storage->kind == kOpponentKind;
}

// The amount is base times the relationship multiplier times the global of the damage type. Base
// 20 with a relationship range of 0.5 to 1.5, blend 0.5 and a type global of 2 gives 20 * 1.0 * 2
// = 40. A refusal here returns false before any event is sent.
bool CCustomObject::MakeDamage(int32_t type, CBaseObject* target, const char* bone, const Vec3& position,
                               const Vec3& direction, float push, float base, float blend)
{
    if (!target)
        return false;
    auto* target_object = dynamic_cast<CGameObject*>(target->GetBoundGameObject());
    if (type == DT_BULLET && IsHelicopterObject(target_object))
        return false;
    t_ai_relationship relationship;
    bool related = false;
    if (!MayDamage(target_object, &relationship, &related))
        return false;
    float amount = base * DamageMultiplier(related ? &relationship : nullptr, blend);
    switch (type) {
    case DT_HAND:
        // Zero stands for "not given" in every case of this switch, so a caller cannot ask for a
        // push of exactly zero.
        push = push == 0.0f ? kHandPush : push;
        amount *= m_globals[G_DAMAGE_HAND].AsFloat();
        break;
    case DT_BULLET:
        push = push == 0.0f ? 1.0f : push;
        amount *= m_globals[G_DAMAGE_BULLET].AsFloat();
        break;
    case DT_EXPLOSION:
        push = push == 0.0f ? 1.0f : push;
        amount *= m_globals[G_DAMAGE_EXPLOSION].AsFloat();
        break;
    case DT_BAT:
        push = push == 0.0f ? kBatPush : push;
        amount *= m_globals[G_DAMAGE_BAT].AsFloat();
        break;
    default:
        return false;
    }
    return DeliverDamage(type, target_object, target, bone, position, direction, push, amount);
}

// The event goes out first and the push follows, so the return value speaks of the push stage:
// false can still mean that the damage event was delivered.
bool CCustomObject::DeliverDamage(int32_t type, CGameObject* target_object, CBaseObject* target, const char* bone,
                                  const Vec3& position, const Vec3& direction, float push, float amount)
{
    CGameObjectEvent event;
    event.time = m_owner->GetCurrentTime();
    event.type = OE_DAMAGE;
    // The sender travels as slot and serial instead of a pointer, which lets RaiseOnTakeDamage
    // look the author up again and drop the event if it no longer resolves.
    const CObjRef author = m_owner->GetHandle();
    event.sender_slot = author.GetSlot();
    event.sender_serial = author.GetSerial();
    t_damage_payload payload;
    payload.damage_type = type;
    payload.amount = amount;
    CCustomObject* target_part = CustomObjectOf(target_object);
    payload.zone = target_part ? target_part->GetDamageZone(bone) : 0;
    if (type == DT_BULLET) {
        // A bone name that does not fit with its terminator is left out whole, not cut short. The
        // zone above was already taken from the full name.
        if (bone && std::strlen(bone) < sizeof(payload.bone))
            std::strcpy(payload.bone, bone);
        payload.hit_position[0] = position.x;
        payload.hit_position[1] = position.y;
        payload.hit_position[2] = position.z;
        payload.bullet = 2;
    }
    payload.hit_direction[0] = direction.x;
    payload.hit_direction[1] = direction.y;
    payload.hit_direction[2] = direction.z;
    // The payload crosses as raw bytes and RaiseOnTakeDamage copies it back into the same struct,
    // so t_damage_payload must stay plain data that fits event.payload.
    std::memcpy(event.payload, &payload, sizeof(payload));

    auto* agent = dynamic_cast<CCustomAgent*>(target_object);
    // A target with a custom part gets the event itself: agents through a direct OnEvent call,
    // others through PostEvent. The rest are told by notification.
    if (target_object && target_object->GetCustomObject()) {
        if (agent)
            target_object->OnEvent(event);
        else
            target_object->PostEvent(event);
    } else {
        // The event is a local of this function, so the address passed on is valid only until it
        // returns.
        const CGameObjectEvent* carried = &event;
        // The damage notification (identifier bytes 91, 254, 100, 128, 117, 83, 237, 135) carries the
        // event's address.
        CCoreEvent notify(CE_GAME_OBJECT_EVENT, &carried, int(sizeof(carried)));
        (target_object ? static_cast<CBaseObject*>(target_object) : target)->OnNotify(&notify);
    }

    if (target_object) {
        CCustomObjectIface* part = target_object->GetCustomObject();
        // Life is read after the event was handed over, so an agent killed inside OnEvent is
        // already treated as dead here. A target without a part counts as alive.
        const bool alive = !part || part->IsAlive();
        if (agent && !alive && IsGoreOn(m_owner))
            return false;
        if (agent) {
            if (alive) {
                // A living agent gets a timed pending impact, while a dead one has the impact put
                // on its controller at once and counted.
                agent->AddPendingImpact(m_owner->GetCurrentTime(), position, direction, push);
            } else {
                agent->ApplyControllerImpact(position, direction, push, -1.0f);
                agent->IncAppliedImpactCount();
            }
            return true;
        }
        if (IsPlayerObject(target_object)) {
            // A dead player takes no impact but still returns true, and so never reaches the
            // physics push below.
            if (auto* hands = dynamic_cast<CCustomBaseAgent*>(target_object); hands && alive)
                hands->AddPendingImpact(m_owner->GetCurrentTime(), position, direction, push);
            return true;
        }
    }
    // What is left is pushed through the struck target itself, not through the game object bound
    // to it.
    PushPhysObject(dynamic_cast<CSceneObject*>(target), position, direction, push, 0);
    return true;
}

// A null hit is a miss: no damage, impact effect or ricochet follows, and only the tracer may be
// drawn.
void CCustomObject::ApplyBulletImpact(float time, CGameObject* author, const t_ray_hit* hit, const Vec3& start,
                                      const char* weapon_id, const Vec3& direction, float magnitude,
                                      float damage_multiplicator, float max_damage_multiplicator,
                                      float min_damage_multiplicator, float magnitude_fall, float damage_fall,
                                      float const_values_dist, bool draw_tracer, bool generate_blood)
{
    if (hit) {
        CBaseObject* struck = hit->obj;
        t_bullet_falloff_in in;
        // The falloff distance is measured from this object to the struck object, not to the point
        // hit.
        in.distance = GetDistanceTo(struck);
        in.const_dist = const_values_dist;
        in.magnitude = magnitude;
        in.damage = damage_multiplicator;
        in.min_damage = min_damage_multiplicator;
        in.max_damage = max_damage_multiplicator;
        in.magnitude_fall = magnitude_fall;
        in.damage_fall = damage_fall;
        const t_bullet_falloff falloff = ComputeBulletFalloff(in);
        auto* struck_object = struck ? dynamic_cast<CGameObject*>(struck->GetBoundGameObject()) : nullptr;
        t_ai_relationship relationship;
        bool related = false;
        // DeliverDamage checks neither helicopters nor relationships, so the tests of MakeDamage
        // are repeated here. A refusal skips the damage only; the impact effect, tracer and
        // ricochet still run.
        if (struck && !IsHelicopterObject(struck_object) && MayDamage(struck_object, &relationship, &related)) {
            const float amount = falloff.damage * DamageMultiplier(related ? &relationship : nullptr, falloff.blend) *
                                 m_globals[G_DAMAGE_BULLET].AsFloat();
            // A dead agent under gore takes no push; the effects follow all the same.
            DeliverDamage(DT_BULLET, struck_object, struck, hit->bone[0] ? hit->bone : nullptr, hit->pos, direction,
                          falloff.push, amount);
        }
        auto* game = dynamic_cast<CCustomGame*>(m_owner->GetGameBase());
        // Blood defaults to on without a CCustomGame, while gore defaults to off. The streak needs
        // blood on and gore off.
        const bool blood = !game || game->IsBloodEnabled();
        const bool streak = blood && !IsGoreOn(m_owner);
        BulletImpactEffect(m_owner->GetGameBase(), direction, BulletTraceHit(*hit), blood ? 1 : 0, streak ? 1 : 0);
    }
    if (draw_tracer) {
        // On a miss the tracer runs the full ray length along the direction, so it has an end
        // point either way.
        t_trace_hit end;
        end.mesh_hit.point = hit ? hit->pos : Vec3Add(start, Vec3Scale(direction, kBulletRayLength));
        BulletTracer(start, end, 0.0f);
    }
    // The scene is fetched only for a hit on a reflecting surface; a null scene therefore covers a
    // miss, a dull surface and a missing scene alike.
    CCustomAIScene* scene = hit && BulletHitReflects(*hit) ? GetAIScene() : nullptr;
    if (!scene)
        return;
    const Vec3 bounce = RicochetDirection(direction, hit->normal);
    // The ricochet starts a small step along the bounce, so that its ray does not begin on the
    // surface it just left.
    const Vec3 from = Vec3Add(hit->pos, Vec3Scale(bounce, kBulletOffSurfaceStep));
    // The new bullet gets the caller's original magnitude and damage values, not the results of
    // the falloff computed above.
    scene->RegisterBullet(time, author, from, bounce, kRicochetVelocity, false, false, weapon_id, magnitude,
                          damage_multiplicator, magnitude_fall, damage_fall, min_damage_multiplicator,
                          max_damage_multiplicator, hit->pos, bounce, const_values_dist, generate_blood);
}

// The script handler receives just the author's handle; amount, zone and bone are not passed on.
void CCustomObject::RaiseOnTakeDamage(const CGameObjectEvent& event)
{
    CGameObject* author = ResolveGameObject(CObjRef(&g_game_object_family, event.sender_slot, event.sender_serial));
    if (!author)
        return;
    t_damage_payload payload;
    std::memcpy(&payload, event.payload, sizeof(payload));
    t_ai_relationship relationship;
    // The relationship is looked up from the receiver to the author, the reverse of MayDamage. No
    // relationship lets the event through, and an unconditional payload skips the lookup.
    if (!payload.unconditional && GetRelationshipTo(author, &relationship) && relationship.kind != kOpponentKind)
        return;
    CScriptObject::t_sfunc& handler = m_events[EV_ON_TAKE_DAMAGE];
    handler.Resolve();
    handler.pcall(1, {CScriptValue::Handle(author)});
}
