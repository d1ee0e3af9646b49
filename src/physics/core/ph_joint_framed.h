// CPhJointFramed: the frame storage shared by the ball, hinge, slider, cylindrical and six-axis
// joints. Frame 0 lives in body 0's space; frame 1 in body 1's space, or in world space when the
// joint has no body 1. The four body-and-frame operations (SetBody, SetBodyWorld, GetBody,
// GetWorldFrame) and the attach operations are the same for all of them.
#pragma once

#include "physics/core/ph_joint.h"

namespace PHYSICS {

// The inverse of a rotation plus translation.
Matrix44 RigidInverse(const Matrix44& m);

template <typename T>
class CPhJointFramed : public CPhJoint<T> {
public:
    // Both bodies required (a null one is a broken expectation reported with the kind's source).
    void Attach(CPhObject<T>* body0, const Matrix44& frame0, CPhObject<T>* body1, const Matrix44& frame1);
    // Body 0 required; removes body 1, so frame 1 is a world frame.
    void AttachToWorld(CPhObject<T>* body0, const Matrix44& frame0, const Matrix44& frame1);
    void SetBody0Frame(CPhObject<T>* body, const Matrix44& frame);
    void SetBody1Frame(CPhObject<T>* body, const Matrix44& frame);

    // Index 0 or 1, else 0.
    int SetBody(int index, CPhObject<T>* body, const Matrix44& frame) override;
    // The frame in world space, turned into the body's space (unchanged without the body).
    int SetBodyWorld(int index, CPhObject<T>* body, const Matrix44& frame) override;
    int GetBody(int index, CPhObject<T>** body, Matrix44* frame) override;
    int GetWorldFrame(int index, CPhObject<T>** body, Matrix44* frame) override;

    // Body 0's world transform x frame 0 (frame 0 itself without body 0).
    Matrix44 WorldFrame0() const;
    // Body 1's world transform x frame 1 (frame 1 itself without body 1).
    Matrix44 WorldFrame1() const;

    Matrix44 m_frame0;
    Matrix44 m_frame1;

protected:
    // What every framed kind's BuildRows starts from.
    struct t_row_frames {
        Matrix44 f0, f1;  // the world frames
        Vec3 r0;          // F0's origin from body 0's centre
        Vec3 r1;          // from body 1's centre: F1's origin, or F0's with lever1_at_f0 (0 without body 1)
        T errred, softmix;
        T k;              // errred x rate
    };
    // Body 0 required (a broken expectation reported with the kind's source); false without it.
    bool RowFrames(t_row_frames& out, T rate, bool lever1_at_f0 = false) const;

    CPhJointFramed(CPhManager* manager, const char* source);
    CPhJointFramed(const CPhJointFramed& source, CPhManager* manager);
    // Reports a missing body with the kind's source; true when the body is there.
    bool Require(const CPhObject<T>* body, int line) const;

private:
    const char* m_source;
};

extern template class CPhJointFramed<float>;

} // namespace PHYSICS
