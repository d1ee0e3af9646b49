// The cinematics cameras: camera descriptions whose motion is a keyed
// animation sequence stored with the scene. CCinematicsCameraFree
// ("cine_cam_free") is moved and turned by its camera sequence;
// CCinematicsCameraTarget ("cine_cam_target") is moved by its camera
// sequence and aimed at the point its target sequence moves. They do nothing
// per frame by themselves: the cinematics camera controller applies them at
// the sequence time (ApplyAt). While they play, the horizontal field of view
// is `fov` and the vertical one fov / 1.3333334. They cannot be cloned or
// copied. Main thread only.
#pragma once

#include "cinematics/camera/camera_info.h"
#include "cinematics/cine/cine_objects.h"
#include "foundation/math/quat.h"

#include <memory>

class CAnimSequence;

// The common part of the two kinds: the record's two camera values (kept, unused here) and `fov`.
class CCinematicsCamera : public CCameraInfo, public CCinematicsObjBase {
    CV_DECLARE_RTTI()

public:
    static constexpr float kAspect = 1.3333334f;
    static constexpr int32_t kCineRecordVersion = 1;

    // The member table is attached on the first camera.
    explicit CCinematicsCamera(CScene* scene);
    // Tells the scene's observers first, then the sequences go.
    ~CCinematicsCamera() override;

    CSceneObject* Clone(CScene*, int = 0) override { return nullptr; }
    int CopyFrom(CSceneObject*) override { return 0; }
    float GetFovX() override { return fov; }
    float GetFovY() override { return fov / kAspect; }

    // Evaluate at the time and, when it succeeds, SetPlacement, SetFovX and SetFovY from it → 1.
    virtual int ApplyAt(float time);
    // The placement and fields of view at the time → 1; 0 without a usable sequence.
    virtual int Evaluate(float time, Vec3* position, Vec3* target, float* roll, float* fov_x, float* fov_y) = 0;
    virtual float GetFov() { return fov; }
    // Stores the value when it is above 0.
    virtual void SetFov(float radians);

    // Reflected member: the horizontal field of view while the camera plays.
    float fov = kDefaultFov;
    float m_camera_value_a = 0.0f;
    float m_camera_value_b = 0.0f;

protected:
    // "{", version, the common part ("camerainfo" record and the three numbers), the sequences
    // (count of them, in the animation lexer of the stream's form, restored on every exit), "}"
    // → 1; 0 at a token of the wrong kind or a failing nested record (no message).
    int ReadCameraRecord(CIStream* stream, std::unique_ptr<CAnimSequence>* sequences, int count);
    int WriteCameraRecord(COStream* stream, std::unique_ptr<CAnimSequence>* sequences, int count);
    // The sequence's first node at the time (play mode 0) → 1 with its position and rotation; 0
    // without a sequence or nodes.
    static int SampleFirstNode(CAnimSequence* sequence, float time, Vec3* position, Quat* rotation);
    // The roll of the camera at the position with the rotation: -(c + pi), c the third angle of
    // MatrixToEuler of the translation times the rotation; the target one unit along its z axis.
    static float RollOf(const Vec3& position, const Quat& rotation, Vec3* target_ahead);
};

class CCinematicsCameraFree : public CCinematicsCamera {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "cine_cam_free";

    explicit CCinematicsCameraFree(CScene* scene);
    ~CCinematicsCameraFree() override;

    int Init(CIStream* stream) override { return ReadCameraRecord(stream, &m_camera_seq, 1); }
    int WriteRecord(COStream* stream) override { return WriteCameraRecord(stream, &m_camera_seq, 1); }
    // Position and rotation from the camera sequence's first node; the target one unit ahead.
    int Evaluate(float time, Vec3* position, Vec3* target, float* roll, float* fov_x, float* fov_y) override;

    CAnimSequence* GetCameraSequence() const { return m_camera_seq.get(); }
    // Takes the sequence (null: none).
    void SetCameraSequence(std::unique_ptr<CAnimSequence> sequence);

private:
    std::unique_ptr<CAnimSequence> m_camera_seq;
};

class CCinematicsCameraTarget : public CCinematicsCamera {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "cine_cam_target";

    explicit CCinematicsCameraTarget(CScene* scene);
    ~CCinematicsCameraTarget() override;

    int Init(CIStream* stream) override { return ReadCameraRecord(stream, m_sequences, 2); }
    int WriteRecord(COStream* stream) override { return WriteCameraRecord(stream, m_sequences, 2); }
    // Position from the camera sequence, target from the target sequence's first node.
    int Evaluate(float time, Vec3* position, Vec3* target, float* roll, float* fov_x, float* fov_y) override;

    CAnimSequence* GetCameraSequence() const { return m_sequences[0].get(); }
    CAnimSequence* GetTargetSequence() const { return m_sequences[1].get(); }
    // Takes the sequences (null: none).
    void SetSequences(std::unique_ptr<CAnimSequence> camera, std::unique_ptr<CAnimSequence> target);

private:
    std::unique_ptr<CAnimSequence> m_sequences[2];  // camera, target
};
