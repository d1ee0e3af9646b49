// The two bullet traces every shooter uses: a segment, or a ray of 2000 world
// units, against a scene. The first hit decides; an agent hit with precise
// set is traced again against its model's parts (naming the hit bone); when
// the first trace passed through shoot-through surfaces, a multi-hit trace up
// to that first hit reports them as further hits. Main thread only.
#pragma once

#include "scene/graph/scene.h"

#include <cstdint>

// The length of a ray trace.
constexpr float kBulletRayLength = 2000.0f;

// Traces start → end in the scene, never hitting the ignored object (may be null) → true with the
// hit in *hit when something was hit (*hit cleared otherwise). With a capacity above 0 and a
// pass-through on the way, the objects up to the hit (or the end) go into further, at most the
// capacity, nearest first; *count gets their number (0 otherwise). A null scene hits nothing.
bool TraceBulletSegment(CScene* scene, CBaseObject* ignored, const Vec3& start, const Vec3& end, bool precise,
                        CScene::t_ray_hit* hit, CScene::t_ray_hit* further, int32_t capacity, int32_t* count);
// TraceBulletSegment to start + direction × 2000.
bool TraceBulletRay(CScene* scene, CBaseObject* ignored, const Vec3& start, const Vec3& direction, bool precise,
                    CScene::t_ray_hit* hit, CScene::t_ray_hit* further, int32_t capacity, int32_t* count);
