/*
 * Turns the world matrix of a target into an eye point and a look-at point on each update. Mouse
 * events only change the stored pitch, which the next update adds to the noise tilt. Without a
 * target matrix the camera is left as it was.
 */
#include "game/camera/cam_1st_person.h"

#include "foundation/util/noise.h"
#include "game/camera/cam_math.h"
#include "game/camera/camera.h"
#include "game/input/input_records.h"

#include <algorithm>

CRTTI C1STPersonCamCtrl::ms_rtti("C1STPersonCamCtrl", sizeof(C1STPersonCamCtrl), &CCameraController::ms_rtti);

namespace {
// In radians, just short of a quarter turn (1.570796), so the mouse alone cannot tilt the view to
// vertical.
constexpr float kPitchLimit = 1.553343f;
}

C1STPersonCamCtrl::C1STPersonCamCtrl(const char* name, CGameBase* game) : CCameraController(name, game)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"y_offs", 0, CV_MEMBER_OFFSET(y_offs), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"z_offs", 0, CV_MEMBER_OFFSET(z_offs), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"pitch", 0, CV_MEMBER_OFFSET(pitch), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"fovx", 0, CV_MEMBER_OFFSET(fovx), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"fovy", 0, CV_MEMBER_OFFSET(fovy), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"noise_pitch_a", 0, CV_MEMBER_OFFSET(noise_pitch_a), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"noise_yaw_a", 0, CV_MEMBER_OFFSET(noise_yaw_a), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"noise_pitch_freq", 0, CV_MEMBER_OFFSET(noise_pitch_freq), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"noise_yaw_freq", 0, CV_MEMBER_OFFSET(noise_yaw_freq), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])),
                          "cam_1st_person");
}

int C1STPersonCamCtrl::OnInputEvent(const t_input_event* event)
{
    if (event->type != INPUT_EVENT_MOUSE_MOVE)
        return 0;
    // A mouse dy of 40 lowers the pitch by 40 / 80 = 0.5 radians.
    pitch = std::clamp(pitch - event->GetFloat(5) / 80.0f, -kPitchLimit, kPitchLimit);
    return 1;
}

void C1STPersonCamCtrl::UpdateCamera(float time, CCamera* camera)
{
    Matrix44 m;
    if (!m_target.GetMatrix(&m))
        return;
    // A positive z_offs moves the eye back against the forward axis, but only in x and z; its
    // height depends on y_offs alone.
    const Vec3 eye(m.m[3] - z_offs * m.m[2], m.m[7] + y_offs, m.m[11] - z_offs * m.m[10]);
    Vec3 look = Vec3Add(eye, m.GetAxisZ());
    // The noise amplitudes are in degrees. The two different constants added to the time keep yaw
    // and tilt from swaying in step when their frequencies are equal.
    const float turn = CamDegToRad(noise_yaw_a * Noise1D(noise_yaw_freq * time + 19.35278531f));
    look = CamRotateAbout(look, m.GetAxisY(), turn, eye, 0.00001f);
    // Pitch is already in radians, so it is added after the conversion.
    const float tilt = CamDegToRad(noise_pitch_a * Noise1D(noise_pitch_freq * time + 45.7294321f)) + pitch;
    look = CamRotateAbout(look, m.GetAxisX(), tilt, eye, 0.00001f);
    camera->SetLookAt(eye, look, 0.0f, nullptr);
    camera->SetFovX(fovx);
    camera->SetFovY(fovy);
}
