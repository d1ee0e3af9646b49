// A property list that records what the sequence edit view puts into it: the
// calls in order ("clear", "section <name>", "value <name>", "changing
// <name>", "changed <name>") and every value with its description, texts
// and binding. A value can be refused by kind (AddValue then answers null).
#pragma once

#include "cinematics/cinematics_imports.h"
#include "cinematics/editview/anim_key_binding.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace cine_support {

struct t_recorded_value : IKeyPropertyValue {
    t_key_property_desc desc;
    std::unique_ptr<CAnimKeyBinding> binding;
    std::string name, section, description;
};

class CRecordingPropertyList : public IPropertyList {
public:
    void Clear() override;
    void OpenSection(const char* name) override;
    IKeyPropertyValue* AddValue(const t_key_property_desc& desc, std::unique_ptr<CAnimKeyBinding> binding,
                                const char* name, const char* section, const char* description) override;
    void OnValueChanging(IKeyPropertyValue* value) override;
    void OnValueChanged(IKeyPropertyValue* value) override;

    // The value of that name, or null.
    t_recorded_value* Find(const std::string& name);

    std::vector<std::string> m_calls;
    std::vector<std::unique_ptr<t_recorded_value>> m_values;
    std::set<EKeyPropertyKind> m_refused;

private:
    static std::string NameOf(IKeyPropertyValue* value);
};

}  // namespace cine_support
