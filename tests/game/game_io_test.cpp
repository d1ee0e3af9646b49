// Scene loading and game-state files over the test scene: stream forms by
// extension, damaged and misnamed files, save and load round trips, damaged
// parts that leave no simulation, a failed save that keeps the old file.
#include "game_base_fixture.h"

#include "core/server/engine_core.h"
#include "foundation/io/ostream.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>

namespace game_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

class GameIoTest : public GameBaseTest {
protected:
    // A binarized token file at the host path holding the STRING.
    void WriteBinarized(const std::string& path, const char* text)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::unique_ptr<COStream> out = m_engine->CreateOStream(path.c_str(), 0);
        // The assertion leaves this helper but not the test that called it, so after a failed open
        // the test goes on and fails again at the load.
        ASSERT_NE(out, nullptr);
        out->WriteString(text);
    }
    std::string ScenePath(const std::string& name) const { return m_root / ("DATA/SCENES/" + name); }
    int32_t Speed()
    {
        CScriptObject::t_sfunc speed;
        speed.Bind("Speed", m_game.get());
        speed.Resolve();
        return speed.pcall(0, {}).value.i;
    }
};

TEST_F(GameIoTest, LoadSceneChoosesTheFormByTheExtensionWithoutRegardToCase)
{
    WriteBinarized(ScenePath("x.SCN_BIN"), "test_scene");
    CBaseObject* current = m_engine->GetScene();
    std::unique_ptr<CBaseObject> loaded(m_game->LoadScene("x.SCN_BIN"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded.get(), current);
    EXPECT_EQ(m_engine->GetScene(), current) << "the loaded scene is not made current";
    EXPECT_THAT(TakeLines(), StartsWith("Scene \"x.SCN_BIN\" loaded in "));

    fixture::WriteFile(ScenePath("x.scn_txt"), "\"test_scene\"\n");
    // LoadScene() runs before reset() deletes the scene held so far, so the old and the new scene
    // exist side by side for a moment.
    loaded.reset(m_game->LoadScene("x.scn_txt"));
    EXPECT_NE(loaded, nullptr);

    {
        // The 1 asks for the compressed form. The folder is there already from WriteBinarized()
        // above, and the block ends the stream before LoadScene() opens the file, so that the
        // written bytes are in it.
        std::unique_ptr<COStream> out = m_engine->CreateOStream(ScenePath("x.Scn_Binc").c_str(), 1);
        ASSERT_NE(out, nullptr);
        out->WriteString("test_scene");
    }
    loaded.reset(m_game->LoadScene("x.Scn_Binc"));
    EXPECT_NE(loaded, nullptr) << "the compressed binarized form";
}

TEST_F(GameIoTest, MissingMisnamedAndDamagedScenesAnswerNull)
{
    CBaseObject* current = m_engine->GetScene();
    EXPECT_EQ(m_game->LoadScene("none.scn_txt"), nullptr);
    EXPECT_EQ(TakeLines(), "") << "a missing file is silent";

    // The content is good scene text, the same as in the test above, so the refusal comes from the
    // extension alone.
    fixture::WriteFile(ScenePath("x.abc"), "\"test_scene\"\n");
    EXPECT_EQ(m_game->LoadScene("x.abc"), nullptr);
    EXPECT_THAT(TakeErrors(), HasSubstr("x.abc\" is not a scene file"));

    fixture::WriteFile(ScenePath("bad.scn_txt"), "{ broken");
    EXPECT_EQ(m_game->LoadScene("bad.scn_txt"), nullptr);
    EXPECT_THAT(TakeErrors(), HasSubstr("cannot read scene file"));
    EXPECT_EQ(m_engine->GetScene(), current);
    // Of the three attempts just the last got as far as reading a scene; the missing and the
    // misnamed file were turned away before that.
    EXPECT_THAT(Journal(), ElementsAre("scene read"));
}

TEST_F(GameIoTest, SaveThenLoadRestoresMembersAndScriptGlobals)
{
    GiveScript("variables G { int speed = 7; }\nSpeed { return global.speed; }\n");
    const std::string file = m_root / "save.sav";
    // The values differ at each stage. The counter is 5 at the save and 0 before the load; the
    // script global starts at 7, is 11 at the save and 1 before the load. So 5 and 11 afterwards
    // can come from the file alone.
    m_game->test_counter = 5;
    ASSERT_EQ(m_game->ExecuteCmdString("{ global.speed = 11; }", nullptr, 0), 1);
    ASSERT_EQ(m_game->SaveGameState(file.c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));

    m_game->test_counter = 0;
    ASSERT_EQ(m_game->ExecuteCmdString("{ global.speed = 1; }", nullptr, 0), 1);
    Journal().clear();
    EXPECT_EQ(m_game->LoadGameState(file.c_str()), 1);
    EXPECT_EQ(m_game->test_counter, 5);
    EXPECT_EQ(Speed(), 11);
    // The running simulation ends before the scene is read, and the new one begins before its
    // state is read. The state thus meets a simulation that has already begun.
    EXPECT_THAT(Journal(), ElementsAre("end simulation", "scene read", "begin simulation 0 1", "state read",
                                       "state value"));
}

// A damaged part leaves no simulation running: after the scene part nothing more is read (the
// game keeps its state), after the simulation state the simulation begun ends again.
TEST_F(GameIoTest, ADamagedPartLeavesNoSimulationRunning)
{
    const std::string file = m_root / "save.sav";
    m_game->test_counter = 9;
    // The save succeeds because the scene writes the damaged text unchecked; the fault shows when
    // it is read back. The file holds the counter 9 and the game 0, so a counter still at 0 proves
    // that the game's own part was not read.
    m_scene->m_file_text = "damaged";
    ASSERT_EQ(m_game->SaveGameState(file.c_str()), 1);
    m_game->test_counter = 0;
    Journal().clear();
    EXPECT_EQ(m_game->LoadGameState(file.c_str()), 0);
    EXPECT_THAT(Journal(), ElementsAre("end simulation", "scene read"));
    EXPECT_EQ(m_game->test_counter, 0) << "the game read ran on the rest of the stream";

    // The scene part is mended, so the load gets past it and fails one part later. By then a
    // simulation has begun, hence the second "end simulation" at the end of the journal.
    m_scene->m_file_text = "test_scene";
    m_scene->m_state_text = "damaged";
    ASSERT_EQ(m_game->SaveGameState(file.c_str()), 1);
    Journal().clear();
    EXPECT_EQ(m_game->LoadGameState(file.c_str()), 0);
    EXPECT_THAT(Journal(),
                ElementsAre("end simulation", "scene read", "begin simulation 0 1", "state read", "end simulation"));
}

TEST_F(GameIoTest, WithoutASceneSavingWritesNothingAndLoadingMakesOne)
{
    const std::string file = m_root / "save.sav";
    m_engine->SetScene(nullptr);
    EXPECT_EQ(m_game->SaveGameState(file.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));

    EXPECT_EQ(m_game->LoadGameState(file.c_str()), 0) << "no such file";
    EXPECT_NE(QueryCoreIface<CGameSceneIface>(m_engine->GetScene()), nullptr) << "a scene was made current first";
}

// A save that fails keeps the old file and says which: a part that does not write, or a disk
// that is full (the temporary file on /dev/full, which takes every write until the close).
TEST_F(GameIoTest, AFailedSaveKeepsTheOldFile)
{
    const std::string file = m_root / "save.sav";
    const struct {
        const char* name;
        std::function<void()> prepare;
        const char* reason;
    } cases[] = {
        {"scene part", [&] { m_scene->m_write_ok = 0; }, "the state does not write"},
        {"full disk", [&] { std::filesystem::create_symlink("/dev/full", file + ".tmp"); },
         "the file does not close with every byte written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves m_write_ok at 0, so each round sets it back before it makes its
        // good file.
        m_scene->m_write_ok = 1;
        m_game->test_counter = 1;
        ASSERT_EQ(m_game->SaveGameState(file.c_str()), 1);
        // The old file holds the counter 1 and the failing save would write 3, so a replaced file
        // would differ from these bytes.
        const std::string before = fixture::ReadHostFile(file);
        ASSERT_FALSE(before.empty());
        TakeLines();
        c.prepare();
        m_game->test_counter = 3;
        EXPECT_EQ(m_game->SaveGameState(file.c_str()), 0);
        // If the temporary file were renamed over the old one, a link to /dev/full would stand
        // here. Reading that device never ends, so the assertion must stop the test before the
        // next line reads the file.
        ASSERT_FALSE(std::filesystem::is_symlink(file)) << "the temporary file took the old one's place";
        EXPECT_EQ(fixture::ReadHostFile(file), before);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file + ".tmp")));
        EXPECT_THAT(TakeErrors(), HasSubstr("Game state \"" + file + "\" not written: " + c.reason));
    }
}

TEST_F(GameIoTest, SavingDeliversTheQueuedGameEventsFirst)
{
    struct CTarget : CEventTarget {
        int calls = 0;
        int OnEvent(int32_t, void*, float, float) override { return ++calls; }
    } target;
    // The event lies far ahead at 1000 and nothing here moves the time on, so the one call counted
    // below comes from the save, which delivers queued events before they are due.
    m_game->ScheduleGameEvent(1000.0f, 1, &target, nullptr, 0);
    ASSERT_EQ(m_game->SaveGameState((m_root / "save.sav").c_str()), 1);
    EXPECT_EQ(target.calls, 1);
}

}  // namespace
}  // namespace game_test
