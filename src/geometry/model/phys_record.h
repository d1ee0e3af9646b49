// The physics record of a geometry node and what the node's physics object is made from: the
// data-extension value "physics" of the extension "CGeometryNode", read field by field at its
// byte offsets (kind, ten floats, option bits), the seven parameters set through the physics
// interface's slots, and the box fitted to the node's world-space bounds. Model nodes and
// volumes share these steps.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/math/vec3.h"

#include <cstdint>

class CDDE_Interface;
class CPhysObjBase;
class CSceneObject;

struct t_phys_record {
    // The record's size in bytes: a shorter record counts as missing.
    static constexpr int32_t kSize = 45;
    // Option bits (the byte at 44).
    static constexpr uint8_t kStartSwitchedOn = 0x1;
    static constexpr uint8_t kCreationOption = 0x2;  // the creation flag 8
    static constexpr int32_t kCreationOptionFlag = 8;

    uint32_t kind = 0;
    float values[10] = {};  // P1, P2, P3 (two), P4, P5 (two), P6 (two), P7
    uint8_t options = 0;
};

// The node's physics record → 1 with *out filled; 0 when the node has none or a shorter one.
int ReadPhysRecord(CDDE_Interface* node, t_phys_record* out);
// The body flag kinds the option bits 0x4, 0x8, 0x10, 0x20 and 0x40 switch, in that order.
extern const int g_phys_option_body_flags[5];
// Sets the record's parameters in their order: P5, P2, P1, P4, P3, P6, P7.
void SetPhysParams(CPhysObjBase* object, const t_phys_record& record);

// The node's world-space oriented box as a physics box: unit axes, the half extents times the
// axes' lengths, and the centre relative to the node's world position in the node's axes.
struct t_phys_box {
    Vec3 half;
    Matrix44 offset;  // identity rotation, the centre's offset as translation
};
// → 1 with the box; 0 when an axis of the world matrix has length 0 (no box can be fitted).
int FitPhysBox(CSceneObject* node, t_phys_box* out);
// 1 when a column of the matrix differs in length from 1 by more than 0.05.
int HasScale(const Matrix44& matrix);
// Gives the node's physics object (when there is one) back to its scene's simulation context and
// forgets it.
void ReleasePhysObj(CSceneObject* node, CPhysObjBase** object);
