// Zones over a fake AI sector subdivision and fake agents: the sector binds
// only when the zone resolves after a load, the agent's kind picks the
// player's or the NPC's script function (a missing one does nothing), a
// sector change tells the old zone before the new one, the consistency
// messages, copying and the record.
#include "scene_fixture.h"

#include "scene/helper/zone.h"
#include "scene/scene_imports.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

namespace scene_test {
namespace {

using testing::HasSubstr;

const char* const kEntities = R"(
zoned { annotations { classid "CSceneObject" "" gameclassid "recorder" "" script "zone.script" "" } }
)";

// Every zone's and agent's script: no "Zone_OnNPCLeave".
const char* const kZoneScript = R"(Zone_OnPlayerEnter(string n, handle g, handle s) { Note("player enters"); }
Zone_OnPlayerLeave(string n, handle g, handle s) { Note("player leaves"); }
Zone_OnNPCEnter(string n, handle g, handle s) { Note(param.n); }
)";

// Sectors by name, each with the zone handle it keeps.
class CFakeSectors : public IAISectorSubdiv {
public:
    struct t_sector {
        std::string name;
        CObjRef zone;
    };
    CAISector* Add(const char* name)
    {
        m_sectors.push_back(std::make_unique<t_sector>(t_sector{name, CObjRef()}));
        return reinterpret_cast<CAISector*>(m_sectors.back().get());
    }
    CAISector* FindSector(const char* name) override
    {
        for (const auto& sector : m_sectors) {
            if (name && sector->name == name)
                return reinterpret_cast<CAISector*>(sector.get());
        }
        return nullptr;
    }
    void SetSectorZone(CAISector* sector, const CObjRef& zone) override { Of(sector)->zone = zone; }
    CObjRef GetSectorZone(CAISector* sector) override { return Of(sector)->zone; }

private:
    static t_sector* Of(CAISector* sector) { return reinterpret_cast<t_sector*>(sector); }
    std::vector<std::unique_ptr<t_sector>> m_sectors;
};

class CFakeAgent : public IAIAgentInfo {
public:
    CFakeAgent(CSceneObject* owner, int player) : m_owner(owner), m_player(player) {}
    int GetKindFlag() override { return m_player; }
    CSceneObject* GetOwner() override { return m_owner; }
    CSceneObject* m_owner;
    int m_player;
};

class ZoneTest : public SceneObjectTest {
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        ASSERT_EQ(DefineExtensions(""), 1);
        ASSERT_EQ(DefineEntities(kEntities), 1) << TakeErrors();
        m_scripts.m_text = kZoneScript;
        m_hall = m_sectors.Add("hall");
    }
    void TearDown() override
    {
        m_scene->m_ai_sectors = nullptr;
        SceneObjectTest::TearDown();
    }
    // A zone of the sector with its game object and script.
    CZone* Zone(const char* name, const char* sector)
    {
        CZone* zone = Make<CZone>(name);
        zone->sector_id = sector;
        EXPECT_EQ(zone->SetEntity("zoned"), 1);
        return zone;
    }
    // An agent's scene object with its game object.
    CSceneObject* AgentOwner(const char* name)
    {
        CSceneObject* owner = Make(name);
        EXPECT_EQ(owner->SetEntity("zoned"), 1);
        return owner;
    }
    // The script lines of the journal since the last call.
    static std::vector<std::string> TakeScriptLines()
    {
        std::vector<std::string> lines;
        for (const std::string& line : Journal()) {
            if (line.find(" script ") != std::string::npos)
                lines.push_back(line);
        }
        Journal().clear();
        return lines;
    }

    CFakeSectors m_sectors;
    CAISector* m_hall = nullptr;
};

TEST_F(ZoneTest, AZoneBindsItsSectorWhenResolvedAndRunsTheFunctionOfTheAgentsKind)
{
    CZone* zone = Zone("z_hall", "hall");
    zone->PostSceneLoad();
    EXPECT_EQ(zone->GetSector(), nullptr) << "the scene has no AI sectors yet";
    m_scene->m_ai_sectors = &m_sectors;
    EXPECT_EQ(zone->GetSector(), nullptr) << "unresolved until resolved again";
    zone->UpdateDerivedParams();
    EXPECT_EQ(zone->GetSector(), m_hall);
    EXPECT_EQ(static_cast<CBaseObject*>(m_sectors.GetSectorZone(m_hall).Get()), zone) << "the zone claims its sector";
    EXPECT_EQ(zone->GetScriptFunc(CZone::NPC_LEAVE), nullptr);

    CFakeAgent npc(AgentOwner("npc1"), 0), player(AgentOwner("hero"), 1);
    TakeScriptLines();
    zone->OnAgentEnter(&npc);
    zone->OnAgentLeave(&npc);
    zone->OnAgentEnter(&player);
    zone->OnAgentLeave(&player);
    EXPECT_EQ(TakeScriptLines(), (std::vector<std::string>{"z_hall script npc1", "z_hall script player enters",
                                                           "z_hall script player leaves"}));

    CFakeAgent without_game_object(Make("bare"), 0), without_owner(nullptr, 1);
    zone->OnAgentEnter(&without_game_object);
    zone->OnAgentEnter(&without_owner);
    EXPECT_TRUE(TakeScriptLines().empty());
}

TEST_F(ZoneTest, ASectorChangeTellsTheZoneLeftBeforeTheZoneEntered)
{
    m_scene->m_ai_sectors = &m_sectors;
    CAISector* yard = m_sectors.Add("yard");
    CAISector* cellar = m_sectors.Add("cellar");
    Zone("z_hall", "hall")->PostSceneLoad();
    Zone("z_yard", "yard")->PostSceneLoad();
    CZone* gone = Zone("z_cellar", "cellar");
    gone->PostSceneLoad();
    Destroy(gone);
    CFakeAgent player(AgentOwner("hero"), 1);
    TakeScriptLines();
    NotifyZonesOfSectorChange(&m_sectors, m_hall, yard, &player);
    EXPECT_EQ(TakeScriptLines(),
              (std::vector<std::string>{"z_hall script player leaves", "z_yard script player enters"}));
    NotifyZonesOfSectorChange(&m_sectors, cellar, m_sectors.Add("no zone"), &player);
    EXPECT_TRUE(TakeScriptLines().empty()) << "a zone gone and a sector without zone are skipped";
}

TEST_F(ZoneTest, TheConsistencyCheckNamesWhatIsWrongWithTheSector)
{
    Make("wall");
    const struct {
        const char* sector_id;
        bool sectors;
        int result;
        std::vector<std::string> errors;
    } cases[] = {
        {"hall", true, 1, {}},
        {"wall", true, 0, {"Zone \"z\": invalid AI sector \"wall\""}},
        {"nowhere", true, 0, {"Zone \"z\": undefined AI sector \"nowhere\""}},
        {"", true, 0, {"Zone \"z\": undefined sector id"}},
        {"", false, 0, {"Zone \"z\": undefined sector id", "Zone \"z\": AI sectors not defined"}},
        {"hall", false, 0, {"Zone \"z\": AI sectors not defined"}},
    };
    for (const auto& c : cases) {
        m_scene->m_ai_sectors = c.sectors ? &m_sectors : nullptr;
        CZone* zone = Make<CZone>("z");
        zone->sector_id = c.sector_id;
        EXPECT_EQ(zone->ValidateSubdivMapping(0), c.result) << c.sector_id << " " << c.sectors;
        std::string expected;
        for (const std::string& error : c.errors)
            expected += error + "\n";
        EXPECT_EQ(TakeErrors(), expected) << c.sector_id << " " << c.sectors;
        Destroy(zone);
    }
}

TEST_F(ZoneTest, CopyingKeepsTheSectorIdAndTheRecordReadsBack)
{
    CZone* zone = Make<CZone>("z_hall");
    zone->sector_id = "hall";
    CZone* other = Make<CZone>("other");
    other->sector_id = "yard";
    EXPECT_EQ(other->CopyFrom(zone), 1);
    EXPECT_STREQ(other->sector_id.GetText(), "yard");
    for (const int binary : {0, 1}) {
        const std::string written = WriteRecord(zone, binary);
        CZone* copy = Make<CZone>("copy");
        ASSERT_EQ(ReadRecord(copy, written, binary), 1) << TakeErrors();
        EXPECT_STREQ(copy->GetName(), "z_hall");
    }
    EXPECT_THAT(WriteRecord(zone), testing::StartsWith("{\n1\n26\n"));
    EXPECT_EQ(ReadRecord(Make<CZone>("bad"), "{\n1\n}\n"), 0);
    EXPECT_THAT(TakeErrors(), HasSubstr("syntax error"));
}

}  // namespace
}  // namespace scene_test
