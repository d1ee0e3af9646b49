#include "collide/prim/gjk.h"

#include "collide/prim/gjk_loop.h"

#include <cstring>

using namespace gjk;

#define CORVANE_GJK_PAIR(name, ...)                                                          \
    int name(const float* a, const float* b, const float* start, float* witness, float* simplex) \
    {                                                                                        \
        return Overlap<__VA_ARGS__>(a, b, start, witness, simplex);                          \
    }

CORVANE_GJK_PAIR(GjkSphereCapsule, CSphereSupport, CCapsuleSupport)
CORVANE_GJK_PAIR(GjkSphereCylinder, CSphereSupport, CCylinderSupport)
CORVANE_GJK_PAIR(GjkSphereCone, CSphereSupport, CConeSupport)
CORVANE_GJK_PAIR(GjkAabbCylinder, CAabbSupport, CCylinderSupport)
CORVANE_GJK_PAIR(GjkAabbCapsule, CAabbSupport, CCapsuleSupport)
CORVANE_GJK_PAIR(GjkAabbCone, CAabbSupport, CConeSupport)
CORVANE_GJK_PAIR(GjkObbCylinder, CObbSupport, CCylinderSupport)
CORVANE_GJK_PAIR(GjkObbCapsule, CObbSupport, CCapsuleSupport)
CORVANE_GJK_PAIR(GjkObbCone, CObbSupport, CConeSupport)
CORVANE_GJK_PAIR(GjkCylinderCylinder, CAxisCylinderSupport, CAxisCylinderSupport)
CORVANE_GJK_PAIR(GjkCylinderCapsule, CCylinderSupport, CCapsuleSupport)
CORVANE_GJK_PAIR(GjkCylinderCone, CCylinderSupport, CConeSupport)
CORVANE_GJK_PAIR(GjkCylinderTriangle, CCylinderSupport, CTriangleSupport)
CORVANE_GJK_PAIR(GjkCapsuleCone, CCapsuleSupport, CConeSupport)
CORVANE_GJK_PAIR(GjkCapsuleTriangle, CCapsuleSupport, CTriangleSupport)
CORVANE_GJK_PAIR(GjkConeCone, CConeSupport, CConeSupport)
CORVANE_GJK_PAIR(GjkConeTriangle, CConeSupport, CTriangleSupport)
// The ellipsoid members drop a simplex point whose weight is not a number.
CORVANE_GJK_PAIR(GjkSphereEllipsoid, CSphereSupport, CEllipsoidSupport, true)
CORVANE_GJK_PAIR(GjkEllipsoidAabb, CEllipsoidSupport, CAabbSupport, true)
CORVANE_GJK_PAIR(GjkEllipsoidCapsule, CEllipsoidSupport, CCapsuleSupport, true)
CORVANE_GJK_PAIR(GjkEllipsoidCone, CEllipsoidSupport, CConeSupport, true)

int CylinderAxisForm(const float* cylinder, float* axis_form)
{
    const t_record_axis axis(cylinder);
    if (!axis.Valid())
        return 0;
    const Vec3 centre = Vec3Scale(Vec3Add(PrimPoint(cylinder), PrimPoint(cylinder + 3)), 0.5f);
    const float out[8] = {centre.x, centre.y, centre.z, axis.unit.x, axis.unit.y, axis.unit.z,
                          axis.length * 0.5f, cylinder[6]};
    std::memcpy(axis_form, out, sizeof(out));
    return 1;
}
