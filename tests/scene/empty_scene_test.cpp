// The empty scene: the scene-file header in both forms, versions, skipped
// sections, the simulation-state block, the demo level through the game's
// scene loader and game-state files over the empty scene.
#include "../foundation/fs_fixture.h"
#include "../foundation/test_core.h"
#include "support/game/minimal_game.h"
#include "support/render/files_core.h"

#include "core/attribute/attr_set.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "foundation/kernel/output_channels.h"
#include "scene/empty_scene.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>

namespace {

using testing::HasSubstr;

// Runs scenes to and from memory buffers, so a test can feed exact text and compare exact output.
// Errors are checked through the captured console, which each check drains so that the next one
// sees only its own lines.
class EmptySceneTest : public KernelCoreTest {
protected:
    // Joins the error-coloured lines, each ended by a newline, then empties the whole log, other
    // colours included. A second call therefore returns only what was reported in between.
    std::string TakeErrors()
    {
        std::string all;
        for (const auto& line : m_console.m_lines) {
            if (line.first == kColourError)
                all += line.second + "\n";
        }
        m_console.m_lines.clear();
        return all;
    }
    // The scene read from the bytes in the form (1 binarized) → Read's answer.
    static int ReadScene(CEmptyScene& scene, const std::string& bytes, int binary, int merge = 0)
    {
        // The source is declared before the stream that reads from it, so it is destroyed after
        // it.
        CSourceMem source;
        source.SetData(bytes.data(), bytes.size());
        CIStream stream;
        stream.OpenSource("test.scn", &source, nullptr, binary);
        return scene.Read(&stream, 1, merge);
    }
    // Returns a copy of the bytes because the buffer belongs to the local stream. The string is
    // built with an explicit length, as binary output may contain zero bytes.
    static std::string WriteScene(CEmptyScene& scene, int binary)
    {
        COStreamMem out;
        out.SetMode(binary, &g_TextLexer);
        EXPECT_EQ(scene.Write(&out, 0, 1, 0), 1);
        const uint8_t* bytes = nullptr;
        size_t length = 0;
        out.GetFile()->GetData(&bytes, &length);
        return std::string(reinterpret_cast<const char*>(bytes), length);
    }
    // A version-15 header with a settings set holding one int, the kept integer 42 and one layer.
    static std::string Header(int version, const std::string& after = "")
    {
        // The layout depends on the version: the kept integer appears from 6 on, and from 15 on a
        // layer has a number on each side of its name. After the settings block, version 5 gives 1
        // "walls", version 6 gives 42 1 "walls" and version 15 gives 42 1 1 "walls" 4, where the
        // first 1 is the layer count.
        std::string text = "{ \"hall\" \"a test\" 0x00000003 " + std::to_string(version) +
                           " \"scene_properties\" { 1 0 \"fog\" 5 0 100 0 }";
        if (version >= 6)
            text += " 42";
        text += version >= 15 ? " 1 1 \"walls\" 4" : " 1 \"walls\"";
        return text + " }" + after;
    }
};

TEST_F(EmptySceneTest, TheHeaderRoundTripsInBothForms)
{
    CEmptyScene read;
    ASSERT_EQ(ReadScene(read, Header(15, " \"scene_end\""), 0), 1) << TakeErrors();
    EXPECT_EQ(read.GetName(), "hall");
    EXPECT_EQ(read.GetInfo(), "a test");
    EXPECT_EQ(read.GetFlags(), 3u);
    EXPECT_EQ(read.GetKeptInteger(), 42);
    for (int binary : {0, 1}) {
        CEmptyScene again;
        ASSERT_EQ(ReadScene(again, WriteScene(read, binary), binary), 1) << binary << TakeErrors();
        EXPECT_EQ(again.GetName(), "hall");
        EXPECT_EQ(again.GetFlags(), 3u);
        EXPECT_EQ(again.GetKeptInteger(), 42);
        // Both scenes are written as text even in the binary round, so settings and layers are
        // compared in one form. The first 50 characters are left out of the comparison; name and
        // flags are checked separately above.
        EXPECT_EQ(WriteScene(again, 0).substr(50), WriteScene(read, 0).substr(50)) << "settings and layers carried";
    }
    const std::string text = WriteScene(read, 0);
    EXPECT_THAT(text, HasSubstr("// scene flags\n0x00000003\n// version\n15\n"));
    EXPECT_THAT(text, HasSubstr("\"fog\""));
    EXPECT_THAT(text, HasSubstr("42 \n1\n1\n\"walls\"\n4\n}\n"));
    EXPECT_THAT(text, testing::EndsWith("}\n\"scene_end\"\n"));
}

TEST_F(EmptySceneTest, AFreshSceneWritesTheDefaults)
{
    CEmptyScene scene;
    const std::string text = WriteScene(scene, 0);
    EXPECT_THAT(text, HasSubstr("// scene name\n\"Unnamed\"\n// scene info\n\"\"\n// scene flags\n0x00000000\n"));
    // The two zeros before the closing brace are the kept integer and the layer count, so no layer
    // entry follows.
    EXPECT_THAT(text, HasSubstr(" }\n0 \n0\n}\n\"scene_end\"\n"));
}

TEST_F(EmptySceneTest, VersionsOutsideFiveToFifteenAreRefused)
{
    const struct {
        int version;
        const char* message;
    } kCases[] = {{4, "Scene version is 4. At least version 5 is needed"},
                  {16, "Scene version is 16. At most version 15 is read"}};
    // The two versions lie directly outside the accepted range. The whole error text is compared,
    // so a second message after the version line would fail the test.
    for (const auto& c : kCases) {
        CEmptyScene scene;
        EXPECT_EQ(ReadScene(scene, Header(c.version), 0), 0);
        EXPECT_EQ(TakeErrors(), std::string(c.message) + "\n") << "no syntax-error line";
    }
    CEmptyScene five;
    EXPECT_EQ(ReadScene(five, Header(5), 0), 1) << "no kept integer, layers by name" << TakeErrors();
    EXPECT_EQ(five.GetVersion(), 5);
    EXPECT_EQ(five.GetKeptInteger(), 0);
}

TEST_F(EmptySceneTest, SectionsAreSkippedNestingAwareUpToSceneEnd)
{
    // The quoted brace in the second row is a string token and must not close a block; the garbage
    // behind the end marker is never reached. The third row shows that input may also stop after a
    // complete section, without an end marker.
    const struct {
        const char* after;
        int answer;
    } kCases[] = {
        {"", 1},                                                             // ends after the header
        {" \"scene_objects\" { { 1 2 { \"}\" } } } \"SCENE_END\" garbage", 1},  // upper case ends it
        {" \"xref_objects\" { } \"scene_physsim\" { { } }", 1},
        {" \"scene_objects\" { { }", 0},                                     // unclosed block
        {" 12 { }", 0},                                                      // a section name must be a STRING
        {" \"scene_decals\" 5", 0},                                          // a body must be a block
    };
    for (const auto& c : kCases) {
        CEmptyScene scene;
        EXPECT_EQ(ReadScene(scene, Header(15, c.after), 0), c.answer) << c.after;
        EXPECT_EQ(TakeErrors(), c.answer ? "" : "CScene::Init: syntax error\n") << c.after;
    }
}

TEST_F(EmptySceneTest, ABrokenHeaderIsASyntaxError)
{
    // In turn: no input at all, a block closed after the name, a header that announces two layers
    // but closes inside the first, and a text that does not open with a brace.
    for (const char* text : {"", "{ \"a\" }", "{ \"a\" \"b\" 0 15 \"scene_properties\" { 0 0 } 0 2 1 \"x\" }", "[]"}) {
        CEmptyScene scene;
        EXPECT_EQ(ReadScene(scene, text, 0), 0) << text;
        EXPECT_EQ(TakeErrors(), "CScene::Init: syntax error\n") << text;
    }
}

TEST_F(EmptySceneTest, AMergeKeepsNameAndFlags)
{
    CEmptyScene scene;
    ASSERT_EQ(ReadScene(scene, Header(15), 0), 1);
    // The last argument turns on merging. This header is valid and brings its own name and flags,
    // "other" and 9, so the checks below fail if either is taken over.
    ASSERT_EQ(ReadScene(scene, "{ \"other\" \"\" 9 15 \"p\" { 0 0 } 1 0 }", 0, 1), 1);
    EXPECT_EQ(scene.GetName(), "hall");
    EXPECT_EQ(scene.GetFlags(), 3u);
}

TEST_F(EmptySceneTest, TheSimulationStateIsOneEmptyBlock)
{
    CEmptyScene scene;
    for (int binary : {0, 1}) {
        COStreamMem out;
        out.SetMode(binary, &g_TextLexer);
        ASSERT_EQ(scene.WriteSimulationState(&out), 1);
        const uint8_t* bytes = nullptr;
        size_t length = 0;
        out.GetFile()->GetData(&bytes, &length);
        CSourceMem source;
        source.SetData(bytes, length);
        CIStream in;
        in.OpenSource("state", &source, nullptr, binary);
        EXPECT_EQ(scene.InitSimulationState(&in), 1) << binary;
    }
    // A block with another name is accepted whatever it holds, and the expected name matches in
    // any case. Inside the right block plain numbers pass, but a named entry with its own block is
    // refused, as are an unclosed block and a body that is no block.
    const struct {
        const char* text;
        int answer;
    } kCases[] = {{"\"other\" { \"x\" }", 1}, {"\"SIMULATION_STATE\" { 1 2 }", 1},
                  {"\"simulation_state\" { \"crate\" { } }", 0}, {"\"simulation_state\" {", 0},
                  {"\"simulation_state\" 5", 0}};
    for (const auto& c : kCases) {
        CSourceMem source;
        source.SetData(c.text, std::strlen(c.text));
        CIStream in;
        in.OpenSource("state", &source, nullptr, 0);
        EXPECT_EQ(scene.InitSimulationState(&in), c.answer) << c.text;
        EXPECT_EQ(TakeErrors(), c.answer ? "" : "CScene::InitSimulationState: syntax error\n") << c.text;
    }
}

// Adds a core over the source tree's data directory and a game on top of it, for tests that go
// through the game's own load and save calls.
class EmptySceneGameTest : public EmptySceneTest {
protected:
    void SetUp() override
    {
        EmptySceneTest::SetUp();
        m_engine = std::make_unique<CFilesCore>(std::string(CORVANE_SOURCE_DIR) + "/data/");
        m_game = std::make_unique<CMinimalGame>(m_engine.get());
    }
    void TearDown() override
    {
        // The game was built with the core's pointer, so it goes first. The scene is then unset
        // because the tests pass in local scenes, which are already destroyed when TearDown runs.
        m_game.reset();
        m_engine->SetScene(nullptr);
        m_engine.reset();
        EmptySceneTest::TearDown();
    }
    std::unique_ptr<CFilesCore> m_engine;
    std::unique_ptr<CMinimalGame> m_game;
    fixture::TempDir m_temp;
};

TEST_F(EmptySceneGameTest, TheDemoLevelLoadsThroughTheGame)
{
    std::unique_ptr<CBaseObject> loaded(m_game->LoadScene("empty.scn_txt"));
    ASSERT_NE(loaded, nullptr) << TakeErrors();
    auto* scene = dynamic_cast<CEmptyScene*>(loaded.get());
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetName(), "empty");
    EXPECT_EQ(scene->GetVersion(), 15);
    // The loader hands the scene to the caller, who owns it, and does not make it the core's
    // current scene.
    EXPECT_EQ(m_engine->GetScene(), nullptr);
}

TEST_F(EmptySceneGameTest, GameStatesRoundTripOverTheEmptyScene)
{
    const std::string file = m_temp / "state.sav";
    CEmptyScene scene;
    ASSERT_EQ(ReadScene(scene, Header(15), 0), 1);
    m_engine->SetScene(&scene);
    ASSERT_EQ(m_game->SaveGameState(file.c_str()), 1);
    CEmptyScene target;
    // Loading fills the scene that is current at that moment. Switching to a fresh one after the
    // save means "hall" and 42 can only have come from the file.
    m_engine->SetScene(&target);
    EXPECT_EQ(m_game->LoadGameState(file.c_str()), 1) << TakeErrors();
    EXPECT_EQ(target.GetName(), "hall");
    EXPECT_EQ(target.GetKeptInteger(), 42);

    // Overwrites the good state file, so the same path now yields a refused load.
    fixture::WriteFile(file, "no compressed state at all");
    EXPECT_EQ(m_game->LoadGameState(file.c_str()), 0);
    EXPECT_EQ(m_engine->GetScene(), &target) << "a failed load keeps the current scene";
}

}  // namespace
