// The entity-properties controller: tracks from an entity class chosen per
// controller, written into its target through the target's own paths.
#include "cine_fixture.h"

#include "cinematics/controllers/ctrl_entity_properties.h"
#include "cinematics/params/anim_param.h"
#include "foundation/ntuple/ntuple.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>

namespace cine_test {
namespace {

using EntityPropertiesTest = CineTest;

TEST_F(EntityPropertiesTest, TracksOfTheChosenClassWriteTheTarget)
{
    cine_support::CTestController* target = Make();
    CAnimatableEntityProperties controller(&m_world->Scene());
    EXPECT_EQ(controller.GetParamCount(), 0);
    EXPECT_EQ(controller.SetEntityClass("no_such_class"), 0);
    ASSERT_EQ(controller.SetEntityClass(cine_support::CTestController::kEntityClass), 1);
    ASSERT_EQ(controller.GetParamCount(), 7);
    CNTuple::t_item item;
    CNTuple value(&item, 1);
    value.SetFloat(0, 4.5f);
    const int f = controller.FindParam("f");
    EXPECT_EQ(controller.WriteParamCVar(f, value), 1) << "no target: nothing, success";
    EXPECT_EQ(controller.ReadParamCVar(f, value), 0);
    controller.SetTarget(target);
    value.SetFloat(0, 4.5f);
    EXPECT_EQ(controller.WriteParamCVar(f, value), 1);
    EXPECT_EQ(target->f, 4.5f);
    target->f = 2.0f;
    float read = 0.0f;
    ASSERT_EQ(controller.ReadParamCVar(f, value), 1);
    value.GetFloat(0, &read);
    EXPECT_EQ(read, 2.0f);
}

TEST_F(EntityPropertiesTest, RecordsBindTheirClassBeforeTheTracksAreRead)
{
    CAnimatableEntityProperties writer(&m_world->Scene());
    ASSERT_EQ(writer.SetEntityClass(cine_support::CTestController::kEntityClass), 1);
    ASSERT_EQ(writer.GetParam(0)->AddKey(1.0f), 1);
    for (int binary : {0, 1}) {
        SCOPED_TRACE(binary);
        const std::string bytes = WriteRecord(writer, binary);
        CAnimatableEntityProperties reader(&m_world->Scene());
        ASSERT_EQ(ReadRecord(reader, bytes, binary), 1);
        ASSERT_EQ(reader.GetParamCount(), 7);
        EXPECT_EQ(reader.GetParam(0)->GetNumKeys(), 1);
        EXPECT_EQ(WriteRecord(reader, binary), bytes);
    }
    // A record of no class: its stored tracks are read and dropped.
    std::string bytes = WriteRecord(writer);
    const size_t at = bytes.find("\"test_controller\"");
    ASSERT_NE(at, std::string::npos) << bytes;
    bytes.replace(at, 17, "\"\"");
    CAnimatableEntityProperties reader(&m_world->Scene());
    ASSERT_EQ(ReadRecord(reader, bytes), 1);
    EXPECT_EQ(reader.GetParamCount(), 0);
    // Its object record's entity data still binds the class, which gave no tracks: the head stays
    // "" and the controller reads back as it was.
    const std::string written = WriteRecord(reader);
    CAnimatableEntityProperties again(&m_world->Scene());
    ASSERT_EQ(ReadRecord(again, written), 1);
    EXPECT_EQ(again.GetParamCount(), 0);
    EXPECT_EQ(WriteRecord(again), written);
}

}  // namespace
}  // namespace cine_test
