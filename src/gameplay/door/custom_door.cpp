// The door: its members, globals and script functions, the opening, closing
// and blocking rules, the update and the compatibility check.
#include "gameplay/door/custom_door.h"

#include "foundation/math/fast_inv_sqrt.h"
#include "foundation/rtti/link_lists.h"
#include "gameobjects/object/game_object_factory.h"
#include "gameplay/active/turning_joint_ctrl.h"
#include "gameplay/ai/ai_scene_kinds.h"
#include "npc/inventory/item_info.h"
#include "scene/object/scene_object.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>

CRTTI CCustomDoor::ms_rtti("CCustomDoor", sizeof(CCustomDoor), &CCustomActiveObject::ms_rtti);

namespace {

// The variable exists for its initialiser, which hands over the registration of the class under
// "co_door" during static initialisation.
[[maybe_unused]] const int g_custom_door_link =
    AddGamesLink([](CGameBase* game) { return RegisterGameObjectClass<CCustomDoor>(game, "co_door"); });

constexpr float kDoorPi = std::numbers::pi_v<float>;
constexpr float kDoorRadians = kDoorPi / 180.0f;

// Rows follow the DG_ indices. The opening angles are in degrees and are converted where they are
// used, while the speeds go to MoveAngle unconverted, together with yaws in radians.
constexpr CCustomObject::t_global kDoorGlobals[CCustomDoor::DG_COUNT] = {
    {"locked", 3, 0.0f},           {"door_open_time", 1, 2.0f},     {"automatic_close", 3, 0.0f},
    {"max_open_angle_0", 1, 85.0f}, {"max_open_angle_1", 1, 85.0f}, {"door_open_speed", 1, kDoorPi},
    {"door_close_speed", 1, kDoorPi * 0.5f},
};

CCustomDoor* DoorOwner(CScriptObject* object) { return dynamic_cast<CCustomDoor*>(object); }

// The game object the name parameter names (null for none); false after the report of a non-text.
bool DoorObjectParam(CScriptObject* object, t_script_params* params, const char* function, CGameObject** out)
{
    const char* name = nullptr;
    *out = nullptr;
    if (!ScriptTextParam(object, params, 0, function, &name))
        return false;
    CCustomDoor* door = DoorOwner(object);
    // An empty or unknown name leaves null and still succeeds, so the request then runs as one
    // without an object.
    if (door && name && *name)
        *out = dynamic_cast<CGameObject*>(door->FindGameObjectById(name));
    return true;
}

int ExportOpenDoor(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    *result = CScriptValue::Bool(0);
    CGameObject* opener = nullptr;
    CCustomDoor* door = DoorOwner(object);
    // The result is preset to false, so a bad parameter ends as false after its report, and the
    // function returns 1 either way.
    if (door && DoorObjectParam(object, params, "OpenDoor", &opener))
        *result = CScriptValue::Bool(door->OpenDoor(opener) ? 1 : 0);
    return 1;
}

int ExportCanBeClosed(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    *result = CScriptValue::Bool(0);
    CGameObject* closer = nullptr;
    CCustomDoor* door = DoorOwner(object);
    if (door && DoorObjectParam(object, params, "CanBeClosed", &closer))
        *result = CScriptValue::Bool(door->CanBeClosed(closer) ? 1 : 0);
    return 1;
}

int ExportOpenDoorToSpecifiedAngle(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    *result = CScriptValue::Bool(0);
    const char* function = "OpenDoorToSpecifiedAngle";
    float angle = 0.0f, speed = 0.0f;
    CCustomDoor* door = DoorOwner(object);
    if (!door || !ScriptFloatParam(object, params, 0, function, &angle) ||
        !ScriptFloatParam(object, params, 1, function, &speed))
        return 1;
    // Written as a negated comparison so that NaN is refused too; the limit itself passes on both
    // sides.
    if (!(std::fabs(angle) <= CCustomDoor::kMaxSpecifiedAngle)) {
        door->Error("Error: %s - 'Open door' - bad type of parameter - it must be float between -90 and +90 degrees",
                    door->GetName());
        return 1;
    }
    *result = CScriptValue::Bool(door->OpenDoorToSpecifiedAngle(angle, speed) ? 1 : 0);
    return 1;
}

}  // namespace

// The size is fixed at 4 bytes, so only four-byte members fit and vectors are listed one component
// at a time.
#define DOOR_MEMBER(type, name) {#name, 0, CV_MEMBER_OFFSET(name), 4, type, MF_SERIALISE, nullptr}

CCustomDoor::CCustomDoor(CGameBase* game, CSceneObject* scene_object) : CCustomActiveObject(game, scene_object)
{
    static bool members_attached = false;
    // m_frame has no row here: InitDoorVectors derives it from the object's world matrix.
    static CRTTI::t_member_dscr members[] = {
        DOOR_MEMBER(MT_I4, m_state),
        DOOR_MEMBER(MT_F4, m_door_closed_vector[0]),
        DOOR_MEMBER(MT_F4, m_door_closed_vector[1]),
        DOOR_MEMBER(MT_F4, m_door_closed_vector[2]),
        DOOR_MEMBER(MT_F4, m_door_right_vector[0]),
        DOOR_MEMBER(MT_F4, m_door_right_vector[1]),
        DOOR_MEMBER(MT_F4, m_door_right_vector[2]),
        DOOR_MEMBER(MT_F4, m_yaw_closed),
        DOOR_MEMBER(MT_F4, m_c_yaw),
        DOOR_MEMBER(MT_F4, m_min_yaw),
        DOOR_MEMBER(MT_F4, m_max_yaw),
        DOOR_MEMBER(MT_F4, m_target_yaw),
        DOOR_MEMBER(MT_B4, m_opening_to_specified_angle_speed_flag),
        DOOR_MEMBER(MT_F4, m_opening_to_specified_angle_speed),
        DOOR_MEMBER(MT_T4, m_start_time),
        DOOR_MEMBER(MT_B4, m_can_be_closed),
        DOOR_MEMBER(MT_F4, m_last_collider_pos[0]),
        DOOR_MEMBER(MT_F4, m_last_collider_pos[1]),
        DOOR_MEMBER(MT_F4, m_last_collider_pos[2]),
    };
    // The flag and the table are static, so the table is attached once for the class and not for
    // each door.
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, int32_t(std::size(members)), "co_door");
    BindGlobals(m_globals, kDoorGlobals, this);
    m_on_open.Bind("OnOpen", this);
    m_on_open_locked.Bind("OnOpenLocked", this);
    m_on_close.Bind("OnClose", this);
    RegisterExportFunc("OpenDoor", ExportOpenDoor, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("CanBeClosed", ExportCanBeClosed, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("OpenDoorToSpecifiedAngle", ExportOpenDoorToSpecifiedAngle, SV_BOOL, SV_FLOAT, SV_FLOAT,
                       SV_PARAMS_FIXED);
}

#undef DOOR_MEMBER

CCustomDoor::~CCustomDoor() = default;

int CCustomDoor::IsCompatible(CBaseObject* scene_object)
{
    auto* object = dynamic_cast<CSceneObject*>(scene_object);
    return object && object->IsGeometryNode() ? 1 : 0;
}

bool CCustomDoor::Validate(CBaseObject* log)
{
    CSceneObject* object = GetSceneObj();
    const char* name = object && object->GetName() ? object->GetName() : "";
    if (!object || !IsCompatible(object)) {
        if (log)
            log->Error("!!! Fatal Error: '%s' is not compatible with DOOR game class", name);
        return false;
    }
    // Only an unsuitable object fails the check. The physics findings are mere warnings, so
    // without a record or a log there is nothing left to do.
    const uint8_t* physics = npc_items::FindRecord(object, "CGeometryNode", "physics");
    if (!physics || !log)
        return true;
    uint32_t kind;
    // The kind is the first four bytes of the record, copied out because a byte pointer promises
    // no alignment.
    std::memcpy(&kind, physics, sizeof(kind));
    const uint32_t flags = object->GetSysFlags();
    if (kind == kUsablePhysicsKind) {
        if (!(flags & kExcludeFromStaticVisibility))
            log->Log("Warning: Usable door '%s' has not flag \"Exclude from static visibility\"", name);
        if (flags & kAIDontBlockLOS)
            log->Log("Warning: Usable door '%s' has flag \"AI Don't block LOS\"", name);
    } else {
        if (flags & kExcludeFromStaticVisibility)
            log->Log("Warning: Unusable door '%s' has flag \"Exclude from static visibility\"", name);
        if (flags & kAIDontBlockLOS)
            log->Log("Warning: Unusable door '%s' has flag \"AI Don't block LOS\"", name);
    }
    return true;
}

int CCustomDoor::OnCreate(CGameBase* game)
{
    if (!CCustomActiveObject::OnCreate(game))
        return 0;
    m_on_open.Resolve();
    m_on_open_locked.Resolve();
    m_on_close.Resolve();
    // A door without a scene object fails to create, as it has no frame to turn in.
    return InitDoorVectors() ? 1 : 0;
}

bool CCustomDoor::InitDoorVectors()
{
    CSceneObject* object = GetSceneObj();
    if (!object)
        return false;
    // The leaf must stand closed at this moment: its current world matrix defines the closed yaw
    // from which all later angles are measured.
    m_frame = DoorFrameOf(object->GetWorldTM());
    const float closed[3] = {m_frame.closed.x, m_frame.closed.y, m_frame.closed.z};
    const float right[3] = {m_frame.right.x, m_frame.right.y, m_frame.right.z};
    std::memcpy(m_door_closed_vector, closed, sizeof(closed));
    std::memcpy(m_door_right_vector, right, sizeof(right));
    m_yaw_closed = m_frame.yaw_closed;
    m_c_yaw = m_yaw_closed;
    return true;
}

CGameObject* CCustomDoor::GetOpener() const { return ResolveGameObject(m_opener); }

float CCustomDoor::YawToPoint(CGameObject* object) const
{
    return DoorYawToPoint(m_frame, object->GetWorldMatrix().GetTranslation());
}

void CCustomDoor::RaiseDoorEvent(t_sfunc& event)
{
    // The event is looked up again before each call, and a script without a handler is passed over
    // silently.
    event.Resolve();
    if (event.GetBlock())
        event.pcall(1, {});
}

// ---- the script's requests ----

bool CCustomDoor::OpenDoor(CGameObject* opener)
{
    // The lock is tested before anything changes, so a refused request leaves the state, the
    // opener and the target as they were.
    if (m_globals[DG_LOCKED].IsNonZero()) {
        RaiseDoorEvent(m_on_open_locked);
        return false;
    }
    m_opener = opener ? opener->GetHandle() : CObjRef();
    // Withdraws the permission to close: OnUpdate turns a closing leaf only while this is set, so
    // the leaf waits for CanBeClosed or for a branch below that grants it again.
    m_can_be_closed = 0;
    // The leaf's offset from closed, in radians. The opener's yaw is compared with it, so the
    // signs tell on which side each of them is.
    const float a = m_c_yaw - m_yaw_closed;
    if (m_state == DS_CLOSED) {
        // Without an opener the door opens as for one on the leaf's line.
        const float d = opener ? YawToPoint(opener) : 0.0f;
        // The leaf swings away from the opener. With a = 0, an opener at -0.3 gives closed + 85
        // degrees (about 1.48 rad) by default; one at 0.3, or none, gives closed - 85 degrees.
        m_target_yaw = a > d ? m_yaw_closed + m_globals[DG_MAX_OPEN_ANGLE_0].AsFloat() * kDoorRadians
                             : m_yaw_closed - m_globals[DG_MAX_OPEN_ANGLE_1].AsFloat() * kDoorRadians;
        m_state = DS_OPENING;
        RaiseDoorEvent(m_on_open);
        return true;
    }
    if (!opener || m_state == DS_OPENING)
        return true;
    const float e = YawToPoint(opener);
    if (m_state == DS_OPEN) {
        // The opener stands on the open side beyond the leaf, so closing moves away from them.
        // With a = 1.48, e = 2.0 closes the door, while e = 1.0 lies in the leaf's path and leaves
        // it open.
        if (((a < 0.0f && e < 0.0f) || (a > 0.0f && e > 0.0f)) && std::fabs(a) < std::fabs(e)) {
            m_state = DS_CLOSING;
            m_can_be_closed = 1;
            RaiseDoorEvent(m_on_close);
        }
    } else if (m_state == DS_CLOSING) {
        // The opener is between the leaf and its closed place: a = 1.0 with e = 0.5 blocks the
        // door, while e = 1.2 is already behind the leaf and lets it go on.
        if ((e > 0.0f && a >= e) || (e <= 0.0f && a <= e)) {
            m_state = DS_BLOCKED;
            // CheckBlockedOpener measures from this position how far the opener has moved since
            // the block.
            const Vec3 at = opener->GetWorldMatrix().GetTranslation();
            m_last_collider_pos[0] = at.x;
            m_last_collider_pos[1] = at.y;
            m_last_collider_pos[2] = at.z;
        } else {
            m_can_be_closed = 1;
        }
    } else if (m_state == DS_BLOCKED) {
        // The exact opposite of the blocking test, so the door stays blocked while the opener is
        // still in the path.
        if ((e > 0.0f && a < e) || (e <= 0.0f && a > e)) {
            m_state = DS_CLOSING;
            m_can_be_closed = 1;
        }
    }
    return true;
}

bool CCustomDoor::OpenDoorToSpecifiedAngle(float angle, float speed)
{
    if (m_globals[DG_LOCKED].IsNonZero()) {
        RaiseDoorEvent(m_on_open_locked);
        return false;
    }
    // Accepted in any state; the leaf turns from its present yaw. The opener is left unchanged, so
    // CanBeClosed still answers to the one of the last OpenDoor.
    m_state = DS_OPENING;
    m_can_be_closed = 0;
    m_opening_to_specified_angle_speed_flag = 1;
    // The angle is signed and counts from closed, not from the present yaw: 45 gives closed +
    // 0.785 rad.
    m_target_yaw = m_yaw_closed + angle * kDoorRadians;
    // A speed of 0 asks for an immediate turn and is replaced, as it would otherwise mean no
    // movement.
    m_opening_to_specified_angle_speed = speed == 0.0f ? kInstantSpeed : speed;
    RaiseDoorEvent(m_on_open);
    return true;
}

bool CCustomDoor::CanBeClosed(CGameObject* object)
{
    // No object means an unconditional close, from any state. Another object than the opener
    // changes nothing, though the answer is still true.
    if (!object) {
        m_can_be_closed = 1;
        m_state = DS_CLOSING;
    } else if (object == GetOpener()) {
        m_can_be_closed = 1;
        // Only a blocked door starts closing here; in other states the opener merely gives the
        // permission that OnUpdate looks for later.
        if (m_state == DS_BLOCKED)
            m_state = DS_CLOSING;
    }
    return true;
}

// ---- update ----

bool CCustomDoor::TurnLeaf(float target, float speed, float step)
{
    const bool arrived = MoveAngle(target, m_c_yaw, speed, step);
    // Clamped after each move, so the yaw limits hold whatever target or speed a script asked for.
    m_c_yaw = m_c_yaw < m_min_yaw ? m_min_yaw : (m_c_yaw > m_max_yaw ? m_max_yaw : m_c_yaw);
    return arrived;
}

void CCustomDoor::CheckBlockedOpener()
{
    CGameObject* opener = GetOpener();
    if (!opener)
        return;
    const Vec3 moved = Vec3Sub(opener->GetWorldMatrix().GetTranslation(),
                               Vec3(m_last_collider_pos[0], m_last_collider_pos[1], m_last_collider_pos[2]));
    // The reciprocal of the inverse square root is the distance moved. Up to the threshold the
    // door stays blocked, so small shifts of the opener do not stir it.
    if (!(1.0f / FastInvSqrt(Vec3LengthSq(moved)) > kUnblockDistance))
        return;
    const float a = m_c_yaw - m_yaw_closed;
    const float g = Vec3Dot(m_frame.right, moved);
    // The opener moved towards the side the leaf is open to, so the leaf gives way and heads for
    // its old target yaw again. With a = 1.0, g = 0.4 reopens it and g = -0.4 leaves it blocked.
    if ((g < 0.0f && a < 0.0f) || (g >= 0.0f && a >= 0.0f))
        m_state = DS_OPENING;
}

int CCustomDoor::OnUpdate(float time, float step)
{
    CCustomActiveObject::OnUpdate(time, step);
    if (m_state == DS_CLOSED)
        return 1;
    if (m_state == DS_OPEN) {
        // The wait counts from the moment the leaf arrived: arriving at 10 with the default 2.0
        // seconds, closing begins on the first update after 12.
        if (!m_globals[DG_AUTOMATIC_CLOSE].IsNonZero() ||
            time <= m_start_time + m_globals[DG_DOOR_OPEN_TIME].AsFloat())
            return 1;
        // Falls through to the closing branch in the same update, but does not grant
        // m_can_be_closed, so the leaf stands still until the opener has released it.
        m_state = DS_CLOSING;
    }
    if (m_state == DS_OPENING) {
        const float speed = m_opening_to_specified_angle_speed_flag ? m_opening_to_specified_angle_speed
                                                                    : m_globals[DG_DOOR_OPEN_SPEED].AsFloat();
        if (TurnLeaf(m_target_yaw, speed, step)) {
            m_start_time = time;
            m_state = DS_OPEN;
            // The special speed serves one opening only; the next OpenDoor uses the
            // door_open_speed global again.
            m_opening_to_specified_angle_speed_flag = 0;
        }
    } else if (m_state == DS_CLOSING) {
        // The permission is tested first, so without it TurnLeaf is not called and the yaw stays
        // put.
        if (m_can_be_closed && TurnLeaf(m_yaw_closed, m_globals[DG_DOOR_CLOSE_SPEED].AsFloat(), step))
            m_state = DS_CLOSED;
    } else if (m_state == DS_BLOCKED) {
        CheckBlockedOpener();
    }
    // Also reached in the update that ends a movement, so the final pose is written before the
    // early returns take over. The matrix is built anew from the pivot and the yaw, so no error
    // builds up over many steps.
    if (CSceneObject* object = GetSceneObj())
        object->SetLocalTransformUpdateLinks(DoorLeafMatrix(m_frame.pivot, m_c_yaw), 1);
    return 1;
}
