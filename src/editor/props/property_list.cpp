/*
 * Builds the property list by pairing each value class with a binding to a track's key. AddValue
 * picks the class by the description's kind, wraps it in CBoundPropertyValue and appends it to the
 * last opened section. From then on reads and writes of the value pass through its binding, which
 * also reports changes, so sections must be opened in the order their values are added.
 */
#include "editor/props/property_list.h"

#include "cinematics/editview/anim_key_binding.h"
#include "editor/props/property_value_kinds.h"
#include "editor/props/property_value_strset.h"

#include <utility>

namespace {

// A property value of the kind TValue bound to a track's key: reads and writes go through the
// binding it owns, which also carries the change notifications to the list.
template <class TValue>
class CBoundPropertyValue : public TValue, public IKeyPropertyValue {
public:
    // The remaining arguments go unchanged to the constructor of TValue, whose parameters differ
    // by kind. The binding gets a pointer back to this object, which therefore must stay at one
    // address; the list holds it by unique_ptr.
    template <class... TArgs>
    explicit CBoundPropertyValue(std::unique_ptr<CAnimKeyBinding> binding, TArgs&&... args)
        : TValue(std::forward<TArgs>(args)...), m_binding(std::move(binding))
    {
        m_binding->SetPropertyValue(this);
        TValue::SetAccessor(m_binding.get());
    }
    int SetValue(CNTuple& value) override
    {
        // Announced before the write, while the track still holds the old value. The matching
        // changed notice isn't sent here but from OnValueChanged, which the base class's Store
        // helpers call after SetValue; a direct SetValue sends only the first.
        m_binding->NotifyChanging();
        return m_binding->WriteValue(value);
    }
    int GetValue(CNTuple& value) override { return m_binding->ReadValue(value); }
    void OnValueChanged() override { m_binding->NotifyChanged(); }

private:
    std::unique_ptr<CAnimKeyBinding> m_binding;
};

template <class TValue, class... TArgs>
std::unique_ptr<CPropertyValueBase> MakeBoundValue(std::unique_ptr<CAnimKeyBinding> binding, TArgs&&... args)
{
    return std::make_unique<CBoundPropertyValue<TValue>>(std::move(binding), std::forward<TArgs>(args)...);
}

} // namespace

// Destroys the values with their bindings, so pointers returned by AddValue end here. The
// notification counts carry on.
void CPropertyList::Clear()
{
    m_sections.clear();
}

void CPropertyList::OpenSection(const char* name)
{
    m_sections.push_back({name ? name : "", {}});
}

// Takes over the binding in every case; when null is returned, it has been destroyed. The section
// argument is only a text of the value and doesn't choose the section it lands in.
IKeyPropertyValue* CPropertyList::AddValue(const t_key_property_desc& desc, std::unique_ptr<CAnimKeyBinding> binding,
                                           const char* name, const char* section, const char* description)
{
    if (!binding)
        return nullptr;
    // Stays null when the kind matches no case, which the check after the switch catches.
    std::unique_ptr<CPropertyValueBase> value;
    switch (desc.kind) {
    case EKeyPropertyKind::Float:
        value = MakeBoundValue<CPropertyValueFloat>(std::move(binding), name, section, desc.float_min, desc.float_max);
        break;
    case EKeyPropertyKind::Int:
        value = MakeBoundValue<CPropertyValueInt>(std::move(binding), name, section, desc.int_min, desc.int_max);
        break;
    case EKeyPropertyKind::Color:
        value = MakeBoundValue<CPropertyValueColor>(std::move(binding), name, section);
        break;
    case EKeyPropertyKind::String:
        value = MakeBoundValue<CPropertyValueString>(std::move(binding), name, section);
        break;
    case EKeyPropertyKind::StringPicker:
        value = MakeBoundValue<CPropertyValueStringPicker>(std::move(binding), desc.text.c_str(), name, section);
        break;
    case EKeyPropertyKind::CustomStrSet:
        value = MakeBoundValue<CPropertyValueCustomStrSet>(std::move(binding), m_core, desc.text.c_str(),
                                                           desc.data.c_str(), name, section);
        break;
    case EKeyPropertyKind::Bool:
        value = MakeBoundValue<CPropertyValueBool>(std::move(binding), name, section);
        break;
    case EKeyPropertyKind::Enum:
        value = MakeBoundValue<CPropertyValueEnum>(std::move(binding), desc.choices, desc.default_value, name, section);
        break;
    case EKeyPropertyKind::StrSet:
        value = MakeBoundValue<CPropertyValueStrSet>(std::move(binding), desc.items, desc.text.c_str(), name, section);
        break;
    }
    if (!value)
        return nullptr;
    value->SetTextC(description);
    // Values added before any OpenSection need a section to live in, so an unnamed one is opened.
    if (m_sections.empty())
        OpenSection("");
    m_sections.back().values.push_back(std::move(value));
    // A cross-cast: CPropertyValueBase and IKeyPropertyValue are separate bases that meet only in
    // CBoundPropertyValue. The pointer isn't owned by the caller and survives later additions, as
    // growing the vectors moves only the unique_ptrs.
    return dynamic_cast<IKeyPropertyValue*>(m_sections.back().values.back().get());
}

CPropertyValueBase* CPropertyList::PropertyValueOf(IKeyPropertyValue* value)
{
    // The cast back from AddValue's result; null, or an object that isn't also a
    // CPropertyValueBase, gives null.
    return dynamic_cast<CPropertyValueBase*>(value);
}
