// CFollowCamCtrl: orbits a named scene object (or one of its nodes) at a distance in world-aligned
// yaw and pitch (degrees) with an optional translation shake; the keypad and the mouse steer it.
#pragma once

#include "game/camera/cam_scene_target.h"
#include "game/camera/camera_controller.h"

#include <cstdint>

class CFollowCamCtrl : public CCameraController {
    CV_DECLARE_RTTI()

public:
    CFollowCamCtrl(const char* name, CGameBase* game);

    // Clears the target and the node name.
    void Reset() override;
    void UpdateCamera(float time, CCamera* camera) override;
    // Keypad keys and mouse motion set the steering flags; always 0.
    int OnInputEvent(const t_input_event* event) override;
    float GetYaw() override { return yaw; }
    void SetYaw(float value) override { yaw = value; }
    float GetPitch() override { return pitch; }
    void SetPitch(float value) override { pitch = value; }
    float GetDist() const { return dist; }
    void SetDist(float value) { dist = value; }
    float GetRoll() const { return roll; }
    void SetRoll(float value) { roll = value; }
    // Looks the object up by name → 1 with its handle and the node name; 0 with the target cleared.
    int SetTarget(const char* object_name, const char* node_name);

    // Reflected members (with the base fields of view).
    float dist = 50.0f;
    float yaw = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
    float offsx = 0.0f, offsy = 0.0f, offsz = 0.0f;
    float yaw_speed = 90.0f;
    float pitch_speed = 90.0f;
    float zoom_speed = 50.0f;
    float smoothing = 1.0f;
    float noise_amp_x = 0.0f, noise_amp_y = 0.0f, noise_amp_z = 0.0f;
    float noise_freq_x = 1.0f, noise_freq_y = 1.0f, noise_freq_z = 1.0f;

private:
    enum EKey { K_PITCH_DOWN, K_PITCH_UP, K_YAW_UP, K_YAW_DOWN, K_ZOOM_IN, K_ZOOM_OUT, K_COUNT };
    static int FovAccessor(void* object, int32_t selector, CNTuple* value, int direction);
    void Steer(float dt);

    CCamSceneTarget m_target;
    int32_t m_keys[K_COUNT] = {};
    float m_last_time = -1.0f;
};
