// CCamera: the view of a rendered frame - view matrix (world to view; rows right, up, forward),
// fields of view in degrees, roll in radians, default up vector and the near and far distances
// the scene renderer attaches. Answers the culling questions (position, axes, frustum planes,
// corners, box) and caches the frustum planes and the inverse view matrix between changes.
#pragma once

#include "foundation/math/matrix44.h"
#include "render/render_imports.h"

class CIStream;
class COStream;

// The core render object reads it as its IRenderCamera (fields of view and view matrix).
class CCamera : public IRenderCamera {
public:
    CCamera();
    CCamera(const CCamera&) = default;
    CCamera& operator=(const CCamera&) = default;
    // Not a copy of the caches: the view rebuilt from the source's eye, point ahead and roll with
    // the default up (0, 1, 0), then both fields of view and the roll copied.
    void CopyFrom(CCamera& source);

    // The camera record of a token stream: an INTEGER version (1), the eye and the point one unit
    // ahead as 12 raw bytes each (three little-endian floats), then field of view x, y and roll.
    // Read rebuilds the view from them → 1; 0 on a missing or wrong token with the view unchanged.
    virtual int Read(CIStream* stream);
    virtual int Write(COStream* stream);

    // Stores the roll and builds the view (BuildLookAtMatrix); a null up uses the stored one.
    virtual void SetLookAt(const Vec3& eye, const Vec3& target, float roll, const Vec3* up);
    // Direction normalise(cos yaw, tan pitch, sin yaw) from the position.
    virtual void SetFromAngles(const Vec3& position, float yaw, float pitch, float roll);
    virtual void SetViewMatrix(const Matrix44& view);
    virtual void SetFovX(float degrees);
    virtual void SetFovY(float degrees);
    const Matrix44& GetViewMatrix() override;
    // Affine inverse of the view, computed on the first request after a change.
    virtual const Matrix44& GetInvViewMatrix();
    virtual void GetAxes(Vec3& right, Vec3& up, Vec3& forward);
    virtual void GetAngles(float& a, float& b, float& c);
    virtual const Vec3& GetPositionRef();
    virtual Vec3 GetPosition();
    // Moves the eye keeping direction and roll.
    virtual void SetPosition(const Vec3& eye);
    virtual const Vec3& GetDirectionNormRef();
    virtual Vec3 GetDirection();
    virtual const Vec3& GetPointAheadRef();
    virtual Vec3 GetPointAhead(float distance);
    float GetFovX() override;
    float GetFovY() override;
    virtual float GetRoll();
    virtual void SetRoll(float roll);
    // Side planes, then near (near >= 0) and far (far >= 0): (a, b, c, d), inside where
    // a x + b y + c z + d >= 0 → the number of planes written (4 to 6).
    virtual int GetFrustumPlanes(float z_near, float z_far, float planes[6][4]);
    // Axis-aligned box of the eye and the four frustum points at depth distance.
    virtual void GetFrustumBox(Vec3& min, Vec3& max, float distance);
    // Four corners at near, then four at far: (-,-), (+,-), (+,+), (-,+).
    virtual void GetFrustumCorners(Vec3 corners[8], float z_near, float z_far);
    virtual void SetUp(const Vec3& up);
    virtual Vec3 GetUp();

    void SetNear(float z_near) { m_near = z_near; }
    void SetFar(float z_far) { m_far = z_far; }
    float GetNear() const { return m_near; }
    float GetFar() const { return m_far; }
    // Position within +-99999, axes rows within +-1.01, matrix within +-99999, no NaN.
    int IsValid();

private:
    int ReadRecord(CIStream* stream);
    void Invalidate() { m_planes_valid = m_inverse_valid = 0; }

    Vec3 m_up{0.0f, 1.0f, 0.0f};
    float m_planes[6][4] = {};
    int m_plane_count = 0;
    int m_planes_valid = 0;
    int m_inverse_valid = 0;
    float m_cached_near = 0.0f, m_cached_far = 0.0f;
    Matrix44 m_view;
    Matrix44 m_inverse;
    float m_fov_x = 45.0f;
    float m_fov_y = 33.75f;
    float m_roll = 0.0f;
    float m_near = 0.0f, m_far = 0.0f;
    Vec3 m_scratch_position, m_scratch_ahead, m_scratch_direction;
};

// Frustum planes of a camera-to-world matrix with half-angle tangents tx, ty (see GetFrustumPlanes)
// → the number of planes written.
int BuildFrustumPlanes(const Matrix44& camera_to_world, float tx, float ty, float z_near, float z_far,
                       float planes[6][4]);
