// CDebugObject ("game_debug"): a development object whose script's
// "OnDebugMe" is called with ("hovno", 1, 3.14) at every update, and which
// keeps a handle of one game object its script names ("DbgReferenceObj").
// Main thread only.
#pragma once

#include "gameobjects/object/game_object.h"

class CDebugObject : public CGameObject {
    CV_DECLARE_RTTI()

public:
    CDebugObject(CGameBase* game, CSceneObject* scene_object);
    const char* GetClassId() const override { return "game_debug"; }
    int RTTI() override { return 25; }
    std::string GetEditorCategory() override { return "System"; }
    // "OnDebugMe" ("hovno", 1, 3.14), then the game object's update.
    int OnUpdate(float time, float step) override;

    // Refers to the game object of the id (none when there is none).
    void ReferenceObject(const char* id);
    // The referred game object, or null.
    CGameSimObjectIface* GetReferencedObject() const;

private:
    CObjRef m_dbg_obj;
    t_sfunc m_on_debug_me;
};
