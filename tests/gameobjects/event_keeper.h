// A game object that keeps the events delivered to it, for the tests that
// check what a game object was sent.
#pragma once

#include "gameobjects/object/game_object.h"

#include <vector>

namespace gameobjects_test {

class CEventKeeper : public CGameObject {
public:
    using CGameObject::CGameObject;
    int OnEvent(const CGameObjectEvent& event) override
    {
        events.push_back(event);
        return 1;
    }
    std::vector<CGameObjectEvent> events;
};

}  // namespace gameobjects_test
