// The saved records a non-player character embeds: a serialisable reference
// to a game object, the six context records of the agent, its opponent and
// the cover location it holds. Each is a registered record (its members
// serialised by name) so that the agent's record carries them.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"
#include "foundation/object/obj_ref.h"
#include "foundation/object/scene_object_refs.h"

#include <cstdint>

class CCustomAgent;
class CGameObject;

// A serialisable reference to a game object: written by its scene object's name, kept as its handle.
class CGameObjectRef : public CSerialRef {
public:
    void Set(CGameObject* object);
    // The target while it lives, else null.
    CGameObject* Get() const;
    // The handle the reference keeps: it names one object for the whole run.
    const CObjRef& GetHandle() const { return m_handle; }
    void Clear() { Set(nullptr); }
    const char* GetTargetName(void* context) override;
    // The game object of the scene object named m_name, or none → 1.
    int Resolve(void* context) override;

private:
    CObjRef m_handle;
};

class t_ca_threat_ctx : public CBaseObject {
    CV_DECLARE_RTTI()
public:
    t_ca_threat_ctx();
    int32_t threat_changed = 0;
    CGameObjectRef threat_obj;
    float threat_time = -1.0f;
    float threat_priority = 0.0f;
};

class t_ca_aim_ctx : public CBaseObject {
    CV_DECLARE_RTTI()
public:
    t_ca_aim_ctx();
    // Aiming: status 1 or 2 with a non-zero type.
    bool IsAiming() const { return (status == 1 || status == 2) && type != 0; }
    int32_t status = 0;
    CGameObjectRef target_object;
    int32_t type = 0;
    int32_t noise = 0;
    float time_offset = 0.0f;
    int32_t rnd_aim_flag = 0;
    float rnd_aim_timeout = 0.0f;
    float rnd_aim_timeout_test = 0.0f;
    float w_coords[3] = {};
    float change_time = 0.0f;
    float finish_time = 0.0f;
    // The fire check's state (not saved).
    int32_t m_fire_check_result = 0;
    float m_fire_check_time = -10.0f;
    int32_t m_aim_bone = -1;
    int32_t m_fire_point_flag = 0;
    Vec3 m_fire_point;
};

class t_ca_stance_ctx : public CBaseObject {
    CV_DECLARE_RTTI()
public:
    t_ca_stance_ctx();
    int32_t stance = 1;
    int32_t is_stance_changing = 0;
    float change_stance_finish_time = 0.0f;
    int32_t scheduled_stance = 0;
    int32_t next_stance = 0;
    float next_blendtime = 0.0f;
    float stance_anim_timeout = -1.0f;
};

class t_ca_velocity_ctx : public CBaseObject {
    CV_DECLARE_RTTI()
public:
    t_ca_velocity_ctx();
    int32_t velocity = 0;
    float custom_velocity = -1.0f;
};

class t_ca_lookat_ctx : public CBaseObject {
    CV_DECLARE_RTTI()
public:
    t_ca_lookat_ctx();
    int32_t status = 0;
    CGameObjectRef target;
    int32_t target_is_position = 0;
    float blendtime = 0.0f;
    float w_coords[3] = {};
    float weights[3] = {};
    float change_time = 0.0f;
    float finish_time = 0.0f;
};

class t_ca_facing_ctx : public CBaseObject {
    CV_DECLARE_RTTI()
public:
    t_ca_facing_ctx();
    int32_t status = 0;
    CGameObjectRef target;
    int32_t target_is_position = 0;
    float blendtime = 0.0f;
    float w_coords[3] = {};
    float change_time = 0.0f;
    float finish_time = 0.0f;
};

// The character's opponent: a player, an NPC or a plain scene object, each by handle.
class CCustomOpponent : public CBaseObject {
    CV_DECLARE_RTTI()
public:
    explicit CCustomOpponent(CGameObject* owner = nullptr);
    // A player (class "CCustomPlayer") or an NPC, or a sentry gun ("CCustomSentryGun") by its scene
    // object → true; false for null, the owner or another class. The handles are cleared first.
    bool SetObject(CGameObject* object);
    // The scene object's game object when SetObject takes it, else the scene object itself (null:
    // none) → true; false for the owner's own scene object.
    bool SetSceneObject(CBaseObject* scene_object);
    // SetSceneObject of the object of that name in the owner's scene; false for a null or empty name.
    bool SetByName(const char* name);
    void Reset();
    CGameObject* GetPlayer() const { return m_player.Get(); }
    CCustomAgent* GetNPC() const;
    // The player, else the NPC, else the stored scene object's game object.
    CGameObject* GetAgent() const;
    CBaseObject* GetSceneObject() const;
    // The name of GetSceneObject, null when none or unnamed.
    const char* GetName() const;
    // The sight line (all test points) from the observer to the target through the player's or the
    // NPC's sensation part, or the owner's for a scene object; false when no handle resolves.
    bool TestLineOfSight(int32_t mode, CBaseObject* observer, CBaseObject* target) const;
    // The player's or NPC's health part says alive; a scene object while it resolves.
    bool IsAlive() const;
    // A handle resolves (an NPC only while its "activated_flag" is set).
    bool IsValid() const;
    // The world position of the player, NPC or scene object → true; else zero and false.
    bool GetPosition(Vec3* out) const;

    CGameObjectRef m_owner;
    CGameObjectRef m_player;
    CGameObjectRef m_npc;
    CSceneObjectRef m_scene_obj;
};

// A fight location: a cover post and its waypoints, or a main and a second waypoint.
class t_fm_location_dscr : public CBaseObject {
    CV_DECLARE_RTTI()
public:
    t_fm_location_dscr();
    t_fm_location_dscr(const t_fm_location_dscr& other);
    t_fm_location_dscr& operator=(const t_fm_location_dscr& other);
    void Clear();

    CGameObjectRef palpost;
    int32_t palpost_waypoints_idx[3] = {-1, -1, -1};
    float palpost_waypoints_pos[3][3] = {};
    int32_t w_idx = -1;
    float priority = 0.0f;
    uint32_t correct_flags = 0;
    int32_t w_mask = 0;
    int32_t v_idx = -1;
    Vec3 w_pos;  // not saved
    Vec3 v_pos;  // not saved
};
