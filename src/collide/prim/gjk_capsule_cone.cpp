// The capsule, cone and ellipsoid members of the GJK family.
#include "collide/prim/gjk.h"

#include "collide/prim/gjk_loop.h"

using namespace gjk;

CORVANE_GJK_PAIR(GjkCapsuleCone, CCapsuleSupport, CConeSupport)
CORVANE_GJK_PAIR(GjkCapsuleTriangle, CCapsuleSupport, CTriangleSupport)
CORVANE_GJK_PAIR(GjkConeCone, CConeSupport, CConeSupport)
CORVANE_GJK_PAIR(GjkConeTriangle, CConeSupport, CTriangleSupport)
// The ellipsoid members drop a simplex point whose weight is not a number.
CORVANE_GJK_PAIR(GjkSphereEllipsoid, CSphereSupport, CEllipsoidSupport, true)
CORVANE_GJK_PAIR(GjkEllipsoidAabb, CEllipsoidSupport, CAabbSupport, true)
CORVANE_GJK_PAIR(GjkEllipsoidCapsule, CEllipsoidSupport, CCapsuleSupport, true)
CORVANE_GJK_PAIR(GjkEllipsoidCone, CEllipsoidSupport, CConeSupport, true)
