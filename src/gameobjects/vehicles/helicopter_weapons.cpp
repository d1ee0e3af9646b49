// CHelicopter: weapon mounts read from the model's bone names ("g??N_muzzle",
// "g??N_rocket", "g??N_<axes>"), turret joints turned toward the mounts'
// targets, rockets fired from the launch points in turn, and the search of
// a waypoint from which a target is seen.
#include "gameobjects/vehicles/helicopter.h"

#include "anim/anim_sequencer.h"
#include "collide/fast_math.h"
#include "core/entity/entity_def.h"
#include "core/entity/entity_mgr.h"
#include "core/server/engine_core.h"
#include "foundation/math/heading.h"
#include "foundation/values/value_pair.h"
#include "game/base/game_base.h"
#include "gameobjects/vehicles/helicopter_bones.h"
#include "gameobjects/vehicles/rocket.h"
#include "geometry/model/anim_model.h"
#include "navigation/waypoint_data.h"
#include "quorv/helicopter/quorv_helicopter.h"
#include "quorv/rocket/quorv_rocket.h"
#include "scene/graph/scene.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The mount index of a weapon bone name → 1 with the index and the text after its '_'; 0 for a
// name that is no weapon bone: it must start with 'g' (either case) and hold a '_' at or after its
// fourth character, and digits must start there.
int ParseWeaponBone(const char* name, long* index, const char** suffix)
{
    // The cast matters: tolower is undefined for a negative char, which a byte above 127 may be.
    if (!name || std::tolower(static_cast<unsigned char>(name[0])) != 'g')
        return 0;
    const size_t length = std::strlen(name);
    if (length < 4)
        return 0;
    // The search starts at the fourth character, so an underscore among the first three is
    // ignored. For "gun3_muzzle" the index is 3 and the suffix "muzzle"; in "gun3a_muzzle" the "a"
    // is passed over with the same result.
    const char* underscore = std::strchr(name + 3, '_');
    if (!underscore)
        return 0;
    const char* digits = name + 3;
    // A sign is let through because strtol accepts it; "gun-1_x" gives -1, which SetupWeapons then
    // refuses. The digit test is needed because strtol returns 0 for text without digits, and such
    // a bone would land on mount 0.
    if (*digits == '-' || *digits == '+')
        ++digits;
    if (!std::isdigit(static_cast<unsigned char>(*digits)))
        return 0;
    *index = std::strtol(name + 3, nullptr, 10);
    *suffix = underscore + 1;
    return 1;
}

// The axis flags of the letters X, Y, Z (either case) up to the next '_'.
int32_t ParseJointAxes(const char* suffix)
{
    int32_t flags = 0;
    // Letters other than X, Y and Z add nothing, so "xy_2" gives both flags and "base" gives 0,
    // which SetupWeapons takes as no joint.
    for (const char* c = suffix; *c && *c != '_'; ++c) {
        const int letter = std::toupper(static_cast<unsigned char>(*c));
        flags |= letter == 'X' ? CHelicopter::AXIS_X : letter == 'Y' ? CHelicopter::AXIS_Y
                                                     : letter == 'Z' ? CHelicopter::AXIS_Z : 0;
    }
    return flags;
}

int SameNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return 0;
    // The loop ends when either string does, so they match only if both ended together; "rock" and
    // "rocket" differ here.
    return *a == *b;
}

// The entity definition's name of a prefab file name ("rocket.edef" → "rocket").
std::string PrefabDefName(const char* prefab)
{
    std::string name(prefab);
    // Only the last dot counts, and only ".edef" is cut: "big.rocket.edef" becomes "big.rocket",
    // while any other ending stays.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && SameNoCase(name.c_str() + dot, ".edef"))
        name.erase(dot);
    return name;
}

// A spawned model node takes the model its entity definition names under "model" (a node made by
// a factory has none of its own) → 1; 0 when the named model does not load. Other objects → 1.
int LoadPrefabModel(CSceneObject* spawned, CEntityMgr* entities, const std::string& def_name)
{
    auto* model = dynamic_cast<CAnimModel*>(spawned);
    // For an object that is not a CAnimModel the definition is not even looked up, and the null
    // falls through to the success return below.
    CEntityDef* def = model ? entities->FindDef(def_name.c_str()) : nullptr;
    CCIDValuePair* annotations = def ? def->GetValuePairs() : nullptr;
    const char* file = nullptr;
    if (!annotations || !annotations->Get("model", &file, nullptr) || !file || !*file)
        return 1;
    return model->SetModel(file);
}

// What the firing-position search carries between candidates.
struct t_firing_search {
    // One search lives on FindFiringPosition's stack and reaches the callback as its user pointer.
    // The visibility of each surrounding waypoint adds weight to a score; best_score starts at 0,
    // so only a positive score can become best.
    CWaypointData* set = nullptr;
    Vec3 target;
    int32_t around[3] = {-1, -1, -1};
    int around_count = 0;
    float weight = 0.0f;
    int32_t best = -1;
    float best_score = 0.0f;
    int taken = 0;
};

int ScoreFiringCandidate(int32_t index, const CWaypointData::t_waypoint* record, void* user)
{
    auto& search = *static_cast<t_firing_search*>(user);
    float score = 0.0f;
    for (int i = 0; i < search.around_count; ++i)
        if (search.set->GetVisibility(index, search.around[i]) != 0)
            score += search.weight;
    // A candidate that sees none of the waypoints around the target is dropped before the square
    // root is spent on it.
    if (score <= 0.0f)
        return 0;
    const Vec3 d = Vec3Sub(record->position, search.target);
    const float distance = std::sqrt(Vec3LengthSq(d));
    // The share is the sine of the angle between the line to the target and the XZ plane. Up to
    // 0.5 (30 degrees) it costs nothing, above 0.707 (about 45 degrees) the candidate is refused,
    // and in between the score fades linearly: a share of 0.6 keeps about 0.52 of it. A candidate
    // exactly at the target counts as level.
    const float share = distance > 0.0f ? std::fabs(d.y) / distance : 0.0f;
    if (share > 0.707f)
        return 0;
    if (share > 0.5f)
        score *= 1.0f - (share - 0.5f) / 0.207f;
    // A score this high is taken at once. best_score is not updated here, so the caller has to
    // test taken before it looks at best_score, and the visit has to end on this 1 or a later
    // candidate could replace best.
    if (score > 0.7f) {
        search.best = index;
        search.taken = 1;
        return 1;
    }
    if (score > search.best_score) {
        search.best_score = score;
        search.best = index;
    }
    return 0;
}

// The joint's wanted angle about its axis for the target's components in its rest frame → 1; 0
// when the target lies on the axis (no angle).
int WantedJointAngle(int32_t axes, const Vec3& p, float* out)
{
    // The angle is measured from the rest frame's Z axis, in the YZ plane for an X joint and in
    // the XZ plane for a Y joint. The component along the joint's own axis is left out, as turning
    // cannot change it.
    const float a = p.z, b = axes == CHelicopter::AXIS_X ? p.y : p.x;
    // The length must be above zero before its inverse root is taken; written as a negation, the
    // test stops NaN too.
    const float squared = a * a + b * b;
    if (!(squared > 0.0f))
        return 0;
    const float inv = FastInvSqrt2(squared);
    const float angle = SignedAcos(a * inv, b * inv);
    *out = axes == CHelicopter::AXIS_X ? angle : -angle;
    return 1;
}

}  // namespace

// ---- mounts ----

void CHelicopter::DestroyWeaponJoints()
{
    // The mounts own their joints through raw pointers. Each slot is nulled after the delete, so
    // calling this again does no harm.
    for (t_weapon_mount& mount : m_mounts)
        for (CHeliTurretJoint*& joint : mount.joints) {
            delete joint;
            joint = nullptr;
        }
}

void CHelicopter::SetupWeapons(CAnimObject* model)
{
    // The joints must go before the fill, which would overwrite the only pointers to them.
    // Everything is reset before the model is checked, so a call without a model leaves the
    // helicopter with no mounts.
    DestroyWeaponJoints();
    m_mounts.fill(t_weapon_mount());
    m_mount_count = 0;
    CAnimSequencer* sequencer = model ? model->GetSequencer() : nullptr;
    if (!sequencer)
        return;
    sequencer->AccessMatrixCache(1);
    for (int32_t b = 0; b < sequencer->GetBoneCount(); ++b) {
        const char* name = sequencer->GetBones()[b].name;
        long index = -1;
        const char* suffix = nullptr;
        if (!ParseWeaponBone(name, &index, &suffix))
            continue;
        if (index < 0 || index >= kMountCount) {
            Log("Warning: weapon bone \"%s\": mount index outside 0-9, skipped", name);
            continue;
        }
        t_weapon_mount& mount = m_mounts[size_t(index)];
        // The count is the highest index plus one, not the number of mounts found: bones for
        // mounts 0 and 3 give 4, with 1 and 2 left at their defaults. Loops over the count must
        // therefore cope with empty mounts.
        m_mount_count = std::max(m_mount_count, int32_t(index) + 1);
        // When several bones name a launch point for one mount, the last in bone order wins.
        if (SameNoCase(suffix, "muzzle") || SameNoCase(suffix, "rocket")) {
            mount.point_bone = b;
            mount.kind = SameNoCase(suffix, "muzzle") ? MOUNT_MUZZLE : MOUNT_ROCKET;
            continue;
        }
        const int32_t axes = ParseJointAxes(suffix);
        int slot = 0;
        // Joints fill the slots in bone order. A bone with no axis letters, or one that comes
        // after the slots are full, is skipped without a message.
        while (slot < kJointsPerMount && mount.joints[slot])
            ++slot;
        if (!axes || slot == kJointsPerMount)
            continue;
        auto* joint = new CHeliTurretJoint(model);
        // The slot is filled only after a successful Bind, so a dropped joint leaves it free for
        // the mount's next bone.
        if (!joint->Bind(name)) {
            Log("Warning: turret joint \"%s\" cannot bind to its bone, dropped", name);
            delete joint;
            continue;
        }
        mount.joints[slot] = joint;
        mount.joint_axes[slot] = axes;
    }
}

int CHelicopter::GetWeaponKind(int mount) const { return IsMountIndex(mount) ? m_mounts[size_t(mount)].kind : 0; }

int CHelicopter::SetWeaponTarget(int mount, CSceneObject* target, const Vec3* offset)
{
    if (!IsMountIndex(mount))
        return 0;
    t_weapon_mount& m = m_mounts[size_t(mount)];
    // Aiming is switched on even for a null target; offset is then the world point to aim at. With
    // a target, AimMount adds the offset to the target's position.
    m.aiming = 1;
    m.target = target ? CObjRef(*target->GetSceneObjectRef()) : CObjRef();
    m.target_point = offset ? *offset : Vec3();
    return 1;
}

int CHelicopter::SetWeaponTargetPoint(int mount, const Vec3* point)
{
    if (!IsMountIndex(mount))
        return 0;
    t_weapon_mount& m = m_mounts[size_t(mount)];
    // A null point stops the aiming. UpdateWeapons then passes the mount by, so its joints keep
    // their last angles and aim_error its last value.
    m.aiming = point ? 1 : 0;
    m.target = CObjRef();
    m.target_point = point ? *point : Vec3();
    return 1;
}

int CHelicopter::GetWeaponTM(int mount, Matrix44* out)
{
    CAnimObject* model = GetModelAnimObject();
    CAnimSequencer* sequencer = model ? model->GetSequencer() : nullptr;
    if (!IsMountIndex(mount) || !sequencer)
        return 0;
    // The stored bone index is checked against the sequencer in use now, since it was recorded
    // when SetupWeapons ran. On failure out is not written.
    const int32_t bone = m_mounts[size_t(mount)].point_bone;
    if (bone < 0 || bone >= sequencer->GetBoneCount())
        return 0;
    sequencer->AccessMatrixCache(1);
    Matrix44Multiply(GetWorldMatrix(), sequencer->GetBones()[bone].tm, *out);
    return 1;
}

int CHelicopter::GetMuzzle(int mount, Vec3* position, Vec3* direction)
{
    Matrix44 world;
    if (!GetWeaponTM(mount, &world))
        return 0;
    *position = world.GetTranslation();
    *direction = world.GetAxisZ();
    return 1;
}

// ---- turret joints ----

void CHelicopter::UpdateWeapons(float dt)
{
    for (int i = 0; i < m_mount_count; ++i)
        if (m_mounts[size_t(i)].aiming)
            AimMount(m_mounts[size_t(i)], dt);
}

void CHelicopter::AimMount(t_weapon_mount& mount, float dt)
{
    Vec3 point = mount.target_point;
    // The target's position is read again at each step, so the mount follows it. The offset is
    // added along world axes and does not turn with the target.
    if (auto* target = static_cast<CSceneObject*>(mount.target.Get()))
        point = Vec3Add(target->GetWorldTM().GetTranslation(), mount.target_point);
    Matrix44 world = GetWorldMatrix(), inverse;
    Mat44InverseAffine(world, inverse);
    // The point is brought into the helicopter's space, where the joints' rest frames are compared
    // with it, so the body's own movement is already taken out.
    const Vec3 local = inverse.TransformPoint(point);
    float error = 0.0f;
    for (int j = 0; j < kJointsPerMount; ++j) {
        CHeliTurretJoint* joint = mount.joints[j];
        const int32_t axes = mount.joint_axes[j];
        // Only joints with exactly the X or the Y flag are turned here; Z joints and those with
        // several flags keep their angles.
        if (!joint || (axes != AXIS_X && axes != AXIS_Y))
            continue;
        const Matrix44& rest = joint->GetRest();
        const Vec3 d = Vec3Sub(local, rest.GetTranslation());
        // Projecting on the rest frame, not the current pose, makes the wanted angle absolute, so
        // it can be compared directly with GetAngle and the limit.
        const Vec3 p(Vec3Dot(d, rest.GetAxisX()), Vec3Dot(d, rest.GetAxisY()), Vec3Dot(d, rest.GetAxisZ()));
        float wanted = 0.0f;
        if (!WantedJointAngle(axes, p, &wanted))
            continue;
        const int axis = axes == AXIS_X ? 0 : 1;
        const float reach = mount.turn_speed * dt;
        const float limit = mount.joint_limits[j];
        // The turn is capped first, then the limit applied. With turn_speed 2 and dt 0.05 the
        // reach is 0.1: a joint at 0.3 that wants 1.0 goes to 0.4, or to 0.35 if that is its
        // limit.
        float angle = joint->GetAngle(axis) + std::fmax(-reach, std::fmin(reach, wanted - joint->GetAngle(axis)));
        angle = std::fmax(-limit, std::fmin(limit, angle));
        joint->SetAngle(axis, angle);
        joint->InvalidatePose();
        // The error is the largest gap left after this step, so a target beyond a joint's limit
        // keeps it above zero. A mount where no joint was turned reports 0.
        error = std::fmax(error, std::fabs(angle - wanted));
    }
    mount.aim_error = error;
}

// ---- rockets ----

int CHelicopter::FireRocket(const char* target)
{
    const char* prefab = m_rocket_prefab.AsString();
    if (!prefab || !*prefab)
        return 0;
    int mount = -1;
    // The search starts after the last mount fired and ends with that mount itself, so a lone
    // launcher can fire again. With four mounts and 1 fired last it tries 2, 3, 0, 1. Adding the
    // count keeps the sum from going negative when m_last_fired is -1, and with no mounts the loop
    // never reaches the division.
    for (int step = 1; step <= m_mount_count && mount < 0; ++step) {
        const int candidate = (m_last_fired + step + m_mount_count) % m_mount_count;
        if (m_mounts[size_t(candidate)].kind == MOUNT_ROCKET)
            mount = candidate;
    }
    Matrix44 launch;
    CScene* scene = GetSceneObj() ? GetSceneObj()->GetScene() : nullptr;
    CEntityMgr* entities = GetCore() ? GetCore()->GetEntityMgr() : nullptr;
    CGameBase* game = GetGameBase();
    if (mount < 0 || !scene || !entities || !game || !GetWeaponTM(mount, &launch))
        return 0;
    // The turn passes on before the spawn, so a rocket that fails to appear still uses up its
    // mount's turn; the checks above do not.
    m_last_fired = mount;
    const std::string def_name = PrefabDefName(prefab);
    auto* spawned = dynamic_cast<CSceneObject*>(entities->SpawnObject(def_name.c_str(), scene));
    if (!spawned) {
        Error("FireRocket: cannot spawn \"%s\"", prefab);
        return 0;
    }
    // A model that does not load is only reported; the launch goes on.
    if (!LoadPrefabModel(spawned, entities, def_name))
        Error("FireRocket: the model of \"%s\" does not load", prefab);
    if (!spawned->GetGameObject())
        spawned->SetEntity(def_name.c_str());
    spawned->SetLocalTM(launch, 1);
    // The prefab is level data: only a rocket is launched; anything else goes again at once.
    CGameSimObjectIface* game_object = spawned->GetGameObject();
    // The entity must be set before this, as the game object is what leads to the CRocket.
    auto* rocket = game_object ? dynamic_cast<CRocket*>(game_object->GetObject()) : nullptr;
    const char* name = spawned->GetName() ? spawned->GetName() : "";
    if (!rocket || !game->AddToSimulation(game_object)) {
        if (rocket)
            Error("FireRocket: the game refused \"%s\"", name);
        else
            Error("FireRocket: \"%s\" of \"%s\" is no rocket", name, prefab);
        spawned->ReleaseLinks();
        scene->DeleteObject(spawned);
        return 0;
    }
    rocket->FlyTargetByName(target, nullptr);
    // The launch points lie inside the helicopter's body: the rocket leaves it without hitting it.
    if (m_phys && rocket->GetPhysRocket())
        rocket->GetPhysRocket()->SetLauncher(m_phys->GetBody());
    return 1;
}

// ---- firing positions ----

int CHelicopter::FindFiringPosition(const Vec3& from, float radius, CSceneObject* target, Vec3* out)
{
    t_firing_search search;
    search.set = GetWaypoints();
    if (!search.set || !target)
        return 0;
    search.target = target->GetWorldTM().GetTranslation();
    search.around_count = search.set->FindSurroundingWaypoints(search.target, kSurroundRadius, search.around);
    // This also protects the division below from a count of zero.
    if (search.around_count <= 0)
        return 0;
    // The weights add up to 0.8, so a level candidate that sees every surrounding waypoint passes
    // the 0.7 mark and is taken at once.
    search.weight = 0.8f / float(search.around_count);
    search.set->VisitWaypointsInRadius(from, radius, ScoreFiringCandidate, &search);
    // Otherwise the best must reach 0.4. On level ground that means two of three waypoints (0.53)
    // or one of two (0.4); one of three (0.27) is not enough.
    if (!search.taken && !(search.best >= 0 && search.best_score >= 0.4f))
        return 0;
    return search.set->GetWaypointPos(search.best, out);
}
