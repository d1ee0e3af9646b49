// The light-map manager: its "scene_lmaps" section read and written, the
// page formats it chooses, the page and geometry files beside the scene, and
// the light table bound to the scene's lights.
#include "../foundation/fs_fixture.h"
#include "../foundation/test_core.h"
#include "support/geometry/lmap_test_device.h"
#include "support/scene/test_scene.h"

#include "foundation/kernel/output_channels.h"
#include "foundation/os/host_path.h"
#include "geometry/lightmap/lmap_mgr.h"
#include "scene/lighting/light.h"

#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using testing::HasSubstr;
using testing::Not;

// Fixture with a temporary root folder and a test core, scene and manager built over it. Init and
// Save run a section through the manager, and TakeLog hands over what was logged since the last
// call, so a check sees the messages of its own step.
class LMapMgrTest : public KernelCoreTest {
protected:
    void SetUp() override
    {
        KernelCoreTest::SetUp();
        m_core = std::make_unique<CLMapTestCore>(m_root.Path());
        m_scene = std::make_unique<scene_support::CTestScene>(m_core.get());
        m_mgr = std::make_unique<CLMapMgr>(m_scene.get());
    }
    void TearDown() override
    {
        // Taken down in the reverse of SetUp, since the manager was given the scene and the scene
        // was given the core.
        m_mgr.reset();
        m_scene.reset();
        m_core.reset();
        KernelCoreTest::TearDown();
    }

    // The section body read by Init (text form) → its answer.
    int Init(const std::string& body)
    {
        // The body is handed over from memory; the path below just names the stream, and no such
        // file has to exist on disk.
        CSourceMem source;
        source.SetData(body.data(), body.size());
        CIStream stream;
        stream.OpenSource("DATA\\SCENES\\test.scn", &source, &g_TextLexer, 0);
        return m_mgr->Init(&stream);
    }
    // Saves the section into the scene file at the path below DATA/SCENES → Save's answer, with
    // the file's text into *text.
    int Save(const std::string& scene_file, std::string* text = nullptr)
    {
        const std::string path = m_root.Path() + "\\DATA\\SCENES\\" + scene_file;
        // A test can name a subfolder such as LEVELS that does not exist yet, so it is made before
        // the file is opened.
        std::filesystem::create_directories(std::filesystem::path(HostPath(path.c_str())).parent_path());
        COStream stream;
        // -1 means that the scene file could not be opened, as opposed to the 0 of a save that
        // failed.
        if (!stream.Open(path.c_str(), 0, &g_TextLexer))
            return -1;
        const int saved = m_mgr->Save(&stream);
        // Closed before the text is read back, so that nothing written is still held by the
        // stream.
        stream.Close();
        if (text)
            *text = fixture::ReadHostFile(HostPath(path.c_str()));
        return saved;
    }
    std::string SceneFile(const std::string& relative) const { return m_root / ("DATA/SCENES/" + relative); }
    // Every logged line, errors marked "E:", one a line; the log is emptied.
    std::string TakeLog()
    {
        std::string all;
        for (const auto& [colour, text] : m_console.m_lines)
            all += (colour == kColourError ? "E:" : "") + text + "\n";
        m_console.m_lines.clear();
        return all;
    }

    fixture::TempDir m_root;
    std::unique_ptr<CLMapTestCore> m_core;
    std::unique_ptr<scene_support::CTestScene> m_scene;
    std::unique_ptr<CLMapMgr> m_mgr;
};

TEST_F(LMapMgrTest, SectionEdgeCases)
{
    // A body holds io_ver, the page count, width, height, the prefix, one name a page, the
    // geometry name, then the light count with a name and a value a light. The first case has 0
    // pages, so its two paths are the prefix and the geometry name, and 1 light follows. In the
    // last case a number stands where the page's name belongs: Init answers 0, yet the page is
    // counted, because pages are made before their names are read.
    const struct {
        const char* body;
        int answer;
        int pages;
        int lights;
        const char* logged;  // a line the log holds
    } kCases[] = {
        // No pages: prefix, geometry name and lights are still read, no file is opened.
        {"3 0 1024 1024 \"LEVELS\\HALL\" \"LEVELS\\HALL-LMAPS\\lm_geometry.dat\" 1 \"lamp\" 7", 1, 0, 1,
         "lmap prefix \"LEVELS\\HALL\""},
        {"1 0 1024 1024 \"P\" \"P-LMAPS\\lm_geometry.dat\"", 1, 0, 0, "CLMapMgr::Init): 1 io_ver, 0 n_pages"},
        {"3 -1 1024 1024 \"P\" \"g\" 0", 0, 0, 0, "-1 n_pages"},
        {"3 257 1024 1024 \"P\" \"g\" 0", 0, 0, 0, "E:257 light-map pages: at most 256 can be addressed"},
        {"3 0 1024 1024 \"P\" \"g\" -2", 0, 0, 0, "lmap prefix"},
        {"3 0 1024 1024 \"P\" \"g\" 1 \"lamp\" \"seven\"", 0, 0, 0, "lmap prefix"},
        {"3 0 1024 \"P\"", 0, 0, 0, ""},
        {"3 1 1024 1024 \"P\" 5", 0, 1, 0, "Using PIXELFORMAT_A8R8G8B8 fmt for submap#1 (indirect)"},
    };
    for (const auto& c : kCases) {
        // A new manager for each case, so that the counts checked below cannot come from the case
        // before.
        m_mgr = std::make_unique<CLMapMgr>(m_scene.get());
        m_core->m_device.m_surfaces.clear();
        TakeLog();
        EXPECT_EQ(Init(c.body), c.answer) << c.body;
        EXPECT_EQ(m_mgr->GetPageCount(), c.pages) << c.body;
        EXPECT_EQ(m_mgr->GetLightCount(), c.lights) << c.body;
        const std::string log = TakeLog();
        EXPECT_THAT(log, HasSubstr(c.logged)) << c.body;
        // Without pages no surface is made. The geometry file does not exist on disk, so the lack
        // of a load error shows that it was not looked for.
        if (!c.pages) {
            EXPECT_TRUE(m_core->m_device.m_surfaces.empty()) << c.body;
            EXPECT_THAT(log, Not(HasSubstr("Error loading"))) << c.body;
        }
    }
    // A section of io_ver 1 has no light table: the entries read before stay.
    ASSERT_EQ(Init("2 0 1024 1024 \"P\" \"g\" 2 \"lamp\" 7 \"fan\" -3"), 1);
    // A version 1 section ends after the geometry name. Reading it replaces the prefix P with Q
    // but leaves lamp and fan in place.
    ASSERT_EQ(Init("1 0 1024 1024 \"Q\" \"g\""), 1);
    ASSERT_NE(m_mgr->FindLight("fan"), nullptr);
    EXPECT_EQ(m_mgr->FindLight("fan")->value, -3);
    EXPECT_STREQ(m_mgr->GetPrefix(), "Q");
    // The merge skip reads the same layout and keeps nothing.
    for (const char* body : {"3 2 1 1 \"P\" \"a\" \"b\" \"g\" 1 \"x\" 1", "1 0 1 1 \"P\" \"g\""}) {
        CSourceMem source;
        source.SetData(body, strlen(body));
        CIStream stream;
        stream.OpenSource("s", &source, &g_TextLexer, 0);
        // With 1 as the second argument the section is stepped over. Reaching the end of the text
        // proves that the page names and the light were consumed too, so a caller can go on with
        // whatever follows the section.
        EXPECT_EQ(m_mgr->ReadSection(&stream, 1), 1) << body;
        EXPECT_EQ(stream.NextToken().kind, TK_EOF) << body;
    }
    // Still lamp and fan: the light x of the skipped section was not added.
    EXPECT_EQ(m_mgr->GetLightCount(), 2);
}

TEST_F(LMapMgrTest, PagesLoadOnlyTheirIndirectFiles)
{
    // The section names lm#0.dds, while the file on disk carries the submap in its name: $indirect
    // goes before the extension. Page 1 gets no file, so one load shows both outcomes.
    fixture::WriteFile(SceneFile("LEVELS/HALL-LMAPS/lm#0$indirect.dds"), "baked 0");
    ASSERT_EQ(Init("3 2 1024 1024 \"LEVELS\\HALL\" \"LEVELS\\HALL-LMAPS\\lm#0.dds\" \"LEVELS\\HALL-LMAPS\\lm#1.dds\" "
                   "\"LEVELS\\HALL-LMAPS\\lm_geometry.dat\" 0"),
              1);
    ASSERT_EQ(m_mgr->GetPageCount(), 2);
    for (int page = 0; page < 2; ++page) {
        EXPECT_EQ(m_mgr->GetPage(page).surface[0], nullptr) << "the diff submap is not made on load";
        // Page 1 has its surface too, although its file is missing: a failed load does not take
        // the page away.
        ASSERT_NE(m_mgr->GetPage(page).surface[1], nullptr);
        EXPECT_EQ(m_mgr->GetPage(page).width[1], 1024);
        auto* surface = static_cast<CFileTextureSurface*>(m_mgr->GetPage(page).surface[1].get());
        EXPECT_EQ(surface->m_flags, 0xC00u);
        EXPECT_EQ(surface->m_levels, 1);
    }
    EXPECT_EQ(static_cast<CFileTextureSurface*>(m_mgr->GetPage(0).surface[1].get())->m_text, "baked 0");
    const std::string log = TakeLog();
    // Names in the section count from DATA\SCENES below the root; the logged path shows them in
    // full.
    EXPECT_THAT(log, HasSubstr("E:Error loading " + m_root.Path() + "\\DATA\\SCENES\\LEVELS\\HALL-LMAPS\\lm#1$indirect.dds"));
    EXPECT_THAT(log, HasSubstr("E:Error loading " + m_root.Path() + "\\DATA\\SCENES\\LEVELS\\HALL-LMAPS\\lm_geometry.dat"))
        << "a missing geometry file is an error, and loading goes on";
    EXPECT_THAT(log, HasSubstr("Lightmap data loaded in"));

    m_mgr->PrintInfo(m_mgr.get());
    EXPECT_THAT(TakeLog(), HasSubstr("Light maps \"LEVELS\\HALL\": 2 page(s), 0 light(s)"))
        << "the renderer's \"LMgrInfo\" command prints this line";
}

TEST_F(LMapMgrTest, PageFormatIsTheFirstSupportedCandidate)
{
    // DXT3 stands first in this list, yet X8R8G8B8 is chosen below: the order of the device's list
    // does not decide.
    m_core->m_device.m_formats = {PIXELFORMAT_DXT3, PIXELFORMAT_X8R8G8B8};
    // The second argument is a bit mask of submaps: 3 asks for 0 and 1, while the 2 further down
    // asks for submap 1 alone.
    ASSERT_EQ(m_mgr->CreatePages(1, 3), 1);
    EXPECT_THAT(TakeLog(), HasSubstr("Using PIXELFORMAT_X8R8G8B8 fmt for submap#0 (diff)\n"
                                     "Using PIXELFORMAT_X8R8G8B8 fmt for submap#1 (indirect)\n"));
    m_core->m_device.m_formats = {PIXELFORMAT_R5G6B5};
    EXPECT_EQ(m_mgr->CreatePages(2, 2), 0);
    // The page made by the first call is gone as well: a failed creation leaves no pages behind.
    EXPECT_EQ(m_mgr->GetPageCount(), 0);
    EXPECT_THAT(TakeLog(), HasSubstr("E:CBaseObject: no valid fmt for submap#1"));
    EXPECT_EQ(m_mgr->CreatePages(0, 3), 1) << "no pages need no format";
}

TEST_F(LMapMgrTest, SaveWritesOnlyMissingFilesUntilInvalidated)
{
    const std::string page0 = SceneFile("LEVELS/HALL-LMAPS/lm#0$indirect.dds");
    fixture::WriteFile(page0, "baked 0");
    ASSERT_EQ(Init("3 2 1024 1024 \"LEVELS\\HALL\" \"LEVELS\\HALL-LMAPS\\lm#0.dds\" \"LEVELS\\HALL-LMAPS\\lm#1.dds\" "
                   "\"LEVELS\\HALL-LMAPS\\lm_geometry.dat\" 1 \"lamp\" 4"),
              1);
    TakeLog();
    // Page 1's file was missing: only it and the geometry file are written.
    static_cast<CFileTextureSurface*>(m_mgr->GetPage(0).surface[1].get())->m_text = "changed 0";
    std::string text;
    // The scene is saved under another name, but the prefix read from the section stays
    // LEVELS\HALL until the files are invalidated.
    ASSERT_EQ(Save("LEVELS/other.scn", &text), 1);
    // In text form each token takes a line of its own. The page names are stored without
    // $indirect, as they were read.
    EXPECT_EQ(text, "3\n2\n1024\n1024\n\"LEVELS\\HALL\"\n\"LEVELS\\HALL-LMAPS\\lm#0.dds\"\n"
                    "\"LEVELS\\HALL-LMAPS\\lm#1.dds\"\n\"LEVELS\\HALL-LMAPS\\lm_geometry.dat\"\n1\n\"lamp\"\n4\n");
    // Page 0 was changed in memory, yet its file stays as it was, because it had been loaded from
    // there.
    EXPECT_EQ(fixture::ReadHostFile(page0), "baked 0");
    EXPECT_EQ(fixture::ReadHostFile(SceneFile("LEVELS/HALL-LMAPS/lm#1$indirect.dds")), "page");
    EXPECT_TRUE(std::filesystem::exists(SceneFile("LEVELS/HALL-LMAPS/lm_geometry.dat")));
    EXPECT_FALSE(std::filesystem::exists(SceneFile("LEVELS/OTHER-LMAPS")));
    // Invalidated: the prefix follows the scene file's name and every file is written.
    m_mgr->InvalidateFiles();
    // The new prefix is the scene's path below the scenes folder, in capitals and without its
    // extension: LEVELS/other.scn gives LEVELS\OTHER.
    ASSERT_EQ(Save("LEVELS/other.scn", &text), 1);
    EXPECT_STREQ(m_mgr->GetPrefix(), "LEVELS\\OTHER");
    EXPECT_THAT(text, HasSubstr("\"LEVELS\\OTHER\"\n\"LEVELS\\OTHER-LMAPS\\lm#0.dds\""));
    // Now the change made to page 0 reaches the disk, in the new folder.
    EXPECT_EQ(fixture::ReadHostFile(SceneFile("LEVELS/OTHER-LMAPS/lm#0$indirect.dds")), "changed 0");
    EXPECT_EQ(fixture::ReadHostFile(SceneFile("LEVELS/OTHER-LMAPS/lm#1$indirect.dds")), "page");
    EXPECT_TRUE(std::filesystem::exists(SceneFile("LEVELS/OTHER-LMAPS/lm_geometry.dat")));
    EXPECT_THAT(TakeLog(), Not(HasSubstr("E:")));
}

TEST_F(LMapMgrTest, FailedSavesKeepTheOldFiles)
{
    ASSERT_EQ(Init("3 1 1024 1024 \"HALL\" \"HALL-LMAPS\\lm#0.dds\" \"HALL-LMAPS\\lm_geometry.dat\" 0"), 1);
    const std::string page0 = SceneFile("HALL-LMAPS/lm#0$indirect.dds");
    fixture::WriteFile(page0, "baked 0");
    // Forces the page to be written again. hall.scn gives the prefix HALL, so the save is aimed at
    // the file just put there.
    m_mgr->InvalidateFiles();
    m_core->m_device.m_fail_saves = 1;
    // A page that cannot be saved is logged but does not fail the section: the answer is still 1.
    ASSERT_EQ(Save("hall.scn"), 1);
    EXPECT_EQ(fixture::ReadHostFile(page0), "baked 0");
    // No temporary copy may be left beside the page.
    EXPECT_FALSE(std::filesystem::exists(page0 + ".tmp"));
    EXPECT_THAT(TakeLog(), HasSubstr("E:Error saving"));
    // A new prefix needs the scene file inside the scenes folder; refused, nothing is written.
    m_mgr->InvalidateFiles();
    // This path lies in the root, above DATA\SCENES, so no prefix below the scenes folder can be
    // formed from it.
    const std::string outside = m_root / "elsewhere.scn";
    COStream stream;
    ASSERT_TRUE(stream.Open(outside.c_str(), 0, &g_TextLexer));
    // Unlike a failed page, a prefix that cannot be derived fails the call, and does so before a
    // token is written: the file stays empty.
    EXPECT_EQ(m_mgr->Save(&stream), 0);
    EXPECT_EQ(m_mgr->WriteSection(&stream), 0);
    stream.Close();
    EXPECT_EQ(fixture::ReadHostFile(outside), "");
}

// A prefix, page name or geometry name that would lead out of the scenes folder is refused when
// read: nothing is loaded from there, and the next save derives a fresh prefix from the scene
// file and writes below the scenes folder only.
TEST_F(LMapMgrTest, NamesThatLeaveTheScenesFolderAreRefused)
{
    // What a file outside could hold: never read.
    fixture::WriteFile(m_root / "ESCAPE-LMAPS/lm#0$indirect.dds", "outside");
    // The cases lead out through the prefix and both names, through the page name alone, through a
    // drive letter in the geometry name, and through a leading backslash. Two steps up from
    // DATA\SCENES is the root, so ..\..\ESCAPE-LMAPS is the folder written above.
    const struct {
        const char* prefix;
        const char* page;
        const char* geometry;
    } kCases[] = {
        {"..\\..\\ESCAPE", "..\\..\\ESCAPE-LMAPS\\lm#0.dds", "..\\..\\ESCAPE-LMAPS\\lm_geometry.dat"},
        {"HALL", "..\\..\\ESCAPE-LMAPS\\lm#0.dds", "HALL-LMAPS\\lm_geometry.dat"},
        {"HALL", "HALL-LMAPS\\lm#0.dds", "C:\\ESCAPE-LMAPS\\lm_geometry.dat"},
        {"\\ESCAPE", "\\ESCAPE-LMAPS\\lm#0.dds", "\\ESCAPE-LMAPS\\lm_geometry.dat"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.prefix + std::string(" ") + c.page + " " + c.geometry);
        m_mgr = std::make_unique<CLMapMgr>(m_scene.get());
        TakeLog();
        // A refused name does not fail the section: Init answers 1 and page 0 still exists.
        ASSERT_EQ(Init(std::string("3 1 1024 1024 \"") + c.prefix + "\" \"" + c.page + "\" \"" + c.geometry + "\" 0"),
                  1);
        const std::string log = TakeLog();
        EXPECT_THAT(log, HasSubstr("leaves the scenes folder: refused"));
        // The names in the bodies lack $indirect, so finding it here would mean that the manager
        // had gone on to build a file path from one of them.
        EXPECT_THAT(log, Not(HasSubstr("ESCAPE-LMAPS\\lm#0$indirect.dds")));
        EXPECT_NE(static_cast<CFileTextureSurface*>(m_mgr->GetPage(0).surface[1].get())->m_text, "outside");
        ASSERT_EQ(Save("LEVELS/hall.scn"), 1);
        // The prefix comes from the scene file being saved, even in the cases where the section's
        // own prefix HALL stays inside the folder.
        EXPECT_STREQ(m_mgr->GetPrefix(), "LEVELS\\HALL");
        EXPECT_TRUE(std::filesystem::exists(SceneFile("LEVELS/HALL-LMAPS/lm_geometry.dat")));
        EXPECT_TRUE(std::filesystem::exists(SceneFile("LEVELS/HALL-LMAPS/lm#0$indirect.dds")));
        EXPECT_FALSE(std::filesystem::exists(m_root / "ESCAPE-LMAPS/lm_geometry.dat"));
        // Removed so that the next case cannot pass on files written by this one.
        std::filesystem::remove_all(SceneFile("LEVELS/HALL-LMAPS"));
    }
}

TEST_F(LMapMgrTest, BindLightsDropsEntriesOfDeletedLights)
{
    // The scene gets a light for lamp alone; the entry "gone" below has nothing to bind to.
    CLight* lamp = m_scene->Store(NewSceneObject<CLight>(m_scene.get()));
    ASSERT_NE(lamp, nullptr);
    lamp->SetName("lamp");
    ASSERT_EQ(Init("3 0 1024 1024 \"HALL\" \"HALL-LMAPS\\lm_geometry.dat\" 2 \"lamp\" 4 \"gone\" 5"), 1);
    EXPECT_EQ(m_mgr->BindLights(), 1);
    EXPECT_EQ(m_mgr->FindLight("gone"), nullptr);
    // After binding, an entry can be found by its light's serial as well as by name, and both ways
    // lead to the same entry.
    EXPECT_EQ(m_mgr->FindLightBySerial(lamp->GetSceneObjectRef()->GetSerial()), m_mgr->FindLight("lamp"));
    std::string text;
    ASSERT_EQ(Save("hall.scn", &text), 1);
    // The count is written after the drop: 1, not the 2 that was read.
    EXPECT_THAT(text, HasSubstr("1\n\"lamp\"\n4\n"));
    EXPECT_THAT(text, Not(HasSubstr("gone")));
    // The scene's list lets go of the light before it is deleted, so that the second bind does not
    // meet a dead pointer.
    m_scene->m_objects.clear();
    delete lamp;
    // Binding again also drops an entry that was bound before, and it answers 1 even when none is
    // left.
    EXPECT_EQ(m_mgr->BindLights(), 1);
    EXPECT_EQ(m_mgr->GetLightCount(), 0);
    EXPECT_EQ(m_mgr->FindLightBySerial(1), nullptr);
}

}  // namespace
