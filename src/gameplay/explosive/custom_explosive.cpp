// The explosive: its members, globals and script functions, start, update,
// triggers, detonation by type and the flash.
#include "gameplay/explosive/custom_explosive.h"

#include "core/core_imports.h"
#include "foundation/rtti/link_lists.h"
#include "game/base/game_base.h"
#include "game/camera/camera.h"
#include "gameobjects/object/game_object_factory.h"
#include "gameplay/ai/ai_scene_kinds.h"
#include "gameplay/explosive/explosive_world.h"
#include "npc/agent/custom_agent.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

CRTTI CCustomExplosive::ms_rtti("CCustomExplosive", sizeof(CCustomExplosive), &CCustomActiveObject::ms_rtti);

namespace {

// The constant is there for its initialiser, which registers the class under "co_explosive"
// without anyone calling into this code.
[[maybe_unused]] const int g_custom_explosive_link = AddGamesLink(
    [](CGameBase* game) { return RegisterGameObjectClass<CCustomExplosive>(game, "co_explosive"); });

// Rows stand in EFlashGlobal order, because DetonateFlash reads m_flash_globals by those
// enumerators. The array has a fixed size, so a row left out would be zero-filled rather than
// refused by the compiler.
constexpr CCustomObject::t_global kFlashGlobals[CCustomExplosive::FG_COUNT] = {
    {"flash_grenade_fadein_time", 1, 0.25f}, {"flash_grenade_hold_time", 1, 1.5f},
    {"flash_grenade_fadeout_time", 1, 3.5f}, {"flash_grenade_min_dist", 1, 100.0f},
    {"flash_grenade_max_dist", 1, 250.0f},   {"flash_grenade_affect_player", 3, 1.0f},
    {"flash_grenade_affect_enemies", 3, 1.0f},
};
// Indexed by EType through TypeName, so a new type needs its name at the same position.
constexpr const char* kExplosiveTypeNames[] = {"Grenade",     "Flash",         "Smoke grenade", "Time Bomb",
                                               "Remote Bomb", "Distance Bomb", "Molotov"};
constexpr uint8_t kExplosiveSaved = MF_READ | MF_WRITE | MF_SERIALISE;
// Relationship kinds the flash spares.
constexpr int32_t kExplosiveEnemy = 1;
constexpr int32_t kExplosiveFriend = 2;

CCustomExplosive* ExplosiveOwner(CScriptObject* object) { return dynamic_cast<CCustomExplosive*>(object); }

int ExportExplosiveRelease(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    *result = CScriptValue::Bool(0);
    // The result is already false here, so a call with a wrong parameter answers false and
    // releases nothing.
    if (!ScriptParamIs(object, params, 0, SV_HANDLE, "Release"))
        return 1;
    auto* target = dynamic_cast<CBaseObject*>(params->values[0].value.handle);
    auto* activator = dynamic_cast<CGameObject*>(target);
    // The handle may be a game object or something bound to one, such as a scene object. If
    // neither cast succeeds the release still happens, with no activator.
    if (!activator && target)
        activator = dynamic_cast<CGameObject*>(target->GetBoundGameObject());
    if (CCustomExplosive* explosive = ExplosiveOwner(object))
        explosive->MarkReleased(activator);
    *result = CScriptValue::Bool(1);
    return 1;
}

int ExportExplosiveExplode(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    // Goes straight to Detonate, so neither the release flag nor the fuse has a say.
    if (CCustomExplosive* explosive = ExplosiveOwner(object))
        explosive->Detonate(explosive->GetCurrentTime());
    *result = CScriptValue::Bool(1);
    return 1;
}

int ExportExplosiveType(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    CCustomExplosive* explosive = ExplosiveOwner(object);
    *result = CScriptValue::Int(explosive ? explosive->GetExplosiveType() : 0);
    return 1;
}

}  // namespace

#define EXPLOSIVE_MEMBER(type, name, flags) \
    {#name, 0, CV_MEMBER_OFFSET(name), int32_t(sizeof(name)), type, flags, nullptr}

CCustomExplosive::CCustomExplosive(CGameBase* game, CSceneObject* scene_object)
    : CCustomActiveObject(game, scene_object), m_world(&CExplosiveWorld::Real())
{
    // The table describes the class, not one instance: both statics are shared by all explosives,
    // and the flag lets the first constructed one attach the table.
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        EXPLOSIVE_MEMBER(MT_B4, m_released_flag, kExplosiveSaved),
        EXPLOSIVE_MEMBER(MT_T4, m_time_of_release, kExplosiveSaved),
        EXPLOSIVE_MEMBER(MT_B4, m_exploded_flag, kExplosiveSaved),
        EXPLOSIVE_MEMBER(MT_T4, m_last_dist_test_time, kExplosiveSaved),
        EXPLOSIVE_MEMBER(MT_XR, m_activator, MF_SERIALISE),
        EXPLOSIVE_MEMBER(MT_B4, m_time_bomb_prereleased, kExplosiveSaved),
        EXPLOSIVE_MEMBER(MT_T4, m_time_bomb_prerelease_time, kExplosiveSaved),
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, int32_t(std::size(members)), "co_explosive");
    BindGlobals(m_flash_globals, kFlashGlobals, this);
    m_on_thrown.Bind("OnThrown", this);
    m_on_explode.Bind("OnExplode", this);
    RegisterExportFunc("Release", ExportExplosiveRelease, SV_BOOL, SV_HANDLE, SV_PARAMS_FIXED);
    RegisterExportFunc("Explode", ExportExplosiveExplode, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("GetExplosiveType", ExportExplosiveType, SV_INT, SV_PARAMS_FIXED);
}

#undef EXPLOSIVE_MEMBER

CCustomExplosive::~CCustomExplosive() = default;

const char* CCustomExplosive::TypeName(int32_t type)
{
    // The range test comes before the lookup because the type is read from the object's record and
    // may be any number.
    return type >= 0 && type < int32_t(std::size(kExplosiveTypeNames)) ? kExplosiveTypeNames[type] : "Unknown type";
}

void* CCustomExplosive::QueryInterface(uint32_t crc, uint32_t code)
{
    // The explosive's own interface is answered first; any other request falls through to the
    // active object.
    if (void* iface = AnswerCoreIface<CCustomExplosiveIface>(this, crc, code))
        return iface;
    return CCustomActiveObject::QueryInterface(crc, code);
}

int CCustomExplosive::IsCompatible(CBaseObject* scene_object)
{
    auto* object = dynamic_cast<CSceneObject*>(scene_object);
    return object && object->IsAnimatedModel() ? 1 : 0;
}

bool CCustomExplosive::Validate(CBaseObject* log)
{
    CSceneObject* object = GetSceneObj();
    const char* name = object && object->GetName() ? object->GetName() : "";
    // A null object fails IsCompatible too, so below this branch object can be dereferenced. That
    // is also why name has an empty fallback.
    if (!IsCompatible(object)) {
        if (log)
            log->Error("!!! Fatal Error: '%s' is not compatible with EXPLOSIVE game class", name);
        return false;
    }
    if (object->IsStatic()) {
        if (log)
            log->Error("!!! Fatal Error: '%s' is static !!! Change it to ANIM BODY pls !!!", name);
        return false;
    }
    return true;
}

const npc_items::t_explosive_info& CCustomExplosive::Info()
{
    // The record is read once and kept, even when it turns out not to be present, so later changes
    // to the scene object's record are not picked up.
    if (!m_info)
        m_info = npc_items::ReadExplosiveInfo(GetSceneObj());
    return *m_info;
}

// Null goes back to the real world, which keeps m_world non-null for Detonate, where it is used
// without a test.
void CCustomExplosive::SetWorld(CExplosiveWorld* world) { m_world = world ? world : &CExplosiveWorld::Real(); }

int CCustomExplosive::OnCreate(CGameBase* game)
{
    // Tested before the base start, so an object without a record fails with nothing of the active
    // object begun.
    if (!Info().present) {
        Error("'%s' has no weapon_info record", GetName());
        return 0;
    }
    if (!CCustomActiveObject::OnCreate(game))
        return 0;
    m_on_thrown.Resolve();
    m_on_explode.Resolve();
    // The fuse of an explosive armed at start counts from its creation; it has no activator and
    // "OnThrown" is not raised.
    if (Info().armed_at_start)
        MarkReleased(nullptr);
    return 1;
}

// ---- release and state ----

void CCustomExplosive::MarkReleased(CGameObject* activator)
{
    m_released_flag = 1;
    // The fuse is measured from this moment, so another call while released restarts it and
    // replaces the activator.
    m_time_of_release = GetCurrentTime();
    m_activator.Set(activator);
}

void CCustomExplosive::SetReleasedBy(CBaseObject* object)
{
    auto* activator = dynamic_cast<CGameObject*>(object);
    if (!activator && object)
        activator = dynamic_cast<CGameObject*>(object->GetBoundGameObject());
    MarkReleased(activator);
}

void CCustomExplosive::Raise(CScriptObject::t_sfunc& event)
{
    // Resolved again at each raise, in addition to OnCreate; an event that has no block is
    // skipped.
    event.Resolve();
    if (event.GetBlock())
        event.pcall(1, {});
}

void CCustomExplosive::CallScriptEvent() { Raise(m_on_thrown); }

bool CCustomExplosive::IsGrenadeType()
{
    const int32_t type = Info().type;
    return type == ET_GRENADE || type == ET_FLASH || type == ET_SMOKE || type == ET_MOLOTOV;
}

bool CCustomExplosive::CanBeTaken()
{
    const int32_t type = Info().type;
    // Smoke is missing here although IsGrenadeType includes it: it counts as a grenade but can't
    // be taken.
    return !m_released_flag && (type == ET_GRENADE || type == ET_FLASH || type == ET_MOLOTOV);
}

float CCustomExplosive::GetTimeToExplode()
{
    const float fuse = Info().fuse;
    // Released at 10 with a fuse of 4, it answers 2 at time 12. The value is not clamped and turns
    // negative once the fuse has run out.
    return m_released_flag ? m_time_of_release + fuse - GetCurrentTime() : fuse;
}

int CCustomExplosive::GetDebugText(std::string* text, uint32_t*)
{
    text->clear();
    if (!m_part.IsActivated())
        return 1;
    // Released is tested first because MarkReleased leaves m_time_bomb_prereleased set, so a time
    // bomb past its set-up has both flags.
    const char* state = m_released_flag            ? "released"
                        : m_time_bomb_prereleased ? "setup timeout phase (3 sec)"
                                                  : "not released";
    char line[256];
    std::snprintf(line, sizeof(line), "%s \\ %s \\ %s\n", GetName(), TypeName(Info().type), state);
    *text = line;
    if (!m_released_flag)
        return 1;
    const int32_t type = Info().type;
    if (type == ET_GRENADE || type == ET_TIME_BOMB) {
        std::snprintf(line, sizeof(line), "time to explode = %.1f", GetTimeToExplode());
        *text += line;
    } else if (type == ET_DISTANCE_BOMB) {
        std::snprintf(line, sizeof(line), "radius of sensing = %.1f", Info().sensing_radius);
        *text += line;
    }
    return 1;
}

// ---- update and triggers ----

int CCustomExplosive::OnUpdate(float time, float step)
{
    if (!CCustomActiveObject::OnUpdate(time, step))
        return 0;
    // An exploded object keeps updating as an active object and answers 1, but its fuse and
    // triggers are over.
    if (m_exploded_flag)
        return 1;
    if (m_released_flag) {
        switch (Info().type) {
        case ET_GRENADE: case ET_FLASH: case ET_TIME_BOMB: case ET_MOLOTOV:
            // The comparison is strict: released at 10 with a fuse of 4, it goes off on the first
            // update later than 14.
            if (time > m_time_of_release + Info().fuse)
                Detonate(time);
            break;
        case ET_REMOTE_BOMB:
            // For a remote bomb the release is the trigger; it goes off on the next update that
            // sees the flag, not inside the release call.
            Detonate(time);
            break;
        case ET_DISTANCE_BOMB:
            TestProximity(time);
            break;
        default:  // smoke never goes off by itself
            break;
        }
        return 1;
    }
    // Set-up begun at 20 ends on the first update past 23, and the fuse starts counting from then.
    // The stored activator is handed back in because MarkReleased overwrites it.
    if (m_time_bomb_prereleased && time > m_time_bomb_prerelease_time + kSetupTime)
        MarkReleased(m_activator.Get());
    return 1;
}

bool CCustomExplosive::TestProximity(float time)
{
    // Limits the sphere query and sight tests to about four a second. The stamp starts at -1, so
    // the first test at time 0 already passes (0 > -0.75).
    if (!(time > m_last_dist_test_time + kProximityInterval))
        return false;
    m_last_dist_test_time = time;
    CSceneObject* own = GetSceneObj();
    CScene* scene = own ? own->GetScene() : nullptr;
    if (!scene)
        return false;
    std::vector<CSceneObject*> nearby;
    scene->SphereQuery(GetWorldMatrix().GetTranslation(), Info().sensing_radius, &nearby);
    CGameObject* activator = m_activator.Get();
    for (CSceneObject* object : nearby) {
        auto* character = dynamic_cast<CGameObject*>(object->GetBoundGameObject());
        // The bomb lies inside its own sphere, and whoever released it must not trigger it.
        if (!character || character == this || character == activator)
            continue;
        if (!IsAgentObject(character) && !IsPlayerObject(character))
            continue;
        CCustomObjectIface* part = character->GetCustomObject();
        if (!part || !part->IsAlive())
            continue;
        int32_t index = -1;
        // Sight is tested last, after the cheaper checks have thinned the list. The first visible
        // character sets the bomb off and ends the loop, so one test detonates at most once.
        if (m_part.TestLineOfSightFrom(0, own, object, false, &index)) {
            Detonate(time);
            return true;
        }
    }
    return false;
}

// ---- detonation ----

void CCustomExplosive::Detonate(float time)
{
    // The script hears of the explosion before its effect is applied, while m_exploded_flag is not
    // yet set by this call.
    Raise(m_on_explode);
    const npc_items::t_explosive_info& info = Info();
    if (info.type == ET_FLASH) {
        DetonateFlash(time);
    } else if (info.type == ET_MOLOTOV) {
        m_world->FireArea(this, info.blast_radius);
    } else {
        const Vec3 rise(0.0f, kBlastRise, 0.0f);
        const float radius = info.blast_radius;
        // Takes every type except flash and Molotov, including smoke set off by a script. A record
        // with blast_radius 400 and damage 2 passes 100 and 400, then 200 and 20. The centre goes
        // in as an offset from the explosive, whereas Impulse and CameraEffect below take the
        // world position.
        m_world->Explosion(this, rise, radius * 0.25f, radius, info.damage * 100.0f, info.damage * 10.0f,
                           info.blast_magnitude, info.blast_attenuation);
        const Vec3 centre = Vec3Add(GetWorldMatrix().GetTranslation(), rise);
        m_world->Impulse(this, centre, radius, info.blast_magnitude, info.blast_attenuation);
        m_world->CameraEffect(this, centre);
    }
    m_exploded_flag = 1;
}

void CCustomExplosive::DetonateFlash(float time)
{
    const Vec3 point = GetWorldMatrix().GetTranslation();
    const float min_distance = m_flash_globals[FG_MIN_DIST].AsFloat();
    const float max_distance = m_flash_globals[FG_MAX_DIST].AsFloat();
    const bool affect_player = m_flash_globals[FG_AFFECT_PLAYER].IsNonZero() != 0;
    const bool affect_enemies = m_flash_globals[FG_AFFECT_ENEMIES].IsNonZero() != 0;
    auto* rules = QueryCoreIface<CCustomGameIface>(GetGameBase());
    // Without game rules there is no AI scene and hence no player, so the flash then affects
    // nobody.
    CCustomAISceneIface* scene = rules ? rules->GetAIScene() : nullptr;
    CGameObject* player = scene ? scene->GetPlayer() : nullptr;
    if (affect_player && player) {
        const float s = GetFlashStrength(point, player, min_distance, max_distance);
        // Strength scales the times as well as the brightness: at 0.5 the default 0.25, 1.5 and
        // 3.5 become 0.125, 0.75 and 1.75.
        m_world->ScreenFlash(this, kFlashColour, s, s * m_flash_globals[FG_FADEIN_TIME].AsFloat(),
                             s * m_flash_globals[FG_HOLD_TIME].AsFloat(), s * m_flash_globals[FG_FADEOUT_TIME].AsFloat());
    }
    if (!scene)
        return;
    CGameObject* found[kMaxFlashed] = {};
    int32_t count = 0;
    // The search reaches halfway between the two distances: 175 with the defaults 100 and 250.
    // Agents further out are not examined.
    scene->GetAgentsInRadius(&point, min_distance + (max_distance - min_distance) * 0.5f, false, found, kMaxFlashed,
                             &count);
    CGameObject* activator = m_activator.Get();
    CGameObjectEvent event;
    event.time = time;
    event.type = OE_SENSATION;
    const CObjRef author = GetHandle();
    // The event names the explosive itself, not its activator, as author and sender. One event is
    // filled before the loop and posted to each blinded character.
    const int32_t words[3] = {1, author.GetSlot(), int32_t(author.GetSerial())};
    std::memcpy(event.payload, words, sizeof(words));
    event.sender_slot = author.GetSlot();
    event.sender_serial = author.GetSerial();
    for (int32_t i = 0; i < count && i < kMaxFlashed; ++i) {
        CGameObject* character = found[i];
        if (!IsAgentObject(character))
            continue;
        t_ai_relationship relationship;
        // With an activator, its friends are spared and the two affect switches are not consulted.
        // Without one, characters are judged by their relationship to the player: friends are
        // spared if the player is unaffected, enemies if enemies are. When no relationship is
        // found, nobody is spared.
        if (activator) {
            if (scene->GetRelationship(character, activator, &relationship) && relationship.kind == kExplosiveFriend)
                continue;
        } else if (player && scene->GetRelationship(character, player, &relationship)) {
            if ((relationship.kind == kExplosiveFriend && !affect_player) ||
                (relationship.kind == kExplosiveEnemy && !affect_enemies))
                continue;
        }
        if (GetFlashStrength(point, character, min_distance, max_distance) >= kBlindingStrength) {
            // The post stands outside the assert so that it still happens when asserts are
            // compiled out; posted is then unused, hence the attribute.
            [[maybe_unused]] const int posted = character->PostEvent(event);
            assert(posted && "a flashed character takes the flash event");
        }
    }
}

float CCustomExplosive::GetFlashStrength(const Vec3& point, CGameObject* character, float min_distance, float range)
{
    Vec3 eye, forward;
    if (auto* agent = dynamic_cast<CCustomAgent*>(character)) {
        Matrix44 head;
        // An NPC looks from its head bone along that bone's z axis; without the bone there is no
        // eye point, and the strength is 0.
        if (!agent->GetBoneTM(1, &head))
            return 0.0f;
        eye = head.GetTranslation();
        forward = Vec3GetNormalized(head.GetAxisZ());
    } else if (IsPlayerObject(character)) {
        // The player's eye is the camera, since the flash is drawn on the screen and must match
        // what the view shows.
        CCamera* camera = GetGameBase() ? GetGameBase()->GetCamera() : nullptr;
        if (!camera)
            return 0.0f;
        eye = camera->GetPosition();
        forward = camera->GetDirection();
    } else {
        return 0.0f;
    }
    auto* rules = QueryCoreIface<CCustomGameIface>(GetGameBase());
    // Without game rules the line counts as not clear; FlashStrengthAt still gets the result and
    // decides what it means for the strength.
    const bool clear = rules && rules->IsSightLineFree(0, GetSceneObj(), point, character->GetSceneObj(), eye);
    return FlashStrengthAt(eye, forward, point, clear, min_distance, range);
}
