// CCustomDoor ("co_door"): a hinged door, a model that turns about the
// vertical axis through its own origin (the hinge). Level scripts open it
// ("OpenDoor" with the name of the character that opens it: the leaf turns
// away from that character; "OpenDoorToSpecifiedAngle"), let it close
// ("CanBeClosed") and hear "OnOpen", "OnOpenLocked" and "OnClose". A locked
// door refuses to open; an open door may close by itself after a while
// ("automatic_close"), but a closing leaf only moves once something allowed
// it, and it stops (blocked) while it would sweep through the character that
// opened it, opening again when that character steps towards the opening
// side. The leaf is posed through the transform update that moves its linked
// children. The door answers no sensation part, and its stop is the active
// object's whole stop (the model lets its animated object go).
//
// States: 0 closed, 1 opening, 2 open, 3 closing, 4 blocked. Main thread only.
#pragma once

#include "foundation/object/obj_ref.h"
#include "gameplay/active/custom_active_object.h"
#include "gameplay/door/door_geometry.h"
#include "script/object/script_global_var.h"

#include <cstdint>

class CCustomDoor : public CCustomActiveObject {
    CV_DECLARE_RTTI()

public:
    enum EState : int32_t { DS_CLOSED, DS_OPENING, DS_OPEN, DS_CLOSING, DS_BLOCKED };
    // The door's script globals in binding order.
    enum EDoorGlobal : int32_t {
        DG_LOCKED, DG_DOOR_OPEN_TIME, DG_AUTOMATIC_CLOSE, DG_MAX_OPEN_ANGLE_0, DG_MAX_OPEN_ANGLE_1, DG_DOOR_OPEN_SPEED,
        DG_DOOR_CLOSE_SPEED, DG_COUNT
    };
    // The default yaw clamp: ±9999 pi.
    static constexpr float kYawLimit = 31412.785f;
    // OpenDoorToSpecifiedAngle refuses angles of a greater magnitude (degrees).
    static constexpr float kMaxSpecifiedAngle = 180.0f;
    // The speed that stands a door opened with speed 0 at its angle on the next update.
    static constexpr float kInstantSpeed = 100000.0f;
    // The blocked door's opener must move further than this to open it again.
    static constexpr float kUnblockDistance = 1.0f;
    // The physics record's kind of a usable door, and the flags checked against it.
    static constexpr uint32_t kUsablePhysicsKind = 2;
    static constexpr uint32_t kExcludeFromStaticVisibility = 0x400000;
    static constexpr uint32_t kAIDontBlockLOS = 0x800000;

    CCustomDoor(CGameBase* game, CSceneObject* scene_object);
    ~CCustomDoor() override;

    const char* GetClassId() const override { return "co_door"; }
    // A geometry node (a model).
    int IsCompatible(CBaseObject* scene_object) override;
    // Refuses an unfit scene object ("... is not compatible with DOOR game class" → false); warns
    // about the two flags that do not fit the door's physics record (still true).
    bool Validate(CBaseObject* log) override;
    // The active object's start, then the door's vectors; both must succeed.
    int OnCreate(CGameBase* game) override;
    // The active object's update, then the state's step; a moving door poses its leaf → 1.
    int OnUpdate(float time, float step) override;
    // The hinge, the closed leaf's direction and its right, the closed yaw (also the current one).
    bool InitDoorVectors() override;

    // ---- operations ----
    // The signed angle of the object's position about the hinge from the closed leaf.
    float YawToPoint(CGameObject* object) const;
    // Opens, turns to closing or blocks by the state and where the opener stands; a locked door
    // raises "OnOpenLocked" → false.
    bool OpenDoor(CGameObject* opener);
    // Opens to the angle (degrees) from the closed position at the speed (radians a second, 0:
    // at once) from any state; a locked door raises "OnOpenLocked" → false.
    bool OpenDoorToSpecifiedAngle(float angle, float speed);
    // Null: closing from any state; the opener: a blocked door closes, a closing one may move;
    // anyone else: nothing → true.
    bool CanBeClosed(CGameObject* object);

    EState GetState() const { return EState(m_state); }
    CGameObject* GetOpener() const;
    const t_door_frame& Frame() const { return m_frame; }
    CScriptGlobalVar& Global(EDoorGlobal which) { return m_globals[which]; }

    // ---- reflected members (saved only) ----
    int32_t m_state = DS_CLOSED;
    float m_door_closed_vector[3] = {};
    float m_door_right_vector[3] = {};
    float m_yaw_closed = 0.0f;
    float m_c_yaw = 0.0f;
    float m_min_yaw = -kYawLimit;
    float m_max_yaw = kYawLimit;
    float m_target_yaw = 0.0f;
    int32_t m_opening_to_specified_angle_speed_flag = 0;
    float m_opening_to_specified_angle_speed = 0.0f;
    float m_start_time = 0.0f;
    int32_t m_can_be_closed = 0;
    float m_last_collider_pos[3] = {};

private:
    void RaiseDoorEvent(t_sfunc& event);
    // The current yaw moved towards the target at the speed and clamped → whether it arrived.
    bool TurnLeaf(float target, float speed, float step);
    // The blocked door's opener moved towards the opening side → the door opens again.
    void CheckBlockedOpener();

    t_door_frame m_frame;  // the pivot is not saved
    CObjRef m_opener;
    CScriptGlobalVar m_globals[DG_COUNT];
    t_sfunc m_on_open, m_on_open_locked, m_on_close;
};
