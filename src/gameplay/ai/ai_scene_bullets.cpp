// The AI scene's flying bullets: registration, the per-frame advance of each
// bullet along its line (clipped at the world box, traced against the scene,
// checked against the shooter's position), hits turned into damage through
// the shooter's sensation part and into impact effects, ricochets off
// surfaces that reflect bullets, and the fly-by notice to objects near the
// path.
#include "gameplay/ai/custom_ai_scene.h"

#include "gameobjects/game_utils.h"
#include "gameobjects/object/game_object.h"
#include "gameplay/ai/ai_scene_kinds.h"
#include "gameplay/ai/bullet_traces.h"
#include "gameplay/custom_game.h"
#include "gameplay/object/custom_object.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"
#include "scene/subdivision/scene_queries.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Further hits one bullet trace reports at most.
constexpr int32_t kBulletFurtherHits = 32;
// The distance of a fly-by notice from the path.
constexpr float kBulletFlyByRadius = 12.0f;

Vec3 BulletVec(const float v[3]) { return Vec3(v[0], v[1], v[2]); }

Vec3 NormalizedOrZero(const Vec3& v)
{
    const float length = Vec3Length(v);
    return length > 0.0f ? Vec3Scale(v, 1.0f / length) : Vec3(0.0f, 0.0f, 0.0f);
}

Vec3 ObjectPosition(CBaseObject* object)
{
    auto* scene_object = dynamic_cast<CSceneObject*>(object);
    return scene_object ? scene_object->GetWorldTM().GetTranslation() : Vec3(0.0f, 0.0f, 0.0f);
}

// The shooter's sensation part when it is a character (an NPC or the player), else null.
CCustomObject* CharacterPart(CGameObject* author)
{
    if (!author || !(IsAgentObject(author) || IsPlayerObject(author)))
        return nullptr;
    return CustomObjectOf(author);
}

// The bullet's shooter while it lives, else null. The author handle's slot check tells each frame
// whether it still lives; the rest is worked out again only when the handle names another object.
const CAISceneBullet::t_shooter* LiveShooter(CAISceneBullet& bullet)
{
    const CObjRef& handle = bullet.author.GetHandle();
    const void* target = handle.Get();
    if (!target)
        return nullptr;
    CAISceneBullet::t_shooter& shooter = bullet.m_shooter;
    if (target == shooter.target && handle.GetSerial() == shooter.serial)
        return &shooter;
    CGameObject* author = bullet.author.Get();
    if (!author)
        return nullptr;
    shooter.target = target;
    shooter.serial = handle.GetSerial();
    shooter.object = author;
    shooter.scene_object = author->GetSceneObject();
    shooter.character = CharacterPart(author);
    return &shooter;
}

// Clips the end b of the bullet's way from its start at the world box: the smallest share of the
// way at which b crosses a bound → true when it was outside on some axis (b moved to the box).
bool ClipToWorld(CScene* scene, const Vec3& start, const Vec3& dir, float travelled, Vec3* b)
{
    Vec3 low, high;
    // Without a world box (no subdivision, or an empty one) nothing is clipped.
    if (!scene || !scene->GetWorldBounds(&low, &high) || low.x > high.x || low.y > high.y || low.z > high.z)
        return false;
    const float s[3] = {start.x, start.y, start.z}, e[3] = {b->x, b->y, b->z};
    const float lo[3] = {low.x, low.y, low.z}, hi[3] = {high.x, high.y, high.z};
    float share = 1.0f;
    bool outside = false;
    for (int i = 0; i < 3; ++i) {
        const float bound = e[i] < lo[i] ? lo[i] : e[i] > hi[i] ? hi[i] : e[i];
        if (bound == e[i])
            continue;
        outside = true;
        share = std::min(share, (bound - s[i]) / (e[i] - s[i]));
    }
    if (outside)
        *b = Vec3Add(start, Vec3Scale(dir, std::max(share, 0.0f) * travelled));
    return outside;
}

}  // namespace

void CCustomAIScene::RegisterBullet(float start_time, CGameObject* author, const Vec3& start, const Vec3& dir,
                                    float velocity, bool reflect, bool check_author_position, const char* weapon_id,
                                    float magnitude, float damage_multiplicator, float magnitude_fall,
                                    float damage_fall, float min_damage, float max_damage, const Vec3& trail_origin,
                                    const Vec3& trail_dir, float const_values_dist, bool generate_blood)
{
    CAISceneBullet& bullet = m_registered_bullets.bullets.emplace_back();
    bullet.author.Set(author);
    bullet.start_time = start_time;
    bullet.last_time = start_time;
    const Vec3* vectors[4] = {&start, &dir, &trail_origin, &trail_dir};
    float* targets[4] = {bullet.start_pos, bullet.dir, bullet.bullet_trail_origin, bullet.bullet_trail_dir};
    for (int i = 0; i < 4; ++i) {
        targets[i][0] = vectors[i]->x;
        targets[i][1] = vectors[i]->y;
        targets[i][2] = vectors[i]->z;
    }
    bullet.velocity = velocity;
    bullet.reflect = reflect ? 1.0f : 0.0f;
    bullet.check_author_position = check_author_position ? 1.0f : 0.0f;
    bullet.weapon_id = weapon_id;
    bullet.magnitude = magnitude;
    bullet.damage_multiplicator = damage_multiplicator;
    bullet.magnitude_fall_per_meter = magnitude_fall;
    bullet.damage_fall_per_meter = damage_fall;
    bullet.min_damage_multiplicator = min_damage;
    bullet.max_damage_multiplicator = max_damage;
    bullet.const_values_dist = const_values_dist;
    bullet.generate_blood_fx = generate_blood ? 1 : 0;
}

bool CCustomAIScene::TraceBulletRay(CSceneObject* ignore, const Vec3& start, const Vec3& dir, bool precise,
                                    t_ray_hit* hit, t_ray_hit* further, int32_t capacity, int32_t* count)
{
    return ::TraceBulletRay(m_owner, ignore, start, dir, precise, hit, further, capacity, count);
}

void CCustomAIScene::UpdateBullets(float time)
{
    // Ricochets registered on the way wait for the next frame.
    m_flyby.Reset();
    const size_t count = m_registered_bullets.bullets.size();
    auto it = m_registered_bullets.bullets.begin();
    for (size_t i = 0; i < count; ++i, ++it)
        it->remove_flag = UpdateBullet(*it, time) ? 1 : 0;
    m_registered_bullets.bullets.remove_if([](const CAISceneBullet& bullet) { return bullet.remove_flag != 0; });
}

bool CCustomAIScene::UpdateBullet(CAISceneBullet& bullet, float time)
{
    const CAISceneBullet::t_shooter* shooter = LiveShooter(bullet);
    if (!shooter)
        return true;
    CGameObject* author = shooter->object;
    const Vec3 start = BulletVec(bullet.start_pos), dir = BulletVec(bullet.dir);
    const float s0 = bullet.velocity * (bullet.last_time - bullet.start_time);
    const float s1 = bullet.velocity * (time - bullet.start_time);
    bullet.last_time = time;
    const Vec3 a = Vec3Add(start, Vec3Scale(dir, s0));
    Vec3 b = Vec3Add(start, Vec3Scale(dir, s1));
    const bool leaving = ClipToWorld(m_owner, start, dir, s1, &b);

    CScene::t_ray_hit hit;
    m_further_hits.resize(size_t(kBulletFurtherHits));
    CScene::t_ray_hit* further = m_further_hits.data();
    int32_t further_count = 0;
    CBaseObject* own = shooter->scene_object;
    // A character's bullet also gives the fly-by notice, whose trace of the same segment rides in
    // the walk of the bullet's own first trace; a notice that no one near the segment can hear,
    // whatever its trace finds, is left out, and its trace is then not even set up.
    CCustomObject* part = shooter->character;
    CScene* flyby_scene = part ? part->FlyByScene() : nullptr;
    const bool heard = flyby_scene && m_flyby.AnyNear(flyby_scene, a, b, kBulletFlyByRadius, part->GetOwner());
    const bool paired = heard && flyby_scene == m_owner;
    std::optional<t_trace_query> flyby;
    std::optional<t_trace_hit> flyby_hit;
    if (paired)
        part->FlyByTrace(a, b, &flyby.emplace(), &flyby_hit.emplace());
    bool found = TraceBulletSegment(m_owner, own, a, b, true, &hit, further, kBulletFurtherHits, &further_count,
                                    paired ? &*flyby : nullptr);
    if (found && bullet.check_author_position != 0.0f) {
        const Vec3 way = NormalizedOrZero(Vec3Sub(b, a));
        if (Vec3Dot(way, NormalizedOrZero(Vec3Sub(hit.pos, ObjectPosition(own)))) < 0.0f) {
            const Vec3 again = Vec3Add(hit.pos, Vec3Scale(way, kBulletOffSurfaceStep));
            found = TraceBulletSegment(m_owner, own, again, b, true, &hit, further, kBulletFurtherHits, &further_count);
        }
    }

    bool remove = false;
    if (found) {
        ProcessBulletHit(time, author, &hit, bullet);
        remove = true;
        if (bullet.reflect != 0.0f && BulletHitReflects(hit)) {
            const Vec3 bounce = RicochetDirection(dir, hit.normal);
            const Vec3 from = Vec3Add(hit.pos, Vec3Scale(bounce, kBulletOffSurfaceStep));
            RegisterBullet(time, author, from, bounce, bullet.velocity, false, false, bullet.weapon_id.GetText(),
                           bullet.magnitude, bullet.damage_multiplicator, bullet.magnitude_fall_per_meter,
                           bullet.damage_fall_per_meter, bullet.min_damage_multiplicator,
                           bullet.max_damage_multiplicator, BulletVec(bullet.bullet_trail_origin),
                           BulletVec(bullet.bullet_trail_dir), bullet.const_values_dist,
                           bullet.generate_blood_fx != 0);
        }
    } else {
        remove = s1 >= kBulletRayLength || leaving;
    }
    // A hit's damage and effects may have changed the scene since that walk: the notice traces again.
    if (paired && !found)
        part->NotifyBulletFlyBy(a, b, kBulletFlyByRadius, &m_flyby, flyby_scene,
                                flyby->count != 0 ? &*flyby_hit : nullptr);
    else if (heard)
        part->NotifyBulletFlyBy(a, b, kBulletFlyByRadius, &m_flyby);
    for (int32_t i = 0; i < further_count; ++i)
        ProcessBulletHit(time, author, &further[i], bullet);
    return remove;
}

void CCustomAIScene::ProcessBulletHit(float /*time*/, CGameObject* author, const CScene::t_ray_hit* hit,
                                      const CAISceneBullet& bullet)
{
    if (!hit || !hit->obj)
        return;
    const char* bone = hit->bone[0] ? hit->bone : nullptr;
    CCustomObject* part = CharacterPart(author);
    float distance = 0.0f;
    if (part)
        distance = part->GetDistanceTo(hit->obj);
    else if (author)
        distance = Vec3Length(Vec3Sub(ObjectPosition(hit->obj), ObjectPosition(author->GetSceneObject())));
    else
        distance = Vec3Length(Vec3Sub(ObjectPosition(hit->obj), BulletVec(bullet.start_pos)));
    t_bullet_falloff_in in;
    in.distance = distance;
    in.const_dist = bullet.const_values_dist;
    in.magnitude = bullet.magnitude;
    in.damage = bullet.damage_multiplicator;
    in.min_damage = bullet.min_damage_multiplicator;
    in.max_damage = bullet.max_damage_multiplicator;
    in.magnitude_fall = bullet.magnitude_fall_per_meter;
    in.damage_fall = bullet.damage_fall_per_meter;
    const t_bullet_falloff falloff = ComputeBulletFalloff(in);
    const Vec3 dir = BulletVec(bullet.dir);
    if (part)
        part->MakeDamage(CCustomObject::DT_BULLET, hit->obj, bone, hit->pos, dir, falloff.push, falloff.damage,
                         0.0f);

    if (!bullet.generate_blood_fx || !author)
        return;
    auto* game = dynamic_cast<CCustomGame*>(author->GetGameBase());
    const bool blood_enabled = !game || game->IsBloodEnabled();
    const bool gore = game && game->IsGoreEnabled();
    bool blood = blood_enabled;
    const bool streak = blood_enabled && !gore;
    if (blood && gore && hit->obj->GetSceneObjectType() == 0) {
        auto* struck = dynamic_cast<CGameObject*>(hit->obj->GetGameObject());
        CCustomObjectIface* struck_part = struck && IsAgentObject(struck) ? struck->GetCustomObject() : nullptr;
        if (struck_part && !struck_part->IsAlive())
            blood = false;
    }
    BulletImpactEffect(author->GetGameBase(), dir, BulletTraceHit(*hit), blood ? 1 : 0, streak ? 1 : 0);
}
