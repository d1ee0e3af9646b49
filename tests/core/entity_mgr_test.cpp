// Entity definitions on a started core: loading DATA\ENTITIES\*.edef, errors
// with file and line, redefinitions, the help pages of editor mode, spawning
// objects of a definition, and the router's factory.
#include "startup_fixture.h"
#include "support/core/entity_stand_ins.h"

#include "core/entity/entity_mgr.h"
#include "foundation/platform_services.h"

#include <gmock/gmock.h>

namespace core_test {
namespace {

using namespace entity_stand_ins;
using testing::HasSubstr;

// SetUp writes the basic data but does not start the core. Definitions are loaded during
// StartCore, so each test must write its .edef files and any core.exec first.
class EntityMgrTest : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        WriteStartableData();
        // The platform services outlive a single test, so messages shown earlier would otherwise
        // turn up in this test's checks.
        GetHeadlessPlatformServices().m_shown.clear();
    }
    // Usable only after StartCore has succeeded, since it asks the engine on every call.
    CEntityMgr* Defs() { return m_engine->GetEntityMgr(); }
};

// An error ends the reading of its own file only. In b.edef "kept" comes before the error and
// survives, "broken" is dropped and "never" is not reached; e.edef is still read after three
// failures.
TEST_F(EntityMgrTest, FailedFilesAreCountedAndShownOnceAfterAllFiles)
{
    Write("DATA/ENTITIES/a.edef", "door { events { { event_id \"Open\" \"\" } } }\n");
    Write("DATA/ENTITIES/b.edef", "kept { }\nbroken {\n events { nonsense }\n}\nnever { }\n");
    Write("DATA/ENTITIES/c.edef", "lamp {\n annotations { classid \"CLight\" \"\" }\n bogus { }\n}\n");
    Write("DATA/ENTITIES/d.edef", "\n{ }\n");
    Write("DATA/ENTITIES/e.edef", "switch { commands { { cmd_id \"flip\" \"\" } } }\n");
    Write("DATA/ENTITIES/other.txt", "not listed");
    ASSERT_EQ(StartCore(), 1);
    EXPECT_TRUE(InOrder(LogTexts(kColourError),
                        {"CEntityDef: syntax error in \"DATA\\ENTITIES\\b.edef\" on 3",
                         "CEntityDef: syntax error in \"DATA\\ENTITIES\\b.edef\" on line 3",
                         "CEntityMgr : error processing \"DATA\\ENTITIES\\b.edef\"",
                         "CEntityDef: unknown field \"bogus\" in \"DATA\\ENTITIES\\c.edef\" on line 3",
                         "CEntityDef: syntax error in \"DATA\\ENTITIES\\c.edef\" on line 3",
                         "CEntityMgr : error processing \"DATA\\ENTITIES\\c.edef\"",
                         "CEntityMgr: syntax error in \"DATA\\ENTITIES\\d.edef\" on 2",
                         "CEntityMgr : error processing \"DATA\\ENTITIES\\d.edef\""}));
    // The 5 counts every .edef file, failed ones included, but not other.txt. The 3 counts failed
    // files and not log lines, of which there are eight.
    EXPECT_EQ(LogWith("entity definition file"),
              std::vector<std::string>{"5 entity definition file(s) loaded, 3 error(s)"});
    EXPECT_EQ(GetHeadlessPlatformServices().m_shown,
              std::vector<std::string>{"Found 3 error(s) while parsing entity definition files."});
    // "DOOR" was defined as "door", so the lookup ignores case.
    for (const char* name : {"DOOR", "kept", "switch"})
        EXPECT_NE(Defs()->FindDef(name), nullptr) << name;
    for (const char* name : {"broken", "never", "lamp"})
        EXPECT_EQ(Defs()->FindDef(name), nullptr) << name;
    std::vector<CEntityDef*> all;
    Defs()->ListDefs(all);
    EXPECT_EQ(all.size(), 3u);
}

// The later definition replaces the whole earlier one and nothing is merged: "Open" is gone, and
// the name takes the later spelling. The names match although they differ in case and only one is
// quoted.
TEST_F(EntityMgrTest, ALaterDefinitionReplacesAnEarlierOne)
{
    Write("DATA/ENTITIES/a.edef", "door { events { { event_id \"Open\" \"\" } } }\n");
    Write("DATA/ENTITIES/b.edef", "\"Door\" { events { { event_id \"Slam\" \"\" } } }\n");
    ASSERT_EQ(StartCore(), 1);
    EXPECT_EQ(LogTexts(kColourError),
              std::vector<std::string>{"CEntityMgr: redefinition of entity \"Door\" in DATA\\ENTITIES\\b.edef on line 1"});
    CEntityDef* door = Defs()->FindDef("door");
    ASSERT_NE(door, nullptr);
    EXPECT_STREQ(door->GetName(), "Door");
    EXPECT_EQ(door->FindEvent("Open"), nullptr);
    EXPECT_NE(door->FindEvent("slam"), nullptr);
    // A redefinition is logged in the error colour but does not count as a failed file, so no
    // message is shown to the user.
    EXPECT_TRUE(GetHeadlessPlatformServices().m_shown.empty());
}

// The page counts three properties but lists two, because the entry without a property_id is
// counted and then skipped. An event marked event_uncatchable moves from the events to the
// messages, so each of those sections counts one.
TEST_F(EntityMgrTest, EditorModeWritesAHelpPagePerDefinition)
{
    // The switch has to be in core.exec before the core starts, because the pages are written
    // while it starts.
    Write("core.exec", CoreExec("", " int editor_mode = 1;\n"));
    Write("DATA/ENTITIES/trigger.edef", R"(trigger
{
    annotations { classid "CTrigger" "" gameclassid "trigger_volume" "" script "trigger.script" "" }
    properties
    {
        { property_id "Activation" "" property_type "ENUM" "" property_ntuple "global.activation" "" help "when" "" }
        { property_id "Radius" "" property_type "FLOAT" "" }
        { help "no id" "" }
    }
    events
    {
        { event_id "OnEnter" "" script_handler "OnEnter" "" help "something entered" "" }
        { event_id "Entered" "" event_uncatchable 1 "" }
    }
}
plain { }
)");
    ASSERT_EQ(StartCore("Tester"), 1);
    const std::string folder = "xdg/Nimbrel/USERS/Tester/HELP/ENTITIES/";
    const std::string root = m_engine->GetRootDir();
    EXPECT_EQ(Read(folder + "trigger_doc.htm"),
              "\n<h1>Entity trigger</h1>\n"
              "\n<h3>C++ class : CTrigger</h3>\n"
              "\n<h3>Game class : trigger_volume</h3>\n"
              "<a href=\"" + root + "\\DATA\\SCRIPTS\\trigger.script\">Script : trigger.script</a>"
              "\n<hr>\n"
              "\n<h2>Properties (3 registered)</h2>\n"
              "\n<ul>\n<li> Property \"Activation\"\t... when\n<li> Property \"Radius\"\t... no info available\n</ul>\n"
              "\n<hr>\n"
              "\n<h2>Events (1 registered)</h2>\n\n<ul>\n<li> OnEnter ... something entered\n</ul>\n\n<hr>\n"
              "\n<h2>Messages (1 registered)</h2>\n\n<ul>\n<li> Entered ... no info available\n</ul>\n\n<hr>\n");
    // An empty definition still gets a page, with a properties heading that counts 0, but the
    // class, script, events and messages parts are left out.
    EXPECT_EQ(Read(folder + "plain_doc.htm"), "\n<h1>Entity plain</h1>\n\n<hr>\n\n<h2>Properties (0 registered)</h2>\n\n<hr>\n");
    EXPECT_EQ(LogTexts(kColourError), std::vector<std::string>{});
}

// Has the same user name as the editor test but not the switch, so a missing HELP folder can be
// put down to the mode and not to a missing user.
TEST_F(EntityMgrTest, NoHelpPagesOutsideEditorMode)
{
    Write("DATA/ENTITIES/plain.edef", "plain { }\n");
    ASSERT_EQ(StartCore("Tester"), 1);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "xdg/Nimbrel/USERS/Tester/HELP"));
}

TEST_F(EntityMgrTest, VerboseNamesStoredPropertiesThatNoDeclarationHas)
{
    Write("core.exec", CoreExec("", " int verbose = 1;\n"));
    Write("DATA/ENTITIES/a.edef", "lamp { properties { { property_id \"On\" \"\" property_type \"BOOL\" \"\" "
                                  "property_ntuple \"global.on\" \"\" } } }\n");
    ASSERT_EQ(StartCore(), 1);
    CStandInSceneObject owner("lamp_1");
    ASSERT_NE(owner.SetEntity(Defs()->FindDef("lamp")), nullptr);
    char block[64];
    // The fourth number says that two pairs of name checksum and value follow. 12345 matches no
    // declared property and is logged in hex as 0x00003039. The cast prints the checksum as a
    // signed decimal, as %d requires.
    std::snprintf(block, sizeof(block), "2 0 0 2 12345 1 %d 1", int32_t(NameCrc("On")));
    // The unknown property comes first and the read still returns 1, so it is skipped together
    // with its value and "On" after it is set correctly.
    ASSERT_EQ(ReadBytes(block, 0, [&](CIStream* in) { return owner.GetEntity()->Read(in, 4); }), 1);
    EXPECT_EQ(LogTexts(kColourError), std::vector<std::string>{"lamp: failed to initialize property 0x00003039"});
    EXPECT_EQ(owner.IntValue("global.on"), 1) << "a version-2 block ends without pending events";
}

// Numbers are tried upwards from 0: rocket_0 is taken, so the first object becomes rocket_1 and
// the second rocket_2. The name uses the definition's spelling, even when the caller asks for
// "Rocket".
TEST_F(EntityMgrTest, SpawnedObjectsGetTheDefinitionAndAUniqueName)
{
    Write("DATA/ENTITIES/a.edef", "rocket { annotations { classid \"CStandInSceneObject\" \"\" } }\n"
                                  "ghost { annotations { classid \"CNoSuchClass\" \"\" } }\nbare { }\n");
    ASSERT_EQ(StartCore(), 1);
    CStandInScene scene;
    ASSERT_NE(scene.GetEntityRouter(), nullptr);
    CStandInSceneObject taken("rocket_0");
    scene.Add(taken);
    CBaseObject* first = Defs()->SpawnObject("Rocket", &scene);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetSceneObjectName(), "rocket_1");
    EXPECT_EQ(scene.FindObjectByName("rocket_1"), first);
    CEntity* entity = QueryCoreIface<CSceneObjectIface>(first)->GetEntity();
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetDef(), Defs()->FindDef("rocket"));
    CBaseObject* second = Defs()->SpawnObject("rocket", &scene);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->GetSceneObjectName(), "rocket_2");
    // The four refusals have different causes: a class that can't be created, a definition without
    // a classid, an unknown definition and a null scene. Each returns null.
    EXPECT_EQ(Defs()->SpawnObject("ghost", &scene), nullptr);
    EXPECT_EQ(Defs()->SpawnObject("bare", &scene), nullptr);
    EXPECT_EQ(Defs()->SpawnObject("nothing", &scene), nullptr);
    EXPECT_EQ(Defs()->SpawnObject("rocket", nullptr), nullptr);
}

TEST_F(EntityMgrTest, TheRouterFactoryMakesRouters)
{
    ASSERT_EQ(StartCore(), 1);
    // The caller owns what the factory makes, hence the unique_ptr. The factory goes by
    // "entity_events_router", while the class registry knows the result as "CEntityEventRouter".
    std::unique_ptr<CFactoryObject> made(m_engine->CreateObject("entity_events_router"));
    auto* router = dynamic_cast<CEntityEventRouter*>(made.get());
    ASSERT_NE(router, nullptr);
    EXPECT_EQ(router->GetCount(), 0);
    EXPECT_STREQ(router->GetRTTI()->GetName(), "CEntityEventRouter");
}

}  // namespace
}  // namespace core_test
