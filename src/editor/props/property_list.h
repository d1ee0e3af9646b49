// CPropertyList: the editor's property list as the sequence edit view fills
// it (IPropertyList, cinematics_imports.h). It owns its sections and their
// values; each value is the property-value class of its kind, bound to the
// key of a track through the binding it owns: GetValue reads the track at
// the key time, SetValue writes that key (item 0 of the n-tuple) and the
// change notifications go back to the list through the binding. There is no
// widget grid: callers read the sections and values and edit them through
// the typed setters. Values die with Clear or the list. Main thread only.
#pragma once

#include "cinematics/cinematics_imports.h"
#include "editor/props/property_value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CEngineCore;

class CPropertyList : public IPropertyList {
public:
    struct t_section {
        std::string name;
        std::vector<std::unique_ptr<CPropertyValueBase>> values;
    };

    // The core makes the enumerators of custom string sets (null: those sets stay empty).
    explicit CPropertyList(CEngineCore* core) : m_core(core) {}

    void Clear() override;
    void OpenSection(const char* name) override;
    // The value of the kind ("ui_spin_int" → CPropertyValueInt with the description's range, and
    // so on), its name the track's, text b the section, text c the description, its accessor the
    // binding → the value (appended to the open section, or to an unnamed first one); null for a
    // kind outside the nine or a null binding.
    IKeyPropertyValue* AddValue(const t_key_property_desc& desc, std::unique_ptr<CAnimKeyBinding> binding,
                                const char* name, const char* section, const char* description) override;
    // Counted: a caller that shows the list redraws on a change.
    void OnValueChanging(IKeyPropertyValue*) override { ++m_changing; }
    void OnValueChanged(IKeyPropertyValue*) override { ++m_changed; }

    const std::vector<t_section>& GetSections() const { return m_sections; }
    // The property value of a value this list made, else null.
    static CPropertyValueBase* PropertyValueOf(IKeyPropertyValue* value);
    // Notifications since the list was made.
    int32_t GetChangingCount() const { return m_changing; }
    int32_t GetChangedCount() const { return m_changed; }

private:
    CEngineCore* m_core;  // not owned
    std::vector<t_section> m_sections;
    int32_t m_changing = 0;
    int32_t m_changed = 0;
};
