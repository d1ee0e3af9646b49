// The data-extension records of an inventory item's scene object, read field
// by field by name (the field names of data\DATA\DDE\engine.dde), one reader
// per record kind. A missing record, extension or field reads as absent, 0 or
// empty (a text that is empty reads as a null text); the records stay the
// scene object's and live as long as it does.
//
//   "ai_manipulate" of "CGeometryNode"   an inventory item; its reference matrix name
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
    CSharedStr projectile;
    float range = 0.0f;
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
