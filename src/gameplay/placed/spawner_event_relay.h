// CSpawnerEventRelay: the entity a spawner registers with the scene's entity
// router under its pattern's name. It shares the pattern entity's definition
// (so the router's callers find the pattern's events on it) and passes each
// owner-class call on to the entity of every clone that still resolves; a
// script function also to the pattern's own entity when the definition marks
// that handler "event_pattern". It holds only a weak handle to its spawner:
// without one every call answers 0.
#pragma once

#include "core/entity/entity.h"
#include "foundation/object/scene_object_refs.h"

class CCustomSpawner;
class CSceneObject;

class CSpawnerEventRelay : public CEntity {
public:
    CSpawnerEventRelay(CCustomSpawner* spawner, CSceneObject* pattern);

    CEntity* Clone(CBaseObject*) override { return nullptr; }
    int ExecScriptFunc(const char* function, const CScriptValue* params, int32_t count, CScriptValue* result) override;
    int ExecScriptBlock(const char* text, CScriptValue* result) override;
    int CallOwnerCVar(const CNTuple& path, const CScriptValue* params, int32_t count, CScriptValue* result) override;
    int EvalCondition(const char* text, const CScriptValue* params, int32_t count, int32_t* truth) override;
    // The pattern's name ("" once the pattern is gone) and script ("").
    const char* GetName() override;
    const char* GetScriptName() override { return ""; }

private:
    CCustomSpawner* Spawner() const;
    // Runs the call on the entity of every live clone → 1 when a spawner is behind the relay.
    template <typename TCall>
    int ForEachClone(TCall call) const;

    CObjRef m_spawner;
    CSceneObjectRef m_pattern;
};
