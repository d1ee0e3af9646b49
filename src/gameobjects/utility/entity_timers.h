// The entity-system helpers: game objects that drive entities by time.
//
// CEntitySysHelper_Base: their common base (class id "entity_helper_base",
// editor category "EntityHelper"; any scene object).
//
// CEntitySysTimer ("ENTITY_HELPER_TIMER"): while its script global "enabled"
// is set, calls its script's "OnTimer" (with itself) every "period" seconds,
// or at random intervals between "rnd_period_min" and "rnd_period_max" when
// "random" is set.
//
// CEntitySystemDTimer ("ENTITY_HELPER_DTIMER"): while "enabled" (set by
// default), invokes on each receiver's target the receiver's entity event with
// its parameter text, each at its own period. Receivers come from the
// script's "AddReceiver" and go with "RemoveReceiver" or the object's end.
// The target "scene" means the current scene's own entity.
//
// Main thread only.
#pragma once

#include "foundation/object/obj_ref.h"
#include "foundation/strings/shared_str.h"
#include "gameobjects/object/game_object.h"
#include "script/object/script_global_var.h"

#include <map>
#include <memory>
#include <string>

class CEntity;

class CEntitySysHelper_Base : public CGameObject {
    CV_DECLARE_RTTI()

public:
    CEntitySysHelper_Base(CGameBase* game, CSceneObject* scene_object) : CGameObject(game, scene_object) {}
    const char* GetClassId() const override { return "entity_helper_base"; }
    std::string GetEditorCategory() override { return "EntityHelper"; }
};

class CEntitySysTimer : public CEntitySysHelper_Base {
    CV_DECLARE_RTTI()

public:
    CEntitySysTimer(CGameBase* game, CSceneObject* scene_object);
    using CGameObject::OnCreate;

    // Unscheduled (m_next_time -1), then the game object's start.
    int OnCreate(CGameBase* game) override;
    // When enabled: scheduled from time when not yet; "OnTimer" (this object) once time reaches
    // the scheduled time, scheduled again from time. Then the game object's update.
    int OnUpdate(float time, float step) override;
    // The time of the next call; -1 while not scheduled.
    float GetNextTime() const { return m_next_time; }

private:
    void Schedule(float now);

    CScriptGlobalVar m_enabled, m_random, m_period, m_rnd_period_min, m_rnd_period_max;
    t_sfunc m_on_timer;
    float m_next_time = -1.0f;
};

class CEntitySystemDTimer : public CEntitySysHelper_Base {
    CV_DECLARE_RTTI()

public:
    struct t_receiver {
        CSharedStr name;     // the target's name as given; the map key
        CObjRef target;      // the scene object of that name when it was added; empty without one
        CSharedStr event;
        CSharedStr params;   // the event's parameter text
        float period = 0.0f;
        float next_time = -1.0f;  // -1 until first scheduled
    };
    // Text parameters of one invocation: at most this many values in a buffer of this size.
    static constexpr int32_t kMaxParams = 32;
    static constexpr size_t kParamBuffer = 512;

    CEntitySystemDTimer(CGameBase* game, CSceneObject* scene_object);
    using CGameObject::OnDestroy;

    // When enabled, every receiver in name order: scheduled one period ahead when it was not,
    // fired and scheduled one period ahead once time reaches its time. Then the game object's
    // update.
    int OnUpdate(float time, float step) override;
    // Deletes every receiver, then the game object's end.
    void OnDestroy(CGameBase* game) override;

    // A new receiver → 1; 0 with "CEntitySystemDTimer::AddReceiver: receiver \"%s\" already
    // registered" (Log) when the name has one (it keeps its settings).
    int AddReceiver(const char* name, const char* event, const char* params, float period);
    // Removes the receiver of the name → 1; 0 when there is none.
    int RemoveReceiver(const char* name);
    const t_receiver* FindReceiver(const char* name) const;
    size_t GetReceiverCount() const { return m_receivers.size(); }

private:
    // Invokes the receiver's event on its target's entity; errors name this timer.
    void Fire(const t_receiver& receiver);
    // The entity the receiver reaches, or null (the missing scene entity is an error).
    CEntity* TargetEntity(const t_receiver& receiver);

    CScriptGlobalVar m_enabled;
    std::map<std::string, std::unique_ptr<t_receiver>> m_receivers;
};
