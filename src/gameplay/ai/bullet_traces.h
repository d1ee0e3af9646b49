// The two bullet traces every shooter uses: a segment, or a ray of 2000 world
// units, against a scene. The first hit decides; an agent hit with precise
// set is traced again against its model's parts (naming the hit bone); when
// the first trace passed through shoot-through surfaces, a multi-hit trace up
// to that first hit reports them as further hits. Also what every shooter's
// hit shares: the hit as the effects take it, whether its surface reflects
// bullets, and a ricochet's way. Main thread only.
#pragma once

#include "scene/graph/scene.h"
#include "scene/subdivision/scene_queries.h"

#include <cstdint>

// The length of a ray trace.
constexpr float kBulletRayLength = 2000.0f;

// Traces start → end in the scene, never hitting the ignored object (may be null) → true with the
// hit in *hit when something was hit (*hit cleared otherwise). With a capacity above 0 and a
// pass-through on the way, the objects up to the hit (or the end) go into further, at most the
// capacity, nearest first; *count gets their number (0 otherwise). A null scene hits nothing.
// A trace of the caller's own along the same segment (alongside, may be null) is answered with the
// first trace, in the same walk of the scene (CScene::RayQuery); a null scene answers it with no hit.
bool TraceBulletSegment(CScene* scene, CBaseObject* ignored, const Vec3& start, const Vec3& end, bool precise,
                        CScene::t_ray_hit* hit, CScene::t_ray_hit* further, int32_t capacity, int32_t* count,
                        t_trace_query* alongside = nullptr);
// TraceBulletSegment to start + direction × 2000.
bool TraceBulletRay(CScene* scene, CBaseObject* ignored, const Vec3& start, const Vec3& direction, bool precise,
                    CScene::t_ray_hit* hit, CScene::t_ray_hit* further, int32_t capacity, int32_t* count);

// The scene's hit record as the impact effects take it.
t_trace_hit BulletTraceHit(const CScene::t_ray_hit& hit);
// The hit surface's AI material reflects bullets.
bool BulletHitReflects(const CScene::t_ray_hit& hit);
// The way of a ricochet of a bullet flying along dir off a surface of that normal:
// normalise(dir + 2 × normal + jitter), each jitter component uniform in ±0.08 (g_random).
Vec3 RicochetDirection(const Vec3& dir, const Vec3& normal);
// How far past a hit a ricochet, or a trace again, starts (a trace starting on the surface hits
// it at once).
constexpr float kBulletOffSurfaceStep = 0.01f;
