// The data-extension records of an inventory item's scene object, read field
// by field by name (the field names of data\DATA\DDE\engine.dde), one reader
// per record kind. A missing record, extension or field reads as absent, 0 or
// empty (a text that is empty reads as a null text); the records stay the
// scene object's and live as long as it does.
//
//   "ai_manipulate" of "CGeometryNode"   an inventory item; its reference matrix name and kind
//   "gui_info" of "CGeometryNode"        category, index within it, picture id
//   "ai_basic_info" of "CGeometryNode"   the item id
//   "weapon_info" of "CWeaponFirearm"    a firearm (t_firearm_info); its fill ratio is writable
//   "weapon_info" of "CWeaponMelee"      a melee weapon (presence)
//   "weapon_info" of "CCustomExplosive"  an explosive's type, blast, fuse and sensing radius
//   "ammo_info" of "CWeaponAmmo"         ammunition and its rounds
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/strings/shared_str.h"

#include <cstdint>

class CBaseObject;

namespace npc_items {

// The record's value buffer, or null (no object, no carrier, no such record).
uint8_t* FindRecord(CBaseObject* object, const char* extension, const char* value);

struct t_gui_info {
    bool present = false;
    CSharedStr picture;
    int32_t category = 0;
    int32_t index = 0;
};
t_gui_info ReadGuiInfo(CBaseObject* object);

// "ai_basic_info": the item id (empty when absent).
CSharedStr ReadItemId(CBaseObject* object);

// "ai_manipulate" of "CGeometryNode": whether the object has it, and its reference name.
bool IsInventoryItem(CBaseObject* object);
CSharedStr ReadManipulateRef(CBaseObject* object);
// The record's kind → true; false (kind untouched) without the record.
bool ReadManipulateKind(CBaseObject* object, int32_t* kind);

struct t_firearm_info {
    bool present = false;
    int32_t kind = 0;
    int32_t magazine_size = 0;
    int32_t max_ammo = 0;
    CSharedStr ammo_id;
    float fill_ratio = 0.0f;
    int32_t weapon_kind_override = 0;
    CSharedStr muzzle_bone;
    CSharedStr back_muzzle_bone;
    Vec3 support;
    bool camera_aim = false;
    bool fire_a = false;
    bool fire_b = false;
    bool fire_c = false;
    float player_spread = 0.0f;
    float speed_factor = 0.0f;
    CSharedStr dual_prefab;
    bool is_dual_prefab = false;
    // Shooting values.
    float fire_rate = 0.0f;
    int32_t burst_length = 0;
    float burst_pause = 0.0f;
    float npc_spread = 0.0f;
    float damage = 0.0f;
    float damage_far = 0.0f;
    CSharedStr projectile;  // also the player's projectile_prefab
    float range = 0.0f;
    // An NPC's trigger pull: projectiles a shot, capabilities, rates per minute, the second
    // weapon's delay, sound, flash, exact aim, projectile speed and the hit's values (with damage).
    int32_t projectiles = 0;
    bool single_shot = false;
    bool burst_fire = false;
    int32_t single_rate = 0;
    int32_t burst_rate = 0;
    float second_delay = 0.0f;
    CSharedStr fire_sound;
    bool muzzle_effect = false;
    bool precise = false;
    float projectile_speed = 0.0f;
    float hit_magnitude = 0.0f;
    float hit_damage_max = 0.0f;
    float hit_damage_min = 0.0f;
    float hit_magnitude_fall = 0.0f;
    float hit_damage_fall = 0.0f;
    float hit_const_dist = 0.0f;
    // The player's values ("kind" is its weapon_type).
    int32_t cheat_reserve = 0;
    int32_t pellet_count = 0;
    float bullet_speed = 0.0f;
    bool single_fire = false, automatic_fire = false;  // burst_fire above
    int32_t burst_count = 0;
    float magnitude = 0.0f;
    float spread_base = 0.0f;
    bool spread_kick_enabled = false;
    float spread_recover_time = 0.0f, spread_max = 0.0f, spread_per_shot_min = 0.0f, spread_per_shot_growth = 0.0f;
    bool pitch_kick_enabled = false;
    float pitch_kick_min = 0.0f, pitch_kick_growth = 0.0f, pitch_kick_max = 0.0f, pitch_kick_recover_time = 0.0f;
    bool yaw_kick_enabled = false;
    float yaw_kick_min = 0.0f, yaw_kick_max = 0.0f, yaw_kick_scale = 0.0f, yaw_kick_recover_time = 0.0f;
    float sniper_fovx_zoomed = 0.0f, sniper_fovy_zoomed = 0.0f, sniper_fovx_wide = 0.0f, sniper_fovy_wide = 0.0f;
    float sway_pitch_freq = 0.0f, sway_pitch_amp = 0.0f, sway_yaw_freq = 0.0f, sway_yaw_amp = 0.0f;
    float aim_mouse_sensitivity_x = 0.0f, aim_mouse_sensitivity_y = 0.0f;
    float aim_fovx = 0.0f, aim_fovy = 0.0f;
    float aim_kick_scale = 0.0f, shoulder_damage_scale = 0.0f;
    bool crosshair_flags[4] = {};  // dot, side lines, circle, the other circle
    CSharedStr shot_sound, reload_sound, empty_sound;
    float magnitude_fall_per_meter = 0.0f, damage_fall_per_meter = 0.0f, const_values_dist = 0.0f;
    float max_damage_factor = 0.0f, min_damage_factor = 0.0f;
    bool scoped = false, keep_aim = false, uses_magazines = false, muzzle_flash = false, blood_fx = false;
    CSharedStr shot_start_anim, shot_end_anim;
    int32_t sniper_texture = 0;  // -1 none
    bool move_197_allowed = false, move_200_allowed = false;
};
t_firearm_info ReadFirearmInfo(CBaseObject* object);
// Writes the firearm's fill ratio → true; false without the record or the field.
bool WriteFirearmFillRatio(CBaseObject* object, float ratio);

bool IsMeleeWeapon(CBaseObject* object);

struct t_explosive_info {
    bool present = false;
    int32_t type = 0;
    float blast_radius = 0.0f;
    float damage = 0.0f;
    float blast_magnitude = 0.0f;    // the two values the explosion damage and the push take
    float blast_attenuation = 0.0f;
    bool armed_at_start = false;     // released as soon as it starts
    float fuse = 0.0f;               // seconds from the release to the detonation
    float sensing_radius = 0.0f;     // a distance bomb's proximity radius
};
t_explosive_info ReadExplosiveInfo(CBaseObject* object);

struct t_ammo_info {
    bool present = false;
    int32_t rounds = 0;
};
t_ammo_info ReadAmmoInfo(CBaseObject* object);

}  // namespace npc_items
