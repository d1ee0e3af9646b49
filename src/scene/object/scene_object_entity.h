// CSceneObjectEntity: the entity class of scene objects. It runs what the
// entity asks of its owner on the owner's game object, else on the owner's
// script holder (else, for script blocks, on the core): script functions,
// script blocks and conditions; and it answers the owner's name and script.
#pragma once

#include "core/entity/entity.h"

class CSceneObject;
class CScriptObject;

class CSceneObjectEntity : public CEntity {
public:
    CSceneObjectEntity(CEntityDef* def, CSceneObject* owner);

    // A new entity of the definition for the other scene object, with this one's data.
    CEntity* Clone(CBaseObject* new_owner) override;
    // → 0 with "No script object" when the owner has neither game object nor script holder, 0
    // for a missing function; else 1 with the function's result.
    int ExecScriptFunc(const char* function, const CScriptValue* params, int32_t count, CScriptValue* result) override;
    // Runs the braced text for the game object, the script holder or the core (1 without a core),
    // its value into the result (bool false when it does not convert) → the run's result.
    int ExecScriptBlock(const char* text, CScriptValue* result) override;
    // Evaluates the condition on the same object → 1 with the truth, 0 when it cannot be
    // evaluated or is no truth value.
    int EvalCondition(const char* text, const CScriptValue* params, int32_t count, int32_t* truth) override;
    // The owner's name, null when it has none.
    const char* GetName() override;
    // The script's name of the game object or the script holder, or "".
    const char* GetScriptName() override;
    CSceneObject* GetSceneObject() const { return m_scene_object; }

protected:
    // What runs the owner's hooks: the game object as a script object, else the script holder;
    // null without either.
    virtual CScriptObject* ScriptObject() const;

private:

    CSceneObject* m_scene_object;
};
