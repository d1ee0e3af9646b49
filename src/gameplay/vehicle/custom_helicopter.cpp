// The combat helicopter: its globals, saved fight state and script function,
// start and stop, damage and death, the debug text, and fight control.
#include "gameplay/vehicle/custom_helicopter.h"

#include "foundation/rtti/link_lists.h"
#include "game/base/game_base.h"
#include "gameobjects/object/game_object_factory.h"
#include "gameplay/ai/ai_scene_kinds.h"
#include "gameplay/object/game_class_check.h"
#include "gameplay/object/script_global_table.h"
#include "scene/object/scene_object.h"

#include <cstdio>
#include <cstring>
#include <iterator>

// Runs the combat helicopter around two pieces of state: the custom-object part, which holds
// health and activation, and the saved fight state. Construction attaches the member tables, binds
// the script globals and exports Activate; OnCreate then starts the base, the part and the AI
// registration in that order. OnUpdate advances the fight only while the part is activated and
// mode is 1, the value BeginFight sets and EndFight clears. Damage events go through TakeDamage,
// which lowers the health and calls the scripts.
CRTTI CCustomHelicopter::ms_rtti("CCustomHelicopter", sizeof(CCustomHelicopter), &CHelicopter::ms_rtti);
CRTTI CCustomHelicopter::t_heli_state_ctx::ms_rtti("CCustomHelicopter::t_heli_state_ctx",
                                                   sizeof(CCustomHelicopter::t_heli_state_ctx),
                                                   &CSerializableObject::ms_rtti);

namespace {

[[maybe_unused]] const int g_custom_helicopter_link = AddGamesLink(
    [](CGameBase* game) { return RegisterGameObjectClass<CCustomHelicopter>(game, "co_helicopter"); });

// Rows are matched to EHeliGlobal by position, so both must change together: ignore_damage is row
// 9, as is HG_IGNORE_DAMAGE. A surplus row fails to compile, but a missing one would silently
// leave a zeroed entry at the end.
constexpr t_script_global kHeliGlobals[CCustomHelicopter::HG_COUNT] = {
    {"gun_0_ai_id", 0, 0.0f, "heli_front_gun"},
    {"gun_0_fov", 1, 1.396f, nullptr},
    {"gun_0_shot_snd", 0, 0.0f, "shot_ak47_dose"},
    {"gun_0_shot_duration", 1, 0.6f, nullptr},
    {"gun_0_cone_angle", 1, 0.005f, nullptr},
    {"gun_0_magnitude", 1, 1.0f, nullptr},
    {"gun_0_damage_multiplicator", 1, 1.0f, nullptr},
    {"gun_0_magnitude_fall_per_meter", 1, 0.0f, nullptr},
    {"gun_0_damage_fall_per_meter", 1, 0.0f, nullptr},
    {"ignore_damage", 3, 0.0f, nullptr},
    {"heli_view_radius", 1, 2000.0f, nullptr},
};

// The C++ return value is 1 on both paths; a rejected parameter shows up only as the false script
// result, which is why that result is set before the check.
int HeliExportActivate(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    *result = CScriptValue::Bool(0);
    if (!ScriptParamIs(object, params, 0, SV_BOOL, "Activate"))
        return 1;
    if (auto* heli = dynamic_cast<CCustomHelicopter*>(object))
        heli->Activate(params->values[0].value.i != 0);
    *result = CScriptValue::Bool(1);
    return 1;
}

}  // namespace

// The member's own identifier becomes its name in the table, so renaming a field also renames its
// entry.
#define HELI_STATE_MEMBER(type, name) \
    {#name, 0, CV_MEMBER_OFFSET(name), int32_t(sizeof(name)), type, MF_READ | MF_WRITE | MF_SERIALISE, nullptr}

CCustomHelicopter::t_heli_state_ctx::t_heli_state_ctx()
{
    // The flag and the table are static, so they belong to the class and not to one helicopter;
    // the flag lets later constructions skip the attachment.
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        HELI_STATE_MEMBER(MT_I, mode),
        HELI_STATE_MEMBER(MT_I, fight_substate),
        HELI_STATE_MEMBER(MT_XR, fight_target),
        HELI_STATE_MEMBER(MT_T4, fight_start_time),
        HELI_STATE_MEMBER(MT_T4, fight_duration),
        HELI_STATE_MEMBER(MT_I, look_at_state),
        HELI_STATE_MEMBER(MT_F4, look_at_start),
        HELI_STATE_MEMBER(MT_T4, look_at_state_timeout),
        HELI_STATE_MEMBER(MT_F4, look_at_state_dist),
        HELI_STATE_MEMBER(MT_F4, fire_start_time),
        HELI_STATE_MEMBER(MT_F4, fire_duration),
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, int32_t(std::size(members)), "co_helicopter");
}

CCustomHelicopter::CCustomHelicopter(CGameBase* game, CSceneObject* scene_object)
    : CHelicopter(game, scene_object), m_part(this, nullptr)
{
    static bool members_attached = false;
    // The whole fight state is a single entry here. Its fields are described by the table in its
    // own constructor, which has already run because members are constructed before this body.
    static CRTTI::t_member_dscr members[] = {
        HELI_STATE_MEMBER(MT_XO, m_state),
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, int32_t(std::size(members)), "co_helicopter");
    BindGlobals(m_globals, kHeliGlobals, this);
    m_on_death_begin.Bind("C_OnDeathBegin", this);
    RegisterExportFunc("Activate", HeliExportActivate, SV_BOOL, SV_BOOL, SV_PARAMS_FIXED);
}

#undef HELI_STATE_MEMBER

CCustomHelicopter::~CCustomHelicopter() = default;

int CCustomHelicopter::IsCompatible(CBaseObject* scene_object)
{
    auto* placed = dynamic_cast<CSceneObject*>(scene_object);
    // A null or foreign object fails the cast and gives 0 before any of its properties is read.
    return placed && !placed->IsStatic() && placed->IsAnimatedModel() ? 1 : 0;
}

bool CCustomHelicopter::Validate(CBaseObject* log) { return ValidateGameClass(this, log, "CUSTOM HELICOPTER"); }

// ---- start and stop ----

float CCustomHelicopter::GameTime() { return GetGameBase()->GetTime(); }

int CCustomHelicopter::OnCreate(CGameBase* game)
{
    // If the base start fails, the part is not initialised at all; the AI registration below needs
    // both to have succeeded.
    if (!CHelicopter::OnCreate(game) || !m_part.Init())
        return 0;
    m_on_death_begin.Resolve();
    m_part.RegisterToAIScene(GameTime(), 0.0f);
    return 1;
}

void CCustomHelicopter::OnDestroy(CGameBase* game)
{
    // The part goes first, while the helicopter's base is still intact, reversing the order of
    // OnCreate.
    m_part.Release();
    CHelicopter::OnDestroy(game);
}

int CCustomHelicopter::OnUpdate(float time, float step)
{
    m_part.OnUpdate(time, step);
    CHelicopter::OnUpdate(time, step);
    // Tested after both updates, so a change they make to activation or mode counts in this same
    // step. Deactivation leaves mode at 1, so a fight that was on continues once the helicopter is
    // activated again.
    if (m_part.IsActivated() && m_state.mode == 1)
        UpdateFight(time);
    return 1;
}

// ---- damage ----

int CCustomHelicopter::OnEvent(const CGameObjectEvent& event)
{
    if (event.type != OE_DAMAGE)
        return CHelicopter::OnEvent(event);
    // A dead part takes no further damage, which keeps later hits from raising C_OnDeathBegin
    // again.
    if (m_part.IsAlive() && !m_globals[HG_IGNORE_DAMAGE].IsNonZero())
        TakeDamage(event);
    return 1;
}

void CCustomHelicopter::TakeDamage(const CGameObjectEvent& event)
{
    t_damage_payload payload;
    // Copying the bytes out avoids reading the event's raw payload through a pointer of another
    // type.
    std::memcpy(&payload, event.payload, sizeof(payload));
    m_part.SetHealth(m_part.GetHealth() - payload.amount);
    CScriptObject::t_sfunc& on_damage = m_part.Event(CCustomObject::EV_ON_TAKE_DAMAGE);
    on_damage.Resolve();
    on_damage.pcall(1, {});
    // Read after the damage script has run, so health changed by that script decides whether death
    // follows.
    if (m_part.IsAlive())
        return;
    // The sender is named by slot and serial and may no longer resolve; the death script then
    // receives an empty name, as it does for a sender without a scene object or a name.
    CGameObject* author = ResolveGameObject(CObjRef(&g_game_object_family, event.sender_slot, event.sender_serial));
    CSceneObject* placed = author ? author->GetSceneObj() : nullptr;
    const char* name = placed && placed->GetName() ? placed->GetName() : "";
    m_on_death_begin.Resolve();
    m_on_death_begin.pcall(1, {CScriptValue::String(name)});
}

int CCustomHelicopter::GetDebugText(std::string* text, uint32_t* colour)
{
    // An inactive helicopter still returns 1, but with empty text.
    text->clear();
    if (m_part.IsActivated()) {
        char line[256];
        // The name is guarded because a null string for %s is undefined; snprintf cuts the line to
        // fit the buffer.
        std::snprintf(line, sizeof(line), "%s\nHealth: %.3f\n", GetName() ? GetName() : "", m_part.GetHealth());
        *text = line;
    }
    if (colour)
        *colour = kDebugColour;
    return 1;
}

// ---- fight control ----

CSceneObject* CCustomHelicopter::GetFightTarget() const
{
    // The cast is unchecked, so fight_target must refer to nothing but scene objects, which the
    // parameter type of BeginFight ensures.
    return static_cast<CSceneObject*>(m_state.fight_target.Get());
}

// This only prepares the state; aiming and firing start with a later OnUpdate. With an approach
// time of 2.0 it leaves mode 1, substate 0, look_at_state 1 and a timeout of 2.0. Calling it
// during a fight restarts the sequence on the new target.
void CCustomHelicopter::BeginFight(CSceneObject* target, float approach_time)
{
    m_state.fight_target.Set(target);
    m_state.mode = 1;
    m_state.fight_substate = 0;
    m_state.look_at_state = 1;
    m_state.look_at_state_timeout = approach_time;
}

// The target and substate keep their old values; BeginFight overwrites both before they matter
// again.
void CCustomHelicopter::EndFight()
{
    m_state.mode = 0;
    StopLookAt();
}

void CCustomHelicopter::StopLookAt()
{
    m_state.look_at_state = 0;
    // A point form without a point clears the mount's aim (an object form without an object would
    // aim at the world origin).
    SetWeaponTargetPoint(0, nullptr);
}

// The fight state is not touched: deactivating pauses a fight, while EndFight is what ends it.
void CCustomHelicopter::Activate(bool on)
{
    m_part.SetActivated(on);
    EnableSound(on ? 1 : 0);
}
