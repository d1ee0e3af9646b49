// The sequence edit view filling the editor's property list: a controller of
// the cinematics tests' world (an entity-properties controller) whose tracks ask for an integer spin box and a
// string-table combo, in a sequence of the world's scene.
#include "editor/props/property_list.h"
#include "editor/props/property_value_kinds.h"
#include "editor/props/property_value_strset.h"
#include "foundation/test_core.h"
#include "support/cinematics/cine_world.h"

#include "cinematics/controllers/ctrl_entity_properties.h"
#include "cinematics/editview/anim_key_binding.h"
#include "cinematics/params/anim_param.h"
#include "cinematics/sequence/anim_sequence.h"
#include "foundation/ntuple/ntuple.h"
#include "scene/object/helper_object.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

// An entity class with one integer and one string property. The widget named for each decides the
// kind of value the property list must build, and the annotation's description is the text the
// test expects on the integer value.
const char* const kEditorWidgets = R"(editor_widgets
{
    annotations { animation_controller 1 "" animation_controller_ui_description "Editor widgets" "" }
    properties
    {
        { property_id "i" "" property_animatable "animatable_param_int" "" property_ui_widget "ui_spin_int" "" property_ntuple "i" "" }
        { property_id "s" "" property_animatable "animatable_param_string" "" property_ui_widget "ui_str_combo.str_strtab" "" property_ntuple "s" "" }
    }
}
)";

// Builds a world with one helper object, the crate, and an empty sequence in the world's scene.
// Each part refers to the one made before it, so TearDown() takes them apart in reverse.
class EditViewPropertyListTest : public KernelCoreTest {
protected:
    void SetUp() override
    {
        KernelCoreTest::SetUp();
        m_world = std::make_unique<cine_support::CCineWorld>(kEditorWidgets);
        ASSERT_TRUE(m_world->Ok());
        // The entity-properties controller's own class comes with the shipped definitions.
        std::ifstream shipped(std::string(CORVANE_SOURCE_DIR) + "/data/DATA/ENTITIES/system.edef", std::ios::binary);
        // The empty braces make the default iterator that marks the end of the stream, so the
        // whole file is read.
        ASSERT_TRUE(m_world->Define(std::string(std::istreambuf_iterator<char>(shipped), {})));
        m_crate.reset(NewSceneObject<CHelperObject>(&m_world->Scene()));
        ASSERT_NE(m_crate, nullptr);
        m_crate->SetName("crate");
        // The scene gets a raw pointer while m_crate stays the owner, so the crate has to be
        // removed from the scene before it is destroyed.
        m_world->Scene().AddObject(m_crate.get());
        m_sequence = std::make_unique<CAnimationSequence>(&m_world->Scene());
    }
    void TearDown() override
    {
        m_sequence.reset();
        m_world->Scene().RemoveObject(m_crate.get());
        m_crate.reset();
        m_world.reset();
        KernelCoreTest::TearDown();
    }

    std::unique_ptr<cine_support::CCineWorld> m_world;
    std::unique_ptr<CHelperObject> m_crate;
    std::unique_ptr<CAnimationSequence> m_sequence;
};

} // namespace

TEST_F(EditViewPropertyListTest, ASpinIntTrackGetsAnIntValueOfTheWholeRangeThatWritesItsKey)
{
    auto* controller = new CAnimatableEntityProperties(&m_world->Scene());
    controller->SetName("widgets");
    controller->SetTarget(m_crate.get());
    ASSERT_EQ(m_sequence->AddController(controller), 1);
    // The class has to be set before the track is looked up, since "i" is a property of that
    // class.
    ASSERT_EQ(controller->SetEntityClass("editor_widgets"), 1);
    CAnimatableParam* track = controller->GetParam(controller->FindParam("i"));
    ASSERT_NE(track, nullptr);
    // This key at time 1 is the one the binding is pointed at further down.
    ASSERT_EQ(track->AddKey(1.0f), 1);
    m_sequence->RebuildGroups(m_sequence.get());

    CPropertyList list(&m_world->Core());
    // The list is filled for the crate, the controller's target, and the section accordingly
    // carries the crate's name and not the controller's.
    ASSERT_EQ(m_sequence->FillPropertyList(m_crate.get(), &list), 1);
    ASSERT_EQ(list.GetSections().size(), 1u);
    EXPECT_EQ(list.GetSections()[0].name, "crate");
    // The values follow the order of the class's properties: "i" first, then "s".
    ASSERT_EQ(list.GetSections()[0].values.size(), 2u);
    auto* count = dynamic_cast<CPropertyValueInt*>(list.GetSections()[0].values[0].get());
    ASSERT_NE(count, nullptr);
    // The range is symmetric, so its lower end is one above the smallest 32-bit integer.
    EXPECT_EQ(count->GetMin(), -2147483647);
    EXPECT_EQ(count->GetMax(), 2147483647);
    EXPECT_STREQ(count->GetName(), "i");
    EXPECT_STREQ(count->GetTextC(), "Editor widgets");
    EXPECT_NE(dynamic_cast<CPropertyValueCustomStrSet*>(list.GetSections()[0].values[1].get()), nullptr);

    // Once the editor chose the key, the value reads and writes it through its binding.
    auto* binding = static_cast<CAnimKeyBinding*>(count->GetAccessor());
    ASSERT_NE(binding, nullptr);
    // The key time must be set before SetInt(), because the binding writes to the key at that
    // time.
    binding->SetKeyTime(1.0f);
    count->SetInt(15);
    // The tuple works on storage lent by the caller, here a single item, which has to outlive it.
    CNTuple::t_item item;
    CNTuple read(&item, 1);
    int32_t stored = 0;
    // Reading the track itself at the key's own time shows that 15 reached the key and not just
    // the list's value.
    ASSERT_EQ(track->GetValue(1.0f, read), 1);
    EXPECT_TRUE(read.GetInt(0, &stored) && stored == 15);
    // The single SetInt() counts as one change; filling the list and setting the key time add
    // none.
    EXPECT_EQ(list.GetChangedCount(), 1);
}
