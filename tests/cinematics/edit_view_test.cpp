// The sequence edit view with a recording property list: groups by target,
// the key property values of the widget texts, the key binding, and the
// questions about controllers whose target is gone (scripted boxes).
#include "cine_fixture.h"
#include "support/cinematics/recording_property_list.h"

#include "cinematics/controllers/ctrl_entity_properties.h"
#include "cinematics/controllers/ctrl_visibility_position.h"
#include "cinematics/editview/anim_key_binding.h"
#include "cinematics/params/anim_param.h"
#include "cinematics/sequence/anim_seq_mgr.h"
#include "cinematics/sequence/anim_sequence.h"
#include "cinematics/sound/ctrl_play_snd.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/platform_services.h"
#include "scene/graph/scene_factory.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace cine_test {
namespace {

using cine_support::CRecordingPropertyList;
using cine_support::t_recorded_value;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Pair;

// One track per widget text worth telling apart.
const char* const kWidgetDefs = R"(widget_test
{
    annotations { animation_controller 1 "" animation_controller_ui_description "Widgets" "" }
    properties
    {
        { property_id "spin" "" property_animatable "animatable_param_float" "" property_ui_widget "ui_spin_float" "" property_ntuple "spin" "" }
        { property_id "count" "" property_animatable "animatable_param_int" "" property_ui_widget "ui_spin_int" "" property_ntuple "count" "" }
        { property_id "tint" "" property_animatable "animatable_param_color" "" property_ui_widget "Ui_Color" "" property_ntuple "tint" "" }
        { property_id "label" "" property_animatable "animatable_param_string" "" property_ui_widget "ui_editbox" "" property_ntuple "label" "" }
        { property_id "pick" "" property_animatable "animatable_param_string" "" property_ui_widget "ui_editbox_picker.str_strtab.MENU.x" "" property_ntuple "pick" "" }
        { property_id "nopick" "" property_animatable "animatable_param_string" "" property_ui_widget "ui_editbox_picker" "" property_ntuple "nopick" "" }
        { property_id "combo" "" property_animatable "animatable_param_string" "" property_ui_widget "ui_str_combo.str_enum_sobj.lights" "" property_ntuple "combo" "" }
        { property_id "flag" "" property_animatable "animatable_param_bool" "" property_ui_widget "UI_CHECKBOX" "" property_ntuple "flag" "" }
        { property_id "mode" "" property_animatable "animatable_param_enum" "" property_ui_widget "ui_enum" "" property_ntuple "mode" "" property_enum_items 4 "" property_enum_0 "walk" "0" property_enum_1 "run" "0x10" property_enum_2 "bad" "1x" property_default "2" "" }
        { property_id "nodefault" "" property_animatable "animatable_param_enum" "" property_ui_widget "ui_enum" "" property_ntuple "nodefault" "" property_enum_items 1 "" property_enum_0 "a" "1" property_default "x" "" }
        { property_id "choice" "" property_animatable "animatable_param_string" "" property_ui_widget "ui_strset" "" property_ntuple "choice" "" property_strset_items 3 "" property_strset_0 "red" "" property_strset_2 "blue" "" property_default "blue" "" }
        { property_id "slider" "" property_animatable "animatable_param_float" "" property_ui_widget "slider" "" property_ntuple "slider" "" }
    }
}
)";

// Drives a CAnimationSequence whose controllers animate two helper objects, crate and door. Add
// puts named controllers into the sequence, RebuildGroups sorts them into groups, and
// FillPropertyList turns the grouped tracks into recorded values, each with a binding to the keys
// of its track. A test that fills the list rebuilds the groups first. RebuildGroups may ask the
// user about a controller without a target; m_boxes takes the place of the platform services,
// records the question and answers it from the texts the test has set.
class EditViewTest : public CineTest {
protected:
    void SetUp() override
    {
        CineTest::SetUp();
        ASSERT_TRUE(DefineShipped());
        ASSERT_TRUE(m_world->Define(kWidgetDefs));
        // Lets the scene make its sequence manager as a CAnimationSeqMgr, which the last test asks
        // the scene for and casts to.
        RegisterSceneClassFactory<CAnimationSeqMgr>(&m_world->Scene());
        // A question whose text is not in m_yes_texts is answered with 0, meaning no.
        m_boxes.m_default_answer = 0;
        SetPlatformServices(&m_boxes);
        m_crate = AddHelper("crate");
        m_door = AddHelper("door");
        m_sequence = std::make_unique<CAnimationSequence>(&m_world->Scene());
        // Drops whatever the set-up reported, so a test that reads the errors sees only its own.
        TakeErrors();
    }
    void TearDown() override
    {
        // The sequence goes first, while the targets its controllers point at still exist.
        m_sequence.reset();
        Drop(m_crate);
        Drop(m_door);
        // m_boxes is a member of the fixture, so the global pointer to it must be cleared before
        // the fixture is destroyed.
        SetPlatformServices(nullptr);
        CineTest::TearDown();
    }
    // The tests never delete the controller they get back. The pointer is good only while the
    // sequence keeps the controller, and RebuildGroups can destroy one that has no target.
    template <typename TController>
    TController* Add(const char* name, CSceneObject* target)
    {
        auto* controller = new TController(&m_world->Scene());
        controller->SetName(name);
        controller->SetTarget(target);
        m_sequence->AddController(controller);
        return controller;
    }
    // An entity-properties controller has no tracks until its class is set, so that happens here,
    // before any test looks for a track or rebuilds the groups.
    CAnimatableEntityProperties* Widgets(CSceneObject* target)
    {
        auto* controller = Add<CAnimatableEntityProperties>("widgets", target);
        EXPECT_EQ(controller->SetEntityClass("widget_test"), 1);
        return controller;
    }
    // Gives name and size of each group in sequence order. A null name becomes "(null)", since a
    // std::string must not be built from a null pointer.
    std::vector<std::pair<std::string, int>> Groups()
    {
        std::vector<std::pair<std::string, int>> groups;
        for (int i = 0; i < m_sequence->GetGroupCount(); ++i)
            groups.emplace_back(m_sequence->GetGroupName(i) ? m_sequence->GetGroupName(i) : "(null)",
                                m_sequence->GetGroupSize(i));
        return groups;
    }

    CHeadlessPlatformServices m_boxes;
    std::unique_ptr<CHelperObject> m_crate, m_door;
    std::unique_ptr<CAnimationSequence> m_sequence;
    CRecordingPropertyList m_list;
};

TEST_F(EditViewTest, ControllersGroupByTargetInNameOrderAndOneWithoutTargetByItsOwnName)
{
    Add<CAnimationCtrlVisibility>("v2", m_door.get());
    auto* music = Add<CAnimCtrlPlaySnd>("music", nullptr);
    auto* first = Add<CAnimationCtrlVisibility>("v1", m_crate.get());
    auto* second = Add<CAnimationCtrlPosition>("p1", m_crate.get());
    EXPECT_EQ(m_sequence->RebuildGroups(m_sequence.get()), 1);
    // The door controller was added first, yet crate leads: groups are ordered by name, not by
    // insertion.
    EXPECT_THAT(Groups(), ElementsAre(Pair("crate", 2), Pair("door", 1), Pair("music", 1)));
    // Inside a group the order of adding holds: "v1" comes before "p1", although "p1" would sort
    // first.
    EXPECT_EQ(m_sequence->GetGroupController(0, 0), first);
    EXPECT_EQ(m_sequence->GetGroupController(0, 1), second);
    EXPECT_EQ(m_sequence->GetGroupController(2, 0), music);
    // The sound controller has no target either, but it gets a group under its own name and no
    // question is asked, unlike the visibility controllers in the target test further down.
    EXPECT_THAT(m_boxes.m_shown, IsEmpty());

    // Key selection reaches every track of every grouped controller.
    ASSERT_TRUE(SetKey(*second, "posx", 1.0f, 2.0f));
    ASSERT_TRUE(SetKey(*music, "volume0", 3.0f, 2.0f));
    // The range 0.5 to 2.0 takes in the posx key at 1.0 and leaves out the volume0 key at 3.0.
    m_sequence->SelectKeys(0.5f, 2.0f, 1);
    EXPECT_EQ(second->GetNumSelectedKeys(), 1);
    EXPECT_EQ(music->GetNumSelectedKeys(), 0);

    EXPECT_EQ(m_sequence->AddName("b"), 1);
    EXPECT_EQ(m_sequence->AddName("a"), 1);
    // A name already present is refused and not stored twice.
    EXPECT_EQ(m_sequence->AddName("b"), 0);
    std::vector<std::string> names = {"kept"};
    // The names are appended in sorted order to what the vector already holds, so a caller that
    // wants only the names must pass it empty.
    EXPECT_EQ(m_sequence->GetNames(names), 1);
    EXPECT_THAT(names, ElementsAre("kept", "a", "b"));
}

TEST_F(EditViewTest, EachWidgetTextMakesItsKindOfValueOrIsReported)
{
    Widgets(m_crate.get());
    Add<CAnimationCtrlVisibility>("v1", m_door.get());
    m_sequence->RebuildGroups(m_sequence.get());
    EXPECT_EQ(m_sequence->FillPropertyList(m_sequence.get(), &m_list), 1);
    // A fill clears the list, then opens one section per group and adds values in the order the
    // definition lists them. The door section appears even though none of its tracks makes a
    // value.
    EXPECT_THAT(m_list.m_calls,
                ElementsAre("clear", "section crate", "value spin", "value count", "value tint", "value label",
                            "value pick", "value combo", "value flag", "value mode", "value choice", "section door"));
    // "nopick", "nodefault", "slider" and the shipped visibility track's "bool" make nothing.
    const std::string errors = TakeErrors();
    size_t reported = 0;
    for (size_t at = errors.find("cannot create ui-widget"); at != std::string::npos;
         at = errors.find("cannot create ui-widget", at + 1))
        ++reported;
    // Each has its own reason: "nopick" names a picker without the part after the dot, "nodefault"
    // has a default that is no number, and "slider" and "bool" are no widget texts the view knows.
    EXPECT_EQ(reported, 4u) << errors;

    struct t_case {
        const char* name;
        EKeyPropertyKind kind;
    } const cases[] = {{"spin", EKeyPropertyKind::Float},  {"count", EKeyPropertyKind::Int},
                       {"tint", EKeyPropertyKind::Color},  {"label", EKeyPropertyKind::String},
                       {"pick", EKeyPropertyKind::StringPicker}, {"combo", EKeyPropertyKind::CustomStrSet},
                       {"flag", EKeyPropertyKind::Bool},   {"mode", EKeyPropertyKind::Enum},
                       {"choice", EKeyPropertyKind::StrSet}};
    // "Ui_Color" and "UI_CHECKBOX" are among these, so widget texts match whatever their letter
    // case.
    for (const t_case& c : cases) {
        t_recorded_value* value = m_list.Find(c.name);
        ASSERT_NE(value, nullptr) << c.name;
        EXPECT_EQ(value->desc.kind, c.kind) << c.name;
        EXPECT_EQ(value->section, "crate");
        EXPECT_EQ(value->description, "Widgets");
        // The binding points back at the value it was made for; this is the link its change
        // notifications need to reach the right entry.
        EXPECT_EQ(value->binding->GetPropertyValue(), value);
    }
    EXPECT_FLOAT_EQ(m_list.Find("spin")->desc.float_max, 1e9f);
    // One above the lowest 32-bit integer, which keeps the range symmetric around zero.
    EXPECT_EQ(m_list.Find("count")->desc.int_min, -2147483647);
    // The widget text is cut at its first dot only: "ui_editbox_picker.str_strtab.MENU.x" leaves
    // "str_strtab.MENU.x", with its later dots intact.
    EXPECT_EQ(m_list.Find("pick")->desc.text, "str_strtab.MENU.x");
    EXPECT_EQ(m_list.Find("combo")->desc.text, "str_enum_sobj.lights");
    EXPECT_EQ(m_list.Find("combo")->desc.data, "");
    // Four items are declared and three are held. "0x10" is read as hexadecimal, giving 16, while
    // "1x" is not wholly a number, so that item is left out without losing the value.
    EXPECT_THAT(m_list.Find("mode")->desc.choices, ElementsAre(Pair("walk", 0), Pair("run", 16)));
    // The default is kept as written even though no choice has the value 2.
    EXPECT_EQ(m_list.Find("mode")->desc.default_value, 2);
    // Index 1 is missing from the definition; the gap is skipped and adds no empty item.
    EXPECT_THAT(m_list.Find("choice")->desc.items, ElementsAre("red", "blue"));
    EXPECT_EQ(m_list.Find("choice")->desc.text, "blue");

    // A kind the list does not make is reported the same way.
    m_list.m_refused = {EKeyPropertyKind::Bool};
    m_sequence->FillPropertyList(m_sequence.get(), &m_list);
    // The first fill did make this value, so null also shows that the second one started from an
    // empty list.
    EXPECT_EQ(m_list.Find("flag"), nullptr);
    EXPECT_THAT(TakeErrors(), HasSubstr("cannot create ui-widget"));
}

TEST_F(EditViewTest, EnumerationsAndStringSetsTakeTheItemsTheyHoldWhateverCountTheyDeclare)
{
    // Counts far above the items held (a walk over every declared index would take hours) and one
    // below them: items are taken in index order, those at or above the count left out.
    ASSERT_TRUE(m_world->Define(R"(widget_counts
{
    annotations { animation_controller 1 "" animation_controller_ui_description "Counts" "" }
    properties
    {
        { property_id "many" "" property_animatable "animatable_param_enum" "" property_ui_widget "ui_enum" "" property_ntuple "many" "" property_enum_items 2147483647 "" property_enum_10 "b" "2" property_enum_9 "a" "1" property_enum_010 "padded" "3" property_default "1" "" }
        { property_id "few" "" property_animatable "animatable_param_enum" "" property_ui_widget "ui_enum" "" property_ntuple "few" "" property_enum_items 2 "" property_enum_1 "in" "1" property_enum_2 "out" "2" property_default "1" "" }
        { property_id "set" "" property_animatable "animatable_param_string" "" property_ui_widget "ui_strset" "" property_ntuple "set" "" property_strset_items 2000000000 "" property_strset_12 "blue" "" property_strset_3 "red" "" property_strset_x "bad" "" }
    }
}
)"));
    auto* controller = Add<CAnimatableEntityProperties>("counts", m_crate.get());
    ASSERT_EQ(controller->SetEntityClass("widget_counts"), 1);
    m_sequence->RebuildGroups(m_sequence.get());
    EXPECT_EQ(m_sequence->FillPropertyList(m_sequence.get(), &m_list), 1);
    ASSERT_NE(m_list.Find("many"), nullptr);
    // Indices are ordered as numbers: 9 comes before 10, where a comparison of the texts would put
    // "10" first. The index "010", with its leading zero, is not accepted.
    EXPECT_THAT(m_list.Find("many")->desc.choices, ElementsAre(Pair("a", 1), Pair("b", 2)));
    ASSERT_NE(m_list.Find("few"), nullptr);
    // A count of 2 allows the indices 0 and 1, so "out" at index 2 is dropped, and the absent
    // index 0 is no error.
    EXPECT_THAT(m_list.Find("few")->desc.choices, ElementsAre(Pair("in", 1)));
    ASSERT_NE(m_list.Find("set"), nullptr);
    // Index 3 comes before 12, and "x" is no index. The missing property_default does not keep a
    // string set from being made.
    EXPECT_THAT(m_list.Find("set")->desc.items, ElementsAre("red", "blue"));
}

TEST_F(EditViewTest, TheBindingEditsTheKeyAtItsTimeOnlyOnceTheEditorSetIt)
{
    CAnimatableEntityProperties* widgets = Widgets(m_crate.get());
    ASSERT_TRUE(SetKey(*widgets, "spin", 1.0f, 2.5f));
    m_sequence->RebuildGroups(m_sequence.get());
    // The first argument becomes the owner that each binding reports, here the crate instead of
    // the sequence.
    m_sequence->FillPropertyList(m_crate.get(), &m_list);
    CAnimKeyBinding* binding = m_list.Find("spin")->binding.get();
    EXPECT_EQ(binding->GetOwner(), m_crate.get());
    EXPECT_EQ(binding->GetController(), widgets);
    EXPECT_EQ(binding->GetParam(), widgets->GetParam(widgets->FindParam("spin")));
    // A new binding has no key time yet, and -1 marks that. Until SetKeyTime is called, reading
    // and writing both return 0.
    EXPECT_FLOAT_EQ(binding->GetKeyTime(), -1.0f);

    CNTuple::t_item item;
    CNTuple value(&item, 1);
    // A value no key holds, so a refused read that still touched the tuple would show.
    value.SetFloat(0, -7.0f);
    EXPECT_EQ(binding->ReadValue(value), 0);
    float number = 0.0f;
    EXPECT_TRUE(value.GetFloat(0, &number) && number == -7.0f) << "left unread";
    EXPECT_EQ(binding->WriteValue(value), 0);

    binding->SetKeyTime(1.0f);
    ASSERT_EQ(binding->ReadValue(value), 1);
    EXPECT_TRUE(value.GetFloat(0, &number) && number == 2.5f);
    value.SetFloat(0, 4.0f);
    // The two notices enclose the write, and the list records them in that order as "changing" and
    // "changed".
    binding->NotifyChanging();
    ASSERT_EQ(binding->WriteValue(value), 1);
    binding->NotifyChanged();
    CNTuple::t_item read_item;
    CNTuple read(&read_item, 1);
    // Asks the track itself, not the binding, to show that the 4.0 reached the key.
    ASSERT_EQ(binding->GetParam()->GetValue(1.0f, read), 1);
    EXPECT_TRUE(read.GetFloat(0, &number) && number == 4.0f);
    // Only the last two calls are compared, because the calls of the fill come before them.
    EXPECT_THAT(std::vector<std::string>(m_list.m_calls.end() - 2, m_list.m_calls.end()),
                ElementsAre("changing spin", "changed spin"));
}

TEST_F(EditViewTest, AControllerWhoseTargetIsGoneIsDeletedOrGivenTheSelectionAsTheUserAnswers)
{
    auto* orphan = Add<CAnimationCtrlVisibility>("orphan", nullptr);
    // A reference that turns null when the object is destroyed, so the check after the rebuild
    // need not touch the dangling orphan pointer.
    CObjRef orphan_ref(*orphan->GetSceneObjectRef());
    const std::string first = "Controller \"orphan\" has no animation target (\"\"), delete ?";
    m_boxes.m_yes_texts = {first};
    EXPECT_EQ(m_sequence->RebuildGroups(m_sequence.get()), 1);
    EXPECT_THAT(m_boxes.m_shown, ElementsAre(first));
    EXPECT_EQ(m_sequence->GetControllerCount(), 0);
    EXPECT_EQ(orphan_ref.Get(), nullptr) << "destroyed";
    EXPECT_EQ(m_sequence->GetGroupCount(), 0);

    auto* lost = Add<CAnimationCtrlVisibility>("lost", nullptr);
    m_boxes.m_shown.clear();
    // The deletion question is no longer among the yes texts and gets the default no, which leads
    // to the second question. That is why two texts are shown.
    m_boxes.m_yes_texts = {"Do You want to set current selection as target ?"};
    // Adds the selected bit and keeps the other flags; the door is then the selection the
    // controller receives as target.
    m_door->SetSysFlags(m_door->GetSysFlags() | SCENE_OBJECT_SELECTED);
    m_sequence->RebuildGroups(m_sequence.get());
    EXPECT_EQ(m_boxes.m_shown.size(), 2u);
    EXPECT_EQ(lost->GetTarget(), m_door.get());
    EXPECT_EQ(m_sequence->GetGroupCount(), 0) << "it joins a group only on the next rebuild";
    m_sequence->RebuildGroups(m_sequence.get());
    EXPECT_THAT(Groups(), ElementsAre(Pair("door", 1)));
}

}  // namespace
}  // namespace cine_test

namespace cine_test {
namespace {

TEST_F(EditViewTest, TheShippedDefinitionsOfferEveryControllerClass)
{
    auto* mgr = dynamic_cast<CAnimationSeqMgr*>(m_world->Scene().GetAnimSeqMgr());
    // The cast gives null if the scene's manager is of another class, and the next call needs a
    // real one.
    ASSERT_NE(mgr, nullptr);
    std::vector<const char*> listed;
    ASSERT_EQ(mgr->GetControllerClasses(listed), 1);
    // Copied into strings so that the matcher compares the text and not the pointers.
    std::vector<std::string> classes(listed.begin(), listed.end());
    // A superset check leaves the order open and allows further classes, such as the widget_test
    // class that the set-up also defines as a controller.
    EXPECT_THAT(classes, testing::IsSupersetOf({"animctrl_play_snd", "animctrl_play_voice", "anim_ctrl_character_sound",
                                                "anim_ctrl_bone", "anim_attachements_human", "anim_ctrl_scene_params",
                                                "anim_ctrl_postprocess_fx", "anim_ctrl_visibility",
                                                "anim_ctrl_character_facial"}));
}

}  // namespace
}  // namespace cine_test
