// CAnimatableCamInfo ("animatable_camera_info", entity class
// "anim_ctrl_caminfo"): a controller without target that owns a camera
// description of its own and moves it between the scene's cameras. Its
// string track "Camera info" names cameras at key times: on one key the own
// camera takes that camera's placement, between two it takes position,
// target and roll blended linearly with the key pair's factor; then the
// fields of view `fovx` and `fovy` (degrees). The own camera is never saved,
// never mapped, and stored in the scene under "$<sequence>:animated_caminfo"
// while the controller belongs to a sequence, so that a camera selector can
// name it. It leaves the scene's store before it is deleted with the
// controller. Main thread only.
#pragma once

#include "cinematics/controllers/animatable_base.h"
#include "foundation/object/obj_ref.h"
#include "foundation/strings/shared_str.h"

class CCameraInfo;

class CAnimatableCamInfo : public CAnimatableBase {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "animatable_camera_info";
    static constexpr const char* kEntityClass = "anim_ctrl_caminfo";
    static constexpr const char* kCameraTrack = "Camera info";
    static constexpr const char* kCameraSuffix = ":animated_caminfo";

    // Binds the entity class, builds the tracks and makes the own camera ("$animated_caminfo").
    explicit CAnimatableCamInfo(CScene* scene);
    // The own camera leaves the scene's store (when it is stored there) and is deleted.
    ~CAnimatableCamInfo() override;

    int NeedsTarget() override { return 0; }
    // The own camera, when no object of the sequence's scene has its name, becomes
    // "$<sequence>:animated_caminfo" and is stored in that scene → 1.
    int OnAttach() override;
    // The own camera leaves the store of the sequence's scene → 1.
    int OnDetach() override;
    // The base evaluation, then the own camera placed from the "Camera info" keys around the time
    // (a key naming no camera description leaves it where it was) → 1.
    int UpdateAtTime(float time) override;
    // "{", INTEGER version (any), the CAnimatableBase record, "}" → 1; 0 at a wrong token.
    int Init(CIStream* stream) override;
    int WriteRecord(COStream* stream) override;
    CSceneObject* Clone(CScene* scene, int flag = 0) override;

    // The own camera, or null once it is gone.
    CCameraInfo* GetOwnCamera() const;

    // Reflected members.
    CSharedStr cam_info_id;
    float fovx = 90.0f;   // degrees
    float fovy = 67.5f;   // degrees
    float roll = 0.0f;

private:
    // The camera description of that name in the sequence's scene, or null.
    CCameraInfo* FindCamera(const char* name) const;
    // Takes the own camera out of the store of the scene when it is stored there.
    void UnstoreOwnCamera(CScene* scene);

    CObjRef m_camera;
};
