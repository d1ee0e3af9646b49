// The two simplest targeted controllers. CAnimationCtrlVisibility
// ("animctrl_visibility", entity class "anim_ctrl_visibility") drives the
// member "visible": true while the target's SCENE_OBJECT_HIDDEN flag is
// clear. CAnimationCtrlPosition ("animctrl_pos", "anim_ctrl_position")
// drives "posx", "posy", "posz" (the placement's translation) and "rotx",
// "roty", "rotz" (its Euler angles in degrees, MatrixFromEuler's
// convention), keeping the placement's column lengths as its scale. The
// placement is the world matrix for a linked target, else the local one; it
// is written back as the local matrix. Every member is an accessor that
// follows the proxy rule of CAnimatableTargeted.
#pragma once

#include "cinematics/controllers/animatable_targeted.h"

class CAnimationCtrlVisibility : public CAnimatableTargeted {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "animctrl_visibility";
    static constexpr const char* kEntityClass = "anim_ctrl_visibility";

    // Binds the entity class and builds the tracks.
    explicit CAnimationCtrlVisibility(CScene* scene);
    CSceneObject* Clone(CScene* scene, int /*flag*/ = 0) override { return CloneController(this, scene); }

private:
    static int CVarProxyAccessor(void* object, int32_t index, CNTuple* value, int direction);
};

class CAnimationCtrlPosition : public CAnimatableTargeted {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "animctrl_pos";
    static constexpr const char* kEntityClass = "anim_ctrl_position";

    explicit CAnimationCtrlPosition(CScene* scene);
    CSceneObject* Clone(CScene* scene, int /*flag*/ = 0) override { return CloneController(this, scene); }

private:
    static int CVarProxyAccessor(void* object, int32_t index, CNTuple* value, int direction);
};

// The rotation of the matrix as MatrixFromEuler's angles a, b, c (radians; MatrixToEuler's read in
// that order) with its columns normalised first (their lengths, the scale, into *scale) and element
// 6 clamped to [-1, 1]: a scaled matrix gives the angles of its rotation, an unscaled one the same
// angles as MatrixToEuler.
void DecomposePlacement(const Matrix44& matrix, float angles[3], float scale[3]);
// The rotation of the angles with column j scaled by scale[j] and the matrix's translation.
Matrix44 ComposePlacement(const Matrix44& matrix, const float angles[3], const float scale[3]);
// The placement the position members read and write: the world matrix of a linked target, else
// its local one.
Matrix44 TargetPlacement(CSceneObject& target);
// The position member of the index (0-2 "posx".."posz", 3-5 "rotx".."rotz" in degrees) on the
// target: a read into item 0, a write from item 0 as float (the placement written back as the local
// matrix; a rotation keeps the column lengths as scale, or gives unit scale) → 1; 0 for another
// index or a value that is no number.
int AccessPlacementMember(CSceneObject& target, int32_t index, CNTuple* value, int direction, bool keep_scale);
