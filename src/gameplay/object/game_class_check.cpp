// The compatibility check the game-play classes share.
#include "gameplay/object/game_class_check.h"

#include "geometry/model/anim_model.h"
#include "gameobjects/object/game_object.h"

// Tells whether a scene object suits a game class: one test looks for an animated model, the other
// asks the object itself and logs a refusal if given a log.
int IsAnimModelObject(CBaseObject* scene_object) { return dynamic_cast<CAnimModel*>(scene_object) ? 1 : 0; }

bool ValidateGameClass(CGameObject* object, CBaseObject* log, const char* label)
{
    if (object->IsCompatible(object->GetSceneObj()))
        return true;
    if (log)
        log->Error("!!! Fatal Error: '%s' is not compatible with %s game class", object->GetName(), label);
    return false;
}
