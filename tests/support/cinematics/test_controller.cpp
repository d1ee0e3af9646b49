/*
 * A controller whose tracks write into plain members that a test can read back. The constructor
 * first publishes the members by name in the class's run-time type table, then binds the entity
 * class and builds the tracks from it. A write by path passes through WriteCVar, which counts it
 * and leaves the lookup to the base class; "tm" goes through TMAccessor instead of a direct member
 * offset.
 */
#include "support/cinematics/test_controller.h"

#include "foundation/ntuple/ntuple.h"

namespace cine_support {

// Each property_ntuple name must match a row of the member table in the constructor, or the
// track's path finds no member.
const char* const kTestControllerDefs = R"(test_controller
{
    annotations { animation_controller 1 "" animation_controller_ui_description "Test controller" "" }
    properties
    {
        { property_id "f" "" property_animatable "animatable_param_float" "" property_ui_widget "float" "" property_ntuple "f" "" }
        { property_id "i" "" property_animatable "animatable_param_int" "" property_ui_widget "int" "" property_ntuple "i" "" }
        { property_id "e" "" property_animatable "animatable_param_enum" "" property_ui_widget "enum" "" property_ntuple "e" "" }
        { property_id "b" "" property_animatable "animatable_param_bool" "" property_ui_widget "bool" "" property_ntuple "b" "" }
        { property_id "s" "" property_animatable "animatable_param_string" "" property_ui_widget "string" "" property_ntuple "s" "" }
        { property_id "c" "" property_animatable "animatable_param_color" "" property_ui_widget "color" "" property_ntuple "c" "" }
        { property_id "tm" "" property_animatable "animatable_param_tm" "" property_ui_widget "tm" "" property_ntuple "tm" "" }
    }
}
)";

CRTTI CTestController::ms_rtti("CTestController", sizeof(CTestController), &CAnimatableBase::ms_rtti);

CTestController::CTestController(CScene* scene, const char* entity_class) : CAnimatableBase(scene)
{
    // Static, as is the table, because both belong to the class: the table hangs on ms_rtti and
    // must outlive any single controller.
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"f", 0, CV_MEMBER_OFFSET(f), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"i", 0, CV_MEMBER_OFFSET(i), 4, MT_I, MF_READ | MF_WRITE, nullptr},
        {"e", 0, CV_MEMBER_OFFSET(e), 4, MT_I, MF_READ | MF_WRITE, nullptr},
        {"b", 0, CV_MEMBER_OFFSET(b), 4, MT_B4, MF_READ | MF_WRITE, nullptr},
        {"s", 0, CV_MEMBER_OFFSET(s), int32_t(sizeof(CSharedStr)), MT_SS, MF_READ | MF_WRITE, nullptr},
        {"c", 0, CV_MEMBER_OFFSET(c), 4, MT_U4, MF_READ | MF_WRITE, nullptr},
        {"tm", 0, 0, 64, MT_XA, MF_READ | MF_WRITE, &CTestController::TMAccessor},
    };
    // The row count comes from the array, so a new row needs no other change here. The "tm" row
    // gives 64 bytes, 16 floats of 4, and offset 0 because its accessor finds the data.
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])),
                          "tests/support/cinematics/test_controller");
    // The entity class must be set before InitParams, which builds the tracks from it.
    SetEntity(entity_class);
    InitParams();
}

bool CTestController::WriteCVar(const CNTuple& path, CNTuple& value)
{
    // Counted before the base class tries the write, so failed writes count too.
    ++m_writes;
    return CAnimatableBase::WriteCVar(path, value);
}

int CTestController::TMAccessor(void* object, int32_t, CNTuple* value, int direction)
{
    // The pointer is read as a CBaseObject first, since the dynamic cast needs a polymorphic type;
    // an object of another class gives null and the answer 0.
    auto* self = dynamic_cast<CTestController*>(static_cast<CBaseObject*>(object));
    // Reading needs 16 items as well, because the loop sets existing items and does not add any.
    if (!self || value->GetSize() < 16)
        return 0;
    for (int k = 0; k < 16; ++k) {
        // A nonzero direction copies from the value into tm, zero copies out. If item 5 is not
        // readable as a float, the answer is 0 with tm[0] to tm[4] already replaced.
        if (direction && !value->GetFloat(k, &self->tm[k]))
            return 0;
        if (!direction)
            value->SetFloat(k, self->tm[k]);
    }
    return 1;
}

}  // namespace cine_support
