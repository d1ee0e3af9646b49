// CCustomEntityBase: the entity base of the game's custom objects (the
// spawner's entity class derives from it). It adds nothing to CEntity; the
// owner operations come from the classes that derive from it.
#pragma once

#include "core/entity/entity.h"

class CCustomEntityBase : public CEntity {
public:
    // CEntity's constructor with both (neither is owned).
    CCustomEntityBase(CEntityDef* def, CBaseObject* owner) : CEntity(def, owner) {}
};
