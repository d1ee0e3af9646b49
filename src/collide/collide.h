// What the collision library offers the subsystems above it (meshes, scenes,
// navigation, physics). Each header named here holds the operations with their
// one-line contracts. It needs only the foundation and imports nothing from
// later subsystems.
//
// Lifecycle: no global state. A grid or a tree builder belongs to one owner on
// one thread: a grid is laid with Init and refilled or laid again at will (Freeze
// makes it read-only until the next Init); a builder's tree lives from one Build
// to the next Build or Clear, and its input records must stay in place as long.
// The free functions read their inputs only.
#pragma once

// Primitives: kinds, record code words, the contact record.
#include "collide/prim_types.h"             // EPrimKind (1-17), PrimCodeKind / PrimCodeExtra / PrimCodeWord,
                                            //   CollisionContact (7 floats: position, normal from B towards A, depth >= 0)
#include "collide/fast_math.h"              // FastInvSqrt2: 1/sqrt(x) for x > 0, two refinements (error < 5e-6)

// The uniform grid of int32 values over a box.
#include "collide/grid/spatial_grid.h"      // CSpatialGrid3D: Init (0 on bad counts or no memory), CellOfPoint (always
                                            //   inside), Insert / Remove (1 found, 0 not or frozen), QueryBox (a pool list;
                                            //   FreeList it), FirstInCell / NextInCell (-1 after the last), FirstCellInBox /
                                            //   NextCellInBox (x fastest, then y, then z; -1 after the last), Freeze;
                                            //   bad cell indices end in AssertFailed; GridRayWithinBounds

// Collision trees: primitive boxes, the bottom-up builder, the reader of stored records.
#include "collide/tree/prim_bounds.h"       // PrimitiveBounds: a box that contains the primitive; UnionBounds
#include "collide/tree/tree_builder.h"      // CTreeBuilder: Build / BuildFromTriangles (1, or 0 for no input or no grid),
                                            //   GetSerializedSize / Serialize (-1 without a root), Clear, CountLeaves
#include "collide/tree/tree_node_reader.h"  // PrimRecordFloatCount, NextPrimitiveRecord, ReadTreeNode (no checks)

// Primitive tests: distances, closed-form, box and GJK overlap tests (pure functions, 1 overlap / 0 apart).
#include "collide/prim/distance.h"          // PointTriangleDistSq (2e21 when culled or degenerate),
                                            //   SegmentSegmentDistSq, LineLineClosest (first two points must differ),
                                            //   LineTriangleDistSq (unit direction; 2e21 when culled)
#include "collide/prim/overlap.h"           // Overlap<A><B> closed forms: points, spheres, capsules, walls, lines
#include "collide/prim/box_overlap.h"       // OverlapObbObb, OverlapBoxes3x4, OverlapAabbObb, OverlapAabbBox3x4,
                                            //   OverlapAabbTriangle, OverlapObbTriangle, OverlapAabbSegment(Expanded),
                                            //   OverlapObbSegment(Expanded)
#include "collide/prim/gjk.h"               // Gjk<A><B> (21 members; witness written on every 1), CylinderAxisForm

// Convex polytopes for the cylinder and the box: face-clipping contacts (number written, 0 apart; normals from B towards A).
#include "collide/poly/polytope.h"          // ConvexPolytope, g_unitBoxPolytope / g_unitCylinderPolytope, CylinderToPolytope,
                                            //   ObbToPolytope, Mat33Cofactor, TransformNormalCofactor, PerpendicularUnit,
                                            //   PolytopeSupport (exact solid for codes 32 / 34, else a vertex search)
#include "collide/poly/face_clip.h"         // ReduceContactsByAngle, ClipRing, FaceClip (0 = empty), EmitFaceContacts
#include "collide/poly/polytope_contacts.h" // ContactsPolytopePolytope, ContactsPolytopeVsTriangle (0 for a singular frame
                                            //   or a zero-area triangle), ContactsCylinderCylinder / ContactsCylinderObb /
                                            //   ContactsCylinderTriangle, EllipsoidCylinderContact (1 touching, 0 apart)

// The contact path: dispatchers, the contact table, validation and the generators (normals from B towards A).
#include "collide/contact/contacts.h"       // CollideOverlap (low 8 bits of the kinds, 0 for pairs without a test),
                                            //   CollideContacts (0 for kinds outside 0-17), CollideContactsValidated /
                                            //   PrimContacts (0 for a set ValidateContacts rejects), ValidateContacts,
                                            //   g_contactGenerators (18 x 18, 28 cells), Contacts<A><B> (fixed counts
                                            //   1, 2 capsule-triangle / capsule-box, 7 box-triangle, 8 box-box),
                                            //   ContactsObbObbKeyed (box-box with feature keys and a margin)
