// The groups that act on the members of the group helper (CGroupObj) they are
// bound to; the game refuses to bind them to any other scene object.
//
// CVisGroup ("game_visgrp"): Show hides or shows every live member (the
// hidden bit of its flag word). Registered as a CDummyObject.
//
// CPhysGroup ("game_physgrp"): EnablePhysics / FreezePhysics switch the
// physics of every member that is a geometry node; a group saved while frozen
// freezes its members again after the save is read.
//
// Both are dummies (begun beside the simulation). Main thread only.
#pragma once

#include "gameobjects/utility/dummy_object.h"

#include <vector>

// The live members of the object's group helper → 1; 0 without a scene object or when it is no
// group helper.
int CollectGroupMembers(CGameObject* group, std::vector<CSceneObject*>* members);
// Only group helpers (CGroupObj and its descendants) → 1.
int IsGroupHelper(CBaseObject* scene_object);

class CVisGroup : public CDummyObject {
public:
    CVisGroup(CGameBase* game, CSceneObject* scene_object);
    const char* GetClassId() const override { return "game_visgrp"; }
    int RTTI() override { return 30; }
    std::string GetEditorCategory() override { return "Groups"; }
    int IsCompatible(CBaseObject* scene_object) override { return IsGroupHelper(scene_object); }
    // Clears (flag set) or sets the hidden bit of every live member → 1; 0 without members.
    virtual int Show(int flag);
};

class CPhysGroup : public CDummyObject {
    CV_DECLARE_RTTI()

public:
    static constexpr int32_t kRecordVersion = 1;

    CPhysGroup(CGameBase* game, CSceneObject* scene_object);
    const char* GetClassId() const override { return "game_physgrp"; }
    int RTTI() override { return 31; }
    std::string GetEditorCategory() override { return "Groups"; }
    int IsCompatible(CBaseObject* scene_object) override { return IsGroupHelper(scene_object); }

    // The simulation object's data, then INTEGER 1 and m_frozen.
    bool WriteObject(COStream* stream, void* context) override;
    // The simulation object's data, then INTEGER 1 and an INTEGER for m_frozen; false at a wrong
    // token (m_frozen kept).
    bool ReadObject(CIStream* stream, void* context) override;
    // FreezePhysics(m_frozen) when it is set, then the simulation object's step.
    int PostRead() override;

    // Asks every geometry-node member to switch its physics on or off; a refusal logs
    // "Cannot enable/disable physics state of \"<member>\"" → 1; 0 without members.
    virtual int EnablePhysics(int flag);
    // The same with the freeze switch ("freeze"/"unfreeze"), then m_frozen = flag → 1.
    virtual int FreezePhysics(int flag);
    int32_t GetFrozen() const { return m_frozen; }

private:
    // Asks every geometry-node member through the switch; refusals logged with the verb → 1.
    int SwitchMembers(int (*ask)(CSceneObject*, int), int flag, const char* verb);

    int32_t m_frozen = 0;
};
