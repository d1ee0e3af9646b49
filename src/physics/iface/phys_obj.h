// The rigid body of the physics simulation as other subsystems query it, and the collision
// primitive record its shapes are made of. Header-only: subsystems built before the physics
// library include it and the physics library implements it.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"

#include <cstdint>

// A collision primitive record: a kind word (low byte = kind; shape codes are 32 and above)
// followed by the kind's floats.
//   2 capsule, 3 cylinder: two points, radius        4 sphere: centre, radius
//   5 axis-aligned box: centre, half extents          6 oriented box: 3x4 matrix (axes as
//   columns, centre as the fourth column, row by row), half extents
//   10 triangle: three points                          16 ellipsoid: 4x4 matrix, three radii
//   shape codes: 32 cylinder and 33 capsule (length, radius along the shape's third axis),
//   34 box and 35 axis-aligned box (three half extents), 37 sphere (radius), 38 (two
//   parameters), 40 triangle (three points of two local coordinates, u along the first axis and
//   v along the third), 46 ellipsoid (three radii)
struct t_cd_primitive {
    uint32_t kind = 0;
    float v[19] = {};
};

enum ECdPrimitiveKind : uint32_t {
    CDP_CAPSULE = 2,
    CDP_CYLINDER = 3,
    CDP_SPHERE = 4,
    CDP_AABOX = 5,
    CDP_OBOX = 6,
    CDP_SEGMENT = 9,
    CDP_TRIANGLE = 10,
    CDP_POINT_DIR = 12,
    CDP_CYLINDER_14 = 14,
    CDP_ELLIPSOID = 16,
    CDP_TWO_POINTS_HEIGHT = 17,
    CDS_CYLINDER = 32,
    CDS_CAPSULE = 33,
    CDS_BOX = 34,
    CDS_AABOX = 35,
    CDS_INNER = 36,
    CDS_SPHERE = 37,
    CDS_KIND14 = 38,
    CDS_TRIANGLE = 40,
    CDS_ELLIPSOID = 46,
};

// Flags of a rigid body's category mask that the camera fitting reads.
enum EPhysCategoryFlags : uint32_t {
    PHC_NO_CAMERA_A = 0x20,
    PHC_NO_CAMERA_B = 0x100,
};

// A rigid body of the simulation.
class CPhysObjRigid {
public:
    virtual ~CPhysObjRigid() = default;
    // The category flag word.
    virtual uint32_t GetCategoryMask() = 0;
    // The body's world matrix (translation in elements 3, 7 and 11).
    virtual const Matrix44& GetWorldTM() = 0;
    // The bounding box of the body's shape in its own frame; a body without a shape is a broken
    // expectation.
    virtual void GetLocalAABB(Vec3* minimum, Vec3* maximum) = 0;
};
