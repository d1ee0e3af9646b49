// CEntityDef: one entity class of the definition files (".edef"): the input
// events an entity of the class accepts (with their script and n-tuple
// handlers and parameter types), its properties (typed values that live at a
// configuration path of the owning object) and its commands, plus the
// annotations that name the owner's class, game class and script. The
// declarations are kept as the value-pair blocks of the file; the property
// and event tables are built from them when the body is read.
#pragma once

#include "core/lists/name_map.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"
#include "foundation/values/value_pair.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CEntity;
class CIStream;
class COStream;
class CScriptValue;

// A dotted configuration-variable path split into its elements, with an n-tuple of one text
// item per element over them.
class CEntityPath {
public:
    // Most elements of a path, and longest element.
    static constexpr int kMaxElements = 64;
    static constexpr int kMaxElementLength = 255;

    // Splits the text at "." → false (and no element) for a null text, more than 64 elements or an
    // element longer than 255 characters.
    bool Set(const char* text);
    int32_t GetCount() const { return int32_t(m_elements.size()); }
    // A view of the path for one call (the items stay the path's).
    CNTuple View() const { return CNTuple(m_items.get(), GetCount()); }

private:
    std::vector<CSharedStr> m_elements;
    std::unique_ptr<CNTuple::t_item[]> m_items;
};

class CEntityDef : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // Property value types, by the text of property_type (letter case ignored).
    enum EPropertyType : int32_t {
        PT_INT = 0, PT_FLOAT = 1, PT_STRING = 2, PT_COLOR = 3, PT_ENUM = 4, PT_BOOL = 5, PT_OTHER = 6
    };
    static constexpr uint32_t kPropertyUnique = 0x1;

    struct t_property {
        CSharedStr m_name;
        CEntityPath m_path;
        int32_t m_type = PT_OTHER;
        uint32_t m_flags = 0;
    };

    struct t_event {
        CSharedStr m_name;
        CSharedStr m_script_handler;         // empty when none
        CSharedStr m_ntuple_text;            // empty when none
        std::unique_ptr<CEntityPath> m_ntuple_handler;  // null when none
    };

    // One ENUM item: its label and its value.
    using t_enum_item = std::pair<std::string, int32_t>;

    CEntityDef() = default;
    ~CEntityDef() override = default;
    CEntityDef(const CEntityDef&) = delete;
    CEntityDef& operator=(const CEntityDef&) = delete;

    // Reads a body ("{" fields "}") from the stream; messages name the file → 1, or 0 after
    // "%s: syntax error in \"%s\" on line %d".
    int ReadBody(CIStream* stream, const char* file);

    const char* GetName() const { return m_name.GetText(); }
    void SetName(const char* name) { m_name = name; }
    // The annotations block, or null; the texts of its keys, or null when the block or key is missing.
    CCIDValuePair* GetValuePairs() const { return m_annotations.get(); }
    const char* GetClassId() const { return Annotation("classid"); }
    const char* GetGameClassId() const { return Annotation("gameclassid"); }
    const char* GetScript() const { return Annotation("script"); }
    const char* GetVirtualGameClassId() const { return Annotation("v_gameclassid"); }

    // The event record of that name (letter case ignored), or null (also for a declared event that
    // was not registered).
    const t_event* FindEvent(const char* name) const;
    // 1 when an event declaration has that event_id (letter case ignored).
    int HasEvent(const char* name) const { return FindEventDecl(name) != nullptr; }
    // 1 when the declaration has event_uncallable.
    int IsEventUncallable(const char* name) const;
    // event_num_params of the declaration, -1 when not declared.
    int32_t GetNumParams(const char* name) const;
    // Replaces the event name by the declaration's change_event_id → 1 when replaced.
    int MigrateEventName(CSharedStr& name) const;
    // Checks value index (counted from 0 at the caller's first parameter) of an input event against
    // "event_param_%d" → 1 when it passes (a bool text is converted in place); messages go to the
    // log object's Error.
    int CheckParam(CBaseObject* log, const char* event, int32_t index, CScriptValue& value, CEntity* checking,
                   CEntity* source) const;
    // 1 when the declaration whose script_handler is the name (letter case ignored) has event_pattern.
    int HandlerHasEventPattern(const char* handler) const;

    // The declaration block whose property_id is the name (letter case ignored), or null.
    CCIDValuePair* FindPropertyDecl(const char* name) const;
    // Appends every property_id of the declarations.
    void ListPropertyIds(std::vector<std::string>& ids) const;
    // The ENUM items (label, value) and the default's text and value → 1 when property_default is an
    // integer text; 0 otherwise (also for an unknown property).
    int GetEnumItems(const char* name, std::vector<t_enum_item>* items, const char** default_text,
                     int32_t* default_value) const;
    int HasUniqueProperties() const { return m_unique_count > 0; }
    // The property record of that name, or null.
    const t_property* FindProperty(const char* name) const;

    // Property access through the owner at the property's path (a one-item n-tuple) → the core's
    // answer; 0 for an unknown property or without a core.
    int ReadProperty(const char* name, CBaseObject* owner, CNTuple& value) const;
    int WriteProperty(const char* name, CBaseObject* owner, CNTuple& value) const;
    // The property block of an entity's data: the count, then per record (unique ones only when
    // asked) its key and value, or -1 alone when it cannot be read → 0 when the stream refuses.
    int WriteProperties(COStream* stream, CBaseObject* owner, int unique_only) const;
    // Reads the block and writes each value through the owner → 1; 0 when the count or a key is not
    // an INTEGER.
    int ReadProperties(CIStream* stream, CBaseObject* owner);

    // The declarations in file order (for the help page).
    const std::vector<std::unique_ptr<CCIDValuePair>>& GetPropertyDecls() const { return m_property_decls; }
    const std::vector<std::unique_ptr<CCIDValuePair>>& GetEventDecls() const { return m_event_decls; }
    const std::vector<std::unique_ptr<CCIDValuePair>>& GetCommandDecls() const { return m_command_decls; }
    int32_t GetPropertyCount() const { return int32_t(m_properties.size()); }

private:
    using t_decls = std::vector<std::unique_ptr<CCIDValuePair>>;

    const char* Annotation(const char* key) const;
    // The last event declaration with that event_id (letter case ignored), or null.
    CCIDValuePair* FindEventDecl(const char* name) const;
    // Reads "{", value-pair blocks and "}" into the list → 1, or 0 (reported).
    int ReadDeclList(CIStream* stream, const char* file, t_decls& list);
    void BuildPropertyTable();
    void BuildEventTable();

    CSharedStr m_name;
    t_decls m_property_decls;
    t_decls m_event_decls;
    t_decls m_command_decls;
    std::map<uint32_t, std::unique_ptr<t_property>> m_properties;  // by NameCrc of property_id
    CNoCaseNameMap<std::unique_ptr<t_event>> m_events = MakeNameMap<std::unique_ptr<t_event>>();
    int32_t m_unique_count = 0;
    std::unique_ptr<CCIDValuePair> m_annotations;
};
