// C3RDPersonCamCtrl: the everyday camera. In mode 0 it stands behind and above an agent, looks
// past it along the agent's heading, tilts with the mouse, slides out of walls and ceilings
// (cam_3rd_person_fit.h) and keeps its motion smooth; writing its distances blends to them. In
// mode 1 it flies freely with the arrow keys and the mouse and raises the free-camera flag. Its
// tuning comes from the configuration script's globals.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/obj_ref.h"
#include "game/camera/camera_controller.h"
#include "script/object/script_global_var.h"

#include <cstdint>

class CGameAgentIface;
class CGameSimObjectIface;

class C3RDPersonCamCtrl : public CCameraController {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kConfigScript = "CONFIG\\CAMERA\\camera_3rd_person.script";

    // Binds the script globals, registers the members once and loads the configuration script.
    C3RDPersonCamCtrl(const char* name, CGameBase* game);

    // Makes the next follow update start afresh (no smoothing, no blend).
    void Reset() override;
    // Refused with the log line "C3RDPersonCamCtrl::SetCamera() - ignored".
    void SetCamera(CCamera* camera) override;
    // Mode 0 follows the target, mode 1 flies; a missing target leaves the camera alone.
    void UpdateCamera(float time, CCamera* camera) override;
    // Mouse tilt and turn, and in mode 1 the arrow keys and the wheel → 1 when consumed.
    int OnInputEvent(const t_input_event* event) override;
    void SetFovX(float fov) override { fovx = fov; }
    void SetFovY(float fov) override { fovy = fov; }
    float GetOffsetYaw() override { return offset_yaw; }
    float GetOffsetPitch() override { return offset_pitch; }
    float GetOffsetRoll() override { return offset_roll; }
    void SetOffsetYaw(float value) override { offset_yaw = value; }
    void SetOffsetPitch(float value) override { offset_pitch = value; }
    void SetOffsetRoll(float value) override { offset_roll = value; }
    float GetPitch() override { return pitch; }
    // Stores the value limited to the pitch limits.
    void SetPitch(float value) override;

    // Follows the game object, taking yaw, pitch and roll from its world matrix → 1; null clears
    // the target → 1; an object that is no agent is refused with an error line → 0.
    int SetTarget(CGameSimObjectIface* object);
    int GetMode() const { return m_mode; }
    // Clamped to 0..1; raises the free-camera flag for mode 1 and clears it otherwise.
    void SetMode(int mode);
    // dist_x, dist_y, dist_z (axis 0, 1, 2); writing one requests a blend to it.
    float GetDistance(int axis) const { return m_dist[axis]; }
    void SetDistance(int axis, float value);
    // The pitch limits in radians ("min_pitch" and "max_pitch" are degrees).
    float GetMinPitch();
    float GetMaxPitch();
    float GetFreeSpeed() const { return m_free_speed; }
    // The smoothed free fraction of the camera distance (-1000000000 before the first frame).
    float GetDistanceRatio() const { return m_ratio; }

    // Reflected members.
    int32_t paused = 0;
    float yaw = 0.0f;
    float yaw_offset = 0.0f;
    float yaw_offset_base = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
    float fovx = 0.0f;
    float fovy = 0.0f;
    int32_t shoulder = 0;
    int32_t interpolate_flag = 0;
    float interpolate_time = 1.0f;
    float offset_yaw = 0.0f;
    float offset_pitch = 0.0f;
    float offset_roll = 0.0f;

private:
    enum EGlobal { G_MAX_PITCH, G_MIN_PITCH, G_MIN_PITCH_DIST, G_MAX_PITCH_DIST, G_HEIGHT_DAMP, G_TARGET_Y_DAMP,
                   G_TARGET_DAMPING, G_COUNT };
    static int ModeAccessor(void* object, int32_t selector, CNTuple* value, int direction);
    static int DistanceAccessor(void* object, int32_t selector, CNTuple* value, int direction);

    float StepTime(float time);
    void UpdateFollow(float time, float dt, CCamera* camera);
    void UpdateFree(float dt, CCamera* camera);
    // The blend of the six outputs toward the current ones (anchor in the target's frame, fields
    // of view, distance); stores them as the previous output.
    void Blend(float agent_time, float out[6]);
    // Forgets the smoothing state after a runaway frame.
    void RestartSmoothing();
    CGameSimObjectIface* ResolveTarget() const;

    CObjRef m_target;
    int32_t m_mode = 0;
    float m_dist[3] = {2.0f, 2.0f, 25.0f};
    float m_last_time = -1.0f;
    float m_blend_start = 0.0f;
    float m_blend_progress = 0.0f;
    int32_t m_blending = 0;
    float m_prev[6] = {-1000000000.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float m_height = -1.0f;
    float m_height_vel = 0.0f;
    float m_ratio = -1000000000.0f;
    float m_ratio_vel = 0.0f;
    float m_damped_y = 0.0f;
    float m_damped_y_vel = 0.0f;
    int32_t m_damping_started = 0;
    Vec3 m_last_pos;
    float m_free_speed = 10.0f;
    int32_t m_keys[4] = {};   // forward, backward, left, right
    CScriptGlobalVar m_globals[G_COUNT];
};
