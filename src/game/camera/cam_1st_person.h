// C1STPersonCamCtrl: the camera at the eyes of a scene object, looking along its forward axis,
// with a mouse tilt and a slow angular sway of two independent noise signals.
#pragma once

#include "game/camera/cam_scene_target.h"
#include "game/camera/camera_controller.h"

class C1STPersonCamCtrl : public CCameraController {
    CV_DECLARE_RTTI()

public:
    C1STPersonCamCtrl(const char* name, CGameBase* game);

    // Nothing: the target and the tilt survive a push.
    void Reset() override {}
    void UpdateCamera(float time, CCamera* camera) override;
    // Mouse motion tilts by dy/80 within ±1.553343 → 1; other events → 0.
    int OnInputEvent(const t_input_event* event) override;
    // Follows the object (null: none) → 1.
    int SetTarget(CBaseObject* object) { return m_target.SetObject(object); }

    // Reflected members.
    float y_offs = 0.0f;
    float z_offs = 0.0f;
    float pitch = 0.0f;
    float fovx = 90.0f;
    float fovy = 67.516876f;
    float noise_pitch_a = 0.0f;
    float noise_yaw_a = 0.0f;
    float noise_pitch_freq = 1.0f;
    float noise_yaw_freq = 1.0f;

private:
    CCamSceneTarget m_target;
};
