// CStaticCamera: a fixed view - position, look-at point and roll - with either point optionally
// taken every frame from a named scene object. It swallows all input.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/strings/shared_str.h"
#include "game/camera/camera_controller.h"

class CStaticCamera : public CCameraController {
    CV_DECLARE_RTTI()

public:
    CStaticCamera(const char* name, CGameBase* game);

    // Releases both names; from (0, 10, 0), to (0, 10, 10), roll 0.
    void Reset() override;
    void SetFromTo(const float* from, const float* to, float roll) override;
    // Takes the camera's position, the point one unit ahead and its roll.
    void SetCamera(CCamera* camera) override;
    // Looks from the position at the point with the roll; the fields of view are the client
    // game's "fovx" and "fovy". Skips the frame when a named object is missing.
    void UpdateCamera(float time, CCamera* camera) override;
    int OnActionDown(const t_input_action*) override { return 1; }
    int OnActionUp(const t_input_action*) override { return 1; }
    int OnInputEvent(const t_input_event*) override { return 1; }
    int SetFromName(const char* name);
    int SetToName(const char* name);

private:
    // The named object's world position → 1; 0 when the game has no current scene or no such
    // object. Without a name the point stays and the answer is 1.
    int ResolveNamed(const CSharedStr& name, Vec3* point);

    Vec3 m_from;
    Vec3 m_to;
    float m_roll = 0.0f;
    CSharedStr m_from_name;
    CSharedStr m_to_name;
};
