// The demo level's utility objects for real: the whole engine on the demo
// level with the rules game and a scripted input system (as a player plays
// it). Holding W walks the player from its start over the step pad, a contact
// trigger: its contact with the player's body reaches its script, which
// unfreezes the physics group that held two crates in the air, so that they
// fall, and gives the dynamic timer a receiver that rings the ring lamp (a
// modifier) once a second later, lifting it to its mark. All the while the
// dummy and the AI group have begun, the group holding the level's two NPCs,
// and the debug object is called at every update, referring to the player.
#include "demo_fire.h"
#include "support/demo/demo_engine.h"

#include "game/client/client_game.h"
#include "game/startup/input_script.h"
#include "game/startup/scripted_input.h"
#include "game/ui/ui_mgr.h"
#include "gameobjects/utility/debug_object.h"
#include "gameobjects/utility/dummy_object.h"
#include "gameobjects/utility/entity_timers.h"
#include "gameobjects/utility/group_objects.h"
#include "gameobjects/utility/modifier_obj.h"
#include "gameplay/custom_game.h"
#include "scene/graph/scene.h"
#include "scene/object/group_obj.h"
#include "scene/object/scene_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

std::vector<t_script_input> g_script;
CScriptedInput* g_input = nullptr;

CInputSystem* CreateScriptedInput(CClientGame*)
{
    g_input = new CScriptedInput(g_script);
    return g_input;
}

// The int a script function of the object answers without arguments.
int ScriptInt(CGameObject* object, const char* function)
{
    CScriptObject::t_sfunc handle;
    handle.Bind(function, object);
    handle.Resolve();
    return handle.pcall(1, {}).value.i;
}

TEST(UtilityObjectsDemo, TheStepPadDropsTheGroupsCratesAndTheTimerRingsTheLampOnce)
{
    // W held for 0.75 s from frame 10 (frames count from the press-fire screen's end).
    std::string error;
    ASSERT_TRUE(ReadInputScript("at 10 key 17 down\n+45 key 17 up\n", &g_script, &error)) << error;
    CClientGame::SetInputSystemCreate(CreateScriptedInput);
    CDemoEngine engine(CORVANE_DEMO_DIR,
                       std::vector<std::string>{"string game_client_factory = \"custom_game_client\";"});
    CClientGame::SetInputSystemCreate(nullptr);
    auto* game = dynamic_cast<CCustomGame*>(engine.Game());
    ASSERT_NE(game, nullptr) << "the engine did not start the rules game";
    ASSERT_NE(g_input, nullptr);
    game->SetFixedTimeStep(1, kFrame);
    static_cast<CUIMgr*>(game->GetUIMgr())->CallGameMenu(1);
    engine.RunFrames(2);
    corvane_test::PressFire(game);
    int frame = 0;
    const auto run_to = [&](int last) {
        engine.RunFramesWhile(last - frame, [&] {
            g_input->SetFrame(++frame);
            return true;
        });
    };

    CScene* scene = engine.Scene();
    const auto object = [scene](const char* name) {
        CSceneObject* placed = scene->ObjectForName(name);
        return placed ? dynamic_cast<CGameObject*>(placed->GetBoundGameObject()) : nullptr;
    };
    CGameObject* pad = object("step_pad");
    auto* crates = dynamic_cast<CPhysGroup*>(object("drop_crates"));
    auto* timer = dynamic_cast<CEntitySystemDTimer*>(object("ring_timer"));
    auto* lamp = dynamic_cast<CModifierGameObj*>(object("ring_lamp"));
    auto* dummy = dynamic_cast<CDummyObject*>(object("utility_dummy"));
    auto* squad = dynamic_cast<CAIGroup*>(object("utility_squad"));
    auto* debug = dynamic_cast<CDebugObject*>(object("utility_debug"));
    ASSERT_TRUE(pad && crates && timer && lamp && dummy && squad && debug) << "the level's utility objects";
    EXPECT_STREQ(pad->GetClassId(), "game_contact_trigger");
    CSceneObject* crate_a = scene->ObjectForName("drop_crate_a");
    CSceneObject* crate_b = scene->ObjectForName("drop_crate_b");
    CSceneObject* lamp_node = lamp->GetSceneObj();
    ASSERT_TRUE(crate_a && crate_b);
    const auto height = [](CSceneObject* node) { return node->GetWorldTM().GetTranslation().y; };

    // Standing at its start, the player is off the pad: the crates hang frozen where they were
    // placed and nothing rang. The dummy and the AI group began, the group holding the guard and the
    // trooper, and the debug object is called at every update.
    run_to(8);
    EXPECT_EQ(ScriptInt(pad, "Steps"), 0);
    EXPECT_EQ(crates->GetFrozen(), 1);
    EXPECT_NEAR(height(crate_a), 30.0f, 0.5f) << "the frozen crate fell";
    EXPECT_NEAR(height(crate_b), 45.0f, 0.5f) << "the frozen crate fell";
    EXPECT_EQ(ScriptInt(lamp, "Rings"), 0);
    EXPECT_NEAR(height(lamp_node), 0.0f, 1e-3f);
    EXPECT_EQ(ScriptInt(dummy, "Begun"), 1);
    EXPECT_EQ(ScriptInt(squad, "Begun"), 1);
    EXPECT_EQ(squad->RTTI(), 7);
    std::vector<CSceneObject*> members;
    ASSERT_EQ(static_cast<CGroupObj*>(squad->GetSceneObj())->CollectMembers(&members), 1);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_STREQ(members[0]->GetName(), "guard");
    EXPECT_STREQ(members[1]->GetName(), "trooper");
    const int calls = ScriptInt(debug, "Calls");
    EXPECT_GE(calls, 8);
    ASSERT_NE(game->GetPlayer(), nullptr);
    EXPECT_EQ(debug->GetReferencedObject(), static_cast<CGameSimObjectIface*>(game->GetPlayer()));

    // Walking in, the player steps on the pad: its contact reaches the trigger's script once.
    int stepped = 0;
    while (frame < 80 && !stepped) {
        run_to(frame + 1);
        stepped = ScriptInt(pad, "Steps") > 0 ? frame : 0;
    }
    ASSERT_NE(stepped, 0) << "the pad never heard the player, at z "
                          << game->GetPlayer()->GetSceneObj()->GetWorldTM().GetTranslation().z;
    EXPECT_GE(stepped, 12) << "stepped on before the player walked";
    EXPECT_EQ(crates->GetFrozen(), 0);
    ASSERT_NE(timer->FindReceiver("ring_lamp"), nullptr) << "the pad gave the timer no receiver";

    // A second on, before its time, the lamp has not rung; the unfrozen crates are falling.
    run_to(stepped + 54);
    EXPECT_EQ(ScriptInt(lamp, "Rings"), 0) << "rang before its second";
    EXPECT_LT(height(crate_a), 25.0f) << "the unfrozen crate hangs on";
    // Past its second the timer rang the lamp once: it stands at its mark, 20 up, and left the timer.
    run_to(stepped + 70);
    EXPECT_EQ(ScriptInt(lamp, "Rings"), 1);
    EXPECT_NEAR(height(lamp_node), 20.0f, 1e-3f);
    EXPECT_EQ(timer->GetReceiverCount(), 0u);
    // Two seconds later it rang no more, the crates are down, and the player
    // stepped on the pad once.
    run_to(stepped + 190);
    EXPECT_EQ(ScriptInt(lamp, "Rings"), 1);
    // Each crate fell well below where it hung (it may come to rest on a face, an edge or on what
    // stands below it).
    EXPECT_LT(height(crate_a), 15.0f);
    EXPECT_LT(height(crate_b), 30.0f);
    EXPECT_GE(ScriptInt(pad, "Steps"), 1);
    EXPECT_GE(ScriptInt(debug, "Calls") - calls, frame - 8) << "the debug object missed updates";
    g_input = nullptr;
}

}  // namespace
