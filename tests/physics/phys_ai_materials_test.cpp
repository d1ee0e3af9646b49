// The core's AI material source over real data-extension records: a shape's record named after a
// material gives its "ai_material", a data container's record "AI" its code.
#include "core/datamgr/data_container.h"
#include "core/dde/dde_records.h"
#include "core/dde_fixture.h"
#include "physics/sim/phys_ai_materials.h"
#include "support/physics/recording_cd_shape.h"

#include <cstring>
#include <map>
#include <string>

namespace physics_test {
namespace {

constexpr const char* kDefinitions = "struct MatRef { INT16 pad; STRING ai_material; };\n"
                                     "struct AICode { INT8 code; };\n"
                                     "struct Named { STRING code; };\n"
                                     "extend CPhysCDShape { MatRef stone; MatRef glass; Named tagged; }\n"
                                     "extend MaterialDef { AICode AI; Named label; }\n";

// The core's source with the containers of a table in place of the container manager.
class CTableSource : public CCoreAIMaterialSource {
public:
    CTableSource() : CCoreAIMaterialSource(nullptr) {}
    CDataContainer* AcquireContainer(const char* path) override
    {
        auto found = containers.find(path);
        return found == containers.end() ? nullptr : found->second;
    }
    void ReleaseContainer(CDataContainer*) override { ++released; }
    std::map<std::string, CDataContainer*> containers;
    int released = 0;
};

class PhysAIMaterialSource : public dde_test::DDETest {
protected:
    void SetUp() override
    {
        DDETest::SetUp();
        ASSERT_EQ(LoadAndLink(kDefinitions), 1);
        m_service = std::make_unique<CDDE_RecordService>(*m_server, m_messages);
        SetDDERecordService(m_service.get());
    }
    void TearDown() override
    {
        SetDDERecordService(nullptr);
        m_service.reset();
        DDETest::TearDown();
    }
    // A definition container whose "AI" record holds the code.
    void MakeDefinition(CDataContainer& container, int8_t code)
    {
        container.AddExtensionName("MaterialDef");
        uint8_t* ai = container.GetDDEInterface()->GetNodeData("MaterialDef", "AI");
        ASSERT_NE(ai, nullptr);
        std::memcpy(ai, &code, 1);
    }

    TKeepLines<CBaseObject> m_messages;
    std::unique_ptr<CDDE_RecordService> m_service;
};

TEST_F(PhysAIMaterialSource, ValuesComeFromTheShapesRecordsAndCodesFromTheContainers)
{
    CRecordingCDShape shape;
    uint8_t* stone = shape.GetDDEInterface()->GetNodeData("CPhysCDShape", "stone");
    ASSERT_NE(stone, nullptr);
    DDESetString(stone + 2, "rock");
    ASSERT_NE(shape.GetDDEInterface()->GetNodeData("CPhysCDShape", "tagged"), nullptr);
    CDataContainer valid;
    MakeDefinition(valid, -5);
    CDataContainer labelled;
    labelled.AddExtensionName("MaterialDef");
    ASSERT_NE(labelled.GetDDEInterface()->GetNodeData("MaterialDef", "label"), nullptr);

    CTableSource source;
    EXPECT_STREQ(source.GetAIMaterialValue(&shape, "stone"), "rock");
    EXPECT_EQ(source.GetAIMaterialValue(&shape, "glass"), nullptr);   // no record
    EXPECT_EQ(source.GetAIMaterialValue(&shape, "tagged"), nullptr);  // no "ai_material" field
    int32_t code = 0;
    ASSERT_EQ(source.GetContainerInt(&valid, "AI", &code), 1);
    EXPECT_EQ(code, -5);
    code = 9;
    EXPECT_EQ(source.GetContainerInt(&labelled, "AI", &code), 0);
    EXPECT_EQ(source.GetContainerInt(&labelled, "label", &code), 0);  // not an integer
    EXPECT_EQ(code, 9);
    EXPECT_EQ(source.AcquireContainer("Materials\\rock.dc_def"), nullptr) << "no core, no containers";
}

TEST_F(PhysAIMaterialSource, ADefinitionWithAICodeZeroIsReportedAndGivenBack)
{
    CRecordingCDShape shape;
    DDESetString(shape.GetDDEInterface()->GetNodeData("CPhysCDShape", "stone") + 2, "rock");
    DDESetString(shape.GetDDEInterface()->GetNodeData("CPhysCDShape", "glass") + 2, "glassy");
    CDataContainer rock;
    MakeDefinition(rock, 3);
    CDataContainer glassy;
    MakeDefinition(glassy, 0);
    CTableSource source;
    source.containers = {{"Materials\\rock.dc_def", &rock}, {"Materials\\glassy.dc_def", &glassy}};

    const char* names[] = {"stone", "glass"};
    ASSERT_EQ(shape.SetMaterials(names, 2, &source), 1);
    EXPECT_EQ(shape.GetMaterialInfo(0)->m_container, &rock);
    EXPECT_EQ(shape.GetMaterialInfo(0)->m_ai, 3);
    EXPECT_EQ(shape.GetMaterialInfo(1)->m_container, nullptr);
    EXPECT_EQ(source.released, 1);
    EXPECT_EQ(shape.lines, (std::vector<std::string>{"E Invalid material info : \"glass\"->\"ai_material\"->\"glassy\""}));
    shape.ClearMaterials();
    EXPECT_EQ(source.released, 2);
}

} // namespace
} // namespace physics_test
