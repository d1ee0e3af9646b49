// CHelicopter ("game_helicopter"): the game object of a flying helicopter.
// The physics helicopter of the scene's physics context does the flight; this
// object turns command-list commands and script calls into its orders (fly
// to, fly through, follow a target, heading, velocity, flight properties,
// dampening, path waypoints), tells a command list when an order is over,
// spins the two rotor bones, moves the engine sound with it, and carries up
// to ten weapon mounts found by bone name: muzzles, rocket launch points and
// turret joints that turn toward a target at a limited speed. Rockets are
// spawned from "rocket_prefab" and fired from the launch points in turn. A
// follow order re-plans at intervals to a waypoint of the helicopter set from
// which the target is seen. The game-play helicopter derives from it.
//
// Lifecycle: OnCreate makes the rotors, the mounts' joints, the engine sound
// and the physics helicopter; OnDestroy releases them. Without a physics
// context every flight operation answers 0 and the order state is 4. Main
// thread only.
#pragma once

#include "foundation/object/obj_ref.h"
#include "gameobjects/model/base_model.h"
#include "gameobjects/vehicles/engine_sound.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CHelicopterCmdExecutor;
class CHeliRotor;
class CHeliTurretJoint;
class CQuorvHelicopter;
class CWaypointData;

class CHelicopter : public CBaseModel {
    CV_DECLARE_RTTI()

public:
    static constexpr int kMountCount = 10;
    static constexpr int kJointsPerMount = 3;
    static constexpr float kJointLimit = 0.6981317f;   // 40 degrees
    static constexpr float kJointTurnSpeed = 1.5707964f;
    static constexpr float kFollowSearchRadius = 2000.0f;
    static constexpr float kSurroundRadius = 20.0f;
    static constexpr int32_t kRecordVersion = 1;
    // Longest name a save record may hold for the follow and heading targets.
    static constexpr size_t kMaxSavedName = 255;
    static constexpr const char* kWaypointSet = "ai_helicopters";

    // m_order_state values.
    enum : int32_t { ORDER_FLYING = 0, ORDER_FOLLOWING = 2, ORDER_DONE = 3, ORDER_ERROR = 4 };
    // Weapon mount kinds.
    enum : int32_t { MOUNT_NONE = 0, MOUNT_MUZZLE = 1, MOUNT_ROCKET = 2 };
    // Turret joint axis flags.
    enum : int32_t { AXIS_X = 1, AXIS_Y = 2, AXIS_Z = 4 };

    struct t_weapon_mount {
        int32_t kind = MOUNT_NONE;
        int32_t point_bone = -1;  // bone index in the model's sequencer, -1 none
        int32_t joint_axes[kJointsPerMount] = {0, 0, 0};
        CHeliTurretJoint* joints[kJointsPerMount] = {nullptr, nullptr, nullptr};  // owned
        float joint_limits[kJointsPerMount] = {kJointLimit, kJointLimit, kJointLimit};
        float turn_speed = kJointTurnSpeed;
        int32_t aiming = 0;
        CObjRef target;  // scene object, empty when aiming at a point
        Vec3 target_point;  // offset from the target object, or the world point
        float aim_error = 0.0f;
    };

    // The four flight properties (velocity, acceleration, yaw velocity, yaw acceleration) and the
    // dampening.
    struct t_flight_state {
        float props[4] = {0, 0, 0, 0};
        float dampening = 0.0f;
    };

    // Binds the tunables, "OnFlyToFinished" and the two script functions.
    CHelicopter(CGameBase* game, CSceneObject* scene_object);
    ~CHelicopter() override;

    const char* GetClassId() const override { return "game_helicopter"; }
    std::string GetEditorCategory() override { return "Vehicle"; }
    // Mounts, engine sound, heading, order state or follow step, then the model update.
    int OnUpdate(float time, float step) override;
    // The model's start, v-level mesh, rotors, mounts, engine sound, physics helicopter and waypoint
    // set → 1; 0 when the model's start fails.
    int OnCreate(CGameBase* game) override;
    void OnDestroy(CGameBase* game) override;

    // ---- flight operations (0 without the physics helicopter) ----
    int FlyTo(const Vec3& point, int through);
    // A follow order to the point.
    int SetTargetPoint(const Vec3& point);
    int SetOrderVelocity(float velocity);
    int SetFlightProps(float velocity, float acceleration, float yaw_velocity, float yaw_acceleration);
    int SetDampening(float value);
    // Mode 1: free heading; mode 2: face the point.
    int SetHeadingTarget(int mode, const Vec3* point);
    // 3 from a move field of 0, 0 from 1-3, 4 from 4-7 or without the physics helicopter.
    int GetOrderState() const;
    // The physics helicopter's path graph and this object's waypoint set by that name.
    int SetPathWaypoints(const char* name);
    int GetFlightState(t_flight_state* out) const;

    // ---- orders as the command lists give them ----
    // → 1 started, 0 refused (order state 3), -1 no object of that name.
    int StartFlyOrder(const char* target, int through);
    // → 1 following, -1 no object of that name.
    int StartFollowOrder(const char* target, float interval);
    // Mode and, when named and found, the heading target (else cleared).
    void SetHeadingMode(int mode, const char* target);
    // The follow step: re-plans to a firing position once the interval has passed.
    void FollowStep(float time);

    // ---- weapons ----
    // Rebuilds the mounts from the bone names of the model's animated object.
    void SetupWeapons(CAnimObject* model);
    void DestroyWeaponJoints();
    // 0 for a mount outside 0 .. count - 1.
    int SetWeaponTarget(int mount, CSceneObject* target, const Vec3* offset);
    int SetWeaponTargetPoint(int mount, const Vec3* point);
    // World position and forward axis / world transform of the mount's point bone → 1; 0 without.
    int GetMuzzle(int mount, Vec3* position, Vec3* direction);
    int GetWeaponTM(int mount, Matrix44* out);
    int GetWeaponKind(int mount) const;
    int GetWeaponCount() const { return m_mount_count; }
    const t_weapon_mount& GetMount(int mount) const { return m_mounts[size_t(mount)]; }
    void UpdateWeapons(float dt);
    // A rocket from the next launch point, flying at the named object → 1 when launched. A prefab
    // that spawns a model node loads the model its definition names under "model".
    int FireRocket(const char* target);
    // A waypoint within radius of from that sees the target → 1 with its position.
    int FindFiringPosition(const Vec3& from, float radius, CSceneObject* target, Vec3* out);

    // ---- engine sound ----
    // Starts (1) or pauses (0) the engine sound → 1; 0 without one.
    int EnableSound(int on);
    int IsSoundPlaying() const { return m_sound_playing; }
    const CEngineSound& GetEngineSound() const { return m_engine_sound; }

    // ---- state ----
    int32_t GetOrderStateField() const { return m_order_state; }
    float GetOrderVelocity() const { return m_order_velocity; }
    CSceneObject* GetFollowTarget() const;
    CSceneObject* GetHeadingTarget() const;
    float GetFollowLast() const { return m_follow_last; }
    float GetFollowInterval() const { return m_follow_interval; }
    int32_t GetHeadingMode() const { return m_heading_mode; }
    CQuorvHelicopter* GetPhysHelicopter() const { return m_phys; }
    CWaypointData* GetWaypoints() const;
    CSceneObject* GetVerticalMesh() const;
    CHeliRotor* GetRotor(int which) const { return which == 0 ? m_hp_rotor.get() : m_vp_rotor.get(); }

    bool WriteObject(COStream* stream, void* context) override;
    // Version 1 only; a failed read leaves this object's own state as it was.
    bool ReadObject(CIStream* stream, void* context) override;
    // Resolves the saved names, restores the sound state, flight properties and dampening.
    int PostRead() override;

    ICmdExecutor* FindCommand(const char* name, int32_t* id, int32_t* waits) override;
    int PrepareCommand(CCmdList* list, int32_t index, CBaseObject* log) override;
    ICmdExecutor* CreateCmdExecutor(const char* command, CCmdList* list, int32_t index, int32_t* state,
                                    int32_t* wait) override;

private:
    // What a load keeps for PostRead.
    struct t_restore {
        std::string follow, heading;
        int32_t sound_playing = 0;
        t_flight_state flight;
    };

    void RegisterHelicopterExports();
    void CreateRotors(CAnimObject* model);
    void CreateEngineSound();
    void ReleaseEngineSound();
    // The engine sound to the helicopter's world position.
    void MoveEngineSound();
    void CreatePhysHelicopter();
    void ReleasePhysHelicopter();
    // The scene's waypoint set of that name, or an empty reference.
    CObjRef FindWaypointSet(const char* name);
    // The world position of the referenced scene object → 1; 0 when it is gone.
    static int RefPosition(const CObjRef& ref, Vec3* out);
    void UpdateHeading();
    // Turns the mount's joints toward its target point.
    void AimMount(t_weapon_mount& mount, float dt);
    int IsMountIndex(int mount) const { return mount >= 0 && mount < m_mount_count; }

    std::array<t_weapon_mount, kMountCount> m_mounts;
    int32_t m_mount_count = 0;
    int32_t m_last_fired = -1;
    int32_t m_order_state = ORDER_FLYING;
    float m_order_velocity = 0.0f;
    CObjRef m_follow_target;
    float m_follow_last = 0.0f, m_follow_interval = 0.0f;
    int32_t m_heading_mode = 0;
    CObjRef m_heading_target;
    float m_saved_pair[2] = {0.0f, 0.0f};  // saved and restored; nothing else reads them
    std::unique_ptr<t_restore> m_restore;
    CObjRef m_vmesh;
    std::unique_ptr<CHeliRotor> m_hp_rotor, m_vp_rotor;
    CEngineSound m_engine_sound;
    int32_t m_sound_playing = 0;
    std::unique_ptr<CHelicopterCmdExecutor> m_command_handler;
    CQuorvHelicopter* m_phys = nullptr;
    CObjRef m_ai_waypoints;
    t_sfunc m_on_fly_finished;
    CScriptGlobalVar m_engine_sound_id, m_engine_sound_minr, m_engine_sound_maxr, m_engine_sound_volume,
        m_vertical_mesh_id, m_hp_bone_id, m_vp_bone_id, m_hp_axis, m_vp_axis, m_max_velocity, m_acceleration,
        m_max_yawvelocity, m_yaw_acceleration, m_noise_rot, m_noise_pos, m_rotation_speed, m_rocket_prefab;
};
