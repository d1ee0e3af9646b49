// CCloseUpCamCtrl: flies the camera from where it stands toward a named object (or a node of it)
// along a straight line with a trapezoidal speed profile, turning toward the object and rolling
// on the way; game event 26 with code 21 announces the end of the move, once.
#pragma once

#include "foundation/math/vec3.h"
#include "game/camera/cam_scene_target.h"
#include "game/camera/camera_controller.h"

#include <cstdint>

class CCloseUpCamCtrl : public CCameraController {
    CV_DECLARE_RTTI()

public:
    enum EState { CS_IDLE, CS_SET_UP, CS_ACCELERATING, CS_CRUISING, CS_DECELERATING, CS_DONE };

    // The speed profile: start speed, acceleration time, cruise speed, deceleration distance.
    struct t_profile {
        float vs = 0.0f;
        float ta = 0.0f;
        float vc = 0.0f;
        float dd = 0.0f;
    };

    CCloseUpCamCtrl(const char* name, CGameBase* game);

    // Clears the target and the node name.
    void Reset() override { m_target.Clear(); }
    void UpdateCamera(float time, CCamera* camera) override;
    // Aims the move at the named object → 1 (state 1); 0 for an empty or unknown name and for a
    // cruise speed at or below 0. The rolls are degrees. An acceleration time at or below 0 means
    // no acceleration phase, a deceleration distance at or below 0 no deceleration phase.
    int Setup(const char* object_name, const char* node_name, const Vec3& point, const t_profile& profile,
              float stop_distance, int look_toward_target, float start_roll, float end_roll);
    int GetState() const { return m_state; }

    // Reflected members.
    float fovx = -1.0f;
    float fovy = -1.0f;

private:
    void Start(float time, CCamera* camera);
    // The distance along the line at τ, advancing the state through the phases.
    float Travel(float tau);

    CCamSceneTarget m_target;
    t_profile m_profile;
    float m_stop = 0.0f;
    int32_t m_look_toward = 0;
    float m_a = 0.0f, m_da = 0.0f, m_tc = 0.0f, m_dc = 0.0f, m_td = 0.0f, m_b = 0.0f, m_dist = 0.0f, m_total = 0.0f;
    Vec3 m_start, m_start_look, m_dir, m_goal, m_point;
    float m_start_time = 0.0f;
    float m_start_roll = 0.0f, m_end_roll = 0.0f;
    float m_travelled = 0.0f;
    int32_t m_state = CS_IDLE;
};
