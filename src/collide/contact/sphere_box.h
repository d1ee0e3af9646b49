// A sphere against a box in the box's own frame, shared by the sphere-AABB and
// sphere-OBB generators and the end-point fallback of the capsule-box generator.
#pragma once

#include "collide/prim_types.h"

// How the three callers differ: whether touching the z slab exactly counts as apart, and
// whether the face region reports half the overlap or all of it.
struct t_sphereBoxRule {
    bool z_touch_apart;
    bool half_face_depth;
};

// The sphere of radius r at l (relative to the box centre, in the box's axes) against the box of
// half extents h: 0 when apart; else 1 with out holding the position (box frame), normal (box
// frame; the zero vector for l = 0) and depth of the contact by the region of l.
int SphereBoxLocal(const Vec3& l, const Vec3& h, float r, t_sphereBoxRule rule, CollisionContact& out);
