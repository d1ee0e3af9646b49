// The capsule, cone and ellipsoid members of the GJK family.
#include "collide/prim/gjk.h"

#include "collide/prim/gjk_loop.h"

CORVANE_GJK_PAIR(GjkCapsuleCone, gjk::CCapsuleSupport, gjk::CConeSupport)
CORVANE_GJK_PAIR(GjkCapsuleTriangle, gjk::CCapsuleSupport, gjk::CTriangleSupport)
CORVANE_GJK_PAIR(GjkConeCone, gjk::CConeSupport, gjk::CConeSupport)
CORVANE_GJK_PAIR(GjkConeTriangle, gjk::CConeSupport, gjk::CTriangleSupport)
// The ellipsoid members drop a simplex point whose weight is not a number.
CORVANE_GJK_PAIR(GjkSphereEllipsoid, gjk::CSphereSupport, gjk::CEllipsoidSupport, true)
CORVANE_GJK_PAIR(GjkEllipsoidAabb, gjk::CEllipsoidSupport, gjk::CAabbSupport, true)
CORVANE_GJK_PAIR(GjkEllipsoidCapsule, gjk::CEllipsoidSupport, gjk::CCapsuleSupport, true)
CORVANE_GJK_PAIR(GjkEllipsoidCone, gjk::CEllipsoidSupport, gjk::CConeSupport, true)
