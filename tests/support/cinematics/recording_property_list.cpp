/*
 * Keeps what is put into a property list, so that a test can check the order of the calls as well
 * as the values. AddValue takes over the binding and returns a plain pointer to its record; the
 * change callbacks get such a pointer back and log its name. Clear drops the records but not the
 * call log.
 */
#include "support/cinematics/recording_property_list.h"

namespace cine_support {

void CRecordingPropertyList::Clear()
{
    m_calls.push_back("clear");
    // Frees the records and their bindings, so pointers that AddValue gave out end here.
    m_values.clear();
}

void CRecordingPropertyList::OpenSection(const char* name) { m_calls.push_back(std::string("section ") + name); }

IKeyPropertyValue* CRecordingPropertyList::AddValue(const t_key_property_desc& desc,
                                                    std::unique_ptr<CAnimKeyBinding> binding, const char* name,
                                                    const char* section, const char* description)
{
    // A refused kind leaves no trace in the log, and its binding dies with the parameter.
    if (m_refused.count(desc.kind))
        return nullptr;
    auto value = std::make_unique<t_recorded_value>();
    value->desc = desc;
    value->binding = std::move(binding);
    value->name = name ? name : "";
    value->section = section ? section : "";
    value->description = description ? description : "";
    m_calls.push_back("value " + value->name);
    m_values.push_back(std::move(value));
    // The record sits on the heap, so this pointer survives growth of the vector.
    return m_values.back().get();
}

std::string CRecordingPropertyList::NameOf(IKeyPropertyValue* value)
{
    // Null, or a value of another type, fails the cast and is logged as "?".
    auto* recorded = dynamic_cast<t_recorded_value*>(value);
    return recorded ? recorded->name : "?";
}

void CRecordingPropertyList::OnValueChanging(IKeyPropertyValue* value) { m_calls.push_back("changing " + NameOf(value)); }

void CRecordingPropertyList::OnValueChanged(IKeyPropertyValue* value) { m_calls.push_back("changed " + NameOf(value)); }

t_recorded_value* CRecordingPropertyList::Find(const std::string& name)
{
    // With duplicate names the one added first wins.
    for (auto& value : m_values)
        if (value->name == name)
            return value.get();
    return nullptr;
}

}  // namespace cine_support
