// The game-play passive object: its globals and events, start and stop,
// damage on its own terms, the explosion, the usable state and the approach
// watch.
#include "gameplay/passive/custom_passive_object.h"

#include "core/core_imports.h"
#include "core/server/engine_core.h"
#include "foundation/rtti/link_lists.h"
#include "game/base/game_base.h"
#include "game/camera/camera.h"
#include "gameobjects/game_utils.h"
#include "gameobjects/object/game_object_factory.h"
#include "gameplay/ai/ai_scene_kinds.h"
#include "geometry/model/anim_model.h"
#include "npc/agent/custom_agent.h"
#include "scene/object/scene_object.h"
#include "scene/graph/scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <strings.h>

// Runs a passive object whose behaviour is set by script globals. The constructor binds globals,
// events and exports, OnCreate resolves the events and picks an object to watch, and OnUpdate then
// checks at intervals whether something approaches. That check keeps at most one approaching
// object and tells the script when it arrives and when it no longer qualifies. Damage and
// explosion notices change the health kept in m_part, provided the part is activated and the
// object is sensitive to damage.
CRTTI CCustomPassiveObject::ms_rtti("CCustomPassiveObject", sizeof(CCustomPassiveObject), &CPassiveGObj::ms_rtti);

namespace {

// Only the initialisation matters: it hands over the function that registers the class under its
// script-side name, and the value is not used again.
[[maybe_unused]] const int g_custom_passive_link = AddGamesLink(
    [](CGameBase* game) { return RegisterGameObjectClass<CCustomPassiveObject>(game, "custom_passive_object"); });

// Rows are matched to variables by position, so their order must follow the PG_ indices used with
// m_globals.
constexpr CCustomObject::t_global kPassiveGlobals[CCustomPassiveObject::PG_COUNT] = {
    {"damage_sensitivity", 3, 0.0f},
    {"svar_explosion_radius", 1, 100.0f},
    {"svar_explosion_damage_multiplicator", 1, 1.0f},
    {"svar_explosion_magnitude", 1, 0.5f},
    {"svar_explosion_attenuation", 1, 0.5f},
    {"usable_object", 3, 0.0f},
    {"already_used", 3, 0.0f},
    {"multiple_use", 3, 0.0f},
    {"svar_check_approaching", 3, 0.0f},
    {"svar_approaching_radius", 1, 50.0f},
    {"svar_approaching_fov", 1, 180.0f},
    {"svar_approaching_player", 3, 0.0f},
    {"svar_approaching_player_lookat_test", 3, 1.0f},
    {"svar_approaching_NPC", 3, 0.0f},
    {"svar_approaching_other_objects", 3, 0.0f},
    {"svar_approaching_id", 0, 0.0f},
};
constexpr uint32_t kDebugColour = 0xFF6BAD70;
constexpr float kPassiveDegrees = 180.0f / 3.14159265f;

CCustomPassiveObject* PassiveOwner(CScriptObject* object) { return dynamic_cast<CCustomPassiveObject*>(object); }

// The script gets true even when the object is no passive object and nothing was exploded.
int ExportExplode(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    if (CCustomPassiveObject* passive = PassiveOwner(object))
        passive->Explode();
    *result = CScriptValue::Bool(1);
    return 1;
}

int ExportResetApproach(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    if (CCustomPassiveObject* passive = PassiveOwner(object))
        passive->ResetApproach();
    *result = CScriptValue::Bool(1);
    return 1;
}

// A missing or empty name accepts every object. Otherwise case is ignored, and an object without a
// name does not match.
bool NameMatches(const char* wanted, CGameObject* object)
{
    return !wanted || !*wanted || (object->GetName() && !strcasecmp(wanted, object->GetName()));
}

}  // namespace

CCustomPassiveObject::CCustomPassiveObject(CGameBase* game, CSceneObject* scene_object)
    : CPassiveGObj(game, scene_object), m_part(this, nullptr)
{
    // The table and its flag are static, so all instances share one description of the saved
    // members.
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"m_last_update_time", 0, CV_MEMBER_OFFSET(m_last_update_time), 4, MT_T4, MF_SERIALISE, nullptr},
        {"m_approaching_object", 0, CV_MEMBER_OFFSET(m_approaching_object), int32_t(sizeof(m_approaching_object)),
         MT_XR, MF_SERIALISE, nullptr},
        {"m_precached_obj", 0, CV_MEMBER_OFFSET(m_precached_obj), int32_t(sizeof(m_precached_obj)), MT_XR,
         MF_SERIALISE, nullptr},
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, int32_t(std::size(members)),
                          "custom_passive_object");
    BindGlobals(m_globals, kPassiveGlobals, this);
    m_on_approach.Bind("C_OnApproach", this);
    m_on_approach_finished.Bind("C_OnApproachFinished", this);
    RegisterExportFunc("Explode", ExportExplode, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("ResetApproach", ExportResetApproach, SV_BOOL, SV_PARAMS_FIXED);
}

CCustomPassiveObject::~CCustomPassiveObject() = default;

int CCustomPassiveObject::IsCompatible(CBaseObject* scene_object)
{
    if (dynamic_cast<CAnimModel*>(scene_object))
        return 1;
    auto* placed = dynamic_cast<CSceneObject*>(scene_object);
    Error("!!! Fatal Error: '%s' is not compatible with PASSIVE OBJECT game class",
          placed && placed->GetName() ? placed->GetName() : "");
    return 0;
}

int CCustomPassiveObject::OnCreate(CGameBase* game)
{
    if (!CPassiveGObj::OnCreate(game))
        return 0;
    m_part.Init();
    m_on_approach.Resolve();
    m_on_approach_finished.Resolve();
    const char* id = m_globals[PG_APPROACHING_ID].AsString();
    // The id decides first. The player is taken only when the id yields no game object and the
    // player global is set.
    CGameObject* watched = id && *id ? dynamic_cast<CGameObject*>(FindGameObjectById(id)) : nullptr;
    if (!watched && m_globals[PG_APPROACHING_PLAYER].IsNonZero()) {
        auto* rules = QueryCoreIface<CCustomGameIface>(GetGameBase());
        CCustomAISceneIface* scene = rules ? rules->GetAIScene() : nullptr;
        watched = scene ? scene->GetPlayer() : nullptr;
    }
    m_precached_obj.Set(watched);
    return 1;
}

void CCustomPassiveObject::OnDestroy(CGameBase* game)
{
    m_part.Release();
    CPassiveGObj::OnDestroy(game);
}

int CCustomPassiveObject::PostRead()
{
    // The base class finishes its own reading before the part is initialised, and its result is
    // returned unchanged.
    const int result = CPassiveGObj::PostRead();
    m_part.Init();
    return result;
}

bool CCustomPassiveObject::ReadObject(CIStream* stream, void* context)
{
    // A reference saved as none is not read into: both start from none.
    m_approaching_object.Clear();
    m_precached_obj.Clear();
    return CPassiveGObj::ReadObject(stream, context);
}

// ---- damage ----

void CCustomPassiveObject::RaiseWithoutParameters(const char* name)
{
    // The handler is bound by name for this one call, and a script without it is passed over
    // silently.
    t_sfunc handler;
    handler.Bind(name, this);
    handler.Resolve();
    if (handler.GetBlock())
        handler.pcall(1, {});
}

// Damage and explosion notices are answered here with 1 even when they have no effect; every other
// event goes to the base class.
int CCustomPassiveObject::OnEvent(const CGameObjectEvent& event)
{
    if (event.type != OE_DAMAGE && event.type != OE_EXPLOSION_NOTICE)
        return CPassiveGObj::OnEvent(event);
    const bool sensitive = m_globals[PG_DAMAGE_SENSITIVITY].IsNonZero() != 0;
    if (!m_part.IsActivated() || !sensitive)
        return 1;
    // An explosion notice takes all health at once, whatever its payload says. An object already
    // dead ignores it.
    if (event.type == OE_EXPLOSION_NOTICE) {
        if (m_part.IsAlive()) {
            m_part.SetHealth(0.0f);
            RaiseWithoutParameters("C_OnTakeDamage");
        }
        return 1;
    }
    // Further damage to a dead object leaves its health alone and raises an event of its own.
    if (!m_part.IsAlive()) {
        RaiseWithoutParameters("C_OnTakeDamage_AfterDeath");
        return 1;
    }
    t_damage_payload payload;
    std::memcpy(&payload, event.payload, sizeof(payload));
    // Health is set before the script is told, so the handler meets the new state. There is no
    // lower limit here: 30 health and 50 damage pass -20 to SetHealth.
    m_part.SetHealth(m_part.GetHealth() - payload.amount);
    RaiseWithoutParameters("C_OnTakeDamage");
    return 1;
}

int CCustomPassiveObject::GetDebugText(std::string* text, uint32_t* colour)
{
    text->clear();
    // An inactive object shows no text, and the caller's colour is left as it was.
    if (!m_part.IsActivated())
        return 1;
    *text = std::string(GetName() ? GetName() : "") + "\n";
    if (m_globals[PG_DAMAGE_SENSITIVITY].IsNonZero()) {
        char line[64];
        std::snprintf(line, sizeof(line), "Health: %.3f\n", m_part.GetHealth());
        *text += line;
    }
    if (colour)
        *colour = kDebugColour;
    return 1;
}

// ---- use and explosion ----

bool CCustomPassiveObject::IsUsable()
{
    // Having been used blocks further use only while multiple_use is off.
    return m_part.IsActivated() && m_globals[PG_USABLE_OBJECT].IsNonZero() &&
           (m_globals[PG_MULTIPLE_USE].IsNonZero() || !m_globals[PG_ALREADY_USED].IsNonZero());
}

bool CCustomPassiveObject::Explode()
{
    const float radius = m_globals[PG_EXPLOSION_RADIUS].AsFloat();
    const float damage = m_globals[PG_EXPLOSION_DAMAGE].AsFloat();
    const float magnitude = m_globals[PG_EXPLOSION_MAGNITUDE].AsFloat();
    const float attenuation = m_globals[PG_EXPLOSION_ATTENUATION].AsFloat();
    const Vec3 rise(0.0f, kExplosionRise, 0.0f);
    // With the default globals, radius 100 and multiplier 1, the call gets radii 25 and 100 and
    // damage values 100 and 10.
    CreateExplosion(this, rise, radius * 0.25f, radius, damage * 100.0f, damage * 10.0f, magnitude, attenuation);
    // CreateExplosion was given this object and the rise as an offset; the impulse and the camera
    // effect need the same spot as a world position.
    const Vec3 centre = Vec3Add(GetWorldMatrix().GetTranslation(), rise);
    CEngineCore* core = GetGameBase() ? GetGameBase()->GetCore() : nullptr;
    // Without a core the impulse is called with a null scene.
    ExplosionImpulse(core ? dynamic_cast<CScene*>(core->GetScene()) : nullptr, centre, radius, magnitude, attenuation);
    ExplosionCameraEffect(GetGameBase(), centre);
    return true;
}

// ---- approach ----

CGameObject* CCustomPassiveObject::GetApproachingObject() const { return m_approaching_object.Get(); }
CGameObject* CCustomPassiveObject::GetWatchedObject() const { return m_precached_obj.Get(); }

bool CCustomPassiveObject::InApproachCone(CGameObject* object)
{
    CSceneObject* placed = object->GetSceneObj();
    if (!placed || m_part.GetDistanceTo(placed) > m_globals[PG_APPROACHING_RADIUS].AsFloat())
        return false;
    const Matrix44& own = GetWorldMatrix();
    Vec3 to = Vec3Sub(placed->GetWorldMatrix().GetTranslation(), own.GetTranslation());
    Vec3 axis = own.GetAxisZ();
    const float lengths = Vec3Length(to) * Vec3Length(axis);
    // Dividing by both lengths makes the cosine independent of any scale in the axis. An object
    // exactly at this position has no direction and counts as straight ahead.
    const float cosine = lengths > 0.0f ? std::clamp(Vec3Dot(to, axis) / lengths, -1.0f, 1.0f) : 1.0f;
    // The global is the full angle in degrees: the default 180 allows 90 to either side, the half
    // space in front.
    return std::acos(cosine) * kPassiveDegrees <= m_globals[PG_APPROACHING_FOV].AsFloat() * 0.5f;
}

// With a camera its position and direction decide, otherwise the field of view of the player's own
// part. The sight line then starts at the camera or at the player's position accordingly.
bool CCustomPassiveObject::PlayerLooksAtThis(CGameObject* player)
{
    const Vec3 here = GetWorldMatrix().GetTranslation();
    Vec3 start;
    CCamera* camera = GetGameBase() ? GetGameBase()->GetCamera() : nullptr;
    if (camera) {
        start = camera->GetPosition();
        Vec3 to = Vec3Sub(here, start);
        const float length = Vec3Length(to);
        // Only the distance is divided out, so the camera's direction must have unit length.
        const float cosine = length > 0.0f ? Vec3Dot(camera->GetDirection(), to) / length : 1.0f;
        if (std::acos(std::clamp(cosine, -1.0f, 1.0f)) > kLookAtAngle)
            return false;
    } else {
        CCustomObject* part = CustomObjectOf(player);
        float angle = 0.0f;
        if (!part || !part->TestIsInFov(true, GetSceneObj(), kLookAtAngle, &angle))
            return false;
        start = player->GetWorldMatrix().GetTranslation();
    }
    auto* rules = QueryCoreIface<CCustomGameIface>(GetGameBase());
    return rules && rules->IsSightLineFree(0, player->GetSceneObj(), start, GetSceneObj(), here);
}

// The cone is tested for every kind of object; after that the player, NPCs and other objects each
// have their own switch. The id filter applies to all three.
bool CCustomPassiveObject::CanApproach(CGameObject* object)
{
    if (!object || !InApproachCone(object))
        return false;
    const char* id = m_globals[PG_APPROACHING_ID].AsString();
    if (IsPlayerObject(object)) {
        if (!m_globals[PG_APPROACHING_PLAYER].IsNonZero() || !NameMatches(id, object))
            return false;
        // The look test comes last, as it may need a sight line.
        return !m_globals[PG_APPROACHING_PLAYER_LOOKAT_TEST].IsNonZero() || PlayerLooksAtThis(object);
    }
    // An NPC refused here does not get a second chance under the switch for other objects. It must
    // also have an activated part.
    if (auto* npc = dynamic_cast<CCustomAgent*>(object)) {
        CCustomObjectIface* part = npc->GetCustomObject();
        if (!m_globals[PG_APPROACHING_NPC].IsNonZero() || !part || !part->IsActivated())
            return false;
    } else if (!m_globals[PG_APPROACHING_OTHER_OBJECTS].IsNonZero()) {
        return false;
    }
    return NameMatches(id, object);
}

CGameObject* CCustomPassiveObject::FindApproachingObject()
{
    // A watched object replaces the search: while it does not qualify nothing else is considered,
    // even if something stands closer.
    if (CGameObject* watched = GetWatchedObject())
        return CanApproach(watched) ? watched : nullptr;
    std::vector<CGameObject*> nearby;
    CollectObjectsInSphere(GetWorldMatrix().GetTranslation(), m_globals[PG_APPROACHING_RADIUS].AsFloat(), &nearby);
    // The first object that qualifies is taken, in the order the search delivers them, which need
    // not be the nearest.
    for (CGameObject* object : nearby)
        if (object != this && CanApproach(object))
            return object;
    return nullptr;
}

int CCustomPassiveObject::OnUpdate(float time, float step)
{
    // The part is updated before the base class, so it runs even when the base class ends the
    // update with 0.
    m_part.OnUpdate(time, step);
    if (!CPassiveGObj::OnUpdate(time, step))
        return 0;
    if (!m_part.IsActivated() || !m_globals[PG_CHECK_APPROACHING].IsNonZero() ||
        !(time - m_last_update_time > kApproachInterval))
        return 1;
    // The time is noted before the outcome is known, so a check that finds nothing also waits for
    // the next interval.
    m_last_update_time = time;
    // While an object is approaching, no other is looked for. Once it stops qualifying, the search
    // resumes at a later check, not in this one.
    if (CGameObject* approaching = GetApproachingObject()) {
        if (!CanApproach(approaching)) {
            // Cleared before the script runs, so a handler that asks for the approaching object no
            // longer finds it.
            m_approaching_object.Clear();
            m_on_approach_finished.Resolve();
            if (m_on_approach_finished.GetBlock())
                m_on_approach_finished.pcall(1, {});
        }
        return 1;
    }
    if (CGameObject* found = FindApproachingObject()) {
        // Set before the script runs, so the handler already finds the object through
        // GetApproachingObject.
        m_approaching_object.Set(found);
        m_on_approach.Resolve();
        if (m_on_approach.GetBlock())
            m_on_approach.pcall(1, {CScriptValue::Handle(found)});
    }
    return 1;
}

// Returns 1 for every object, taken or not; usable ones are recognised by IsUsable at the moment
// of the search.
int CCustomObject::CollectUsablePassive(CGameObject* object, std::vector<CGameObject*>* out)
{
    auto* passive = dynamic_cast<CCustomPassiveObject*>(object);
    if (passive && passive->IsUsable())
        out->push_back(object);
    return 1;
}
