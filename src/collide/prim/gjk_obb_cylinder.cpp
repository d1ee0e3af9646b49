// The oriented-box and cylinder members of the GJK family.
#include "collide/prim/gjk.h"

#include "collide/prim/gjk_loop.h"

using namespace gjk;

CORVANE_GJK_PAIR(GjkObbCylinder, CObbSupport, CCylinderSupport)
CORVANE_GJK_PAIR(GjkObbCapsule, CObbSupport, CCapsuleSupport)
CORVANE_GJK_PAIR(GjkObbCone, CObbSupport, CConeSupport)
CORVANE_GJK_PAIR(GjkCylinderCylinder, CAxisCylinderSupport, CAxisCylinderSupport)
CORVANE_GJK_PAIR(GjkCylinderCapsule, CCylinderSupport, CCapsuleSupport)
CORVANE_GJK_PAIR(GjkCylinderCone, CCylinderSupport, CConeSupport)
CORVANE_GJK_PAIR(GjkCylinderTriangle, CCylinderSupport, CTriangleSupport)
