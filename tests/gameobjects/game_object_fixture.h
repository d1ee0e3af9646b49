// Fixture of the game-object tests: the scene tests' core, script core,
// least game and test scene, with one game object "obj" bound to a helper at
// the origin whose script is the test's text, and a second helper "other".
#pragma once

#include "../scene/scene_fixture.h"

#include "foundation/cmdlist/cmd_list.h"
#include "gameobjects/object/game_object.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gameobjects_test {

class GameObjectTest : public scene_test::SceneObjectTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Unbinds and deletes the fixture's game objects (last made first) / that one now.
    void DropObjects();
    void DropObject(CGameObject* object);

    // A new game object of the class bound to a new scene object of the class (a helper) of that
    // name at the position, with the script text (empty: none) → the object (owned by the fixture,
    // deleted before its scene object).
    template <typename TObject = CGameObject, typename TSceneObject = CHelperObject>
    TObject* MakeObject(const std::string& name, const std::string& script, const Vec3& position = Vec3())
    {
        TSceneObject* placed = Make<TSceneObject>(name);
        auto object = std::make_unique<TObject>(m_game.get(), placed);
        TObject* made = object.get();
        Adopt(placed, std::move(object), script, position);
        return made;
    }
    // Places the scene object, binds the game object to it and gives the object the script.
    void Adopt(CSceneObject* placed, std::unique_ptr<CGameObject> object, const std::string& script,
               const Vec3& position);
    // The object's start as the game runs it (AddToSimulation).
    void Start(CGameObject* object) { ASSERT_EQ(m_game->AddToSimulation(object), 1); }
    // A new list "seq" of the container with the commands (name, parameter text), owned by the
    // caller; its records live as long as the fixture.
    CCmdList* NewCmdList(const char* container, const std::vector<std::pair<std::string, std::string>>& commands);
    // Every line written since the last call (errors and logs), joined by line breaks.
    std::string Lines() { return TakeLines(); }

    std::vector<std::unique_ptr<CGameObject>> m_objects;
    std::vector<std::unique_ptr<t_cmd_record>> m_cmd_records;
};

}  // namespace gameobjects_test

namespace gameobjects_test {

// Calls the script function of the object with the values → its result.
inline CScriptValue CallScript(CGameObject* object, const char* function, std::initializer_list<CScriptValue> values = {})
{
    CScriptObject::t_sfunc handle;
    handle.Bind(function, object);
    handle.Resolve();
    return handle.pcall(1, values);
}

}  // namespace gameobjects_test
