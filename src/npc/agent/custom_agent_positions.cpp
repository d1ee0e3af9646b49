// Where the NPC may stand and fight: the AI sector or group of sectors it
// keeps to, the sniper's sectors and dummies, the waypoints it reserves around
// itself, the cover location it holds, the visibility tests from cover and
// the search for the best position through the fight manager.
#include "npc/agent/custom_agent.h"

#include "foundation/math/vec3.h"
#include "game/base/game_base.h"
#include "core/core_imports.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/strings/crc32.h"
#include "navigation/sectors/ai_agent.h"
#include "navigation/sectors/ai_sector.h"
#include "navigation/waypoint_data.h"
#include "npc/inventory/custom_inventory.h"
#include "npc/inventory/item_info.h"
#include "scene/graph/scene.h"
#include "scene/object/group_obj.h"
#include "scene/object/scene_object.h"
#include "scene/scene_imports.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// With the rear-static tuning on, this replaces the radius the caller asked for, so the search
// stays within 10 units of its centre.
constexpr float kStaticSearchRadius = 10.0f;
// The lower and upper end of the distance band to the target that each position query is given.
constexpr float kTargetMinDistance = 20.0f;
constexpr float kTargetMaxDistance = 500.0f;
// Stands in for the weapon's range when the right hand holds nothing or its item has no firearm
// data.
constexpr float kRangeWithoutFirearm = 150.0f;
// Eye heights above a standing point. CanSeeFrom picks one by its mode and also uses the crouched
// one for the target's end of the line.
constexpr float kStandingEye = 16.0f;
constexpr float kCrouchedEye = 7.0f;
// How far to the side of a post's centre the sight test places an occupant who can lean out there.
constexpr float kPostSideStep = 10.0f;
constexpr int32_t kRearStaticComment = 48;
// The size of the local follower array in FillFollowerQuery; a larger request is clamped to it.
constexpr int32_t kMaxFollowerPlaces = 8;

// Null when there is no object, when it is in no scene or when the scene has no sectors, so
// callers need just one test.
IAISectorSubdiv* SectorsOf(CSceneObject* object)
{
    return object && object->GetScene() ? object->GetScene()->GetAISectors() : nullptr;
}

// An index in [0, n) drawn the way the sector picks use it.
int32_t PickIndex(CCustomAgent* agent, int32_t n) { return int32_t(agent->Uniform(0.0f, float(n))) % n; }

float DistanceBetween(const Vec3& a, const Vec3& b) { return Vec3Length(Vec3Sub(a, b)); }

}  // namespace

CCustomAISceneIface* CCustomAgent::GetAIScene() const
{
    // The const_cast lets this const getter call GetGameBase. A game base without the custom
    // interface gives null, which the callers check for.
    auto* rules = QueryCoreIface<CCustomGameIface>(const_cast<CCustomAgent*>(this)->GetGameBase());
    return rules ? rules->GetAIScene() : nullptr;
}

// These three handles are resolved again at each call, and the cast gives null for an empty handle
// as well as for an object that is not a group.
CGroupObj* CCustomAgent::GetSectorGroup() const { return dynamic_cast<CGroupObj*>(m_sector_group.Get()); }
CGroupObj* CCustomAgent::GetSniperGroup() const { return dynamic_cast<CGroupObj*>(m_sniper_group.Get()); }
CGroupObj* CCustomAgent::GetSniperDummies() const { return dynamic_cast<CGroupObj*>(m_sniper_dummies.Get()); }

// ---- sectors ----

void CCustomAgent::ResolveSector()
{
    // Cleared first, so the returns for an unchanged group or sector and for a failed lookup leave
    // 0. The other paths set 1, and an empty name does so even if there was no restriction before.
    m_ai_sector_changed = 0;
    const char* name = m_tuning[T_SECTOR_ID].AsString();
    if (!name || !*name) {
        m_sector = nullptr;
        m_sector_group.Set(nullptr);
        m_ai_sector_tkn = 0;
        m_ai_sector_changed = 1;
        return;
    }
    // A group is tried before a sector, so a name that fits both resolves to the group.
    if (auto* group = dynamic_cast<CGroupObj*>(FindSceneObject(name))) {
        if (group == GetSectorGroup())
            return;
        // The single sector and its token are dropped when a group takes over. IsInMySector and
        // the waypoint pick rely on a zero token meaning that no single sector is set.
        m_sector = nullptr;
        m_ai_sector_tkn = 0;
        m_sector_group.Set(group);
        m_ai_sector_changed = 1;
        return;
    }
    // The token stands for the sector's name. An equal one means this sector is already in force,
    // which spares the lookup and leaves the changed flag at 0.
    const uint32_t token = Crc32(name);
    if (token == m_ai_sector_tkn)
        return;
    IAISectorSubdiv* sectors = SectorsOf(GetSceneObj());
    CAISector* sector = sectors ? sectors->FindSector(name) : nullptr;
    if (!sector) {
        Error("Error: Agent '%s' try to use '%s' like sector, but it is not", GetName(), name);
        m_sector = nullptr;
        return;
    }
    m_sector = sector;
    // A single sector replaces the group, since the other methods look at the group first and
    // would otherwise never reach the sector.
    m_sector_group.Set(nullptr);
    m_ai_sector_tkn = token;
    m_ai_sector_changed = 1;
}

void CCustomAgent::ResolveSniperSector()
{
    // Both results are dropped before the name is read, so an empty or unknown name leaves the
    // sniper with neither a sector nor a group.
    m_sniper_sector = nullptr;
    m_sniper_group.Set(nullptr);
    const char* name = m_tuning[T_SNIPER_SECTOR_ID].AsString();
    CSceneObject* named = name && *name ? FindSceneObject(name) : nullptr;
    if (!named)
        return;
    IAISectorSubdiv* sectors = SectorsOf(GetSceneObj());
    if (auto* group = dynamic_cast<CGroupObj*>(named)) {
        // The members are only checked and reported here. Without a sector subdivision in the
        // scene, each of them counts as no sector.
        std::vector<CSceneObject*> members;
        group->CollectMembers(&members);
        for (CSceneObject* member : members) {
            if (!sectors || !sectors->FindSector(member->GetName()))
                Error("Error: Agent '%s' uses sniper's group '%s' which contains object '%s'. Sniper's group must "
                      "contains ONLY sectors",
                      GetName(), name, member->GetName() ? member->GetName() : "");
        }
        // The group is kept even when some members were reported, so whoever picks from it can
        // still meet an object that is no sector.
        m_sniper_group.Set(group);
        return;
    }
    // Reached only when the name belongs to a scene object that is not a group; the sector itself
    // is then looked up by that same name.
    m_sniper_sector = sectors ? sectors->FindSector(name) : nullptr;
}

void CCustomAgent::ResolveSniperDummies()
{
    m_sniper_dummies.Set(nullptr);
    const char* name = m_tuning[T_SNIPER_TARGET_DUMMIES_GROUP_ID].AsString();
    // An empty name, an unknown one or an object of another kind leaves the handle empty, without
    // a report.
    if (auto* group = dynamic_cast<CGroupObj*>(name && *name ? FindSceneObject(name) : nullptr))
        m_sniper_dummies.Set(group);
}

bool CCustomAgent::HasSectorRestriction() const { return m_sector || GetSectorGroup(); }

bool CCustomAgent::IsInMySector(CAISector* sector)
{
    // The group decides when there is one, otherwise the token. With neither, each sector is
    // allowed.
    CGroupObj* group = GetSectorGroup();
    // Standing in no known sector is acceptable only for an NPC without a restriction.
    if (!sector)
        return !group && m_ai_sector_tkn == 0;
    if (group) {
        // Group members are scene objects, not sectors, so the sector is compared through its
        // graph object. A sector without one never matches a group.
        CSceneObject* graph = sector->GetGraph();
        std::vector<CSceneObject*> members;
        group->CollectMembers(&members);
        return graph && std::find(members.begin(), members.end(), graph) != members.end();
    }
    // Single sectors are compared by the CRC of their names, the same value ResolveSector stored.
    return m_ai_sector_tkn == 0 || m_ai_sector_tkn == Crc32(sector->GetName());
}

bool CCustomAgent::GetRandomWaypointFromAISector(Vec3* position, int32_t* waypoint)
{
    CV_PERF_MONITOR("CCustomAgent_GetRandomWaypointFromAISector", "AI");
    *waypoint = -1;
    // Stays null for an NPC with neither group nor token, so the method then returns false and
    // leaves the waypoint at -1.
    CAISector* sector = nullptr;
    if (CGroupObj* group = GetSectorGroup()) {
        std::vector<CSceneObject*> members;
        group->CollectMembers(&members);
        // An empty group has no sector to pick from.
        IAISectorSubdiv* sectors = SectorsOf(GetSceneObj());
        if (members.empty() || !sectors)
            return false;
        // The sector is drawn first and a waypoint in it later, so each member has the same weight
        // however many waypoints it holds. The modulo in PickIndex turns a draw that lands on n
        // itself into 0.
        sector = sectors->FindSector(members[size_t(PickIndex(this, int32_t(members.size())))]->GetName());
    } else if (m_ai_sector_tkn) {
        sector = m_sector;
    }
    CWaypointData* data = m_fight_manager ? m_fight_manager->GetWaypointData() : nullptr;
    // The zero count must be caught here, because PickIndex divides by the count it is given.
    if (!sector || sector->GetWaypointCount() == 0 || !data)
        return false;
    const int32_t chosen = sector->GetWaypoint(PickIndex(this, sector->GetWaypointCount()));
    // The sector's entry is checked against the waypoint data before use. The index is handed out
    // only once the position was read, so a waypoint other than -1 means both outputs are valid.
    if (chosen < 0 || chosen >= data->GetWaypointCount() || !data->GetWaypointPos(chosen, position))
        return false;
    *waypoint = chosen;
    return true;
}

// ---- waypoint locks ----

bool CCustomAgent::LockPositionWaypoints(const Vec3& position)
{
    // Returns false only when there is no waypoint data. Finding no free waypoint nearby is still
    // a success, with all three slots at -1.
    CWaypointData* data = m_fight_manager ? m_fight_manager->GetWaypointData() : nullptr;
    if (!data)
        return false;
    // The slots start at -1, the mark for an empty one, in case fewer than three waypoints lie
    // within the radius.
    int32_t around[3] = {-1, -1, -1};
    const int found = data->FindSurroundingWaypoints(position, kWaypointLockRadius, around);
    int32_t taken[3] = {-1, -1, -1};
    int32_t count = 0;
    for (int i = 0; i < found; ++i) {
        // A waypoint reserved by another agent is skipped, but one this agent already reserved may
        // be taken again. With 4, 7 and 9 around and 7 reserved by someone else, the slots become
        // 4, 9 and -1.
        if (around[i] >= 0 && (!data->IsWaypointReserved(around[i]) || IsOwnLockedWaypoint(around[i])))
            taken[count++] = around[i];
    }
    for (int32_t i = 0; i < 3; ++i) {
        // The old slot values are overwritten without being released, so an agent that has moved
        // must go through UnlockPositionWaypoints first or its former waypoints stay reserved.
        m_lock_position_waypoints[i] = taken[i];
        if (taken[i] >= 0)
            m_fight_manager->ReserveWaypoint(taken[i], 1);
    }
    return true;
}

bool CCustomAgent::UnlockPositionWaypoints(bool relock)
{
    const t_fm_location_dscr& held = m_holded_location;
    for (int32_t& locked : m_lock_position_waypoints) {
        // A waypoint can be both locked around the agent and part of the held location. Such a one
        // stays reserved here, since the held location still needs it. With slots 5 and 8 and
        // w_idx 8, only 5 is freed.
        const bool held_one = locked == held.w_idx || locked == held.v_idx ||
                              std::find(held.palpost_waypoints_idx, held.palpost_waypoints_idx + 3, locked) !=
                                  held.palpost_waypoints_idx + 3;
        if (locked >= 0 && !held_one && m_fight_manager)
            m_fight_manager->ReserveWaypoint(locked, 0);
        // The slot is emptied in each case, so that a later ReleaseHeldLocation no longer finds
        // the waypoint here and can free it.
        locked = -1;
    }
    // Relocking starts from the agent's present place, after all slots are empty.
    return relock ? LockPositionWaypoints(GetWorldMatrix().GetTranslation()) : true;
}

bool CCustomAgent::IsOwnLockedWaypoint(int32_t waypoint) const
{
    // Unused indices are -1 and would match a waypoint of -1, so callers have to rule out negative
    // values beforehand, as LockPositionWaypoints does.
    const t_fm_location_dscr& held = m_holded_location;
    if (waypoint == held.w_idx || waypoint == held.v_idx)
        return true;
    for (int32_t i = 0; i < 3; ++i) {
        if (waypoint == held.palpost_waypoints_idx[i] || waypoint == m_lock_position_waypoints[i])
            return true;
    }
    return false;
}

void CCustomAgent::CollectOwnWaypoints(int32_t* out, int32_t* count) const
{
    // The output array needs room for kMaxOwnWaypoints entries. Empty slots are left out, but a
    // waypoint that is both held and locked appears twice.
    const t_fm_location_dscr& held = m_holded_location;
    const int32_t order[kMaxOwnWaypoints] = {held.w_idx,
                                             held.v_idx,
                                             m_lock_position_waypoints[0],
                                             m_lock_position_waypoints[1],
                                             m_lock_position_waypoints[2],
                                             held.palpost_waypoints_idx[0],
                                             held.palpost_waypoints_idx[1],
                                             held.palpost_waypoints_idx[2]};
    *count = 0;
    for (int32_t waypoint : order) {
        if (waypoint != -1)
            out[(*count)++] = waypoint;
    }
}

// ---- the held location ----

CGameObject* CCustomAgent::GetHeldPost(CCustomPalpostIface** post) const
{
    CGameObject* object = m_holded_location.palpost.Get();
    // The interface is null when no post is held or when the object does not offer it, so callers
    // that lock or query the post test this value and not just the object.
    if (post)
        *post = QueryCoreIface<CCustomPalpostIface>(object);
    return object;
}

void CCustomAgent::HoldLocation(const t_fm_location_dscr* location)
{
    // The copy comes first: the location may be the held one itself.
    const t_fm_location_dscr source = location ? *location : t_fm_location_dscr();
    // The old location is released before anything is reserved. In the other order a waypoint
    // shared by the old and the new location would be reserved and then freed again.
    ReleaseHeldLocation();
    // A null location means release only.
    if (!location)
        return;
    CGameObject* post = source.palpost.Get();
    if (auto* iface = QueryCoreIface<CCustomPalpostIface>(post)) {
        // The post is marked both as locked and with its holder; ReleaseHeldLocation undoes the
        // two together.
        iface->SetLockedFlag(1);
        iface->SetLockedAgent(this);
    }
    auto reserve = [this](int32_t waypoint) {
        if (waypoint != -1 && m_fight_manager)
            m_fight_manager->ReserveWaypoint(waypoint, 1);
    };
    reserve(source.w_idx);
    reserve(source.v_idx);
    t_fm_location_dscr& held = m_holded_location;
    for (int32_t i = 0; i < 3; ++i) {
        held.palpost_waypoints_idx[i] = source.palpost_waypoints_idx[i];
        reserve(source.palpost_waypoints_idx[i]);
        // Positions are copied only for waypoints in use. A slot at -1 keeps its old coordinates,
        // so the index must be checked before the position is read.
        if (source.palpost_waypoints_idx[i] != -1)
            std::copy(source.palpost_waypoints_pos[i], source.palpost_waypoints_pos[i] + 3,
                      held.palpost_waypoints_pos[i]);
    }
    held.palpost.Set(post);
    held.w_idx = source.w_idx;
    held.priority = source.priority;
    held.correct_flags = source.correct_flags;
    held.w_pos = source.w_pos;
    held.w_mask = source.w_mask;
    held.v_idx = source.v_idx;
    held.v_pos = source.v_pos;
}

void CCustomAgent::HoldLocationAt(int32_t waypoint, const Vec3& position, int32_t second,
                                  const Vec3& second_position)
{
    // A location made of waypoints alone: the post and the remaining fields keep the descriptor's
    // defaults, and HoldLocation does the reserving.
    t_fm_location_dscr location;
    location.w_idx = waypoint;
    location.w_pos = position;
    location.v_idx = second;
    location.v_pos = second_position;
    HoldLocation(&location);
}

void CCustomAgent::ReleaseHeldLocation()
{
    t_fm_location_dscr& held = m_holded_location;
    // The counterpart of the test in UnlockPositionWaypoints: a waypoint that is also locked
    // around the agent stays reserved, and only the held location's index is cleared.
    const int32_t* stored = m_lock_position_waypoints;
    auto release = [this, stored](int32_t& waypoint) {
        if (waypoint != -1 && std::find(stored, stored + 3, waypoint) == stored + 3 && m_fight_manager)
            m_fight_manager->ReserveWaypoint(waypoint, 0);
        waypoint = -1;
    };
    release(held.w_idx);
    release(held.v_idx);
    CCustomPalpostIface* post = nullptr;
    // The post is fetched while the handle is still set; it is cleared only at the end, after the
    // post was unlocked.
    GetHeldPost(&post);
    if (post) {
        post->SetLockedFlag(0);
        post->SetLockedAgent(nullptr);
    }
    for (int32_t& waypoint : held.palpost_waypoints_idx)
        release(waypoint);
    held.palpost.Clear();
}

t_fm_location_dscr* CCustomAgent::GetHeldLocation()
{
    // Null means that nothing is held. The post's own waypoints are not looked at, since a post,
    // w_idx or v_idx is what makes a location held.
    const t_fm_location_dscr& held = m_holded_location;
    return held.palpost.Get() || held.w_idx != -1 || held.v_idx != -1 ? &m_holded_location : nullptr;
}

bool CCustomAgent::IsAtHeldLocation(int32_t which)
{
    // Which is 1 for the waypoint, 2 for the post and anything else for either. The second
    // waypoint, v_idx, does not count as being there.
    const Vec3 own = GetWorldMatrix().GetTranslation();
    const bool at_waypoint =
        m_holded_location.w_idx != -1 && DistanceBetween(own, m_holded_location.w_pos) <= kNearPost;
    CGameObject* post = GetHeldPost();
    const bool at_post = post && DistanceBetween(own, post->GetWorldMatrix().GetTranslation()) <= kNearPost;
    return which == 1 ? at_waypoint : which == 2 ? at_post : at_waypoint || at_post;
}

void CCustomAgent::SetReservation(bool flag, int32_t kind, CGameObject* post)
{
    // Kind 1 only sets the covered flag. Kind 2 also remembers the post, which IsPostFree of other
    // agents compares against. Other kinds change nothing.
    if (kind == 1) {
        m_covered = flag;
    } else if (kind == 2) {
        m_post_reserved = flag;
        m_reserved_post.Set(flag && post ? post : nullptr);
    }
}

bool CCustomAgent::IsPostFree(int32_t kind, CGameObject* post)
{
    // Only posts, kind 2, can be taken by another agent's reservation. Without an AI scene there
    // is nobody to ask and the post counts as free.
    if (kind != 2)
        return true;
    CCustomAISceneIface* scene = GetAIScene();
    if (!scene)
        return true;
    std::vector<CGameObject*> agents(kMaxPostCheckAgents);
    int32_t count = 0;
    scene->GetAgentsInRadius(nullptr, 0.0f, false, agents.data(), kMaxPostCheckAgents, &count);
    // The reported count is capped at the array's size, so the loop stays inside it even if more
    // agents were counted.
    for (int32_t i = 0; i < std::min(count, kMaxPostCheckAgents); ++i) {
        auto* npc = dynamic_cast<CCustomAgent*>(agents[size_t(i)]);
        if (npc && npc->m_post_reserved && npc->GetReservedPost() == post)
            return false;
    }
    return true;
}

// ---- visibility from cover ----

float CCustomAgent::GetAngleToOpponentFromCover(bool signed_angle)
{
    CGameObject* post = GetHeldPost();
    Vec3 opponent;
    if (!post || !m_opponent.GetPosition(&opponent))
        return 0.0f;
    const Matrix44& tm = post->GetWorldMatrix();
    Vec3 v = Vec3Sub(opponent, tm.GetTranslation());
    // The height is dropped before normalising, so an opponent on a higher floor does not change
    // the angle.
    v.y = 0.0f;
    // The opponent on the post gives no direction.
    if (Vec3Normalize(v) == 0.0f)
        return 0.0f;
    const Vec3 f = tm.GetAxisZ();
    // Rounding can push the dot product of unit vectors slightly past 1, where acos gives NaN; the
    // clamp prevents that.
    float angle = std::acos(std::clamp(Vec3Dot(f, v), -1.0f, 1.0f));
    // acos only covers 0 to pi, so the sign of the flat cross product tells the sides apart. With
    // the post facing +z, an opponent at +x gives pi/2, while one at -x gives -1 here and the
    // angle becomes 3/2 pi.
    if (signed_angle && std::clamp(f.z * v.x - f.x * v.z, -1.0f, 1.0f) < 0.0f)
        angle = 2.0f * std::numbers::pi_v<float> - angle;
    return angle;
}

bool CCustomAgent::CanSeeFrom(const Vec3& position, int32_t mode, CGameObject* target)
{
    if (!target)
        return false;
    // Mode 1 looks from standing height, any other mode from crouched height.
    const Vec3 eye = Vec3Add(position, Vec3(0.0f, mode == 1 ? kStandingEye : kCrouchedEye, 0.0f));
    auto* placed = dynamic_cast<CSceneObject*>(target->GetSceneObject());
    const Vec3 target_at = target->GetWorldMatrix().GetTranslation();
    // The sight line ends at a crouched eye's height over the target's place: a line to its feet
    // ends on the floor it stands on, which always stops it.
    const Vec3 target_eye = Vec3Add(target_at, Vec3(0.0f, kCrouchedEye, 0.0f));
    if (m_custom_object->TestLineOfSight_D(0, GetSceneObj(), eye, placed, target_eye))
        return true;
    // A blocked direct line is not final. A target NPC at its held post may lean out, so its lean
    // positions are tested as well.
    auto* npc = dynamic_cast<CCustomAgent*>(target);
    CCustomPalpostIface* iface = nullptr;
    CGameObject* post = npc ? npc->GetHeldPost(&iface) : nullptr;
    // The post must be held and the target must be near it; an NPC still on its way to cover
    // cannot lean out there.
    if (!iface || DistanceBetween(target_at, post->GetWorldMatrix().GetTranslation()) > kNearPost)
        return false;
    const Matrix44& tm = post->GetWorldMatrix();
    const Vec3 top = Vec3Add(tm.GetTranslation(), Vec3(0.0f, kStandingEye, 0.0f));
    const Vec3 f = tm.GetAxisZ();
    // The horizontal vector at right angles to the facing, 10 units long. For a post facing +z it
    // is (10, 0, 0), so the left position lies at -x and the right one at +x.
    const Vec3 side = Vec3Scale(Vec3(f.z, 0.0f, -f.x), kPostSideStep);
    const uint32_t use = iface->GetUseFlags();
    // Only sides the post allows are tested, at standing height. The left side is tried first and
    // the right one only if the left one is blocked.
    if ((use & CCustomPalpostIface::kUseLeft) &&
        m_custom_object->TestLineOfSight_D(0, GetSceneObj(), eye, placed, Vec3Sub(top, side)))
        return true;
    return (use & CCustomPalpostIface::kUseRight) &&
           m_custom_object->TestLineOfSight_D(0, GetSceneObj(), eye, placed, Vec3Add(top, side));
}

// ---- the position search ----

bool CCustomAgent::IsFollowing() { return m_follow_enabled && m_leader.Get(); }

void CCustomAgent::FillPositionQuery(t_position_query* query, const Vec3* data, int32_t a, int32_t b, float radius,
                                     Vec3* leader_position, Vec3* own_position, int32_t max_followers)
{
    query->selection = 1;
    query->location_kind = a;
    query->visibility_mode = b;
    query->area_check = HasSectorRestriction() ? 1 : 0;
    // The query keeps the pointer, not a copy, so the point must live as long as the query is
    // used. The same holds for the leader's and the agent's positions.
    query->centre = data;
    query->min_distance = 0.0f;
    query->max_distance = radius;
    // A rear-static NPC ignores the caller's radius, even a smaller one, and searches within 10
    // units.
    if (m_tuning[T_REAR_STATIC].AsInt()) {
        query->max_distance = kStaticSearchRadius;
        Comment(GetCurrentTime(), kRearStaticComment, nullptr);
    }
    query->target_min_distance = kTargetMinDistance;
    query->target_max_distance = kTargetMaxDistance;
    query->target_range = GetWeaponRange();
    // The leader fields are filled only for a follower; the two position arguments are left
    // untouched otherwise.
    if (IsFollowing())
        FillFollowerQuery(query, leader_position, own_position, max_followers);
}

float CCustomAgent::GetWeaponRange()
{
    t_cba_hand* hand = GetHand(E_CBA_HAND_RIGHT);
    if (!hand || !hand->m_weapon_info)
        return kRangeWithoutFirearm;
    // The slot may be missing although the hand has weapon data. The item is then null, and the
    // result depends on whether firearm data is present.
    CCustomInventory::t_inv_slot* slot = GetInventory()->FindSlot(hand->inventory_key);
    const npc_items::t_firearm_info info = npc_items::ReadFirearmInfo(slot ? slot->obj.Get() : nullptr);
    return info.present ? info.range : kRangeWithoutFirearm;
}

void CCustomAgent::FillFollowerQuery(t_position_query* query, Vec3* leader_position, Vec3* own_position,
                                     int32_t max_followers)
{
    // Must be called only while IsFollowing holds, because the leader is used without a null test.
    CGameObject* leader = m_leader.Get();
    *leader_position = leader->GetWorldMatrix().GetTranslation();
    *own_position = GetWorldMatrix().GetTranslation();
    query->anchor_object = dynamic_cast<CSceneObject*>(leader->GetSceneObject());
    query->anchor_point = leader_position;
    query->own_position = own_position;
    // The follower keeps to a ring around the leader, between these two tuned distances.
    query->ring_min_distance = m_tuning[T_FOLLOWER_MIN_DIST].AsFloat();
    query->ring_max_distance = m_tuning[T_FOLLOWER_MAX_DIST].AsFloat();
    query->follower_place_count = 0;
    CCustomAISceneIface* scene = GetAIScene();
    const int32_t capacity = std::clamp(max_followers, 0, kMaxFollowerPlaces);
    // The count was set to 0 before this return, so the query stays usable without any follower
    // places.
    if (!scene || capacity == 0)
        return;
    CGameObject* followers[kMaxFollowerPlaces] = {};
    int32_t count = 0;
    scene->GetAgentsFollowing(leader, capacity, followers, &count);
    // Capped at the capacity that was asked for, in case the scene reports a higher count than it
    // stored.
    for (int32_t i = 0; i < std::min(count, capacity); ++i) {
        auto* follower = dynamic_cast<CCustomAgent*>(followers[i]);
        // The agent's own place must not count as occupied, or it would compete with itself.
        if (!follower || follower == this)
            continue;
        // A follower heading for a waypoint counts as being there already, so two followers do not
        // choose the same place. Without a held waypoint its present position is used.
        const t_fm_location_dscr* held = follower->GetHeldLocation();
        query->follower_places[query->follower_place_count++] =
            held && held->w_idx != -1 ? held->w_pos : follower->GetWorldMatrix().GetTranslation();
    }
}

bool CCustomAgent::IsCurrentSectorAllowed()
{
    CAIAgent* ai_agent = GetAIAgent();
    // An agent outside every sector passes null, which is allowed only when there is no
    // restriction.
    return IsInMySector(ai_agent ? ai_agent->GetSector() : nullptr);
}

t_fm_location_dscr* CCustomAgent::GetBestPosition(const Vec3* data, int32_t a, int32_t b, float radius,
                                                  bool no_fallback)
{
    CV_PERF_MONITOR("CCustomAgent_GetBestPosition", "AI");
    auto* opponent_object = dynamic_cast<CSceneObject*>(m_opponent.GetSceneObject());
    if (!opponent_object || !m_fight_manager)
        return nullptr;
    // The held location is copied and released before the search so that its waypoints and post
    // are not seen as taken. It is held again at the end, so a search leaves the agent's hold
    // unchanged.
    const bool was_held = GetHeldLocation() != nullptr;
    const t_fm_location_dscr kept = m_holded_location;
    ReleaseHeldLocation();

    t_position_query query(m_fight_manager, this);
    Vec3 leader_position, own_position;
    FillPositionQuery(&query, data, a, b, radius, &leader_position, &own_position, kMaxFollowerPlaces);
    Vec3 opponent_at;
    m_opponent.GetPosition(&opponent_at);
    query.target_object = opponent_object;
    query.target_point = &opponent_at;
    int32_t own[kMaxOwnWaypoints];
    int32_t own_count = 0;
    // Collected after the release, so the held indices are already -1 and only the waypoints
    // locked around the agent remain in the list.
    CollectOwnWaypoints(own, &own_count);
    t_fm_location_dscr* result = m_fight_manager->GetBestLocation(&query, own, own_count);

    // A rear-static NPC and a follower must stay near their own centre, so for them only the first
    // search counts.
    const bool may_fall_back = !no_fallback && !m_tuning[T_REAR_STATIC].AsInt() && !IsFollowing();
    if (!result && may_fall_back) {
        // The second try keeps all other limits and only moves the centre to the opponent. Both
        // centre points are locals that outlive the query's use.
        query.centre = &opponent_at;
        result = m_fight_manager->GetBestLocation(&query, own, own_count);
    }
    Vec3 sector_point;
    int32_t sector_waypoint = -1;
    // The last try is for an agent outside its sector: a random waypoint inside becomes the centre
    // and draws it back. The order of the tests makes the random pick happen only when it is
    // needed.
    if (!result && may_fall_back && !IsCurrentSectorAllowed() &&
        GetRandomWaypointFromAISector(&sector_point, &sector_waypoint)) {
        query.centre = &sector_point;
        result = m_fight_manager->GetBestLocation(&query, own, own_count);
    }
    // Taking the result is left to the caller, who passes it to HoldLocation if it wants the
    // place.
    if (was_held)
        HoldLocation(&kept);
    return result;
}
