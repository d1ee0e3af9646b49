// CQuorvHelicopter: the physics object (types 4 and 10) of a flying helicopter. It does not fly a
// body by forces: it moves an invisible anchor point along a path at a controlled speed and drags
// a box body after it with a ragdoll joint of the physics core, which lets the body lag and swing.
// It damps the body's pitch and roll and sets its yaw rate so that the body turns toward a look
// direction; after the last sub-step of a frame it writes the body's pose back to the model.
//
// Paths come from a waypoint graph found by name in the scene ("ai_helicopters" by default); the
// rig hangs at the model's rotor bone ("vrtula", else "vrtule").
//
// Lifecycle: made by its context (CreatePhysObj 4 or 10; CreateHelicopterFor also attaches it and
// destroys it when that fails) → AttachToSceneObject enables it (body, joint, both updaters;
// hovering) → the game flies it (FlyTo, FollowTo, SetHeading, the public parameters) → SetEnabled
// with 0 or the destructor releases the rig → destroyed by the context. Main thread only.
#pragma once

#include "foundation/strings/shared_str.h"
#include "physics/core/ph_joint_ragdoll.h"
#include "physics/iface/phys_obj.h"
#include "quorv/sim/quorv_step_listener.h"

#include <memory>
#include <vector>

class CAnimModel;
class CQuorvRBody;
class CQuorvSimCtx;
class CScene;
class CSceneObject;

class CQuorvHelicopter : public CPhysObjBase {
public:
    // Move modes (state bits 1-3).
    enum : uint32_t { MOVE_HOVER = 0, MOVE_PATH = 1, MOVE_THROUGH = 2, MOVE_FOLLOW = 4 };
    // Look modes (state bits 4-6): world +z, the flight target, the stored heading.
    enum : uint32_t { LOOK_WORLD_Z = 0, LOOK_TARGET = 1, LOOK_HEADING = 2 };
    static constexpr uint32_t kEnabled = 0x1;
    static constexpr const char* kDefaultGraph = "ai_helicopters";
    static constexpr const char* kRotorBone = "vrtula";
    static constexpr const char* kRotorBoneAlt = "vrtule";
    // The planner's settings: group-first search, nearest-waypoint radius, point buffer.
    static constexpr int32_t kPathPoints = 256;
    static constexpr float kPathRadius = 500.0f;
    // Remaining distance of a fly-through path: never brakes for the end.
    static constexpr float kNoBraking = 2e21f;

    using CJoint = PHYSICS::CPhJointRagdoll<float>;

    CQuorvHelicopter(CQuorvSimCtx* ctx, int32_t create_flags);
    ~CQuorvHelicopter() override;
    CQuorvHelicopter(const CQuorvHelicopter&) = delete;
    CQuorvHelicopter& operator=(const CQuorvHelicopter&) = delete;

    // ---- physics-object slots ----
    int32_t GetStateSize() override { return 0; }
    void SaveState(void*) override {}
    int LoadState(const void*) override { return 1; }
    int GetPhysType() override { return PHT_HELICOPTER; }
    void OnEvent(const t_phys_event*) override {}
    int32_t GetCreateFlags() override { return 0; }
    int SetCDShape(CPhysCDShape*) override { return 1; }
    CPhysCDShape* GetCDShape() override { return nullptr; }
    void GetWorldBounds(Vec3*, Vec3*) override {}
    // Places the model from outside (also the echo of ChangeTM, ignored under the guard) → 1.
    int SetTM(const Matrix44* tm) override;
    void GetTM(Matrix44* out) override { *out = m_model_tm; }
    int EnablePhysics(int on) override { return SetEnabled(on); }
    int FreezePhysics(int) override { return 0; }
    int IsPhysicsEnabled() override { return int(m_state & kEnabled); }

    // ---- life cycle ----
    // Stores the scene object (an animated model with a rotor bone) → SetEnabled(1).
    int AttachToSceneObject(CSceneObject* object);
    // 1: the rig built from the current bone pose, hovering → 1; 0 at the first failure (no rotor
    // bone, body, joint), what was made kept until the next enabling or ReleasePhysics. 0: the
    // enabled bit cleared and the rig released → 1.
    int SetEnabled(int on);
    // Joint, body, both updaters and the path go; names, modes and the anchor velocity stay → 1.
    int ReleasePhysics();

    // ---- flight operations ----
    // A path planned on the named graph from the current position to the target and installed
    // (mode 2 with fly-through, else 1) → 1; 0 (path and mode unchanged) without a graph of that
    // name or when the planner finds no path.
    int FlyTo(CScene* scene, const Vec3& target, int fly_through);
    // FlyTo without fly-through, then mode 4 → 1; 0 (the mode unchanged) when planning fails.
    int FollowTo(CScene* scene, const Vec3& target);
    // The graph's name (null: none) → 1.
    int SetPathWaypoints(const char* name);
    // Look mode := the low three bits; with a point the look offset := point − position → 1.
    int SetHeading(int mode, const Vec3* point);
    // Stored; values above 1 as 1 → 1.
    int SetDampening(float value);
    float GetDampening() const { return m_dampening; }
    // Copies count points (the old path freed first), segment index 0, mode 2 or 1 → 1; 0 with the
    // path empty and the mode unchanged when count is not positive.
    int SetPath(const Vec3* points, int32_t count, int fly_through);
    void Hover() { SetMoveMode(MOVE_HOVER); }

    // ---- the flight, per sub-step ----
    // Pre-step: dampening, the target by mode, FlightStep; the end of a move by mode. A path mode
    // without points flies as hovering does.
    void Update(float dt);
    void UpdateStep(float dt, int) { Update(dt); }
    // Post-step on the last sub-step: the model placed from the body through ChangeTM.
    void PullTransform(float dt, int last);
    // The anchor moved toward the target and the body's spin set → 0 when the move has arrived or
    // the target is reached (the anchor then stays), else 1.
    int FlightStep(float dt, const Vec3& target, float remaining, int arrived);
    // The target on the path: the farthest crossing of the look-ahead sphere about the centre from
    // the segment index on, searched backward (the index never lowers) → the point, the remaining
    // flight distance and whether the path's end lies inside the sphere.
    void FindPathTarget(const Vec3& centre, float radius, Vec3* target, float* remaining, int* arrived);
    void GetPathTarget(Vec3* target, float* remaining, int* arrived);
    Matrix44 GetAnchorTM() const;
    Vec3 GetPosition() const { return GetAnchorTM().GetTranslation(); }
    // The body given to the joint as body 0, its frame with the columns x, −z, y of m.
    void SetBodyFrame(const Matrix44& m);
    // The joint's world frame (no body 1), m with columns 1 and 2 swapped; the body set moving.
    void SetAnchorFrame(const Matrix44& m);

    uint32_t GetMoveMode() const { return (m_state >> 1) & 7u; }
    uint32_t GetLookMode() const { return (m_state >> 4) & 7u; }
    void SetMoveMode(uint32_t mode) { m_state = (m_state & ~0xeu) | ((mode & 7u) << 1); }
    CQuorvRBody* GetBody() const { return m_body; }
    CJoint* GetJoint() const { return m_joint.get(); }
    const std::vector<Vec3>& GetPath() const { return m_path; }
    int32_t GetSegmentIndex() const { return m_segment; }
    void SetSegmentIndex(int32_t index) { m_segment = index; }
    const char* GetPathWaypoints() const { return m_graph_name.GetText(); }
    const Matrix44& GetRotorBoneTM() const { return m_rotor_tm; }

    // State the game and the tests read and write.
    Vec3 m_anchor_velocity;
    Vec3 m_body_rates;  // about the body's x, y, z after the last flight step; y is the yaw rate
    Vec3 m_look_offset;
    float m_max_speed = 70.0f;
    float m_acceleration = 10.0f;
    float m_max_yaw_speed = 1.0f;  // reported to the game; the flight law does not read it
    float m_yaw_acceleration = 3.14159274f;
    float m_look_ahead = 100.0f;

private:
    // The animated model's sequencer current (its freeze flag cleared), or null.
    static CAnimModel* AsModel(CSceneObject* object);

    CSceneObject* m_object = nullptr;
    CQuorvSimCtx* m_ctx;
    CQuorvRBody* m_body = nullptr;
    std::unique_ptr<CJoint> m_joint;
    Matrix44 m_rotor_tm;   // the rotor bone relative to the model, lowered by 20 in y
    Vec3 m_rotor_position; // its translation before the lowering
    Vec3 m_box_half;
    std::unique_ptr<IQuorvStepListener> m_post_updater;
    std::unique_ptr<IQuorvStepListener> m_pre_updater;
    float m_dampening = 0.1f;
    int32_t m_guard = 0;
    std::vector<Vec3> m_path;
    int32_t m_segment = 0;
    CSharedStr m_graph_name{kDefaultGraph};
    uint32_t m_state = 0;
    Matrix44 m_model_tm;
    Vec3 m_heading{0.0f, 0.0f, 1.0f};  // the anchor's last horizontal heading
};
