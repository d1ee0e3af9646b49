// The registered records of the agent: member tables, the game-object
// reference, the opponent's handles and the fight location's copy.
#include "npc/agent/agent_records.h"

#include "foundation/rtti/cached_cast.h"
#include "npc/agent/custom_agent.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

// Describes the agent's records to the runtime type system and implements the object references,
// the opponent and the fight location built on them. Each record has a static type descriptor
// here, and its default constructor attaches a member table to it. The opponent keeps its target
// in one of three references, for a player, an agent or a scene object; the setters fill one and
// clear the others, and the getters ask them in that order. The fight location is copied and
// cleared through its assignment operator.
CRTTI t_ca_threat_ctx::ms_rtti("CCustomAgent::t_ca_threat_ctx", sizeof(t_ca_threat_ctx), &CBaseObject::ms_rtti);
CRTTI t_ca_aim_ctx::ms_rtti("CCustomAgent::t_ca_aim_ctx", sizeof(t_ca_aim_ctx), &CBaseObject::ms_rtti);
CRTTI t_ca_stance_ctx::ms_rtti("CCustomAgent::t_ca_stance_ctx", sizeof(t_ca_stance_ctx), &CBaseObject::ms_rtti);
CRTTI t_ca_velocity_ctx::ms_rtti("CCustomAgent::t_ca_velocity_ctx", sizeof(t_ca_velocity_ctx),
                                 &CBaseObject::ms_rtti);
CRTTI t_ca_lookat_ctx::ms_rtti("CCustomAgent::t_ca_lookat_ctx", sizeof(t_ca_lookat_ctx), &CBaseObject::ms_rtti);
CRTTI t_ca_facing_ctx::ms_rtti("CCustomAgent::t_ca_facing_ctx", sizeof(t_ca_facing_ctx), &CBaseObject::ms_rtti);
CRTTI CCustomOpponent::ms_rtti("CCustomOpponent", sizeof(CCustomOpponent), &CBaseObject::ms_rtti);
CRTTI t_fm_location_dscr::ms_rtti("CCustomFightManager::t_fm_location_dscr", sizeof(t_fm_location_dscr),
                                  &CBaseObject::ms_rtti);

namespace {

constexpr const char* kAgentRecordsSource = "ca";
// Each row built by CA_MEMBER carries both flags, so listing a field in a table marks it as
// readable and serialised.
constexpr uint8_t kSaved = MF_READ | MF_SERIALISE;

}  // namespace

// The field's text becomes its registered name, so renaming a field changes that name too. An
// array element works as a field: w_coords[1] registers under exactly that text, with the offset
// and size of the one element.
#define CA_MEMBER(type, name) {#name, 0, CV_MEMBER_OFFSET(name), int32_t(sizeof(name)), type, kSaved, nullptr}

// ---- game-object reference ----

void CGameObjectRef::Set(CGameObject* object)
{
    // Setting an object drops the stored name, so the reference then rests on the handle alone.
    m_handle = object ? object->GetHandle() : CObjRef();
    m_name = nullptr;
}

CGameObject* CGameObjectRef::Get() const
{
    // The static_cast does not check the type, so m_handle may only hold handles taken from a game
    // object, as Set does. A handle that yields nothing gives null.
    auto* iface = static_cast<CGameSimObjectIface*>(m_handle.Get());
    return iface ? CachedCast<CGameObject>(iface->GetObject()) : nullptr;
}

const char* CGameObjectRef::GetTargetName(void*) { return GameObjectRefName(Get()); }

int CGameObjectRef::Resolve(void* context)
{
    // The lookup reads m_name before Set clears it, so a name serves for one resolve. The context
    // must have been passed as an ISceneObjectFinder pointer, because a cast from void* cannot
    // adjust it. A name that finds no game object leaves the reference empty, and the result is
    // still 1.
    Set(dynamic_cast<CGameObject*>(
        FindGameObjectRef(m_name.GetText(), static_cast<ISceneObjectFinder*>(context))));
    return 1;
}

// ---- context records ----

t_ca_threat_ctx::t_ca_threat_ctx()
{
    // The flag and the table are static, so all instances share one table. The count passed below
    // must match the rows, here 4, and has to change with them.
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        CA_MEMBER(MT_B4, threat_changed), CA_MEMBER(MT_XR, threat_obj), CA_MEMBER(MT_T4, threat_time),
        CA_MEMBER(MT_F4, threat_priority),
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 4, kAgentRecordsSource);
}

t_ca_aim_ctx::t_ca_aim_ctx()
{
    // Thirteen rows for eleven fields, as w_coords takes one row for each of its three elements.
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        CA_MEMBER(MT_I, status), CA_MEMBER(MT_XR, target_object), CA_MEMBER(MT_I, type), CA_MEMBER(MT_B4, noise),
        CA_MEMBER(MT_T4, time_offset), CA_MEMBER(MT_B4, rnd_aim_flag), CA_MEMBER(MT_T4, rnd_aim_timeout),
        CA_MEMBER(MT_T4, rnd_aim_timeout_test), CA_MEMBER(MT_F4, w_coords[0]), CA_MEMBER(MT_F4, w_coords[1]),
        CA_MEMBER(MT_F4, w_coords[2]), CA_MEMBER(MT_T4, change_time), CA_MEMBER(MT_T4, finish_time),
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 13, kAgentRecordsSource);
}

t_ca_stance_ctx::t_ca_stance_ctx()
{
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        CA_MEMBER(MT_I, stance), CA_MEMBER(MT_B4, is_stance_changing), CA_MEMBER(MT_T4, change_stance_finish_time),
        CA_MEMBER(MT_B4, scheduled_stance), CA_MEMBER(MT_I, next_stance), CA_MEMBER(MT_T4, next_blendtime),
        CA_MEMBER(MT_T4, stance_anim_timeout),
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 7, kAgentRecordsSource);
}

t_ca_velocity_ctx::t_ca_velocity_ctx()
{
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {CA_MEMBER(MT_I, velocity), CA_MEMBER(MT_F4, custom_velocity)};
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 2, kAgentRecordsSource);
}

t_ca_lookat_ctx::t_ca_lookat_ctx()
{
    // w_coords and weights take three rows each, which brings the table to twelve.
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        CA_MEMBER(MT_I, status), CA_MEMBER(MT_XR, target), CA_MEMBER(MT_B4, target_is_position),
        CA_MEMBER(MT_T4, blendtime), CA_MEMBER(MT_F4, w_coords[0]), CA_MEMBER(MT_F4, w_coords[1]),
        CA_MEMBER(MT_F4, w_coords[2]), CA_MEMBER(MT_F4, weights[0]), CA_MEMBER(MT_F4, weights[1]),
        CA_MEMBER(MT_F4, weights[2]), CA_MEMBER(MT_T4, change_time), CA_MEMBER(MT_T4, finish_time),
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 12, kAgentRecordsSource);
}

t_ca_facing_ctx::t_ca_facing_ctx()
{
    // Nine rows: the same layout as the look-at table, but without weights.
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        CA_MEMBER(MT_I, status), CA_MEMBER(MT_XR, target), CA_MEMBER(MT_B4, target_is_position),
        CA_MEMBER(MT_T4, blendtime), CA_MEMBER(MT_F4, w_coords[0]), CA_MEMBER(MT_F4, w_coords[1]),
        CA_MEMBER(MT_F4, w_coords[2]), CA_MEMBER(MT_T4, change_time), CA_MEMBER(MT_T4, finish_time),
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 9, kAgentRecordsSource);
}

// ---- opponent ----

CCustomOpponent::CCustomOpponent(CGameObject* owner)
{
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        CA_MEMBER(MT_XR, m_owner), CA_MEMBER(MT_XR, m_player), CA_MEMBER(MT_XR, m_npc), CA_MEMBER(MT_XR, m_scene_obj),
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 4, kAgentRecordsSource);
    // The owner is set once here and survives Reset. The setters need it to refuse the agent as
    // its own opponent.
    m_owner.Set(owner);
}

// Files the object under the reference that fits its kind. Null and the owner are refused before
// Reset, so the present opponent stays. An object of another kind is refused after Reset, so false
// can also mean that the opponent is now empty.
bool CCustomOpponent::SetObject(CGameObject* object)
{
    if (!object || object == m_owner.Get())
        return false;
    Reset();
    // The player test comes first, so an object that would also pass as an agent is kept as a
    // player.
    if (IsKindOfClass(object->GetRTTI(), "CCustomPlayer")) {
        m_player.Set(object);
        return true;
    }
    if (dynamic_cast<CCustomAgent*>(object)) {
        m_npc.Set(object);
        return true;
    }
    if (IsKindOfClass(object->GetRTTI(), "CCustomSentryGun")) {
        // This kind is kept through its scene object, so GetAgent finds its way back through the
        // bound game object.
        m_scene_obj.Set(object->GetSceneObject());
        return true;
    }
    return false;
}

// Prefers the game object bound to the scene object, so that a player or agent lands in its own
// reference. If SetObject refuses it, the scene object itself is stored. Null clears the opponent
// and returns true; only the owner's own scene object gives false.
bool CCustomOpponent::SetSceneObject(CBaseObject* scene_object)
{
    CGameObject* owner = m_owner.Get();
    if (scene_object && owner && scene_object == owner->GetSceneObject())
        return false;
    auto* bound = scene_object ? dynamic_cast<CGameObject*>(scene_object->GetBoundGameObject()) : nullptr;
    if (bound && SetObject(bound))
        return true;
    m_player.Clear();
    m_npc.Clear();
    m_scene_obj.Set(scene_object);
    return true;
}

// An empty name returns false and changes nothing. The search runs in the owner's scene. If there
// is no scene or no match, null goes on to SetSceneObject, which clears the opponent and returns
// true.
bool CCustomOpponent::SetByName(const char* name)
{
    if (!name || !*name)
        return false;
    CGameObject* owner = m_owner.Get();
    CSceneObject* placed = owner ? owner->GetSceneObj() : nullptr;
    CScene* scene = placed ? placed->GetScene() : nullptr;
    return SetSceneObject(scene ? scene->FindObject(name) : nullptr);
}

void CCustomOpponent::Reset()
{
    m_player.Clear();
    m_npc.Clear();
    m_scene_obj.Set(nullptr);
}

CCustomAgent* CCustomOpponent::GetNPC() const { return dynamic_cast<CCustomAgent*>(m_npc.Get()); }

// Gives the opponent as a game object whichever reference holds it. A plain scene object with
// nothing bound to it gives null.
CGameObject* CCustomOpponent::GetAgent() const
{
    if (CGameObject* player = m_player.Get())
        return player;
    if (CGameObject* npc = m_npc.Get())
        return npc;
    CBaseObject* object = m_scene_obj.Get();
    return object ? dynamic_cast<CGameObject*>(object->GetBoundGameObject()) : nullptr;
}

CBaseObject* CCustomOpponent::GetSceneObject() const
{
    if (CGameObject* player = m_player.Get())
        return player->GetSceneObject();
    if (CGameObject* npc = m_npc.Get())
        return npc->GetSceneObject();
    return m_scene_obj.Get();
}

const char* CCustomOpponent::GetName() const
{
    auto* placed = dynamic_cast<CSceneObject*>(GetSceneObject());
    const char* name = placed ? placed->GetName() : nullptr;
    // An empty name is turned into null, so callers have one case to test.
    return name && *name ? name : nullptr;
}

bool CCustomOpponent::TestLineOfSight(int32_t mode, CBaseObject* observer, CBaseObject* target) const
{
    // The test runs on the custom object of the player or agent. A plain scene object has none to
    // offer here, so the owner's is used instead. With no opponent the result is false.
    CGameObject* holder = m_player.Get();
    if (!holder)
        holder = m_npc.Get();
    if (!holder && m_scene_obj.Get())
        holder = m_owner.Get();
    CCustomObjectIface* part = holder ? holder->GetCustomObject() : nullptr;
    // The call needs a place for an index, which is not used afterwards.
    int32_t index = -1;
    return part && part->TestLineOfSightFrom(mode, observer, target, true, &index);
}

// A player or agent without a custom object counts as dead. A scene object has no life state to
// ask, so it counts as alive while its reference still yields an object.
bool CCustomOpponent::IsAlive() const
{
    CGameObject* character = m_player.Get();
    if (!character)
        character = m_npc.Get();
    if (character) {
        CCustomObjectIface* part = character->GetCustomObject();
        return part && part->IsAlive();
    }
    return m_scene_obj.Get() != nullptr;
}

// Differs from IsAlive: a player or scene object is valid just by being there, while an agent must
// also be activated.
bool CCustomOpponent::IsValid() const
{
    if (m_player.Get() || m_scene_obj.Get())
        return true;
    CCustomAgent* npc = GetNPC();
    CCustomObjectIface* part = npc ? npc->GetCustomObject() : nullptr;
    return part && part->IsActivated();
}

// The output is written on failure too, with a default Vec3, so callers must check the result to
// tell that from a real position.
bool CCustomOpponent::GetPosition(Vec3* out) const
{
    CGameObject* holder = m_player.Get();
    if (!holder)
        holder = m_npc.Get();
    if (holder) {
        *out = holder->GetWorldMatrix().GetTranslation();
        return true;
    }
    if (auto* object = dynamic_cast<CSceneObject*>(m_scene_obj.Get())) {
        *out = object->GetWorldTM().GetTranslation();
        return true;
    }
    *out = Vec3();
    return false;
}

// ---- fight location ----

t_fm_location_dscr::t_fm_location_dscr()
{
    // Eighteen rows: the three waypoint positions alone take nine, one for each coordinate. w_pos
    // and v_pos are not listed, though assignment copies them.
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        CA_MEMBER(MT_XR, palpost),
        CA_MEMBER(MT_I, palpost_waypoints_idx[0]), CA_MEMBER(MT_I, palpost_waypoints_idx[1]),
        CA_MEMBER(MT_I, palpost_waypoints_idx[2]),
        CA_MEMBER(MT_F4, palpost_waypoints_pos[0][0]), CA_MEMBER(MT_F4, palpost_waypoints_pos[0][1]),
        CA_MEMBER(MT_F4, palpost_waypoints_pos[0][2]), CA_MEMBER(MT_F4, palpost_waypoints_pos[1][0]),
        CA_MEMBER(MT_F4, palpost_waypoints_pos[1][1]), CA_MEMBER(MT_F4, palpost_waypoints_pos[1][2]),
        CA_MEMBER(MT_F4, palpost_waypoints_pos[2][0]), CA_MEMBER(MT_F4, palpost_waypoints_pos[2][1]),
        CA_MEMBER(MT_F4, palpost_waypoints_pos[2][2]),
        CA_MEMBER(MT_I, w_idx), CA_MEMBER(MT_F4, priority), CA_MEMBER(MT_U, correct_flags), CA_MEMBER(MT_I, w_mask),
        CA_MEMBER(MT_I, v_idx),
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 18, kAgentRecordsSource);
}

t_fm_location_dscr::t_fm_location_dscr(const t_fm_location_dscr& other) : CBaseObject(other) { *this = other; }

// Copies field by field, so a new field must be added here or copies and Clear will miss it. The
// base class part is left as it is.
t_fm_location_dscr& t_fm_location_dscr::operator=(const t_fm_location_dscr& other)
{
    if (this == &other)
        return *this;
    // The reference is set again from the object it yields, so one whose object is gone is copied
    // as empty.
    palpost.Set(other.palpost.Get());
    for (int i = 0; i < 3; ++i) {
        palpost_waypoints_idx[i] = other.palpost_waypoints_idx[i];
        for (int j = 0; j < 3; ++j)
            palpost_waypoints_pos[i][j] = other.palpost_waypoints_pos[i][j];
    }
    w_idx = other.w_idx;
    priority = other.priority;
    correct_flags = other.correct_flags;
    w_mask = other.w_mask;
    v_idx = other.v_idx;
    w_pos = other.w_pos;
    v_pos = other.v_pos;
    return *this;
}

// Assigning a fresh record restores the defaults, but only for the fields that operator= copies.
void t_fm_location_dscr::Clear() { *this = t_fm_location_dscr(); }

#undef CA_MEMBER
