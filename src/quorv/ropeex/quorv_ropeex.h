// CQuorvRopeEx: a rope simulated as a chain of n rigid capsule bodies joined by ball joints and
// hung between two ends (physics type 8). Each end is a scene object (or none: a world point)
// with an attach point in that object's frame (world without one); the rigid body found at an end
// holds the rope's end joint, else the world does.
//
// Joint numbering: joints 0 .. n - 2 link segment i to segment i + 1; joint n - 1 holds the start
// of segment 0 at end 0; joint n holds the far end of segment n - 1 at end 1. Segment i runs from
// its origin along its third axis for the rest length (rope length / n).
//
// The bodies found at the ends and the scene objects are kept as handles: an end whose body has
// gone is treated as unbound (its joint then holds the rope at the world point).
//
// Lifecycle: made by its context (CreatePhysObj type 8 / CreateRopeEx, which also lists its two
// step records: UpdateAnchors before every sub-step, NotifyIfAwake after it); Init builds the
// chain (bodies through the context, joints on the context's physics manager); Cut removes an
// end joint; Release (also the destructor's) deletes the joints, removes the bodies and unlists
// the records. The context must outlive the rope. Main thread only.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/object/obj_ref.h"
#include "physics/core/ph_joint_ragdoll.h"
#include "physics/iface/phys_obj.h"
#include "quorv/sim/quorv_step_listener.h"

#include <cstdint>
#include <memory>
#include <vector>

class CQuorvRBody;
class CQuorvSimCtx;
class CSceneObject;

class CQuorvRopeEx : public CPhysObjBase {
    CV_DECLARE_RTTI()

public:
    // What Init takes, in its order.
    struct t_params {
        CSceneObject* object0 = nullptr;  // null: end 0 is a world point
        CSceneObject* object1 = nullptr;
        Vec3 point0;                      // in the object's frame, world without one
        Vec3 point1;
        float length = 10.0f;
        float segments = 10.0f;           // truncated to an integer
        float radius = 0.5f;
        float dampening = 0.1f;           // angular friction of the ball joints
        float correction = 0.1f;          // error reduction of the joints
        float softness = 0.0f;
        float density = 0.1f;
    };
    using t_notify = void (*)(void* user);
    using CBallJoint = PHYSICS::CPhJointRagdoll<float>;

    // The segments' mass factor is clamped to this range.
    static constexpr float kMinMassFactor = 10.0f;
    static constexpr float kMaxMassFactor = 100000.0f;
    // More segments than a tube can draw (16-bit indices) are refused.
    static constexpr int kMaxSegments = 32767;

    explicit CQuorvRopeEx(CQuorvSimCtx* ctx);
    // Release.
    ~CQuorvRopeEx() override;
    CQuorvRopeEx(const CQuorvRopeEx&) = delete;
    CQuorvRopeEx& operator=(const CQuorvRopeEx&) = delete;

    // The two step records listed with the context (start of step, after the step) → 1.
    int CreateCallbacks();
    // A rope of the context (CreateRopeEx) for the owner, initialised → the rope; null (the rope
    // destroyed) when it cannot be made or initialised.
    static CQuorvRopeEx* Create(CQuorvSimCtx* ctx, CSceneObject* owner, const t_params& params);
    // The parameters from a node's rope-ex members (m_prop_ropeex_*, m_prop_correction,
    // m_prop_softmix: the actuator and the first-generation node share the names), the scene
    // objects of its references and its stored attach points.
    template <typename TNode>
    static t_params ParamsOf(const TNode& node, const CObjRef* refs, const Vec3* points);

    // The chain between the ends: n segment bodies placed from P0 towards P1 along the line, their
    // masses scaled by (m0 + m1) / m clamped to [10, 100000], n + 1 ball joints (the end joints'
    // world sides set by the first UpdateAnchors) → 1; a chain built before goes first. 0 with an
    // Error for fewer than one or more than kMaxSegments segments; 0 after Release when a body
    // cannot be made or the context has no physics manager.
    int Init(const t_params& params);
    // The joints deleted, the bodies removed through the context, the step records unlisted and
    // deleted.
    void Release();
    // End 0 deletes joint n (the rope falls from end 1); end 1 deletes joint n - 1. A joint
    // already gone stays gone.
    void Cut(int end);

    // Start of a step: each end's anchor (the scene object's world matrix times the attach point,
    // else the point) in the frame of the end's physics-core body, else in the world. The first
    // run sets both end joints' second sides; later runs re-anchor an end joint whose anchor moved
    // by more than 0.01 and then wake every segment.
    void UpdateAnchors();
    // After a step: the notification (when set) while any segment is awake.
    void NotifyIfAwake();
    void SetNotify(t_notify notify, void* user)
    {
        m_notify = notify;
        m_notifyUser = user;
    }

    // Segment i's world matrix for i < n; for i >= n segment n - 1's moved by the rest length along
    // its third axis (the rope's far end) → 1; 0 without segments.
    int GetSegmentTM(int i, Matrix44* out) const;
    // The union of the segments' world boxes; nothing written without segments.
    void GetBounds(Vec3* minimum, Vec3* maximum) const;
    // The ray start → end against every segment → the smallest positive parameter (units of end -
    // start) with that segment in *body, or -1 and null. *normal is always (0, 1, 0).
    float RayTest(const Vec3& start, const Vec3& end, Vec3* normal, CQuorvRBody** body);

    // ---- the physics-object slots ----
    int32_t GetStateSize() override { return 0; }
    void SaveState(void*) override {}
    int LoadState(const void*) override { return 1; }
    int GetPhysType() override { return PHT_ROPE; }
    int SetCDShape(CPhysCDShape*) override { return -1; }
    CPhysCDShape* GetCDShape() override { return nullptr; }
    void GetWorldBounds(Vec3* minimum, Vec3* maximum) override { GetBounds(minimum, maximum); }
    // A rope is not placed whole → 0.
    int SetTM(const Matrix44*) override { return 0; }
    // Segment 0's world matrix, or the identity.
    void GetTM(Matrix44* out) override;
    // 1 while no segment moves.
    int IsAsleep() override;
    // Every segment woken.
    void Wake() override;
    int EnablePhysics(int) override { return 1; }
    int IsPhysicsEnabled() override { return 1; }
    // A hit: cast from the point along the direction (end = point + direction); a segment hit gets
    // the impulse as it came and joint n is cut.
    void ApplyImpulse(const Vec3* point, const Vec3* direction, float magnitude, float extra, int shot) override;

    int GetSegmentCount() const { return int(m_segments.size()); }
    CQuorvRBody* GetSegment(int i) const { return m_segments[size_t(i)]; }
    // Joint i (0 .. n), null once cut or while there is none.
    CBallJoint* GetJoint(int i) const { return m_joints[size_t(i)].get(); }
    int GetJointCount() const { return int(m_joints.size()); }
    float GetRestLength() const { return m_restLength; }
    // The rigid body found at the end, null without one or once it has gone.
    CQuorvRBody* GetEndBody(int end) const;
    CQuorvSimCtx* GetCtx() const { return m_ctx; }
    IQuorvStepListener* GetPreStepRecord() const { return m_preStep.get(); }
    IQuorvStepListener* GetPostStepRecord() const { return m_postStep.get(); }

private:
    // The joints deleted and the segments removed through the context.
    void ReleaseChain();
    void StepAnchors(float, int) { UpdateAnchors(); }
    void StepNotify(float, int) { NotifyIfAwake(); }
    // The end's anchor for UpdateAnchors: its physics-core body (null: the world) and the frame.
    CSceneObject* EndObject(int end) const;
    void EndAnchor(int end, PHYSICS::CPhBody** coreBody, Matrix44* frame);
    CBallJoint* EndJoint(int end) const;
    int MakeSegments(const t_params& params, const Vec3& p0, const Vec3& p1, float ends_mass);
    int MakeJoints(const t_params& params);

    std::unique_ptr<IQuorvStepListener> m_postStep;
    std::unique_ptr<IQuorvStepListener> m_preStep;
    CQuorvSimCtx* m_ctx;
    CObjRef m_endBody[2];       // the rigid bodies found at the ends (physics objects' handles)
    int32_t m_endBound[2] = {0, 0};
    CObjRef m_endObject[2];     // the scene objects bound at the ends
    Vec3 m_attachPoint[2];      // in the end object's frame, in the world for an end without one
    Vec3 m_worldAnchor[2];      // the ends' last world points
    float m_restLength = 0.0f;
    std::vector<CQuorvRBody*> m_segments;
    std::vector<std::unique_ptr<CBallJoint>> m_joints;
    t_notify m_notify = nullptr;
    void* m_notifyUser = nullptr;
    int32_t m_anchorsSet = 0;
};

template <typename TNode>
CQuorvRopeEx::t_params CQuorvRopeEx::ParamsOf(const TNode& node, const CObjRef* refs, const Vec3* points)
{
    t_params params;
    params.object0 = dynamic_cast<CSceneObject*>(static_cast<CBaseObject*>(refs[0].Get()));
    params.object1 = dynamic_cast<CSceneObject*>(static_cast<CBaseObject*>(refs[1].Get()));
    params.point0 = points[0];
    params.point1 = points[1];
    params.length = node.m_prop_ropeex_length;
    params.segments = float(node.m_prop_ropeex_nsegments);
    params.radius = node.m_prop_ropeex_r;
    params.dampening = node.m_prop_ropeex_dampening;
    params.correction = node.m_prop_correction;
    params.softness = node.m_prop_softmix;
    params.density = node.m_prop_ropeex_density;
    return params;
}
