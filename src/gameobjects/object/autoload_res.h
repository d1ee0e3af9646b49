// CGameObject::CAutoLoadRes: a resource a game object loads at its OnCreate
// and unloads at its OnDestroy, in registration order. Kinds derive from it
// and are made by core component factories for RegAutoLoadRes, which gives
// them their owner, name and file and flags them as owned (the owner deletes
// them); one made with an owner joins that owner's list at once and stays
// the maker's.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"
#include "gameobjects/object/game_object.h"

class CScriptGlobalVar;

class CGameObject::CAutoLoadRes : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // Without an owner the resource waits for RegAutoLoadRes; with one it joins its list.
    explicit CAutoLoadRes(CGameObject* owner = nullptr);
    // Leaves the owner's list and map.
    ~CAutoLoadRes() override;
    CAutoLoadRes(const CAutoLoadRes&) = delete;
    CAutoLoadRes& operator=(const CAutoLoadRes&) = delete;

    // → 1 when the resource loaded; Unload → 1. Nothing here.
    virtual int Load() { return 1; }
    virtual int Unload() { return 1; }
    // The text of the attached script variable when there is one, else the file ("" for none).
    virtual const char* GetFileName();

    void SetName(const char* name) { m_name = name; }
    void SetFile(const char* file) { m_file = file; }
    // A string script variable that names the file in place of SetFile's text (not owned).
    void SetFileVar(CScriptGlobalVar* var) { m_file_var = var; }
    const char* GetResName() const { return m_name.GetTextOrEmpty(); }
    CGameObject* GetOwner() const { return m_owner; }
    int IsOwned() const { return m_owned; }

private:
    friend class CGameObject;
    CSharedStr m_name;
    CSharedStr m_file;
    CScriptGlobalVar* m_file_var = nullptr;
    CGameObject* m_owner = nullptr;
    int m_owned = 0;
};
