// The core's start-up and shutdown in a temporary working folder: the steps
// and their messages, the failures that stop start-up, a damaged data folder,
// and the shutdown order.
#include "startup_fixture.h"

#include "core/dde/dde_server.h"
#include "foundation/kernel/kernel.h"
#include "foundation/os/dir.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>

namespace core_test {
namespace {

using testing::HasSubstr;

// Two handlers that are appended to core.exec so that the core's own steps show up in the log. The
// expected list in the next test places the first text before the DDE count and the second after
// the DBase line, which pins down when each handler runs.
constexpr const char* kScripts =
    "OnLoadStringTab(handle h) { if (_IS_CLASS(param.h, \"CEngineCore\")) DbgPrint(0, \"string tables of the core\"); }\n"
    "OnCreate { DbgPrint(0, \"core created\"); }\n";

// Walks through one good start: data files first, then Init, then the log, the engine's getters,
// the component journal and the events. The expected log texts are fragments in the order of the
// steps, so moving a step in Init fails here even if it still succeeds.
TEST_F(StartupTest, InitFollowsTheStepsAndMessages)
{
    // Two users are listed and no name is passed to Init, so the first one, Alice, has to be
    // chosen.
    Write("users.ini", "Alice\nBob\n");
    Write("core.ini", CoreIni("test_renderer", "soundsys_null"));
    Write("core.exec", CoreExec(kScripts));
    // The script prints its own global, so the log line ends in 3 and shows that the variables
    // were set before Main ran.
    Write("autoexec.script", "variables A { int n = 3; }\nMain { DbgPrint(0, \"autoexec Main\", global.n); }\n");
    Write("DATA/DDE/test.dde", "struct S { INT8 a; };\n");
    // The archives hold one and two files, which gives the counts in the two mount messages. One
    // lies in the root and the other in DATA, so both places are covered.
    ASSERT_TRUE(fixture::MakeZip(m_dir / "a.dat", {{"one.txt", "1"}}));
    ASSERT_TRUE(fixture::MakeZip(m_dir / "DATA/b.dat", {{"two.txt", "2"}, {"three.txt", "3"}}));

    // The engine is built by hand instead of through StartCore, because the listener has to be
    // attached and the default of verbose read before Init runs.
    m_engine = std::make_unique<CEngineCore>();
    m_engine->AddEventListener(&m_events);
    int32_t verbose = 0;
    EXPECT_EQ(m_engine->GetScriptVar(CSV_VERBOSE).GetInt(&verbose), 1) << "the constructor's default";
    ASSERT_EQ(m_engine->Init(0, 0, nullptr, nullptr), 1);

    const std::string root = m_dir.Path();
    // Of the 11 factories, six come from RegisterTestFactories with its two optional ones switched
    // off. Adding a test factory there changes this number.
    EXPECT_TRUE(InOrder(LogTexts(),
                        {"CORE (Build #0.1,", "Cwd " + root, "Machine info ", "CPU features: ",
                         "Using FAST MALLOC allocator", "Compiled with STL port", "------ FileSystem init ------",
                         "Filesystem \"" + root + "\\a.dat\" mounted, 1 files",
                         "Filesystem \"" + root + "\\DATA\\b.dat\" mounted, 2 files", "\"string tables of the core\"",
                         "1 DDE definition file(s) loaded, 0 error(s)", "0 entity definition file(s) loaded, 0 error(s)",
                         "Core: 11 pluggable factories registered",
                         "0 \"*.dc_def\" files processed, 0 error(s)", "DBase: 0 node(s)", "\"core created\"",
                         "\"autoexec Main\" 3"}));
    EXPECT_EQ(LogTexts(kColourError), std::vector<std::string>{});
    EXPECT_EQ(GetHtmlLogPath(), ProfileDir() + "/log.htm");

    EXPECT_STREQ(m_engine->GetRootDir(), root.c_str());
    EXPECT_STREQ(m_engine->GetUserName(), "Alice");
    EXPECT_TRUE(DirExists(m_engine->GetUserDir().c_str()));
    // The home folder depends on environment variables that the fixture's SetUp points into the
    // temporary folder, so the user folder is made there.
    EXPECT_EQ(m_engine->GetUserDir(), std::string(GetUserHomeDir()) + "\\USERS\\Alice");
    EXPECT_EQ(GetKernelCore() != nullptr, true);
    EXPECT_NE(m_engine->GetDDEServer()->FindTemplate("S"), nullptr);
    EXPECT_NE(m_engine->GetRenderer(), nullptr);
    EXPECT_NE(m_engine->GetPhysics(), nullptr);
    EXPECT_NE(m_engine->GetGameDatabase(), nullptr);
    EXPECT_EQ(m_engine->GetLipSyncMgr(), nullptr) << "a missing lip-sync factory is allowed";
    EXPECT_STREQ(m_engine->GetServer()->GetFactoryName(), "game_server");
    EXPECT_STREQ(m_engine->GetGame()->GetFactoryName(), "game_client");
    // JournalLines compares the start of a line, so the lists hold what the component did itself
    // and no "delete" lines.
    EXPECT_EQ(JournalLines("soundsys_null"),
              (std::vector<std::string>{"soundsys_null Init", "soundsys_null SetVolume 0.5"}));
    // The component writes a different line when it gets a core other than g_EngineCore, so this
    // also proves that the global was set before the components were initialised.
    EXPECT_EQ(JournalLines("core_render"), std::vector<std::string>{"core_render Init"});
    EXPECT_EQ(m_events.m_counts[CE_CORE_INITIALISED], 1);
    // GetInt's result tells whether the variable has a value, not what the value is: CoreExec sets
    // verbose to 0 and the call still returns 1.
    EXPECT_EQ(m_engine->GetScriptVar(CSV_VERBOSE).GetInt(&verbose), 1) << "core.exec defines it";
    EXPECT_EQ(TakeErrors(), "");
    // The game on top of the stack now takes the engine's messages.
    m_engine->Log("after start-up");
    // The downcast holds because the "game_client" factory makes a CTestGame, which derives from
    // CTestGameIface. With another class behind that name it would be undefined.
    auto* game = QueryCoreIface<CGameIface>(m_engine->GetGame());
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(static_cast<CTestGameIface*>(game)->m_lines.back(), "after start-up");
}

// core.exec is written out here because CoreExec would define verbose, and this case needs it
// absent.
TEST_F(StartupTest, VerboseHasAValueOnlyWhenCoreExecDefinesIt)
{
    Write("core.ini", CoreIni("test_renderer", "soundsys_null"));
    Write("core.exec", "variables Core { string game_server_factory = \"game_server\";"
                       " string game_client_factory = \"game_client\"; }\n");
    ASSERT_EQ(StartCore(), 1);
    // The 7 is a marker: it can only turn into 0 if GetInt writes to its argument even when it
    // reports no value.
    int32_t verbose = 7;
    EXPECT_EQ(m_engine->GetScriptVar(CSV_VERBOSE).GetInt(&verbose), 0);
    EXPECT_EQ(verbose, 0);
    // The access itself logs the error, so the log has to be read after GetInt, and the message is
    // the last error line.
    EXPECT_THAT(LogTexts(kColourError).back(), HasSubstr("Access of undefined global variable (\"verbose\")"));
}

// The two core.ini files differ in xres, 800 in the root and 1280 in the profile, so the value
// alone shows which file was read. The two core.exec files are told apart by the handler's text.
TEST_F(StartupTest, ProfileFilesWinOverTheRootAndCoreIniGoesBackToTheProfile)
{
    Write("core.ini", CoreIni("test_renderer", "soundsys_null", 800));
    Write("core.exec", CoreExec());
    const std::string profile = ProfileDir();
    fixture::WriteFile(profile + "/core.ini", CoreIni("test_renderer", "soundsys_null", 1280));
    fixture::WriteFile(profile + "/core.exec", CoreExec("OnCreate { DbgPrint(0, \"profile core.exec\"); }\n"));
    ASSERT_EQ(StartCore(), 1);
    EXPECT_EQ(m_engine->GetAttributes()->GetInt("Render core\\xres"), 1280);
    EXPECT_TRUE(InOrder(LogTexts(), {"\"profile core.exec\""}));

    // An attribute that neither file mentions, registered after start-up. Finding it in the
    // written file shows that the registered attributes are saved and not just those that were
    // read.
    m_engine->GetAttributes()->AddInt("Added\\later", 5, 0, 10);
    // Done writes the settings, so the file is read after this call.
    m_engine->Done();
    const std::string written = fixture::ReadHostFile(profile + "/core.ini");
    // An integer is written as its kind, name, value, minimum and maximum. The line for AddInt
    // with 5, 0 and 10 below has the same form.
    EXPECT_THAT(written, HasSubstr("0 \"xres\" 1280 32 4096"));
    EXPECT_THAT(written, HasSubstr("\"max TMUs\" 64 1 65535"));
    EXPECT_THAT(written, HasSubstr("0 \"later\" 5 0 10")) << "everything registered goes back";
    EXPECT_THAT(Read("core.ini"), HasSubstr("\"xres\" 800")) << "the root's file stays as it was";
    EXPECT_FALSE(std::filesystem::exists(profile + "/core.ini.tmp"));
}

// The list offers Alice, while StartCore hands "Bob" to Init as its last argument; the user folder
// has to follow the override as well.
TEST_F(StartupTest, UserNameOverrideWinsOverTheUserList)
{
    Write("users.ini", "Alice\n");
    WriteStartableData();
    ASSERT_EQ(StartCore("Bob"), 1);
    EXPECT_STREQ(m_engine->GetUserName(), "Bob");
    EXPECT_EQ(m_engine->GetUserDir(), std::string(GetUserHomeDir()) + "\\USERS\\Bob");
    EXPECT_TRUE(DirExists(m_engine->GetUserDir().c_str()));
}

// A sound system can be unavailable in two ways, without a factory or with an Init that returns 0.
// In the second case the failed object has to be deleted before the null system is initialised,
// which the order of the journal lines checks.
TEST_F(StartupTest, SoundSystemFallsBackToTheNullSystem)
{
    struct t_case {
        const char* configured;
        std::vector<std::string> journal;
    } cases[] = {
        {"no_such_sound", {"soundsys_null Init", "soundsys_null SetVolume 0.5"}},
        {"test_sound_broken",
         {"test_sound_broken Init", "delete test_sound_broken of test_sound_broken", "soundsys_null Init",
          "soundsys_null SetVolume 0.5"}},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.configured);
        // The journal outlives the engine, and the previous engine's shutdown left lines with
        // "sound" in them.
        Journal().clear();
        Write("core.ini", CoreIni("test_renderer", c.configured));
        Write("core.exec", CoreExec());
        ASSERT_EQ(StartCore(), 1);
        EXPECT_EQ(LogTexts(kColourError), std::vector<std::string>{"Using NULL system"});
        std::vector<std::string> sound;
        // The other components write to the same journal, so the lines about sound are picked out
        // before the exact comparison.
        for (const std::string& line : Journal()) {
            if (line.find("sound") != std::string::npos)
                sound.push_back(line);
        }
        EXPECT_EQ(sound, c.journal);
        EXPECT_NE(m_engine->GetSoundSystem(), nullptr);
        // The engine goes first because a good start's shutdown writes core.ini to the profile.
        // Left there, that file would win over the root's and the next case would run with the old
        // sound system.
        m_engine.reset();
        ForgetProfile();
    }
}

// Each case starts from data that would start, spoils one thing in prepare and expects Init to
// return 0 with the given text in the last error line. The loop also checks that a failed start
// leaves neither settings nor a kernel behind.
TEST_F(StartupTest, FailuresThatCannotGoOnStopStartUpWithAnError)
{
    struct t_case {
        const char* name;
        std::function<void(StartupTest&)> prepare;
        const char* error;
    } cases[] = {
        {"renderer factory", [](StartupTest& t) { t.Write("core.ini", CoreIni("no_such_renderer", "soundsys_null")); },
         "Core: cannot create the renderer backend: no factory \"no_such_renderer\""},
        {"game client factory",
         [](StartupTest& t) {
             // CoreExec puts this second definition after its own one for "game_client" in the
             // same block, and the later one is used.
             t.Write("core.exec", CoreExec("", " string game_client_factory = \"nobody\";\n"));
         },
         "Core: cannot create the game client: no factory \"nobody\""},
        {"core render", [](StartupTest&) { Settings().core_render_init = 0; },
         "Core: the core render object (\"core_render\") did not initialise"},
        {"null sound system",
         [](StartupTest& t) {
             // Two settings are needed: the configured system must fail to bring in the null
             // system, and then the null system must fail too.
             Settings().null_sound_init = 0;
             t.Write("core.ini", CoreIni("test_renderer", "test_sound_broken"));
         },
         "Core: the sound system \"soundsys_null\" did not initialise"},
        {"registration callback", [](StartupTest&) { Settings().register_twice = 1; },
         "failed: factory \"game_server\" is already registered"},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings and files last from one case to the next, so both are put back to a good state
        // before prepare changes them.
        Settings() = t_component_settings{};
        WriteStartableData();
        c.prepare(*this);
        EXPECT_EQ(StartCore(), 0);
        const std::vector<std::string> errors = LogTexts(kColourError);
        ASSERT_FALSE(errors.empty());
        EXPECT_THAT(errors.back(), HasSubstr(c.error));
        // The engine is destroyed before the profile is checked, since that is when a successful
        // start would write core.ini.
        m_engine.reset();
        EXPECT_FALSE(std::filesystem::exists(ProfileDir() + "/core.ini")) << "a failed start writes no settings";
        ForgetProfile();
        EXPECT_EQ(GetKernelCore(), nullptr);
    }
}

// A renderer name that no factory has gives way to the one the shipped core.ini names, which is
// then written back, so that the next start is as a good one.
TEST_F(StartupTest, ARendererWithoutAFactoryGivesWayToTheShippedOne)
{
    // Makes RegisterTestFactories add a renderer under the shipped name, without which the
    // fallback would find no factory either.
    Settings().shipped_renderer = 1;
    Write("core.ini", CoreIni("renderer_gone", "soundsys_null", 800));
    Write("core.exec", CoreExec());
    ASSERT_EQ(StartCore(), 1);
    EXPECT_EQ(LogTexts(kColourError),
              std::vector<std::string>{"Core: no renderer backend \"renderer_gone\" (\"Rendering subsystem\\renderer "
                                       "backend\" in core.ini): \"renderer_hlsl\" is used"});
    EXPECT_NE(m_engine->GetRenderer(), nullptr);
    m_engine.reset();
    const std::string written = fixture::ReadHostFile(ProfileDir() + "/core.ini");
    // The renderer's name is replaced in the written file while xres keeps the 800 from the root,
    // so the fallback changes one setting and loses no other.
    EXPECT_THAT(written, HasSubstr("\"renderer backend\" \"renderer_hlsl\""));
    EXPECT_THAT(written, HasSubstr("\"xres\" 800"));

    TakeLines();
    // The root still names renderer_gone. This start is free of errors because the profile's
    // core.ini, written by the first engine, is read in its place.
    ASSERT_EQ(StartCore(), 1);
    EXPECT_EQ(LogTexts(kColourError), std::vector<std::string>{});
}

// Without a core.ini that reads to its end the defaults hold (never half a file) and nothing is
// written back, so that a core.ini put back later decides the next start; a damaged profile file
// gives way to the root's, which is then written back.
TEST_F(StartupTest, MissingOrDamagedCoreIniLeavesTheDefaultsAndItsFilesAlone)
{
    // In the two cases without a usable file the default renderer has no factory here, so start-up
    // depends on the shipped one.
    Settings().shipped_renderer = 1;
    std::string damaged = CoreIni("test_renderer", "soundsys_null", 800);
    // The cut falls after the complete "Render core" block, so xres 800 is still readable in the
    // damaged text. If any part of it were used, xres would be 800 and not the expected 1024 or
    // 900.
    damaged.resize(damaged.find("     \"Soundsystem\""));
    const struct {
        const char* name;
        // These pointers refer to literals or to the buffer of damaged, which therefore must not
        // change while the cases are in use.
        const char* root;     // null: none
        const char* profile;  // null: none
        int xres;
        std::vector<std::string> errors;
        bool written;
    } cases[] = {
        {"none", nullptr, nullptr, 1024,
         {"No readable core.ini in", "Core: no renderer backend \"renderer_generic\""}, false},
        {"damaged root", damaged.c_str(), nullptr, 1024,
         {"\"" + m_dir.Path() + "\\core.ini\" does not read to its end",
          "\"" + m_dir.Path() + "\\core.ini\" is damaged: none of its settings is used", "No readable core.ini in",
          "Core: no renderer backend \"renderer_generic\""},
         false},
        {"damaged profile", nullptr, damaged.c_str(), 900,
         {"\"" + m_dir.Path() + "\\PROFILES\\", "\"" + m_dir.Path() + "\\PROFILES\\"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both places are emptied first, since a core.ini left by the previous case would decide
        // this one.
        ForgetProfile();
        std::filesystem::remove(m_dir / "core.ini");
        // For a damaged profile the root gets a good file with xres 900, which differs from the
        // default 1024 and from the damaged 800.
        if (c.root)
            Write("core.ini", c.root);
        else if (c.profile)
            Write("core.ini", CoreIni("test_renderer", "soundsys_null", 900));
        if (c.profile)
            fixture::WriteFile(ProfileDir() + "/core.ini", c.profile);
        Write("core.exec", CoreExec());
        TakeLines();
        ASSERT_EQ(StartCore(), 1);
        EXPECT_EQ(m_engine->GetAttributes()->GetInt("Render core\\xres"), c.xres);
        EXPECT_TRUE(InOrder(LogTexts(kColourError), c.errors)) << testing::PrintToString(LogTexts(kColourError));
        // The order check alone would let additional errors pass; the count rules them out.
        EXPECT_EQ(LogTexts(kColourError).size(), c.errors.size());
        m_engine.reset();
        const std::string profile_file = ProfileDir() + "/core.ini";
        if (c.written) {
            EXPECT_THAT(fixture::ReadHostFile(profile_file), HasSubstr("\"xres\" 900"));
        } else {
            // The cases that come here have no profile file, so none may have appeared.
            EXPECT_EQ(std::filesystem::exists(profile_file), c.profile != nullptr) << "left as it was";
        }
        if (c.root) {
            EXPECT_EQ(Read("core.ini"), c.root);
        }
    }
}

// Damages several inputs at once, a script, an archive, a DDE file and the user list, and expects
// Init to return 1 all the same.
TEST_F(StartupTest, DamagedDataFolderIsReportedAndStartUpGoesOn)
{
    Write("core.ini", CoreIni("test_renderer", "soundsys_null"));
    Write("core.exec", CoreExec());
    fixture::WriteFile(ProfileDir() + "/core.exec", "OnCreate {\n");
    Write("autoexec.script", "Main { DbgPrint(0, \n");
    Write("broken.dat", "this is no archive");
    Write("DATA/DDE/bad.dde", "struct S { INT8 a }\n");
    // The link leads nowhere, so the name users.ini is in the folder but opening it fails. The
    // user then becomes "Default User".
    std::filesystem::create_symlink(m_dir / "nowhere", m_dir / "users.ini");

    ASSERT_EQ(StartCore(), 1);
    EXPECT_THAT(TakeErrors(), HasSubstr("Error loading profiles"));
    EXPECT_STREQ(m_engine->GetUserName(), "Default User");
    const std::vector<std::string> errors = LogTexts(kColourError);
    EXPECT_TRUE(InOrder(errors, {"Error mounting filesystem \"" + m_dir.Path() + "\\broken.dat\"",
                                 "Syntax error", "DDE_Server", "Syntax error"}));
    EXPECT_NE(m_engine->GetScript(), nullptr) << "the root's core.exec took the broken one's place";
    // The DDE file with the syntax error counts as loaded and as an error too.
    EXPECT_TRUE(InOrder(LogTexts(), {"1 DDE definition file(s) loaded, 1 error(s)"}));
}

// Compares the whole journal of one shutdown with a fixed list, so an additional call or a changed
// order fails. A component's destructor asks for its factory's name, which is why the factories
// have to go last.
TEST_F(StartupTest, DoneTakesTheComponentsDownBeforeTheirFactories)
{
    WriteStartableData();
    ASSERT_EQ(StartCore(), 1);
    // Start-up is followed by creating a device and passing it to LogHWCaps, so that Done has
    // shaders and a texture to release.
    ASSERT_EQ(m_engine->LogHWCaps(m_engine->CreateRenderDevice()), 1);
    m_engine->AddEventListener(&m_events);
    // Drops the lines of start-up and device creation, so that the expected list begins with the
    // first thing Done does.
    Journal().clear();

    m_engine->Done();
    EXPECT_EQ(m_events.m_counts[CE_CORE_SHUTDOWN], 1);
    // The debug shaders and the white texture go first, then the components, then their factories.
    std::vector<std::string> expected;
    // The handles count up from 1 in a counter that SetUp resets, so the 23 shaders have 1 to 23
    // and are released in that order.
    for (int i = 1; i <= 23; ++i)
        expected.push_back("render_device ReleaseShader " + std::to_string(i));
    // Textures draw from the same counter as shaders, so the texture loaded after shader 23 has
    // handle 24.
    expected.push_back("render_device ReleaseTexture 24");
    // Names with "of" behind them were made by a registered factory, the others by core
    // constructors. The render device is deleted just before core_render because core_render owns
    // it, and the factories go in alphabetical order.
    expected.insert(expected.end(), {
                             "delete game_client of game_client",
                             "delete game_server of game_server",
                             "prefab_mgr ReleaseAll",
                             "renderer Done device",
                             "soundsys_null ShutdownMusic",
                             "delete physics of default_physics_engine",
                             "delete manim_server",
                             "delete model_cache",
                             "delete renderer of test_renderer",
                             "delete anim_engine",
                             "delete scene_renderer",
                             "delete render_device",
                             "delete core_render",
                             "delete soundsys_null of soundsys_null",
                             "delete prefab_mgr",
                             "factory default_physics_engine deleted",
                             "factory game_client deleted",
                             "factory game_server deleted",
                             "factory soundsys_null deleted",
                             "factory test_renderer deleted",
                             "factory test_sound_broken deleted",
                         });
    EXPECT_EQ(Journal(), expected);
    // The engine object itself still exists here; it is the globals and its contents that have to
    // be gone.
    EXPECT_EQ(GetKernelCore(), nullptr);
    EXPECT_EQ(g_EngineCore, nullptr);
    EXPECT_EQ(m_engine->GetFactoryCount(), 0);
    EXPECT_EQ(m_engine->GetFileSystem(), nullptr);
    Journal().clear();
    m_engine->Done();
    EXPECT_TRUE(Journal().empty()) << "a second Done does nothing";
}

} // namespace
} // namespace core_test
