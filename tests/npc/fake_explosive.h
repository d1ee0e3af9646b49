// A stand-in for an explosive item's game object, under the rules' class name
// "CCustomExplosive": a grenade that keeps what it was told (picked up, armed,
// released by whom). Shared by the NPC and the game-play tests.
#pragma once

#include "gameobjects/object/game_object.h"
#include "npc/npc_imports.h"

class CFakeExplosive : public CGameObject, public CCustomExplosiveIface {
    CV_DECLARE_RTTI()

public:
    using CGameObject::CGameObject;
    void* QueryInterface(uint32_t crc, uint32_t code) override;
    bool IsGrenade() override { return true; }
    bool MayBePickedUp() override { return may_pick; }
    void OnPickedUp() override { ++picked; }
    void SetReleasedBy(CBaseObject* object) override { released_by = object; }
    void Arm() override { ++armed; }
    CBaseObject* GetThrower() override { return released_by; }

    bool may_pick = true;
    int picked = 0;
    int armed = 0;
    CBaseObject* released_by = nullptr;
};
