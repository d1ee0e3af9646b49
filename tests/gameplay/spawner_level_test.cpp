// The spawner in a level as the game runs it: a real scene read from its text
// form, the rules game, entity classes that make the objects' game objects
// and scripts. The spawner's script clones the pattern three times when it
// begins and registers each copy; a siren's output sends "Ping" to the
// pattern's name. After the game state is saved and loaded again through its
// file, the loaded spawner still knows the copies by name and the siren still
// reaches each of them.
#include "game/game_base_fixture.h"
#include "level_reload.h"
#include "squad_level.h"

#include "core/entity/entity.h"
#include "foundation/rtti/link_lists.h"
#include "gameobjects/object/game_object.h"
#include "gameplay/custom_game.h"
#include "gameplay/placed/custom_spawner.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_objects.h"
#include "scene/object/scene_object.h"

#include <algorithm>
#include <string>
#include <vector>

namespace gameplay_test {
namespace {

class SpawnerLevelTest : public game_test::GameBaseTest {
protected:
    void SetUp() override
    {
        GameBaseTest::SetUp();
        ASSERT_EQ(GetCoreLinkList().Walk(m_engine.get()), 0);
        fixture::WriteFile(m_root / "DATA/ENTITIES/level.edef", squad_level::Entities("CSceneObject", "game_base"));
        ASSERT_EQ(m_engine->LoadDataDefinitions(), 1) << TakeErrors();
        m_script_core.m_files["DATA\\SCRIPTS\\trooper.script"] = squad_level::kTrooperScript;
        m_script_core.m_files["DATA\\SCRIPTS\\spawner.script"] = squad_level::kSpawnerScript;
        m_script_core.m_paths_core = m_engine.get();
        m_rules = std::make_unique<CCustomGame>(m_engine.get());
        m_engine->PushGame(m_rules.get());

        // The level as the editor writes it, then read as a level load does.
        CScene written(m_engine.get());
        m_engine->SetScene(&written);
        Place(&written, "pattern", "trooper");
        Place(&written, "squad", "squad_spawner");
        CSceneObject* siren = Place(&written, "siren", "siren");
        ASSERT_NE(siren->GetEntity(), nullptr);
        siren->GetEntity()->AddTarget("Sound", "pattern", "Ping");
        m_level = ReloadAsLevel(m_engine.get(), written);
        ASSERT_NE(m_level, nullptr) << TakeErrors();
        TakeLines();
    }
    void TearDown() override
    {
        if (m_rules)
            m_rules->EndSimulation();
        m_engine->SetScene(m_scene.get());
        m_level.reset();
        m_engine->PopGame();
        m_rules.reset();
        GameBaseTest::TearDown();
    }

    static CSceneObject* Place(CScene* scene, const char* name, const char* entity)
    {
        auto* object = static_cast<CSceneObject*>(scene->CreateByFactory("helper"));
        object->SetName(name);
        object->SetLayer(scene->GetLayer("default_layer"));
        EXPECT_EQ(object->SetEntity(entity), 1) << entity;
        EXPECT_EQ(scene->GetObjects()->AddObject(object), 1);
        return object;
    }
    CCustomSpawner* Spawner() { return dynamic_cast<CCustomSpawner*>(squad_level::GameObjectNamed(*m_level, "squad")); }
    std::vector<std::string> Copies() { return squad_level::CopyNames(*Spawner()); }
    std::vector<int32_t> SoundTheSiren(const std::vector<std::string>& names)
    {
        return squad_level::SoundTheSiren(*m_level, names);
    }

    std::unique_ptr<CCustomGame> m_rules;
    std::unique_ptr<CScene> m_level;
};

TEST_F(SpawnerLevelTest, TheCopiesMadeAtTheStartStillHearTheLevelAfterASaveAndALoad)
{
    ASSERT_EQ(m_rules->BeginSimulation(0, 0), 1);
    ASSERT_NE(Spawner(), nullptr);
    const std::vector<std::string> copies = Copies();
    ASSERT_EQ(copies.size(), 3u) << TakeErrors();
    for (const std::string& copy : copies)
        EXPECT_NE(copy, "pattern");
    std::vector<std::string> everyone = copies;
    everyone.push_back("pattern");
    EXPECT_EQ(SoundTheSiren(everyone), (std::vector<int32_t>{1, 1, 1, 0}));

    const std::string file = m_root / "squad.sav";
    ASSERT_EQ(m_rules->SaveGameState(file.c_str()), 1) << TakeErrors();
    ASSERT_EQ(m_rules->LoadGameState(file.c_str()), 1) << TakeErrors();
    ASSERT_NE(Spawner(), nullptr);
    EXPECT_EQ(Spawner()->m_pattern_obj.Get(), m_level->FindObject("pattern")) << "its reference read by name";
    // The loaded spawner began itself again (a dummy runs "OnBegin" whether the begin events run or
    // not), so its script made copies of its own; the saved ones are among those it knows, found
    // again by name, and still hear the siren.
    const std::vector<std::string> known = Copies();
    for (const std::string& copy : copies)
        EXPECT_NE(std::find(known.begin(), known.end(), copy), known.end()) << copy;
    EXPECT_EQ(SoundTheSiren(everyone), (std::vector<int32_t>{2, 2, 2, 0}));
}

}  // namespace
}  // namespace gameplay_test
