// Data containers and their manager in a started core: templates from the
// data folder, containers made from them, the DC library and the shared
// containers.
#include "startup_fixture.h"

#include "foundation/io/ostream.h"
#include "foundation/platform_services.h"

#include <filesystem>

namespace core_test {
namespace {

// Drives the container manager inside a started core. Start writes these definitions, the
// templates and an optional archive into the data folder before it starts the core, because
// templates are read during startup. The tests then make containers from templates, save and load
// them by name, and acquire and release shared ones. Results are judged by the containers, by the
// log and by the message boxes that the headless platform records. Weapon and Armor both carry a
// Stats record under different value names, so one reader serves both.
constexpr const char* kDefinitions = "struct Stats { INT32 hp = 10; STRING label = \"x\"; };\n"
                                     "extend Weapon { Stats stats; }\n"
                                     "extend Armor { Stats armor; }\n";

class DCMgrTest : public StartupTest {
protected:
    // Starts the core with the item definitions, the template files and an archive of the members.
    void Start(const std::vector<std::pair<std::string, std::string>>& templates,
               const std::vector<fixture::t_member>& archived = {})
    {
        WriteStartableData();
        Write("DATA/DDE/items.dde", kDefinitions);
        for (const auto& [name, text] : templates)
            Write("DATA/DC.TEMPLATES/" + name, text);
        std::filesystem::create_directories(m_dir / "DATA/DC.LIB");
        if (!archived.empty()) {
            // No test mounts this archive: it has to be in the data folder before StartCore, which
            // picks it up.
            ASSERT_TRUE(fixture::MakeZip(m_dir / "pack.dat", archived));
        }
        // The platform services object is shared by all tests, so boxes left by an earlier one
        // would spoil the exact count checked later.
        GetHeadlessPlatformServices().m_shown.clear();
        ASSERT_EQ(StartCore(), 1);
        m_mgr = m_engine->GetDCMgr();
        ASSERT_NE(m_mgr, nullptr);
    }
    std::string Log() const
    {
        std::string all;
        for (const std::string& line : LogTexts())
            all += line + "\n";
        return all;
    }

    // Null until Start has run. The fixture borrows the manager from the engine and does not
    // delete it.
    CDCMgr* m_mgr = nullptr;
};

int32_t HitPoints(CDataContainer& dc, const char* value)
{
    const uint8_t* stats = dc.FindValue(value);
    // Stays -1 when the container has no such value, which cannot be confused with the default 10
    // or the 99 set by a test.
    int32_t hp = -1;
    if (stats)
        memcpy(&hp, stats, 4);
    return hp;
}

std::vector<std::string> ExtensionNames(const CDataContainer& dc)
{
    std::vector<std::string> names;
    for (const CSharedStr& name : dc.GetExtensionNames())
        names.push_back(name.GetTextOrEmpty());
    return names;
}

TEST_F(DCMgrTest, TemplatesComeFromTheDataFolderWithTheirMessages)
{
    // The three files cover separate cases: keywords in either letter case, a repeated factory, a
    // missing factory and an undefined extension in the first; a syntax error after a good
    // template in the second; a redefinition in the third.
    Start({{"items.dc_def", "pistol { factory CDataContainer dde_ext Weapon DDE_EXT Armor }\n"
                            "\"twice\" { factory nothing FACTORY CDataContainer }\n"
                            "nofactory { dde_ext Weapon }\n"
                            "missing { factory CDataContainer dde_ext Ghost dde_ext Weapon }\n"
                            "again { factory CDataContainer }\n"},
           {"bad.dc_def", "good { factory CDataContainer }\nbroken { factory 12 }\nlater { }\n"},
           {"z.dc_def", "again { factory CDataContainer dde_ext Armor }\n"}},
          {{"DATA/DC.TEMPLATES/packed.dc_def", "packed { factory CDataContainer }\n"}});
    const std::string log = Log();
    for (const char* line : {"CGameItemManager::ProcessFile(): GI-template \"missing\" is using undefined extension "
                             "\"Ghost\"",
                             "Syntax error in \"DATA\\DC.TEMPLATES\\bad.dc_def\" on line 2",
                             "Error processing \"bad.dc_def\"",
                             "Redefinition of GI_template \"again\" in \"DATA\\DC.TEMPLATES\\z.dc_def\"",
                             "3 \"*.dc_def\" files processed, 1 error(s)"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    const std::vector<std::string> boxes = GetHeadlessPlatformServices().m_shown;
    ASSERT_EQ(boxes.size(), 2u) << "one box per undefined extension, one for the errors";
    EXPECT_NE(boxes[0].find("\"Ghost\""), std::string::npos);
    EXPECT_EQ(boxes[1], "Found 1 error(s) while parsing *.dc_def files.");

    std::vector<std::string> names;
    ASSERT_EQ(m_mgr->GetTemplateNames(names), 1);
    // "good" stands before the error in its file and is kept, while "later" is lost. "again" is
    // listed once although two files define it.
    EXPECT_EQ(names, (std::vector<std::string>{"again", "good", "missing", "nofactory", "pistol", "twice"}))
        << "the archive's template is not read; the syntax error ends its file";

    std::unique_ptr<CDataContainer> pistol(m_mgr->CreateFromTemplate("pistol"));
    ASSERT_NE(pistol, nullptr);
    EXPECT_EQ(ExtensionNames(*pistol), (std::vector<std::string>{"Weapon", "Armor"}));
    EXPECT_EQ(pistol->GetDDEInterface()->NumExtensions(), 2);
    EXPECT_EQ(HitPoints(*pistol, "stats"), -1) << "values come on first use";
    // Asking for the record is what creates the values: the same HitPoints call gives -1 before
    // this line and 10, the default of hp, after it.
    ASSERT_NE(pistol->GetDDEInterface()->GetNodeData("Weapon", "stats"), nullptr);
    EXPECT_EQ(HitPoints(*pistol, "stats"), 10);
    std::unique_ptr<CDataContainer> twice(m_mgr->CreateFromTemplate("twice"));
    EXPECT_NE(twice, nullptr) << "the second factory key holds";
    std::unique_ptr<CDataContainer> missing(m_mgr->CreateFromTemplate("missing"));
    ASSERT_NE(missing, nullptr);
    // The undefined Ghost is dropped when the template is read, and the Weapon named after it
    // survives.
    EXPECT_EQ(ExtensionNames(*missing), std::vector<std::string>{"Weapon"});
    // A template without a factory is still listed by name, but no container can be made from it.
    EXPECT_EQ(m_mgr->CreateFromTemplate("nofactory"), nullptr);
    EXPECT_EQ(m_mgr->CreateFromTemplate("Pistol"), nullptr) << "template names keep their case";
    // The definition in z.dc_def brings the one extension Armor; the earlier one had none, so a
    // count of 1 shows which was kept.
    EXPECT_EQ(m_mgr->FindTemplate("again")->extensions.size(), 1u) << "the later template wins";
}

TEST_F(DCMgrTest, ASavedContainerLoadsWithItsExtensionsAndValues)
{
    Start({{"items.dc_def", "pistol { factory CDataContainer dde_ext Weapon dde_ext Armor }\n"}});
    std::unique_ptr<CDataContainer> pistol(m_mgr->CreateFromTemplate("pistol"));
    ASSERT_NE(pistol, nullptr);
    CDDE_Interface& records = *pistol->GetDDEInterface();
    int32_t hp = 99;
    memcpy(records.GetNodeData("Weapon", "stats"), &hp, 4);
    // label follows the 4-byte hp, so its string slot starts at offset 4 of the record.
    DDESetString(records.GetNodeData("Armor", "armor") + 4, "plated");
    ASSERT_EQ(m_mgr->SaveDC("saved", pistol.get()), 1);

    std::unique_ptr<CDataContainer> loaded(m_mgr->LoadDC("saved"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(ExtensionNames(*loaded), (std::vector<std::string>{"Weapon", "Armor"}));
    // 99 differs from the default 10, so it must come from the saved file. Unlike a container
    // fresh from a template, a loaded one has its values without a GetNodeData call.
    EXPECT_EQ(HitPoints(*loaded, "stats"), 99);
    const uint8_t* armor = loaded->FindValue("armor");
    ASSERT_NE(armor, nullptr);
    EXPECT_STREQ(DDEGetString(armor + 4).GetText(), "plated");
    EXPECT_EQ(m_mgr->LoadDC("nothing"), nullptr);

    // A container made without a factory would not load again: it is not saved.
    CDataContainer plain;
    EXPECT_EQ(m_mgr->SaveDC("plain", &plain), 0);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "DATA/DC.LIB/plain"));
}

TEST_F(DCMgrTest, SharedContainersCountReferencesWithoutRegardToLetterCase)
{
    // A library file inside an archive is read through the core's file system.
    COStreamMem bytes;
    bytes.SetMode(1, &g_TextLexer);
    // These writes follow the order in which the loader reads a library file, starting with the
    // factory's class name. A change to that format has to be repeated here.
    bytes.WriteString("CDataContainer");
    bytes.WriteInt(1);
    bytes.WriteInt(1);
    bytes.WriteString("Weapon");
    bytes.WriteInt(0);
    const uint8_t* data = nullptr;
    size_t length = 0;
    bytes.GetFile()->GetData(&data, &length);
    // Passing the length copies all the bytes, even if there is a zero among them.
    Start({}, {{"DATA/DC.LIB/zipped", std::string(reinterpret_cast<const char*>(data), length)}});

    CDataContainer* first = m_mgr->AcquireDC("Zipped");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "Zipped");
    EXPECT_EQ(ExtensionNames(*first), std::vector<std::string>{"Weapon"});
    // The cache ignores case, so this returns the same container and raises its count to 2. The
    // name keeps the spelling of the first request.
    EXPECT_EQ(m_mgr->AcquireDC("ZIPPED"), first);
    EXPECT_EQ(m_mgr->GetRefCount("zipped"), 2);
    EXPECT_EQ(m_mgr->AcquireDC("absent"), nullptr);

    // Only the cached container itself is released by its name.
    CDataContainer impostor;
    impostor.SetName("zipped");
    // The name matches but the pointer does not, so the release is refused and the count stays at
    // 2, as the two releases below confirm.
    EXPECT_EQ(m_mgr->ReleaseDC(&impostor), 0);
    EXPECT_EQ(m_mgr->ReleaseDC(first), 1);
    EXPECT_EQ(m_mgr->GetRefCount("zipped"), 1);
    EXPECT_EQ(m_mgr->ReleaseDC(first), 1);
    EXPECT_EQ(m_mgr->GetRefCount("zipped"), 0);

    // Shutdown deletes what is still held and says so.
    ASSERT_NE(m_mgr->AcquireDC("zipped"), nullptr);
    m_engine->Done();
    EXPECT_TRUE(InOrder(LogTexts(), {"DC \"zipped\" ref_cnt 1"}));
}

TEST_F(DCMgrTest, AnUnknownExtensionLeavesAContainerWithoutValues)
{
    Start({});
    CDataContainer dc;
    dc.AddExtensionName("Weapon");
    dc.AddExtensionName("Ghost");
    // The set is all or nothing: Weapon is declared, yet Ghost beside it leaves 0 extensions, not
    // 1. Templates avoid this by dropping undefined names beforehand.
    EXPECT_EQ(dc.GetDDEInterface()->NumExtensions(), 0);
    EXPECT_EQ(dc.GetDDEInterface()->GetNodeData("Weapon", "stats"), nullptr);
    EXPECT_TRUE(InOrder(LogTexts(), {"CDDE_Interface: unregistred extension Weapon"}));
}

} // namespace
} // namespace core_test
