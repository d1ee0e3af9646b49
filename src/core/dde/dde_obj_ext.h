// Extensions and extension sets. An extension (CDDE_ObjExt) is a named list
// of values, each typed by a template, that objects of one class may carry;
// it creates, clones and destroys value buffers. An extension set
// (CDDE_ExtSet) collects the extensions of one class chain and is shared by
// every object with that chain.
#pragma once
#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CDDE_Server;
class CDDE_TypeDef;

class CDDE_ObjExt : public CBaseObject {
public:
    struct t_value {
        CSharedStr name;
        CSharedStr type_name;
        CDDE_TypeDef* type = nullptr;  // resolved by Link
    };
    struct t_group {
        CSharedStr name;
        std::map<std::string, std::unique_ptr<t_value>> values;
        std::vector<t_value*> ordered;  // filled by Link
    };
    struct t_interface {
        CSharedStr first;
        CSharedStr second;
    };

    explicit CDDE_ObjExt(const char* name) : m_name(name) {}

    const char* GetName() const { return m_name.GetText(); }
    // Number of own values (0 before linking).
    int NumValues() const { return int(m_ordered.size()); }
    // The own value at the index of the name order (after linking), or null.
    const t_value* GetValue(int index) const
    {
        return index >= 0 && index < NumValues() ? m_ordered[size_t(index)] : nullptr;
    }
    // An own value (groups are not searched), or null.
    const t_value* FindValue(const char* name) const;
    // The resolved template of the value: own values first, then the groups in name order; null when none.
    CDDE_TypeDef* FindValueType(const char* name) const;
    const t_group* FindGroup(const char* name) const;

    // A new buffer of the value's template, initialised with its defaults; null when the value is unknown.
    uint8_t* CreateValue(const char* value_name) const;
    // As CreateValue, then a copy of the source buffer.
    uint8_t* CloneValue(const char* value_name, const uint8_t* source) const;
    // Releases what the buffer's fields own and frees it → 1; 0 (buffer left alone) when the value is unknown.
    int DestroyValue(const char* value_name, uint8_t* buffer) const;

    // Resolves every value's type → 1 when all resolved (a message per unknown type).
    int Link(CDDE_Server* server);
    // Prints the extension through the output object's Log.
    void Dump(CBaseObject& out) const;

    // Parser's entry points: a value (replacing one of the same name), a group value, an interface entry.
    void AddValue(const char* type_name, const char* value_name);
    void AddGroupValue(const char* group_name, const char* type_name, const char* value_name);
    void AddInterface(const char* first, const char* second);

private:
    CSharedStr m_name;
    std::map<std::string, std::unique_ptr<t_value>> m_values;
    std::vector<t_value*> m_ordered;
    std::map<std::string, std::unique_ptr<t_group>> m_groups;
    std::vector<t_group*> m_ordered_groups;
    std::map<std::string, t_interface> m_interfaces;
};

class CDDE_ExtSet : public CBaseObject {
public:
    // Enters the extension of every class name in order → 1; 0 (empty set, key 0) when a name is no extension.
    int Build(const char* const* class_names, int count, CDDE_Server* server);
    CDDE_ObjExt* FindExtension(const char* name) const;
    int NumExtensions() const { return int(m_ordered.size()); }
    // The extensions in the order of the class names that built the set.
    const std::vector<CDDE_ObjExt*>& GetExtensions() const { return m_ordered; }
    uint32_t GetKey() const { return m_key; }
    void Clear();

private:
    std::map<std::string, CDDE_ObjExt*> m_by_name;
    std::vector<CDDE_ObjExt*> m_ordered;
    uint32_t m_key = 0;
};
