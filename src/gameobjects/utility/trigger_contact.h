// CContactTrigger ("game_contact_trigger"): a game object placed on a volume
// whose contacts reach its script ("OnSObjBeginContact", "OnSObjEndContact")
// and whose script can start one of the entity's command sequences
// ("ExecuteCmdSequence"). Registered as a CGameObject. Main thread only.
#pragma once

#include "gameobjects/object/game_object.h"

class CContactTrigger : public CGameObject {
public:
    CContactTrigger(CGameBase* game, CSceneObject* scene_object);
    const char* GetClassId() const override { return "game_contact_trigger"; }
    // Attaches the entity's command sequence of that name from its first command → 1; 1 without
    // an entity (nothing happens); 0 with the white console line "'%.3f' - Trigger '%s' cannot
    // execute cmd sequence '%s'" when the entity has no such sequence.
    int ExecuteCmdSequence(const char* name);
};
