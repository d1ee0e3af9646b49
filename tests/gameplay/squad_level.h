// The squad level of the spawner tests, shared by the gameplay level test and
// the demo-level test: a trooper class (the pattern) whose script counts the
// "Ping"s it hears, a spawner class whose script clones the object its
// "cloned_object" names three times when it begins and registers each copy,
// and a siren class whose output "Sound" the tests aim at the pattern. The
// files the classes name are "trooper.script" and "spawner.script".
#pragma once

#include "core/entity/entity.h"
#include "gameobjects/object/game_object.h"
#include "gameplay/placed/custom_spawner.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace squad_level {

// The classes "trooper" (of the scene class and game class given), "squad_spawner" and "siren".
inline std::string Entities(const char* trooper_class, const char* trooper_game_class)
{
    return std::string("trooper\n{\n    annotations { classid \"") + trooper_class + "\" \"\" gameclassid \"" +
           trooper_game_class + R"(" "" script "trooper.script" "" }
    events
    {
        { event_id "Ping" "" script_handler "OnPing" "" }
    }
}
squad_spawner
{
    annotations { classid "CSceneObject" "" gameclassid "custom_spawner" "" script "spawner.script" "" }
}
siren
{
    annotations { classid "CSceneObject" "" gameclassid "game_base" "" }
    events
    {
        { event_id "Sound" "" }
    }
}
)";
}

constexpr const char* kTrooperScript = R"(variables G { int pings = 0; }
OnPing() { global.pings = global.pings + 1; }
Pings() { return global.pings; }
)";

// A dummy is never updated: the copies are made when it begins.
constexpr const char* kSpawnerScript = R"(variables G { string cloned_object = "pattern"; }
OnBegin()
{
    RegisterClone(FindGameObject(game.cfunc.CloneObject(global.cloned_object, "", 10.0, 0.0, 0.0)));
    RegisterClone(FindGameObject(game.cfunc.CloneObject(global.cloned_object, "", 20.0, 0.0, 0.0)));
    RegisterClone(FindGameObject(game.cfunc.CloneObject(global.cloned_object, "", 30.0, 0.0, 0.0)));
}
)";

// The game object of the scene's object of that name, or null.
inline CGameObject* GameObjectNamed(CScene& scene, const char* name)
{
    CSceneObject* placed = scene.FindObject(name);
    return placed ? dynamic_cast<CGameObject*>(placed->GetBoundGameObject()) : nullptr;
}

// The names of the spawner's live copies, sorted.
inline std::vector<std::string> CopyNames(const CCustomSpawner& spawner)
{
    std::vector<std::string> names;
    for (CGameObject* copy : spawner.GetLiveClones())
        names.push_back(copy->GetName());
    std::sort(names.begin(), names.end());
    return names;
}

// Sounds the scene's "siren" → the pings each object of the names has counted (-1: no game object).
inline std::vector<int32_t> SoundTheSiren(CScene& scene, const std::vector<std::string>& names)
{
    CSceneObject* siren = scene.FindObject("siren");
    EXPECT_TRUE(siren && siren->GetEntity());
    CScriptValue result;
    if (siren && siren->GetEntity()) {
        EXPECT_EQ(siren->GetEntity()->InvokeEvent("Sound", nullptr, 0, &result, 0), 1);
    }
    std::vector<int32_t> pings;
    for (const std::string& name : names) {
        CGameObject* object = GameObjectNamed(scene, name.c_str());
        CScriptObject::t_sfunc handle;
        if (object) {
            handle.Bind("Pings", object);
            handle.Resolve();
        }
        pings.push_back(object ? handle.pcall(1, {}).value.i : -1);
    }
    return pings;
}

}  // namespace squad_level
