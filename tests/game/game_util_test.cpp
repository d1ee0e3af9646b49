// The game utilities: prefabs, clones, destroying, script walks, freezing,
// link matrices and the timed debug primitives on the recording device.
#include "game_base_fixture.h"

#include "script/compile/global_block.h"

#include <gmock/gmock.h>

namespace game_test {
namespace {

using testing::ElementsAre;

const char* const kRelayBody = R"({
    events
    {
        { event_id "Open" "" }
    }
    properties
    {
    }
})";

// "SpawnPrefab" or "CloneObject" through the script function → the name it answers.
std::string PlaceByScript(CGameBase& game, const char* function, const char* first, const char* second)
{
    std::vector<CScriptValue> values;
    values.push_back(CScriptValue::String(first));
    values.push_back(CScriptValue::String(second));
    for (float coordinate : {1.0f, 2.0f, 3.0f})
        values.push_back(CScriptValue::Float(coordinate));
    t_script_params params{values.data(), int32_t(values.size())};
    CScriptValue result;
    EXPECT_EQ(game.CallExportFunc(game.GetExportedFuncHandle(function), &params, &result), 1);
    // A null string becomes "(null)", so the tests can tell it from the empty name that a failed
    // placement answers. The parameter values are still alive while the result is read.
    return result.value.s ? result.value.s : "(null)";
}

TEST_F(GameBaseTest, SpawnedObjectsAreNamedUniquelyAndJoinTheSimulation)
{
    // The generated names count up: spawned_0, then spawned_1. A wanted name is used as it is
    // while it is free; once taken it gets a number at its end, so the second box becomes box0.
    EXPECT_EQ(PlaceByScript(*m_game, "SpawnPrefab", "crate", ""), "spawned_0");
    EXPECT_EQ(PlaceByScript(*m_game, "SpawnPrefab", "crate", ""), "spawned_1");
    EXPECT_EQ(PlaceByScript(*m_game, "SpawnPrefab", "crate", "box"), "box");
    EXPECT_EQ(PlaceByScript(*m_game, "SpawnPrefab", "crate", "box"), "box0");
    auto* spawned = dynamic_cast<CTestSceneObject*>(m_scene->FindObjectByName("spawned_0"));
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(spawned->m_flags & SOF_RUNTIME, SOF_RUNTIME);
    EXPECT_EQ(spawned->m_position.z, 3.0f);
    EXPECT_EQ(m_game->GetSimulationList().GetCount(), 4);
    EXPECT_EQ(std::vector<std::string>(Journal().begin(), Journal().begin() + 3),
              (std::vector<std::string>{"spawned_0 Init", "spawned_0 OnCreate", "spawned_0 OnBegin"}));

    // The failure goes to the game's coloured print and not to the error log that CloneObject uses
    // for an unknown template. The script gets an empty name.
    EXPECT_EQ(PlaceByScript(*m_game, "SpawnPrefab", "missing", ""), "");
    ASSERT_EQ(m_game->m_printed.size(), 1u);
    EXPECT_EQ(m_game->m_printed[0].second, "Cannot create prefab object \"missing\"");
    EXPECT_EQ(m_game->m_printed[0].first, 0xFF0000u);
}

TEST_F(GameBaseTest, DummyObjectsBeginThemselvesInsteadOfJoiningTheSimulation)
{
    struct CDummyPrefabs : CTestPrefabMgr {
        CBaseObject* LoadPrefab(CBaseObject* scene, const char* name, uint32_t flags) override
        {
            auto* object = static_cast<CTestSceneObject*>(CTestPrefabMgr::LoadPrefab(scene, name, flags));
            // The mark is set inside LoadPrefab(), before the game gets the object back, so
            // SpawnPrefab() already sees a dummy when it decides whether the object joins the
            // simulation.
            object->m_game_object->m_dummy = 1;
            return object;
        }
    };
    struct CDummyCore : CGameTestCore {
        using CGameTestCore::CGameTestCore;
        CPrefabMgrIface* GetPrefabMgr() override { return &m_dummies; }
        CDummyPrefabs m_dummies;
    };
    CDummyCore core(m_root.Root());
    core.SetScene(m_scene.get());
    CTestGame game(&core);
    EXPECT_STREQ(game.SpawnPrefab("marker", "m", Vec3()), "m");
    EXPECT_THAT(Journal(), ElementsAre("m Init", "m begun as dummy"));
    EXPECT_EQ(game.GetSimulationList().GetCount(), 0);
    // The scene is the fixture's, so the local core lets go of it before it dies. The game was
    // declared after the core and is therefore destroyed before it.
    core.SetScene(nullptr);
}

TEST_F(GameBaseTest, ClonesAreNamedAfterTheTemplateAndTakeItsOutputs)
{
    std::unique_ptr<CEntityDef> def = entity_stand_ins::ReadDef("relay", kRelayBody);
    ASSERT_NE(def, nullptr);
    CTestSceneObject* door = m_scene->Add("door_7", SOF_CLONE_CLEARED);
    door->m_geometry_node = 1;
    door->SetEntity(def.get());
    door->m_entity->AddTarget("Open", "door_7", "Open");
    door->m_entity->AddTarget("Open", "lamp", "Open");

    // The clone's name comes from the template: the number at the end of door_7 goes up to door_8.
    // The second argument has no effect on the name.
    EXPECT_EQ(PlaceByScript(*m_game, "CloneObject", "door_7", "ignored"), "door_8");
    auto* clone = dynamic_cast<CTestSceneObject*>(m_scene->FindObjectByName("door_8"));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->m_flags, uint32_t(SOF_RUNTIME)) << "0x100 cleared, 0x2000 set";
    EXPECT_EQ(clone->m_switched_on, 1);
    EXPECT_EQ(clone->m_position.x, 1.0f);
    const CEntity::t_output* open = clone->m_entity->FindEvent("Open");
    ASSERT_NE(open, nullptr);
    // An output that aimed at the template itself now aims at the clone, so door_8 opens itself
    // and not door_7. The target lamp is taken over unchanged, and the template keeps its own
    // target, so the two do not share their output records.
    EXPECT_STREQ(open->m_targets[0]->m_target.GetText(), "door_8");
    EXPECT_STREQ(open->m_targets[1]->m_target.GetText(), "lamp");
    EXPECT_STREQ(door->m_entity->FindEvent("Open")->m_targets[0]->m_target.GetText(), "door_7");
    EXPECT_NE(clone->m_game_object->GetSimNode(), nullptr);

    EXPECT_EQ(PlaceByScript(*m_game, "CloneObject", "nobody", "x"), "");
    EXPECT_EQ(TakeErrors(), "Cannot find template object \"nobody\"\n");
    EXPECT_EQ(PlaceByScript(*m_game, "CloneObject", "", "x"), "");
    // Both entities were built on the definition, which is a local of this test and dies at its
    // end, while the scene lives on in the fixture. The clone and the template must go first, or
    // they would be left with a definition that no longer exists.
    EXPECT_EQ(m_game->DestroyObject("door_8"), 1);
    m_scene->DeleteObject(door);
}

TEST_F(GameBaseTest, DestroyObjectRemovesWithNotifyAndDeletes)
{
    CTestSceneObject* crate = m_scene->Add("crate");
    m_game->AddToSimulation(crate->m_game_object);
    Journal().clear();
    EXPECT_EQ(m_game->DestroyObject("crate"), 1);
    // DestroyObject() works at once, without the deletion queue, and in another order than
    // ProcessDeletions(): the removal with its event 10 comes before OnEnd, and the links are
    // released before the game object is deleted.
    EXPECT_THAT(Journal(), ElementsAre("crate OnDestroy", "crate event 10", "crate OnEnd", "crate ReleaseLinks",
                                       "crate deleted", "crate scene object deleted"));
    EXPECT_EQ(m_game->DestroyObject("crate"), 0);
}

TEST_F(GameBaseTest, FreezeObjectsByIdFreezesExactlyTheMatches)
{
    // The names probe the pattern "crate*": the first two match, barrel does not, and xcrate shows
    // that the match starts at the beginning of the name. crate_unsimulated would match too but is
    // not in the simulation, so it stays unfrozen.
    for (const char* name : {"crate_a", "crate_b", "barrel", "xcrate"})
        m_game->AddToSimulation(m_scene->Add(name)->m_game_object);
    m_scene->Add("crate_unsimulated");
    std::vector<CScriptValue> values;
    values.push_back(CScriptValue::Bool(1));
    values.push_back(CScriptValue::String("crate*"));
    t_script_params params{values.data(), 2};
    CScriptValue result;
    ASSERT_EQ(m_game->CallExportFunc(m_game->GetExportedFuncHandle("FreezeObjectsById"), &params, &result), 1);
    EXPECT_EQ(result.value.i, 1);
    for (auto& object : m_scene->m_objects) {
        const bool frozen = object->m_flags & SOF_FROZEN;
        EXPECT_EQ(frozen, object->m_name == "crate_a" || object->m_name == "crate_b") << object->m_name;
    }
    EXPECT_EQ(TakeLines(), "Freezing object \"crate_a\"\nFreezing object \"crate_b\"\n");
    // The first object is still named crate_a, so "spec*" can match it through its second name
    // alone. The 0 unfreezes, and the log line also shows the second name.
    m_scene->m_objects[0]->m_second_name = "special";
    EXPECT_EQ(m_game->FreezeObjects(0, "spec*", 1), 1);
    EXPECT_EQ(m_scene->m_objects[0]->m_flags & SOF_FROZEN, 0u);
    EXPECT_EQ(TakeLines(), "Unfreezing object \"special\"\n");
}

TEST_F(GameBaseTest, ScriptWalksVisitEveryGameObjectAndEverySceneObject)
{
    // The two functions add different weights to one counter, so a single number shows both walks:
    // 1 for a game object and 10 for a scene object. Two simulated objects and three scene objects
    // give 2 * 1 + 3 * 10 = 32, and the walk with the absent function adds nothing.
    GiveScript("variables G { int visits = 0; }\n"
               "Visit(string n, handle h) { global.visits += 1; return 1; }\n"
               "Name(string n) { global.visits += 10; return 1; }\n"
               "Visits { return global.visits; }\n");
    for (const char* name : {"a", "b"})
        m_game->AddToSimulation(m_scene->Add(name)->m_game_object);
    m_scene->Add("c");
    EXPECT_EQ(m_game->ScriptProcessGameObjects(m_game.get(), "Visit"), 1);
    EXPECT_EQ(m_game->ScriptProcessGameObjects(m_game.get(), "Absent"), 0);
    EXPECT_EQ(m_game->ScriptProcessSceneObjects(m_game.get(), "Name"), 0) << "answers 0 in any case";
    CScriptObject::t_sfunc visits;
    visits.Bind("Visits", m_game.get());
    visits.Resolve();
    EXPECT_EQ(visits.pcall(0, {}).value.i, 32);
}

TEST_F(GameBaseTest, LinkInfosKeepACopyByName)
{
    float matrix[12];
    for (int i = 0; i < 12; ++i)
        matrix[i] = float(i);
    EXPECT_EQ(m_game->GetLinkInfo("hand"), nullptr);
    EXPECT_EQ(m_game->SetLinkInfo("hand", matrix), 1);
    matrix[0] = 99.0f;
    ASSERT_NE(m_game->GetLinkInfo("hand"), nullptr);
    EXPECT_EQ(m_game->GetLinkInfo("hand")[0], 0.0f);
    EXPECT_EQ(m_game->GetLinkInfo("hand")[11], 11.0f);
}

// A 2 s line added at 10 is opaque at 10, about half transparent at 11 and gone after 12.
TEST_F(GameBaseTest, DebugLinesFadeOverTheirLifeAndGoAfterIt)
{
    m_game->m_time = 10.0f;
    m_game->AddDebugLine(Vec3(0, 0, 0), Vec3(1, 0, 0), 0x00FF0000, 2.0f);
    m_game->AddDebugCross(Vec3(0, 0, 0), 1.0f, 0x0000FF00, 0.5f);
    const struct {
        float time;
        uint32_t alpha;
    } kCases[] = {{10.0f, 255}, {11.0f, 127}};
    // The alpha falls with the part of the life that is left. At 10 the whole 2 s remain, which
    // gives 255; at 11 half remains, and 255 * 0.5 = 127.5 is cut to 127. The cross lives 0.5 s
    // and is gone at the second draw.
    for (const auto& c : kCases) {
        m_device.m_lines.clear();
        EXPECT_EQ(m_game->DrawDebugPrimitives(c.time), 1);
        ASSERT_FALSE(m_device.m_lines.empty()) << c.time;
        const CRecordingRendDevice::t_line& line = m_device.m_lines.front();
        EXPECT_EQ(line.colour >> 24, c.alpha) << c.time;
        EXPECT_EQ(line.colour & 0xFFFFFF, 0xFF0000u);
    }
    EXPECT_EQ(m_game->GetDebugPrimitives().GetCount(), 1) << "the cross ended at 10.5";
    m_device.ClearJournal();
    m_device.m_lines.clear();
    m_game->DrawDebugPrimitives(12.01f);
    EXPECT_TRUE(m_device.m_lines.empty());
    EXPECT_EQ(m_game->GetDebugPrimitives().GetCount(), 0);
    m_device.ClearJournal();
    m_game->DrawDebugPrimitives(13.0f);
    EXPECT_TRUE(m_device.Lines("SetRenderState").empty()) << "an empty list draws nothing";
}

TEST_F(GameBaseTest, DebugDrawingPushesBlendingAndPopsIt)
{
    t_oriented_box box;
    box.extents[0] = box.extents[1] = box.extents[2] = 1.0f;
    m_game->AddDebugBox(box, 0xFFFFFFFF, 1.0f);
    // Blending is switched off beforehand so that a state left on by the drawing would show in the
    // check below.
    m_device.SetRenderState(RENDERSTATE_ALPHABLENDENABLE, 0);
    m_game->DrawDebugPrimitives(0.0f);
    EXPECT_EQ(m_device.GetRenderState(RENDERSTATE_ALPHABLENDENABLE), 0) << "popped again";
    EXPECT_FALSE(m_device.m_lines.empty()) << "the box is drawn as lines";
    m_game->ClearDebugPrimitives();
    EXPECT_EQ(m_game->GetDebugPrimitives().GetCount(), 0);
}

TEST(DebugPrimitivePoolTest, RecordsComeFromTheSharedPoolAndGoBackToIt)
{
    {
        CDebugPrimitives first, second;
        // Odd numbers go to the first list and even ones to the second, 150 records each. That is
        // why clearing the first list leaves 150 of the 300 live in the pool they share.
        for (int i = 0; i < 300; ++i)
            (i % 2 ? first : second).AddLine(0.0f, Vec3(), Vec3(), 0, 1.0f);
        ASSERT_NE(CSharedNodePool<CDebugPrimitives::t_primitive>::Get(), nullptr);
        EXPECT_EQ(CSharedNodePool<CDebugPrimitives::t_primitive>::Get()->GetLiveCount(), 300);
        // The 300 records need a second block, so one block holds fewer than 300. Both lists draw
        // from the same blocks.
        EXPECT_EQ(CSharedNodePool<CDebugPrimitives::t_primitive>::Get()->GetBlockCount(), 2);
        first.Clear();
        EXPECT_EQ(CSharedNodePool<CDebugPrimitives::t_primitive>::Get()->GetLiveCount(), 150);
    }
    // Both lists went out of scope with the block above. The second still held its 150 records
    // then, so its destructor has to give them back before the pool can go.
    EXPECT_EQ(CSharedNodePool<CDebugPrimitives::t_primitive>::Get(), nullptr) << "the last owner frees the pool";
}

}  // namespace
}  // namespace game_test
