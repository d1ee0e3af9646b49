// CAnimatableCineCam ("animctrl_cine_cam", entity class "anim_ctrl_cinecam"):
// plays a cinematics camera, its target. Each update applies the camera at
// the sequence time plus `time_offset` (raised to 0) and evaluates the tracks
// there. `fov` (degrees) stands for the target's field of view through the
// proxy rule: without a target a write succeeds doing nothing and a read
// fails; a write of 0 or less leaves the camera's fov as it is.
#pragma once

#include "cinematics/controllers/animatable_targeted.h"

class CAnimatableCineCam : public CAnimatableTargeted {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "animctrl_cine_cam";
    static constexpr const char* kEntityClass = "anim_ctrl_cinecam";

    // Binds the entity class and builds the tracks.
    explicit CAnimatableCineCam(CScene* scene);
    CSceneObject* Clone(CScene* scene, int /*flag*/ = 0) override { return CloneController(this, scene); }
    // A cinematics camera (or derived) only.
    int IsTargetCompatible(CSceneObject* object) override;
    // With a cinematics camera as target: t' = max(time + time_offset, 0), the camera applied at
    // t', then the base update at t'; without one the base update at time → 1.
    int UpdateAtTime(float time) override;

    // Reflected member: seconds added to the sequence time.
    float time_offset = 0.0f;

private:
    static int CVarProxyAccessor(void* object, int32_t index, CNTuple* value, int direction);
};
