// Contacts of the cylinder against a cylinder, a box or a triangle through their
// convex polytopes (face normals as separating axes, the least penetrating face as
// the reference, the incident face or the triangle clipped to it), and the single
// contact of an ellipsoid and a cylinder.
//
// Penetration depths are carried as fractions (num, den) compared by cross
// multiplication, starting at (2e21, 1). Every normal written points from the
// second solid towards the first. A polytope whose matrix is singular (coincident
// cylinder caps, a zero half extent) gets no contacts; so does a zero-area triangle.
#pragma once

#include "collide/poly/polytope.h"
#include "collide/prim_types.h"

struct t_depthFraction {
    float num = 2e21f;
    float den = 1.0f;
};

// 1 when no face of p separates q (mpq: p's unit frame into q's; xq: q's unit frame to world;
// dir_q roughly from p towards q in q's frame), with the least penetration, its face's world
// normal (not unit) and its index; 0 when a face separates. Faces looking away from dir_q are skipped.
int PolytopeFaceAxes(const ConvexPolytope& p, const Matrix44& mpq, const ConvexPolytope& q, const Matrix44& xq,
                     const Vec3& dir_q, t_depthFraction& depth, Vec3& normal, int& face);
// Contacts of polytopes a and b (unit frame to world xa, xb) into contacts (room for max); their number.
int ContactsPolytopePolytope(const ConvexPolytope& a, const Matrix44& xa, const ConvexPolytope& b,
                             const Matrix44& xb, CollisionContact* contacts, int max);

// 1 when no face of p separates the triangle t0, t1, t2 (p's unit frame), with the least face
// depth (its squared world distance estimated through the axis scales sc) and its face.
int PolytopeFaceAxesVsTriangle(const ConvexPolytope& p, const Vec3& sc, const Vec3& t0, const Vec3& t1,
                               const Vec3& t2, t_depthFraction& depth, int& face);
// Contacts of polytope p (unit frame to world xp) and the world triangle v0, v1, v2; their number.
int ContactsPolytopeVsTriangle(const ConvexPolytope& p, const Matrix44& xp, const Vec3& v0, const Vec3& v1,
                               const Vec3& v2, CollisionContact* contacts, int max);

// The point of the centred unit cylinder (radius 1, z from -0.5 to 0.5) furthest along d.
Vec3 UnitCylinderSupport(const Vec3& d);
// Squared distance from the origin to m(unit cylinder), out the closest point; 0 when the
// origin is inside (out unwritten); -1 at the cap of 1000 passes (out unwritten).
float ClosestPointAffineCylinder(const Matrix44& m, Vec3& out);
// 1 when the ellipsoid (3x4 matrix, radii) and the cylinder (p0, p1, r) touch, with the contact
// written; 0 otherwise (position may hold the sphere-frame closest point). A cylinder shorter
// than 0.00001 or an ellipsoid with a singular frame touches nothing.
int EllipsoidCylinderContact(const float* ellipsoid, const float* cylinder, Vec3& position, Vec3& normal,
                             float& depth);

// The contact table's cylinder cells: each cylinder (p0, p1, r) and the oriented box set up as a
// polytope on the stack, then the generators above; the count written (at most max).
int ContactsCylinderCylinder(const float* a, const float* b, CollisionContact* contacts, int max);
int ContactsCylinderObb(const float* a, const float* b, CollisionContact* contacts, int max);
int ContactsCylinderTriangle(const float* a, const float* b, CollisionContact* contacts, int max);
