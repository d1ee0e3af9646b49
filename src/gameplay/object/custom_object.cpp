// The sensation-and-damage part: its globals and events, life cycle, senses,
// queries, and the maker installed at start-up.
#include "gameplay/object/custom_object.h"

#include "anim/bone_access.h"
#include "core/core_imports.h"
#include "foundation/kernel/assert.h"
#include "foundation/rtti/cached_cast.h"
#include "game/base/game_base.h"
#include "gameobjects/model/base_model.h"
#include "gameobjects/object/game_object.h"
#include "gameplay/ai/ai_scene_kinds.h"
#include "gameplay/ai/custom_ai_scene.h"
#include "npc/agent/custom_agent.h"
#include "npc/ai/ai_fsm.h"
#include "scene/object/scene_object.h"

#include <strings.h>

// The member table is attached to this descriptor by the first constructor call, not here.
CRTTI CCustomObject::ms_rtti("CCustomObject", sizeof(CCustomObject), &CSerializableObject::ms_rtti);

// The rows must keep the order of EGlobal, which is the index used to read the bound globals. The
// ten sector rows must also stay together, min before max, because CacheVisionSectors reads them
// as one run.
const CCustomObject::t_global CCustomObject::kGlobals[G_COUNT] = {
    {"activated_flag", 3, 1.0f},
    {"game_side", 3, 0.0f},
    {"initial_health", 1, 100.0f},
    {"attach_sensation_modul", 3, 0.0f},
    {"sense_vision_fov", 1, 170.0f},
    {"sense_vision_max_radius", 1, 500.0f},
    {"sense_vision_max_object_height", 1, 20.0f},
    {"sense_vision_xz_angle_0_min_dist", 1, 100.0f},
    {"sense_vision_xz_angle_0_max_dist", 1, 500.0f},
    {"sense_vision_xz_angle_45_min_dist", 1, 70.0f},
    {"sense_vision_xz_angle_45_max_dist", 1, 400.0f},
    {"sense_vision_xz_angle_90_min_dist", 1, 40.0f},
    {"sense_vision_xz_angle_90_max_dist", 1, 180.0f},
    {"sense_vision_xz_angle_135_min_dist", 1, 30.0f},
    {"sense_vision_xz_angle_135_max_dist", 1, 70.0f},
    {"sense_vision_xz_angle_180_min_dist", 1, 25.0f},
    {"sense_vision_xz_angle_180_max_dist", 1, 45.0f},
    {"sense_vision_use_simple", 3, 0.0f},
    {"sense_vision_use_simple_max_dist", 1, 200.0f},
    {"sense_vision_use_simple_fov", 1, 120.0f},
    {"sense_vision_bone", 0, 0.0f},
    {"use_personal_damage_multiplicator", 3, 0.0f},
    {"personal_damage_multiplicator", 1, 1.0f},
    {"damage_bullet", 1, 51.0f},
    {"damage_hand", 1, 150.0f},
    {"damage_bat", 1, 26.0f},
    {"damage_explosion", 1, 101.0f},
};

// Indexed by EEvent: the constructor binds each name to the event of the same position, so both
// lists must change together.
const char* const CCustomObject::kEventNames[EV_COUNT] = {
    "C_TactEvent_Visual",      "C_TactEvent_VisualLost",     "C_TactEvent_Audio",           "C_OnTakeDamage",
    "C_OnTakeDamage_AfterDeath", "C_PrepareDamageZones", "C_CallbackTest_IsInteresting",
};

namespace {

constexpr const char* kCustomObjectSource = "custom_object";
// The metatask code of the fight.
constexpr int32_t kFightMetataskCode = 5;

// The AI scene of the owner's rules game, or null.
CCustomAIScene* OwnerAIScene(CGameObject* owner) { return GameAIScene(owner); }

// An agent's position is its scene object's world position as well.
Vec3 WorldPositionOf(CGameObject* object) { return object->GetWorldMatrix().GetTranslation(); }

}  // namespace

CCustomObject::CCustomObject(CGameObject* owner, CCustomObjectHooks* hooks)
    : I_CustomMemory(owner), m_owner(owner), m_hooks(hooks)
{
    CV_ASSERT(owner);
    // Static, so the flag and the table are shared by all instances; the offsets hold for each of
    // them.
    static bool members_attached = false;
    // Health and the mask can be read, written and serialised; the other three are serialised
    // only. The count passed below must match the number of entries.
    static CRTTI::t_member_dscr members[] = {
        {"health", 0, CV_MEMBER_OFFSET(health), 4, MT_F4, MF_READ | MF_WRITE | MF_SERIALISE, nullptr},
        {"sensation_mask", 0, CV_MEMBER_OFFSET(sensation_mask), 4, MT_I, MF_READ | MF_WRITE | MF_SERIALISE, nullptr},
        {"m_sensation_vision_last_update_time", 0, CV_MEMBER_OFFSET(m_sensation_vision_last_update_time), 4, MT_T4,
         MF_SERIALISE, nullptr},
        {"m_sensation_audio_last_update_time", 0, CV_MEMBER_OFFSET(m_sensation_audio_last_update_time), 4, MT_T4,
         MF_SERIALISE, nullptr},
        {"I_CustomMemory", 0, CV_MEMBER_OFFSET(I_CustomMemory), int32_t(sizeof(I_CustomMemory)), MT_XC, MF_SERIALISE,
         nullptr},
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 5, kCustomObjectSource);
    // Globals and events are bound to the owner here, while the events are resolved later, in
    // Init.
    BindGlobals(m_globals, kGlobals, owner);
    for (int32_t i = 0; i < EV_COUNT; ++i)
        m_events[i].Bind(kEventNames[i], owner);
    RegisterExports();
}

// Defined here because the header only declares CBoneInterface, and destroying its unique_ptr
// needs the complete type.
CCustomObject::~CCustomObject() = default;

// ---- life cycle ----

int CCustomObject::Init()
{
    for (CScriptObject::t_sfunc& event : m_events)
        event.Resolve();
    // Dropped first, so a repeated Init that names no bone or fails to bind leaves no old link
    // behind.
    m_vision_bone.reset();
    const char* bone = m_globals[G_SENSE_VISION_BONE].AsString();
    if (bone && *bone) {
        auto* model = dynamic_cast<CBaseModel*>(m_owner);
        CAnimObject* anim = model ? model->GetModelAnimObject() : nullptr;
        // The link is kept only after a successful bind. An owner that is no model, or has no
        // animation object, takes the same path as an unknown bone: an error is reported and Init
        // still goes on and returns 1.
        auto link = std::make_unique<CBoneInterface>(anim);
        if (anim && link->Bind(bone))
            m_vision_bone = std::move(link);
        else
            m_owner->Error("'%s' - cannot bound bone '%s'", m_owner->GetName(), bone);
    }
    CacheVisionSectors();
    AttachMemory();
    return 1;
}

// Asked anew at each call and not kept, so the answer follows the owner's game.
CCustomAIScene* CCustomObject::GetAIScene() const
{
    return OwnerAIScene(m_owner);
}

bool CCustomObject::RegisterToAIScene(float now, float delay)
{
    CCustomAIScene* scene = OwnerAIScene(m_owner);
    // False means either that there is no AI scene or that the scene refused the owner.
    return scene && scene->RegisterCustomObject(m_owner, now, delay);
}

int CCustomObject::Release()
{
    // Without a scene there is nothing to unregister, but the bone link and the memory are dropped
    // all the same.
    if (CCustomAIScene* scene = OwnerAIScene(m_owner)) {
        // Only the owner's own entry goes: a later object of the same name keeps its registration.
        const CCustomAIScene::t_registered_object* entry = scene->FindRegistered(m_owner->GetName());
        if (entry && ResolveGameObject(entry->handle) == m_owner)
            scene->UnregisterCustomObject(m_owner->GetName());
    }
    m_vision_bone.reset();
    I_CustomMemory.memory.reset();
    return 1;
}

// Element 2k is the minimum and 2k + 1 the maximum distance for the angle k × 45 degrees: 90
// degrees uses elements 4 and 5, by default 40 and 180. The table is a copy, so a global changed
// later has no effect on it until this runs again.
void CCustomObject::CacheVisionSectors()
{
    for (int32_t i = 0; i < 10; ++i)
        m_vision_sectors[i] = m_globals[G_XZ_0_MIN + i].AsFloat();
}

int CCustomObject::Update(float time, float)
{
    // An inactive or dead owner's memory is not driven, and the caller gets 0.
    if (!IsActivated() || !IsAlive())
        return 0;
    DriveMemory(time);
    return 1;
}

void CCustomObject::RaisePrepareDamageZones()
{
    CScriptObject::t_sfunc& event = m_events[EV_PREPARE_DAMAGE_ZONES];
    // Resolved at each call, so raising it does not depend on Init having run. A script without
    // the event is passed over.
    event.Resolve();
    if (event.GetBlock())
        event.pcall(1, {});
}

// ---- sensation ----

void CCustomObject::SetSensationMask(uint32_t mask, bool on)
{
    // Switching on adds the bits and switching off removes only those: a mask of 15 with 2
    // switched off becomes 13.
    sensation_mask = int32_t(on ? (uint32_t(sensation_mask) | mask) : (uint32_t(sensation_mask) & ~mask));
    // The mask is already changed at this point; without a scene object only the mark is left out.
    CSceneObject* object = m_owner->GetSceneObj();
    if (!object)
        return;
    const uint32_t flags = object->GetFlags();
    // The mark follows the owner's own answer, not the new mask, and the other flags are kept. A
    // part without hooks has the mark cleared.
    object->SetFlags(IsSensationMarked() ? (flags | kSensationMarkFlag) : (flags & ~kSensationMarkFlag));
}

// A null name counts as the empty one and switches all senses. An unknown name returns before
// SetSensationMask, so the scene object's mark is not renewed either.
void CCustomObject::EnableSensationByName(const char* name, bool on)
{
    uint32_t mask = 0;
    if (!name || !*name)
        mask = kSenseAll;
    else if (!strcasecmp(name, "vision"))
        mask = kSenseVision;
    else if (!strcasecmp(name, "hearing"))
        mask = kSenseHearing;
    else if (!strcasecmp(name, "damage"))
        mask = kSenseDamage;
    else
        return;
    SetSensationMask(mask, on);
}


// ---- queries ----

bool CCustomObject::IsObjectAlive(CBaseObject* scene_object)
{
    if (!scene_object)
        return false;
    // The argument is a scene object; its health is reached through the game object bound to it.
    auto* object = dynamic_cast<CGameObject*>(scene_object->GetBoundGameObject());
    CCustomObjectIface* part = object ? object->GetCustomObject() : nullptr;
    return !part || part->IsAlive();
}

bool CCustomObject::IsInFightMode()
{
    // False as well for an owner that is no agent or has no state machine.
    auto* agent = dynamic_cast<CCustomAgent*>(m_owner);
    CCA_AI_FSM* fsm = agent ? agent->GetFSM() : nullptr;
    return fsm && fsm->m_active_metatask_code == kFightMetataskCode;
}

bool CCustomObject::GetRelationshipTo(CGameObject* object, t_ai_relationship* out)
{
    CCustomAIScene* scene = OwnerAIScene(m_owner);
    // Without an AI scene *out is not written, so it must be read only after a true answer.
    return scene && scene->GetRelationship(m_owner, object, out);
}

float CCustomObject::GetDistanceToPoint(const Vec3& point)
{
    // The full distance in three dimensions, height included.
    return Vec3Length(Vec3Sub(WorldPositionOf(m_owner), point));
}

float CCustomObject::GetDistanceTo(CBaseObject* scene_object)
{
    // An object that is no CSceneObject gives 0 just as null does, so 0 does not prove that the
    // target is at the owner's position.
    auto* object = dynamic_cast<CSceneObject*>(scene_object);
    return object ? GetDistanceToPoint(object->GetWorldMatrix().GetTranslation()) : 0.0f;
}

float CCustomObject::GetAgentDistanceToPoint(const Vec3& point, CGameObject* agent)
{
    // Measures from the given agent, not from the owner, and needs no part for it.
    return agent ? Vec3Length(Vec3Sub(point, WorldPositionOf(agent))) : 0.0f;
}

// ---- the maker ----

CCustomObject* CustomObjectOf(CGameObject* owner)
{
    // A part of another type behind the same interface gives null, as does an owner without one.
    return owner ? CachedCast<CCustomObject>(owner->GetCustomObject()) : nullptr;
}

// The maker hands over ownership of the new part. It only constructs it; Init has to follow before
// the events are resolved and the vision bone is bound.
void InstallCustomObjectFactory()
{
    SetCustomObjectFactory([](CGameObject* owner, CCustomObjectHooks* hooks) -> std::unique_ptr<CCustomObjectIface> {
        return std::make_unique<CCustomObject>(owner, hooks);
    });
}

namespace {

// Runs during static initialisation; the comma expression makes the call and yields the value for
// the constant.
[[maybe_unused]] const bool g_custom_object_installed = (InstallCustomObjectFactory(), true);

}  // namespace
