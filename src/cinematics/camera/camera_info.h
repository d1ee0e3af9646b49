// CCameraInfo ("camerainfo"): a camera placed in a scene. Its transform is
// the placement (translation the eye, third column the view direction, first
// and second the side and up axes); it adds the horizontal and vertical
// fields of view and the roll last applied (radians, reflected members that
// the record does not carry: a loaded camera has the defaults). The camera
// selector and camera-information controllers name and blend these objects,
// the cinematics cameras derive from it, and the client game, the camera
// scripts and the camera manager read it as their ICameraDesc. Object kind 6.
// Main thread only.
#pragma once

#include "game/game_imports.h"
#include "scene/object/scene_object.h"

class CRendDevice;

class CCameraInfo : public CSceneObject, public ICameraDesc {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "camerainfo";
    static constexpr int32_t kRecordVersion = 3;
    static constexpr float kDefaultFov = 1.5707964f;
    // The reported target lies this far along the view axis.
    static constexpr float kTargetDistance = 10.0f;

    // The member table is attached on the first camera.
    explicit CCameraInfo(CScene* scene);

    // ICameraDesc besides the scene object's interfaces.
    void* QueryInterface(uint32_t crc, uint32_t code) override;
    // A new camera in the scene (null: this one's) filled by CopyFrom, or null.
    CSceneObject* Clone(CScene* scene, int flag = 0) override;
    int GetSceneObjectType() override { return ICameraDesc::kObjectKind; }
    // The camera mesh's box → 0 (it never changes).
    int GetLocalBounds(Vec3* min, Vec3* max) override;
    // The camera mesh as a triangle list under the camera's world matrix (the device's world
    // transform) → 1; 0 without a device or when the device refuses the draw.
    int Draw(CRendDevice* device);
    // "{", version, the scene-object record, the numbers older versions carry (version 1 or lower
    // seven, version 2 four: dropped), "}" → 1; 0 at a token of the wrong kind or a refused
    // record. A version of 0 or lower reads with an information box.
    int Init(CIStream* stream) override;
    // "{", 3, the scene-object record, "}" → 1, or 0.
    int WriteRecord(COStream* stream) override;

    // The local transform of an eye looking at target rolled by roll (see PlacementMatrix); stores
    // the roll.
    virtual void SetPlacement(const Vec3& position, const Vec3& target, float roll);
    // The world eye, the point kTargetDistance along the world view axis, and the roll.
    virtual void GetPlacement(Vec3* position, Vec3* target, float* roll);
    // The scene camera's view (BuildLookAtMatrix) of GetPlacement.
    virtual void GetViewMatrix(Matrix44* out);
    virtual void SetFovX(float radians) { fovx = radians; }
    virtual void SetFovY(float radians) { fovy = radians; }
    virtual float GetFovX() { return fovx; }
    // fovy when above 0, else fovx.
    virtual float GetFovY() { return fovy > 0.0f ? fovy : fovx; }

    // ---- CGameSceneObjectIface: the client services' camera object (kind 6) ----
    // GetPlacement → 1.
    int GetCameraView(Vec3* eye, Vec3* target, float* camera_roll) override;

    // ---- ICameraDesc ----
    Vec3 GetCameraPosition() override;
    Vec3 GetCameraTarget() override;
    float GetCameraRoll() override { return roll; }
    // GetFovX and GetFovY.
    void GetAngles(float* horizontal, float* vertical) override;

    // Reflected members.
    float fovx = kDefaultFov;
    float fovy = kDefaultFov;
    float roll = 0.0f;
};

// The camera transform of an eye looking at target rolled by roll about the view axis: columns
// side, up, view direction, translation the eye. A view along the world up axis leaves side and up
// zero. A target closer to the eye than a small tolerance looks along last_direction (a unit vector).
Matrix44 CameraPlacementMatrix(const Vec3& position, const Vec3& target, float roll, const Vec3& last_direction);
