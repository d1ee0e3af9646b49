// CCustomPassiveObject ("custom_passive_object"): the game-play passive
// object, a placed model that carries the sensation-and-damage part. It takes
// damage only when its script asks for it, explodes on request without
// harming itself, may be used by the player, and tells its script when the
// player, an NPC or another object enters or leaves its approach cone
// ("C_OnApproach", "C_OnApproachFinished"). Main thread only.
#pragma once

#include "gameobjects/vehicles/passive_obj.h"
#include "gameplay/object/custom_object.h"
#include "npc/agent/agent_records.h"

#include <string>

class CCustomPassiveObject : public CPassiveGObj {
    CV_DECLARE_RTTI()

public:
    // The script globals in binding order.
    enum EPassiveGlobal : int32_t {
        PG_DAMAGE_SENSITIVITY, PG_EXPLOSION_RADIUS, PG_EXPLOSION_DAMAGE, PG_EXPLOSION_MAGNITUDE,
        PG_EXPLOSION_ATTENUATION, PG_USABLE_OBJECT, PG_ALREADY_USED, PG_MULTIPLE_USE, PG_CHECK_APPROACHING,
        PG_APPROACHING_RADIUS, PG_APPROACHING_FOV, PG_APPROACHING_PLAYER, PG_APPROACHING_PLAYER_LOOKAT_TEST,
        PG_APPROACHING_NPC, PG_APPROACHING_OTHER_OBJECTS, PG_APPROACHING_ID, PG_COUNT
    };
    static constexpr int kClassId = 100007;
    // The least game time between two approach checks.
    static constexpr float kApproachInterval = 0.25f;
    // How far (radians) the player may look away from the object and still approach it.
    static constexpr float kLookAtAngle = 0.261f;
    // The explosion's centre above the object.
    static constexpr float kExplosionRise = 5.0f;

    CCustomPassiveObject(CGameBase* game, CSceneObject* scene_object);
    ~CCustomPassiveObject() override;

    const char* GetClassId() const override { return "custom_passive_object"; }
    int GameRTTI() override { return kClassId; }
    std::string GetEditorCategory() override { return "\\Custom passive object"; }
    CCustomObjectIface* GetCustomObject() override { return &m_part; }
    CCustomObject& Part() { return m_part; }
    CScriptGlobalVar& Global(EPassiveGlobal which) { return m_globals[which]; }

    // A scene object the passive object cannot drive is refused with the fatal message.
    int IsCompatible(CBaseObject* scene_object) override;
    // The passive object's start, the part's, then the watched object.
    int OnCreate(CGameBase* game) override;
    void OnDestroy(CGameBase* game) override;
    // The part's update, the passive object's, then the approach check every kApproachInterval.
    int OnUpdate(float time, float step) override;
    // Damage (24) and kill (25) on the object's own terms; other events as the passive object.
    int OnEvent(const CGameObjectEvent& event) override;
    int GetDebugText(std::string* text, uint32_t* colour) override;
    int PostRead() override;
    // A saved game's record; an object saved as none reads back as none.
    bool ReadObject(CIStream* stream, void* context) override;

    // Active, usable, and not used up.
    bool IsUsable();
    // The explosion, the physical blast and the camera shake above the object → true.
    bool Explode();
    // Forgets the approaching object without telling the script.
    void ResetApproach() { m_approaching_object.Clear(); }
    // Whether the object counts as approaching: the cone, then its kind's switches and the name.
    bool CanApproach(CGameObject* object);
    // The watched object when it approaches, else the first approaching object nearby, or null.
    CGameObject* FindApproachingObject();
    CGameObject* GetApproachingObject() const;
    CGameObject* GetWatchedObject() const;

    // Reflected and saved; the two objects by name, found again when a saved game is read.
    float m_last_update_time = -1.0f;
    CGameObjectRef m_approaching_object;
    CGameObjectRef m_precached_obj;

private:
    bool InApproachCone(CGameObject* object);
    bool PlayerLooksAtThis(CGameObject* player);
    void RaiseWithoutParameters(const char* name);

    CCustomObject m_part;
    CScriptGlobalVar m_globals[PG_COUNT];
    t_sfunc m_on_approach, m_on_approach_finished;
};
