// CExplosiveWorld: what an explosive does to the world when it goes off. The
// base class is the real world: the game utilities' explosion damage,
// physical push, camera shake and fire notice, and the rules game's screen
// plane. A test hands an explosive a recording world of its own. Flash strength: how strongly a
// flash at a point blinds an eye, from its distance, its facing and whether
// the sight line is clear. Main thread only.
#pragma once

#include "foundation/math/vec3.h"

#include <cstdint>

class CGameObject;

class CExplosiveWorld {
public:
    virtual ~CExplosiveWorld() = default;
    // CreateExplosion at the source's position raised by the offset.
    virtual void Explosion(CGameObject* source, const Vec3& offset, float inner_radius, float radius,
                           float centre_damage, float edge_damage, float magnitude, float attenuation);
    // ExplosionImpulse in the source's scene.
    virtual void Impulse(CGameObject* source, const Vec3& centre, float radius, float magnitude, float attenuation);
    // ExplosionCameraEffect of the source's game.
    virtual void CameraEffect(CGameObject* source, const Vec3& centre);
    // ExplosionNotify: the fire's kill notice to the objects around the source.
    virtual void FireArea(CGameObject* source, float radius);
    // The rules game's screen plane (a flash) of the source's game; nothing without a rules game.
    virtual void ScreenFlash(CGameObject* source, uint32_t colour, float opacity, float fade_in, float hold,
                             float fade_out);

    // The real world every explosive starts with.
    static CExplosiveWorld& Real();
};

// The strength (0..1) of a flash at the point for an eye at eye looking along the unit forward:
// the facing f = (1 + forward . u) / 2 towards the flash; with a clear line f x 0.75 + 0.25 and
// full strength up to min_distance, falling by the excess over range (down to 0); behind an
// obstacle the raw f and 1 - d / 50 (0..1). A flash at the eye counts as straight ahead.
float FlashStrengthAt(const Vec3& eye, const Vec3& forward, const Vec3& point, bool line_clear, float min_distance,
                      float range);
