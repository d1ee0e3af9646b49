// The editor's property list as the sequence edit view fills it: one value
// class per kind, bound through its key binding to a track of the test (an
// integer track with a key at t = 1), and custom string sets filled by the
// core's enumerators.
#include "editor/props/property_list.h"
#include "lipsync_core_fixture.h"

#include "cinematics/editview/anim_key_binding.h"
#include "cinematics/params/anim_param_scalar.h"
#include "editor/props/property_value_kinds.h"
#include "editor/props/property_value_strset.h"

#include <memory>
#include <string>
#include <vector>

namespace {

class PropertyListTest : public LipSyncCoreTest {
protected:
    void SetUp() override
    {
        LipSyncCoreTest::SetUp();
        ASSERT_EQ(m_track.AddKey(1.0f), 1);
    }
    // A binding to the track at the key time (negative: no key chosen yet).
    std::unique_ptr<CAnimKeyBinding> Binding(float key_time = 1.0f)
    {
        auto binding = std::make_unique<CAnimKeyBinding>(nullptr, nullptr, &m_track, &m_list);
        binding->SetKeyTime(key_time);
        return binding;
    }
    // The value the list makes for the description, as a property value.
    CPropertyValueBase* Add(const t_key_property_desc& desc, float key_time = 1.0f)
    {
        return CPropertyList::PropertyValueOf(m_list.AddValue(desc, Binding(key_time), "count", "Group", "Says"));
    }
    static t_key_property_desc Desc(EKeyPropertyKind kind)
    {
        t_key_property_desc desc;
        desc.kind = kind;
        return desc;
    }

    CAnimatableParamINT m_track;
    CPropertyList m_list{Core()};
};

} // namespace

TEST_F(PropertyListTest, EachKindMakesItsValueClassInTheOpenSection)
{
    const struct {
        EKeyPropertyKind kind;
        int32_t code;
    } kinds[] = {
        {EKeyPropertyKind::Float, CPropertyValueBase::KIND_FLOAT},
        {EKeyPropertyKind::Int, CPropertyValueBase::KIND_INT},
        {EKeyPropertyKind::Color, CPropertyValueBase::KIND_COLOR},
        {EKeyPropertyKind::String, CPropertyValueBase::KIND_STRING},
        {EKeyPropertyKind::StringPicker, CPropertyValueBase::KIND_STRING_PICKER},
        {EKeyPropertyKind::CustomStrSet, CPropertyValueBase::KIND_STR_SET},
        {EKeyPropertyKind::Bool, CPropertyValueBase::KIND_BOOL},
        {EKeyPropertyKind::Enum, CPropertyValueBase::KIND_ENUM},
        {EKeyPropertyKind::StrSet, CPropertyValueBase::KIND_STR_SET},
    };
    m_list.OpenSection("Sound");
    for (const auto& kind : kinds) {
        t_key_property_desc desc = Desc(kind.kind);
        desc.text = "ui_picker_pickstr";
        CPropertyValueBase* value = Add(desc);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->GetKind(), kind.code) << int(kind.kind);
        EXPECT_STREQ(value->GetName(), "count");
        EXPECT_STREQ(value->GetTextB(), "Group");
        EXPECT_STREQ(value->GetTextC(), "Says");
    }
    ASSERT_EQ(m_list.GetSections().size(), 1u);
    EXPECT_EQ(m_list.GetSections()[0].name, "Sound");
    EXPECT_EQ(m_list.GetSections()[0].values.size(), std::size(kinds));
    auto* picker = dynamic_cast<CPropertyValueStringPicker*>(m_list.GetSections()[0].values[4].get());
    ASSERT_NE(picker, nullptr);
    EXPECT_STREQ(picker->GetPickerName(), "ui_picker_pickstr");

    // A kind outside the nine, or no binding, makes nothing.
    EXPECT_EQ(m_list.AddValue(Desc(static_cast<EKeyPropertyKind>(42)), Binding(), "x", "", ""), nullptr);
    EXPECT_EQ(m_list.AddValue(Desc(EKeyPropertyKind::Int), nullptr, "x", "", ""), nullptr);
    EXPECT_EQ(m_list.GetSections()[0].values.size(), std::size(kinds));
    m_list.Clear();
    EXPECT_TRUE(m_list.GetSections().empty());
}

TEST_F(PropertyListTest, AnIntValueWritesTheClampedValueIntoTheKeyThroughItsBinding)
{
    t_key_property_desc desc = Desc(EKeyPropertyKind::Int);
    desc.int_min = 0;
    desc.int_max = 10;
    CPropertyValueBase* value = Add(desc);
    ASSERT_NE(value, nullptr);
    value->SetInt(15);
    CNTuple::t_item item;
    CNTuple read(&item, 1);
    int32_t stored = -1;
    ASSERT_EQ(m_track.GetValue(1.0f, read), 1);
    ASSERT_TRUE(read.GetInt(0, &stored));
    EXPECT_EQ(stored, 10);
    EXPECT_EQ(value->GetInt(), 10);
    EXPECT_EQ(m_list.GetChangingCount(), 1);
    EXPECT_EQ(m_list.GetChangedCount(), 1);

    // Before the view chose a key nothing is read or written.
    CPropertyValueBase* unkeyed = Add(desc, -1.0f);
    ASSERT_NE(unkeyed, nullptr);
    unkeyed->SetInt(3);
    EXPECT_EQ(unkeyed->GetInt(), 0);
    EXPECT_EQ(value->GetInt(), 10);
}

TEST_F(PropertyListTest, ACustomStringSetTakesItsItemsFromTheEditorsEnumerators)
{
    SetStringKeys({"STR_A", "STR_B"});
    t_key_property_desc desc = Desc(EKeyPropertyKind::CustomStrSet);
    desc.text = "str_strtab";
    auto* keys = dynamic_cast<CPropertyValueStrSet*>(Add(desc));
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(keys->GetItemCount(), 2);
    EXPECT_STREQ(keys->GetItem(0), "STR_A");
    EXPECT_STREQ(keys->GetItem(1), "STR_B");
    desc.text = "lipsync_mgr";
    auto* other = dynamic_cast<CPropertyValueStrSet*>(Add(desc));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetItemCount(), 0);
}
