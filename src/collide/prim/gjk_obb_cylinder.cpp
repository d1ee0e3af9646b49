// The oriented-box and cylinder members of the GJK family.
#include "collide/prim/gjk.h"

#include "collide/prim/distance.h"
#include "collide/prim/gjk_loop.h"

CORVANE_GJK_PAIR(GjkObbCylinder, gjk::CObbSupport, gjk::CCylinderSupport)

// Asked for the answer alone, the box and the capsule's segment give it in closed form: they
// overlap when the segment comes within the radius of the box, or within the loop's tolerance of
// it (the surfaces about 0.00316 apart count as touching). Else the loop runs for its outputs.
int GjkObbCapsule(const float* a, const float* b, const float* start, float* witness, float* simplex)
{
    if (!start && !witness && !simplex) {
        const float reach = b[6] + gjk::kTouching;
        return reach >= 0.0f && SegmentObbDistSq(a, PrimPoint(b), PrimPoint(b + 3)) <= reach * reach ? 1 : 0;
    }
    return gjk::Overlap<gjk::CObbSupport, gjk::CCapsuleSupport>(a, b, start, witness, simplex);
}
CORVANE_GJK_PAIR(GjkObbCone, gjk::CObbSupport, gjk::CConeSupport)
CORVANE_GJK_PAIR(GjkCylinderCylinder, gjk::CAxisCylinderSupport, gjk::CAxisCylinderSupport)
CORVANE_GJK_PAIR(GjkCylinderCapsule, gjk::CCylinderSupport, gjk::CCapsuleSupport)
CORVANE_GJK_PAIR(GjkCylinderCone, gjk::CCylinderSupport, gjk::CConeSupport)
CORVANE_GJK_PAIR(GjkCylinderTriangle, gjk::CCylinderSupport, gjk::CTriangleSupport)
