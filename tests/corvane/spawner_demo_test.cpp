// A spawner of NPCs for real: the whole engine on the demo level, with a
// trooper NPC of the demo soldier ("corvane_agent") standing on the floor as
// the pattern, a spawner whose script clones it three times when it begins
// and registers each copy, and a siren whose output sends "Ping" to the
// pattern's name. The copies are NPCs of their own and hear the siren; after
// the game state is saved and loaded through its file, the loaded spawner
// still knows the three saved copies by name and the siren still reaches each.
#include "foundation/fs_fixture.h"
#include "gameplay/squad_level.h"
#include "support/demo/demo_engine.h"

#include "core/entity/entity.h"
#include "core/entity/entity_mgr.h"
#include "core/server/engine_core.h"
#include "game/client/client_game.h"
#include "gameobjects/object/game_object.h"
#include "gameplay/placed/custom_spawner.h"
#include "gameplay/product/corvane_classes.h"
#include "geometry/model/anim_model.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class SpawnerDemo : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(m_engine.Game(), nullptr) << "the engine did not start";
        // The test's own classes and scripts, in the engine's copy of the demo (its working folder).
        fixture::WriteFile("DATA/ENTITIES/squad.edef", squad_level::Entities(CAnimModel::kFactoryName, "corvane_agent"));
        fixture::WriteFile("DATA/SCRIPTS/trooper.script", squad_level::kTrooperScript);
        fixture::WriteFile("DATA/SCRIPTS/spawner.script", squad_level::kSpawnerScript);
        ASSERT_EQ(m_engine.Core()->GetEntityMgr()->ParseFile("DATA\\ENTITIES\\squad.edef"), 1);
    }

    CScene* Scene() { return m_engine.Scene(); }
    CSceneObject* Place(CSceneObject* object, const char* name, const char* entity, const Vec3& at)
    {
        object->SetName(name);
        object->SetLayer(Scene()->GetLayer("default_layer"));
        Matrix44 tm;
        tm.SetIdentity();
        tm.SetTranslation(at);
        object->SetLocalTM(tm, 0);
        EXPECT_EQ(object->SetEntity(entity), 1) << entity;
        EXPECT_EQ(Scene()->GetObjects()->AddObject(object), 1) << name;
        EXPECT_EQ(object->EstablishSceneLinks(), 1) << name;
        return object;
    }
    CGameObject* GameObject(const char* name) { return squad_level::GameObjectNamed(*Scene(), name); }
    CCustomSpawner* Spawner() { return dynamic_cast<CCustomSpawner*>(GameObject("squad")); }
    void ExpectSimulatedNpc(const std::string& name)
    {
        CGameObject* npc = GameObject(name.c_str());
        EXPECT_NE(dynamic_cast<CCorvaneAgent*>(npc), nullptr) << name << " is an NPC";
        EXPECT_EQ(m_engine.Game()->FindGameObject(name.c_str()), npc) << name << " is simulated";
    }

    CDemoEngine m_engine{CORVANE_DEMO_DIR};
};

TEST_F(SpawnerDemo, ThreeNpcCopiesMadeWhenTheSpawnerBeginsHearTheLevelAfterASaveAndALoad)
{
    CClientGame* game = m_engine.Game();
    CSceneObject* floor = Scene()->ObjectForName("floor");
    ASSERT_NE(floor, nullptr);
    Vec3 low, high;
    floor->GetCurrentBox(&low, &high);
    const Vec3 middle(0.5f * (low.x + high.x), high.y, 0.5f * (low.z + high.z));

    // The level as the game begins it: the pattern NPC, the spawner and the siren, then the
    // simulation begun again as a level start begins it.
    auto* pattern = dynamic_cast<CAnimModel*>(Scene()->CreateByFactory(CAnimModel::kFactoryName));
    ASSERT_NE(pattern, nullptr);
    ASSERT_EQ(pattern->SetModel("DEMO\\soldier"), 1);
    Place(pattern, "pattern", "trooper", middle);
    Place(static_cast<CSceneObject*>(Scene()->CreateByFactory("helper")), "squad", "squad_spawner", middle);
    CSceneObject* siren = Place(static_cast<CSceneObject*>(Scene()->CreateByFactory("helper")), "siren",
                                "siren", middle);
    ASSERT_NE(siren->GetEntity(), nullptr);
    siren->GetEntity()->AddTarget("Sound", "pattern", "Ping");
    ASSERT_NE(dynamic_cast<CCorvaneAgent*>(GameObject("pattern")), nullptr) << "the entity makes a corvane_agent";
    ASSERT_EQ(game->EndSimulation(), 1);
    ASSERT_EQ(game->BeginSimulation(0, 0), 1);
    m_engine.RunFrames(2);

    ASSERT_NE(Spawner(), nullptr);
    const std::vector<std::string> copies = squad_level::CopyNames(*Spawner());
    ASSERT_EQ(copies.size(), 3u);
    for (const std::string& copy : copies) {
        EXPECT_NE(copy, "pattern");
        ExpectSimulatedNpc(copy);
    }
    std::vector<std::string> everyone = copies;
    everyone.push_back("pattern");
    EXPECT_EQ(squad_level::SoundTheSiren(*Scene(), everyone), (std::vector<int32_t>{1, 1, 1, 0}));

    ASSERT_EQ(game->SaveGameState("squad.sav"), 1);
    ASSERT_EQ(game->LoadGameState("squad.sav"), 1);
    m_engine.RunFrames(2);
    ASSERT_NE(Spawner(), nullptr);
    EXPECT_EQ(Spawner()->m_pattern_obj.Get(), Scene()->ObjectForName("pattern")) << "its reference read by name";
    // The loaded spawner began itself again and made copies of its own; the saved ones are among
    // those it knows, found again by name, still NPCs, and they hear the siren again.
    const std::vector<std::string> known = squad_level::CopyNames(*Spawner());
    for (const std::string& copy : copies) {
        EXPECT_NE(std::find(known.begin(), known.end(), copy), known.end()) << copy;
        ExpectSimulatedNpc(copy);
    }
    EXPECT_EQ(squad_level::SoundTheSiren(*Scene(), everyone), (std::vector<int32_t>{2, 2, 2, 0}));
}

}  // namespace
