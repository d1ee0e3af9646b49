// The game object's commands: the table, the parameter checks with their
// messages, and the running of "wait", "sleep", "play_vsnd_wait" and "exec".
#include "game_object_fixture.h"

#include "core/server/engine_core.h"
#include "core/shell/level_data_guard.h"
#include "core/shell/shell.h"
#include "script/server/script_cmd_interface.h"
#include "foundation/cmdlist/cmd_list.h"
#include "game/base/game_base.h"
#include "scene/object/helper_object.h"

namespace gameobjects_test {
namespace {

const char* const kEntities = R"(scene
{
}
door
{
    events
    {
        { event_id "Activate" "" }
        { event_id "Open" "" }
    }
}
)";

class GameObjectCmdTest : public GameObjectTest {
protected:
    void SetUp() override
    {
        GameObjectTest::SetUp();
        ASSERT_EQ(DefineEntities(kEntities), 1) << TakeErrors();
        m_object = MakeObject("runner", "variables G { int open = 0; }\nReady() { return global.open; }\n");
        ASSERT_EQ(m_object->GetSceneObj()->SetEntity("door"), 1);
    }
    // The lists and their records go before the kernel that holds their names.
    void TearDown() override
    {
        DropObjects();
        m_lists.clear();
        GameObjectTest::TearDown();
    }
    // A list "seq" of container "runner" with the commands (name, parameter text), kept by the fixture.
    CCmdList* List(const std::vector<std::pair<std::string, std::string>>& commands)
    {
        m_lists.emplace_back(NewCmdList("runner", commands));
        return m_lists.back().get();
    }
    // The first error of the check of the one command, "" when it passes.
    std::string CheckOne(const std::string& name, const std::string& params)
    {
        CCmdList* list = List({{name, params}});
        TakeErrors();
        const int valid = m_object->PrepareCommand(list, 0, m_object);
        const std::string errors = TakeErrors();
        return valid ? "" : errors.empty() ? "(refused silently)" : errors.substr(0, errors.find('\n'));
    }
    // Attaches the commands as the object's list at the game time.
    void Run(float time, const std::vector<std::pair<std::string, std::string>>& commands)
    {
        m_game->m_time = time;
        CCmdList* list = List(commands);
        m_lists.back().release();
        m_object->SetCmdList(list);
    }

    CGameObject* m_object = nullptr;
    std::vector<std::unique_ptr<CCmdList>> m_lists;
};

TEST_F(GameObjectCmdTest, TheTableFindsExactNamesWithTheirWaitFlags)
{
    struct {
        const char* name;
        int32_t id;
        int32_t waits;
    } const kCases[] = {{"loop", 0, 0},  {"exec", 1, 0},         {"invoke_event", 2, 0}, {"wait", 3, 1},
                        {"sleep", 4, 1}, {"sleep_random", 5, 1}, {"play_vsnd", 6, 0},    {"play_vsnd_wait", 7, 1}};
    for (const auto& c : kCases) {
        int32_t id = -1, waits = -1;
        EXPECT_NE(m_object->FindCommand(c.name, &id, &waits), nullptr) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
        EXPECT_EQ(waits, c.waits) << c.name;
    }
    int32_t id = -1, waits = -1;
    EXPECT_EQ(m_object->FindCommand("Wait", &id, &waits), nullptr);
    EXPECT_EQ(m_object->FindCommand("", &id, &waits), nullptr);
}

TEST_F(GameObjectCmdTest, EveryCheckNamesItsReason)
{
    Make("plain");  // an object without an entity
    const std::string bad_count = "Error: Bad number of parameters in command list 'runner':'seq', in command '%s' at line 1";
    const std::string bad_type = "Error: Bad type of parameters in command list 'runner':'seq', in command '%s' at line 1";
    auto with = [](const std::string& pattern, const char* command) {
        return pattern.substr(0, pattern.find("%s")) + command + pattern.substr(pattern.find("%s") + 2);
    };
    struct {
        const char* name;
        const char* params;
        std::string error;
    } const kCases[] = {
        {"loop", "", ""},
        {"loop", "1", with(bad_count, "loop")},
        {"exec", "\"DbgPrint(0, \\\"quoted\\\");\"", ""},
        {"exec", "", with(bad_count, "exec")},
        {"exec", "5", with(bad_type, "exec")},
        {"invoke_event", "self", with(bad_count, "invoke_event")},
        {"invoke_event", "ghost Open",
         "Error: Object 'ghost' referenced in command list 'runner':'seq', in command 'invoke_event' at line 1, "
         "doesn't exists"},
        {"invoke_event", "plain Open", "Entity \"runner\" : 'invoke event' in command list: target \"plain\" is not entity"},
        {"invoke_event", "self Activate",
         "Entity \"runner\" : 'invoke event' in command list: could not call 'Activate' to itself ! Dangerous "
         "construction !"},
        {"invoke_event", "self Open", ""},
        {"invoke_event", "runner Activate",
         "Entity \"runner\" : 'invoke event' in command list: could not call 'Activate' to itself ! Dangerous "
         "construction !"},
        {"wait", "\"Ready()\"", ""},
        {"sleep", "2", ""},
        {"sleep", "", with(bad_count, "sleep")},
        {"sleep", "soon", with(bad_type, "sleep")},
        {"sleep_random", "1 2", ""},
        {"sleep_random", "1", with(bad_count, "sleep_random")},
        {"play_vsnd", "", with(bad_count, "play_vsnd")},
        {"play_vsnd", "missing_sound", "undefined v-snd \"missing_sound\""},
        {"play_vsnd_wait", "missing_sound", "undefined v-snd \"missing_sound\""},
        {"teleport", "", "(refused silently)"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(CheckOne(c.name, c.params), c.error) << c.name << " " << c.params;
}

TEST_F(GameObjectCmdTest, SleepWakesAtItsTimeAndNegativeSleepsEndAtOnce)
{
    Run(10.0f, {{"sleep", "-5"}, {"sleep", "2"}, {"loop", ""}});
    // The negative sleep ended on its first step; the second sleeps until 12.
    EXPECT_EQ(m_object->GetCmdIndex(), 2);
    m_object->OnUpdate(11.9f, 0.1f);
    EXPECT_EQ(m_object->GetCmdIndex(), 2);
    m_object->OnUpdate(12.0f, 0.1f);
    // "loop" started the list over; the next run is at the next update.
    EXPECT_EQ(m_object->GetCmdIndex(), 0);
}

TEST_F(GameObjectCmdTest, WaitHoldsWhileItsExpressionIsFalse)
{
    Start(m_object);
    Run(0.0f, {{"wait", "\"global.open == 1\""}, {"sleep", "100"}});
    EXPECT_EQ(m_object->GetCmdIndex(), 1);
    m_object->OnUpdate(1.0f, 1.0f);
    EXPECT_EQ(m_object->GetCmdIndex(), 1);
    ASSERT_EQ(m_object->ExecuteCmdString("{ global.open = 1; }", nullptr, 0), 1);
    m_object->OnUpdate(2.0f, 1.0f);
    EXPECT_EQ(m_object->GetCmdIndex(), 2);
}

TEST_F(GameObjectCmdTest, SoundWaitsEndAtOnceWhenNothingPlays)
{
    // Fast simulation skips the sound; a sound that cannot start does not hold the list either.
    m_scripts.m_text = "variables G { int enable_fast_simulation = 1; }\n";
    ASSERT_EQ(m_game->SetScript("fast_game.script"), 1);
    ASSERT_EQ(m_game->GetVar(GV_ENABLE_FAST_SIMULATION).AsInt(), 1);
    Run(0.0f, {{"play_vsnd_wait", "any"}, {"sleep", "100"}});
    EXPECT_EQ(m_object->GetCmdIndex(), 2);
    m_game->GetVar(GV_ENABLE_FAST_SIMULATION).SetInt(0);
    Run(0.0f, {{"play_vsnd_wait", "missing_sound"}, {"sleep", "100"}});
    EXPECT_EQ(m_object->GetCmdIndex(), 2);
}

// Gives the test core a command shell and the shell's script interface (the fixture's core has
// neither); null takes them away again.
class CShellInstaller : public CEngineCore {
public:
    static void Install(CEngineCore* core, CShell* shell, CScriptCmdInterface* commands)
    {
        core->*(&CShellInstaller::m_shell) = shell;
        core->*(&CShellInstaller::m_script_cmd_interface) = commands;
    }
};

TEST_F(GameObjectCmdTest, AnExecLineCannotStartAProgram)
{
    CShell shell(m_engine.get());
    // The shell's lines run on the core as its script object.
    struct CCoreScripts : CMemoryScriptCore {
        CScriptObject* core = nullptr;
        CScriptObject* GetCoreScriptObject() override { return core; }
    } scripts;
    scripts.core = m_engine.get();
    m_scripts.m_text = "Nothing() { return 0; }\n";
    ASSERT_EQ(m_engine->SetScript("core_lines.script"), 1);
    CScriptCmdInterface commands(&scripts);
    CShellInstaller::Install(m_engine.get(), &shell, &commands);
    TakeErrors();
    Run(0.0f, {{"exec", "\"SpawnProcess(1);\""}});
    const std::string errors = TakeLines();
    EXPECT_NE(errors.find("SpawnProcess: refused while a level's command line runs"), std::string::npos) << errors;
    // Outside a command list the guard is gone.
    EXPECT_EQ(CLevelDataGuard::IsActive(), 0);
    CShellInstaller::Install(m_engine.get(), nullptr, nullptr);
}

}  // namespace
}  // namespace gameobjects_test
