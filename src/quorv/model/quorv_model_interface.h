// CQuorvModelInterface: the link between one animated model and the rigid bodies and joints that
// move it. It owns the bodies (made through its context), their joints, the rope actuators and
// timed actions of a physics script, knows which bone each body drives, writes the bodies' motion
// back into the bones, and offers whole-model operations: move, enable, wake, impulses and
// explosions, the saved state, clone. While a game-side controller asks for it, the animated pose
// drive replaces the model's joints by locked six-axis joints that pull the bodies towards the
// controller's pose (quorv_model_interface_drive.cpp).
//
// Lifecycle: constructed empty for its context → BindModel → bodies, joints, actions and actuators
// added (the physics-script reader, or CreateBoneBody / CreateBoneJoint) → FinishBuild (bind pose
// saved, body offsets computed, the sequencer's cache frozen) → SyncBonesFromBodies per step →
// Clear → destruction (which clears). The ragdoll, scripted models and cars hold one as a member.
// Bone pointers point at the bound sequencer's records: the model outlives the interface's use of
// them. Main thread only.
#pragma once

#include "anim/anim_bone.h"
#include "foundation/math/matrix44.h"
#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"
#include "physics/core/ph_joint.h"

#include <cstdint>
#include <memory>
#include <vector>

class CActuator2;
class CAnimModel;
class CAnimSequencer;
class CPhysObjBase;
class CIStream;
class CQuorvRBody;
class CQuorvSimCtx;
class CQuorvRagdollController;

namespace PHYSICS {
template <typename T>
class CPhJoint6Dof;
}

// A doubly linked list of owned nodes (each with next and prev) with its walk position.
template <typename T>
struct t_quorv_chain {
    T* head = nullptr;
    T* tail = nullptr;
    T* cursor = nullptr;
    int32_t count = 0;

    // Takes ownership of node, appended at the tail.
    void Append(T* node)
    {
        node->next = nullptr;
        node->prev = tail;
        (tail ? tail->next : head) = node;
        tail = node;
        ++count;
    }
    // Deletes every node.
    void Clear()
    {
        for (T* node = head; node;) {
            T* next = node->next;
            delete node;
            node = next;
        }
        head = tail = cursor = nullptr;
        count = 0;
    }
};

class CQuorvModelInterface : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    using t_bone = t_anim_bone;
    using CPhJointF = PHYSICS::CPhJoint<float>;
    using CPhJoint6DofF = PHYSICS::CPhJoint6Dof<float>;

    enum : uint32_t {
        FLAG_SCRIPTED = 0x1,   // built from a physics script: the bodies' shapes are counted
        FLAG_GROUNDED = 0x2,   // SyncBonesFromBodies keeps the model frame above the ground
        FLAG_ACTUATORS = 0x4,  // actuators made and not yet bound to the bodies
    };
    // The state block's section tags.
    enum : int32_t { STATE_BODIES = 1, STATE_JOINTS = 2, STATE_ACTIONS = 3, STATE_END = -1 };

    struct t_body {
        CQuorvRBody* body = nullptr;  // owned through this record, made by the context
        int32_t bone = -1;            // index into m_bones, -1 none
        int32_t tag = -1;             // carried, read by nothing here
        Matrix44 bone_offset;         // the bone's world matrix in the body's frame
        CSharedStr name;
        uint32_t bone_lock = 0;       // nonzero: the bone is not written back
    };
    struct t_joint {
        CPhJointF* joint = nullptr;  // owned
        int32_t body0 = -1;          // indices into m_bodies, -1 the world
        int32_t body1 = -1;
        CSharedStr name;
    };
    // One timed command of an action: the kind, start time, joint index and four parameter words
    // (their meaning is the action player's).
    enum : int32_t {
        ACTION_MOTOR = 1,      // time, joint, motor, three floats: the motor switched on with them
        ACTION_STOP = 2,       // time: the action ends
        ACTION_GOTO = 3,       // time, target time (float): the action's clock set
        ACTION_BREAK = 4,      // time, joint: the joint broken
        ACTION_MOTOR_OFF = 5,  // time, joint, motor: the motor switched off
    };
    struct t_action_item {
        int32_t words[7] = {};
        t_action_item* next = nullptr;
        t_action_item* prev = nullptr;
    };
    struct t_action {
        CSharedStr name;
        float time = -1.0f;  // -1: not playing
        t_quorv_chain<t_action_item> items;
        t_action* next = nullptr;
        t_action* prev = nullptr;
        ~t_action() { items.Clear(); }
    };
    // A body built around bones (the ragdoll's table rows).
    struct t_bone_body {
        int32_t kind;         // 1 capsule between the bones, 2 box along the bone, 3 sphere at the
                              // first bone, 4 sphere at the second
        int32_t bone;         // indices into m_bones
        int32_t second_bone;  // -1 none
        int32_t tag;
        float density;
        float friction;
        float p[6];
    };
    // A joint built at a bone.
    struct t_bone_joint {
        int32_t kind;  // 1 ragdoll joint, 2 hinge
        int32_t bone;
        int32_t body0;
        int32_t body1;
        int32_t variant;        // frame variant 0, 1, 2 or 4
        float errred;
        float softmix;
        int32_t limit_switch;   // the hinge's limit switch, the ragdoll joint's axis mask
        float limits[6];        // ragdoll: lo, hi of axes 0-2; hinge: lo, hi, errred, -, motor, -
        float limit_values[2];  // the ragdoll joint's limit errred and softmix
        float friction;
        float friction2;
    };

    explicit CQuorvModelInterface(CQuorvSimCtx* ctx);
    ~CQuorvModelInterface() override;
    CQuorvModelInterface(const CQuorvModelInterface&) = delete;
    CQuorvModelInterface& operator=(const CQuorvModelInterface&) = delete;

    // The physics-script reader's hook for a keyword of none of its own blocks; nonzero handled.
    virtual int ParseModelKeyword(const char* keyword, CIStream* stream);

    // ---- building and lifetime ----
    // Binds the model (not owned), m_tm from its local matrix, the sequencer's cache recomputed;
    // the bone, body, joint and actuator lists emptied without destroying anything (Clear first)
    // → 1; 0 for a model without a sequencer.
    int BindModel(CAnimModel* model);
    // The sequencer's bone of the name appended → 1; 0 when the model has none. index and extra
    // are not read.
    int AddBone(int index, const char* name, int extra);
    // The index of the bone in m_bones, appended from the sequencer when absent; -1 when the
    // model has no such bone.
    int FindOrAddBone(const char* name);
    // The first bone of the name (any letter case) in m_bones, -1 none.
    int FindBone(const char* name) const;
    // The body of the name (any letter case), -1 none.
    int FindBody(const char* name) const;
    // Bind pose saved, offsets computed, root offset, the sequencer frozen, bodies into the moving
    // grid when built → 1; 0 when a step fails (the caller then Clears).
    int FinishBuild();
    // Destroys what the interface owns (drive, bind pose, actuators, joints, bodies, actions);
    // flag bits 0 and 1 cleared.
    void Clear();
    // This empty interface made a copy of source bound to model (bodies and joints cloned into
    // this interface's context) → FinishBuild's answer; 0 for a missing bone or a body or joint
    // that does not clone (what was built is left for Clear).
    int Clone(CQuorvSimCtx* target, const CQuorvModelInterface* source, CAnimModel* model);
    // A body of the row (see the ragdoll) appended → 1; 0 when none could be made.
    int CreateBoneBody(const t_bone_body& row);
    // A joint of the description appended (flag 0x1000000) → 1; 0 for another kind, a bone
    // without parent or a side without a physics-core body.
    int CreateBoneJoint(const t_bone_joint& row);
    // The frame a body of the row would have for the current bones (kind 1 at the bone itself)
    // → 1; 0 for an unknown kind or bone.
    int ComputeBoneBodyTM(const t_bone_body& row, Matrix44* out) const;

    // ---- pose and transforms ----
    int GetBoneTM(const char* name, Matrix44* out);
    int GetParentBoneWorldTM(int bone, Matrix44* out) const;
    // The bone's world matrix (m_tm x its model-space matrix) → 1; 0 for an invalid index.
    int GetBoneWorldTM(int bone, Matrix44* out) const;
    int GetBodyTM(int body, Matrix44* out) const;
    int UpdateBodyOffset(int body);
    int SyncBoneFromBody(int body, const Matrix44& inverse_frame);
    // The write-back of every body into its bone; with only_if_active nothing while no body moves.
    int SyncBonesFromBodies(int only_if_active);
    int SetBodyRotationFromBone(int body, const Matrix44& bone_world);
    // The body placed at the world transform, not moving, its grid entry moved → true; false for
    // an index without a body.
    bool SetBodyWorldTM(int body, const Matrix44& world);
    // Every body moved by new_frame x inverse(m_tm), not moving; world anchors moved too → 1.
    int SetTransform(const Matrix44& new_frame);

    // ---- whole-model physics ----
    int SetEnabled(int on);
    void EnableJoint(int joint, int on);
    // Every body set moving → the body count.
    int WakeAll();
    void WakeAllAndClearRest();
    int AreAllBodiesInactive() const;
    int IsAtRest() const;
    CPhJointF* GetJoint(int joint) const;
    float GetTotalMass() const;
    void SetBodyFriction(int body, float value);
    int SetBodiesOwner(CPhysObjBase* owner);
    void GetPointVelocity(int body, const Vec3* point, Vec3* out) const;
    CQuorvRBody* FindNearestBody(const Vec3& point) const;
    // Every body pushed away from the centre with the falloff (body 0's soft bit gives 0.45 for
    // all) → the body count.
    int ApplyExplosion(const Vec3& centre, float radius, float strength, float unused);
    // The nearest body the ray hits (else the body nearest the segment) woken and pushed.
    void ApplyRayImpulse(const Vec3& origin, const Vec3& direction, float magnitude, float limit, int efficiency);
    int ClearActuatorFlag();

    // ---- timed actions (quorv_model_interface_actions.cpp) ----
    int32_t GetActionCount() const { return m_actions.count; }
    // Every action stopped, then the first of exactly that name (letter case counts) started at
    // time 0 with every body woken → 1; 0 when none has the name.
    int StartAction(const char* name);
    // The first action of exactly that name stopped → 1; 0 when none has it.
    int StopAction(const char* name);
    // Every running action's items in the window [time, time + dt) run in order (a goto moves the
    // clock during the walk, a stop ends the action for good); then the clock moves by dt, with
    // the bodies woken while items are pending, the action ended when none is.
    void AdvanceActions(float dt);
    int HasActuatorFlag() const { return (m_flags & FLAG_ACTUATORS) ? 1 : 0; }

    // ---- saved state: header (1, 0), tag 1 bodies, tag 2 joints, tag 3 action times, -1 ----
    int32_t GetStateSize();
    // Writes GetStateSize() bytes → 1.
    int SaveState(void* block);
    // The whole block checked first (bounded reads, each tag once, sizes matching the model), then
    // applied → 1; 0 with an Error and nothing changed for a block that does not fit.
    int LoadState(const void* block, int32_t size);

    // ---- the animated pose drive ----
    void SetController(CQuorvRagdollController* controller);
    int CreateDriveJoints();
    int DestroyDriveJoints();
    int UpdatePoseDrive(float dt);

    // ---- accessors ----
    CQuorvSimCtx* GetCtx() const { return m_ctx; }
    CAnimModel* GetModel() const { return m_model; }
    CAnimSequencer* GetSequencer() const;
    int32_t GetBodyCount() const { return int32_t(m_bodies.size()); }
    int32_t GetJointCount() const { return int32_t(m_joints.size()); }
    CQuorvRBody* GetBody(int body) const;
    static bool IsJointBroken(const CPhJointF* joint);
    // The inverse of m; the identity for a matrix without one (a degenerate frame of the data).
    static Matrix44 InverseOrIdentity(const Matrix44& m);
    // Copies of count live bone records into out, each bone with a parent made parent-relative.
    static void CopyRelativePose(t_bone* out, const t_bone* live, int32_t count);

    // ---- members, in the design's order ----
    Matrix44 m_tm;           // the model frame
    Matrix44 m_root_offset;  // m_tm = world(body 0) x m_root_offset
    std::vector<t_bone*> m_bones;
    std::vector<t_body> m_bodies;
    std::vector<t_joint> m_joints;
    std::vector<CActuator2*> m_actuators;  // owned
    uint32_t m_flags = 0;
    CQuorvSimCtx* m_ctx;
    t_quorv_chain<t_action> m_actions;
    CAnimModel* m_model = nullptr;
    std::unique_ptr<t_bone[]> m_bind_pose;
    int32_t m_bind_pose_count = 0;
    CQuorvRagdollController* m_controller = nullptr;  // not owned
    std::vector<CPhJoint6DofF*> m_drive_joints;       // owned
    int32_t m_drive_active = 0;
    float m_drive_start_time = 0.0f;

private:
    // The sequencer's cache marked invalid (its valid flag and two companion words cleared).
    void InvalidateMatrixCache() const;
    void DestroyBodies();
    void DestroyActuators();
};

// The explosion falloff S x (1 - d² / R²) (negative beyond the radius: no push) and the factor of
// a body with the soft surface bit, shared by the context's explosion and the model's.
float ExplosionFalloff(float strength, float distance_sq, float radius);
constexpr float kExplosionSoftFactor = 0.45f;
// The push at a point: 1 with the unit direction away from the centre and the falloff when the
// point is more than 0.0001 from the centre and not beyond the radius; else 0.
int ExplosionPush(const Vec3& point, const Vec3& centre, float radius, float strength, Vec3* direction, float* push);

inline CRTTI CQuorvModelInterface::ms_rtti("CQuorvModelInterface", sizeof(CQuorvModelInterface), &CBaseObject::ms_rtti);
