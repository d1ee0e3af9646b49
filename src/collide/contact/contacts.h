// The contact path of the collision primitives: the overlap and contact
// dispatchers over pairs of kinds, the contact table, the validation of contact
// sets and every contact generator behind the table.
//
// A generator takes (record of A, record of B, contact array, max) and returns the number of
// records written, packed from the first (0 = no contact); normals point from B towards A.
// Records past the count are scratch. The cylinder cells (poly/polytope_contacts.h) write at
// most max; every other generator ignores max and needs room for its fixed count, given with
// it below (callers of the dispatchers offer at least 8).
#pragma once

#include "collide/prim_types.h"

#include <array>

// 1 when primitive a (kind_a) and b (kind_b) overlap; 0 otherwise and for every pair without a
// test. Only the low 8 bits of each kind count; both orders of a pair give the same answer.
int CollideOverlap(int32_t kind_a, const float* a, int32_t kind_b, const float* b);

// The contacts of the pair from the table: the cell [kind_a][kind_b], else the generator of
// [kind_b][kind_a] on the swapped records with every returned normal negated; 0 when neither
// cell holds one or a kind lies outside 0-17 (kinds are not masked).
int CollideContacts(int32_t kind_a, const float* a, int32_t kind_b, const float* b, CollisionContact* contacts,
                    int max);
// CollideContacts on the low 8 bits of both kinds, then ValidateContacts: the count of a valid
// set, 0 for an invalid one (its records stay in the array and carry no meaning).
int CollideContactsValidated(int32_t kind_a, const float* a, int32_t kind_b, const float* b,
                             CollisionContact* contacts, int max);
// The physics plug-in's entry: CollideContactsValidated unchanged.
int PrimContacts(int32_t kind_a, const float* a, int32_t kind_b, const float* b, CollisionContact* contacts,
                 int max);
// 1 when every one of the count records has finite position and normal components in
// [-99999, 99999] and a depth in [0, 99999] (count <= 0 included), else 0.
int ValidateContacts(const CollisionContact* contacts, int count);

using ContactGenerator = int (*)(const float* a, const float* b, CollisionContact* contacts, int max);
constexpr int kContactKinds = 18;
using ContactTable = std::array<std::array<ContactGenerator, kContactKinds>, kContactKinds>;
// [kind of A][kind of B]; null where the table has no generator. Fixed at build time.
extern const ContactTable g_contactGenerators;

// The generator of cells that exist but never make contacts: 0.
int NoContacts(const float* a, const float* b, CollisionContact* contacts, int max);

// The kinds (bit k for kind k) that can make contacts with `kind` through the table: a cell of
// the pair, in either order, holds a generator other than NoContacts. 0 for a kind outside 0-17.
// CollideContacts of a pair whose kinds are not partners is always 0.
uint32_t ContactKindPartners(int32_t kind);

// Closed forms, at most 1 record.
int ContactsSphereSphere(const float* a, const float* b, CollisionContact* contacts, int max);
int ContactsSphereAabb(const float* a, const float* b, CollisionContact* contacts, int max);
int ContactsCapsuleCapsule(const float* a, const float* b, CollisionContact* contacts, int max);
int ContactsSphereObb(const float* a, const float* b, CollisionContact* contacts, int max);
// From the GJK witness, at most 1 record (a witness midpoint at the centre gives normal (0, 0, 1), depth r).
int ContactsSphereCapsule(const float* a, const float* b, CollisionContact* contacts, int max);
int ContactsSphereCylinder(const float* a, const float* b, CollisionContact* contacts, int max);
int ContactsSphereCone(const float* a, const float* b, CollisionContact* contacts, int max);
int ContactsSphereEllipsoid(const float* a, const float* b, CollisionContact* contacts, int max);

// Against a triangle, normals to its front side (the side of (t1 - t0) x (t2 - t0)): the sphere at
// most 1 record, the capsule 2 (its end points, else one end point and its axis, or the axis).
int ContactsSphereTriangle(const float* a, const float* b, CollisionContact* contacts, int max);
int ContactsCapsuleTriangle(const float* a, const float* b, CollisionContact* contacts, int max);

// The ellipsoid row, at most 1 record. Triangle, wall (the deeper of its two triangles) and box
// in the ellipsoid's unit-sphere space, depth |radii-scaled normal| (1 - squared scaled distance);
// a centre inside the box gives depth 0 and the axis of the nearest face pair. The AABB, capsule
// and cone give touching contacts (depth 0) at the GJK witness; the AABB divides by a zero
// gradient (a non-finite record that PrimContacts drops), the others answer 0 there.
int ContactsEllipsoidTriangle(const float* a, const float* b, CollisionContact* contacts, int max);
int ContactsEllipsoidWall(const float* a, const float* b, CollisionContact* contacts, int max);
int ContactsEllipsoidObb(const float* a, const float* b, CollisionContact* contacts, int max);
int ContactsEllipsoidAabb(const float* a, const float* b, CollisionContact* contacts, int max);
int ContactsEllipsoidCapsule(const float* a, const float* b, CollisionContact* contacts, int max);
int ContactsEllipsoidCone(const float* a, const float* b, CollisionContact* contacts, int max);
int ContactsEllipsoidCylinder(const float* a, const float* b, CollisionContact* contacts, int max);

// Two oriented boxes: one edge-edge record (depth half the gap between the edges' lines) or up to
// 8 records of b's incident face clipped against a face of a; max is not read (room for 8).
int ContactsObbObb(const float* a, const float* b, CollisionContact* contacts, int max);
// ContactsObbObb that also writes, per record, a key of the pair of box features that made it (a
// vertex, edge or face of a and one of b; never 0): the record the same features make in the next
// step has the same key, so a solver can start it from the force of its predecessor. The face case
// also keeps the clipped vertices up to margin above the reference face, with their negative depth
// (the gap), so that a box rocking by a hair keeps its contacts and their keys; with margin 0 the
// records are those of ContactsObbObb. keys has room for 8.
int ContactsObbObbKeyed(const float* a, const float* b, float margin, CollisionContact* contacts, uint32_t* keys);
constexpr uint32_t kBoxBoxKeyed = 1u << 31;   // set in every key
constexpr uint32_t kBoxBoxOddKey = 1u << 30;  // a clip vertex on a degenerate path: its raw tag
// An oriented box and a triangle (either order): one edge or corner record or up to 7 records of
// the triangle clipped to a box face, face normals turned to the triangle's front; a zero-area
// triangle gives 0. max is not read (room for 7).
int ContactsObbTriangle(const float* a, const float* b, CollisionContact* contacts, int max);
int ContactsTriangleObb(const float* a, const float* b, CollisionContact* contacts, int max);
// A capsule and an oriented box (either order): up to 2 records where the segment lies over the
// chosen face, one against a box edge, or one from an end point as a sphere; max is not read
// (room for 2).
int ContactsCapsuleObb(const float* a, const float* b, CollisionContact* contacts, int max);
int ContactsObbCapsule(const float* a, const float* b, CollisionContact* contacts, int max);
