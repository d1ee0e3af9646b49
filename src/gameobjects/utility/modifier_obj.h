// CModifierGameObj ("game_modifier"): a game object that refers to another
// game object it modifies. The reference is a handle, so a deleted modified
// object reads as none rather than dangling. Its script's
// "OnModObjectDeleted" is looked up at the start for whoever reports the
// deletion. Main thread only.
#pragma once

#include "gameobjects/object/game_object.h"

class CModifierGameObj : public CGameObject {
    CV_DECLARE_RTTI()

public:
    CModifierGameObj(CGameBase* game, CSceneObject* scene_object);
    using CGameObject::OnCreate;

    const char* GetClassId() const override { return "game_modifier"; }
    int RTTI() override { return 22; }
    std::string GetEditorCategory() override { return "System"; }
    // The game object's start, then "OnModObjectDeleted" is looked up → the start's answer.
    int OnCreate(CGameBase* game) override;

    // Stores (null clears) the modified object.
    virtual void SetModObject(CGameSimObjectIface* object);
    // The modified object, or null when there is none or it was deleted.
    CGameSimObjectIface* GetModObject() const;
    // The script's "OnModObjectDeleted" found at the start, or null.
    CScriptBlock* GetOnModDeleted() const { return m_on_mod_deleted; }

private:
    CScriptBlock* m_on_mod_deleted = nullptr;
    CObjRef m_mod_obj;
};
