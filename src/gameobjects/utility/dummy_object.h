// CDummyObject ("game_dummy"): a scriptable placeholder that lives beside the
// simulation rather than in it. The game begins it as a scene extension
// (OnCreate outside the simulation list, or BeginAsDummy for an object placed
// while the game runs) and ends it with OnDestroy; its script gets "OnBegin"
// after a successful start and "OnEnd" after the end. It gets no updates, so
// command lists and scheduled calls of its script never run. The groups and
// the game-play spawners and cover posts derive from it. Main thread only.
//
// CAIGroup ("game_ai_group"): a dummy that names a group of agents for the
// game-play layer.
#pragma once

#include "gameobjects/object/game_object.h"

#include <string>

class CCmdList;

class CDummyObject : public CGameObject {
    CV_DECLARE_RTTI()

public:
    CDummyObject(CGameBase* game, CSceneObject* scene_object) : CGameObject(game, scene_object) {}
    using CGameObject::OnCreate;
    using CGameObject::OnDestroy;

    const char* GetClassId() const override { return "game_dummy"; }
    int RTTI() override { return 23; }
    std::string GetEditorCategory() override { return "System"; }
    int IsSceneExtension() override { return 1; }
    // Begins the object outside the simulation list: OnCreate with its game → 1.
    int BeginAsDummy(CGameSceneIface* scene) override;
    // The game object's start, then "OnBegin" when it succeeded → the start's answer.
    int OnCreate(CGameBase* game) override;
    // The game object's end, then "OnEnd".
    void OnDestroy(CGameBase* game) override;
    using CGameObject::SetCmdList;
    // Takes the list as any object does, but a dummy never runs it: the first list given is
    // reported with one Error.
    int SetCmdList(CCmdList* list) override;

protected:
    // The game object's start (CGameObject::OnCreate) → its answer.
    virtual int BeginGameObject(CGameBase* game) { return CGameObject::OnCreate(game); }

private:
    bool m_cmd_list_reported = false;
};

class CAIGroup : public CDummyObject {
    CV_DECLARE_RTTI()

public:
    CAIGroup(CGameBase* game, CSceneObject* scene_object) : CDummyObject(game, scene_object) {}
    const char* GetClassId() const override { return "game_ai_group"; }
    int RTTI() override { return 7; }
};
