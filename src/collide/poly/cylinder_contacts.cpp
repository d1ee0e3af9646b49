// The cylinder's contact generators against a cylinder, an oriented box and a
// triangle: the solids set up as polytopes on the stack for one call.
#include "collide/poly/polytope_contacts.h"

namespace {

// A primitive record set up as a polytope with its own parameter block.
struct t_stackPolytope {
    ShapeParams params;
    ConvexPolytope polytope;
    Matrix44 xform;
    t_stackPolytope(void (*set_up)(const float*, ConvexPolytope&, Matrix44&), const float* record)
    {
        polytope.params = &params;
        set_up(record, polytope, xform);
    }
};

}  // namespace

int ContactsCylinderCylinder(const float* a, const float* b, CollisionContact* contacts, int max)
{
    const t_stackPolytope pa(CylinderToPolytope, a), pb(CylinderToPolytope, b);
    return ContactsPolytopePolytope(pa.polytope, pa.xform, pb.polytope, pb.xform, contacts, max);
}

int ContactsCylinderObb(const float* a, const float* b, CollisionContact* contacts, int max)
{
    const t_stackPolytope pa(CylinderToPolytope, a), pb(ObbToPolytope, b);
    return ContactsPolytopePolytope(pa.polytope, pa.xform, pb.polytope, pb.xform, contacts, max);
}

int ContactsCylinderTriangle(const float* a, const float* b, CollisionContact* contacts, int max)
{
    const t_stackPolytope pa(CylinderToPolytope, a);
    return ContactsPolytopeVsTriangle(pa.polytope, pa.xform, Vec3(b[0], b[1], b[2]), Vec3(b[3], b[4], b[5]),
                                      Vec3(b[6], b[7], b[8]), contacts, max);
}
