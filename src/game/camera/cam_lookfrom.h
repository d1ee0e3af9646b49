// CLookFromCamCtrl: the camera fixed to a named object or one of its nodes - a camera mounted on
// a vehicle, a weapon or a head - with a remapping of the node's axes and rotation and
// translation offsets.
#pragma once

#include "foundation/math/matrix44.h"
#include "game/camera/cam_scene_target.h"
#include "game/camera/camera_controller.h"

#include <cstdint>

class CLookFromCamCtrl : public CCameraController {
    CV_DECLARE_RTTI()

public:
    CLookFromCamCtrl(const char* name, CGameBase* game);

    // Clears the target and the node name.
    void Reset() override { m_target.Clear(); }
    // The view is the inverse of remap(N) · rotation offsets · translation offsets; a singular
    // matrix skips the frame.
    void UpdateCamera(float time, CCamera* camera) override;
    // As the follow camera's: 1 with the object's handle and the node name, else 0.
    int SetTarget(const char* object_name, const char* node_name)
    {
        return m_target.SetByName(GetGameBase(), object_name, node_name);
    }
    // The camera's world matrix for the target matrix n (what UpdateCamera inverts).
    Matrix44 CameraWorldMatrix(const Matrix44& n) const;

    // Reflected members.
    float fovx = -1.0f;
    float fovy = -1.0f;
    float offsx = 0.0f, offsy = 0.0f, offsz = 0.0f;
    float r_offsx = 0.0f, r_offsy = 0.0f, r_offsz = 0.0f;
    int32_t remapx = 0, remapy = 1, remapz = 2;

private:
    CCamSceneTarget m_target;
};

// The inverse of an affine matrix (adjugate over determinant for the 3x3 part) → 1; 0 when
// |determinant| is 0.00000001 or less.
int CamInvertAffine(const Matrix44& m, Matrix44* out);
