// A cover post of the NPC and AI-scene tests: a game object answering the
// cover-post interface with its lock flag, occupant and use flags as the test
// sets them.
#pragma once

#include "core/core_imports.h"
#include "gameobjects/object/game_object.h"
#include "npc/npc_imports.h"

namespace npc_test {

class CTestPost : public CGameObject, public CCustomPalpostIface {
public:
    using CGameObject::CGameObject;
    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        if (void* iface = AnswerCoreIface<CCustomPalpostIface>(this, crc, code))
            return iface;
        return CGameObject::QueryInterface(crc, code);
    }
    uint32_t GetLockedFlag() override { return locked; }
    void SetLockedFlag(uint32_t flag) override { locked = flag; }
    CGameObject* GetLockedAgent() override { return occupant; }
    void SetLockedAgent(CGameObject* agent) override { occupant = agent; }
    uint32_t GetUseFlags() override { return use; }
    uint32_t locked = 0;
    uint32_t use = 0;
    CGameObject* occupant = nullptr;
};

}  // namespace npc_test
