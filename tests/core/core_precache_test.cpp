// Precaching on a started core with recording components: each type's loader
// and release, the registry's edge cases, the prefab rules of the persistency
// level, the refusals and their messages, and the silent release at shutdown.
#include "startup_fixture.h"

#include "script/server/script_server.h"

namespace core_test {
namespace {

// Starts a core on test data whose components write their calls to a journal. SetUp leaves the
// core without a render device or scene, so a test either calls DeviceUp or checks the refusals.
// The tests then compare three things: the return value, the registry's count for a type and
// level, and the journal or error log. Journal and log keep growing, so they are cleared or marked
// right before the step being checked.
class PrecacheTest : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        WriteStartableData();
        // The data has to be on disk before StartCore; this script must also compile, since
        // precaching it goes through the real script server.
        Write("DATA/SCRIPTS/precached.script", "variables P { int n = 1; }\nRun { }\n");
        ASSERT_EQ(StartCore(), 1);
        Journal().clear();
        TakeLines();
    }
    // Brings the device up; the debug shaders and the white texture it loads take the first
    // handles, so precached resources count theirs from m_first_id.
    void DeviceUp()
    {
        ASSERT_EQ(m_engine->LogHWCaps(m_engine->CreateRenderDevice()), 1);
        // Prefabs load into the current scene and are refused without one, so it is set together
        // with the device.
        m_engine->SetScene(&m_scene);
        Journal().clear();
        // This is taken after the device is up and before any precaching, so Id(0) names the first
        // resource a test loads.
        m_first_id = Settings().last_loader_id + 1;
    }
    std::string Id(uint32_t n) const { return std::to_string(m_first_id + n); }
    std::vector<std::string> ErrorsSince(size_t mark) const
    {
        std::vector<std::string> errors = LogTexts(kColourError);
        // The mark is the number of errors seen earlier: with a mark of 3 and 5 errors now, the
        // last two are returned. The minimum keeps the start inside the list if it has become
        // shorter than the mark.
        return std::vector<std::string>(errors.begin() + std::min(mark, errors.size()), errors.end());
    }

    CBaseObject m_scene;  // the current scene while a test loads prefabs; outlives the core
    uint32_t m_first_id = 1;
};

TEST_F(PrecacheTest, EachTypeLoadsThroughItsComponent)
{
    DeviceUp();
    // The order of the rows matters: handles are given out in load order, and the release list
    // below expects the same order.
    const struct {
        int32_t type;
        const char* name;
        std::string load;
    } cases[] = {
        {CEngineCore::PRECACHE_SHADER, "wall.shader", "render_device LoadShader wall.shader"},
        {CEngineCore::PRECACHE_TEXTURE, "wall.tga", "render_device LoadTexture wall.tga 0"},
        {CEngineCore::PRECACHE_SOUND, "door.wav",
         "soundsys_null CreateSoundEmitter " + m_dir.Path() + "\\DATA\\SOUNDS\\door.wav 0"},
        {CEngineCore::PRECACHE_PREFAB, "crate", "prefab_mgr LoadPrefab crate 0 into scene"},
        {CEngineCore::PRECACHE_ANIMATION, "walk.anim", "anim_engine LoadSequence walk.anim"},
    };
    for (const auto& c : cases) {
        // Clearing in the loop lets the comparison demand exactly one component call per precache.
        Journal().clear();
        EXPECT_EQ(m_engine->Precache(c.name, c.type, 2), 1) << c.name;
        EXPECT_EQ(Journal(), std::vector<std::string>{c.load});
        EXPECT_EQ(m_engine->GetPrecachedCount(c.type, 2), 1) << c.name;
    }

    // A script stays compiled at its server; its copy of the global variables went back at once.
    CScriptServer* scripts = m_engine->GetScriptServer();
    // The script goes to level 1, so it can be released and checked without touching the resources
    // at level 2.
    EXPECT_EQ(m_engine->Precache("precached.script", CEngineCore::PRECACHE_SCRIPT, 1), 1);
    CSimscriptCompiler* script = scripts->FindScript("DATA\\SCRIPTS\\precached.script");
    ASSERT_NE(script, nullptr);
    // Exactly one reference, the registry's, keeps the script compiled; releasing it makes the
    // server forget the script.
    EXPECT_EQ(scripts->GetRefCount(script), 1);
    EXPECT_EQ(m_engine->ReleasePrecached(CEngineCore::PRECACHE_SCRIPT, 1), 1);
    EXPECT_EQ(scripts->FindScript("DATA\\SCRIPTS\\precached.script"), nullptr);

    Journal().clear();
    // The whole level goes in order of type. The prefab took no handle, which is why the
    // animation, loaded fifth, is Id(3).
    EXPECT_EQ(m_engine->ReleasePrecachedLevel(2), 1);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"render_device ReleaseShader " + Id(0),
                                                   "render_device ReleaseTexture " + Id(1),
                                                   "soundsys_null ReleaseSound " + Id(2), "delete prefab crate",
                                                   "anim_engine ReleaseSequence " + Id(3)}));
    for (const auto& c : cases)
        EXPECT_EQ(m_engine->GetPrecachedCount(c.type, 2), 0) << c.name;
    EXPECT_EQ(LogTexts(kColourError), std::vector<std::string>{});
}

TEST_F(PrecacheTest, LoadsOncePerTypeAndLevel)
{
    DeviceUp();
    const int32_t texture = CEngineCore::PRECACHE_TEXTURE;
    EXPECT_EQ(m_engine->Precache("sky.tga", texture, 0), 1);
    // The repeat still reports success, because the resource is there; only the journal shows that
    // nothing was loaded.
    EXPECT_EQ(m_engine->Precache("sky.tga", texture, 0), 1);
    EXPECT_EQ(JournalLines("render_device LoadTexture").size(), 1u) << "the same type and level loads once";
    EXPECT_EQ(m_engine->Precache("sky.tga", texture, 1), 1);
    EXPECT_EQ(JournalLines("render_device LoadTexture").size(), 2u) << "another level loads again";
    EXPECT_EQ(m_engine->GetPrecachedCount(texture, 0), 1);
    EXPECT_EQ(m_engine->GetPrecachedCount(texture, 1), 1);

    // The count stays at 1 after the failure, so releasing level 0 below makes exactly one release
    // call.
    EXPECT_EQ(m_engine->Precache("missing", texture, 0), 0) << "a failed load is not kept";
    EXPECT_EQ(m_engine->GetPrecachedCount(texture, 0), 1);
    EXPECT_EQ(m_engine->ReleasePrecached(texture, 0), 1);
    EXPECT_EQ(JournalLines("render_device ReleaseTexture").size(), 1u);
    EXPECT_EQ(m_engine->GetPrecachedCount(texture, 1), 1) << "the other level keeps its own";
}

TEST_F(PrecacheTest, PrefabsGoOnlyAtThePersistencyLevel)
{
    DeviceUp();
    const int32_t prefab = CEngineCore::PRECACHE_PREFAB;
    // Loading a prefab at level 0 is allowed; it is the release that is refused below level 2.
    EXPECT_EQ(m_engine->Precache("door", prefab, 0), 1);
    EXPECT_EQ(m_engine->Precache("gate", prefab, 2), 1);
    const size_t mark = LogTexts(kColourError).size();
    EXPECT_EQ(m_engine->ReleasePrecached(prefab, 0), 0);
    // Nothing was precached at level 1, yet it is refused with the same message: the level
    // decides, not its content.
    EXPECT_EQ(m_engine->ReleasePrecached(prefab, 1), 0);
    EXPECT_EQ(ErrorsSince(mark), std::vector<std::string>(2, "Prefabs can be cached only in \"PERSISTENCY_LEVEL\" mode"));
    EXPECT_EQ(JournalLines("delete prefab"), std::vector<std::string>{});
    EXPECT_EQ(m_engine->GetPrecachedCount(prefab, 0), 1);

    int value = 21;
    EXPECT_EQ(m_engine->PrecachedPrefabCall("door", &value), 0) << "level 0 is not reached";
    // The call returns the prefab's own result, 42 for the 21 passed in. A name not found at the
    // persistency level gives 0.
    EXPECT_EQ(m_engine->PrecachedPrefabCall("gate", &value), 42);
    EXPECT_EQ(m_engine->PrecachedPrefabCall("nothing", &value), 0);

    EXPECT_EQ(m_engine->ReleasePrecached(prefab, 2), 1);
    EXPECT_EQ(JournalLines("delete prefab"), std::vector<std::string>{"delete prefab gate"});
    EXPECT_EQ(m_engine->PrecachedPrefabCall("gate", &value), 0);
}

TEST_F(PrecacheTest, RefusesWithoutComponentOrOutOfRange)
{
    // DeviceUp is not called, so there is neither a device nor a scene, and the first three calls
    // fail for that reason.
    const size_t mark = LogTexts(kColourError).size();
    EXPECT_EQ(m_engine->Precache("wall.shader", CEngineCore::PRECACHE_SHADER, 0), 0);
    EXPECT_EQ(m_engine->Precache("wall.tga", CEngineCore::PRECACHE_TEXTURE, 0), 0);
    EXPECT_EQ(m_engine->Precache("door", CEngineCore::PRECACHE_PREFAB, 2), 0);
    // The type count is the first value out of range, 6, and has no name of its own, so the
    // message says UNKNOWN.
    EXPECT_EQ(m_engine->Precache("wall.tga", CEngineCore::PRECACHE_TYPE_COUNT, 0), 0);
    // The device is missing here too, but the message is about the level: the ranges are checked
    // before the component.
    EXPECT_EQ(m_engine->Precache("wall.tga", CEngineCore::PRECACHE_TEXTURE, CEngineCore::kPrecacheLevels), 0);
    EXPECT_EQ(ErrorsSince(mark), (std::vector<std::string>{
                                     "Cannot precache resource SHADER(\"wall.shader\"): device not ready",
                                     "Cannot precache resource TEXTURE(\"wall.tga\"): device not ready",
                                     "Cannot precache resource PREFAB(\"door\"): no current scene",
                                     "Cannot precache resource UNKNOWN(\"wall.tga\"): type 6 is not 0-5",
                                     "Cannot precache resource TEXTURE(\"wall.tga\"): level 3 is not 0-2",
                                 }));
    // An empty journal shows that the refusals came before any component was called.
    EXPECT_EQ(Journal(), std::vector<std::string>{});
}

TEST_F(PrecacheTest, ShutdownReleasesEverythingWithoutAMessage)
{
    DeviceUp();
    // This loads one resource of each type below the script type at all three levels. The names
    // carry the level (r0, r1, r2), so the deletions can be told apart by level.
    for (int32_t level = 0; level < CEngineCore::kPrecacheLevels; ++level) {
        for (int32_t type = 0; type < CEngineCore::PRECACHE_SCRIPT; ++type)
            ASSERT_EQ(m_engine->Precache(("r" + std::to_string(level)).c_str(), type, level), 1);
    }
    // The script needs a file that exists and compiles, so it is loaded apart from the made-up
    // names.
    ASSERT_EQ(m_engine->Precache("precached.script", CEngineCore::PRECACHE_SCRIPT, 0), 1);
    const size_t lines = LogTexts().size();
    Journal().clear();
    // Done is called directly so that the journal and the log can be examined while the fixture is
    // still up.
    m_engine->Done();
    EXPECT_EQ(LogTexts().size(), lines) << "nothing logged, no script reported as still referenced";
    const size_t debug_resources = 23 + 1;  // the debug shaders and the white texture go too
    // The prefix matches shader and texture releases alike: 2 types at 3 levels make 6, and the 24
    // debug resources bring it to 30.
    EXPECT_EQ(JournalLines("render_device Release").size(), 6u + debug_resources);
    EXPECT_EQ(JournalLines("soundsys_null ReleaseSound").size(), 3u);
    EXPECT_EQ(JournalLines("anim_engine ReleaseSequence").size(), 3u);
    // The persistency level's prefab goes with the registry; the others stay with their scene
    // until the prefab manager goes.
    EXPECT_TRUE(InOrder(Journal(), {"delete prefab r2", "delete prefab r", "delete prefab r", "delete prefab_mgr"}));
}

} // namespace
} // namespace core_test
