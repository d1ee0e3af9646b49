// The texture server on a headless device in a temporary working folder:
// requests and handles, the "Disable textures" substitution, the converted
// cache in and outside editor mode, batch loading with its progress events,
// per-texture configuration, scene-map names, saving, and what happens to
// textures still held when the server goes.
#include "texture_fixture.h"

#include "core/events/core_event.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace render_test {
namespace {

using testing::HasSubstr;
using testing::Not;

// Requests use engine paths with backslashes, while the fixture writes the same files through host
// paths with forward slashes.
constexpr const char* kBrick = "DATA\\TEXTURES\\brick.tga";
constexpr const char* kStone = "DATA\\TEXTURES\\stone.tga";

// Counts the core's loading-progress events.
class CProgressCounter : public CBaseObject {
public:
    // Events of other kinds are ignored. A test must remove the counter from the core before it
    // goes out of scope, since it lives on the stack.
    int OnNotify(CCoreEvent* event) override
    {
        m_count += event->Is(CE_LOADING_PROGRESS) ? 1 : 0;
        return 1;
    }
    int m_count = 0;
};

// A scene whose settings answer the scene-map names.
class CMapScene : public CBaseObject, public CSceneIface {
public:
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CSceneIface>(this, crc, code); }
    int Read(CIStream*, int32_t, int32_t) override { return 1; }
    void PrepareForSave() override {}
    int Write(COStream*, int32_t, int32_t, int32_t) override { return 1; }
    CBaseObject* FindObjectByName(const char*) override { return nullptr; }
    CBaseObject* CreateObject(const char*) override { return nullptr; }
    void AddNewObject(CBaseObject*, const char*) override {}
    CSndListenerQuery* GetVisitorContext() override { return nullptr; }
    CBaseObject* GetSceneObject() override { return nullptr; }
    CEntityEventRouter* GetEntityRouter() override { return nullptr; }
    // Gives the three answers the server has to tell apart: a path for map3, an empty text for
    // map4 and null for any other key.
    const char* GetSettingText(const char* key) override
    {
        if (std::string(key) == "Maps\\map3")
            return "DATA\\TEXTURES\\grass.tga";
        return std::string(key) == "Maps\\map4" ? "" : nullptr;
    }
};

// A game whose simulation runs.
class CRunningGame : public CBaseObject, public core_test::CTestGameIface {
public:
    CRunningGame() { m_running = 1; }
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CGameIface>(this, crc, code); }
};

// Runs the server on real picture files. The stand-by picture's size differs from that of the
// sources, so a test can tell from the size alone whether a handle shows its own picture or the
// stand-by.
class TextureServerTest : public FilesDeviceTest {
protected:
    void SetUp() override
    {
        FilesDeviceTest::SetUp();
        // The stand-by picture (32 x 16) and two sources (64 x 64).
        WriteFlat("DATA/TEXTURES/SYSTEM/invalid_texture.jpg", 32, 16, 0xFFFF00FF, EImageFileType::JPG,
                  D3DFMT_X8R8G8B8);
        // Brick has no alpha channel and stone has one at half strength; the automatic compression
        // and the reported alpha flag in later tests depend on this difference.
        WriteFlat("DATA/TEXTURES/brick.tga", 64, 64, 0xFF804020, EImageFileType::TGA, D3DFMT_X8R8G8B8);
        WriteFlat("DATA/TEXTURES/stone.tga", 64, 64, 0x80808080);
        MakeDevice();
        // Drops the lines logged while the device started, so that each test sees only its own.
        TakeLines();
    }
    // The size of the texture the handle shows (loading it).
    std::pair<int, int> Shown(TexHandle handle)
    {
        // GetTexture loads the bitmap when needed, unlike GetCachedBitmap, which only returns what
        // is already loaded. Without a bitmap the size stays (-1, -1), which no expected value
        // matches.
        CTextureBitmap* bitmap = Server()->GetTexture(handle);
        int width = -1, height = -1;
        if (bitmap)
            bitmap->GetSize(&width, &height);
        return {width, height};
    }
    // The last-write time of a file under the working folder, in the core's file time.
    uint64_t FileTime(const std::string& relative)
    {
        uint64_t time = 0;
        // The result is not checked; a time that cannot be read stays 0, so a test that compares
        // two times should also make sure they are not both 0.
        m_core->GetFileTime((m_dir / relative).c_str(), &time);
        return time;
    }
};

TEST_F(TextureServerTest, RequestsShareAnEntryByTheirExactName)
{
    const TexHandle first = Server()->LoadTexture(kBrick, 0);
    ASSERT_NE(first, 0u);
    // A second request for the name returns the same handle and adds a reference; its different
    // flags are ignored because the entry already exists.
    EXPECT_EQ(Server()->LoadTexture(kBrick, TXF_FORCE16), first) << "a known name, whatever the flags";
    EXPECT_EQ(Server()->GetRefCount(first), 2);
    // Names are compared with their letter case, so this spelling gets a second entry although it
    // means the same file.
    const TexHandle other_case = Server()->LoadTexture("data\\textures\\BRICK.tga", 0);
    EXPECT_NE(other_case, first);
    EXPECT_EQ(Server()->GetEntryCount(), 2);

    // A unique request makes a new entry under a name already in use. The older entry keeps its
    // handle and its two references, but the name now leads to the new one.
    const TexHandle unique = Server()->LoadTexture(kBrick, TXF_UNIQUE);
    EXPECT_NE(unique, first);
    EXPECT_EQ(Server()->Find(kBrick), unique) << "the name finds the newest entry";
    EXPECT_EQ(Server()->GetRefCount(first), 2);
    EXPECT_STREQ(Server()->GetTextureHandleName(unique), kBrick);

    // The last release frees the entry; its handle then names nothing, also after the slot is reused.
    Server()->ReleaseTexture(first);
    EXPECT_EQ(Server()->GetRefCount(first), 1);
    Server()->ReleaseTexture(first);
    // A count of -1 marks a handle that names no entry, as distinct from a count that an entry
    // could have.
    EXPECT_EQ(Server()->GetRefCount(first), -1);
    EXPECT_EQ(Server()->GetTextureHandleName(first), nullptr);
    const TexHandle again = Server()->LoadTexture(kStone, 0);
    EXPECT_NE(again, first);
    EXPECT_EQ(Server()->GetCachedBitmap(first), nullptr);
    // Releasing a handle that is already dead must do nothing. If it reached whatever took over
    // the slot, the count of the stone texture would drop from 1 to 0.
    Server()->ReleaseTexture(first);
    EXPECT_EQ(Server()->GetRefCount(again), 1);
    EXPECT_EQ(Server()->Find(kBrick), unique) << "releasing the older entry leaves the newer one indexed";

    // Zero, the no-texture constant and an invented number must all be answered with null, and
    // without an error line.
    for (TexHandle none : {TexHandle(0), kNoTexture, TexHandle(0x12345u)})
        EXPECT_EQ(Server()->GetCachedBitmap(none), nullptr) << none;
    EXPECT_EQ(Errors(), "");
}

TEST_F(TextureServerTest, DisabledTexturesGiveEveryRequestTheSharedDummy)
{
    *static_cast<int32_t*>(m_core->GetAttributes()->GetValueAddress("Render core\\Debug\\Disable textures")) = 1;
    // The switch was set after SetUp had made the device, so the server must look at it on each
    // request and not just at its start.
    const TexHandle a = Server()->LoadTexture(kBrick, 0);
    const TexHandle b = Server()->LoadTexture(kStone, TXF_FORCE32);
    EXPECT_EQ(a, b);
    EXPECT_STREQ(Server()->GetTextureHandleName(a), kDummyTexture);
    EXPECT_EQ(Server()->GetRefCount(a), 2);
    // TXF_ALWAYS_LOAD exempts a request from the substitution.
    const TexHandle kept = Server()->LoadTexture(kBrick, TXF_ALWAYS_LOAD);
    EXPECT_STREQ(Server()->GetTextureHandleName(kept), kBrick);
}

TEST_F(TextureServerTest, OutsideEditorModeOnlyCachedCopiesAreRead)
{
    // The stand-by picture is converted once in editor mode.
    m_core->SetEditorMode(1);
    // Loading in editor mode leaves a converted copy of the stand-by picture in the cache. Without
    // it the next run could not show the stand-by, because outside editor mode sources are not
    // read.
    EXPECT_EQ(Shown(Server()->LoadTexture(kFallbackTexture, 0)), std::make_pair(32, 16));
    m_core->SetEditorMode(0);
    // The new device brings a new server with no entries, so everything below must come from the
    // cache folder.
    Restart();
    const TexHandle brick = Server()->LoadTexture(kBrick, 0);
    EXPECT_EQ(Shown(brick), std::make_pair(32, 16)) << "the source is there, but no cached copy";
    const std::string errors = Errors();
    EXPECT_THAT(errors, HasSubstr("TEXCACHE\\BRICK.TGA_0x"));  // the core's message of the missing file
    EXPECT_THAT(errors, HasSubstr("Unable to load cached bitmap data \"DATA\\TEXTURES\\brick.tga\"\n"));
    EXPECT_THAT(TakeLines(), Not(HasSubstr("Caching")));
    // The stand-by came from its cached copy, whose time the surface took from the file it read.
    std::string cached = TextureCachePath(Server()->GetCacheFolder(), kFallbackTexture, 0);
    std::replace(cached.begin(), cached.end(), '\\', '/');
    EXPECT_NE(FileTime(cached), 0u);
    // Brick's handle shows the stand-by's surface, so the time it reports is that of the
    // stand-by's cached file.
    EXPECT_EQ(Server()->GetTexture(brick)->GetSurface()->GetFileTime(), FileTime(cached));
}

TEST_F(TextureServerTest, EditorModeConvertsNewerSourcesAndTheCopyKeepsTheSourcesTime)
{
    m_core->SetEditorMode(1);
    const std::string cached = CachedFile(kBrick, 0);
    EXPECT_EQ(Shown(Server()->LoadTexture(kBrick, 0)), std::make_pair(64, 64));
    EXPECT_THAT(TakeLines(), HasSubstr("Caching texture \"DATA\\TEXTURES\\brick.tga\""));
    ASSERT_TRUE(Exists(cached)) << cached;
    // The copy is stamped with its source's time, not with the time of conversion. Comparing the
    // two times is then enough to see whether the source has changed.
    EXPECT_EQ(FileTime(cached), FileTime("DATA/TEXTURES/brick.tga"));

    Restart();  // the copy is as new as its source
    EXPECT_EQ(Shown(Server()->LoadTexture(kBrick, 0)), std::make_pair(64, 64));
    EXPECT_THAT(TakeLines(), testing::AllOf(Not(HasSubstr("Caching")), Not(HasSubstr("Invalidating"))));

    // A source touched later is converted again.
    WriteFlat("DATA/TEXTURES/brick.tga", 128, 64, 0xFF204080, EImageFileType::TGA, D3DFMT_X8R8G8B8);
    // The time is set after the write, which would itself change it. Ten seconds past the copy's
    // time makes the source clearly newer even if both files were written within the same tick of
    // the file clock.
    std::filesystem::last_write_time(m_dir / "DATA/TEXTURES/brick.tga",
                                     std::filesystem::last_write_time(m_dir / cached) + std::chrono::seconds(10));
    Restart();
    EXPECT_EQ(Shown(Server()->LoadTexture(kBrick, 0)), std::make_pair(128, 64));
    const std::string lines = TakeLines();
    EXPECT_THAT(lines, HasSubstr("Invalidating cached texture \"DATA\\TEXTURES\\brick.tga\""));
    EXPECT_THAT(lines, HasSubstr("Caching texture"));
    EXPECT_EQ(FileTime(cached), FileTime("DATA/TEXTURES/brick.tga"));

    // The next run outside editor mode reads the new copy.
    m_core->SetEditorMode(0);
    Restart();
    EXPECT_EQ(Shown(Server()->LoadTexture(kBrick, 0)), std::make_pair(128, 64));
    EXPECT_EQ(Errors(), "");
}

TEST_F(TextureServerTest, FlagsArePartOfTheCachedFilesName)
{
    m_core->SetEditorMode(1);
    TexHandle plain = Server()->LoadTexture(kBrick, 0);
    // The request alone does not load anything; GetTexture does, and in editor mode that writes
    // the cached copy.
    Server()->GetTexture(plain);
    // The entry must go before the next request. While the name is known, a request returns the
    // existing entry and its new flags would have no effect.
    Server()->ReleaseTexture(plain);
    TexHandle force16 = Server()->LoadTexture(kBrick, TXF_FORCE16);
    Server()->GetTexture(force16);
    const std::string plain_file = CachedFile(kBrick, 0), force16_file = CachedFile(kBrick, TXF_FORCE16);
    EXPECT_NE(plain_file, force16_file);
    EXPECT_THAT(plain_file, testing::StartsWith("TEXCACHE/BRICK.TGA_0x"));
    EXPECT_EQ(ReadImage(plain_file).GetFormat(), D3DFMT_DXT1) << "compressed automatically, no alpha";
    EXPECT_EQ(ReadImage(force16_file).GetFormat(), D3DFMT_A4R4G4B4);
    // The name's key: the flags XOR the name hash from "DATA\TEXTURES" on, eight upper-case hex digits.
    for (const uint32_t flags : {0u, uint32_t(TXF_FORCE16), 0xF0000000u}) {
        char expected[96];
        std::snprintf(expected, sizeof(expected), "TEXCACHE\\BRICK.TGA_0x%08X.dds",
                      flags ^ NameCrc("DATA\\TEXTURES\\BRICK.TGA"));
        // The prefix before Data, the lower-case letters, the forward slashes and the doubled
        // slash must all disappear, so that this spelling reaches the same key as
        // DATA\TEXTURES\BRICK.TGA.
        EXPECT_EQ(TextureCachePath("TEXCACHE", "mods/Data/Textures//brick.tga", flags), expected);
    }
}

TEST_F(TextureServerTest, BatchesLoadEachTextureOnceWithProgressEvents)
{
    m_core->SetEditorMode(1);
    CProgressCounter progress;
    m_core->AddEventListener(&progress);
    const TexHandle brick = Server()->LoadTexture(kBrick, 0);
    const TexHandle stone = Server()->LoadTexture(kStone, 0);
    // An entry that took its name over from another is loaded by the batch as well.
    const TexHandle unique = Server()->LoadTexture(kBrick, TXF_UNIQUE);
    // The argument 1 asks for progress events, one for each texture loaded. Three entries wait
    // here, two of them for the same file.
    EXPECT_EQ(Server()->LoadDeferred(1), 1);
    EXPECT_EQ(progress.m_count, 3);
    EXPECT_THAT(TakeLines(), HasSubstr("Loading of 3 deffered texture(s) took "));
    // GetCachedBitmap does not load, so a non-null result proves that the batch did.
    for (TexHandle handle : {brick, stone, unique})
        EXPECT_NE(Server()->GetCachedBitmap(handle), nullptr);

    EXPECT_EQ(Server()->LoadDeferred(1), 1);
    EXPECT_EQ(progress.m_count, 3) << "nothing new was requested";
    EXPECT_THAT(TakeLines(), Not(HasSubstr("Loading of")));

    // A texture loaded while the simulation runs is a performance warning.
    CRunningGame game;
    // The game must be pushed before the batch, since the warning depends on the simulation
    // running at the moment of loading.
    m_core->PushGame(&game);
    Server()->LoadTexture(kFallbackTexture, 0);
    // With the argument 0 the batch loads just the same but sends no events, so the count stays at
    // 3.
    Server()->LoadDeferred(0);
    EXPECT_EQ(progress.m_count, 3);
    const std::string lines = TakeLines();
    EXPECT_THAT(lines, HasSubstr("PERFORMANCE WARNING: loading texture \"DATA\\TEXTURES\\SYSTEM\\invalid_texture.jpg\""));
    EXPECT_THAT(lines, HasSubstr("Loading of 1 deffered texture(s)"));
    // The game and the counter are local objects that the core holds by pointer, so both are taken
    // out before the test returns.
    m_core->PopGame();
    m_core->RemoveEventListener(&progress);
}

TEST_F(TextureServerTest, ConfigurationsForceBitsAndNameMaterials)
{
    Write("DATA/MATERIALS/demo.mdef", "concrete { sound \"impact_concrete\" \"\" }\n");
    // The definitions are loaded before a texture's material is asked for; otherwise concrete
    // would be as undefined as the name in stone.cfg.
    m_core->LoadMaterials();
    Write("DATA/TEXTURES/brick.cfg", "{\n  force16bits 1 \"\"\n  ai_material \"Concrete\" \"letter case ignored\"\n}\n");
    Write("DATA/TEXTURES/stone.cfg", "{ ai_material nothing \"\" }\n");
    m_core->SetEditorMode(1);
    const TexHandle brick = Server()->LoadTexture(kBrick, 0);
    const TexHandle stone = Server()->LoadTexture(kStone, 0);
    // Read on first use: no batch has run yet.
    ASSERT_NE(Server()->GetTextureMaterial(brick), nullptr);
    EXPECT_STREQ(Server()->GetTextureMaterial(brick)->m_name.GetText(), "concrete");
    EXPECT_EQ(Server()->GetTextureMaterial(stone), nullptr);
    // The whole log is compared, so the unknown material must be reported exactly once and brick
    // must cause no message.
    EXPECT_EQ(Errors(), "Texture \"DATA\\TEXTURES\\stone.tga\" references undefined material \"nothing\"\n");
    ASSERT_NE(Server()->GetConfig(kBrick), nullptr);
    EXPECT_TRUE(Server()->GetConfig(kBrick)->Has("force16bits"));
    EXPECT_EQ(Server()->GetConfig(Server()->LoadTexture("DATA\\TEXTURES\\none.tga", 0)), nullptr);

    // Only a batch applies the force keys.
    Server()->LoadDeferred(0);
    // Brick was requested with flags 0. The force16bits key adds its flag when the batch loads it,
    // so the cached file carries the forced name and none exists under the plain one.
    EXPECT_TRUE(Exists(CachedFile(kBrick, TXF_FORCE16)));
    EXPECT_FALSE(Exists(CachedFile(kBrick, 0)));
}

TEST_F(TextureServerTest, AConfigurationWrittenBetweenTwoLoadsIsRead)
{
    // The folder has long been as it is: a missing configuration is answered from its listing.
    const timespec settled[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 10, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (m_dir / "DATA/TEXTURES").c_str(), settled, 0), 0);
    m_core->SetEditorMode(1);
    TexHandle brick = Server()->LoadTexture(kBrick, 0);
    Server()->LoadDeferred(0);
    EXPECT_EQ(Server()->GetConfig(brick), nullptr);
    // The entry has to go, so that the next request builds a new one and looks for the
    // configuration again.
    Server()->ReleaseTexture(brick);

    // Creating the file moves the folder's modification time on from the value set above. An
    // answer kept from the old listing would still say that no configuration exists, and the test
    // would fail.
    Write("DATA/TEXTURES/brick.cfg", "{ force16bits 1 \"\" }\n");
    brick = Server()->LoadTexture(kBrick, 0);
    Server()->LoadDeferred(0);
    ASSERT_NE(Server()->GetConfig(brick), nullptr);
    // The forced name in the cache shows that the new configuration was not only found but also
    // applied to the conversion.
    EXPECT_TRUE(Exists(CachedFile(kBrick, TXF_FORCE16)));
    Server()->ReleaseTexture(brick);
}

TEST_F(TextureServerTest, SceneMapNamesReadTheCurrentScenesSettings)
{
    // With no scene to ask, the name is kept as it was requested, and nothing is substituted.
    const TexHandle before = Server()->LoadTexture("DATA\\TEXTURES\\$scenemap3.tga", 0);
    EXPECT_STREQ(Server()->GetTextureHandleName(before), "DATA\\TEXTURES\\$scenemap3.tga") << "no scene";
    CMapScene scene;
    m_core->SetScene(&scene);
    // A name resolves with or without folder and extension and in any letter case. When the
    // setting is empty or absent the request keeps its own name, and $scenemap33 must not be read
    // as map 3 followed by a stray digit.
    const struct {
        const char* name;
        const char* resolved;
    } cases[] = {
        {"DATA\\TEXTURES\\$SceneMap3.tga", "DATA\\TEXTURES\\grass.tga"},
        {"$scenemap3", "DATA\\TEXTURES\\grass.tga"},
        {"$scenemap4", "$scenemap4"},  // an empty setting
        {"$scenemap5", "$scenemap5"},  // no setting
        {"$scenemap8", "$scenemap8"},
        {"$scenemap33", "$scenemap33"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(Server()->GetTextureHandleName(Server()->LoadTexture(c.name, 0)), c.resolved) << c.name;
    // The scene is a local object, so the core must let go of it before the test returns.
    m_core->SetScene(nullptr);
}

TEST_F(TextureServerTest, SavedTexturesStayUnderTheRoot)
{
    m_core->SetEditorMode(1);
    WriteFlat("DATA/TEXTURES/shot.bmp", 16, 8, 0xFF00FF00, EImageFileType::BMP, D3DFMT_X8R8G8B8);
    const TexHandle shot = Server()->LoadTexture("DATA\\TEXTURES\\shot.bmp", TXF_FORCE32);
    Server()->GetTexture(shot);
    // With the source deleted, the file read below can only be the one that SaveTexture wrote.
    std::filesystem::remove(m_dir / "DATA/TEXTURES/shot.bmp");
    EXPECT_EQ(Server()->SaveTexture(shot), 1);
    EXPECT_EQ(ReadImage("DATA/TEXTURES/shot.bmp").GetWidth(), 16u);

    // Each of these shows the stand-by picture, which would be written outside the root.
    for (const char* name : {"..\\outside.tga", "DATA\\..\\..\\outside.tga", "C:\\outside.tga", "\\outside.tga",
                             "/tmp/outside.tga"}) {
        const TexHandle handle = Server()->LoadTexture(name, 0);
        // A bitmap must be present, so that the refusal below is due to the name and not to there
        // being nothing to save.
        ASSERT_NE(Server()->GetTexture(handle), nullptr) << name;
        // Drops the errors about the missing picture, so that the message checked next comes from
        // saving.
        TakeLines();
        EXPECT_EQ(Server()->SaveTexture(handle), 0) << name;
        EXPECT_THAT(Errors(), HasSubstr("does not name a file under the root folder")) << name;
    }
}

TEST_F(TextureServerTest, TexturesStillHeldGoWithTheServerAndTheirHandlesNameNothing)
{
    m_core->SetEditorMode(1);
    // The test goes through the device's functions instead of the server's, because the device
    // stays while its server is destroyed.
    const TexHandle brick = m_device->LoadTexture(kBrick, 0);
    const TexHandle unique = m_device->LoadTexture(kBrick, TXF_UNIQUE);
    ASSERT_NE(m_device->GetCachedBitmap(unique), nullptr);
    m_device->DestroyServers();
    // Both entries are reported under the one name they share, each with its own reference,
    // whether its bitmap was loaded or not.
    EXPECT_EQ(Errors(), "2 unreleased texture(s)\n"
                        "\"DATA\\TEXTURES\\brick.tga\" - 1 refcnt\n\n"
                        "\"DATA\\TEXTURES\\brick.tga\" - 1 refcnt\n\n");
    EXPECT_EQ(m_device->GetCachedBitmap(brick), nullptr);
    // Code that still holds a handle may release it after the server has gone; the call must then
    // do nothing.
    m_device->ReleaseTexture(brick);
    // A new server hands out handles of its own.
    ASSERT_EQ(m_device->CreateServers(), 1);
    const TexHandle stone = m_device->LoadTexture(kStone, 0);
    // The new server must not repeat an old handle. If it did, a holder of the old one would reach
    // the stone texture without noticing.
    for (TexHandle old : {brick, unique}) {
        EXPECT_NE(old, stone);
        EXPECT_EQ(m_device->GetTextureName(old), nullptr);
    }
}

TEST_F(TextureServerTest, DumpAndInfoDescribeLoadedTextures)
{
    m_core->SetEditorMode(1);
    const TexHandle stone = m_device->LoadTexture(kStone, TXF_FORCE32);
    int width = 0, height = 0, bytes = 0, alpha = 0;
    // Before loading, the call answers 0 and sets the width to -1 instead of leaving the caller's
    // 0 in place.
    EXPECT_EQ(m_device->GetTextureInfo(stone, &width, &height, &bytes, &alpha), 0) << "not loaded yet";
    EXPECT_EQ(width, -1);
    m_device->LoadDeferredTextures(0);
    EXPECT_EQ(m_device->GetTextureInfo(stone, &width, &height, &bytes, &alpha), 1);
    EXPECT_EQ(std::make_tuple(width, height, bytes, alpha), std::make_tuple(64, 64, 4, 1));
    TakeLines();
    m_device->DumpTextures();
    // The size follows from the forced 32-bit format: 64 * 64 * 4 = 16384 bytes, printed as 16 kB.
    EXPECT_THAT(TakeLines(), HasSubstr("\"DATA\\TEXTURES\\stone.tga\" , size 64x64, bits.pixel 32, alpha 1, "
                                       "refcnt 1, 16 kB"));
    Server()->UnloadAll();
    EXPECT_EQ(m_device->GetCachedBitmap(stone), nullptr) << "unloaded entries are not loaded again";
    // Unloading drops the bitmaps but keeps the entries, so the handle and its reference remain
    // valid and still have to be released by their owner.
    EXPECT_EQ(Server()->GetRefCount(stone), 1);
}

} // namespace
} // namespace render_test
