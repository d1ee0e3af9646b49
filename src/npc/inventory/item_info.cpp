// Field-by-name reads of the item records: the value's template layout comes
// from the extension that holds the record, a field is found by its name and
// read by the width its type gives.
#include "npc/inventory/item_info.h"

#include "core/dde/dde_layout.h"
#include "core/dde/dde_obj_ext.h"
#include "core/dde/dde_typedef.h"
#include "core/dde/dde_types.h"
#include "foundation/object/base_object.h"
#include "foundation/object/dde_interface.h"

#include <cstring>

namespace npc_items {
namespace {

// Each reader takes a scene object, has LookUp pair the named record's buffer with its layout, and
// copies the fields into a plain struct. Values are found by name at the time of each call and
// nothing is cached, so two calls can differ if the record changed between them. Failures collapse
// into one state, a null buffer, which makes each later field read give zero or an empty text;
// readers therefore need few checks of their own. WriteFirearmFillRatio is the one path here that
// stores into a record, and it goes through the same lookup.
constexpr const char* kItemExtension = "CGeometryNode";

// One record of one object: its buffer and the layout of its template.
struct t_item_record {
    // LookUp hands out either both pointers or a null buffer, so testing buffer alone tells
    // whether the record is usable. Both are borrowed: the layout belongs to the type definition,
    // the buffer to the object's record.
    uint8_t* buffer = nullptr;
    const CDDE_Layout* layout = nullptr;

    const CDDE_Layout::t_field* Field(const char* name) const
    {
        // Every field access passes through this test, which is what lets callers read from a
        // record that was not found.
        return buffer && layout ? layout->FindField(name) : nullptr;
    }
    // Reads a field of any numeric type as a signed 32-bit value, widening by the type the layout
    // gives. The sign follows that type: a byte 0xFF gives -1 from DDE_INT8 but 255 from
    // DDE_UINT8. A field that is missing or of another type, such as a string, gives 0.
    int32_t Int(const char* name) const
    {
        const CDDE_Layout::t_field* field = Field(name);
        if (!field)
            return 0;
        // The offset counts bytes from the buffer's start. The wider values are copied out with
        // memcpy because a slot need not be aligned for its type and the buffer holds raw bytes.
        const uint8_t* slot = buffer + field->offset;
        switch (field->type) {
        case DDE_INT8: { int8_t v; std::memcpy(&v, slot, 1); return v; }
        case DDE_UINT8: case DDE_BITARRAY8: return slot[0];
        case DDE_INT16: { int16_t v; std::memcpy(&v, slot, 2); return v; }
        case DDE_UINT16: case DDE_BITARRAY16: { uint16_t v; std::memcpy(&v, slot, 2); return v; }
        // The 32-bit types share one copy of the bits, so an unsigned 0xFFFFFFFF arrives as -1;
        // masks and colours keep their bit pattern.
        case DDE_INT32: case DDE_UINT32: case DDE_COLOR: case DDE_BOOL: case DDE_ENUM: case DDE_BITARRAY32: {
            int32_t v;
            std::memcpy(&v, slot, 4);
            return v;
        }
        case DDE_FLOAT: {
            float v;
            std::memcpy(&v, slot, 4);
            // Converting a float outside the int32 range is undefined in C++, so such values give
            // 0, and so does NaN, which fails both comparisons. Inside the range the fraction is
            // dropped: 2.9 gives 2 and -2.9 gives -2.
            return v > -2147483648.0f && v < 2147483648.0f ? int32_t(v) : 0;
        }
        default:
            return 0;
        }
    }
    // Accepts integer fields too, by converting what Int returns, so a template may declare a
    // value as either kind. Whole numbers beyond 16777216 can lose their last digits on the way to
    // float.
    float Float(const char* name) const
    {
        const CDDE_Layout::t_field* field = Field(name);
        if (!field)
            return 0.0f;
        if (field->type != DDE_FLOAT)
            return float(Int(name));
        float v;
        std::memcpy(&v, buffer + field->offset, 4);
        return v;
    }
    // Only a DDE_STRING field is handed to DDEGetString; a field of another type counts as having
    // no text, since its bytes are no string slot.
    CSharedStr Text(const char* name) const
    {
        const CDDE_Layout::t_field* field = Field(name);
        CSharedStr text = field && field->type == DDE_STRING ? DDEGetString(buffer + field->offset) : CSharedStr();
        // An empty text is no text, whichever way the record was read.
        return text.GetText() && *text.GetText() ? text : CSharedStr();
    }
};

// Resolves a record in steps: the object's carrier, the value's buffer, the extension, the value's
// type, then the layout. Each step runs only if the one before it succeeded.
t_item_record LookUp(CBaseObject* object, const char* extension, const char* value)
{
    t_item_record record;
    CDDE_Interface* carrier = object ? object->GetDDEInterface() : nullptr;
    if (!carrier)
        return record;
    record.buffer = carrier->FindValue(extension, value);
    CDDE_ObjExt* ext = record.buffer ? carrier->FindExtension(extension) : nullptr;
    CDDE_TypeDef* type = ext ? ext->FindValueType(value) : nullptr;
    record.layout = type ? type->m_layout.get() : nullptr;
    // Without a layout no field can be located, so the buffer is dropped as well. This keeps the
    // rule that a non-null buffer comes with a layout, and makes such a record count as absent
    // everywhere, FindRecord included.
    if (!record.layout)
        record.buffer = nullptr;
    return record;
}

// The fields only the player reads.
void ReadPlayerFirearmFields(const t_item_record& record, t_firearm_info* info)
{
    // The cast keeps the low 16 bits as a signed number although the member is 32 bits wide:
    // 0xFFFF from an unsigned slot, read by Int as 65535, is stored as -1.
    info->cheat_reserve = int16_t(record.Int("cheat_reserve"));
    info->pellet_count = int16_t(record.Int("pellet_count"));
    info->bullet_speed = record.Float("bullet_speed");
    info->single_fire = record.Int("single_fire") != 0;
    info->automatic_fire = record.Int("automatic_fire") != 0;
    info->burst_count = int16_t(record.Int("burst_count"));
    info->magnitude = record.Float("magnitude");
    struct t_float_field {
        const char* name;
        float t_firearm_info::*member;
    };
    // Each row ties a field name to the member that receives it, so a further float field needs a
    // row here and a member in t_firearm_info. The names must match the template exactly, as a
    // misspelt one reads as 0 without a message.
    static constexpr t_float_field kFloats[] = {
        {"spread_base", &t_firearm_info::spread_base},
        {"spread_recover_time", &t_firearm_info::spread_recover_time},
        {"spread_max", &t_firearm_info::spread_max},
        {"spread_per_shot_min", &t_firearm_info::spread_per_shot_min},
        {"spread_per_shot_growth", &t_firearm_info::spread_per_shot_growth},
        {"pitch_kick_min", &t_firearm_info::pitch_kick_min},
        {"pitch_kick_growth", &t_firearm_info::pitch_kick_growth},
        {"pitch_kick_max", &t_firearm_info::pitch_kick_max},
        {"pitch_kick_recover_time", &t_firearm_info::pitch_kick_recover_time},
        {"yaw_kick_min", &t_firearm_info::yaw_kick_min},
        {"yaw_kick_max", &t_firearm_info::yaw_kick_max},
        {"yaw_kick_scale", &t_firearm_info::yaw_kick_scale},
        {"yaw_kick_recover_time", &t_firearm_info::yaw_kick_recover_time},
        {"sniper_fovx_zoomed", &t_firearm_info::sniper_fovx_zoomed},
        {"sniper_fovy_zoomed", &t_firearm_info::sniper_fovy_zoomed},
        {"sniper_fovx_wide", &t_firearm_info::sniper_fovx_wide},
        {"sniper_fovy_wide", &t_firearm_info::sniper_fovy_wide},
        {"sway_pitch_freq", &t_firearm_info::sway_pitch_freq},
        {"sway_pitch_amp", &t_firearm_info::sway_pitch_amp},
        {"sway_yaw_freq", &t_firearm_info::sway_yaw_freq},
        {"sway_yaw_amp", &t_firearm_info::sway_yaw_amp},
        {"aim_mouse_sensitivity_x", &t_firearm_info::aim_mouse_sensitivity_x},
        {"aim_mouse_sensitivity_y", &t_firearm_info::aim_mouse_sensitivity_y},
        {"aim_fovx", &t_firearm_info::aim_fovx},
        {"aim_fovy", &t_firearm_info::aim_fovy},
        {"aim_kick_scale", &t_firearm_info::aim_kick_scale},
        {"shoulder_damage_scale", &t_firearm_info::shoulder_damage_scale},
        {"magnitude_fall_per_meter", &t_firearm_info::magnitude_fall_per_meter},
        {"damage_fall_per_meter", &t_firearm_info::damage_fall_per_meter},
        {"const_values_dist", &t_firearm_info::const_values_dist},
        {"max_damage_factor", &t_firearm_info::max_damage_factor},
        {"min_damage_factor", &t_firearm_info::min_damage_factor},
    };
    // Assigns every listed member, so a field the template lacks sets it to 0.0f whatever it held
    // before.
    for (const t_float_field& field : kFloats)
        info->*field.member = record.Float(field.name);
    struct t_bool_field {
        const char* name;
        bool t_firearm_info::*member;
    };
    static constexpr t_bool_field kBools[] = {
        {"spread_kick_enabled", &t_firearm_info::spread_kick_enabled},
        {"pitch_kick_enabled", &t_firearm_info::pitch_kick_enabled},
        {"yaw_kick_enabled", &t_firearm_info::yaw_kick_enabled},
        {"scoped", &t_firearm_info::scoped},
        {"keep_aim", &t_firearm_info::keep_aim},
        {"uses_magazines", &t_firearm_info::uses_magazines},
        {"muzzle_flash", &t_firearm_info::muzzle_flash},
        {"blood_fx", &t_firearm_info::blood_fx},
        {"move_197_allowed", &t_firearm_info::move_197_allowed},
        {"move_200_allowed", &t_firearm_info::move_200_allowed},
    };
    // Any non-zero number counts as true, so the field may be a bool, an integer or a bit array in
    // the template.
    for (const t_bool_field& field : kBools)
        info->*field.member = record.Int(field.name) != 0;
    // The order of these names is the index order of crosshair_flags: 0 dot, 1 lines, 2 circle, 3
    // the other circle. Reordering them would swap the flags for whoever reads the array.
    static constexpr const char* kCrosshairFields[4] = {"crosshair_dot", "crosshair_lines", "crosshair_circle",
                                                        "crosshair_circle_alt"};
    for (int i = 0; i < 4; ++i)
        info->crosshair_flags[i] = record.Int(kCrosshairFields[i]) != 0;
    info->shot_sound = record.Text("shot_sound");
    info->reload_sound = record.Text("reload_sound");
    info->empty_sound = record.Text("empty_sound");
    info->shot_start_anim = record.Text("shot_start_anim");
    info->shot_end_anim = record.Text("shot_end_anim");
    // Narrowing to a signed byte turns 255 into -1, the value for no texture, so an unsigned byte
    // slot can express it too.
    info->sniper_texture = int8_t(record.Int("sniper_texture"));
}

}  // namespace

// The returned pointer leads into the object's own record, not a copy, and carries no size or
// layout.
uint8_t* FindRecord(CBaseObject* object, const char* extension, const char* value)
{
    return LookUp(object, extension, value).buffer;
}

t_gui_info ReadGuiInfo(CBaseObject* object)
{
    // No early return is needed: with a null buffer the reads below yield the same values as the
    // struct's defaults.
    t_item_record record = LookUp(object, kItemExtension, "gui_info");
    t_gui_info info;
    info.present = record.buffer != nullptr;
    info.picture = record.Text("picture");
    info.category = record.Int("category");
    info.index = record.Int("index");
    return info;
}

CSharedStr ReadItemId(CBaseObject* object) { return LookUp(object, kItemExtension, "ai_basic_info").Text("id"); }

// The presence of the record alone makes the object an item; none of its fields are looked at.
bool IsInventoryItem(CBaseObject* object) { return FindRecord(object, kItemExtension, "ai_manipulate") != nullptr; }

CSharedStr ReadManipulateRef(CBaseObject* object)
{
    return LookUp(object, kItemExtension, "ai_manipulate").Text("ref_name");
}

bool ReadManipulateKind(CBaseObject* object, int32_t* kind)
{
    const t_item_record record = LookUp(object, kItemExtension, "ai_manipulate");
    // Separates a missing record from a kind of 0. A record that exists but has no "kind" field
    // still returns true and sets *kind to 0.
    if (!record.buffer)
        return false;
    *kind = record.Int("kind");
    return true;
}

t_firearm_info ReadFirearmInfo(CBaseObject* object)
{
    t_item_record record = LookUp(object, "CWeaponFirearm", "weapon_info");
    t_firearm_info info;
    info.present = record.buffer != nullptr;
    // Leaves the defaults in place and skips the long run of name lookups for objects that are no
    // firearm.
    if (!info.present)
        return info;
    info.kind = record.Int("kind");
    info.magazine_size = int16_t(record.Int("magazine_size"));
    info.max_ammo = int16_t(record.Int("max_ammo"));
    info.ammo_id = record.Text("ammo_id");
    info.fill_ratio = record.Float("fill_ratio");
    // The member and the field differ in name here: "weapon_kind" fills weapon_kind_override,
    // while "kind" above fills info.kind.
    info.weapon_kind_override = record.Int("weapon_kind");
    info.muzzle_bone = record.Text("muzzle_bone");
    info.back_muzzle_bone = record.Text("back_muzzle_bone");
    info.support = Vec3(record.Float("support_x"), record.Float("support_y"), record.Float("support_z"));
    info.camera_aim = record.Int("camera_aim") != 0;
    info.fire_a = record.Int("fire_a") != 0;
    info.fire_b = record.Int("fire_b") != 0;
    info.fire_c = record.Int("fire_c") != 0;
    info.player_spread = record.Float("player_spread");
    info.speed_factor = record.Float("speed_factor");
    info.dual_prefab = record.Text("dual_prefab");
    info.is_dual_prefab = record.Int("is_dual_prefab") != 0;
    info.fire_rate = record.Float("fire_rate");
    info.burst_length = record.Int("burst_length");
    info.burst_pause = record.Float("burst_pause");
    info.npc_spread = record.Float("npc_spread");
    info.damage = record.Float("damage");
    info.damage_far = record.Float("damage_far");
    info.projectile = record.Text("projectile");
    info.range = record.Float("range");
    info.projectiles = int16_t(record.Int("projectiles"));
    info.single_shot = record.Int("single_shot") != 0;
    info.burst_fire = record.Int("burst_fire") != 0;
    info.single_rate = int16_t(record.Int("single_rate"));
    info.burst_rate = int16_t(record.Int("burst_rate"));
    info.second_delay = record.Float("second_delay");
    info.fire_sound = record.Text("fire_sound");
    info.muzzle_effect = record.Int("muzzle_effect") != 0;
    info.precise = record.Int("precise") != 0;
    info.projectile_speed = record.Float("projectile_speed");
    info.hit_magnitude = record.Float("hit_magnitude");
    info.hit_damage_max = record.Float("hit_damage_max");
    info.hit_damage_min = record.Float("hit_damage_min");
    info.hit_magnitude_fall = record.Float("hit_magnitude_fall");
    info.hit_damage_fall = record.Float("hit_damage_fall");
    info.hit_const_dist = record.Float("hit_const_dist");
    // Passes the same record on, so the shared and the player's values come from one lookup.
    ReadPlayerFirearmFields(record, &info);
    return info;
}

// Changes the live record in place. A t_firearm_info read earlier is a copy and keeps its old
// fill_ratio until it is read again.
bool WriteFirearmFillRatio(CBaseObject* object, float ratio)
{
    t_item_record record = LookUp(object, "CWeaponFirearm", "weapon_info");
    const CDDE_Layout::t_field* field = record.Field("fill_ratio");
    // Field also returns null when the record is absent, so this covers the buffer used below. The
    // type test keeps the four-byte copy from running over a narrower slot or storing float bits
    // in an integer field. The ratio is stored as given, without clamping.
    if (!field || field->type != DDE_FLOAT)
        return false;
    std::memcpy(record.buffer + field->offset, &ratio, 4);
    return true;
}

// Firearms, melee weapons and explosives all name their value "weapon_info"; the extension is what
// tells them apart.
bool IsMeleeWeapon(CBaseObject* object) { return FindRecord(object, "CWeaponMelee", "weapon_info") != nullptr; }

t_explosive_info ReadExplosiveInfo(CBaseObject* object)
{
    t_item_record record = LookUp(object, "CCustomExplosive", "weapon_info");
    t_explosive_info info;
    // The flag is the only way to tell an absent record from one whose values are all zero.
    info.present = record.buffer != nullptr;
    info.type = record.Int("type");
    info.blast_radius = record.Float("blast_radius");
    info.damage = record.Float("damage");
    info.blast_magnitude = record.Float("blast_magnitude");
    info.blast_attenuation = record.Float("blast_attenuation");
    info.armed_at_start = record.Int("armed_at_start") != 0;
    info.fuse = record.Float("fuse");
    info.sensing_radius = record.Float("sensing_radius");
    return info;
}

t_ammo_info ReadAmmoInfo(CBaseObject* object)
{
    t_item_record record = LookUp(object, "CWeaponAmmo", "ammo_info");
    t_ammo_info info;
    info.present = record.buffer != nullptr;
    // Passes through a signed 16-bit value like the firearm's counts, so 40000 would come out as
    // -25536.
    info.rounds = int16_t(record.Int("rounds"));
    return info;
}

}  // namespace npc_items
