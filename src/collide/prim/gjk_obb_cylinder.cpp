// The oriented-box and cylinder members of the GJK family.
#include "collide/prim/gjk.h"

#include "collide/prim/gjk_loop.h"

CORVANE_GJK_PAIR(GjkObbCylinder, gjk::CObbSupport, gjk::CCylinderSupport)
CORVANE_GJK_PAIR(GjkObbCapsule, gjk::CObbSupport, gjk::CCapsuleSupport)
CORVANE_GJK_PAIR(GjkObbCone, gjk::CObbSupport, gjk::CConeSupport)
CORVANE_GJK_PAIR(GjkCylinderCylinder, gjk::CAxisCylinderSupport, gjk::CAxisCylinderSupport)
CORVANE_GJK_PAIR(GjkCylinderCapsule, gjk::CCylinderSupport, gjk::CCapsuleSupport)
CORVANE_GJK_PAIR(GjkCylinderCone, gjk::CCylinderSupport, gjk::CConeSupport)
CORVANE_GJK_PAIR(GjkCylinderTriangle, gjk::CCylinderSupport, gjk::CTriangleSupport)
