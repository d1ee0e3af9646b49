// The sphere and box members of the GJK family, and the cylinder axis form.
#include "collide/prim/gjk.h"

#include "collide/prim/gjk_loop.h"

#include <cstring>

// Instantiates the sphere and axis-aligned box overlap routines by pairing support mappings, and
// converts end-point cylinder records into the axis form that GjkCylinderCylinder expects.
CORVANE_GJK_PAIR(GjkSphereCapsule, gjk::CSphereSupport, gjk::CCapsuleSupport)
CORVANE_GJK_PAIR(GjkSphereCylinder, gjk::CSphereSupport, gjk::CCylinderSupport)
CORVANE_GJK_PAIR(GjkSphereCone, gjk::CSphereSupport, gjk::CConeSupport)
CORVANE_GJK_PAIR(GjkAabbCylinder, gjk::CAabbSupport, gjk::CCylinderSupport)
CORVANE_GJK_PAIR(GjkAabbCapsule, gjk::CAabbSupport, gjk::CCapsuleSupport)
CORVANE_GJK_PAIR(GjkAabbCone, gjk::CAabbSupport, gjk::CConeSupport)

int CylinderAxisForm(const float* cylinder, float* axis_form)
{
    const gjk::t_record_axis axis(cylinder);
    if (!axis.Valid())
        return 0;
    const Vec3 centre = Vec3Scale(Vec3Add(PrimPoint(cylinder), PrimPoint(cylinder + 3)), 0.5f);
    // Gathered locally before the copy, so axis_form may overlap the input record. Ends at z = 1
    // and z = 5 give centre z 3 and half length 2.
    const float out[8] = {centre.x, centre.y, centre.z, axis.unit.x, axis.unit.y, axis.unit.z,
                          axis.length * 0.5f, cylinder[6]};
    std::memcpy(axis_form, out, sizeof(out));
    return 1;
}
