// CAnimatableCameraSelector ("animctrl_cam_selector", entity class
// "anim_ctrl_cam_selector"): a controller without target that names the
// active camera of its sequence in `camera_id` (tracks write it). The
// sequence asks its selectors for its cinematics camera (GetCineCamera), and
// the client camera takes its view from that camera while the sequence
// plays.
#pragma once

#include "cinematics/controllers/animatable_base.h"
#include "foundation/strings/shared_str.h"

class CCameraInfo;

class CAnimatableCameraSelector : public CAnimatableBase {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "animctrl_cam_selector";
    static constexpr const char* kEntityClass = "anim_ctrl_cam_selector";

    // Binds the entity class and builds the tracks.
    explicit CAnimatableCameraSelector(CScene* scene);

    int NeedsTarget() override { return 0; }
    // "{", INTEGER version (any), the CAnimatableBase record, STRING or IDENTIFIER into
    // camera_id, "}" → 1; 0 at a wrong token.
    int Init(CIStream* stream) override;
    // "{", 1, the CAnimatableBase record, camera_id, "}" → 1, or 0.
    int WriteRecord(COStream* stream) override;
    CSceneObject* Clone(CScene* scene, int flag = 0) override;

    // The scene object named by camera_id when it is a camera description (or derived); null for
    // an empty name, a missing object or any other kind (a trajectory, a helper).
    virtual CCameraInfo* GetCamera();

    // Reflected member: the name of the active camera.
    CSharedStr camera_id;
};
