// The NPC classes are registered before main with their names, parents and
// secondary bases.
#include "foundation/rtti/rtti.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace npc_test {
namespace {

// Walks the registry by index and passes over null entries. The comparison is by the full name,
// nested classes included, and null means that no entry carries it.
const CRTTI* RegisteredClass(const std::string& name)
{
    for (int i = 0; i < GetRegisteredClassCount(); ++i)
        if (const CRTTI* rtti = GetRegisteredClass(i); rtti && name == rtti->GetName())
            return rtti;
    return nullptr;
}

// Uses no fixture and creates no object, so what it finds was registered during static
// initialisation.
TEST(NpcClassRegistration, EveryClassIsRegisteredWithItsParentAndSecondaryBases)
{
    // A new class needs a row here to be covered, since the test looks up the listed names and
    // does not notice further registered ones.
    struct t_row {
        const char* name;
        const char* parent;  // the direct parent; empty: a serialisable record
        std::vector<std::string> bases;
    } rows[] = {
        {"CCustomAgent", "CAgent", {"CCustomBaseAgent"}},
        {"CCustomAgent::t_ca_threat_ctx", "", {}},
        {"CCustomAgent::t_ca_aim_ctx", "", {}},
        {"CCustomAgent::t_ca_stance_ctx", "", {}},
        {"CCustomAgent::t_ca_velocity_ctx", "", {}},
        {"CCustomAgent::t_ca_lookat_ctx", "", {}},
        {"CCustomAgent::t_ca_facing_ctx", "", {}},
        {"CCustomFightManager::t_fm_location_dscr", "", {}},
        {"CCustomBaseAgent", "", {}},
        {"CCustomBaseAgent::t_cba_hand", "", {}},
        {"CAI_Task", "", {}},
        {"CAI_Metatask", "", {}},
        {"CAI_FSM", "", {}},
        {"CCustomInventory", "", {}},
        {"CCustomInventory::t_inv_slot_ammo", "", {}},
        {"CCustomInventory::t_inv_slot", "", {}},
        {"CCA_AI_Metatask_Fight::t_metatask_data", "", {}},
        {"CCA_AI_Task_Throw::t_task_data", "", {}},
        {"CCA_AI_Task_Guard::t_task_data", "", {}},
        {"CCA_AI_Task_Fire::t_task_data", "", {}},
        {"CCA_AI_Task_Patrol::t_task_data", "", {}},
        {"CCA_AI_Task_Move::t_task_data", "", {}},
        {"CCustomMemory", "", {}},
        {"CCustomMemory::t_permanent_memory_record", "", {}},
        {"CCustomMemory::t_short_memory_record", "", {}},
        {"CCA_AI_Metatask_ThreatReaction::t_metatask_data", "", {}},
        {"CCA_AI_Metatask_Danger::t_metatask_data", "", {}},
        {"CCA_AI_Metatask_Alert::t_metatask_data", "", {}},
        {"CCA_AI_Metatask_CmdSeq::t_metatask_data", "", {}},
        {"CCA_AI_Task_FireImpl", "CAI_Task", {}},
        {"CCA_AI_Task_ThrowImpl", "CAI_Task", {}},
        {"CCA_AI_Task_MoveImpl", "CAI_Task", {}},
        {"CCA_AI_Task_GuardImpl", "CAI_Task", {}},
        {"CCA_AI_Task_PatrolImpl", "CAI_Task", {}},
        {"CCA_AI_Task_LeanFireImpl", "CAI_Task", {}},
        {"CCA_AI_Metatask_ThreatReactionImpl", "CAI_Metatask", {}},
        {"CCA_AI_Metatask_AlertImpl", "CAI_Metatask", {}},
        {"CCA_AI_Metatask_DangerImpl", "CAI_Metatask", {}},
        {"CCA_AI_Metatask_CmdSeqImpl", "CAI_Metatask", {}},
        {"CCA_AI_Metatask_FightImpl", "CAI_Metatask", {}},
    };
    for (const t_row& row : rows) {
        SCOPED_TRACE(row.name);
        const CRTTI* rtti = RegisteredClass(row.name);
        // The assertions guard the dereferences below, and a failed one leaves the whole test, so
        // the rows after a missing class are not checked in that run.
        ASSERT_NE(rtti, nullptr);
        ASSERT_NE(rtti->GetParent(), nullptr);
        // An empty name asks only that CSerializableObject is among the ancestors, at whatever
        // depth. A given name must be the direct parent: CCA_AI_Task_FireImpl has to sit right
        // under CAI_Task.
        if (*row.parent)
            EXPECT_STREQ(rtti->GetParent()->GetName(), row.parent);
        else
            EXPECT_TRUE(IsKindOfClass(rtti, "CSerializableObject"));
        // Names are gathered in the order GetBases gives them, and vector equality compares order
        // and count too. An empty list therefore asserts that there are no secondary bases, while
        // CCustomAgent must have exactly CCustomBaseAgent.
        std::vector<std::string> bases;
        for (const CRTTI::t_base& base : rtti->GetBases())
            bases.push_back(base.rtti->GetName());
        EXPECT_EQ(bases, row.bases);
    }
}

}  // namespace
}  // namespace npc_test
