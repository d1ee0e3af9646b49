// What one case of a demo-engine test puts into the level: scene objects made by factory name,
// named and placed, the demo models among them, and the game objects bound to them, each started
// by the game's simulation. Clear (the case's end) takes the game objects out of the simulation,
// unbinds them and removes and deletes the scene objects.
#pragma once

#include "support/demo/demo_engine.h"

#include "foundation/math/vec3.h"
#include "game/client/client_game.h"
#include "gameobjects/object/game_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class CAnimModel;
class CScene;
class CSceneObject;

namespace corvane_test {

class CDemoPlacements {
public:
    explicit CDemoPlacements(CDemoEngine* engine) : m_engine(engine) {}
    ~CDemoPlacements() { Clear(); }
    CDemoPlacements(const CDemoPlacements&) = delete;
    CDemoPlacements& operator=(const CDemoPlacements&) = delete;

    // A scene object of the factory, named and placed at the point, in the level; null (a test
    // failure) when the factory makes none.
    CSceneObject* Place(const char* factory, const char* name, const Vec3& at);
    // A model node of the demo's model at the point, linked into the scene.
    CAnimModel* PlaceModel(const char* model, const char* name, const Vec3& at);
    // A game object of the class bound to the node, with the script (null: none), added to the
    // game's simulation (which starts it).
    template <typename TObject>
    TObject* Start(CSceneObject* node, const char* script = nullptr)
    {
        auto object = std::make_unique<TObject>(m_engine->Game(), node);
        TObject* made = object.get();
        Adopt(node, std::move(object), script);
        return made;
    }
    void Clear();

private:
    void Adopt(CSceneObject* node, std::unique_ptr<CGameObject> object, const char* script);

    CDemoEngine* m_engine;
    std::vector<std::unique_ptr<CGameObject>> m_game_objects;
    std::vector<CSceneObject*> m_placed;
};

// The level's guard fights a player it sees: a check of the player alone takes the guard's pistol
// and its senses and stops what it does, so that it stands by harmless (a test failure when the
// level has no guard holding its pistol).
void DisarmTheGuard(CScene* scene);

}  // namespace corvane_test
