// CPhJointRope and CPhJointPulley: one-row, one-sided distance constraints of the rope actuators.
// A rope keeps an anchor of body 0 within its length of an anchor of body 1 (or of a world point)
// and can only pull. A pulley runs a rope of fixed total length from body 0's anchor over pulley
// point 0, then over pulley point 1 to body 1's anchor (a fixed world point without body 1), and
// pulls only while taut.
#pragma once

#include "physics/core/ph_joint_anchor.h"

namespace PHYSICS {

// Rope kind flags: which anchors the attach operations were given as world points.
enum : uint32_t {
    PH_ROPE_ANCHOR0_WORLD = 0x1000,
    PH_ROPE_ANCHOR1_WORLD = 0x2000,
};

template <typename T>
class CPhJointRope : public CPhJointTwoAnchors<T> {
public:
    explicit CPhJointRope(CPhManager* manager) : CPhJointTwoAnchors<T>(manager) {}

    // Replaces both bodies and clears the kind flags.
    void SetBodies(CPhObject<T>* body0, CPhObject<T>* body1);
    // Body 0 to the world point anchor1; a given world_anchor0 becomes body 0's anchor.
    void AttachToWorld(CPhObject<T>* body0, const Vec3& anchor1, T length, const Vec3* world_anchor0);
    // A given world anchor becomes that body's anchor (body 1 required for world_anchor1).
    void Attach(CPhObject<T>* body0, CPhObject<T>* body1, T length, const Vec3* world_anchor0,
                const Vec3* world_anchor1);
    // Body 0 required.
    void SetAnchor0World(const Vec3& point);
    void SetAnchor1World(const Vec3& point);
    void GetWorldAnchors(Vec3& a0, Vec3& a1) const;
    // Length = the anchors' current distance; force 0.
    void ResetLength();
    void SetLength(T length) { m_length = length; }
    T GetLength() const { return m_length; }

    int GetType() const override { return PH_JOINT_ROPE; }
    int GetSize() const override { return int(sizeof(*this)); }
    // Index 0: enabling sets the length to the limit's lower bound.
    int SetLimit(int index, int enable, const CPhJointLimit& limit) override;
    // Index 0: bounds = the length, errred and softmix the effective ones; other words unwritten.
    int GetLimit(int index, int* enabled, CPhJointLimit* limit) const override;
    void PrepareRows() override { this->SetNumRows(1); }
    void BuildRows(CPhJointRow* rows, T rate) override;
    void StoreForces(const CPhJointRow* rows) override { m_force = rows[0].w[CPhJointRow::FORCE]; }

    T m_length = 0;
    T m_force = 0;

protected:
    CPhJointRope(const CPhJointRope& source, CPhManager* manager);
    CPhJoint<T>* CloneInto(CPhManager* manager) const override { return new CPhJointRope(*this, manager); }
    // SetBody and SetBodyWorld measure the length anew.
    void AnchorsChanged() override { ResetLength(); }
};

template <typename T>
class CPhJointPulley : public CPhJoint<T> {
public:
    explicit CPhJointPulley(CPhManager* manager) : CPhJoint<T>(manager) {}

    // Length = both segments' current lengths.
    void ResetLength();
    // 1 when the segments add up to at least the length.
    int IsTaut() const;
    void SetLength(T length) { m_length = length; }
    T GetLength() const { return m_length; }

    int GetType() const override { return PH_JOINT_PULLEY; }
    int GetSize() const override { return int(sizeof(*this)); }
    // 0 and 1 the bodies and their anchors, 2 and 3 the pulley points; then ResetLength.
    int SetBody(int index, CPhObject<T>* body, const Matrix44& frame) override;
    int SetBodyWorld(int index, CPhObject<T>* body, const Matrix44& frame) override;
    int GetBody(int index, CPhObject<T>** body, Matrix44* frame) override;
    int GetWorldFrame(int index, CPhObject<T>** body, Matrix44* frame) override;
    int SetLimit(int index, int enable, const CPhJointLimit& limit) override;
    void PrepareRows() override;
    void BuildRows(CPhJointRow* rows, T rate) override;
    void StoreForces(const CPhJointRow* rows) override { m_force = rows[0].w[CPhJointRow::FORCE]; }

    Vec3 m_anchor0;  // world point without body 0
    Vec3 m_anchor1;  // world point without body 1
    Vec3 m_point0;
    Vec3 m_point1;
    T m_length = 0;
    T m_force = 0;
    uint8_t m_had_row = 0;

protected:
    CPhJointPulley(const CPhJointPulley& source, CPhManager* manager);
    CPhJoint<T>* CloneInto(CPhManager* manager) const override { return new CPhJointPulley(*this, manager); }

private:
    // The world anchor of body index's end.
    Vec3 WorldAnchor(int index) const;
};

using CPhJointRopeF = CPhJointRope<float>;
using CPhJointPulleyF = CPhJointPulley<float>;

extern template class CPhJointRope<float>;
extern template class CPhJointPulley<float>;

} // namespace PHYSICS
